/*
 * Draws plain or attributed text, centred vertically. text_ always mirrors the attributed string
 * when there is one, so the emptiness checks see attributed text too. Every measure and draw
 * applies the label's alignment, line-break mode and line count to a copy of the attributed text.
 * textRectIn measures with the same font that drawTextInRect then draws with.
 */
#include "platform/ui/label.h"

#include <algorithm>

#include "platform/gfx/canvas.h"

namespace pf {

std::shared_ptr<Label> Label::create(Rect frame) { return std::shared_ptr<Label>(new Label(frame)); }

Label::Label(const Rect& frame) : View(frame) {
  // Labels ignore touches unless the caller turns them back on.
  setUserInteractionEnabled(false);
}

void Label::setText(std::string text) {
  setNeedsDisplay();
  text_ = std::move(text);
  attributed_.reset();
  setNeedsDisplay();
}

void Label::setAttributedText(std::optional<AttributedText> text) {
  setNeedsDisplay();
  attributed_ = std::move(text);
  // Passing no attributed text leaves text_ as it was, so that plain text is drawn again.
  if (attributed_) text_ = attributed_->string();
  setNeedsDisplay();
}

ParagraphStyle Label::style() const {
  ParagraphStyle s;
  s.alignment = alignment_;
  s.lineBreakMode = lineBreak_;
  s.numberOfLines = lines_;
  return s;
}

Font Label::effectiveFont() const { return effectiveFontIn(bounds().width()); }

Font Label::effectiveFontIn(double width) const {
  // Shrinking applies only to a non-empty one-line label with adjusts on and a positive width.
  if (!adjusts_ || lines_ != 1 || text_.empty() || width <= 0) return font_;
  // The default floor is half the font size, at least 1: 17 gives 8.5.
  double minimum = minimumFontSize_ > 0 ? minimumFontSize_ : std::max(1.0, font_.size / 2);
  Font f = font_;
  // Steps down one point at a time, clamped at the floor: text that fits at 14 from 17 tries 16,
  // 15, 14. At the floor the text may still overflow.
  while (f.size > minimum && measureText(text_, f, {0, 0}, LineBreakMode::Clip, 1).width > width)
    f = f.withSize(std::max(minimum, f.size - 1));
  return f;
}

Rect Label::textRect() const { return textRectIn(bounds()); }

Rect Label::textRectIn(const Rect& b) const {
  Size s;
  if (attributed_) {
    // A copy is styled, so the stored attributed text keeps its own paragraph style.
    AttributedText t = *attributed_;
    t.setParagraphStyle(style());
    auto layout = TextLayout::create(t, b.width(), b.height());
    // A layout that cannot be made gives a zero size, so the rect is a zero-height line at the
    // middle.
    s = layout ? layout->fittingSize() : Size{};
  } else {
    s = measureText(text_, effectiveFontIn(b.width()), {b.width(), b.height()}, style());
  }
  // Capped at the bounds, so text taller than the view gets the whole bounds.
  s.height = std::min(s.height, b.height());
  return {b.x(), b.y() + (b.height() - s.height) / 2, b.width(), s.height};
}

Size Label::sizeThatFits(Size size) const {
  // A one-line label fits its whole line, whatever width it has now (as the phone's did): a
  // longer title sized to fit grows instead of being cut at the old width.
  if (lines_ == 1) size.width = 0;
  if (attributed_) {
    AttributedText t = *attributed_;
    t.setParagraphStyle(style());
    auto layout = TextLayout::create(t, size.width, 0);
    return layout ? layout->fittingSize() : Size{};
  }
  // Measured with font_, not the shrunk font, so the result is the text's natural size.
  return measureText(text_, font_, {size.width, 0}, style());
}

void Label::draw(Canvas& canvas) { drawTextInRect(canvas, bounds()); }

void Label::drawTextInRect(Canvas& canvas, const Rect& rect) const {
  if (text_.empty()) return;
  Rect r = textRectIn(rect);
  if (attributed_) {
    AttributedText t = *attributed_;
    t.setParagraphStyle(style());
    canvas.drawAttributedText(t, r);
    return;
  }
  Font f = effectiveFontIn(rect.width());
  if (shadowColor_) {
    // The shadow is drawn first, offset, so the text covers it.
    canvas.drawText(text_, r.offsetBy(shadowOffset_.width, shadowOffset_.height), f, *shadowColor_, style());
  }
  canvas.drawText(text_, r, f, highlighted_ ? highlightedColor_ : textColor_, style());
}

}  // namespace pf
