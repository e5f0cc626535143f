#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "service/Constants.h"

namespace ondrel {
namespace {

TEST(Constants, KeysAreTheStoredSettingNames) {
    EXPECT_EQ(std::string_view(Constants::loggedInKey), "logged_in");
    EXPECT_EQ(std::string_view(Constants::authTokenKey), "auth_token");
    EXPECT_EQ(std::string_view(Constants::refreshTokenKey), "refresh_token");
    EXPECT_EQ(std::string_view(Constants::expiresInKey), "expires_in");
}

TEST(Constants, FrameCountsAreExactAtBothRates) {
    // Readers turn these into 32-bit frame counts; a product like 4409.999... would
    // silently truncate to one frame less.
    EXPECT_EQ(Constants::serviceBufferFrames, 1600.0);
    EXPECT_EQ(Constants::inputTapBufferFrames, 4410.0);
    EXPECT_EQ(static_cast<std::uint32_t>(Constants::serviceBufferFrames), 1600u);
    EXPECT_EQ(static_cast<std::uint32_t>(Constants::inputTapBufferFrames), 4410u);
    EXPECT_EQ(static_cast<std::int32_t>(Constants::serviceSampleRate), 16000);
}

}  // namespace
}  // namespace ondrel
