// pf::PinchGesture: two fingers moving apart or together. Begins once their distance has changed
// by 5 points; scale() is the distance now over the distance when they went down (or since the
// last setScale), velocity() the change of scale per second. Main thread only.
#pragma once

#include "platform/ui/gesture_recognizer.h"

namespace pf {

class PinchGesture : public GestureRecognizer {
 public:
  static std::shared_ptr<PinchGesture> create();
  double scale() const;
  void setScale(double s);
  double velocity() const { return velocity_; }

 protected:
  PinchGesture() = default;
  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void reset() override;

 private:
  double span() const;
  double start_ = 0;
  double factor_ = 1;
  double lastScale_ = 1, lastTime_ = 0, velocity_ = 0;
};

}  // namespace pf
