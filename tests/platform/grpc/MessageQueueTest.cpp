#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <semaphore>
#include <thread>
#include <vector>

#include "platform/grpc/MessageQueue.h"

namespace ondrel::platform::grpc {
namespace {

using ::testing::ElementsAre;

struct Recorder {
    std::vector<std::string> seen;
    MessageQueue::Callback callback() {
        return [this](std::optional<std::string> m) { seen.push_back(m ? *m : "<end>"); };
    }
};

TEST(MessageQueueTest, PairsMessagesAndReceivesWhicheverComesFirst) {
    MessageQueue queue;
    Recorder r;
    queue.receive(r.callback());  // waits
    queue.push("a");
    queue.push("b");  // nobody waits: kept
    EXPECT_TRUE(r.seen.empty()) << "push only pairs; flush calls back";
    queue.flush();
    EXPECT_THAT(r.seen, ElementsAre("a"));
    queue.receive(r.callback());  // "b" is here: runs at once
    EXPECT_THAT(r.seen, ElementsAre("a", "b"));
    queue.receive(r.callback());
    queue.receive(r.callback());
    queue.end();
    queue.flush();
    queue.receive(r.callback());
    EXPECT_THAT(r.seen, ElementsAre("a", "b", "<end>", "<end>", "<end>"));
    queue.push("late");
    queue.receive(r.callback());
    EXPECT_EQ(r.seen.back(), "<end>") << "nothing follows the end";
}

TEST(MessageQueueTest, AReceiveAskedInsideACallbackRunsAfterIt) {
    MessageQueue queue;
    std::vector<std::string> events;
    queue.push("a");
    queue.push("b");
    queue.receive([&](std::optional<std::string> m) {
        events.push_back("start " + *m);
        queue.receive([&](std::optional<std::string> n) { events.push_back("got " + *n); });
        events.push_back("end " + *m);
    });
    EXPECT_THAT(events, ElementsAre("start a", "end a", "got b"));
}

// The reader and several receivers on their own threads: each message reaches one
// receive, and the callbacks run one at a time in stream order.
TEST(MessageQueueTest, ConcurrentReaderAndReceiversKeepStreamOrder) {
    constexpr int kCount = 5000;
    MessageQueue queue;
    std::vector<int> order;  // written only by callbacks, which never overlap
    std::atomic<bool> inCallback{false};
    std::atomic<bool> overlapped{false};
    std::counting_semaphore<> ends{0};
    auto callback = [&](std::optional<std::string> m) {
        if (inCallback.exchange(true)) {
            overlapped = true;
        }
        if (m) {
            order.push_back(std::stoi(*m));
        } else {
            ends.release();
        }
        inCallback = false;
    };
    std::thread reader([&] {
        for (int i = 0; i < kCount; ++i) {
            queue.push(std::to_string(i));
            queue.flush();
        }
        queue.end();
        queue.flush();
    });
    constexpr int kReceivers = 4;
    std::vector<std::thread> receivers;
    for (int r = 0; r < kReceivers; ++r) {
        receivers.emplace_back([&] {
            for (int i = 0; i < kCount / kReceivers + 1; ++i) {
                queue.receive(callback);
            }
        });
    }
    reader.join();
    for (auto& t : receivers) {
        t.join();
    }
    // Every receive got something: kCount messages, the rest saw the end.
    for (int i = 0; i < kReceivers * (kCount / kReceivers + 1) - kCount; ++i) {
        ends.acquire();
    }
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

}  // namespace
}  // namespace ondrel::platform::grpc
