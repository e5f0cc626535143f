/*
 * Runs repeating timers, first on a fake clock that moves when a test advances it, then once on
 * the real main loop. The fake clock makes tick times exact, so the tests can pin down the
 * schedule, the effect of firing by hand and what invalidating stops. They also fix the lifetime
 * rule: a scheduled timer lives on without a handle until it is invalidated.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "platform/Timer.h"
#include "support/FakeClock.h"
#include "support/MainLoop.h"

namespace ondrel::platform {
namespace {

class TimerTest : public ::testing::Test {
protected:
    test::FakeClockScope clock;
    int ticks = 0;
};

TEST_F(TimerTest, FiredAtOnceThenEveryIntervalWithoutBeingHeld) {
    const QDateTime start = clock->now();
    std::vector<qint64> at;
    // The returned handle is a temporary that dies with this statement, so later ticks prove that
    // the schedule keeps the timer alive.
    Timer::scheduledRepeating(600.0, [&] { at.push_back(start.secsTo(clock->now())); })->fire();
    EXPECT_EQ(at, (std::vector<qint64>{0}));

    clock->advance(599.9);
    EXPECT_EQ(at.size(), 1u);
    clock->advance(0.1);
    EXPECT_EQ(at, (std::vector<qint64>{0, 600}));
    // One jump over three intervals gives three ticks, each seeing the clock at its own due time:
    // 1200, 1800 and 2400.
    clock->advance(1800);
    EXPECT_EQ(at, (std::vector<qint64>{0, 600, 1200, 1800, 2400}));
}

TEST_F(TimerTest, FireDoesNotMoveTheSchedule) {
    auto timer = Timer::scheduledRepeating(10.0, [&] { ++ticks; });
    // Firing at 7 s adds a tick, and the one due at 10 s still comes. A restarted interval would
    // put it at 17 s.
    clock->advance(7);
    timer->fire();
    EXPECT_EQ(ticks, 1);
    clock->advance(3);
    EXPECT_EQ(ticks, 2);
}

TEST_F(TimerTest, InvalidateStopsTicksAndFire) {
    auto timer = Timer::scheduledRepeating(1.0, [&] { ++ticks; });
    clock->advance(2);
    EXPECT_EQ(ticks, 2);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    timer->fire();
    clock->advance(5);
    EXPECT_EQ(ticks, 2);
}

TEST_F(TimerTest, CallbackMayInvalidateItsOwnTimer) {
    // A weak pointer lets the callback reach its timer without owning it; a shared one would form
    // a cycle and spoil the expiry check.
    std::weak_ptr<Timer> weak;
    {
        auto timer = Timer::scheduledRepeating(1.0, [&] {
            if (++ticks == 3) {
                weak.lock()->invalidate();
            }
        });
        weak = timer;
    }
    clock->advance(10);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(weak.expired()) << "an invalidated timer must not be kept alive";
}

TEST(TimerSystemClockTest, TicksOnTheMainThread) {
    // The application object has to exist first, because the callback dereferences
    // QCoreApplication::instance().
    test::application();
    int ticks = 0;
    bool offMain = false;
    auto timer = Timer::scheduledRepeating(0.01, [&] {
        offMain |= QThread::currentThread() != QCoreApplication::instance()->thread();
        ++ticks;
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ticks >= 3; }));
    // The callback refers to locals of this test, so the ticking has to stop before they go out of
    // scope.
    timer->invalidate();
    EXPECT_FALSE(offMain);
}

}  // namespace
}  // namespace ondrel::platform
