/*
 * Runs queued operations either on worker threads that hold the queue's shared Impl or, for the
 * main queue, as tasks posted to the main run loop. add() puts an operation in `pending`; a worker
 * or main-loop task moves it to `running` and calls runOp, which runs the work, erases the
 * operation and marks its shared State finished. Cancellation and queue destruction pull
 * operations out of `pending` and finish them directly. Waiting blocks on a condition variable or,
 * on the main thread, pumps the main loop until the condition holds.
 */
#include "platform/core/operation_queue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/run_loop.h"

namespace pf {

namespace {

enum Phase { kPending = 0, kExecuting = 1, kFinished = 2 };

// Saved and restored around each run because a main-thread wait can run another main-queue
// operation nested inside the first.
thread_local Operation* t_current = nullptr;

// A finishing operation wakes the main loop: main-thread waiters pump it, and a runUntil()
// there may watch the queues' counts.
void wakeMainWaiters() { wakeMain(); }

// Blocks until done(): on the main thread by running the main loop, elsewhere on `cv`.
template <class Done>
void blockUntil(std::mutex& mutex, std::condition_variable& cv, Done done) {
  // Each check takes the mutex so done() sees consistent state; runUntil is started again each
  // time it returns without the condition met.
  if (isMainThread()) {
    auto check = [&] {
      std::lock_guard lock(mutex);
      return done();
    };
    while (!RunLoop::main().runUntil(check, 3600)) {
    }
    return;
  }
  std::unique_lock lock(mutex);
  cv.wait(lock, done);
}

int defaultLimit() {
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency() may report 0, and the floor of 2 covers that: 0 gives 2, while 8 gives
  // 8.
  return static_cast<int>(std::max(2u, n));
}

}  // namespace

struct Operation::State {
  std::function<void(Operation&)> work;
  std::atomic<bool> cancelled{false};
  std::atomic<int> phase{kPending};
  std::mutex mutex;  // guards the wait below
  std::condition_variable finishedCv;
  std::weak_ptr<OperationQueue::Impl> queue;  // for cancel(); weak: the queue owns the op

  void finish() {
    {
      std::lock_guard lock(mutex);
      // Set under the mutex so a waiter that is between testing phase and sleeping cannot miss the
      // notify.
      phase = kFinished;
    }
    finishedCv.notify_all();
    wakeMainWaiters();
  }
};

struct OperationQueue::Impl : std::enable_shared_from_this<OperationQueue::Impl> {
  std::string name;
  bool onMainLoop = false;
  int limit = OperationQueue::kDefaultLimit;

  mutable std::mutex mutex;
  std::condition_variable workCv;  // workers wait for work here
  std::condition_variable doneCv;  // waitUntilAllDone waits here
  std::deque<std::shared_ptr<Operation>> pending;
  std::vector<std::shared_ptr<Operation>> running;
  std::vector<std::thread> workers;
  bool stopping = false;

  // A limit of 0 or below means the core count; the main queue is always 1.
  int effectiveLimit() const { return onMainLoop ? 1 : (limit > 0 ? limit : defaultLimit()); }

  // Caller holds the mutex.
  bool allDone() const { return pending.empty() && running.empty(); }

  void runOp(const std::shared_ptr<Operation>& op) {
    Operation* outer = t_current;
    t_current = op.get();
    auto work = std::move(op->state_->work);
    // A cancelled operation, or one added with empty work, skips the call but is still erased and
    // finished below.
    if (!op->isCancelled() && work) {
      try {
        work(*op);
      } catch (const std::exception& e) {
        log::error("operation in queue '" + name + "' threw: " + e.what());
      } catch (...) {
        log::error("operation in queue '" + name + "' threw");
      }
    }
    work = nullptr;  // its captures die before anyone is told it finished
    t_current = outer;
    {
      std::lock_guard lock(mutex);
      // Erased before finish() so that whoever wakes on either signal already sees the operation
      // gone from running.
      running.erase(std::find(running.begin(), running.end(), op));
    }
    op->state_->finish();
    doneCv.notify_all();
    workCv.notify_one();  // a lowered limit may let a waiting worker go on
  }

