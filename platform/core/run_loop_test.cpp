#include "platform/core/run_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "tests/support/platform_test.h"

namespace {

class RunLoopTest : public ::testing::Test {
 protected:
  kltest::ManualClockScope clock_;
  pf::RunLoop& loop() { return pf::RunLoop::main(); }
  double mono() { return pf::monotonicNow(); }
};

TEST_F(RunLoopTest, RunForFiresTimersInTimeOrderAndEndsExactlyLater) {
  double start = mono();
  std::vector<std::pair<std::string, double>> fired;
  // Scheduled out of order, with a tie at 1 s that must keep scheduling order.
  for (auto [name, at] : std::vector<std::pair<std::string, double>>{
           {"c", 5}, {"a1", 1}, {"b", 3}, {"a2", 1}, {"late", 12}}) {
    pf::Timer::schedule(at, false, [&, name = name](pf::Timer&) {
      fired.emplace_back(name, mono() - start);
    });
  }
  loop().runFor(10);
  EXPECT_EQ(mono(), start + 10);
  std::vector<std::pair<std::string, double>> want{{"a1", 1}, {"a2", 1}, {"b", 3}, {"c", 5}};
  EXPECT_EQ(fired, want);
  loop().runFor(2);
  ASSERT_EQ(fired.size(), 5u);
  EXPECT_EQ(fired.back(), (std::pair<std::string, double>{"late", 12}));
}

TEST_F(RunLoopTest, PostedTasksRunFirstInOrderThenDueTimers) {
  std::vector<std::string> order;
  pf::after(0, [&] { order.push_back("timer"); });
  loop().post([&] {
    order.push_back("task1");
    loop().post([&] { order.push_back("task3"); });  // next turn, after the due timer
  });
  loop().post([&] { order.push_back("task2"); });
  EXPECT_TRUE(loop().runOnce());
  EXPECT_EQ(order, (std::vector<std::string>{"task1", "task2", "timer"}));
  EXPECT_TRUE(loop().runOnce());
  EXPECT_EQ(order.back(), "task3");
  EXPECT_FALSE(loop().runOnce());
}

TEST_F(RunLoopTest, RepeatingTimerKeepsItsScheduleWhenCallbacksTakeTime) {
  double start = mono();
  std::vector<double> at;
  auto t = pf::Timer::schedule(1.5, true, [&](pf::Timer&) {
    at.push_back(mono() - start);
    clock_.advance(0.4);  // a slow callback must not push later firings back
  });
  loop().runFor(7);
  EXPECT_EQ(at, (std::vector<double>{1.5, 3.0, 4.5, 6.0}));
  EXPECT_DOUBLE_EQ(t->fireTime() - start, 7.5);
  EXPECT_TRUE(t->isValid());
}

TEST_F(RunLoopTest, RepeatingTimerSkipsFiringsMissedWhileTheLoopWasBusy) {
  double start = mono();
  int count = 0;
  auto t = pf::Timer::schedule(1, true, [&](pf::Timer&) { ++count; });
  clock_.advance(3.5);  // the loop did not run for three and a half intervals
  loop().runOnce();
  EXPECT_EQ(count, 1);
  EXPECT_DOUBLE_EQ(t->fireTime() - start, 4);
}

TEST_F(RunLoopTest, TimerInvalidatedFromItsOwnCallbackStopsAndReleasesItsCallback) {
  int count = 0;
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  std::weak_ptr<pf::Timer> weakTimer;
  {
    auto t = pf::Timer::schedule(1, true, [&count, captured](pf::Timer& self) {
      if (++count == 3) self.invalidate();
    });
    weakTimer = t;
  }
  captured.reset();
  loop().runFor(10);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(watch.expired());      // the callback and its captures are gone
  EXPECT_TRUE(weakTimer.expired());  // and the loop let go of the timer
}

TEST_F(RunLoopTest, TimerInvalidatedByAnEarlierOneInTheSameTurnDoesNotFire) {
  bool secondFired = false;
  std::shared_ptr<pf::Timer> second;
  pf::Timer::schedule(1, false, [&](pf::Timer&) { second->invalidate(); });
  second = pf::Timer::schedule(1, false, [&](pf::Timer&) { secondFired = true; });
  loop().runFor(2);
  EXPECT_FALSE(secondFired);
  EXPECT_FALSE(second->isValid());
}

TEST_F(RunLoopTest, ResetFromATimerCallbackDropsTheRestOfItsTurn) {
  int calls = 0;
  auto repeating = pf::Timer::schedule(1, true, [&](pf::Timer&) {
    ++calls;
    pf::RunLoop::resetMain();
  });
  auto sameTime = pf::Timer::schedule(1, false, [&](pf::Timer&) { calls += 100; });
  loop().runFor(5);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(repeating->isValid());
  EXPECT_FALSE(sameTime->isValid());
}

TEST_F(RunLoopTest, TimerKeepsRunningWhenItsOwnerIsGone) {
  struct Owner {
    int hits = 0;
  };
  auto owner = std::make_shared<Owner>();
  int firings = 0;
  pf::Timer::schedule(1, true, [&firings, weak = std::weak_ptr<Owner>(owner)](pf::Timer& t) {
    ++firings;
    if (auto o = weak.lock()) {
      ++o->hits;
    } else {
      t.invalidate();
    }
  });
  loop().runFor(2.5);
  EXPECT_EQ(owner->hits, 2);
  owner.reset();
  loop().runFor(5);
  EXPECT_EQ(firings, 3);
}

TEST_F(RunLoopTest, ManualFireOfAOneShotFiresOnceAndUnschedulesIt) {
  int count = 0;
  auto t = pf::Timer::schedule(5, false, [&](pf::Timer&) { ++count; });
  t->fire();
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(t->isValid());
  loop().runFor(10);
  EXPECT_EQ(count, 1);
}

TEST_F(RunLoopTest, RunUntilWithManualClockDoesNotAdvanceTime) {
  double start = mono();
  bool fired = false;
  pf::after(1, [&] { fired = true; });
  EXPECT_FALSE(loop().runUntil([&] { return fired; }, 0.05));
  EXPECT_EQ(mono(), start);
  clock_.advance(1);
  EXPECT_TRUE(loop().runUntil([&] { return fired; }, 5));
}

TEST_F(RunLoopTest, RunUntilWakesForAClockMovedOnAnotherThread) {
  bool fired = false;
  pf::after(30, [&] { fired = true; });
  std::thread mover([this] { clock_.advance(30); });
  EXPECT_TRUE(loop().runUntil([&] { return fired; }, 5));
  mover.join();
}

// An idle loop sleeps: it looks at the predicate only when something happened, not on a beat.
TEST_F(RunLoopTest, RunUntilLooksAtItsPredicateOnlyAfterWork) {
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual ? "manual clock" : "real clock");
    if (!manual) pf::Clock::reset();
    pf::RunLoop::resetMain();
    int looks = 0;
    // Before and after the first turn, and again at the deadline (a 5 ms beat would be 80).
    EXPECT_FALSE(loop().runUntil([&] { return ++looks, false; }, 0.2));
    EXPECT_LE(looks, 6);
    looks = 0;
    pf::after(0.05, [] {});  // one timer: a turn more, so a few looks more
    EXPECT_FALSE(loop().runUntil([&] { return ++looks, false; }, 0.2));
    EXPECT_LE(looks, 10);
  }
}

