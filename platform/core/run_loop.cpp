#include "platform/core/run_loop.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"

namespace pf {

namespace detail {
extern std::atomic<void (*)()> clockMovedHook;
}

namespace {

using TimerKey = std::pair<double, std::uint64_t>;  // due time, scheduling order
constexpr double kMinRepeat = 1e-4;                  // a zero-interval repeating timer would spin
// The longest single wait; an idle loop wakes this seldom (waits end early on any work).
constexpr double kLongestWait = 3600;

std::atomic<RunLoop*> g_main{nullptr};

template <class F>
void runGuarded(F&& f, const char* what) {
  try {
    f();
  } catch (const std::exception& e) {
    log::error(std::string("uncaught exception in a ") + what + ": " + e.what());
  } catch (...) {
    log::error(std::string("uncaught exception in a ") + what);
  }
}

}  // namespace

struct RunLoop::Impl {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;
  std::map<TimerKey, std::shared_ptr<Timer>> timers;
  std::atomic<std::thread::id> owner;
  std::uint64_t nextSeq = 1;
  std::uint64_t wakes = 0;  // bumped by anything a waiting loop should look at
  std::uint64_t wakeCount() {
    std::lock_guard lock(mutex);
    return wakes;
  }
  std::atomic<std::uint64_t> generation{0};  // bumped by resetMain()
  bool stopRequested = false;

  // Caller holds the mutex.
  void insertTimer(const std::shared_ptr<Timer>& t, double due) {
    t->next_ = due;
    t->seq_ = nextSeq++;
    timers.emplace(TimerKey{due, t->seq_}, t);
    ++wakes;
    cv.notify_all();
  }

  // Caller holds the mutex. Returns the loop's reference so that it dies outside the lock.
  std::shared_ptr<Timer> unscheduleTimer(Timer* t) {
    if (t->seq_ == 0) return nullptr;
    std::shared_ptr<Timer> held;
    auto it = timers.find(TimerKey{t->next_, t->seq_});
    if (it != timers.end() && it->second.get() == t) {
      held = std::move(it->second);
      timers.erase(it);
    }
    t->seq_ = 0;
    return held;
  }

  void wake() {
    std::lock_guard lock(mutex);
    ++wakes;
    cv.notify_all();
  }

  bool runPosted() {
    std::size_t n;
    {
      std::lock_guard lock(mutex);
      n = tasks.size();
    }
    bool ran = false;
    // Only what was posted before this turn: a task that posts again runs next turn.
    while (n-- > 0) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex);
        if (tasks.empty()) break;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      ran = true;
      if (task) runGuarded(task, "main-loop task");
    }
    return ran;
  }

  bool runDueTimers() {
    double now = Clock::current().monotonic();
    std::vector<std::pair<double, std::shared_ptr<Timer>>> due;
    {
      std::lock_guard lock(mutex);
      while (!timers.empty() && timers.begin()->first.first <= now) {
        auto it = timers.begin();
        it->second->seq_ = 0;
        due.emplace_back(it->first.first, std::move(it->second));
        timers.erase(it);
      }
    }
    std::uint64_t gen = generation.load();
    for (auto& [planned, t] : due) {
      // A callback that reset the loop dropped the rest of this batch too.
      if (generation.load() != gen) {
        t->invalidate();
        continue;
      }
      if (t->isValid()) t->runCallback(true, planned);
    }
    return !due.empty();
  }

  bool turn() {
    bool ran = runPosted();
    ran = runDueTimers() || ran;
    return ran;
  }

  double nextDue() {
    std::lock_guard lock(mutex);
    return timers.empty() ? std::numeric_limits<double>::infinity() : timers.begin()->first.first;
  }

  // Waits until something is posted, wake() is called, the clock moves, a timer may be due (real
  // clock), stop() is called (run() only) or the deadline passes. Never wakes on its own otherwise: an idle
  // loop sleeps.
  // Only run() (no deadline) ends on stop(): a stop meant for run() and left pending must not
  // keep a runUntil() from sleeping.
  // `lookedAt` is wakeCount() as read before the caller last looked at its predicate: a wake
  // that came after that look ends the wait at once instead of being taken for one already seen.
  void waitForWork(bool manual, double monoDeadline,
                   std::chrono::steady_clock::time_point realDeadline, bool hasDeadline,
                   std::optional<std::uint64_t> lookedAt = std::nullopt) {
    std::unique_lock lock(mutex);
    bool stops = !hasDeadline;
    if (!tasks.empty() || (stops && stopRequested)) return;
    std::uint64_t seen = lookedAt.value_or(wakes);
    auto ready = [&] { return !tasks.empty() || (stops && stopRequested) || wakes != seen; };
    if (manual) {
      // Manual time moves only when someone moves it, which wakes us through the clock's hook.
      if (hasDeadline) cv.wait_until(lock, realDeadline, ready);
      else cv.wait(lock, ready);
      return;
    }
    double until = timers.empty() ? std::numeric_limits<double>::infinity()
                                  : timers.begin()->first.first;
    if (hasDeadline) until = std::min(until, monoDeadline);
    if (std::isinf(until)) {
      cv.wait(lock, ready);
      return;
    }
    double wait = until - Clock::current().monotonic();
    if (wait <= 0) return;
    cv.wait_for(lock, std::chrono::duration<double>(std::min(wait, kLongestWait)), ready);
  }
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
  static RunLoop* loop = [] {
    // Never destroyed: worker threads may still post to it while the process exits.
    auto* l = new RunLoop();
    l->impl_->owner = std::this_thread::get_id();
    detail::clockMovedHook = [] {
      if (auto* m = g_main.load()) m->impl_->wake();
    };
    g_main = l;
    return l;
  }();
  return *loop;
}

