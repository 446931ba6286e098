/*
 * A spinner view sized by its style. While animating_ is set, its turning is a repeating "spin"
 * layer animation registered with Animation. startAnimating and stopAnimating keep that flag, the
 * animation and the hidden state in step. draw paints a fixed ring of twelve spokes with rising
 * alpha.
 */
#include "platform/ui/activity_indicator.h"

#include <cmath>

#include "platform/gfx/canvas.h"
#include "platform/ui/animation.h"

namespace pf {

// 37 points for WhiteLarge and 20 for the other styles.
static double sideOf(ActivityIndicatorStyle s) { return s == ActivityIndicatorStyle::WhiteLarge ? 37 : 20; }

std::shared_ptr<ActivityIndicator> ActivityIndicator::create(ActivityIndicatorStyle style) {
  return std::shared_ptr<ActivityIndicator>(new ActivityIndicator(style));
}

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style)
    : View(Rect{0, 0, sideOf(style), sideOf(style)}), style_(style) {
  color_ = style == ActivityIndicatorStyle::Gray ? Color(0xFF808080u) : Color::white();
  setUserInteractionEnabled(false);
  // Starts hidden because hidesWhenStopped_ defaults to true and the spinner is not animating.
  setHidden(true);
}

// Drops any animation still registered under this address, so a later view at the same address
// does not inherit it.
ActivityIndicator::~ActivityIndicator() { Animation::removeLayerAnimations(this); }

void ActivityIndicator::setStyle(ActivityIndicatorStyle s) {
  setNeedsDisplay();
  style_ = s;
  color_ = s == ActivityIndicatorStyle::Gray ? Color(0xFF808080u) : Color::white();
  Rect f = frame();
  // Resizes around the old centre: a 20-point frame at (0, 0) switched to WhiteLarge becomes
  // (-8.5, -8.5, 37, 37).
  setFrame({f.midX() - sideOf(s) / 2, f.midY() - sideOf(s) / 2, sideOf(s), sideOf(s)});
}

void ActivityIndicator::startAnimating() {
  setNeedsDisplay();
  // A repeated start does not add a second animation.
  if (animating_) return;
  animating_ = true;
  setHidden(false);
  // A repeat count of -1 counts as forever, so no end is scheduled and only stopAnimating or the
  // destructor removes it.
  Animation::addLayerAnimation(self(), "spin", 1.0, nullptr, -1);
}

void ActivityIndicator::stopAnimating() {
  setNeedsDisplay();
  if (!animating_) return;
  animating_ = false;
  Animation::removeLayerAnimations(this, "spin");
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool on) {
  setNeedsDisplay();
  hidesWhenStopped_ = on;
  // Hidden only when the flag is on and the spinner is stopped; turning the flag off shows a
  // stopped spinner.
  setHidden(on && !animating_);
}

void ActivityIndicator::draw(Canvas& canvas) {
  Rect b = bounds();
  // r is half the shorter side. A 20-point view gives r 10, a line width of 2, and spokes running
  // from 5 to 9 points out from the centre.
  double r = std::min(b.width(), b.height()) / 2;
  Point c = b.center();
  canvas.setLineWidth(r / 5);
  canvas.setLineCap(LineCap::Round);
  for (int i = 0; i < 12; ++i) {
    double a = i * M_PI / 6;
    // Spokes sit 30 degrees apart, with alpha rising evenly from 0.25 on spoke 0 to 1.0 on spoke
    // 11.
    canvas.setStrokeColor(color_.withAlpha(0.25 + 0.75 * i / 11.0));
    canvas.strokeLine({c.x + std::cos(a) * r * 0.5, c.y + std::sin(a) * r * 0.5},
                      {c.x + std::cos(a) * r * 0.9, c.y + std::sin(a) * r * 0.9});
  }
}

}  // namespace pf
