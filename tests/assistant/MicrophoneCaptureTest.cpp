#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "RecordingOwner.h"
#include "assistant/MicrophoneCapture.h"
#include "support/AudioSignals.h"
#include "support/FakeAudioEngine.h"
#include "support/LogCapture.h"

namespace ondrel {
namespace {

using namespace std::chrono_literals;
using platform::AudioFormat;
using platform::PcmBuffer;

const AudioFormat kMic(AudioFormat::SampleFormat::Int16, 44100, 1);

// Feeds `samples` in the 20 ms pieces a sound server hands over, not in whole tap
// buffers.
void feedInPieces(test::FakeAudioEngine& engine, std::span<const std::int16_t> samples,
                  const AudioFormat& format) {
    const auto piece = static_cast<std::size_t>(format.sampleRate() / 50) *
                       static_cast<std::size_t>(format.channelCount());
    for (std::size_t at = 0; at < samples.size(); at += piece) {
        engine.feed(samples.subspan(at, std::min(piece, samples.size() - at)));
    }
}

std::size_t totalFrames(test::RecordingApi& api) {
    std::lock_guard lock(api.mutex);
    std::size_t total = 0;
    for (const auto& frame : api.frames) {
        total += frame.size();
    }
    return total;
}

class MicrophoneCaptureTest : public testing::Test {
protected:
    // A 1 kHz tone, continuing from what was fed before.
    void feedTone(double seconds) {
        const auto tone = test::toInt16(
            test::sine(1000, 44100, static_cast<std::size_t>(seconds * 44100), 0.5, 1, fed_));
        fed_ += tone.size();
        feedInPieces(engine, tone, kMic);
    }

    // A turn as a controller runs it.
    void listen(MicrophoneCapture& capture, double seconds) {
        capture.startForwarding();
        ASSERT_TRUE(engine.start());
        feedTone(seconds);
        engine.stop();
        capture.stopForwarding();
    }

