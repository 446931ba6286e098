/*
 * Exercises pf::OperationQueue from test threads: the concurrency limit, serial ordering,
 * cancelling pending and running operations, teardown, logging of thrown exceptions,
 * Operation::current() and the main queue. Two helpers keep every wait bounded. Gate holds
 * operations until the test opens it or the operation is cancelled. eventually() spins until a
 * predicate holds. Both give up after ten seconds, so a broken queue fails a test instead of
 * hanging it. Tests that need a running operation first wait for it to report that it started,
 * then cancel or tear down, so the checks do not depend on scheduling luck.
 */
#include "platform/core/operation_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/run_loop.h"
#include "tests/support/platform_test.h"

namespace {

// A gate that operations wait at until the test opens it (with a deadline, never forever).
class Gate {
 public:
  // open_ is set under the same mutex that wait() checks it under, so a waiter cannot miss the
  // change between its check and its wait; notify_all wakes every operation held at this gate.
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  // Also returns once `op` is cancelled, which nobody signals here: look again every millisecond.
  bool wait(const pf::Operation* op = nullptr) {
    // The deadline is ten seconds from the call; a false return means the gate stayed shut and the
    // operation was not cancelled within that time.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::unique_lock lock(m_);
    // The condition is checked again after every wakeup, spurious ones included, so a wakeup alone
    // never lets an operation through.
    while (!(open_ || (op && op->isCancelled()))) {
      if (std::chrono::steady_clock::now() > end) return false;
      cv_.wait_for(lock, std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Waits on a condition another thread makes true, with a deadline.
template <class Pred>
bool eventually(Pred pred) {
  // Yields rather than sleeps so the test sees the change quickly; the ten-second deadline turns a
  // condition that never comes true into a false result instead of a hang.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// Twenty operations go to a queue limited to three and are all held at one gate, so exactly three
// should start while the rest wait.
TEST(OperationQueue, NeverRunsMoreThanItsLimit) {
  pf::OperationQueue q("limited", 3);
  Gate gate;
  std::atomic<int> running{0}, maxSeen{0}, done{0};
  for (int i = 0; i < 20; ++i) {
    q.add([&] {
      int now = ++running;
      int seen = maxSeen.load();
      // Raises maxSeen only upward. On failure compare_exchange_weak reloads seen, so the loop
      // ends once maxSeen holds a value at least as high. For example, with seen 2 and now 3 it
      // stores 3, and with seen 3 and now 2 it stores nothing.
      while (now > seen && !maxSeen.compare_exchange_weak(seen, now)) {
      }
      gate.wait();
      --running;
      ++done;
    });
  }
  ASSERT_TRUE(eventually([&] { return running.load() == 3; }));
  // 20 added minus 3 running leaves 17, so the running operations are not counted as pending.
  EXPECT_EQ(q.pendingCount(), 17u);
  gate.open();
  // The gate opens before the wait; otherwise every held operation would sit out its ten-second
  // gate deadline first.
  q.waitUntilAllDone();
  EXPECT_EQ(done.load(), 20);
  // A peak of exactly 3 shows that the limit was reached and never exceeded.
  EXPECT_EQ(maxSeen.load(), 3);
}

TEST(OperationQueue, SerialQueueRunsInOrderOneAtATime) {
  auto q = pf::OperationQueue::createSerial("serial");
  std::vector<int> order;  // unguarded on purpose: a serial queue needs no lock
  // i is captured by value, so each operation records its own index and not the loop's last value.
  for (int i = 0; i < 100; ++i) q->add([&order, i] { order.push_back(i); });
  q->waitUntilAllDone();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

// With a limit of one, the second operation stays pending while the first blocks, so both states
// can be cancelled in one test.
TEST(OperationQueue, CancelledBeforeStartNeverRunsAndRunningOneSeesCancel) {
  pf::OperationQueue q("cancel", 1);
  std::atomic<bool> started{false}, sawCancel{false}, secondRan{false};
  // This overload passes the operation to its own body, which lets the body poll its own cancelled
  // flag through Gate::wait.
  auto first = q.add([&](pf::Operation& self) {
    started = true;
    Gate never;
    never.wait(&self);  // returns once cancelled
    sawCancel = self.isCancelled();
  });
  auto second = q.add([&] { secondRan = true; });
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  // A pending operation that is cancelled is expected to be finished at once, without its body
  // ever running.
  second->cancel();
  EXPECT_TRUE(second->isFinished());
  EXPECT_TRUE(first->isExecuting());
  // Gate::wait polls isCancelled, so this cancel is what lets the first operation's wait return.
  first->cancel();
  q.waitUntilAllDone();
  EXPECT_TRUE(sawCancel.load());
  EXPECT_FALSE(secondRan.load());
  EXPECT_TRUE(first->isFinished());
}

TEST(OperationQueue, CancelAllDropsPendingAndFlagsRunning) {
  pf::OperationQueue q("all", 1);
  std::atomic<bool> started{false}, sawCancel{false};
  std::atomic<int> others{0};
  q.add([&](pf::Operation& self) {
    started = true;
    Gate never;
    never.wait(&self);
    sawCancel = self.isCancelled();
  });
  std::vector<std::shared_ptr<pf::Operation>> rest;
  for (int i = 0; i < 5; ++i) rest.push_back(q.add([&] { ++others; }));
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  q.cancelAll();
  q.waitUntilAllDone();
  EXPECT_TRUE(sawCancel.load());
  EXPECT_EQ(others.load(), 0);
  // Every pending operation must end both cancelled and finished, not merely removed from the
  // queue.
  for (auto& op : rest) EXPECT_TRUE(op->isCancelled() && op->isFinished());
  // The queue still works afterwards.
  q.add([&] { ++others; });
  // The queue should still run work added after cancelAll.
  q.waitUntilAllDone();
  EXPECT_EQ(others.load(), 1);
}

TEST(OperationQueue, DestroyingCancelsPendingAndJoinsRunning) {
  std::atomic<bool> started{false}, finished{false}, pendingRan{false};
  {
    pf::OperationQueue q("dying", 1);
    q.add([&](pf::Operation& self) {
      started = true;
      Gate never;
      never.wait(&self);
      finished = true;
    });
    q.add([&] { pendingRan = true; });
    // If this assertion fails, the test returns from inside the scope, and q is still destroyed on
    // the way out.
    ASSERT_TRUE(eventually([&] { return started.load(); }));
  }
  // finished can only be true here if the destructor cancelled the running operation and waited
  // for its body to return.
  EXPECT_TRUE(finished.load());  // joined, not left running
  EXPECT_FALSE(pendingRan.load());
}

TEST(OperationQueue, ThrowingOperationIsLoggedAndTheQueueGoesOn) {
  std::vector<std::string> lines;
  std::mutex m;
  // Log lines arrive from a worker thread, so the sink guards lines with m.
  pf::log::setSink([&](const std::string& l) {
    std::lock_guard lock(m);
    lines.push_back(l);
  });
  pf::OperationQueue q("throwing", 1);
  std::atomic<bool> after{false};
  q.add([] { throw std::runtime_error("boom"); });
  q.add([&] { after = true; });
  q.waitUntilAllDone();
  // The sink captures lines and m by reference, so it is cleared before those locals go out of
  // scope.
  pf::log::setSink(nullptr);
  EXPECT_TRUE(after.load());
  // Exactly one line is logged, for the throwing operation; the second operation still ran.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("boom"), std::string::npos);
}

TEST(OperationQueue, CurrentIsTheRunningOperation) {
  pf::OperationQueue q;
  std::atomic<pf::Operation*> seen{nullptr};
  auto op = q.add([&] { seen = pf::Operation::current(); });
  op->waitUntilFinished();
  EXPECT_EQ(seen.load(), op.get());
  // On the test thread, outside any operation, there is no current operation.
  EXPECT_EQ(pf::Operation::current(), nullptr);
}

class MainQueueTest : public ::testing::Test {
 protected:
  kltest::ManualClockScope clock_;
};

TEST_F(MainQueueTest, RunsOnTheMainLoopInOrder) {
  std::vector<int> order;
  std::atomic<bool> wrongThread{false};
  // The adds come from a thread that is not the main thread, so the operations must still be
  // delivered to the main loop.
  std::thread other([&] {
    for (int i = 0; i < 10; ++i)
      pf::OperationQueue::mainQueue().add([&, i] {
        if (!pf::isMainThread()) wrongThread = true;
        order.push_back(i);
      });
  });
  other.join();
  EXPECT_TRUE(order.empty());  // nothing runs until the main loop does
  // The test expects this wait, called on the main thread, to run the queued main-queue
  // operations; otherwise it could never return.
  pf::OperationQueue::mainQueue().waitUntilAllDone();
  EXPECT_FALSE(wrongThread.load());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Each background operation blocks in onMainSync until the main thread runs its closure, while the
// main thread itself blocks in waitUntilAllDone. The test passes only if that wait also serves
// main-thread work.
TEST_F(MainQueueTest, WaitingOnTheMainThreadForWorkThatHandsBackToItDoesNotDeadlock) {
  pf::OperationQueue q("background", 2);
  std::atomic<int> onMain{0};
  for (int i = 0; i < 4; ++i) {
    q.add([&] { pf::onMainSync([&] { ++onMain; }); });
  }
  q.waitUntilAllDone();
  EXPECT_EQ(onMain.load(), 4);
  std::atomic<bool> handed{false};
  // The same hand-back, this time from the global queue and waiting on a single operation.
  auto op = pf::OperationQueue::global().add([&] { pf::onMainSync([&] { handed = true; }); });
  op->waitUntilFinished();
  EXPECT_TRUE(handed.load());
}

}  // namespace
