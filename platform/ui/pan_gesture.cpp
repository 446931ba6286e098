/*
 * Turns one finger's touches into a drag, keeping three window points: the origin that translation
 * 0 refers to, and the last two samples with their timestamps. The state goes from Possible to
 * Began once the finger is 10 points from where it went down, to Changed on each later move, and
 * to Ended on lift; a lift before it began fails. Translation and velocity are worked out in
 * window space and then turned into a view's coordinates.
 */
#include "platform/ui/pan_gesture.h"

#include <cmath>

#include "platform/ui/view.h"

namespace pf {

std::shared_ptr<PanGesture> PanGesture::create() { return std::shared_ptr<PanGesture>(new PanGesture()); }

void PanGesture::touchesBegan(const Touch& t) {
  // A second finger going down does not move the origin or samples.
  if (numberOfTouches() > 1) return;
  origin_ = t.location;
  last_ = prev_ = t.location;
  lastTime_ = prevTime_ = t.timestamp;
}

void PanGesture::touchesMoved(const Touch& t) {
  // Shifting the last sample to prev keeps exactly two samples for `velocityInView`.
  prev_ = last_;
  prevTime_ = lastTime_;
  last_ = t.location;
  lastTime_ = t.timestamp;
  if (state() == GestureState::Possible) {
    // Distance is measured from the touch's own start point; a move of (6, 8) is exactly 10 and
    // begins the gesture.
    if (std::hypot(t.location.x - t.startLocation.x, t.location.y - t.startLocation.y) >= kHysteresis)
      setState(GestureState::Began);
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void PanGesture::touchesEnded(const Touch& t) {
  // A finger that rested before lifting has no speed left, whatever its last move was.
  if (t.location != last_ || t.timestamp - lastTime_ > kRestTime) {
    prev_ = last_;
    prevTime_ = lastTime_;
    last_ = t.location;
    lastTime_ = t.timestamp;
  }
  if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
  else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void PanGesture::reset() {
  // Clears every sample so the next gesture cannot start from old points.
  origin_ = last_ = prev_ = {};
  lastTime_ = prevTime_ = 0;
}

// A window-space vector expressed in a view's coordinates: only scale and rotation apply.
Point PanGesture::vectorIn(const View* view, Point w) const {
  if (!view) return w;
  // Converting both the window origin and the vector's end, then subtracting, cancels the view's
  // offset and leaves only scale and rotation.
  Point a = view->convertPointFrom({0, 0}, nullptr), b = view->convertPointFrom(w, nullptr);
  return {b.x - a.x, b.y - a.y};
}

Point PanGesture::windowVectorFrom(const View* view, Point v) const {
  if (!view) return v;
  Point a = view->convertPointTo({0, 0}, nullptr), b = view->convertPointTo(v, nullptr);
  return {b.x - a.x, b.y - a.y};
}

Point PanGesture::translationInView(const View* view) const {
  return vectorIn(view, {last_.x - origin_.x, last_.y - origin_.y});
}

void PanGesture::setTranslation(Point translation, const View* view) {
  Point w = windowVectorFrom(view, translation);
  // The origin is moved so that translation in `view` now equals `translation`; passing (0, 0)
  // puts the origin at the last sample.
  origin_ = {last_.x - w.x, last_.y - w.y};
}

Point PanGesture::velocityInView(const View* view) const {
  double dt = lastTime_ - prevTime_;
  // `!(dt > 0)` also rejects NaN, and a zero time gap returns zero instead of dividing by it.
  if (!(dt > 0)) return {0, 0};
  return vectorIn(view, {(last_.x - prev_.x) / dt, (last_.y - prev_.y) / dt});
}

}  // namespace pf
