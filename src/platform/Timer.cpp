#include "platform/Timer.h"

#include <algorithm>

namespace ondrel::platform {

std::shared_ptr<Timer> Timer::scheduledRepeating(double intervalSeconds,
                                                 std::function<void()> callback) {
    auto timer =
        std::make_shared<Timer>(Key{}, intervalSeconds, std::move(callback), Clock::current());
    {
        std::lock_guard lock(timer->mutex_);
        timer->self_ = timer;
    }
    timer->nextTick_ = timer->clock_->now();
    timer->armNext();
    return timer;
}

Timer::Timer(Key, double intervalSeconds, std::function<void()> callback,
             std::shared_ptr<Clock> clock)
    : interval_(std::max(intervalSeconds, 0.001)),
      callback_(std::move(callback)),
      clock_(std::move(clock)) {}

void Timer::armNext() {
    const auto step = std::max<qint64>(static_cast<qint64>(interval_ * 1000.0), 1);
    const QDateTime now = clock_->now();
    nextTick_ = nextTick_.addMSecs(step);
    // Ticks missed while the machine slept are skipped, not run in a burst.
    if (nextTick_ <= now) {
        nextTick_ = nextTick_.addMSecs((nextTick_.msecsTo(now) / step + 1) * step);
    }
    const double wait = static_cast<double>(now.msecsTo(nextTick_)) / 1000.0;
    // A weak reference: once invalidated, the pending tick finds nothing to run.
    clock_->callAfter(wait, [weak = weak_from_this()] {
        auto timer = weak.lock();
        if (!timer || !timer->isValid()) {
            return;
        }
        timer->callback_();
        if (timer->isValid()) {
            timer->armNext();
        }
    });
}

void Timer::fire() {
    if (isValid()) {
        callback_();
    }
}

void Timer::invalidate() {
    std::shared_ptr<Timer> self;
    {
        std::lock_guard lock(mutex_);
        valid_ = false;
        self = std::move(self_);
    }
    // `self` may be the last reference: it goes after the lock is released.
}

bool Timer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

}  // namespace ondrel::platform