void RunLoop::resetMain() {
  RunLoop& loop = main();
  Impl& im = *loop.impl_;
  std::deque<std::function<void()>> tasks;
  std::map<TimerKey, std::shared_ptr<Timer>> timers;
  {
    std::lock_guard lock(im.mutex);
    tasks.swap(im.tasks);
    timers.swap(im.timers);
    for (auto& [key, t] : timers) t->seq_ = 0;
    im.owner = std::this_thread::get_id();
    im.generation.fetch_add(1);
    im.stopRequested = false;
    ++im.wakes;
    im.cv.notify_all();
  }
  for (auto& [key, t] : timers) t->invalidate();
  // Dropped tasks and timers are destroyed here, outside the lock: their captures may post.
}

bool RunLoop::isCurrentThread() const { return impl_->owner.load() == std::this_thread::get_id(); }

void RunLoop::post(std::function<void()> task) {
  std::lock_guard lock(impl_->mutex);
  impl_->tasks.push_back(std::move(task));
  ++impl_->wakes;
  impl_->cv.notify_all();
}

void RunLoop::wake() { impl_->wake(); }

void RunLoop::postDelayed(double seconds, std::function<void()> task) {
  Timer::schedule(seconds, false, [task = std::move(task)](Timer&) { task(); });
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double seconds) {
  bool manual = Clock::current().isManual();
  if (!(seconds >= 0)) seconds = 0;
  double monoDeadline = Clock::current().monotonic() + seconds;
  auto realDeadline = std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(std::min(seconds, 1e7)));
  for (;;) {
    if (pred()) return true;
    bool ran = impl_->turn();
    const std::uint64_t lookedAt = impl_->wakeCount();
    if (pred()) return true;
    bool expired = manual ? std::chrono::steady_clock::now() >= realDeadline
                          : Clock::current().monotonic() >= monoDeadline;
    if (expired) return false;
    if (!ran) impl_->waitForWork(manual, monoDeadline, realDeadline, true, lookedAt);
  }
}

void RunLoop::runFor(double seconds) {
  auto* clock = dynamic_cast<ManualClock*>(&Clock::current());
  if (!clock) {
    runUntil([] { return false; }, seconds);
    return;
  }
  if (!(seconds >= 0)) seconds = 0;
  double end = clock->monotonic() + seconds;
  for (;;) {
    while (impl_->turn()) {
    }
    double next = impl_->nextDue();
    if (next <= end) {
      clock->advanceTo(next);
      continue;
    }
    clock->advanceTo(end);
    while (impl_->turn()) {
    }
    if (impl_->nextDue() > end) return;
  }
}

bool RunLoop::runOnce() { return impl_->turn(); }

void RunLoop::run() {
  bool manual = Clock::current().isManual();
  for (;;) {
    {
      std::lock_guard lock(impl_->mutex);
      if (impl_->stopRequested) {
        impl_->stopRequested = false;
        return;
      }
    }
    if (!impl_->turn()) impl_->waitForWork(manual, 0, {}, false);
  }
}

