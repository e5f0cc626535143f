// main() of the test programs that open PulseAudio streams. It leaves without
// running static destructors: Qt's PulseAudio connection is torn down by one, and
// now and then PulseAudio's own thread trips an assertion during that teardown
// ("Assertion '!e->dead' failed at mainloop.c"), failing a test that passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/MainLoop.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    ondrel::test::application();
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(result);
}
