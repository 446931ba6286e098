// KLAttrLabelRef: measuring of message text that may hold emoji tokens, as the rich-text label
// draws it, and the paragraph styles of the rich-text rows. No instances, no state; any thread
// (the message store measures while it parses replies off the main thread).
#pragma once

#include <string>

#include "platform/core/value_fwd.h"
#include "platform/gfx/font.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/text.h"

class KLAttrLabelRef {
 public:
  static constexpr double kMinimumHeight = 20;

  // {"width", "height"} of the text laid out as a comment within the width; at least 20 high.
  static pf::Value sizeDictionaryWithString_font_widthLimit(const std::string& text, const pf::Font& font,
                                                           double widthLimit);
  static pf::Size sizeWithString_font_widthLimit(const std::string& text, const pf::Font& font, double widthLimit);
  // Character wrapping with 3 points between lines.
  static pf::ParagraphStyle setParagraphStyle();
  static pf::ParagraphStyle setParagraphStyleWithLineSpace(double lineSpace);

  // Makes this measuring, in the system font of the asked size, the records' sizer (launch).
  static void installAsRowSizer();

  KLAttrLabelRef() = delete;
};