// A stop() meant for run() that nobody has taken yet: runUntil() still sleeps (the end of the
// app waits in runUntil after a signal stopped the loop), and run() then takes it.
TEST_F(RunLoopTest, AStopLeftForRunDoesNotKeepRunUntilAwake) {
  loop().stop();
  int looks = 0;
  EXPECT_FALSE(loop().runUntil([&] { return ++looks, false; }, 0.2));
  EXPECT_LE(looks, 6);
  loop().run();  // returns at once
}

// A predicate that watches what another thread changes without posting ends as soon as that
// thread wakes the loop.
TEST_F(RunLoopTest, WakeMakesAWaitingRunUntilLookAgain) {
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual ? "manual clock" : "real clock");
    if (!manual) pf::Clock::reset();
    pf::RunLoop::resetMain();
    std::atomic<bool> set{false};
    std::thread other([&] {
      set = true;
      pf::wakeMain();
    });
    EXPECT_TRUE(loop().runUntil([&] { return set.load(); }, 60));
    other.join();
  }
}

// The other thread's change and wake land just after the predicate looked and before the loop
// sleeps: the loop must look again, not sleep to its deadline (a wait on background work, which
// sleeps up to an hour a round, would hang).
TEST_F(RunLoopTest, AWakeBetweenTheLastLookAndTheSleepIsNotLost) {
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual ? "manual clock" : "real clock");
    if (!manual) pf::Clock::reset();
    pf::RunLoop::resetMain();
    std::atomic<bool> set{false};
    int looks = 0;
    auto pred = [&] {
      const bool seen = set.load();
      // The look after the first turn is the one that decides to sleep.
      if (++looks == 2) std::thread([&] {
          set = true;
          pf::wakeMain();
        }).join();
      return seen;
    };
    // The predicate holds either way once the deadline passes: what tells is whether it came.
    constexpr double kDeadline = 20;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(loop().runUntil(pred, kDeadline));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), kDeadline)
        << "slept to the deadline";
  }
}

