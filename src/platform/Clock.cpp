/*
 * Hands both static calls to one shared ProcessWide instantiation, which pairs the Clock interface
 * with SystemClock as its default.
 */
#include "platform/Clock.h"

#include "platform/ProcessWide.h"
#include "platform/SystemClock.h"

namespace ondrel::platform {

using InstalledClock = ProcessWide<Clock, SystemClock>;

std::shared_ptr<Clock> Clock::current() {
    return InstalledClock::current();
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
    InstalledClock::setCurrent(std::move(clock));
}

}  // namespace ondrel::platform