    test::FakeAudioEngine engine;
    test::RecordingOwner owner;
    std::size_t fed_ = 0;
};

TEST_F(MicrophoneCaptureTest, ConvertsEveryTapBufferToServiceFramesInOneReusedBuffer) {
    MicrophoneCapture capture(engine, owner);
    EXPECT_EQ(capture.nativeFormat(), kMic);
    EXPECT_EQ(capture.desiredFormat(), AudioFormat(AudioFormat::SampleFormat::Int16, 16000, 1));
    EXPECT_EQ(capture.converter(), nullptr);
    EXPECT_EQ(capture.outputBuffer(), nullptr);
    ASSERT_TRUE(capture.installTap());

    const platform::AudioConverter* converter = nullptr;
    const PcmBuffer* outputBuffer = nullptr;
    for (int round = 0; round < 3; ++round) {
        feedTone(0.5);  // stopped: nothing reaches the tap
        EXPECT_EQ(owner.api.frameCount(), static_cast<std::size_t>(round * 10));
        capture.startForwarding();
        ASSERT_TRUE(engine.start());
        EXPECT_TRUE(capture.isListening());
        feedTone(1.0);
        engine.stop();
        capture.stopForwarding();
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

    for (std::size_t i = 0; i < owner.api.frames.size(); ++i) {
        EXPECT_LE(owner.api.frames[i].size(), 1600u);
        EXPECT_EQ(owner.api.frameAddresses[i], outputBuffer->int16ChannelData()[0]);
    }
    // Three seconds at 16 kHz, short of the resampler's delay at most (each turn
    // starts afresh, so once per turn).
    const std::size_t total = totalFrames(owner.api);
    EXPECT_LE(total, 48000u);
    EXPECT_GE(total, 48000u - 3 * 800u);
    const auto& steady = owner.api.frames[5];
    EXPECT_NEAR(test::frequency(steady, 16000), 1000.0, 15.0);
}

TEST_F(MicrophoneCaptureTest, ABufferThatDoesNotConvertIsDroppedWithOneLine) {
    MicrophoneCapture capture(engine, owner);
    capture.startForwarding();
    const auto tone = test::toInt16(test::sine(1000, 44100, 4410, 0.5));
    PcmBuffer good(capture.nativeFormat(), 4410);
    good.setFrameLength(4410);
    std::copy(tone.begin(), tone.end(), good.int16ChannelData()[0]);
    // No rate: nothing can convert it.
    const PcmBuffer broken(AudioFormat(AudioFormat::SampleFormat::Int16, 0, 1), 4410);

    capture.onTapWithBuffer(good, 0);
    testing::internal::CaptureStdout();
    capture.onTapWithBuffer(broken, 4410);
    const std::string out = testing::internal::GetCapturedStdout();
    capture.onTapWithBuffer(good, 0);

    EXPECT_EQ(out.rfind("Conversion error ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(owner.api.frameCount(), 2u)
        << "the broken buffer sends nothing, the next one goes on";
}

TEST_F(MicrophoneCaptureTest, TheWindowsTapInNativeFormatIsTakenAndAnotherIsRefused) {
    MicrophoneCapture window(engine, owner);
    EXPECT_TRUE(window.installTap(window.nativeFormat()));
    test::RecordingOwner otherOwner;
    MicrophoneCapture other(engine, otherOwner);
    test::LogCapture log;
    EXPECT_FALSE(other.installTap(AudioFormat(AudioFormat::SampleFormat::Int16, 16000, 1)));
    log.sync();
    EXPECT_EQ(log.countStartingWith("Audio tap refused: "), 1u) << log.text();
}

// Both controllers tap the one engine and both report listening while either has
// started it; only the one whose turn listens hands frames to its API, while the
// plot (its own tap) sees every capture.
TEST_F(MicrophoneCaptureTest, OfTwoOwnersOnOneEngineOnlyTheListeningOneSends) {
    test::RecordingOwner panelOwner;
    MicrophoneCapture panel(engine, panelOwner);
    MicrophoneCapture window(engine, owner);
    ASSERT_TRUE(panel.installTap());
    ASSERT_TRUE(window.installTap(window.nativeFormat()));
    int plotted = 0;
    const platform::AudioTap plot =
        engine.installTap(1024, std::nullopt, [&](const PcmBuffer&, std::int64_t) { ++plotted; });

    listen(window, 0.5);
    EXPECT_EQ(owner.api.frameCount(), 5u);
    EXPECT_EQ(panelOwner.api.frameCount(), 0u) << "the panel's API is not in a turn";

    panel.startForwarding();
    ASSERT_TRUE(engine.start());
    EXPECT_TRUE(panel.isListening());
    EXPECT_TRUE(window.isListening());
    feedTone(0.5);
    engine.stop();
    panel.stopForwarding();
    EXPECT_EQ(panelOwner.api.frameCount(), 5u);
    EXPECT_EQ(owner.api.frameCount(), 5u) << "the window's turn is over";
    EXPECT_EQ(plotted, 2 * (22050 / 1024)) << "the plot sees both captures";
}

// A controller goes while the other one's capture runs: its capture waits for the
// tap call in progress, and nothing of it runs afterwards.
TEST_F(MicrophoneCaptureTest, DestroyingACaptureWaitsForItsTapCallInProgress) {
    struct SlowOwner : test::RecordingOwner {
        std::mutex mutex;
        std::condition_variable changed;
        bool sending = false;
        bool gone = false;
        bool goneWhileSending = false;
        void sendAudioFrame(const std::int16_t* const* channelData,
                            std::ptrdiff_t frameLength) override {
            std::unique_lock lock(mutex);
            sending = true;
            changed.notify_all();
            // Time enough for a destruction that does not wait to end.
            changed.wait_for(lock, 200ms, [&] { return gone; });
            goneWhileSending = gone;
            lock.unlock();
            test::RecordingOwner::sendAudioFrame(channelData, frameLength);
        }
    } slowOwner;
    auto capture = std::make_unique<MicrophoneCapture>(engine, slowOwner);
    ASSERT_TRUE(capture->installTap());
    capture->startForwarding();
    ASSERT_TRUE(engine.start());
    std::thread capturing([&] { engine.feed(test::toInt16(test::sine(1000, 44100, 4410, 0.5))); });
    {
        std::unique_lock lock(slowOwner.mutex);
        slowOwner.changed.wait(lock, [&] { return slowOwner.sending; });
    }
    capture.reset();
    {
        std::lock_guard lock(slowOwner.mutex);
        slowOwner.gone = true;
        slowOwner.changed.notify_all();
    }
    capturing.join();
    EXPECT_FALSE(slowOwner.goneWhileSending) << "the capture went while its tap still ran";
}

struct RateCase {
    double rate;
    int channels;
    friend void PrintTo(const RateCase& c, std::ostream* os) {
        *os << c.rate << " Hz, " << c.channels << " ch";
    }
};

class MicrophoneCaptureRates : public testing::TestWithParam<RateCase> {};

// The same stream through a bare converter whose output has room for everything:
// what a capture must hand over, all but what the resampler holds back as its
// delay at the end.
std::vector<std::int16_t> referenceConversion(const AudioFormat& format,
                                              std::span<const std::int16_t> samples) {
    const AudioFormat service(AudioFormat::SampleFormat::Int16, 16000, 1);
    auto converter = platform::AudioConverter::create(format, service);
    PcmBuffer out(service, 100000);
    std::vector<std::int16_t> all;
    const auto frameSamples = static_cast<std::size_t>(format.channelCount());
    for (std::size_t at = 0; at + 4410 * frameSamples <= samples.size();
         at += 4410 * frameSamples) {
        PcmBuffer in(format, 4410);
        in.setFrameLength(4410);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), 4410 * frameSamples,
                    in.int16ChannelData()[0]);
        bool handed = false;
        std::optional<platform::AudioError> error;
        converter->convertToBuffer(
            out, error,
            [&](std::uint32_t, platform::AudioConverter::InputStatus& s) -> const PcmBuffer* {
                s = handed ? platform::AudioConverter::InputStatus::NoDataNow
                           : platform::AudioConverter::InputStatus::HaveData;
                handed = true;
                return &in;
            });
        all.insert(all.end(), out.int16ChannelData()[0],
                   out.int16ChannelData()[0] + out.frameLength());
    }
    return all;
}

// Whatever the capture rate, every fed frame comes out once: two seconds fed in
// 4410-frame tap buffers come out as 16 kHz frames of at most 1600, sample for
// sample what the converter gives the whole stream, short of what is still in the
// resampler at the end.
TEST_P(MicrophoneCaptureRates, NothingIsLostOrRepeated) {
    const auto [rate, channels] = GetParam();
    const AudioFormat format(AudioFormat::SampleFormat::Int16, rate, channels);
    test::FakeAudioEngine engine(format);
    test::RecordingOwner owner;
    MicrophoneCapture capture(engine, owner);
    ASSERT_TRUE(capture.installTap());
    capture.startForwarding();
    ASSERT_TRUE(engine.start());
    const auto frames = static_cast<std::size_t>(2 * rate);
    const auto tone = test::toInt16(test::sine(440, rate, frames, 0.5, channels));
    feedInPieces(engine, tone, format);
    engine.stop();

    std::vector<std::int16_t> sent;
    {
        std::lock_guard lock(owner.api.mutex);
        for (const auto& frame : owner.api.frames) {
            EXPECT_LE(frame.size(), 1600u);
            EXPECT_GT(frame.size(), 0u);
            sent.insert(sent.end(), frame.begin(), frame.end());
        }
    }
    const auto whole = referenceConversion(format, tone);
    ASSERT_LE(sent.size(), whole.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), whole.begin()))
        << "the samples differ from the whole stream's: some were lost or repeated";
    // At the end, beyond the resampler's own delay, at most one output buffer's
    // worth waits in it for the next tap buffer.
    EXPECT_LT(whole.size() - sent.size(), 1600u);
    // What the tap was given (whole 4410-frame buffers only), at 16 kHz.
    const double given = std::floor(static_cast<double>(frames) / 4410) * 4410 * 16000 / rate;
    EXPECT_LE(static_cast<double>(sent.size()), given + 1);
    EXPECT_GE(static_cast<double>(sent.size()), given - 0.1 * 16000);
}

INSTANTIATE_TEST_SUITE_P(CaptureFormats, MicrophoneCaptureRates,
                         testing::Values(RateCase{8000, 1}, RateCase{8000, 2}, RateCase{16000, 1},
                                         RateCase{16000, 2}, RateCase{22050, 1}, RateCase{22050, 2},
                                         RateCase{44100, 1}, RateCase{44100, 2}, RateCase{48000, 1},
                                         RateCase{48000, 2}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.rate)) + "Hz" +
                                    (info.param.channels == 1 ? "Mono" : "Stereo");
                         });

