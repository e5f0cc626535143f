#include <gtest/gtest.h>

#include "platform/speech/PocketSphinxLibrary.h"

namespace ondrel::platform {
namespace {

TEST(PocketSphinxLibrary, ResolvesEveryFunctionOrGivesNone) {
    std::string error;
    const auto library = PocketSphinxLibrary::load(PocketSphinxLibrary::kSoname, &error);
    ASSERT_TRUE(library) << error;
    // From sphinxbase, which only the library itself links.
    EXPECT_TRUE(library->cmd_ln_init && library->cmd_ln_free_r);
    EXPECT_TRUE(library->ps_get_hyp);

    EXPECT_FALSE(PocketSphinxLibrary::load("libpocketsphinx.so.0", &error));
    EXPECT_NE(error.find("cannot load libpocketsphinx.so.0"), std::string::npos) << error;

    // There, but not PocketSphinx: a half-resolved table would crash on first use.
    EXPECT_FALSE(PocketSphinxLibrary::load("libm.so.6", &error));
    EXPECT_EQ(error, "libm.so.6 has no function ps_args");
}

}  // namespace
}  // namespace ondrel::platform
