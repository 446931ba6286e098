/*
 * Keeps one shared keyboard state and posts its show and hide notifications. show and hide post
 * the will-change-frame and will-show or will-hide notifications at once. They post the did-show
 * or did-hide notification kDuration later through after(). Each call bumps generation_, so any
 * later show, hide or reset makes a pending did-notification return without posting.
 */
#include "platform/ui/keyboard.h"

#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"

namespace pf {

Keyboard& Keyboard::shared() {
  static Keyboard k;
  return k;
}

// Pinned to the bottom edge at full width: bounds (0, 0, 320, 480) give (0, 264, 320, 216).
Rect Keyboard::frameIn(const Rect& b) { return {b.x(), b.maxY() - kHeight, b.width(), kHeight}; }

// rectFromValue reads these same four keys back, so the two round-trip.
Value Keyboard::rectValue(const Rect& r) {
  return Value::dict({{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}});
}

Rect Keyboard::rectFromValue(const Value& v) {
  return {v["x"].asReal(), v["y"].asReal(), v["width"].asReal(), v["height"].asReal()};
}

Value Keyboard::userInfo(const Rect& begin, const Rect& end) const {
  return Value::dict({{kKeyboardFrameBeginUserInfoKey, rectValue(begin)},
                      {kKeyboardFrameEndUserInfoKey, rectValue(end)},
                      {kKeyboardAnimationDurationUserInfoKey, kDuration},
                      {kKeyboardAnimationCurveUserInfoKey, kCurve}});
}

void Keyboard::show(const Rect& windowBounds) {
  Rect end = frameIn(windowBounds);
  // If the keyboard is already up, the move starts from the current frame; otherwise it starts one
  // keyboard height lower, just off the bottom edge.
  Rect begin = visible_ ? frame_ : end.offsetBy(0, kHeight);
  visible_ = true;
  frame_ = end;
  // The callback compares this captured number with the live one and stays silent if anything
  // happened since.
  unsigned gen = ++generation_;
  Value info = userInfo(begin, end);
  auto& nc = NotificationCenter::shared();
  nc.post(kKeyboardWillChangeFrameNotification, this, info);
  nc.post(kKeyboardWillShowNotification, this, info);
  after(kDuration, [gen, info] {
    Keyboard& k = shared();
    if (k.generation_ != gen) return;
    NotificationCenter::shared().post(kKeyboardDidShowNotification, &k, info);
  });
}

void Keyboard::hide() {
  // Hiding a hidden keyboard posts nothing and leaves generation_ alone.
  if (!visible_) return;
  Rect begin = frame_;
  Rect end = begin.offsetBy(0, kHeight);
  visible_ = false;
  unsigned gen = ++generation_;
  Value info = userInfo(begin, end);
  auto& nc = NotificationCenter::shared();
  nc.post(kKeyboardWillChangeFrameNotification, this, info);
  nc.post(kKeyboardWillHideNotification, this, info);
  after(kDuration, [gen, info] {
    Keyboard& k = shared();
    if (k.generation_ != gen) return;
    NotificationCenter::shared().post(kKeyboardDidHideNotification, &k, info);
  });
}

// Bumping the generation drops any did-notification still pending; reset itself posts nothing.
void Keyboard::reset() {
  visible_ = false;
  frame_ = {};
  ++generation_;
}

}  // namespace pf