// The converter keeps the end of a turn in its filter; the next capture must not
// open with it.
TEST_F(MicrophoneCaptureTest, ATurnOfSilenceAfterATurnOfToneIsSilentFromItsFirstFrame) {
    MicrophoneCapture capture(engine, owner);
    ASSERT_TRUE(capture.installTap());
    listen(capture, 1.0);
    const std::size_t firstTurn = owner.api.frameCount();
    ASSERT_GT(firstTurn, 0u);

    capture.startForwarding();
    ASSERT_TRUE(engine.start());
    engine.feed(std::vector<std::int16_t>(44100, 0));
    engine.stop();
    std::lock_guard lock(owner.api.mutex);
    ASSERT_GT(owner.api.frames.size(), firstTurn);
    for (std::size_t i = firstTurn; i < owner.api.frames.size(); ++i) {
        EXPECT_EQ(test::rms(owner.api.frames[i]), 0.0) << "frame " << i - firstTurn << " of turn 2";
    }
}

// The same when the other controller's capture already runs as this turn begins.
TEST_F(MicrophoneCaptureTest, ATurnBegunWhileTheEngineRunsStartsAfreshToo) {
    MicrophoneCapture capture(engine, owner);
    ASSERT_TRUE(capture.installTap());
    listen(capture, 1.0);
    const std::size_t firstTurn = owner.api.frameCount();

    ASSERT_TRUE(engine.start());  // the other controller
    engine.feed(std::vector<std::int16_t>(4410, 0));
    capture.startForwarding();
    engine.feed(std::vector<std::int16_t>(44100, 0));
    engine.stop();
    capture.stopForwarding();
    std::lock_guard lock(owner.api.mutex);
    ASSERT_GT(owner.api.frames.size(), firstTurn);
    EXPECT_EQ(test::rms(owner.api.frames[firstTurn]), 0.0);
}

