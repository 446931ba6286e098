// RQASMarkupParser: turns message text with emoji tokens ("[微笑]") into attributed text for the
// rich-text label. Text stays text; each token the emoji table lists becomes a one-character
// placeholder carrying a 15 x 15 attachment (descent 0), recorded in images() with its index.
// Unlisted tokens stay visible text; "[?]" marks the end of a text and is dropped when unlisted.
//
// One parser per text is the rule; a second text appends its records after the first's. A parser
// belongs to one thread at a time; any thread (it only reads the emoji table).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "detail/InlineImageRecord.h"
#include "platform/gfx/attributed_text.h"

class RQASMarkupParser {
 public:
  static constexpr double kFontSize = 13.0;
  static constexpr double kPlaceholderSide = 15.0;

  RQASMarkupParser();

  pf::AttributedText attributeStringFromEmojiString(std::string_view text);
  const std::vector<InlineImageRecord>& images() const { return images_; }
  void setImages(std::vector<InlineImageRecord> images) { images_ = std::move(images); }

  const std::string& font() const { return font_; }
  void setFont(std::string name);
  pf::Color color() const { return color_; }
  void setColor(pf::Color c) { color_ = c; }
  // Kept for callers; our text drawing has no stroke, and nothing sets a width above 0.
  pf::Color strokeColor() const { return strokeColor_; }
  void setStrokeColor(pf::Color c) { strokeColor_ = c; }
  float strokeWidth() const { return strokeWidth_; }
  void setStrokeWidth(float w) { strokeWidth_ = w; }

 private:
  std::string font_ = "STHeitiSC-Light";
  pf::Font resolvedFont_;
  pf::Color color_;
  pf::Color strokeColor_ = pf::Color::white();
  float strokeWidth_ = 0;
  std::vector<InlineImageRecord> images_;
};
