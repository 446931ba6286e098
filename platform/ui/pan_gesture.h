// pf::PanGesture: a finger dragging. Begins once it has moved 10 points from where it went
// down, then reports Changed on every move and Ended when it lifts. translationInView() is the
// movement since the gesture's start (or since the last setTranslation); velocityInView() is
// points per second from the last two touch samples (0 when the finger rested more than
// kRestTime before lifting). Main thread only.
#pragma once

#include "platform/ui/gesture_recognizer.h"

namespace pf {

class PanGesture : public GestureRecognizer {
 public:
  static std::shared_ptr<PanGesture> create();

  // In `view`'s coordinates (its scale and rotation applied; window coordinates when null).
  Point translationInView(const View* view) const;
  void setTranslation(Point translation, const View* view);
  Point velocityInView(const View* view) const;
  static constexpr double kHysteresis = 10;
  static constexpr double kRestTime = 0.1;

 protected:
  PanGesture() = default;
  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void reset() override;

 private:
  Point vectorIn(const View* view, Point windowVector) const;
  Point windowVectorFrom(const View* view, Point vector) const;
  Point origin_;       // window point that translation 0 refers to
  Point last_, prev_;  // window points of the last two samples
  double lastTime_ = 0, prevTime_ = 0;
};

}  // namespace pf
