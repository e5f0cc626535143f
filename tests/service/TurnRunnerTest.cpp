// The fake assistant service and the turn runner as programs, the way end-to-end
// tests use them: turns through API over TLS, with a follow-on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "support/ChildProcess.h"
#include "support/TestFiles.h"

namespace ondrel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Follows the Linux link to the running test binary, so the helper programs are found from any
// working directory. They have to sit in the same directory as the test.
std::string besideThisProgram(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

std::vector<std::string> startingWith(const std::vector<std::string>& lines,
                                      const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        // rfind limited to position 0 can match only at the start of the line. The order of the
        // lines is kept, which the ElementsAre checks need.
        if (l.rfind(prefix, 0) == 0) {
            out.push_back(l);
        }
    }
    return out;
}

// Runs two turns against one fake service. The first reply asks for a follow-on, and the second
// turn has to carry the conversation state that the first one returned. The output of both
// programs is then compared with what two identical turns should produce.
TEST(TurnRunnerTest, FollowOnTurnsRunThroughTheFakeService) {
    const auto dir = std::filesystem::temp_directory_path() / "ondrel-turn-runner-test";
    std::filesystem::create_directories(dir);
    const auto audio = dir / "utterance.raw";
    {
        // 0.45 s: four full frames of 1600 samples and a short last one.
        std::vector<std::int16_t> samples(7200);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<std::int16_t>(6000 * std::sin(static_cast<double>(i) * 0.1));
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the runner opens it.
        std::ofstream(audio, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()),
                   static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
    }
    const auto replyOut = dir / "reply.mp3";
    // A file left by an earlier run would otherwise satisfy the comparison further down.
    std::filesystem::remove(replyOut);

    ChildProcess fake({besideThisProgram("fake-assistant"), "--port", "0", "--cert",
                       testCertPath("server.pem"), "--key", testCertPath("server.key"), "--mp3",
                       ONDREL_REPLY_MP3, "--text", "what is the weather", "--follow-on"});
    // With port 0 the service chooses its own port and prints it, as in "port 40123". Waiting for
    // that line also keeps the runner from starting too early.
    const auto port = fake.waitForLine("port ");
    ASSERT_TRUE(port);
    // substr(5) drops the five characters of "port " and leaves the number.
    ChildProcess runner({besideThisProgram("turn-runner"), "--endpoint",
                         "127.0.0.1:" + port->substr(5), "--roots", testCertPath("ca.pem"),
                         "--token", "runner-token-77", "--audio", audio.string(), "--fast",
                         "--turns", "2", "--reply-out", replyOut.string()});
    ASSERT_EQ(runner.waitForExit(), 0);

    const std::string mp3 = readFile(ONDREL_REPLY_MP3);
    const auto lines = runner.lines();
    const auto plays = startingWith(lines, "playResponse ");
    // Each turn hands over the whole reply in one call, so both lines show the full file size.
    EXPECT_THAT(plays, ElementsAre("playResponse " + std::to_string(mp3.size()),
                                   "playResponse " + std::to_string(mp3.size())));
    EXPECT_EQ(startingWith(lines, "startListening").size(), 2u)
        << "one follow-on turn, then one more asked for beyond --turns";
    EXPECT_EQ(startingWith(lines, "updateRequestText what is the weather").size(), 2u);
    EXPECT_EQ(startingWith(lines, "stopListening").size(), 2u);
    // Equal to one copy of the reply, though two were played: the replies are not appended to each
    // other.
    EXPECT_EQ(readFile(replyOut.string()), mp3);
    // The access token must not show up in the runner's output; the service's output is checked
    // the same way at the end.
    for (const auto& line : lines) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr("runner-token-77")));
    }

    // The service is a separate process and may still be printing after the runner has exited, so
    // its lines are read only after this wait.
    ASSERT_TRUE(fake.waitForLine("replied ", 2));
    const auto fakeLines = fake.lines();
    const auto configs = startingWith(fakeLines, "config ");
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_THAT(configs[0], HasSubstr("state=\"\""));
    EXPECT_THAT(configs[1], HasSubstr("state=\"fake-state-1\""))
        << "the follow-on carries the state";
    EXPECT_THAT(configs[0], HasSubstr("in_encoding=1 in_rate=16000"));
    EXPECT_THAT(configs[0], HasSubstr("out_encoding=2 out_rate=16000 volume=100"));
    // A full frame is 1600 samples of 2 bytes, or 3200. The 7200 samples give four of those, 6400
    // samples, and the 800 left over make 1600 bytes. The second turn sends the same file from its
    // start.
    EXPECT_THAT(startingWith(fakeLines, "audio "),
                ElementsAre("audio 3200", "audio 3200", "audio 3200", "audio 3200", "audio 1600",
                            "audio 3200", "audio 3200", "audio 3200", "audio 3200", "audio 1600"));
    for (const auto& line : fakeLines) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr("runner-token-77")));
    }
}

// fake-assistant --end-of-utterance-after: the service ends the utterance while the
// runner still streams its audio in real time, so the turn stops long before the
// audio would have run out.
TEST(TurnRunnerTest, TheFakeServiceCanEndTheUtteranceWhileTheAudioStreams) {
    // A directory of its own keeps this test's files apart from those of the test above.
    const auto dir = std::filesystem::temp_directory_path() / "ondrel-turn-runner-eou-test";
    std::filesystem::create_directories(dir);
    const auto audio = dir / "long.raw";
    // 5 s of audio, 50 frames.
    std::ofstream(audio, std::ios::binary) << std::string(16000 * 2 * 5, '\x01');

    ChildProcess fake({besideThisProgram("fake-assistant"), "--port", "0", "--cert",
                       testCertPath("server.pem"), "--key", testCertPath("server.key"), "--mp3",
                       ONDREL_REPLY_MP3, "--end-of-utterance-after", "2"});
    const auto port = fake.waitForLine("port ");
    ASSERT_TRUE(port);
    // Without --fast the audio goes out at its real pace, which leaves the service time to end the
    // utterance in the middle of the stream.
    ChildProcess runner({besideThisProgram("turn-runner"), "--endpoint",
                         "127.0.0.1:" + port->substr(5), "--roots", testCertPath("ca.pem"),
                         "--token", "t", "--audio", audio.string()});
    ASSERT_EQ(runner.waitForExit(), 0);

    const auto lines = runner.lines();
    EXPECT_EQ(startingWith(lines, "stopListening").size(), 1u);
    EXPECT_THAT(startingWith(lines, "playResponse "),
                ElementsAre("playResponse " + std::to_string(readFile(ONDREL_REPLY_MP3).size())));
    ASSERT_TRUE(fake.waitForLine("replied "));
    const auto fakeLines = fake.lines();
    EXPECT_EQ(startingWith(fakeLines, "end of utterance after 2 audio requests").size(), 1u);
    // A frame lasts 0.1 s, so the whole file would be 50 of them. At least 2 must arrive to
    // trigger the end; a few more may already be on the way when the runner learns of it, so the
    // check allows up to 9 and not exactly 2.
    const auto frames = startingWith(fakeLines, "audio ").size();
    EXPECT_GE(frames, 2u);
    EXPECT_LT(frames, 10u) << "the turn went on after the end of the utterance";
}

}  // namespace
}  // namespace ondrel::test
