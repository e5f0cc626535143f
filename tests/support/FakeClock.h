#pragma once

#include <QDateTime>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/Clock.h"

namespace ondrel::test {

// A clock that moves only when told. Work handed to callAfter runs inside
// advance(), on the advancing thread, in the order of its due time (work due at
// the same moment in the order it was handed over). Work that the running work
// schedules within the advanced span runs in the same advance().
class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));

    QDateTime now() const override;
    void callAfter(double seconds, std::function<void()> fn) override;

    // Moves time forward by `seconds`, running what falls due on the way.
    void advance(double seconds);
    // Work handed over and not yet run.
    std::size_t pending() const;

private:
    mutable std::mutex mutex_;
    qint64 nowMsecs_;  // since the epoch
    std::uint64_t nextSequence_ = 0;
    std::map<std::pair<qint64, std::uint64_t>, std::function<void()>> queue_;
};

// Installs a FakeClock as the process's clock for the lifetime of the scope.
class FakeClockScope {
public:
    FakeClockScope();
    ~FakeClockScope();
    FakeClockScope(const FakeClockScope&) = delete;
    FakeClockScope& operator=(const FakeClockScope&) = delete;

    FakeClock& clock() { return *clock_; }
    FakeClock* operator->() { return clock_.get(); }

private:
    std::shared_ptr<FakeClock> clock_;
};

}  // namespace ondrel::test
