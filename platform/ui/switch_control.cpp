/*
 * Holds an on/off flag and draws a rounded track, in the on tint or light grey, with a white knob
 * at the right or left end. A release flips the flag and sends ValueChanged.
 */
#include "platform/ui/switch_control.h"

#include "platform/gfx/canvas.h"
#include "platform/ui/animation.h"

namespace pf {

std::shared_ptr<Switch> Switch::create(Point origin) { return std::shared_ptr<Switch>(new Switch(origin)); }

void Switch::setOn(bool on, bool animated) {
  setNeedsDisplay();
  if (animated && on != on_) Animation::animate(0.2, 0, 0, nullptr, nullptr);
  on_ = on;
}

void Switch::endTracking(const Touch& t) {
  // A negative inset grows the bounds by 70 points on every side, so a release farther out than
  // that is ignored.
  if (!bounds().insetBy(-70, -70).contains(t.locationInView(this))) return;
  setOn(!on_, true);
  sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::draw(Canvas& canvas) {
  Rect b = bounds();
  double r = b.height() / 2;
  canvas.setFillColor(on_ ? onTint_ : Color(0xFFE5E5E5u));
  canvas.fillRoundedRect(b, r);
  canvas.setFillColor(Color::white());
  double x = on_ ? b.maxX() - b.height() : b.x();
  // The knob's diameter is the height minus 2, inset by 1 point.
  canvas.fillEllipse({x + 1, b.y() + 1, b.height() - 2, b.height() - 2});
}

}  // namespace pf
