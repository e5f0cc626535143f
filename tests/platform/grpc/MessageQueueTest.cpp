#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

#include "platform/grpc/MessageQueue.h"

namespace ondrel::platform::grpc {
namespace {

using ::testing::ElementsAre;

ReceivedMessage message(std::string bytes) {
    return ReceivedMessage{std::move(bytes), true};
}

struct Recorder {
    std::vector<std::string> seen;
    MessageQueue::Callback callback() {
        return [this](std::optional<ReceivedMessage> m) { seen.push_back(m ? m->bytes : "<end>"); };
    }
};

// A reader that only counts the reads it is asked to start.
struct CountingReader {
    int reads = 0;
    std::shared_ptr<MessageQueue> queue = MessageQueue::create([this] { ++reads; });
};

TEST(MessageQueueTest, PairsMessagesAndReceivesWhicheverComesFirst) {
    CountingReader reader;
    auto& queue = *reader.queue;
    Recorder r;
    queue.receive(r.callback());  // waits
    queue.push(message("a"));
    EXPECT_THAT(r.seen, ElementsAre("a"));
    queue.push(message("b"));     // nobody waits: kept
    queue.receive(r.callback());  // "b" is here: runs at once
    EXPECT_THAT(r.seen, ElementsAre("a", "b"));
    queue.receive(r.callback());
    queue.receive(r.callback());
    queue.end();
    queue.receive(r.callback());
    EXPECT_THAT(r.seen, ElementsAre("a", "b", "<end>", "<end>", "<end>"));
    queue.push(message("late"));
    queue.receive(r.callback());
    EXPECT_EQ(r.seen.back(), "<end>") << "nothing follows the end";
    EXPECT_EQ(reader.reads, 2) << "one read after each message";
}

TEST(MessageQueueTest, AReceiveAskedInsideACallbackRunsAfterIt) {
    CountingReader reader;
    auto& queue = *reader.queue;
    std::vector<std::string> events;
    queue.push(message("a"));
    queue.push(message("b"));
    queue.receive([&](std::optional<ReceivedMessage> m) {
        events.push_back("start " + m->bytes);
        queue.receive(
            [&](std::optional<ReceivedMessage> n) { events.push_back("got " + n->bytes); });
        events.push_back("end " + m->bytes);
    });
    EXPECT_THAT(events, ElementsAre("start a", "end a", "got b"));
}

TEST(MessageQueueTest, ReadingPausesWhileFullAndEachReceiveThatMakesRoomResumesIt) {
    CountingReader reader;
    auto& queue = *reader.queue;
    for (std::size_t i = 0; i < MessageQueue::kCapacity; ++i) {
        queue.push(message(std::to_string(i)));
    }
    EXPECT_EQ(reader.reads, static_cast<int>(MessageQueue::kCapacity) - 1)
        << "the message that fills the queue starts no read";
    Recorder r;
    queue.receive(r.callback());
    EXPECT_EQ(reader.reads, static_cast<int>(MessageQueue::kCapacity));
    queue.receive(r.callback());
    EXPECT_EQ(reader.reads, static_cast<int>(MessageQueue::kCapacity))
        << "reading already goes on: nothing more to resume";
    queue.push(message("8"));
    queue.push(message("9"));
    EXPECT_EQ(reader.reads, static_cast<int>(MessageQueue::kCapacity) + 1);
    queue.end();
    while (r.seen.empty() || r.seen.back() != "<end>") {
        queue.receive(r.callback());
    }
    EXPECT_THAT(r.seen, ElementsAre("0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "<end>"));
}

TEST(MessageQueueTest, AnAbandonedQueueReadsOnWithoutKeepingAnything) {
    CountingReader reader;
    auto& queue = *reader.queue;
    for (std::size_t i = 0; i < MessageQueue::kCapacity; ++i) {
        queue.push(message("unread"));
    }
    const int readsWhileFull = reader.reads;
    queue.abandon();
    EXPECT_EQ(reader.reads, readsWhileFull + 1) << "the held-back read is started";
    for (std::size_t i = 0; i < 3 * MessageQueue::kCapacity; ++i) {
        queue.push(message("dropped"));
    }
    EXPECT_EQ(reader.reads, readsWhileFull + 1 + 3 * static_cast<int>(MessageQueue::kCapacity));
    queue.end();
    Recorder r;
    queue.receive(r.callback());
    EXPECT_THAT(r.seen, ElementsAre("<end>"));
}

// The owner of a queue, held only by a callback waiting in it: running that callback
// ends the owner and its reference to the queue.
TEST(MessageQueueTest, ACallbackMayHoldTheLastReferenceToTheQueuesOwner) {
    struct Owner {
        std::shared_ptr<MessageQueue> queue = MessageQueue::create([] {});
    };
    auto owner = std::make_shared<Owner>();
    MessageQueue* queue = owner->queue.get();
    std::weak_ptr<Owner> watch = owner;
    bool called = false;
    queue->receive(
        [owner = std::move(owner), &called](std::optional<ReceivedMessage>) { called = true; });
    queue->push(message("x"));
    EXPECT_TRUE(called);
    EXPECT_TRUE(watch.expired());
}

// The reader on its own thread reads only when the queue asks it to, as a stream's
// reader does; several receivers take on theirs. Every message reaches one receive,
// the callbacks run one at a time in stream order, and the receives resume the
// reading as often as a full queue holds it back.
TEST(MessageQueueTest, ConcurrentReaderAndReceiversKeepStreamOrder) {
    constexpr int kCount = 5000;
    std::counting_semaphore<> readStarted{0};
    auto queue = MessageQueue::create([&] { readStarted.release(); });
    std::vector<int> order;  // written only by callbacks, which never overlap
    std::atomic<bool> inCallback{false};
    std::atomic<bool> overlapped{false};
    std::counting_semaphore<> ends{0};
    auto callback = [&](std::optional<ReceivedMessage> m) {
        if (inCallback.exchange(true)) {
            overlapped = true;
        }
        if (m) {
            order.push_back(std::stoi(m->bytes));
        } else {
            ends.release();
        }
        inCallback = false;
    };
    std::atomic<bool> stalled{false};
    std::thread reader([&] {
        for (int i = 0; i < kCount; ++i) {
            if (i > 0 && !readStarted.try_acquire_for(std::chrono::seconds(20))) {
                stalled = true;
                break;
            }
            queue->push(message(std::to_string(i)));
        }
        queue->end();
    });
    constexpr int kReceivers = 4;
    std::vector<std::thread> receivers;
    for (int r = 0; r < kReceivers; ++r) {
        receivers.emplace_back([&] {
            for (int i = 0; i < kCount / kReceivers + 1; ++i) {
                queue->receive(callback);
            }
        });
    }
    reader.join();
    for (auto& t : receivers) {
        t.join();
    }
    ASSERT_FALSE(stalled) << "a read held back by a full queue was never resumed";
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
