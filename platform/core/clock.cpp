#include "platform/core/clock.h"

#include <time.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace pf {

namespace detail {
// The run loop registers this so that a manual clock moved from another thread wakes it.
std::atomic<void (*)()> clockMovedHook{nullptr};
}  // namespace detail

namespace {

double readClock(clockid_t id) {
  timespec ts{};
  ::clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Installed {
  std::mutex mutex;
  std::shared_ptr<Clock> clock;
  // Replaced clocks are kept: a thread may still hold the reference current() gave it.
  std::vector<std::shared_ptr<Clock>> retired;
  std::atomic<Clock*> raw{nullptr};
};

Installed& installed() {
  static Installed* it = [] {
    auto* i = new Installed;
    i->clock = std::make_shared<SystemClock>();
    i->raw = i->clock.get();
    return i;
  }();
  return *it;
}

void notifyMoved() {
  if (auto hook = detail::clockMovedHook.load()) hook();
}

}  // namespace

double SystemClock::now() const { return readClock(CLOCK_REALTIME); }
double SystemClock::monotonic() const { return readClock(CLOCK_MONOTONIC); }

Clock& Clock::current() { return *installed().raw.load(std::memory_order_acquire); }

std::shared_ptr<Clock> Clock::currentShared() {
  auto& in = installed();
  std::lock_guard lock(in.mutex);
  return in.clock;
}

void Clock::install(std::shared_ptr<Clock> clock) {
  if (!clock) clock = std::make_shared<SystemClock>();
  auto& in = installed();
  {
    std::lock_guard lock(in.mutex);
    if (in.clock == clock) return;
    in.retired.push_back(in.clock);
    // Keep the list short: a clock replaced long ago is no longer referenced by anyone.
    if (in.retired.size() > 64) in.retired.erase(in.retired.begin());
    in.clock = std::move(clock);
    in.raw.store(in.clock.get(), std::memory_order_release);
  }
  notifyMoved();
}

void Clock::reset() { install(std::make_shared<SystemClock>()); }

struct ManualClock::State {
  mutable std::mutex mutex;
  double wall = 0;
  double mono = 0;
};

ManualClock::ManualClock(double start) : state_(std::make_shared<State>()) {
  state_->wall = start;
  state_->mono = 1000.0;  // any fixed point; away from 0 so that "0" never looks like a time
}

double ManualClock::now() const {
  std::lock_guard lock(state_->mutex);
  return state_->wall;
}

double ManualClock::monotonic() const {
  std::lock_guard lock(state_->mutex);
  return state_->mono;
}

void ManualClock::advance(double seconds) {
  if (!(seconds > 0)) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->wall += seconds;
    state_->mono += seconds;
  }
  notifyMoved();
}

void ManualClock::advanceTo(double monotonic) {
  {
    std::lock_guard lock(state_->mutex);
    if (!(monotonic > state_->mono)) return;
    state_->wall += monotonic - state_->mono;
    state_->mono = monotonic;
  }
  notifyMoved();
}

void ManualClock::set(double secondsSince1970) {
  {
    std::lock_guard lock(state_->mutex);
    state_->wall = secondsSince1970;
  }
  notifyMoved();
}

}  // namespace pf
