/*
 * Decodes whole MP3 byte vectors with Mp3Decoder and checks the amount of PCM, the end state and
 * the errors. Two tests pull chunks with read until it gives no more bytes or an error, counting
 * frames of two bytes each. The last one feeds undecodable data to both the decoder and
 * AudioPlayer, which must refuse it at creation.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "platform/audio/AudioPlayer.h"
#include "platform/audio/Mp3Decoder.h"

namespace ondrel::platform {
namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kPrompt = std::string(ONDREL_TEST_RESOURCE_DIR) + "/begin_prompt.mp3";

TEST(Mp3Decoder, DecodesThePromptToTheEnd) {
    const auto mp3 = readFile(kPrompt);
    ASSERT_FALSE(mp3.empty()) << kPrompt;
    AudioError error;
    auto decoder = Mp3Decoder::create(mp3, &error);
    ASSERT_TRUE(decoder) << error.description;
    EXPECT_EQ(decoder->format(), AudioFormat(AudioFormat::SampleFormat::Int16, 24000, 1));

    // A mono Int16 frame is two bytes, so one read fills at most 1000 of the 1001 bytes, which is
    // 500 frames.
    std::vector<std::byte> chunk(1001);  // odd on purpose: only whole frames come out
    std::size_t frames = 0;
    std::optional<AudioError> readError;
    // Zero bytes end the loop; readError and atEnd are checked afterwards to tell a normal end
    // from a failure.
    for (std::size_t n; (n = decoder->read(chunk, readError)) > 0;) {
        EXPECT_EQ(n % 2, 0u);
        frames += n / 2;
    }
    EXPECT_FALSE(readError);
    EXPECT_TRUE(decoder->atEnd());
    // 0.34 s of chime plus the encoder's padding.
    EXPECT_GT(frames, 0.33 * 24000);
    // Together the limits allow 7920 to 10800 frames at 24000 Hz.
    EXPECT_LT(frames, 0.45 * 24000);
}

// The 24 kHz prompt followed by a 16 kHz reply: the output cannot follow the change,
// so decoding stops there with an error, after the prompt's samples.
TEST(Mp3Decoder, AChangeOfRateInMidStreamIsADecodeError) {
    auto mp3 = readFile(kPrompt);
    const auto reply = readFile(ONDREL_REPLY_MP3);
    ASSERT_FALSE(reply.empty());
    mp3.insert(mp3.end(), reply.begin(), reply.end());
    auto decoder = Mp3Decoder::create(mp3);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->format().sampleRate(), 24000);
    std::vector<std::byte> chunk(4096);
    std::optional<AudioError> error;
    std::size_t frames = 0;
    for (;;) {
        const std::size_t n = decoder->read(chunk, error);
        // Frames are added before the error is looked at, so samples returned by the same read as
        // the error still count.
        frames += n / 2;
        if (error || n == 0) {
            break;
        }
    }
    ASSERT_TRUE(error) << frames << " frames";
    EXPECT_NE(error->description.find("changes format"), std::string::npos) << error->description;
    EXPECT_TRUE(decoder->atEnd());
    EXPECT_GT(frames, 0.33 * 24000) << "the prompt before the change was decoded";
    // These are the same limits as for the prompt decoded alone.
    EXPECT_LT(frames, 0.45 * 24000) << "and nothing after it";
}

std::vector<std::uint8_t> randomBytes(std::size_t n) {
    // The fixed seed gives the same bytes on each run, so the case cannot turn into a decodable
    // frame by chance.
    std::mt19937 random(42);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) {
        b = static_cast<std::uint8_t>(random());
    }
    return v;
}

// Everything that holds no whole MP3 frame is refused when the decoder, or a
// player, is made, never later.
TEST(Mp3Decoder, RefusesDataWithoutADecodableFrame) {
    const auto mp3 = readFile(kPrompt);
    const std::string text = "not an mp3 at all";
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"empty", {}},
        {"text", std::vector<std::uint8_t>(text.begin(), text.end())},
        {"random bytes", randomBytes(30000)},
        {"zeros", std::vector<std::uint8_t>(30000, 0)},
        {"the first 150 bytes of an mp3",
         std::vector<std::uint8_t>(mp3.begin(), mp3.begin() + 150)},
    };
    for (const auto& [name, data] : cases) {
        // Both error objects are new for each case, so text left from an earlier refusal cannot
        // satisfy the checks.
        AudioError error;
        EXPECT_FALSE(Mp3Decoder::create(data, &error)) << name;
        EXPECT_FALSE(error.description.empty()) << name;
        AudioError playerError;
        EXPECT_FALSE(AudioPlayer::createWithData(data, &playerError)) << name;
        EXPECT_FALSE(playerError.localizedDescription.empty()) << name;
    }
    AudioError fileError;
    EXPECT_FALSE(
        AudioPlayer::createWithContentsOfFile("/nonexistent/begin_prompt.mp3", &fileError));
    // The message has to name the path that could not be read.
    EXPECT_NE(fileError.description.find("/nonexistent/begin_prompt.mp3"), std::string::npos);
}

}  // namespace
}  // namespace ondrel::platform
