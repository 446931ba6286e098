// The one measuring of rich text (emoji markup laid out by pf::TextLayout), shared by
// RQAttributedLabel's sizeThatFits and the rows' sizes (KLAttrLabelRef, EntityLayout's sizer from
// launch). Pure functions of text, font and width: any thread, no view made.
#pragma once

#include <string>
#include <vector>

#include "detail/InlineImageRecord.h"
#include "platform/gfx/attributed_text.h"

namespace RichTextSizing {

// The size of laid-out text within `constrained` (0 or below: unlimited), each side rounded to
// floor(x + 1) as the label reports it, and never past its limit.
pf::Size fittingSize(const pf::AttributedText& text, pf::Size constrained);

// Message text as the comment rows show it: parsed for emoji, wrapping at any character with
// `lineSpacing` points between lines, in `font` throughout. The parser's records go to `images`
// when given, for the label.
pf::AttributedText commentText(const std::string& text, const pf::Font& font, double lineSpacing = 3,
                               std::vector<InlineImageRecord>* images = nullptr);

// fittingSize of commentText within `width`: what a row's label needs.
pf::Size sizeOfComment(const std::string& text, const pf::Font& font, double width);

}  // namespace RichTextSizing
