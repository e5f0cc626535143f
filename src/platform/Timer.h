#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/Clock.h"

namespace ondrel::platform {

// A repeating timer on the main thread, timed by a Clock.
//
// Once scheduled the timer is kept alive by its pending tick until invalidate(),
// as a run loop holds its timers: a caller that wants it to run until the process
// ends need not store it. It ends also when its clock does. Ticks keep to the schedule laid down at
// the start (start + n·interval) rather than drifting by the time each callback takes.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    // Schedules a timer whose callback runs every `intervalSeconds` (at least one
    // millisecond), first one interval from now. The callback runs on the main
    // thread (with the system clock) or on the thread that advances a fake clock.
    // Callable from any thread; the clock is Clock::current() at this call.
    static std::shared_ptr<Timer> scheduledRepeating(double intervalSeconds,
                                                     std::function<void()> callback);

    // Runs the callback now, on the calling thread, without moving the schedule.
    // Does nothing once invalidated.
    void fire();

    // Stops the timer for good; a tick already running finishes.
    void invalidate();
    bool isValid() const;

    double interval() const { return interval_; }

private:
    struct Key {};

public:
    Timer(Key, double intervalSeconds, std::function<void()> callback,
          std::shared_ptr<Clock> clock);

private:
    void armNext(Clock& clock);

    const double interval_;
    const std::function<void()> callback_;
    const std::weak_ptr<Clock> clock_;
    QDateTime nextTick_;  // only touched by armNext, which runs one at a time
    mutable std::mutex mutex_;
    bool valid_ = true;
};

}  // namespace ondrel::platform
