// pf::Slider: a value between a minimum and a maximum set by dragging the thumb. While dragged
// it sends ValueChanged on each move (continuous) or once on release. setValue() clamps and
// sends nothing. Main thread only.
#pragma once

#include "platform/ui/control.h"

namespace pf {

class Slider : public Control {
 public:
  static std::shared_ptr<Slider> create(Rect frame = {0, 0, 118, 23});
  double value() const { return value_; }
  void setValue(double v, bool animated = false);
  double minimumValue() const { return min_; }
  void setMinimumValue(double v);
  double maximumValue() const { return max_; }
  void setMaximumValue(double v);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool on) { continuous_ = on; }
  void draw(Canvas& canvas) override;

 protected:
  explicit Slider(const Rect& frame) : Control(frame) {}
  bool beginTracking(const Touch& t) override;
  bool continueTracking(const Touch& t) override;
  void endTracking(const Touch& t) override;

 private:
  double valueAt(const Touch& t) const;
  double value_ = 0, min_ = 0, max_ = 1;
  bool continuous_ = true;
};

}  // namespace pf
