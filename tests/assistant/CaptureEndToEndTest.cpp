#include <gtest/gtest.h>

#include <chrono>

#include "RecordingOwner.h"
#include "assistant/MicrophoneCapture.h"
#include "platform/audio/QtAudioEngine.h"
#include "support/AudioSignals.h"
#include "support/MainLoop.h"
#include "support/MicFeeder.h"

namespace ondrel {
namespace {

// The microphone of the test desktop, through the real engine and the shared
// capture, to a recording API: 16 kHz frames about ten times a second, louder while
// the fed speech plays, none once stopped, with the same tap, converter and output
// buffer over three turns.
TEST(CaptureEndToEnd, FedSpeechReachesTheApiAsServiceFrames) {
    test::application();
    test::MicFeeder feeder("hello, what is the weather like in the mountains today", 1.5);
    ASSERT_TRUE(feeder.ok()) << feeder.error();
    platform::QtAudioEngine engine;
    test::RecordingOwner owner;
    MicrophoneCapture capture(engine, owner);
    ASSERT_TRUE(capture.installTap());

    const platform::AudioConverter* converter = nullptr;
    const platform::PcmBuffer* outputBuffer = nullptr;
    for (int turn = 0; turn < 3; ++turn) {
        const std::size_t before = owner.api.frameCount();
        const auto started = std::chrono::steady_clock::now();
        capture.startForwarding();
        ASSERT_TRUE(engine.start());
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return owner.api.frameCount() >= before + 10; }, 5000));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_GT(seconds, 0.7);
        EXPECT_LT(seconds, 2.0);
        engine.stop();
        capture.stopForwarding();
        const std::size_t atStop = owner.api.frameCount();
        test::runMainLoopUntil([] { return false; }, 300);
        EXPECT_EQ(owner.api.frameCount(), atStop) << "no frame after stop";
        if (turn == 0) {
            converter = capture.converter();
            outputBuffer = capture.outputBuffer();
        }
        EXPECT_EQ(capture.converter(), converter);
        EXPECT_EQ(capture.outputBuffer(), outputBuffer);
    }

    // Listen on until the speech has played.
    capture.startForwarding();
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return owner.api.frameCount() >= 80; }, 12000));
    engine.stop();
    std::lock_guard lock(owner.api.mutex);
    double quiet = 1;
    double loud = 0;
    for (const auto& frame : owner.api.frames) {
        EXPECT_LE(frame.size(), 1600u);
        EXPECT_GE(frame.size(), 1000u);
        quiet = std::min(quiet, test::rms(frame));
        loud = std::max(loud, test::rms(frame));
    }
    EXPECT_LT(quiet, 0.001);
    EXPECT_GT(loud, 0.02) << "the speech's energy arrives in the frames";
}

}  // namespace
}  // namespace ondrel
