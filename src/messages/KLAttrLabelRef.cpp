/*
 * Measures message text through RichTextSizing, reporting at least kMinimumHeight, and returns the
 * size either directly or as a dictionary with width and height; it also builds character-wrapping
 * paragraph styles and registers this measuring as EntityLayout's sizer.
 */
#include "messages/KLAttrLabelRef.h"

#include <algorithm>

#include "detail/RichTextSizing.h"
#include "model/EntityLayout.h"
#include "platform/core/value.h"

pf::Size KLAttrLabelRef::sizeWithString_font_widthLimit(const std::string& text, const pf::Font& font,
                                                       double widthLimit) {
  // The one rich-text measuring; it makes no label and needs no lock of its own.
  pf::Size s = RichTextSizing::sizeOfComment(text, font, widthLimit);
  // A result shorter than 20 points is reported as 20 high; for example, 17 becomes 20.
  s.height = std::max(s.height, kMinimumHeight);
  return s;
}

pf::Value KLAttrLabelRef::sizeDictionaryWithString_font_widthLimit(const std::string& text, const pf::Font& font,
                                                                  double widthLimit) {
  const pf::Size s = sizeWithString_font_widthLimit(text, font, widthLimit);
  return pf::Value::dict({{"width", s.width}, {"height", s.height}});
}

pf::ParagraphStyle KLAttrLabelRef::setParagraphStyle() { return setParagraphStyleWithLineSpace(3); }

pf::ParagraphStyle KLAttrLabelRef::setParagraphStyleWithLineSpace(double lineSpace) {
  pf::ParagraphStyle style;
  style.lineBreakMode = pf::LineBreakMode::CharWrap;
  style.lineSpacing = lineSpace;
  return style;
}

void KLAttrLabelRef::installAsRowSizer() {
  // The sizer is handed only a font size, so it measures in the system font of that size.
  EntityLayout::setSizer([](const std::string& text, double fontSize, double widthLimit) {
    return sizeWithString_font_widthLimit(text, pf::Font::system(fontSize), widthLimit);
  });
}
