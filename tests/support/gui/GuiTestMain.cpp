// main() of the GUI test programs: the one Application of the process, made before
// any test runs, as the real program makes it. Resources come from the build tree's
// share/ondrel/, which sits beside bin/ as in an installed tree.
#include <gtest/gtest.h>

#include <optional>

#include "platform/gui/Application.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The build lists the tests without a display; listing needs no application.
    std::optional<ondrel::platform::Application> application;
    if (!GTEST_FLAG_GET(list_tests)) {
        application.emplace(argc, argv);
    }
    return RUN_ALL_TESTS();
}
