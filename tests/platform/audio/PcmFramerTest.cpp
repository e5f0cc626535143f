#include <gtest/gtest.h>

#include <numeric>

#include "platform/audio/PcmFramer.h"

namespace ondrel::platform {
namespace {

const AudioFormat kStereo16(AudioFormat::SampleFormat::Int16, 44100, 2);

// A counting stream: sample i holds i, so any lost, repeated or shifted sample
// shows in the emitted buffers.
std::vector<std::int16_t> counting(std::size_t samples) {
    std::vector<std::int16_t> v(samples);
    std::iota(v.begin(), v.end(), std::int16_t{0});
    return v;
}

class PcmFramerChunks : public testing::TestWithParam<std::size_t> {};

TEST_P(PcmFramerChunks, EmitsExactBuffersWhateverTheChunkSize) {
    const std::size_t chunkBytes = GetParam();
    PcmFramer framer(kStereo16, 441);
    const auto stream = counting(441 * 2 * 5 + 7);  // five buffers and a bit
    const auto bytes = std::as_bytes(std::span(stream));

    std::vector<std::int16_t> seen;
    std::vector<std::int64_t> times;
    for (std::size_t at = 0; at < bytes.size(); at += chunkBytes) {
        framer.push(bytes.subspan(at, std::min(chunkBytes, bytes.size() - at)),
                    [&](const PcmBuffer& b, std::int64_t t) {
                        ASSERT_EQ(b.frameLength(), 441u);
                        const auto* s = b.int16ChannelData()[0];
                        seen.insert(seen.end(), s, s + 441 * 2);
                        times.push_back(t);
                    });
    }
    EXPECT_EQ(times, (std::vector<std::int64_t>{0, 441, 882, 1323, 1764}));
    ASSERT_EQ(seen.size(), 441u * 2 * 5);
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), stream.begin()));
}

// Odd sizes split samples and frames; one big chunk holds several buffers.
INSTANTIATE_TEST_SUITE_P(Sizes, PcmFramerChunks,
                         testing::Values(1, 3, 1763, 1764, 1765, 4096, 100000));

TEST(PcmFramer, ResetDropsThePartialBufferAndRestartsTime) {
    PcmFramer framer(kStereo16, 4);
    const auto stream = counting(12);  // one buffer and a half
    std::vector<std::int64_t> times;
    std::vector<std::int16_t> firstSamples;
    auto emit = [&](const PcmBuffer& b, std::int64_t t) {
        times.push_back(t);
        firstSamples.push_back(b.int16ChannelData()[0][0]);
    };
    framer.push(std::as_bytes(std::span(stream)), emit);
    framer.reset();
    framer.push(std::as_bytes(std::span(stream)), emit);
    EXPECT_EQ(times, (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(firstSamples, (std::vector<std::int16_t>{0, 0}));
}

}  // namespace
}  // namespace ondrel::platform
