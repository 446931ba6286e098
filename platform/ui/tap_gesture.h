// pf::TapGesture: recognises one or more taps (numberOfTapsRequired) that stay within 10 points
// of where they began; successive taps must follow within 0.35 s (by touch timestamps, or the
// platform clock while waiting). Discrete: its actions run once, when it ends. Main thread only.
#pragma once

#include "platform/ui/gesture_recognizer.h"

namespace pf {

class TapGesture : public GestureRecognizer {
 public:
  static std::shared_ptr<TapGesture> create(int tapsRequired = 1);
  int numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(int n) { tapsRequired_ = n < 1 ? 1 : n; }
  bool isDiscrete() const override { return true; }

 protected:
  explicit TapGesture(int taps) : tapsRequired_(taps < 1 ? 1 : taps) {}
  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void reset() override;

 private:
  int tapsRequired_;
  int taps_ = 0;
  double lastUp_ = 0;
  unsigned wait_ = 0;
};

}  // namespace pf