  void workerLoop() {
    for (;;) {
      std::shared_ptr<Operation> op;
      {
        std::unique_lock lock(mutex);
        // A worker takes work only while below the limit, so lowering the limit holds workers back
        // until running operations drain.
        workCv.wait(lock, [&] {
          return stopping ||
                 (!pending.empty() && static_cast<int>(running.size()) < effectiveLimit());
        });
        // Stopping wins over pending work, which the destructor has already taken.
        if (stopping) return;
        op = std::move(pending.front());
        pending.pop_front();
        running.push_back(op);
        op->state_->phase = kExecuting;
      }
      runOp(op);
    }
  }

  // Each add() posts one of these calls; cancellation only shrinks pending, so calls never fall
  // short of pending operations, and a call may run a different operation than the one it was
  // posted for.
  void runOneOnMain() {
    std::shared_ptr<Operation> op;
    {
      std::lock_guard lock(mutex);
      if (pending.empty()) return;  // cancelled meanwhile
      op = std::move(pending.front());
      pending.pop_front();
      running.push_back(op);
      op->state_->phase = kExecuting;
    }
    runOp(op);
  }

  // Caller holds the mutex.
  void spawnIfNeeded() {
    // Adds at most one worker per call: with limit 4, nothing running, one pending and no workers,
    // wanted is 1 and one thread starts. Workers exit only when the queue stops.
    std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(effectiveLimit()),
                                               running.size() + pending.size());
    if (workers.size() < wanted) {
      auto self = shared_from_this();
      // The worker holds the Impl, keeping it alive while the worker runs even if the queue object
      // goes first.
      workers.emplace_back([self] { self->workerLoop(); });
    }
  }

  bool cancelPending(const Operation* op) {
    std::shared_ptr<Operation> dropped;
    {
      std::lock_guard lock(mutex);
      auto it = std::find_if(pending.begin(), pending.end(),
                             [&](const std::shared_ptr<Operation>& p) { return p.get() == op; });
      if (it == pending.end()) return false;
      dropped = std::move(*it);
      pending.erase(it);
    }
    dropped->state_->work = nullptr;
    dropped->state_->finish();
    doneCv.notify_all();
    return true;
  }

  std::vector<std::shared_ptr<Operation>> takePendingAndCancelRunning() {
    std::lock_guard lock(mutex);
    std::vector<std::shared_ptr<Operation>> out(std::make_move_iterator(pending.begin()),
                                                std::make_move_iterator(pending.end()));
    pending.clear();
    // Running operations only get the flag; their work has to check it to stop early.
    for (auto& op : running) op->state_->cancelled = true;
    for (auto& op : out) op->state_->cancelled = true;
    return out;
  }

  static void finishDropped(std::vector<std::shared_ptr<Operation>>& dropped) {
    for (auto& op : dropped) {
      op->state_->work = nullptr;
      op->state_->finish();
    }
  }
};

Operation::Operation(std::shared_ptr<State> state) : state_(std::move(state)) {}
Operation::~Operation() = default;

void Operation::cancel() {
  state_->cancelled = true;
  // When the queue is gone the lock fails and only the flag is set.
  if (auto q = state_->queue.lock()) q->cancelPending(this);
}

bool Operation::isCancelled() const { return state_->cancelled.load(); }
bool Operation::isExecuting() const { return state_->phase.load() == kExecuting; }
bool Operation::isFinished() const { return state_->phase.load() == kFinished; }
Operation* Operation::current() { return t_current; }

void Operation::waitUntilFinished() const {
  if (t_current == this) return;  // waiting on itself would never end
  blockUntil(state_->mutex, state_->finishedCv, [&] { return state_->phase == kFinished; });
}

// ---- OperationQueue

OperationQueue::OperationQueue(std::string name, int maxConcurrent)
    : impl_(std::make_shared<Impl>()) {
  impl_->name = std::move(name);
  impl_->limit = maxConcurrent;
}

OperationQueue::OperationQueue(MainTag) : impl_(std::make_shared<Impl>()) {
  impl_->name = "main";
  impl_->onMainLoop = true;
  impl_->limit = 1;
}

std::shared_ptr<OperationQueue> OperationQueue::create(std::string name, int maxConcurrent) {
  return std::make_shared<OperationQueue>(std::move(name), maxConcurrent);
}

std::shared_ptr<OperationQueue> OperationQueue::createSerial(std::string name) {
  return create(std::move(name), 1);
}

