// The one source of time. Nothing in the app or the platform reads the system time directly.
// Tests install a ManualClock and advance it (usually through RunLoop::runFor).
// Any thread may read the clock; install/reset only while no other thread uses it.
#pragma once

#include <memory>

namespace pf {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;        // seconds since 1970
  virtual double monotonic() const = 0;  // seconds since an arbitrary fixed point
  virtual bool isManual() const { return false; }

  static Clock& current();
  static std::shared_ptr<Clock> currentShared();  // to restore it after a test's own clock
  static void install(std::shared_ptr<Clock> clock);
  static void reset();  // back to the real clock
};

class SystemClock : public Clock {
 public:
  double now() const override;
  double monotonic() const override;
};

// Moves only when told to. Thread-safe. Its monotonic time never goes back: advance() ignores
// negative steps, and set() moves only the wall time.
class ManualClock : public Clock {
 public:
  explicit ManualClock(double start = 1700000000.0);
  double now() const override;
  double monotonic() const override;
  bool isManual() const override { return true; }
  void advance(double seconds);
  void advanceTo(double monotonic);  // exact landing for runFor; never backwards
  void set(double secondsSince1970);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

inline double now() { return Clock::current().now(); }
inline double monotonicNow() { return Clock::current().monotonic(); }

}  // namespace pf