void RunLoop::stop() {
  std::lock_guard lock(impl_->mutex);
  impl_->stopRequested = true;
  impl_->cv.notify_all();
}

// ---- Timer

Timer::Timer(double interval, bool repeats, std::function<void(Timer&)> fire)
    : interval_(interval), repeats_(repeats), fire_(std::move(fire)) {}

std::shared_ptr<Timer> Timer::schedule(double interval, bool repeats,
                                       std::function<void(Timer&)> fire) {
  if (!(interval >= 0)) interval = 0;
  if (repeats && interval < kMinRepeat) interval = kMinRepeat;
  std::shared_ptr<Timer> t(new Timer(interval, repeats, std::move(fire)));
  RunLoop::Impl& im = *RunLoop::main().impl_;
  std::lock_guard lock(im.mutex);
  im.insertTimer(t, Clock::current().monotonic() + interval);
  return t;
}

void Timer::invalidate() {
  if (!valid_.exchange(false)) return;
  RunLoop::Impl& im = *RunLoop::main().impl_;
  std::shared_ptr<Timer> held;
  std::function<void(Timer&)> dropped;
  {
    std::lock_guard lock(im.mutex);
    held = im.unscheduleTimer(this);
    // Inside its own callback the function is still running: it is dropped when it returns.
    if (firing_ == 0) dropped = std::move(fire_);
  }
  // `held` may be the last reference to this timer: nothing touches members after this point.
}

bool Timer::isValid() const { return valid_.load(); }

double Timer::fireTime() const {
  RunLoop::Impl& im = *RunLoop::main().impl_;
  std::lock_guard lock(im.mutex);
  return next_;
}

void Timer::fire() {
  if (!isValid()) return;
  runCallback(false, 0);
}

void Timer::runCallback(bool fromLoop, double planned) {
  auto self = shared_from_this();  // keeps it alive through an invalidate in the callback
  RunLoop::Impl& im = *RunLoop::main().impl_;
  std::uint64_t gen = im.generation.load();
  {
    std::lock_guard lock(im.mutex);
    ++firing_;
  }
  runGuarded([&] { fire_(*this); }, "timer");
  std::function<void(Timer&)> dropped;
  {
    std::lock_guard lock(im.mutex);
    --firing_;
    if (fromLoop && im.generation.load() != gen) valid_ = false;  // the loop was reset meanwhile
    if (valid_) {
      if (!repeats_) {
        valid_ = false;
        im.unscheduleTimer(this);  // a manual fire() of a one-shot that is still scheduled
      } else if (fromLoop && seq_ == 0) {
        double now = Clock::current().monotonic();
        double next = planned + interval_;
        if (next <= now) next = planned + std::ceil((now - planned) / interval_) * interval_;
        if (next <= now) next += interval_;
        im.insertTimer(self, next);
      }
    }
    if (!valid_ && firing_ == 0) dropped = std::move(fire_);
  }
}

// ---- free functions

bool isMainThread() {
  RunLoop* loop = g_main.load();
  return loop && loop->isCurrentThread();
}

void onMain(std::function<void()> task) { RunLoop::main().post(std::move(task)); }

void wakeMain() {
  if (auto* loop = g_main.load()) loop->wake();
}

namespace {
struct SyncWait {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
};
// Signals the waiter when the task is gone, run or dropped.
struct SyncSignal {
  std::shared_ptr<SyncWait> wait;
  ~SyncSignal() {
    std::lock_guard lock(wait->mutex);
    wait->done = true;
    wait->cv.notify_all();
  }
};
}  // namespace

void onMainSync(std::function<void()> task) {
  RunLoop& loop = RunLoop::main();
  if (loop.isCurrentThread()) {
    task();
    return;
  }
  auto wait = std::make_shared<SyncWait>();
  {
    auto signal = std::make_shared<SyncSignal>();
    signal->wait = wait;
    loop.post([task = std::move(task), signal]() { task(); });
  }
  std::unique_lock lock(wait->mutex);
  wait->cv.wait(lock, [&] { return wait->done; });
}

void after(double seconds, std::function<void()> task) {
  RunLoop::main().postDelayed(seconds, std::move(task));
}

}  // namespace pf
