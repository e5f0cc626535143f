/*
 * Keeps simulated time in milliseconds and a map of pending work keyed by due time and a running
 * number, so the front of the map is what runs next. Both are guarded by one mutex, and the scope
 * class makes the clock current and clears it again.
 */
#include "support/FakeClock.h"

#include <algorithm>
#include <cmath>

namespace ondrel::test {

FakeClock::FakeClock(QDateTime start) : nowMsecs_(start.toMSecsSinceEpoch()) {}

QDateTime FakeClock::now() const {
    std::lock_guard lock(mutex_);
    return QDateTime::fromMSecsSinceEpoch(nowMsecs_, Qt::UTC);
}

void FakeClock::callAfter(double seconds, std::function<void()> fn) {
    const auto delay = static_cast<qint64>(std::llround(std::max(seconds, 0.0) * 1000.0));
    std::lock_guard lock(mutex_);
    queue_.emplace(std::make_pair(nowMsecs_ + delay, nextSequence_++), std::move(fn));
}

void FakeClock::advance(double seconds) {
    std::unique_lock lock(mutex_);
    const qint64 target = nowMsecs_ + std::llround(std::max(seconds, 0.0) * 1000.0);
    while (!queue_.empty() && queue_.begin()->first.first <= target) {
        auto node = queue_.extract(queue_.begin());
        // Time stands at the work's own due moment while it runs, so delays it asks for count from
        // there. The lock is released because the work may call back into this clock, whose mutex
        // is not recursive.
        nowMsecs_ = node.key().first;
        lock.unlock();
        node.mapped()();
        lock.lock();
    }
    nowMsecs_ = target;
}

std::size_t FakeClock::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

FakeClockScope::FakeClockScope() : clock_(std::make_shared<FakeClock>()) {
    platform::Clock::setCurrent(clock_);
}

FakeClockScope::~FakeClockScope() {
    platform::Clock::setCurrent(nullptr);
}

}  // namespace ondrel::test
