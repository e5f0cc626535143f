/*
 * Plays a short MP3 through AudioPlayer and checks what the delegate hears: one finish per full
 * play, none after a stop, and a callback that may destroy its own player. Callbacks arrive on the
 * playback thread while the test body waits in runMainLoopUntil, so results cross over in atomics.
 * In each test the delegate is set before play and declared before the player, which makes it
 * outlive the player.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>

#include "platform/audio/AudioPlayer.h"
#include "support/MainLoop.h"

namespace ondrel::platform {
namespace {

using namespace std::chrono_literals;

const std::string kPrompt = std::string(ONDREL_TEST_RESOURCE_DIR) + "/begin_prompt.mp3";

struct RecordingDelegate : AudioPlayerDelegate {
    std::atomic<int> finished{0};
    std::atomic<int> decodeErrors{0};
    std::atomic<bool> onMainThread{false};
    // Runs on the playback thread, after finished has been raised, so it must be set before play.
    std::function<void()> onFinish;

    void audioPlayerDidFinishPlayingSuccessfully(AudioPlayer&, bool) override {
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++finished;
        if (onFinish) {
            onFinish();
        }
    }
    void audioPlayerDecodeErrorDidOccurError(AudioPlayer&, const AudioError&) override {
        ++decodeErrors;
    }
};

class AudioPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::application(); }

    // A failure to load is only an EXPECT, since ASSERT cannot be used in a function that returns
    // a value. The result may therefore be null, and callers check it.
    std::unique_ptr<AudioPlayer> prompt() {
        AudioError error;
        auto player = AudioPlayer::createWithContentsOfFile(kPrompt, &error);
        EXPECT_TRUE(player) << error.description;
        return player;
    }
};

TEST_F(AudioPlayerTest, PlaysToItsEndOnTheNullSinkAndTellsTheDelegateOnce) {
    RecordingDelegate delegate;
    auto player = prompt();
    ASSERT_TRUE(player);
    player->setDelegate(&delegate);
    EXPECT_FALSE(player->playing());
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->playing());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return delegate.finished > 0; }, 5000));
    EXPECT_FALSE(player->playing());
    EXPECT_GT(player->framesRendered(), 0.33 * 24000) << "the whole chime went to the sink";
    EXPECT_FALSE(delegate.onMainThread) << "the playback thread reports the end";
    // The condition never holds, so the full 300 ms pass and a second report would still be
    // counted.
    test::runMainLoopUntil([] { return false; }, 300);
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(delegate.decodeErrors, 0);

    // Played again, it starts over.
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return delegate.finished == 2; }, 5000));
}

TEST_F(AudioPlayerTest, AStoppedPlayerNeverReportsAFinish) {
    RecordingDelegate delegate;
    auto player = prompt();
    ASSERT_TRUE(player);
    player->setDelegate(&delegate);
    ASSERT_TRUE(player->play());
    // Waits for rendered frames so that stop interrupts a sound already under way.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return player->framesRendered() > 0; }, 5000));
    player->stop();
    EXPECT_FALSE(player->playing());
    // Longer than the whole chime.
    test::runMainLoopUntil([] { return false; }, 700);
    EXPECT_EQ(delegate.finished, 0);
}

// A follow-on turn replaces the reply player from inside its own finish callback.
TEST_F(AudioPlayerTest, TheDelegateMayDestroyThePlayerFromItsCallback) {
    RecordingDelegate delegate;
    auto player = prompt();
    ASSERT_TRUE(player);
    std::atomic<bool> replaced{false};
    delegate.onFinish = [&] {
        // The new player is made before the assignment destroys the old one. Setting replaced last
        // keeps the main thread off player until the swap is complete.
        player = prompt();  // destroys the finished one on the playback thread
        replaced = true;
    };
    player->setDelegate(&delegate);
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return replaced.load(); }, 5000));
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return player->framesRendered() > 0; }, 5000));
    player.reset();  // destroyed while playing, from the main thread
}

}  // namespace
}  // namespace ondrel::platform
