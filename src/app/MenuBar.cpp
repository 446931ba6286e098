/*
 * Draws the view as usual, then tiles the pattern picture over its bounds in rows from the top
 * left.
 */
#include "app/MenuBar.h"

#include "platform/gfx/canvas.h"

std::shared_ptr<MenuBar> MenuBar::create(pf::Rect frame) { return std::shared_ptr<MenuBar>(new MenuBar(frame)); }

void MenuBar::draw(pf::Canvas& canvas) {
  View::draw(canvas);
  if (!pattern_) return;
  double w = pattern_->size().width, h = pattern_->size().height;
  // A step under one point would take too many passes, and a zero step would never end the loops.
  if (w < 1 || h < 1) return;
  const auto& b = bounds();
  for (double y = 0; y < b.height(); y += h)
    for (double x = 0; x < b.width(); x += w) canvas.drawImage(*pattern_, pf::Rect(x, y, w, h));
}
