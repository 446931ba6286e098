// pf::SwipeGesture: recognises a quick stroke of at least 50 points in one of its directions,
// straying sideways by at most half that. Discrete. Main thread only.
#pragma once

#include "platform/ui/gesture_recognizer.h"

namespace pf {

namespace SwipeDirection {
constexpr unsigned Right = 1u << 0;
constexpr unsigned Left = 1u << 1;
constexpr unsigned Up = 1u << 2;
constexpr unsigned Down = 1u << 3;
}  // namespace SwipeDirection

class SwipeGesture : public GestureRecognizer {
 public:
  static std::shared_ptr<SwipeGesture> create(unsigned direction = SwipeDirection::Right);
  unsigned direction() const { return direction_; }
  void setDirection(unsigned d) { direction_ = d; }
  bool isDiscrete() const override { return true; }
  static constexpr double kMinimumDistance = 50;

 protected:
  explicit SwipeGesture(unsigned d) : direction_(d) {}
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;

 private:
  bool matches(const Touch& t) const;
  unsigned direction_;
};

}  // namespace pf
