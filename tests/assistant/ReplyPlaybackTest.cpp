#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "RecordingOwner.h"
#include "assistant/ReplyPlayback.h"
#include "platform/Dispatch.h"
#include "support/MainLoop.h"

namespace ondrel {
namespace {

using platform::Dispatch;

std::string promptBytes() {
    std::ifstream in(std::string(ONDREL_TEST_RESOURCE_DIR) + "/begin_prompt.mp3", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The test desktop's null sink reports the end of a sound up to two seconds late.
constexpr int kPlayedOut = 6000;

class ReplyPlaybackTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::application(); }

    // As the API's drain hands the reply over: on a global-queue thread.
    void playResponseFromTheDrain(const std::string& data) {
        std::atomic<bool> done{false};
        Dispatch::globalAsync([&] {
            playback.playResponse(data);
            done = true;
        });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return done.load(); }, 5000));
    }

    test::RecordingOwner owner;
    ReplyPlayback playback{owner};
};

// The follow-on path: the switch back of the controls is queued before the API is
// asked to resume, so the follow-on turn's listening controls, queued after it,
// win.
TEST_F(ReplyPlaybackTest, AFinishedReplySwitchesTheControlsBackThenResumesTheFollowOnTurn) {
    owner.api.followOn = true;
    owner.api.startListening = [&] {
        playback.playPrompt();
        Dispatch::mainAsync([&] { owner.record("listening"); });
    };
    const auto mp3 = promptBytes();
    playResponseFromTheDrain(mp3);
    const auto reply = playback.player();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(playback.isPlaying());

    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return owner.controlChanges().size() == 3; }, kPlayedOut));
    EXPECT_EQ(owner.controlChanges(), (std::vector<std::string>{"speaking", "idle", "listening"}));
    EXPECT_EQ(owner.api.resumeFollowUpCalls, 1);
    EXPECT_NE(playback.player(), reply) << "the follow-on turn's prompt replaced the reply";

    // The prompt ends unheard: no second resume.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !playback.isPlaying(); }, kPlayedOut));
    test::runMainLoopUntil([] { return false; }, 200);
    EXPECT_EQ(owner.api.resumeFollowUpCalls, 1);
}

TEST_F(ReplyPlaybackTest, AReplyWithoutFollowOnEndsIdleAndKeepsItsPlayer) {
    playResponseFromTheDrain(promptBytes());
    const auto reply = playback.player();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return owner.api.resumeFollowUpCalls == 1; }, kPlayedOut));
    test::runMainLoopUntil([&] { return owner.controlChanges().size() == 2; }, 1000);
    EXPECT_EQ(owner.controlChanges(), (std::vector<std::string>{"speaking", "idle"}));
    EXPECT_EQ(playback.player(), reply);
    EXPECT_FALSE(playback.isPlaying());
}

TEST_F(ReplyPlaybackTest, DataThatIsNoMp3LogsOneLineAndSwitchesTheControlsBack) {
    owner.api.followOn = true;
    const std::string garbage(30000, 'x');
    testing::internal::CaptureStdout();
    playback.playResponse(garbage);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Audio out error ", 0), 0u) << out;
    EXPECT_NE(out.find(':'), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !owner.controlChanges().empty(); }, 1000));
    EXPECT_EQ(owner.controlChanges(), (std::vector<std::string>{"idle"}));
    EXPECT_FALSE(playback.player());
    EXPECT_EQ(owner.api.resumeFollowUpCalls, 0);
}

// A reply whose frames change rate part-way cannot be played on: the controls go
// back, silently, and no follow-on turn starts.
TEST_F(ReplyPlaybackTest, ADecodeErrorWhilePlayingSwitchesBackWithoutAFollowOnTurn) {
    owner.api.followOn = true;
    std::ifstream in(ONDREL_REPLY_MP3, std::ios::binary);
    const std::string other{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(other.empty());
    testing::internal::CaptureStdout();
    playResponseFromTheDrain(promptBytes() + other);
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return owner.controlChanges().size() == 2; }, kPlayedOut));
    test::runMainLoopUntil([] { return false; }, 300);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(owner.controlChanges(), (std::vector<std::string>{"speaking", "idle"}));
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(owner.api.resumeFollowUpCalls, 0);
    EXPECT_EQ(out, "") << "a decode error is not logged";
}

TEST_F(ReplyPlaybackTest, StoppingAReplyNeverStartsTheFollowOnTurnItAskedFor) {
    owner.api.followOn = true;
    int turns = 0;
    owner.api.startListening = [&] { ++turns; };
    playResponseFromTheDrain(promptBytes());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return playback.player()->framesRendered() > 0; }, 5000));
    playback.stopSpeaking({});
    EXPECT_FALSE(playback.isPlaying());
    // Past the time the reply would have taken to end.
    test::runMainLoopUntil([] { return false; }, 3000);
    EXPECT_EQ(owner.api.resumeFollowUpCalls, 0);
    EXPECT_EQ(turns, 0);
    EXPECT_EQ(owner.controlChanges(), (std::vector<std::string>{"speaking", "idle"}));
}

// A controller that goes with a control switch still queued: the switch does not
// run on what is gone.
TEST_F(ReplyPlaybackTest, AQueuedControlSwitchOfAPlaybackThatHasGoneDoesNotRun) {
    test::RecordingOwner other;
    auto gone = std::make_unique<ReplyPlayback>(other);
    gone->speakerIconWithIsShown(true);
    gone->stopSpeaking({});
    gone.reset();
    test::runMainLoopUntil([] { return false; }, 100);
    EXPECT_TRUE(other.controlChanges().empty());
}

TEST_F(ReplyPlaybackTest, ThePromptPlaysAndStopSpeakingStopsIt) {
    playback.playPrompt();
    ASSERT_TRUE(playback.player());
    EXPECT_TRUE(playback.isPlaying());
    playback.stopSpeaking({});
    EXPECT_FALSE(playback.isPlaying());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !owner.controlChanges().empty(); }, 1000));
    EXPECT_EQ(owner.controlChanges(), (std::vector<std::string>{"idle"}));
}

}  // namespace
}  // namespace ondrel
