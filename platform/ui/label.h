// pf::Label: one or more lines of text (or attributed text) drawn centred vertically in its
// bounds, as the phone's label did. Takes no touches by default. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/gfx/attributed_text.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"
#include "platform/ui/view.h"

namespace pf {

class Label : public View {
 public:
  static std::shared_ptr<Label> create(Rect frame = {});

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const std::optional<AttributedText>& attributedText() const { return attributed_; }
  void setAttributedText(std::optional<AttributedText> text);
  const Font& font() const { return font_; }
  void setFont(Font f) { font_ = std::move(f); setNeedsDisplay(); }
  Color textColor() const { return textColor_; }
  void setTextColor(Color c) { textColor_ = c; setNeedsDisplay(); }
  Color highlightedTextColor() const { return highlightedColor_; }
  void setHighlightedTextColor(Color c) { highlightedColor_ = c; setNeedsDisplay(); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
  LineBreakMode lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; setNeedsDisplay(); }
  int numberOfLines() const { return lines_; }  // 0: as many as fit
  void setNumberOfLines(int n) { lines_ = n < 0 ? 0 : n; setNeedsDisplay(); }
  bool adjustsFontSizeToFitWidth() const { return adjusts_; }
  void setAdjustsFontSizeToFitWidth(bool on) { adjusts_ = on; setNeedsDisplay(); }
  double minimumFontSize() const { return minimumFontSize_; }
  void setMinimumFontSize(double s) { minimumFontSize_ = s; setNeedsDisplay(); }
  std::optional<Color> shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> c) { shadowColor_ = c; setNeedsDisplay(); }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s) { shadowOffset_ = s; setNeedsDisplay(); }

  // The font actually drawn: smaller when the text is shrunk to fit one line.
  Font effectiveFont() const;
  // The rectangle the text is drawn in, within the bounds.
  Rect textRect() const;
  // Draws the text into `rect` of another view's canvas, as draw() does into the bounds (a cell
  // that draws its labels itself, without putting them in the view tree). Nothing for no text.
  void drawTextInRect(Canvas& canvas, const Rect& rect) const;
  Size sizeThatFits(Size size) const override;
  void draw(Canvas& canvas) override;

 protected:
  explicit Label(const Rect& frame);

 private:
  ParagraphStyle style() const;
  Font effectiveFontIn(double width) const;
  Rect textRectIn(const Rect& b) const;
  std::string text_;
  std::optional<AttributedText> attributed_;
  Font font_ = Font::system(17);
  Color textColor_ = Color::black();
  Color highlightedColor_ = Color::white();
  bool highlighted_ = false;
  TextAlignment alignment_ = TextAlignment::Left;
  LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
  int lines_ = 1;
  bool adjusts_ = false;
  double minimumFontSize_ = 0;
  std::optional<Color> shadowColor_;
  Size shadowOffset_{0, -1};
};

}  // namespace pf
