/*
 * Runs a callback at a steady interval by chaining single ticks on a Clock: the tick of a valid
 * timer calls the callback and only then has armNext book the next one, so two scheduled ticks
 * never overlap. The closure of the booked tick owns the timer, while the timer holds its clock
 * only weakly.
 */
#include "platform/Timer.h"

#include <algorithm>

namespace ondrel::platform {

std::shared_ptr<Timer> Timer::scheduledRepeating(double intervalSeconds,
                                                 std::function<void()> callback) {
    auto clock = Clock::current();
    auto timer = std::make_shared<Timer>(Key{}, intervalSeconds, std::move(callback), clock);
    timer->nextTick_ = clock->now();
    timer->armNext(*clock);
    return timer;
}

Timer::Timer(Key, double intervalSeconds, std::function<void()> callback,
             std::shared_ptr<Clock> clock)
    : interval_(std::max(intervalSeconds, 0.001)),
      callback_(std::move(callback)),
      clock_(std::move(clock)) {}

void Timer::armNext(Clock& clock) {
    const auto step = std::max<qint64>(static_cast<qint64>(interval_ * 1000.0), 1);
    const QDateTime now = clock.now();
    nextTick_ = nextTick_.addMSecs(step);
    // Ticks missed while the machine slept are skipped, not run in a burst.
    if (nextTick_ <= now) {
        // Jumps to the first schedule point strictly after now, in whole steps. With a step of 100
        // ms, nextTick_ at 1100 and now at 1350, 250 / 100 + 1 gives 3 steps and the tick lands on
        // 1400.
        nextTick_ = nextTick_.addMSecs((nextTick_.msecsTo(now) / step + 1) * step);
    }
    const double wait = static_cast<double>(now.msecsTo(nextTick_)) / 1000.0;
    // The pending tick holds the timer; an invalidated timer is let go when its
    // tick comes round.
    clock.callAfter(wait, [timer = shared_from_this()] {
        if (!timer->isValid()) {
            return;
        }
        timer->callback_();
        auto clock = timer->clock_.lock();
        if (clock && timer->isValid()) {
            timer->armNext(*clock);
        }
    });
}

void Timer::fire() {
    if (isValid()) {
        callback_();
    }
}

void Timer::invalidate() {
    std::lock_guard lock(mutex_);
    valid_ = false;
}

bool Timer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

}  // namespace ondrel::platform
