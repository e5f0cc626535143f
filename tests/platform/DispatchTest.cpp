/*
 * Checks where and when Dispatch runs the work it is given: main-queue work later on the main
 * thread, global work on other threads, and delayed work by due time. The immediate queues and the
 * last test turn the real event loop with runMainLoopUntil until a condition holds. The other
 * delayed tests use a fake clock and move time by hand with advance, so they need no real waiting.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"
#include "support/FakeClock.h"
#include "support/MainLoop.h"

namespace ondrel::platform {
namespace {

using test::runMainLoopUntil;

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { test::application(); }

    static bool onMainThread() {
        return QThread::currentThread() == QCoreApplication::instance()->thread();
    }
};

TEST_F(DispatchTest, MainAsyncRunsLaterOnTheMainThreadInEachSendersOrder) {
    constexpr int kSenders = 4;
    constexpr int kEach = 200;
    std::mutex mutex;
    std::vector<std::vector<int>> seen(kSenders);
    std::atomic<int> offMain = 0;

    bool ranInline = false;
    Dispatch::mainAsync([&] { ranInline = true; });
    EXPECT_FALSE(ranInline) << "main-queue work must not run inside the call";

    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                // s and i are copied because the work may run after the sender's loop has moved on
                // or ended.
                Dispatch::mainAsync([&, s, i] {
                    if (!onMainThread()) {
                        ++offMain;
                    }
                    std::lock_guard lock(mutex);
                    seen[s].push_back(i);
                });
            }
        });
    }
    for (auto& t : senders) {
        t.join();
    }
    ASSERT_TRUE(runMainLoopUntil([&] {
        std::lock_guard lock(mutex);
        for (const auto& v : seen) {
            if (v.size() != kEach) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_TRUE(ranInline);
    EXPECT_EQ(offMain, 0);
    // Only the order within one sender counts; how the four senders mix is left open.
    for (const auto& v : seen) {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    }
}

TEST_F(DispatchTest, GlobalAsyncRunsOffTheMainThreadAndConcurrently) {
    // Each piece blocks until all have started: a queue that ran them one at a
    // time, or fewer at once than a drain per turn needs, would never finish.
    constexpr int kPieces = 16;
    std::latch allStarted(kPieces);
    std::atomic<int> finished = 0;
    std::atomic<int> onMain = 0;
    for (int i = 0; i < kPieces; ++i) {
        Dispatch::globalAsync([&] {
            if (onMainThread()) {
                ++onMain;
            }
            // With 15 of 16 pieces started the latch stays shut and finished stays 0. Counting
            // onMain before the latch makes it final once finished reaches 16.
            allStarted.arrive_and_wait();
            ++finished;
        });
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return finished == kPieces; }, 10'000));
    EXPECT_EQ(onMain, 0);
}

TEST_F(DispatchTest, DelayedWorkRunsInOrderOfDueTimeUnderTheTestClock) {
    test::FakeClockScope clock;
    std::vector<std::string> order;
    Dispatch::mainAsyncAfter(5.0, [&] { order.push_back("timeout 5.0"); });
    Dispatch::mainAsyncAfter(0.2, [&] { order.push_back("start 0.2"); });
    Dispatch::mainAsyncAfter(0.2, [&] { order.push_back("second 0.2"); });
    Dispatch::mainAsyncAfter(-1.0, [&] { order.push_back("negative"); });

    // A negative delay is due at once, so advancing by nothing runs it alone.
    clock->advance(0);
    EXPECT_EQ(order, (std::vector<std::string>{"negative"}));
    // 0.199 + 0.001 reaches 0.2, where both pieces run in posting order; a further 4.799 makes
    // 4.999, still short of 5.0.
    clock->advance(0.199);
    EXPECT_EQ(order.size(), 1u);
    clock->advance(0.001);
    EXPECT_EQ(order, (std::vector<std::string>{"negative", "start 0.2", "second 0.2"}));
    clock->advance(4.799);
    EXPECT_EQ(order.size(), 3u);
    clock->advance(10);
    EXPECT_EQ(order.back(), "timeout 5.0");
    EXPECT_EQ(clock->pending(), 0u);
}

TEST_F(DispatchTest, WorkScheduledByDelayedWorkRunsWithinTheSameAdvance) {
    test::FakeClockScope clock;
    std::vector<QDateTime> ranAt;
    const QDateTime start = clock->now();
    // The inner delay counts from the moment the outer work runs, not from the end of the advance:
    // 1.0 + 1.0 gives 2000 ms, within the 2.5 s.
    Dispatch::mainAsyncAfter(1.0, [&] {
        ranAt.push_back(clock->now());
        Dispatch::mainAsyncAfter(1.0, [&] { ranAt.push_back(clock->now()); });
    });
    clock->advance(2.5);
    ASSERT_EQ(ranAt.size(), 2u);
    EXPECT_EQ(start.msecsTo(ranAt[0]), 1000);
    EXPECT_EQ(start.msecsTo(ranAt[1]), 2000);
    EXPECT_EQ(start.msecsTo(clock->now()), 2500);
}

TEST_F(DispatchTest, SystemClockRunsDelayedWorkOnTheMainThreadAfterTheDelay) {
    // The one test of the real clock: it checks the wiring to the event loop.
    std::atomic<bool> ran = false;
    std::atomic<bool> wasOnMain = false;
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 ranAfter = 0;
    // The posting thread runs no event loop and has ended before the wait begins, so the delay
    // cannot depend on it.
    std::thread([&] {
        Dispatch::mainAsyncAfter(0.05, [&] {
            ranAfter = elapsed.elapsed();
            wasOnMain = onMainThread();
            // Set last, so the wait ends only once the other two results are in place.
            ran = true;
        });
    }).join();
    ASSERT_TRUE(runMainLoopUntil([&] { return ran.load(); }));
    EXPECT_TRUE(wasOnMain);
    // The delay is 50 ms; the bound leaves 1 ms for timer rounding.
    EXPECT_GE(ranAfter, 49);
}

}  // namespace
}  // namespace ondrel::platform
