#include "platform/Clock.h"

#include <mutex>

#include "platform/SystemClock.h"

namespace ondrel::platform {

namespace {

std::mutex& clockMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Clock>& installedClock() {
    static std::shared_ptr<Clock> clock;
    return clock;
}

}  // namespace

std::shared_ptr<Clock> Clock::current() {
    std::lock_guard lock(clockMutex());
    auto& clock = installedClock();
    if (!clock) {
        clock = std::make_shared<SystemClock>();
    }
    return clock;
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(clockMutex());
    installedClock() = std::move(clock);
}

}  // namespace ondrel::platform
