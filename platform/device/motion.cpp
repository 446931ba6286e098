#include "platform/device/motion.h"

#include "platform/core/clock.h"

namespace pf::device {

Motion& Motion::shared() {
  static Motion instance;
  return instance;
}

bool Motion::deliver(MotionPhase last) {
  if (!handler_) return false;
  // A copy, so a handler that replaces itself mid-shake still sees both phases.
  Handler handler = handler_;
  MotionEvent event{MotionSubtype::Shake, pf::now()};
  handler(MotionPhase::Began, event);
  handler(last, event);
  return true;
}

bool Motion::shake() { return deliver(MotionPhase::Ended); }

bool Motion::cancelledShake() { return deliver(MotionPhase::Cancelled); }

void Motion::vibrate() { vibrations_.push_back(pf::now()); }

void Motion::reset() {
  handler_ = nullptr;
  vibrations_.clear();
}

}  // namespace pf::device