TEST_F(RunLoopTest, OnMainFromManyThreadsKeepsEachThreadsOrder) {
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::vector<int>> seen(kThreads);
  int total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) pf::onMain([&, t, i] {
          EXPECT_TRUE(pf::isMainThread());
          seen[t].push_back(i);
          ++total;
        });
    });
  }
  EXPECT_TRUE(kltest::runUntil([&] { return total == kThreads * kEach; }));
  for (auto& th : threads) th.join();
  for (const auto& s : seen) {
    ASSERT_EQ(s.size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(s[i], i);
  }
}

TEST_F(RunLoopTest, OnMainSyncWaitsForTheMainLoopAndRunsInlineOnIt) {
  bool inline_ran = false;
  pf::onMainSync([&] { inline_ran = true; });  // from the main thread: at once
  EXPECT_TRUE(inline_ran);

  std::atomic<int> value{0};
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    pf::onMainSync([&] { value = pf::isMainThread() ? 1 : -1; });
    EXPECT_EQ(value.load(), 1);  // already ran when onMainSync returned
    // Nested hand-off from inside a main-thread task must not deadlock either.
    pf::onMainSync([&] { pf::onMainSync([&] { value = 2; }); });
    workerDone = true;
    pf::wakeMain();
  });
  EXPECT_TRUE(kltest::runUntil([&] { return workerDone.load(); }));
  worker.join();
  EXPECT_EQ(value.load(), 2);
}

TEST_F(RunLoopTest, OnMainSyncIsReleasedWhenTheLoopDropsItsTask) {
  std::atomic<bool> posted{false}, returned{false};
  bool ran = false;
  std::thread worker([&] {
    posted = true;
    pf::onMainSync([&] { ran = true; });
    returned = true;
  });
  // Wait until the task is queued, then reset the loop instead of running it.
  EXPECT_TRUE(kltest::runUntil([&] { return posted.load(); }, 5));
  while (!returned.load()) {
    pf::RunLoop::resetMain();
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, StopFromAnotherThreadEndsRun) {
  std::atomic<bool> ran{false};
  std::thread other([&] {
    pf::onMain([&] { ran = true; });
    pf::RunLoop::main().stop();
  });
  loop().run();
  other.join();
  // The stop may overtake the task; run() must not have swallowed it either way.
  kltest::runUntil([&] { return ran.load(); }, 5);
  EXPECT_TRUE(ran.load());
}

TEST(RunLoopRealClock, RunUntilWaitsForADueTimer) {
  pf::Clock::reset();
  pf::RunLoop::resetMain();
  bool fired = false;
  pf::after(0.02, [&] { fired = true; });
  EXPECT_TRUE(pf::RunLoop::main().runUntil([&] { return fired; }, 5));
  pf::RunLoop::resetMain();
}

TEST(ManualClock, MovesOnlyForwardAndSetMovesOnlyWallTime) {
  pf::ManualClock c(100);
  double m = c.monotonic();
  c.advance(-5);
  EXPECT_EQ(c.now(), 100);
  c.advance(2.5);
  EXPECT_EQ(c.now(), 102.5);
  EXPECT_EQ(c.monotonic(), m + 2.5);
  c.set(50);
  EXPECT_EQ(c.now(), 50);
  EXPECT_EQ(c.monotonic(), m + 2.5);
  c.advanceTo(m + 1);  // backwards: ignored
  EXPECT_EQ(c.monotonic(), m + 2.5);
}

TEST(ManualClockScope, InstallsAndRestoresTheClock) {
  auto before = pf::Clock::currentShared();
  {
    kltest::ManualClockScope scope(1234);
    EXPECT_TRUE(pf::Clock::current().isManual());
    EXPECT_EQ(pf::now(), 1234);
    EXPECT_TRUE(pf::isMainThread());
  }
  EXPECT_EQ(pf::Clock::currentShared(), before);
}

}  // namespace
