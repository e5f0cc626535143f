#include <gtest/gtest.h>

#include "RecordingOwner.h"
#include "assistant/MicrophoneCapture.h"
#include "support/AudioSignals.h"
#include "support/FakeAudioEngine.h"

namespace ondrel {
namespace {

using platform::AudioFormat;
using platform::PcmBuffer;

class MicrophoneCaptureTest : public testing::Test {
protected:
    // One second of a 1 kHz tone, fed in pieces that are not whole buffers.
    void feedTone(double seconds) {
        const auto tone = test::toInt16(
            test::sine(1000, 44100, static_cast<std::size_t>(seconds * 44100), 0.5, 1, fed_));
        fed_ += tone.size();
        for (std::size_t at = 0; at < tone.size(); at += 1000) {
            engine.feed(std::span(tone).subspan(at, std::min<std::size_t>(1000, tone.size() - at)));
        }
    }

    test::FakeAudioEngine engine;
    test::RecordingOwner owner;
    std::size_t fed_ = 0;
};

TEST_F(MicrophoneCaptureTest, ConvertsEveryTapBufferToServiceFramesInOneReusedBuffer) {
    MicrophoneCapture capture(engine, owner);
    EXPECT_EQ(capture.nativeFormat(), AudioFormat(AudioFormat::SampleFormat::Int16, 44100, 1));
    EXPECT_EQ(capture.desiredFormat(), AudioFormat(AudioFormat::SampleFormat::Int16, 16000, 1));
    EXPECT_EQ(capture.converter(), nullptr);
    EXPECT_EQ(capture.outputBuffer(), nullptr);
    ASSERT_TRUE(capture.installTap());

    const platform::AudioConverter* converter = nullptr;
    const PcmBuffer* outputBuffer = nullptr;
    for (int round = 0; round < 3; ++round) {
        feedTone(0.5);  // stopped: nothing reaches the tap
        EXPECT_EQ(owner.api.frameCount(), static_cast<std::size_t>(round * 10));
        ASSERT_TRUE(engine.start());
        EXPECT_TRUE(capture.isListening());
        feedTone(1.0);
        engine.stop();
        EXPECT_FALSE(capture.isListening());
        ASSERT_EQ(owner.api.frameCount(), static_cast<std::size_t>((round + 1) * 10))
            << "one frame per 4410 fed";
        if (round == 0) {
            converter = capture.converter();
            outputBuffer = capture.outputBuffer();
            ASSERT_NE(converter, nullptr);
            ASSERT_NE(outputBuffer, nullptr);
            EXPECT_EQ(outputBuffer->frameCapacity(), 1600u);
        }
        EXPECT_EQ(capture.converter(), converter) << "the converter is made once";
        EXPECT_EQ(capture.outputBuffer(), outputBuffer) << "the output buffer is made once";
    }

    std::size_t total = 0;
    for (std::size_t i = 0; i < owner.api.frames.size(); ++i) {
        EXPECT_LE(owner.api.frames[i].size(), 1600u);
        EXPECT_EQ(owner.api.frameAddresses[i], outputBuffer->int16ChannelData()[0]);
        total += owner.api.frames[i].size();
    }
    // Three seconds at 16 kHz, short of the resampler's delay at most.
    EXPECT_LE(total, 48000u);
    EXPECT_GE(total, 48000u - 800u);
    const auto& steady = owner.api.frames[5];
    EXPECT_NEAR(test::frequency(steady, 16000), 1000.0, 15.0);
}

TEST_F(MicrophoneCaptureTest, ABufferThatDoesNotConvertIsDroppedWithOneLine) {
    MicrophoneCapture capture(engine, owner);
    const auto tone = test::toInt16(test::sine(1000, 44100, 4410, 0.5));
    PcmBuffer good(capture.nativeFormat(), 4410);
    good.setFrameLength(4410);
    std::copy(tone.begin(), tone.end(), good.int16ChannelData()[0]);
    PcmBuffer stray(AudioFormat(AudioFormat::SampleFormat::Float32, 48000, 2), 4800);
    stray.setFrameLength(4800);

    capture.onTapWithBuffer(good, 0);
    testing::internal::CaptureStdout();
    capture.onTapWithBuffer(stray, 4410);
    const std::string out = testing::internal::GetCapturedStdout();
    capture.onTapWithBuffer(good, 8820);

    EXPECT_EQ(out.rfind("Conversion error ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(owner.api.frameCount(), 2u) << "the stray buffer sends nothing, the next one goes on";
}

TEST_F(MicrophoneCaptureTest, TheWindowsTapInNativeFormatIsTakenAndAnotherIsRefused) {
    MicrophoneCapture window(engine, owner);
    EXPECT_TRUE(window.installTap(window.nativeFormat()));
    test::RecordingOwner otherOwner;
    MicrophoneCapture other(engine, otherOwner);
    EXPECT_FALSE(other.installTap(AudioFormat(AudioFormat::SampleFormat::Int16, 16000, 1)));
}

// Both controllers tap the one node: both convert every buffer, and both report
// listening while either has started the shared engine.
TEST_F(MicrophoneCaptureTest, TwoOwnersShareTheEngineAndItsInputNode) {
    test::RecordingOwner panelOwner;
    MicrophoneCapture panel(engine, panelOwner);
    MicrophoneCapture window(engine, owner);
    ASSERT_TRUE(panel.installTap());
    ASSERT_TRUE(window.installTap(window.nativeFormat()));
    engine.start();
    EXPECT_TRUE(panel.isListening());
    EXPECT_TRUE(window.isListening());
    feedTone(0.5);
    engine.stop();
    EXPECT_EQ(panelOwner.api.frameCount(), 5u);
    EXPECT_EQ(owner.api.frameCount(), 5u);
}

}  // namespace
}  // namespace ondrel
