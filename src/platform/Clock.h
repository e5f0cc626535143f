#pragma once

#include <QDateTime>
#include <functional>
#include <memory>

namespace ondrel::platform {

// The one source of time for the process: the current date, and running work on
// the main thread once some seconds have passed. Everything that waits (Timer,
// Dispatch::mainAsyncAfter) asks the current clock, so a test installs a fake one
// and advances it instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    // The current moment, in UTC.
    virtual QDateTime now() const = 0;

    // Runs fn once `seconds` (negative counts as 0) have passed on this clock.
    // Callable from any thread. The system clock runs fn on the main thread from
    // the event loop; a fake clock runs it on the thread that advances it.
    virtual void callAfter(double seconds, std::function<void()> fn) = 0;

    // The clock in force; the system clock unless another was installed.
    static std::shared_ptr<Clock> current();
    // Installs a clock for the whole process; nullptr puts the system clock back.
    // Work already handed to the previous clock stays with it.
    static void setCurrent(std::shared_ptr<Clock> clock);
};

}  // namespace ondrel::platform
