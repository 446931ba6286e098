/*
 * Recognises a swipe by comparing the touch's current position with where it started, for each
 * direction bit set in direction_. It ends as soon as a move matches, and fails if the touch lifts
 * without matching.
 */
#include "platform/ui/swipe_gesture.h"

#include <cmath>

namespace pf {

std::shared_ptr<SwipeGesture> SwipeGesture::create(unsigned direction) {
  return std::shared_ptr<SwipeGesture>(new SwipeGesture(direction));
}

bool SwipeGesture::matches(const Touch& t) const {
  double dx = t.location.x - t.startLocation.x, dy = t.location.y - t.startLocation.y;
  // The main axis must reach kMinimumDistance and the side axis may stray by at most half of it:
  // dx 60 with dy 25 passes (25 ≤ 30), while dy 31 fails.
  auto along = [](double main, double side) { return main >= kMinimumDistance && std::fabs(side) <= main / 2; };
  return ((direction_ & SwipeDirection::Right) && along(dx, dy)) || ((direction_ & SwipeDirection::Left) && along(-dx, dy)) ||
         ((direction_ & SwipeDirection::Down) && along(dy, dx)) || ((direction_ & SwipeDirection::Up) && along(-dy, dx));
}

void SwipeGesture::touchesMoved(const Touch& t) {
  if (state() == GestureState::Possible && matches(t)) setState(GestureState::Ended);
}

void SwipeGesture::touchesEnded(const Touch& t) {
  if (state() != GestureState::Possible) return;
  setState(matches(t) ? GestureState::Ended : GestureState::Failed);
}

}  // namespace pf