// A device switch may change the node's format under a running capture: the
// conversion follows the buffers, and a tap asked in the old format is refused
// with one line.
TEST_F(MicrophoneCaptureTest, TheConversionFollowsTheFormatOfTheBuffers) {
    MicrophoneCapture panel(engine, owner);
    ASSERT_TRUE(panel.installTap());
    panel.startForwarding();
    ASSERT_TRUE(engine.start());
    feedTone(1.0);
    const AudioFormat stereo48k(AudioFormat::SampleFormat::Float32, 48000, 2);
    engine.setCaptureFormat(stereo48k);
    test::LogCapture log;
    engine.feed(test::sine(1000, 48000, 48000, 0.5, 2));
    engine.stop();
    log.sync();
    EXPECT_EQ(log.countStartingWith("Conversion error "), 0u);

    // All of the first second, and the whole 4410-frame buffers of the second,
    // short of one resampler delay for each format at most.
    const std::size_t given = 16000 + (48000 / 4410) * 4410 / 3;
    EXPECT_LE(totalFrames(owner.api), given);
    EXPECT_GE(totalFrames(owner.api), given - 2 * 800u);
    std::lock_guard lock(owner.api.mutex);
    EXPECT_NEAR(test::frequency(owner.api.frames.back(), 16000), 1000.0, 15.0);
}

TEST_F(MicrophoneCaptureTest, ATapRefusedByTheNodeIsOneLogLine) {
    MicrophoneCapture window(engine, owner);
    engine.setCaptureFormat(AudioFormat(AudioFormat::SampleFormat::Int16, 48000, 1));
    test::LogCapture log;
    EXPECT_FALSE(window.installTap(window.nativeFormat()));
    const std::string out = log.text();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("44100 Hz"), std::string::npos) << out;
}

}  // namespace
}  // namespace ondrel
