/*
 * Base state machine for gesture recognisers. The window feeds touches through the handle methods,
 * which update the tracked touches and last location before calling the subclass hooks, and
 * subclasses move state through setState. setState asks the delegate before leaving Possible,
 * reports the recognition to the window and fires targets. Once no touch remains and the state is
 * final, the recogniser goes back to Possible and calls reset. Methods that may run outside
 * callbacks hold shared_from_this, so the object must be owned by a shared_ptr.
 */
#include "platform/ui/gesture_recognizer.h"

#include <algorithm>

#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace pf {

void GestureRecognizer::addTarget(std::weak_ptr<void> owner, Action action) {
  targets_.push_back({true, std::move(owner), std::move(action)});
}

void GestureRecognizer::addTarget(Action action) { targets_.push_back({false, {}, std::move(action)}); }

void GestureRecognizer::removeTargets(const std::weak_ptr<void>& owner) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [&](const Target& t) {
                                  // Two weak pointers count as the same owner when neither orders
                                  // before the other. This matches by control block, even after
                                  // the owner has expired.
                                  return t.owned && !t.owner.owner_before(owner) && !owner.owner_before(t.owner);
                                }),
                 targets_.end());
}

void GestureRecognizer::fire() {
  auto keep = shared_from_this();
  // Loops over a copy, so an action that adds or removes targets does not disturb the loop. A
  // target removed during the loop still runs this time.
  auto list = targets_;
  for (auto& t : list) {
    if (t.owned) {
      auto o = t.owner.lock();
      if (!o) continue;
      t.action(*this);
    } else {
      t.action(*this);
    }
  }
  // Targets whose owner has expired are pruned only after all actions have run.
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [](const Target& t) { return t.owned && t.owner.expired(); }),
                 targets_.end());
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!enabled) {
    // Holds itself because firing the Cancelled actions may drop the last outside reference.
    auto keep = shared_from_this();
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
      state_ = GestureState::Cancelled;
      fire();
    }
    resetAll();
  }
}

void GestureRecognizer::detach() {
  view_.reset();
  resetAll();
}

void GestureRecognizer::resetAll() {
  touches_.clear();
  ++epoch_;  // the window stops feeding touches it attached before
  state_ = GestureState::Possible;
  reset();
}

void GestureRecognizer::resetIfDone() {
  // Waits for the last touch to lift, so a finished gesture is not reset while fingers are still
  // down.
  if (!touches_.empty()) return;
  if (state_ == GestureState::Ended || state_ == GestureState::Cancelled || state_ == GestureState::Failed) {
    state_ = GestureState::Possible;
    reset();
  }
}

bool GestureRecognizer::isTracking(int touchId) const {
  return std::any_of(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.id == touchId; });
}

void GestureRecognizer::handleBegan(const Touch& t) {
  window_ = t.window;
  touches_.push_back(t);
  lastLocation_ = t.location;
  touchesBegan(t);
}

void GestureRecognizer::handleMoved(const Touch& t) {
  for (auto& x : touches_)
    if (x.id == t.id) x = t;
  lastLocation_ = t.location;
  touchesMoved(t);
}

void GestureRecognizer::handleEnded(const Touch& t) {
  auto keep = shared_from_this();
  for (auto& x : touches_)
    if (x.id == t.id) x = t;
  lastLocation_ = t.location;
  touchesEnded(t);
  // The touch is removed only after the subclass hook, so touchesEnded still sees it in touches().
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(), [&](const Touch& x) { return x.id == t.id; }),
                 touches_.end());
  resetIfDone();
}

void GestureRecognizer::handleCancelled(const Touch& t) {
  auto keep = shared_from_this();
  touchesCancelled(t);
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(), [&](const Touch& x) { return x.id == t.id; }),
                 touches_.end());
  resetIfDone();
}

void GestureRecognizer::touchesCancelled(const Touch&) {
  if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
  else if (state_ == GestureState::Possible) setState(GestureState::Failed);
}

bool GestureRecognizer::canRunWith(GestureRecognizer& other) {
  if (auto d = delegate(); d && d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(*this, other))
    return true;
  if (auto d = other.delegate(); d && d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(other, *this))
    return true;
  return false;
}

void GestureRecognizer::setState(GestureState s) {
  auto keep = shared_from_this();
  // Only a move from Possible to Began or Ended asks the delegate and tells the window. If the
  // delegate refuses, the move becomes Failed.
  bool leavingPossible = state_ == GestureState::Possible && (s == GestureState::Began || s == GestureState::Ended);
  if (leavingPossible) {
    if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) s = GestureState::Failed;
  }
  state_ = s;
  if (leavingPossible && s != GestureState::Failed) {
    if (auto w = window_.lock()) w->recognizerDidRecognize(*this);
    // The window's handling can change this recogniser's state. If it did, nothing is fired for s.
    if (state_ != s) return;  // cancelled meanwhile
  }
  // For example, a discrete tap fires only on Ended, while a continuous pan fires on Began,
  // Changed, Ended and Cancelled. Neither fires on Failed.
  bool fires = isDiscrete() ? s == GestureState::Ended
                            : (s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended ||
                               s == GestureState::Cancelled);
  if (fires) fire();
  resetIfDone();
}

Point GestureRecognizer::centroid() const {
  if (touches_.empty()) return lastLocation_;
  Point c;
  for (auto& t : touches_) {
    c.x += t.location.x;
    c.y += t.location.y;
  }
  // The mean of the touches that are down: touches at (0,0) and (10,20) give (5,10).
  return {c.x / touches_.size(), c.y / touches_.size()};
}

Point GestureRecognizer::locationInView(const View* v) const {
  Point p = centroid();
  return v ? v->convertPointFrom(p, nullptr) : p;
}

}  // namespace pf
