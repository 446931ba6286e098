/*
 * Measures the distance between the first two touches and compares it with a baseline distance.
 * `start_` holds that baseline and `factor_` a multiplier, so scale is the multiplier times the
 * current distance over the baseline. The gesture begins once the distance has changed by 5
 * points, and velocity is the change in scale between successive moves.
 */
#include "platform/ui/pinch_gesture.h"

#include <cmath>

namespace pf {

std::shared_ptr<PinchGesture> PinchGesture::create() { return std::shared_ptr<PinchGesture>(new PinchGesture()); }

double PinchGesture::span() const {
  const auto& t = touches();
  // With fewer than two touches there is no distance; the callers treat 0 as "no reading".
  if (t.size() < 2) return 0;
  return std::hypot(t[0].location.x - t[1].location.x, t[0].location.y - t[1].location.y);
}

double PinchGesture::scale() const {
  if (start_ <= 0) return factor_;
  double s = span();
  // With a baseline of 100 and a distance of 150, scale is 1.5; after `setScale(1)` at 150, the
  // baseline becomes 150 and scale grows again from 1.
  return s > 0 ? factor_ * s / start_ : factor_;
}

void PinchGesture::setScale(double s) {
  factor_ = s;
  double now = span();
  // Without two fingers down only the multiplier changes and the old baseline stays.
  if (now > 0) start_ = now;
}

void PinchGesture::touchesBegan(const Touch& t) {
  // The baseline is set only when the second finger lands, which also restarts the velocity
  // samples.
  if (numberOfTouches() == 2) {
    start_ = span();
    factor_ = 1;
    lastScale_ = 1;
    lastTime_ = t.timestamp;
  }
}

void PinchGesture::touchesMoved(const Touch& t) {
  if (numberOfTouches() < 2 || start_ <= 0) return;
  double s = scale();
  double dt = t.timestamp - lastTime_;
  // When two moves share a timestamp the previous velocity is kept.
  if (dt > 0) velocity_ = (s - lastScale_) / dt;
  lastScale_ = s;
  lastTime_ = t.timestamp;
  if (state() == GestureState::Possible) {
    // The 5-point threshold is on the distance between the fingers, not on the scale.
    if (std::fabs(span() - start_) >= 5) setState(GestureState::Began);
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void PinchGesture::touchesEnded(const Touch&) {
  if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
  else if (state() == GestureState::Possible && numberOfTouches() <= 1) setState(GestureState::Failed);
}

void PinchGesture::reset() {
  start_ = 0;
  factor_ = 1;
  velocity_ = 0;
}

}  // namespace pf
