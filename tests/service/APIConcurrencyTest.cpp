// The turns' overlapping cases, where threads meet on API's shared fields; CI runs
// them under ThreadSanitizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "ConverseTestServer.h"
#include "RecordingDelegate.h"
#include "service/API.h"
#include "support/LogCapture.h"

namespace ondrel::test {
namespace {

using ::testing::ElementsAre;

std::vector<Response> replyOf(const std::string& text, const std::string& mp3, std::size_t chunk) {
    std::vector<Response> out = {resultResponse(text),
                                 eventResponse(Response::EventType::endOfUtterance)};
    for (std::size_t at = 0; at < mp3.size(); at += chunk) {
        out.push_back(audioResponse(mp3.substr(at, chunk)));
    }
    out.push_back(resultResponse("", "state"));
    return out;
}

std::string pattern(std::size_t size, char seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>(seed + static_cast<char>(i % 251));
    }
    return s;
}

class APIConcurrencyTest : public ::testing::Test {
protected:
    std::shared_ptr<API> makeApi() {
        return API::create(delegate, {server.address(), readFile(testCertPath("ca.pem")), "token"});
    }

    LogCapture log;
    ConverseTestServer server;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(APIConcurrencyTest, EndAudioBeforeTheFirstResponseStillHandsOverTheWholeReplyInOrder) {
    const std::string mp3 = pattern(30000, 'a');
    server.setScript([mp3](Session& session) {
        for (const auto& r : replyOf("hello", mp3, 700)) {
            session.send(r);
        }
    });
    auto api = makeApi();
    api->beginConversation(100);
    api->endAudio();  // the drain's receives start while the first one is outstanding
    ASSERT_TRUE(delegate->waitForReplyBytes(mp3.size()));
    ASSERT_TRUE(log.waitForLine("close catch "));
    EXPECT_THAT(delegate->replies(), ElementsAre(mp3));
    // The first response is handled on a gRPC thread, the rest on the drain's, in
    // stream order all the same.
    const auto calls = delegate->calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 4),
                ElementsAre("updateRequestText hello", "updateResponseText Speaking response...",
                            "updateResponseText Speaking response...", "stopListening"));
}

TEST_F(APIConcurrencyTest, SecondEndAudioIsRefusedAndTheReplyComesOnce) {
    const std::string mp3 = pattern(5000, 'k');
    server.setScript([mp3](Session& session) {
        for (const auto& r : replyOf("x", mp3, 500)) {
            session.send(r);
        }
    });
    auto api = makeApi();
    api->beginConversation(100);
    std::thread other([&] { api->endAudio(); });
    api->endAudio();
    other.join();
    ASSERT_TRUE(delegate->waitForReplyBytes(mp3.size()));
    ASSERT_TRUE(log.waitForLine("close catch "));
    log.sync();
    EXPECT_EQ(log.countStartingWith("Close catch: "), 1u);
    EXPECT_EQ(log.countStartingWith("close catch "), 1u);
    EXPECT_THAT(delegate->replies(), ElementsAre(mp3));
}

// The running drain moves to the new turn's call from its next pass on, so the
// rest of the first reply is given up; the second arrives whole, split between the
// two drains that now read it. Each reply is one byte value, so the hand-overs
// show which turn every byte came from.
TEST_F(APIConcurrencyTest, NewTurnWhileADrainRunsHandsOverTheNewTurnsReply) {
    const std::string first(8000, 'f');
    const std::string second(9000, 's');
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The turns are told apart by the volume they ask for: the server may start
    // serving the second call before the first.
    server.setRequestScript([&, released](Session& session, const std::vector<Request>& requests) {
        const bool firstTurn =
            !requests.empty() && requests.front().config().audioOutConfig().volumePercentage() == 1;
        if (firstTurn) {
            released.wait();  // the first turn's reply waits until the second has begun
            for (const auto& r : replyOf("one", first, 400)) {
                session.send(r);
            }
        } else {
            for (const auto& r : replyOf("two", second, 400)) {
                session.send(r);
            }
        }
    });
    auto api = makeApi();
    api->beginConversation(1);
    api->endAudio();
    ASSERT_TRUE(log.waitForLine("Closed send"));
    api->beginConversation(2);  // replaces the call the drain is reading from
    release.set_value();
    api->endAudio();
    ASSERT_TRUE(log.waitForLine("close catch ", 2));
    ASSERT_TRUE(delegate->waitForReplyBytesWhere([](char c) { return c == 's'; }, second.size()));
    std::size_t fromFirst = 0;
    std::size_t fromSecond = 0;
    for (const auto& r : delegate->replies()) {
        for (char c : r) {
            (c == 's' ? fromSecond : fromFirst) += 1;
        }
    }
    EXPECT_EQ(fromSecond, second.size()) << "the new turn's reply, whole and only once";
    EXPECT_LE(fromFirst, first.size()) << "nothing of the old reply handed over twice";
}

}  // namespace
}  // namespace ondrel::test
