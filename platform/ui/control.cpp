/*
 * Stores target records, each with an event mask, an action and an optional weak owner. The touch
 * handlers turn a touch sequence into ControlEvent bits, and sendActionsForControlEvents runs the
 * matching actions in the order they were added, then prunes those whose owner has expired. The
 * enabled, selected and highlighted flags combine into state(), and each real change calls
 * stateDidChange() so subclasses can refresh.
 */
#include "platform/ui/control.h"

#include <algorithm>

namespace pf {

bool isEmptyOwner(const std::weak_ptr<void>& owner) {
  std::weak_ptr<void> none;
  // Equivalence under owner_before with an empty weak_ptr means no object was ever assigned. An
  // expired pointer still refers to its control block, so it compares as different and counts as
  // owned.
  return !owner.owner_before(none) && !none.owner_before(owner);
}

void Control::addTarget(std::weak_ptr<void> owner, Action action, unsigned events) {
  bool owned = !isEmptyOwner(owner);
  targets_.push_back({owned, std::move(owner), std::move(action), events});
}

void Control::addTarget(std::weak_ptr<void> owner, std::function<void()> action, unsigned events) {
  addTarget(std::move(owner), [a = std::move(action)](Control&) { a(); }, events);
}

void Control::addTarget(std::function<void()> action, unsigned events) {
  targets_.push_back({false, {}, [a = std::move(action)](Control&) { a(); }, events});
}

void Control::removeTargets(const std::weak_ptr<void>& owner, unsigned events) {
  for (auto& t : targets_)
    if (t.owned && !t.owner.owner_before(owner) && !owner.owner_before(t.owner)) t.events &= ~events;
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return t.events == 0; }),
                 targets_.end());
}

std::size_t Control::targetCount(unsigned events) const {
  return static_cast<std::size_t>(std::count_if(targets_.begin(), targets_.end(), [&](const Target& t) {
    // An owned target whose owner has expired is not counted, although it stays stored until the
    // next send prunes it.
    return (t.events & events) && (!t.owned || !t.owner.expired());
  }));
}

void Control::sendActionsForControlEvents(unsigned events) {
  // Keeps the control alive while actions run, in case an action removes the control from its last
  // owner.
  auto keep = self();
  // Iterates a copy, so actions that add or remove targets do not disturb the loop; targets added
  // during a send are not run by it.
  auto list = targets_;
  for (auto& t : list) {
    if (!(t.events & events)) continue;
    if (t.owned) {
      // The locked owner stays alive for the duration of the action.
      auto o = t.owner.lock();
      if (!o) continue;
      t.action(*this);
    } else {
      t.action(*this);
    }
  }
  // Expired owned targets are removed only after all actions have run.
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return t.owned && t.owner.expired(); }),
                 targets_.end());
}

void Control::setEnabled(bool on) {
  // A redraw is requested even when the flag does not change.
  setNeedsDisplay();
  if (enabled_ == on) return;
  enabled_ = on;
  // A disabled control cannot stay highlighted.
  if (!on) highlighted_ = false;
  stateDidChange();
}

void Control::setSelected(bool on) {
  setNeedsDisplay();
  if (selected_ == on) return;
  selected_ = on;
  stateDidChange();
}

void Control::setHighlighted(bool on) {
  setNeedsDisplay();
  if (highlighted_ == on) return;
  highlighted_ = on;
  stateDidChange();
}

unsigned Control::state() const {
  unsigned s = ControlState::Normal;
  if (highlighted_) s |= ControlState::Highlighted;
  if (!enabled_) s |= ControlState::Disabled;
  if (selected_) s |= ControlState::Selected;
  return s;
}

std::shared_ptr<View> Control::hitTest(Point p) {
  // Returning null lets touches on a disabled control reach the views behind it.
  if (!enabled_) return nullptr;
  return View::hitTest(p);
}

bool Control::insideWithSlop(const Touch& t) const {
  // The phone keeps a touch "inside" up to 70 points beyond the bounds.
  return bounds().insetBy(-70, -70).contains(t.locationInView(this));
}

void Control::touchesBegan(const std::vector<Touch>& touches) {
  if (touches.empty() || !enabled_) return;
  const Touch& t = touches.front();
  tracking_ = beginTracking(t);
  touchInside_ = true;
  setHighlighted(true);
  // A second or later tap adds TouchDownRepeat to TouchDown.
  sendActionsForControlEvents(t.tapCount > 1 ? (ControlEvent::TouchDown | ControlEvent::TouchDownRepeat)
                                             : ControlEvent::TouchDown);
}

void Control::touchesMoved(const std::vector<Touch>& touches) {
  if (touches.empty() || !enabled_) return;
  const Touch& t = touches.front();
  bool inside = insideWithSlop(t);
  if (tracking_) tracking_ = continueTracking(t);
  unsigned ev = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
  // Enter and Exit are added only when crossing the slop boundary; moving from inside to outside
  // sends TouchDragOutside|TouchDragExit.
  if (inside != touchInside_) ev |= inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
  touchInside_ = inside;
  setHighlighted(inside);
  sendActionsForControlEvents(ev);
}

void Control::touchesEnded(const std::vector<Touch>& touches) {
  if (touches.empty()) return;
  const Touch& t = touches.front();
  bool inside = insideWithSlop(t);
  if (tracking_) endTracking(t);
  tracking_ = false;
  touchInside_ = false;
  setHighlighted(false);
  // If the control was disabled during the touch, its state is still reset but no touch-up event
  // is sent.
  if (enabled_) sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const std::vector<Touch>&) {
  if (tracking_) cancelTracking();
  tracking_ = false;
  touchInside_ = false;
  setHighlighted(false);
  // TouchCancel is sent whether or not the control is enabled.
  sendActionsForControlEvents(ControlEvent::TouchCancel);
}

}  // namespace pf
