/*
 * Recognises a run of taps. Each touch end counts a tap, and reaching the required count ends the
 * gesture. Moving more than 10 points from the start fails it, and so does a next touch that comes
 * late. wait_ serves as a token for the pending 0.35 s timer: new touches, new timers and reset
 * all bump it, so a stale timer finds a mismatch and does nothing.
 */
#include "platform/ui/tap_gesture.h"

#include <cmath>

#include "platform/core/run_loop.h"

namespace pf {

std::shared_ptr<TapGesture> TapGesture::create(int tapsRequired) {
  return std::shared_ptr<TapGesture>(new TapGesture(tapsRequired));
}

void TapGesture::touchesBegan(const Touch& t) {
  if (state() != GestureState::Possible) return;
  ++wait_;  // a pending time-out no longer applies
  if (taps_ > 0 && t.timestamp - lastUp_ > 0.35) setState(GestureState::Failed);
}

void TapGesture::touchesMoved(const Touch& t) {
  if (state() != GestureState::Possible) return;
  if (std::hypot(t.location.x - t.startLocation.x, t.location.y - t.startLocation.y) > 10)
    setState(GestureState::Failed);
}

void TapGesture::touchesEnded(const Touch& t) {
  if (state() != GestureState::Possible) return;
  ++taps_;
  lastUp_ = t.timestamp;
  if (taps_ >= tapsRequired_) {
    setState(GestureState::Ended);
    return;
  }
  // Waits for the next tap; without one in time the gesture fails.
  unsigned token = ++wait_;
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  // The timer holds only a weak reference. If the recognizer is freed first, lock() yields null
  // and the callback returns.
  after(0.35, [weak, token] {
    auto self = std::static_pointer_cast<TapGesture>(weak.lock());
    if (!self || self->wait_ != token || self->state() != GestureState::Possible) return;
    self->setState(GestureState::Failed);
    self->reset();
  });
}

void TapGesture::reset() {
  taps_ = 0;
  ++wait_;
}

}  // namespace pf
