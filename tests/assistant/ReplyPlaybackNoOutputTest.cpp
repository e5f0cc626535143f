#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "RecordingOwner.h"
#include "assistant/ReplyPlayback.h"
#include "support/LogCapture.h"
#include "support/MainLoop.h"

namespace ondrel {
namespace {

// This program runs without a sound server (see its CMake entry): a reply's MP3
// decodes, but its player cannot start. That is a reply that does not play: one
// "Audio out error " line, the controls back, and no follow-on turn.
TEST(ReplyPlaybackWithoutOutput, AReplyWhosePlayerDoesNotStartIsADecodeError) {
    test::application();
    std::ifstream in(ONDREL_REPLY_MP3, std::ios::binary);
    const std::string mp3{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(mp3.empty());
    test::RecordingOwner owner;
    owner.api.followOn = true;
    ReplyPlayback playback(owner);
    test::LogCapture log;
    playback.playResponse(mp3);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !owner.controlChanges().empty(); }, 5000));
    test::runMainLoopUntil([] { return false; }, 300);
    EXPECT_EQ(owner.controlChanges(), (std::vector<std::string>{"idle"}));
    EXPECT_EQ(owner.api.resumeFollowUpCalls, 0);
    EXPECT_FALSE(playback.isPlaying());
    const std::string out = log.text();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(out.rfind("Audio out error ", 0), 0u) << out;
}

}  // namespace
}  // namespace ondrel
