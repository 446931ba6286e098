// The main run loop, timers and the hand-off to the main thread.
//
// There is one main run loop, owned by the thread that first calls RunLoop::main() (or that
// calls RunLoop::resetMain() in a test). It runs, in this order on each turn: posted tasks in the
// order they were posted, then every timer that is due, earliest first. Timers and delayed calls
// are due by the platform clock's monotonic time. With a ManualClock, runFor() fast-forwards the
// clock from one due timer to the next, so a 60-second poll is tested without sleeping.
//
// post(), onMain() and onMainSync() may be called from any thread; everything else only from the
// main thread. A timer may be invalidated from its own callback (or from any thread). A repeating
// timer is rescheduled from its planned time, not from when it ran, so it does not drift; firings
// missed while the loop was busy are skipped. Tasks dropped by resetMain() are destroyed without
// running (an onMainSync() caller waiting on one is released).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace pf {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  // Scheduled on the main run loop at once. The run loop keeps the timer until it is
  // invalidated (repeating) or has fired (one-shot).
  static std::shared_ptr<Timer> schedule(double interval, bool repeats,
                                         std::function<void(Timer&)> fire);
  void invalidate();
  bool isValid() const;
  double interval() const { return interval_; }
  double fireTime() const;  // monotonic time of the next firing
  void fire();              // fires now, as the phone's timer did; a one-shot is then invalid

 protected:
  Timer(double interval, bool repeats, std::function<void(Timer&)> fire);

 private:
  friend class RunLoop;
  double interval_;
  bool repeats_;
  std::function<void(Timer&)> fire_;
  void runCallback(bool fromLoop, double planned);
  double next_ = 0;
  std::atomic<bool> valid_{true};
  std::uint64_t seq_ = 0;  // its key in the loop's timers; 0 while not scheduled
  int firing_ = 0;         // nesting depth of its callback
};

class RunLoop {
 public:
  static RunLoop& main();
  // For tests: forget every task and timer and bind the main loop to the calling thread.
  static void resetMain();

  bool isCurrentThread() const;

  void post(std::function<void()> task);                   // any thread
  void postDelayed(double seconds, std::function<void()> task);  // main thread
  // Any thread: a waiting runUntil() looks at its predicate again. For state that a predicate
  // watches and another thread changes without posting.
  void wake();

  // Runs turns until pred() holds or `seconds` of the platform clock's monotonic time have
  // passed; returns whether pred() held. With a real clock it waits for work between turns.
  // With a manual clock it only runs what is due and posted, without advancing time, and waits
  // in real time (up to the deadline in real seconds) for other threads' posts. Either way it
  // sleeps between turns until the next timer, a post, wake() or the deadline, and looks at
  // pred() only after each of those: a thread that changes what pred() watches without posting
  // must call wake(). run() has no predicate and sleeps until work too.
  bool runUntil(const std::function<bool()>& pred, double seconds);
  // Runs for `seconds`: with a manual clock, advances it to each due timer in turn, firing them,
  // and ends with the clock `seconds` later; with a real clock, runs the loop in real time.
  void runFor(double seconds);
  // Runs what is posted and due now, without waiting. Returns whether anything ran.
  bool runOnce();
  // Runs until stop() is called (the app's own loop).
  void run();
  void stop();

 private:
  friend class Timer;
  RunLoop();
  struct Impl;
  std::unique_ptr<Impl> impl_;
 public:
  ~RunLoop();
};

bool isMainThread();
void onMain(std::function<void()> task);      // runs on the main loop; never waits
void wakeMain();  // RunLoop::main().wake() from any thread; nothing before the main loop exists
void onMainSync(std::function<void()> task);  // runs at once on the main thread, else waits for it
void after(double seconds, std::function<void()> task);  // main thread: a delayed call

}  // namespace pf
