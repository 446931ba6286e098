/*
 * Keeps value_ inside the minimum..maximum range and turns a touch's horizontal position into a
 * value by mapping it linearly across the bounds width. Each tracking step sets the value from the
 * touch. ValueChanged goes out on every begin and move when continuous_ is on, otherwise once at
 * release. Changing either bound moves the other along when needed and re-clamps the current
 * value.
 */
#include "platform/ui/slider.h"

#include <algorithm>

#include "platform/gfx/canvas.h"

namespace pf {

std::shared_ptr<Slider> Slider::create(Rect frame) { return std::shared_ptr<Slider>(new Slider(frame)); }

void Slider::setValue(double v, bool) {
  // The upper bound is max(min_, max_) so std::clamp never gets a high end below its low end.
  value_ = std::clamp(v, min_, std::max(min_, max_));
  setNeedsDisplay();
}
void Slider::setMinimumValue(double v) {
  setNeedsDisplay();
  min_ = v;
  if (max_ < min_) max_ = min_;
  setValue(value_);
}
void Slider::setMaximumValue(double v) {
  setNeedsDisplay();
  max_ = v;
  if (min_ > max_) min_ = max_;
  setValue(value_);
}

double Slider::valueAt(const Touch& t) const {
  double w = bounds().width();
  // For example, width 200 and touch x 50 give f 0.25, which is 2.5 in a 0..10 range. Touches past
  // either edge pin to the ends, and zero width gives the minimum.
  double f = w > 0 ? std::clamp(t.locationInView(this).x / w, 0.0, 1.0) : 0;
  return min_ + (max_ - min_) * f;
}

bool Slider::beginTracking(const Touch& t) {
  setValue(valueAt(t));
  if (continuous_) sendActionsForControlEvents(ControlEvent::ValueChanged);
  return true;
}

bool Slider::continueTracking(const Touch& t) {
  setValue(valueAt(t));
  if (continuous_) sendActionsForControlEvents(ControlEvent::ValueChanged);
  return true;
}

void Slider::endTracking(const Touch& t) {
  setValue(valueAt(t));
  if (!continuous_) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Slider::draw(Canvas& canvas) {
  Rect b = bounds();
  // Filled fraction of the track. An empty range draws everything at the left end.
  double f = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
  canvas.setFillColor(Color(0xFFB8B8B8u));
  canvas.fillRoundedRect({0, b.midY() - 2, b.width(), 4}, 2);
  canvas.setFillColor(Color(0xFF007AFFu));
  canvas.fillRoundedRect({0, b.midY() - 2, b.width() * f, 4}, 2);
  canvas.setFillColor(Color::white());
  double r = b.height() / 2;
  canvas.fillEllipse({b.width() * f - r, b.midY() - r, 2 * r, 2 * r});
}

}  // namespace pf
