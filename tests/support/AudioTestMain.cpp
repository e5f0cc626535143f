// main() of the test programs that open PulseAudio streams. It ends audio the way
// the application does before its event loop ends (every engine a test made has
// shut down with it; the players' thread ends here), so that nothing of ours still
// talks to PulseAudio while Qt's connection to it is torn down at exit.
#include <gtest/gtest.h>

#include "platform/audio/AudioPlayer.h"
#include "support/MainLoop.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    ondrel::test::application();
    const int result = RUN_ALL_TESTS();
    ondrel::platform::AudioPlayer::shutdownPlayback();
    return result;
}
