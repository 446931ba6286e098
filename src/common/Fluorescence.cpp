/*
 * Draws the label's text once with a canvas shadow in the shadow colour, offset and blur when a
 * colour is set, and otherwise leaves drawing to the plain label.
 */
#include "common/Fluorescence.h"

#include <cmath>

#include "platform/gfx/canvas.h"

std::shared_ptr<Fluorescence> Fluorescence::create(const pf::Rect& frame) {
  return std::shared_ptr<Fluorescence>(new Fluorescence(frame));
}

void Fluorescence::setShadowBlur(double blur) {
  // NaN, infinities, zero and negative values all store 0; a redraw is then requested.
  shadowBlur_ = std::isfinite(blur) && blur > 0 ? blur : 0;
  setNeedsDisplay();
}

void Fluorescence::draw(pf::Canvas& canvas) {
  if (text().empty() || !shadowColor()) return pf::Label::draw(canvas);
  pf::ParagraphStyle style;
  style.alignment = textAlignment();
  style.lineBreakMode = lineBreakMode();
  style.numberOfLines = numberOfLines();
  // Save and restore keep the shadow from reaching later drawing on the same canvas.
  canvas.save();
  canvas.setShadow(shadowOffset(), shadowBlur_, *shadowColor());
  canvas.drawText(text(), textRect(), effectiveFont(), isHighlighted() ? highlightedTextColor() : textColor(), style);
  canvas.restore();
}
