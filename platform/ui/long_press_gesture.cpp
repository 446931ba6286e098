/*
 * Uses timer_ as a token counter. touchesBegan schedules a check on the platform clock tagged with
 * the current token. Moving too far, lifting and reset each bump the token, so a pending check
 * finds a newer value and does nothing.
 */
#include "platform/ui/long_press_gesture.h"

#include <cmath>

#include "platform/core/run_loop.h"

namespace pf {

std::shared_ptr<LongPressGesture> LongPressGesture::create(double minimumPressDuration) {
  return std::shared_ptr<LongPressGesture>(new LongPressGesture(minimumPressDuration));
}

void LongPressGesture::touchesBegan(const Touch&) {
  // Only a single touch that arrives while the gesture is Possible arms the timer.
  if (state() != GestureState::Possible || numberOfTouches() != 1) return;
  unsigned token = ++timer_;
  // A weak reference, so a pending check never keeps the recognizer alive.
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  after(minimum_, [weak, token] {
    auto self = std::static_pointer_cast<LongPressGesture>(weak.lock());
    // Skips a check that is stale, whose recognizer is gone, or whose recognizer is disabled.
    if (!self || self->timer_ != token || !self->isEnabled()) return;
    if (self->state() == GestureState::Possible && self->numberOfTouches() > 0) self->setState(GestureState::Began);
  });
}

void LongPressGesture::touchesMoved(const Touch& t) {
  if (state() == GestureState::Possible) {
    // Distance from where the touch began: a move of (6, 8) is exactly 10, not more, so the
    // gesture stays Possible.
    if (std::hypot(t.location.x - t.startLocation.x, t.location.y - t.startLocation.y) > allowable_) {
      ++timer_;
      setState(GestureState::Failed);
    }
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void LongPressGesture::touchesEnded(const Touch&) {
  // The token is bumped first, so an earlier lift can never be followed by Began.
  ++timer_;
  if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
  else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

}  // namespace pf
