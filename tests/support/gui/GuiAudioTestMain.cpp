// main() of the GUI test programs that also play or capture through PulseAudio: the
// one Application, and at the end the audio shut down as the application does
// before its event loop ends, so nothing of ours still talks to PulseAudio while
// Qt's connection to it is torn down at exit.
#include <gtest/gtest.h>

#include <optional>

#include "platform/audio/AudioPlayer.h"
#include "platform/gui/Application.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The build lists the tests without a display; listing needs no application.
    std::optional<ondrel::platform::Application> application;
    if (!GTEST_FLAG_GET(list_tests)) {
        application.emplace(argc, argv);
    }
    const int result = RUN_ALL_TESTS();
    if (application) {
        ondrel::platform::AudioPlayer::shutdownPlayback();
    }
    return result;
}
