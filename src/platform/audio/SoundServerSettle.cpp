#include "platform/audio/SoundServerSettle.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace ondrel::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The answers come within a few milliseconds on a local server; this leaves room
// for a loaded machine.
constexpr auto kSettle = std::chrono::milliseconds(100);

std::atomic<Clock::rep> lastAsked{0};

}  // namespace

void SoundServerSettle::serverAsked() {
    lastAsked = Clock::now().time_since_epoch().count();
}

void SoundServerSettle::waitUntilSettled() {
    const Clock::time_point asked{Clock::duration(lastAsked.load())};
    if (asked.time_since_epoch().count() != 0) {
        std::this_thread::sleep_until(asked + kSettle);
    }
}

}  // namespace ondrel::platform
