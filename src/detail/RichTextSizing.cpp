/*
 * Measures emoji-markup text with pf::TextLayout and builds that text with the comment rows'
 * paragraph style, so a row's size and its label's drawing come from one layout.
 */
#include "detail/RichTextSizing.h"

#include <algorithm>
#include <cmath>

#include "detail/RQASMarkupParser.h"

namespace RichTextSizing {

pf::Size fittingSize(const pf::AttributedText& text, pf::Size constrained) {
  auto layout = pf::TextLayout::create(text, constrained.width, constrained.height);
  const pf::Size s = layout->size();
  // The point added in rounding never takes a side past its limit: a row sized 201 for 200
  // would reach past its cell.
  auto side = [](double laidOut, double limit) {
    // Adds one point and floors it: laid-out widths of 187.4, 199.5 and 200 give 188, 200 and 201,
    // and a 200 limit cuts the 201 back to 200.
    const double rounded = std::floor(laidOut + 1);
    return limit > 0 ? std::min(rounded, limit) : rounded;
  };
  return {side(s.width, constrained.width), side(s.height, constrained.height)};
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
  // Uses commentText's default line spacing of 3, and collects no image records.
  return fittingSize(commentText(text, font), {width, 0});
}

}  // namespace RichTextSizing