OperationQueue::~OperationQueue() {
  // Pending work is taken before stopping is set, so no worker starts it; workers woken by
  // stopping exit once their current operation returns, and join waits for that.
  auto dropped = impl_->takePendingAndCancelRunning();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    workers.swap(impl_->workers);
  }
  impl_->workCv.notify_all();
  Impl::finishDropped(dropped);
  impl_->doneCv.notify_all();
  for (auto& t : workers) {
    // An operation that dropped the last reference to its own queue runs on one of its workers:
    // that worker ends as soon as the operation returns.
    if (t.get_id() == std::this_thread::get_id()) {
      // The detached worker still holds the Impl, so the state it returns to stays valid.
      t.detach();
    } else {
      t.join();
    }
  }
}

OperationQueue& OperationQueue::mainQueue() {
  // Never destroyed, whereas global() below is a function static whose destructor runs at exit,
  // cancelling its pending work and joining its workers.
  static OperationQueue* q = new OperationQueue(MainTag{});
  return *q;
}

OperationQueue& OperationQueue::global() {
  static OperationQueue q("global", kDefaultLimit);
  return q;
}

std::shared_ptr<Operation> OperationQueue::add(std::function<void()> work) {
  // Empty work stays empty, so runOp skips the call and only finishes the operation.
  if (!work) return add(std::function<void(Operation&)>());
  return add(std::function<void(Operation&)>([w = std::move(work)](Operation&) { w(); }));
}

std::shared_ptr<Operation> OperationQueue::add(std::function<void(Operation&)> work) {
  auto state = std::make_shared<Operation::State>();
  state->work = std::move(work);
  std::shared_ptr<Operation> op(new Operation(state));
  state->queue = impl_;
  {
    std::lock_guard lock(impl_->mutex);
    // Once the destructor has begun, a new operation comes back already cancelled and finished,
    // without ever running.
    if (impl_->stopping) {
      state->cancelled = true;
      state->phase = kFinished;
      return op;
    }
    impl_->pending.push_back(op);
    if (!impl_->onMainLoop) impl_->spawnIfNeeded();
  }
  if (impl_->onMainLoop) {
    RunLoop::main().post([impl = impl_] { impl->runOneOnMain(); });
  } else {
    impl_->workCv.notify_one();
  }
  return op;
}

void OperationQueue::cancelAll() {
  auto dropped = impl_->takePendingAndCancelRunning();
  Impl::finishDropped(dropped);
  impl_->doneCv.notify_all();
}

void OperationQueue::waitUntilAllDone() {
  // Only this queue's running list is checked, so a call from an operation of another queue blocks
  // as usual.
  if (Operation* self = t_current) {
    // Called from one of this queue's own operations: it would wait for itself.
    std::lock_guard lock(impl_->mutex);
    if (std::find_if(impl_->running.begin(), impl_->running.end(),
                     [&](const std::shared_ptr<Operation>& p) { return p.get() == self; }) !=
        impl_->running.end()) {
      log::error("waitUntilAllDone called from an operation of queue '" + impl_->name + "'");
      return;
    }
  }
  blockUntil(impl_->mutex, impl_->doneCv, [&] { return impl_->allDone(); });
}

const std::string& OperationQueue::name() const { return impl_->name; }

int OperationQueue::maxConcurrent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->effectiveLimit();
}

void OperationQueue::setMaxConcurrent(int limit) {
  if (impl_->onMainLoop) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->limit = limit;
    impl_->spawnIfNeeded();
    // spawnIfNeeded adds one worker per call, so this loops until workers match runnable
    // operations: raising the limit from 1 to 3 with one running, two pending and one worker
    // spawns two.
    while (impl_->workers.size() <
           std::min<std::size_t>(static_cast<std::size_t>(impl_->effectiveLimit()),
                                 impl_->running.size() + impl_->pending.size())) {
      impl_->spawnIfNeeded();
    }
  }
  // notify_all, since several waiting workers may now be allowed to run.
  impl_->workCv.notify_all();
}

std::size_t OperationQueue::pendingCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pending.size();
}

std::size_t OperationQueue::runningCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->running.size();
}

// The returned handle is dropped, so this work cannot be cancelled on its own or waited on singly.
void dispatchGlobal(std::function<void()> work) { OperationQueue::global().add(std::move(work)); }

}  // namespace pf
