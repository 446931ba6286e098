#include "detail/RichTextSizing.h"

#include <cmath>

#include "detail/RQASMarkupParser.h"

namespace RichTextSizing {

pf::Size fittingSize(const pf::AttributedText& text, pf::Size constrained) {
  auto layout = pf::TextLayout::create(text, constrained.width, constrained.height);
  const pf::Size s = layout->size();
  return {std::floor(s.width + 1), std::floor(s.height + 1)};
}

pf::AttributedText commentText(const std::string& text, const pf::Font& font, double lineSpacing,
                               std::vector<InlineImageRecord>* images) {
  RQASMarkupParser parser;
  pf::AttributedText out = parser.attributeStringFromEmojiString(text);
  pf::ParagraphStyle style;
  style.lineBreakMode = pf::LineBreakMode::CharWrap;
  style.lineSpacing = lineSpacing;
  out.setParagraphStyle(style);
  out.setFont(font);
  if (images) *images = parser.images();
  return out;
}

pf::Size sizeOfComment(const std::string& text, const pf::Font& font, double width) {
  return fittingSize(commentText(text, font), {width, 0});
}

}  // namespace RichTextSizing
