/*
 * Implements the pause and caching state: each public entry takes the one mutex and works through
 * the Locked helpers, which call the hooks while it is held. check drives caching phases from
 * packet counts. Starting a phase pauses a running stream, and ending one resumes it only when the
 * user has not paused.
 */
#include "player/NetworkCaching.h"

#include "player/OstravidEvents.h"

namespace ovd {

void NetworkCaching::startPaused() {
  std::lock_guard lock(mu_);
  paused_ = true;
  userPaused_ = true;
}

void NetworkCaching::toggleLocked() {
  // The hook runs before the flag flips, so it sees the state being left.
  if (hooks_.streamToggled) hooks_.streamToggled();
  paused_ = !paused_;
}

void NetworkCaching::toggle() {
  std::lock_guard lock(mu_);
  toggleLocked();
}

int NetworkCaching::userToggle() {
  std::lock_guard lock(mu_);
  int previous = userPaused_ ? 1 : 0;
  userPaused_ = !userPaused_;
  // During a caching phase only the user's flag changes; endLocked later reads it to decide
  // whether to resume.
  if (!caching_) {
    stepping_ = false;
    toggleLocked();
    if (!paused_ && hooks_.wakeDecoders) hooks_.wakeDecoders();
  }
  return previous;
}

bool NetworkCaching::stepStart() {
  std::lock_guard lock(mu_);
  // A step leaves the stream paused; were the user's flag still clear, the next toggle would
  // report a pause while it resumed the stream.
  bool changed = !userPaused_;
  userPaused_ = true;
  if (paused_) {
    toggleLocked();
    if (hooks_.wakeDecoders) hooks_.wakeDecoders();
  }
  stepping_ = true;
  return changed;
}

void NetworkCaching::pictureShown() {
  // An unlocked fast path for the common case of no step. The flag is read again under the lock,
  // since a step may have ended meanwhile.
  if (!stepping_) return;
  std::lock_guard lock(mu_);
  if (!stepping_) return;
  stepping_ = false;
  if (!paused_) toggleLocked();
}

void NetworkCaching::check(int packets, long long framesDecoded, bool endOfStream,
                           bool seekPending) {
  if (!enabled_) return;
  std::lock_guard lock(mu_);
  if (!caching_) {
    if (packets <= kLowPackets && framesDecoded > 0 && !endOfStream) {
      underrun_ = true;
      startLocked();
    }
    return;
  }
  if (endOfStream) {
    endLocked();
  } else if (packets > kFullPackets) {
    if (!seekPending) {
      underrun_ = false;
      endLocked();
    }
  } else if (underrun_ || seekPending) {
    // For example 48 packets give 48 * 100 / 96 = 50 percent; only a rise over the last value is
    // reported.
    int percent = packets * 100 / kFullPackets;
    if (percent > lastPercent_ && hooks_.report) hooks_.report(NP_CACHEPERCENT, percent);
    lastPercent_ = percent;
  }
}

void NetworkCaching::start() {
  std::lock_guard lock(mu_);
  startLocked();
}

void NetworkCaching::end() {
  std::lock_guard lock(mu_);
  endLocked();
}

void NetworkCaching::startLocked() {
  if (caching_) return;
  caching_ = true;
  if (!paused_) toggleLocked();
  if (hooks_.report) {
    hooks_.report(NP_CACHE, 1);
    hooks_.report(NP_CACHEPERCENT, 0);
  }
  lastPercent_ = 0;
}

void NetworkCaching::endLocked() {
  if (!caching_) return;
  caching_ = false;
  if (paused_ && !userPaused_) {
    toggleLocked();
    if (hooks_.wakeDecoders) hooks_.wakeDecoders();
  }
  if (hooks_.report) {
    hooks_.report(NP_CACHE, 0);
    hooks_.report(NP_CACHEPERCENT, 100);
  }
  lastPercent_ = 100;
}

}  // namespace ovd
