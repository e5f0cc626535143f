#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <atomic>

#include "platform/audio/AudioPlayer.h"
#include "platform/audio/QtAudioEngine.h"
#include "support/LogCapture.h"
#include "support/MainLoop.h"

namespace ondrel::platform {
namespace {

// The names of this process's threads, as the system lists them.
std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    for (const QString& task :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly)) {
            names.push_back(comm.readAll().trimmed().toStdString());
        }
    }
    return names;
}

bool hasThread(const std::string& name) {
    const auto names = threadNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct CountingDelegate : AudioPlayerDelegate {
    std::atomic<int> calls{0};
    void audioPlayerDidFinishPlayingSuccessfully(AudioPlayer&, bool) override { ++calls; }
    void audioPlayerDecodeErrorDidOccurError(AudioPlayer&, const AudioError&) override { ++calls; }
};

// What the application does before its event loop ends: the engine and then the
// players. Afterwards no thread of audio is left, nothing is heard of the sound
// that was playing, and what is still there fails plainly rather than hangs.
// (Process-wide: this program's only test.)
TEST(AudioShutdown, EndsCaptureAndPlaybackAndLeavesNoAudioThread) {
    test::application();
    QtAudioEngine engine;
    std::atomic<int> buffers{0};
    const AudioTap tap = engine.inputNode()->installTap(
        4410, std::nullopt, [&](const PcmBuffer&, std::int64_t) { ++buffers; });
    ASSERT_TRUE(engine.start());
    CountingDelegate delegate;
    auto player = AudioPlayer::createWithContentsOfFile(std::string(ONDREL_TEST_RESOURCE_DIR) +
                                                        "/begin_prompt.mp3");
    ASSERT_TRUE(player);
    player->setDelegate(&delegate);
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(hasThread("ondrel-capture"));
    ASSERT_TRUE(hasThread("ondrel-playback"));

    engine.shutdown();
    AudioPlayer::shutdownPlayback();
    EXPECT_FALSE(hasThread("ondrel-capture"));
    EXPECT_FALSE(hasThread("ondrel-playback"));
    EXPECT_FALSE(engine.running());
    EXPECT_FALSE(player->playing());

    const int atShutdown = buffers;
    test::runMainLoopUntil([] { return false; }, 700);  // longer than the prompt
    EXPECT_EQ(buffers, atShutdown);
    EXPECT_EQ(delegate.calls, 0);

    test::LogCapture log;
    EXPECT_FALSE(engine.start());
    EXPECT_FALSE(player->play());
    EXPECT_EQ(log.text(),
              "Audio engine: shut down, capture does not start\n"
              "Audio player: playback has been shut down\n");
    player.reset();
}

}  // namespace
}  // namespace ondrel::platform
