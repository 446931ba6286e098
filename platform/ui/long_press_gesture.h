// pf::LongPressGesture: begins once a finger has stayed down for minimumPressDuration (on the
// platform clock, so tests advance the manual clock) within allowableMovement points; then
// reports Changed as it moves and Ended when it lifts. Lifting earlier fails it. Main thread only.
#pragma once

#include "platform/ui/gesture_recognizer.h"

namespace pf {

class LongPressGesture : public GestureRecognizer {
 public:
  static std::shared_ptr<LongPressGesture> create(double minimumPressDuration = 0.5);
  double minimumPressDuration() const { return minimum_; }
  void setMinimumPressDuration(double s) { minimum_ = s < 0 ? 0 : s; }
  double allowableMovement() const { return allowable_; }
  void setAllowableMovement(double points) { allowable_ = points; }

 protected:
  explicit LongPressGesture(double minimum) : minimum_(minimum) {}
  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void reset() override { ++timer_; }

 private:
  double minimum_;
  double allowable_ = 10;
  unsigned timer_ = 0;
};

}  // namespace pf
