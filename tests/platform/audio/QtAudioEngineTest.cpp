/*
 * Runs QtAudioEngine against a sound server whose current devices must be the test's virtual
 * microphone and null output. One test covers device choice and volume on the input node. The
 * other feeds speech to the microphone, installs two taps and starts and stops the engine
 * repeatedly. Each tap writes to its own Recorder on the capture thread, while the main thread
 * polls the atomic counters and reads the vectors only after the last stop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/audio/QtAudioEngine.h"
#include "support/AudioSignals.h"
#include "support/MainLoop.h"
#include "support/MicFeeder.h"

namespace ondrel::platform {
namespace {

using namespace std::chrono_literals;

// Everything one tap saw, filled on the capture thread.
struct Recorder {
    // Guards lengths and levels; the atomics below are read without it.
    std::mutex mutex;
    std::vector<std::uint32_t> lengths;
    std::vector<double> levels;  // rms of each buffer
    std::atomic<int> inFlight{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> onMainThread{false};
    std::atomic<int> count{0};

    // The block keeps a pointer to this Recorder, which must outlive the tap. The test declares
    // its recorders before the tap handles, so the handles are destroyed first.
    AudioInputNode::TapBlock block() {
        return [this](const PcmBuffer& b, std::int64_t) {
            // fetch_add returns the earlier value, so anything but 0 means another call of this
            // same block has not ended yet. Calls of two different taps are not compared.
            if (inFlight.fetch_add(1) != 0) {
                overlapped = true;
            }
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                onMainThread = true;
            }
            {
                std::lock_guard lock(mutex);
                lengths.push_back(b.frameLength());
                // Without Int16 data the pointer is null and the level is recorded as 0. Otherwise
                // the first channel pointer is read as frames times channels samples.
                const auto* s = b.int16ChannelData() ? b.int16ChannelData()[0] : nullptr;
                levels.push_back(
                    s ? test::rms(std::span(s, b.frameLength() * b.format().channelCount())) : 0);
            }
            // Raised only after the vectors are filled, so a count of 10 means that ten lengths
            // and levels are stored.
            ++count;
            inFlight.fetch_sub(1);
        };
    }
};

class QtAudioEngineTest : public testing::Test {
protected:
    // Sets up the application once, before the first test of the suite, as the engine and the main
    // loop waits are used in both.
    static void SetUpTestSuite() { test::application(); }
};

TEST_F(QtAudioEngineTest, ListsTheVirtualMicrophoneAndRefusesToCaptureFromAnOutput) {
    QtAudioEngine engine;
    const auto inputs = engine.inputDevices();
    ASSERT_FALSE(inputs.empty());
    const auto current = engine.currentInputDevice();
    ASSERT_TRUE(current);
    EXPECT_NE(current->id.find("ondrel_mic"), std::string::npos) << current->id;
    const auto output = engine.currentOutputDevice();
    ASSERT_TRUE(output);
    EXPECT_NE(output->id.find("ondrel_null"), std::string::npos) << output->id;

    AudioInputNode& node = *engine.inputNode();
    const AudioFormat before = node.outputFormat();
    EXPECT_EQ(before, AudioFormat(AudioFormat::SampleFormat::Int16, 44100, 1));
    // An output device and an unknown id are both refused, and the format compared below shows
    // that a refusal leaves the node as it was.
    EXPECT_FALSE(node.setDevice(*output));
    EXPECT_FALSE(
        node.setDevice(AudioDevice{"no-such-device", "Nothing", AudioDevice::Mode::Input}));
    EXPECT_EQ(node.outputFormat(), before);
    EXPECT_TRUE(node.setDevice(*current));

    EXPECT_DOUBLE_EQ(node.volume(), 1.0);
    node.setVolume(0.25);
    EXPECT_DOUBLE_EQ(node.volume(), 0.25);
    node.setVolume(7.0);
    EXPECT_DOUBLE_EQ(node.volume(), 1.0) << "a gain, clamped to 0…1";
}

// The whole capture path on the PulseAudio server: paced speech through the pipe
// source arrives as exact 4410-frame buffers, about ten a second, one at a time on
// the capture thread, louder while the speech plays; stop stops them; the same taps
// serve three starts.
TEST_F(QtAudioEngineTest, CapturesFedSpeechInExactBuffersUntilStopped) {
    test::MicFeeder feeder("the quick brown fox jumps over the lazy dog", 1.0);
    ASSERT_TRUE(feeder.ok()) << feeder.error();
    QtAudioEngine engine;
    Recorder big;
    Recorder small;
    AudioInputNode& node = *engine.inputNode();
    const AudioTap bigTap = node.installTap(4410, std::nullopt, big.block());
    const AudioTap smallTap = node.installTap(1024, node.outputFormat(), small.block());
    ASSERT_TRUE(bigTap);
    ASSERT_TRUE(smallTap);

    for (int round = 0; round < 3; ++round) {
        // The count runs on across rounds, so each round waits for ten more than it started with.
        const int before = big.count;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(engine.start());
        EXPECT_TRUE(engine.running());
        // Ten buffers are one second of audio.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return big.count >= before + 10; }, 5000))
            << "round " << round;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LT(seconds, 2.0) << "ten buffers should take about one second";
        EXPECT_GT(seconds, 0.7) << "buffers arrive in real time, not in a burst";
        engine.stop();
        EXPECT_FALSE(engine.running());
        // Read after stop has returned, so a buffer delivered while stopping is not mistaken for a
        // late one.
        const int atStop = big.count;
        // Negative check: a third of a second of real audio brings nothing.
        test::runMainLoopUntil([] { return false; }, 300);
        EXPECT_EQ(big.count, atStop) << "no tap after stop";
    }
    EXPECT_GT(small.count, 0) << "a second tap receives the same capture";
    EXPECT_FALSE(big.overlapped || small.overlapped);
    EXPECT_FALSE(big.onMainThread);

    // Keep capturing until the speech has been heard, then compare levels.
    ASSERT_TRUE(engine.start());
    // The total includes the earlier rounds, which have brought at least 30 of the 60 buffers, so
    // this start supplies at most the other 30, about three seconds.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return big.count >= 60; }, 10000));
    engine.stop();
    std::lock_guard lock(big.mutex);
    for (auto length : big.lengths) {
        ASSERT_EQ(length, 4410u);
    }
    // Both starting values fail the checks below: 1.0 is not under 0.001 and 0.0 is not over 0.02.
    // The test can therefore pass only on levels that were really recorded.
    double quiet = 1.0;
    double loud = 0.0;
    for (double level : big.levels) {
        quiet = std::min(quiet, level);
        loud = std::max(loud, level);
    }
    EXPECT_LT(quiet, 0.001) << "silence before the speech";
    EXPECT_GT(loud, 0.02) << "the speech raises the level";
}

}  // namespace
}  // namespace ondrel::platform
