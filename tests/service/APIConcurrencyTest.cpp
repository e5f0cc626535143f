// The turns' overlapping cases, where threads meet on API's shared fields; CI runs
// them under ThreadSanitizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <thread>

#include "ConverseTestServer.h"
#include "RecordingDelegate.h"
#include "assistant/FakeAssistantProvider.h"
#include "service/API.h"
#include "support/Await.h"
#include "support/LogCapture.h"

namespace ondrel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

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
    const std::string second(60000, 's');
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

// The tap sends frames while the owner begins the next turn on its own thread:
// each frame goes to one of the two calls, never ahead of a call's configuration,
// so the frames split once between the calls, each in order, none lost or sent
// twice.
TEST_F(APIConcurrencyTest, FramesSentWhileANewTurnBeginsFollowTheConfigurationOfOneCall) {
    auto api = makeApi();
    api->beginConversation(1);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread tap([&] {
        while (!stop) {
            std::int16_t sample = static_cast<std::int16_t>(sent.load());
            const std::int16_t* channels[1] = {&sample};
            api->sendAudioFrame(channels, 1);
            ++sent;
        }
    });
    while (sent < 5) {
        std::this_thread::yield();
    }
    api->beginConversation(2);
    const int afterBegin = sent;
    while (sent < afterBegin + 5) {
        std::this_thread::yield();
    }
    stop = true;
    tap.join();
    api->endAudio();
    ASSERT_TRUE(log.waitForLine("close catch "));
    // Each call's configuration and its frames.
    ASSERT_TRUE(server.waitForRequests(static_cast<std::size_t>(sent) + 2));

    auto calls = server.calls();
    ASSERT_EQ(calls.size(), 2u);
    if (calls[0].front().config().audioOutConfig().volumePercentage() != 1) {
        std::swap(calls[0], calls[1]);  // the server may have begun serving either first
    }
    std::vector<std::int16_t> frames;
    for (const auto& call : calls) {
        ASSERT_TRUE(call.front().hasConfig());
        for (std::size_t i = 1; i < call.size(); ++i) {
            std::int16_t sample = 0;
            ASSERT_EQ(call[i].audioIn().size(), sizeof(sample));
            std::memcpy(&sample, call[i].audioIn().data(), sizeof(sample));
            frames.push_back(sample);
        }
    }
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(sent));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i], static_cast<std::int16_t>(i));
    }
    log.sync();
    EXPECT_EQ(log.countStartingWith("Frame"), 0u);
}

