// The stream's pause words, frame stepping and the network caching phases, under one lock.
//
// The read thread (caching), the event loop (the user's pause toggle, seeks, steps) and the
// decoders (reading paused, ending a step) meet here; starting or ending a caching phase,
// toggling the pause and stepping are each one step under the lock, so a user's pause can never
// be lifted by a caching phase that ends at the same moment.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace ovd {

class NetworkCaching {
 public:
  static constexpr int kLowPackets = 3;     // a phase starts at this many packets or fewer
  static constexpr int kFullPackets = 96;   // and ends beyond this many

  struct Hooks {
    std::function<void(int type, int param)> report;  // NP_CACHE, NP_CACHEPERCENT
    std::function<void()> streamToggled;  // runs inside the toggle, before paused flips (clocks)
    std::function<void()> wakeDecoders;   // after a resume
  };

  explicit NetworkCaching(Hooks hooks) : hooks_(std::move(hooks)) {}

  void setEnabled(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }

  // A playback starts paused and waits for the user's start.
  void startPaused();
  // The caching check on the monitored queue's packet count.
  void check(int packets, long long framesDecoded, bool endOfStream, bool seekPending);
  void start();
  void end();
  // The user's pause toggle: flips the user-paused flag and, outside a caching phase, the
  // stream's pause, which also ends a step. Returns the previous user-paused flag.
  int userToggle();
  // The stream's own pause toggle.
  void toggle();
  // A step to the next picture: the playback counts as paused by the user from here on (true
  // when it did not before), and a paused stream runs until the next picture is shown.
  bool stepStart();
  // A picture was shown: a stream that was stepping pauses again.
  void pictureShown();
  bool stepping() const { return stepping_.load(); }

  bool paused() const { return paused_.load(); }
  bool userPaused() const { return userPaused_.load(); }
  bool caching() const { return caching_.load(); }
  int lastPercent() const { return lastPercent_.load(); }

 private:
  void startLocked();
  void endLocked();
  void toggleLocked();

  Hooks hooks_;
  std::mutex mu_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> userPaused_{false};
  std::atomic<bool> caching_{false};
  std::atomic<bool> underrun_{false};
  std::atomic<bool> stepping_{false};
  std::atomic<int> lastPercent_{0};
};

}  // namespace ovd
