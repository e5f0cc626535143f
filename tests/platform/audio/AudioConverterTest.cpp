/*
 * Feeds synthetic tones through the audio converter and measures what comes out as 16 kHz mono
 * 16-bit samples. The converter pulls its input: each call fills an output buffer and asks a
 * callback for more, which answers with a buffer, with nothing for now, or with the end of the
 * stream. Resampler state and unread input last from one call to the next, so the tests keep one
 * converter per stream and join its outputs. Pitch, level and sample count are compared with
 * values worked out from the input, and streams with a stray buffer with an undisturbed twin.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/audio/AudioConverter.h"
#include "support/AudioSignals.h"

namespace ondrel::platform {
namespace {

using test::decibels;
using test::frequency;
using test::rms;
using test::sine;
using Status = AudioConverter::OutputStatus;

// The output format used throughout. The microphone format below needs a rate change that is not a
// whole number, 44100 to 16000.
const AudioFormat kService(AudioFormat::SampleFormat::Int16, 16000, 1);
const AudioFormat kMic(AudioFormat::SampleFormat::Int16, 44100, 1);

// Packs interleaved float samples into a buffer of the given format. 9600 floats in stereo make
// 4800 frames. A format other than Float32 is filled as Int16, so these two are the ones it can be
// used with.
PcmBuffer bufferOf(const AudioFormat& format, std::span<const float> interleaved) {
    const auto frames = static_cast<std::uint32_t>(interleaved.size() / format.channelCount());
    PcmBuffer b(format, frames);
    // A new buffer has a capacity; the number of valid frames has to be set separately, or the
    // converter would not know how much to read.
    b.setFrameLength(frames);
    if (format.sampleFormat() == AudioFormat::SampleFormat::Float32) {
        std::memcpy(b.data(), interleaved.data(), interleaved.size_bytes());
    } else {
        const auto samples = test::toInt16(interleaved);
        std::memcpy(b.data(), samples.data(), samples.size() * 2);
    }
    return b;
}

// The capture pipeline's use: a 0.1 s buffer in, handed over once per call.
struct Pipeline {
    // create() gives null for formats it refuses, and convert() uses the pointer unchecked, so a
    // test with a doubtful format asserts it first.
    explicit Pipeline(const AudioFormat& from)
        : converter(AudioConverter::create(from, kService)) {}

    // Offers the buffer once and adds whatever comes out to the running result. Output is
    // collected on an error too, since the converter may have produced frames before it.
    Status convert(const PcmBuffer& in) {
        bool handed = false;
        const Status status = converter->convertToBuffer(
            out, error, [&](std::uint32_t, AudioConverter::InputStatus& s) -> const PcmBuffer* {
                if (handed) {
                    // A second request within the same call is told to wait. EndOfStream here
                    // would flush the resampler and end the stream after one buffer.
                    s = AudioConverter::InputStatus::NoDataNow;
                    return nullptr;
                }
                handed = true;
                s = AudioConverter::InputStatus::HaveData;
                return &in;
            });
        const auto* samples = out.int16ChannelData()[0];
        all.insert(all.end(), samples, samples + out.frameLength());
        return status;
    }

    std::unique_ptr<AudioConverter> converter;
    // 1600 frames are 0.1 s at 16 kHz, the same duration as the input buffers.
    PcmBuffer out{kService, 1600};
    std::optional<AudioError> error;
    std::vector<std::int16_t> all;
};

struct SourceCase {
    // Becomes part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    AudioFormat format;
};

class AudioConverterSources : public testing::TestWithParam<SourceCase> {};

// One second of a 1 kHz tone at -6 dBFS comes out at 16 kHz with its pitch and
// level, and 100 buffers give the input's frame count scaled to the new rate,
// short of no more than the resampler's delay.
TEST_P(AudioConverterSources, KeepsPitchLevelAndSampleCount) {
    const AudioFormat from = GetParam().format;
    Pipeline p(from);
    ASSERT_TRUE(p.converter);
    const auto framesPerBuffer = static_cast<std::size_t>(from.sampleRate() / 10);
    std::size_t inFrames = 0;
    for (int i = 0; i < 100; ++i) {
        // The last argument is the frame at which the tone goes on. Starting each buffer at zero
        // instead would break the phase at the joins and disturb pitch and level.
        const auto tone =
            sine(1000, from.sampleRate(), framesPerBuffer, 0.5, from.channelCount(), inFrames);
        inFrames += framesPerBuffer;
        const Status status = p.convert(bufferOf(from, tone));
        ASSERT_NE(status, Status::Error) << p.error->description;
        EXPECT_LE(p.out.frameLength(), 1600u);
    }
    // For the microphone format, 100 buffers of 4410 frames scale to 160000 output frames. Up to
    // 800 may be missing, because they are still inside the resampler.
    const double expected = static_cast<double>(inFrames) * 16000.0 / from.sampleRate();
    const double delay = 0.05 * 16000;  // HQ's delay is about 33 ms
    EXPECT_LE(static_cast<double>(p.all.size()), expected);
    EXPECT_GE(static_cast<double>(p.all.size()), expected - delay);

    // Skip the filter's onset; measure the steady middle.
    const auto steady = std::span(p.all).subspan(1600, 16000);
    EXPECT_NEAR(frequency(steady, 16000), 1000.0, 1.0);
    // A sine of amplitude 0.5 has an RMS of 0.5/√2, about 0.354. The ratio to that is 0 dB when
    // the level is kept.
    EXPECT_NEAR(decibels(rms(steady) / (0.5 / std::sqrt(2.0))), 0.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioConverterSources,
    testing::Values(
        SourceCase{"Mono44k1Int16", kMic},
        SourceCase{"Stereo48kFloat", AudioFormat(AudioFormat::SampleFormat::Float32, 48000, 2)},
        SourceCase{"Stereo48kInt16", AudioFormat(AudioFormat::SampleFormat::Int16, 48000, 2)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioConverter, StereoIsMixedDownToTheMeanOfItsChannels) {
    const AudioFormat stereo(AudioFormat::SampleFormat::Float32, 48000, 2);
    Pipeline p(stereo);
    // Left carries the tone, right is silent: the mix is the tone at half level.
    std::vector<float> in = sine(1000, 48000, 48000, 0.8, 2);
    // Odd positions hold the right channel in interleaved stereo.
    for (std::size_t i = 1; i < in.size(); i += 2) {
        in[i] = 0;
    }
    // 9600 floats are 4800 stereo frames, so the second of sound goes in as ten buffers of 0.1 s.
    for (std::size_t at = 0; at < in.size(); at += 9600) {
        const auto chunk = std::span(in).subspan(at, 9600);
        ASSERT_NE(p.convert(bufferOf(stereo, chunk)), Status::Error);
    }
    // The mean of 0.8 and silence has amplitude 0.4. Adding the channels without halving would
    // come out about 6 dB too high.
    EXPECT_NEAR(decibels(rms(std::span(p.all).subspan(1600, 12000)) / (0.4 / std::sqrt(2.0))), 0.0,
                0.5);
}

TEST(AudioConverter, ABufferInTheWrongFormatIsDroppedAndTheStreamGoesOn) {
    Pipeline good(kMic);
    Pipeline withError(kMic);
    const AudioFormat wrong(AudioFormat::SampleFormat::Float32, 48000, 2);
    std::size_t at = 0;
    for (int i = 0; i < 10; ++i) {
        const auto tone = sine(440, 44100, 4410, 0.5, 1, at);
        at += 4410;
        good.convert(bufferOf(kMic, tone));
        // Halfway through, one pipeline gets an extra buffer between two regular ones, while the
        // other sees just the regular ones.
        if (i == 4) {
            const auto stray = sine(440, 48000, 4800, 0.5, 2);
            EXPECT_EQ(withError.convert(bufferOf(wrong, stray)), Status::Error);
            ASSERT_TRUE(withError.error);
            EXPECT_NE(withError.error->description.find("48000 Hz, 2 ch"), std::string::npos)
                << withError.error->description;
            EXPECT_EQ(withError.out.frameLength(), 0u);
        }
        const Status status = withError.convert(bufferOf(kMic, tone));
        EXPECT_NE(status, Status::Error);
        // The next good call has to clear the error, as the same optional is passed in each time.
        EXPECT_FALSE(withError.error);
    }
    // The stray buffer left no trace: the stream is exactly the one without it.
    EXPECT_EQ(withError.all, good.all);
}

// The stray buffer arrives when the converter has already made output from
// earlier input in the same call: that output is kept, only the stray is dropped.
TEST(AudioConverter, AWrongFormatBufferKeepsTheOutputMadeBeforeIt) {
    const AudioFormat from(AudioFormat::SampleFormat::Int16, 22050, 1);
    // 3000 frames at 22050 Hz make about 2177 at 16 kHz, more than the 1600 the output holds, so
    // part of this input is left for a second call.
    const PcmBuffer first = bufferOf(from, sine(440, 22050, 3000, 0.5));
    const PcmBuffer stray = bufferOf(AudioFormat(AudioFormat::SampleFormat::Float32, 48000, 2),
                                     sine(440, 48000, 960, 0.5, 2));
    // Each call is given `in` once, then has nothing more for now.
    auto convert = [](AudioConverter& c, PcmBuffer& out, std::optional<AudioError>& error,
                      const PcmBuffer* in) {
        return c.convertToBuffer(
            out, error, [&](std::uint32_t, AudioConverter::InputStatus& s) -> const PcmBuffer* {
                // The status has to be set before the exchange below clears the pointer, or the
                // buffer would be announced as missing.
                s = in ? AudioConverter::InputStatus::HaveData
                       : AudioConverter::InputStatus::NoDataNow;
                return std::exchange(in, nullptr);
            });
    };
    auto plain = AudioConverter::create(from, kService);
    auto withStray = AudioConverter::create(from, kService);
    PcmBuffer out(kService, 1600);
    std::optional<AudioError> error;
    ASSERT_EQ(convert(*plain, out, error, &first), Status::HaveData);
    ASSERT_EQ(convert(*withStray, out, error, &first), Status::HaveData);

    // The rest of `first` is still waiting: it comes out before the stray is asked.
    convert(*plain, out, error, nullptr);
    const std::uint32_t rest = out.frameLength();
    ASSERT_GT(rest, 0u);
    // Copied now, because the next conversion writes into the same output buffer.
    const std::vector<std::int16_t> expected(out.int16ChannelData()[0],
                                             out.int16ChannelData()[0] + rest);
    // An error and valid output arrive together: the status reports the stray, and the frame
    // length still covers the samples made before it.
    EXPECT_EQ(convert(*withStray, out, error, &stray), Status::Error);
    ASSERT_TRUE(error);
    ASSERT_EQ(out.frameLength(), rest) << "the output of the earlier input is kept";
    EXPECT_EQ(
        std::vector<std::int16_t>(out.int16ChannelData()[0], out.int16ChannelData()[0] + rest),
        expected);
}

TEST(AudioConverter, OutputNeverExceedsCapacityAndNothingIsLost) {
    auto converter = AudioConverter::create(kMic, kService);
    const auto tone = sine(440, 44100, 44100, 0.5);
    const PcmBuffer in = bufferOf(kMic, tone);
    // Far smaller than the result, so one second of sound takes about 160 calls. The limit of 1000
    // keeps a converter that never ends from hanging the test.
    PcmBuffer small(kService, 100);
    std::optional<AudioError> error;
    bool handed = false;
    bool ended = false;
    std::size_t total = 0;
    for (int calls = 0; calls < 1000; ++calls) {
        const Status s = converter->convertToBuffer(
            small, error, [&](std::uint32_t, AudioConverter::InputStatus& st) -> const PcmBuffer* {
                // The same pointer is returned with EndOfStream as well. A total near 16000 shows
                // that it is not read a second time.
                st = handed ? AudioConverter::InputStatus::EndOfStream
                            : AudioConverter::InputStatus::HaveData;
                handed = true;
                return &in;
            });
        ASSERT_NE(s, Status::Error);
        ASSERT_LE(small.frameLength(), 100u);
        total += small.frameLength();
        if (s == Status::EndOfStream) {
            ended = true;
            break;
        }
    }
    EXPECT_TRUE(ended);
    // Flushed at the end: the whole second, within a few samples of rounding.
    EXPECT_NEAR(static_cast<double>(total), 16000.0, 2.0);
}

TEST(AudioConverter, RefusesFormatsItCannotProduce) {
    AudioError error;
    // Refused for its two output channels. The calls below fail for an empty input format and for
    // an output sample type other than Int16; the last one also shows that the error argument may
    // be left out.
    EXPECT_FALSE(AudioConverter::create(
        kMic, AudioFormat(AudioFormat::SampleFormat::Int16, 16000, 2), &error));
    EXPECT_NE(error.description.find("one channel"), std::string::npos);
    EXPECT_FALSE(AudioConverter::create(AudioFormat(), kService, &error));
    EXPECT_FALSE(
        AudioConverter::create(kMic, AudioFormat(AudioFormat::SampleFormat::UInt8, 16000, 1)));
}

TEST(AudioConverter, OutputBufferOfAnotherFormatIsAnError) {
    auto converter = AudioConverter::create(kMic, kService);
    PcmBuffer wrong(AudioFormat(AudioFormat::SampleFormat::Float32, 16000, 1), 1600);
    std::optional<AudioError> error;
    // No input callback is given, so the format has to be refused before any input is asked for.
    EXPECT_EQ(converter->convertToBuffer(wrong, error, nullptr), Status::Error);
    EXPECT_TRUE(error);
}

}  // namespace
}  // namespace ondrel::platform