// What the fake service reports, one line per request; a test waits on them.
class Reports {
public:
    FakeAssistantProvider::Reporter reporter() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
            changed_.notify_all();
        };
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Waits, within the limit, until `count` lines start with prefix, or `stop` holds.
    template <class Stop>
    bool waitFor(const std::string& prefix, std::size_t count, Stop stop) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kNetworkWait, [&] {
            std::size_t n = 0;
            for (const auto& l : lines_) {
                n += l.rfind(prefix, 0) == 0 ? 1 : 0;
            }
            return n >= count || stop();
        });
    }
    void poke() { changed_.notify_all(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Stands in for a controller: its tap sends a frame each time the service has taken
// the one before, until stopListening stops the tap and then ends the audio, as
// the controllers do, so no frame can follow the half-close.
class StreamingOwner final : public ConversationTextDelegate {
public:
    explicit StreamingOwner(Reports& reports) : reports_(reports) {}

    void start(std::shared_ptr<API> api) {
        api_ = std::move(api);
        api_->beginConversation(100);
        tap_ = std::thread([this] { runTap(); });
    }
    // Joins the tap and lets go of the API, which holds this owner.
    void finish() {
        tap_.join();
        api_.reset();
    }

    void updateRequestText(const std::string& text) override { recording.updateRequestText(text); }
    void updateResponseText(const std::string& text) override {
        recording.updateResponseText(text);
    }
    void stopListening() override {
        stoppedOn = std::this_thread::get_id();
        {
            std::lock_guard lock(audioMutex_);
            listening_ = false;
        }
        reports_.poke();
        api_->endAudio();
        recording.stopListening();
    }
    void startListening() override { recording.startListening(); }
    void playResponse(const std::string& mp3) override { recording.playResponse(mp3); }

    RecordingDelegate recording;
    std::thread::id tapThread;
    std::atomic<std::thread::id> stoppedOn;
    std::atomic<std::size_t> framesSent{0};

private:
    void runTap() {
        tapThread = std::this_thread::get_id();
        std::vector<std::int16_t> frame(1600, 1000);
        const std::int16_t* channels[1] = {frame.data()};
        for (;;) {
            // Unlimited audio: only the service's end of utterance ends this turn.
            if (!reports_.waitFor("audio ", framesSent, [this] { return !isListening(); })) {
                ADD_FAILURE() << "the service took no frame, and the turn never ended";
                return;
            }
            std::lock_guard lock(audioMutex_);
            if (!listening_) {
                return;
            }
            api_->sendAudioFrame(channels, 1600);
            ++framesSent;
        }
    }
    bool isListening() {
        std::lock_guard lock(audioMutex_);
        return listening_;
    }

    Reports& reports_;
    std::shared_ptr<API> api_;
    std::thread tap_;
    std::mutex audioMutex_;  // held around each frame sent and around the stop
    bool listening_ = true;
};

// The service ends the utterance while the audio still streams, as the real one
// does: the turn stops from the thread that received it, the half-close follows the
// frames sent until then, and the whole reply comes.
TEST(APIStreamingTurnTest, AnEndOfUtteranceWhileTheAudioStreamsEndsTheTurn) {
    constexpr std::size_t kFrames = 3;
    LogCapture log;
    Reports reports;
    FakeAssistantProvider::Options options;
    options.mp3 = pattern(20000, 'm');
    options.requestText = "what time is it";
    options.endOfUtteranceAfter = kFrames;
    auto provider = std::make_shared<FakeAssistantProvider>(options, reports.reporter());
    auto server = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer::secure(
        "127.0.0.1:0", testCertPath("server.pem"), testCertPath("server.key"), provider);
    ASSERT_TRUE(server);
    server->start();

    auto owner = std::make_shared<StreamingOwner>(reports);
    owner->start(API::create(owner, {"127.0.0.1:" + std::to_string(server->port()),
                                     readFile(testCertPath("ca.pem")), "token"}));
    ASSERT_TRUE(owner->recording.waitForReplyBytes(options.mp3.size()));
    ASSERT_TRUE(log.waitForLine("close catch "));
    ASSERT_TRUE(reports.waitFor("replied ", 1, [] { return false; }));
    owner->finish();

    EXPECT_NE(owner->stoppedOn.load(), std::this_thread::get_id());
    EXPECT_NE(owner->stoppedOn.load(), owner->tapThread) << "stopped by a receive, not the tap";
    EXPECT_THAT(owner->recording.replies(), ElementsAre(options.mp3));
    const auto calls = owner->recording.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 3),
                ElementsAre("updateResponseText Speaking response...", "stopListening",
                            "updateRequestText what time is it"));

    // The configuration, the frames up to the end of the utterance, those the tap
    // sent while it was on its way, and nothing after the close.
    const auto lines = reports.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.front(), HasSubstr("in_encoding=1 in_rate=16000"));
    EXPECT_THAT(lines.front(), HasSubstr("out_encoding=2 out_rate=16000 volume=100"));
    const std::size_t sent = owner->framesSent;
    EXPECT_GE(sent, kFrames);
    std::vector<std::string> expected = {lines.front()};
    for (std::size_t i = 1; i <= sent; ++i) {
        expected.push_back("audio 3200");
        if (i == kFrames) {
            expected.push_back("end of utterance after 3 audio requests");
        }
    }
    expected.push_back("replied 20000 bytes");
    EXPECT_EQ(lines, expected);
    log.sync();
    EXPECT_EQ(log.countStartingWith("Closed send"), 1u);
    EXPECT_EQ(log.countStartingWith("Frame"), 0u) << "no frame refused or lost";
}

}  // namespace
}  // namespace ondrel::test
