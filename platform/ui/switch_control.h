// pf::Switch: an on/off control. A tap flips it and sends ValueChanged; setOn() does not send.
// Main thread only.
#pragma once

#include "platform/ui/control.h"

namespace pf {

class Switch : public Control {
 public:
  static std::shared_ptr<Switch> create(Point origin = {});
  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  Color onTintColor() const { return onTint_; }
  void setOnTintColor(Color c) { onTint_ = c; setNeedsDisplay(); }
  void draw(Canvas& canvas) override;

 protected:
  explicit Switch(Point origin) : Control(Rect{origin.x, origin.y, 79, 27}) {}
  void endTracking(const Touch& t) override;

 private:
  bool on_ = false;
  Color onTint_ = Color(0xFF4CD964u);
};

}  // namespace pf
