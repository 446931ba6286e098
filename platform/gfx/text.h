// Plain-text layout and measuring with Pango.
//
// Any thread: measuring runs from background threads (row heights) while the main thread draws.
// All Pango work of the process goes through one lock, so results are identical whatever the
// thread. Sizes are in points, rounded up to whole points the way the phone's label sizing did.
#pragma once

#include <string_view>

#include "platform/gfx/font.h"
#include "platform/gfx/geometry.h"

namespace pf {

enum class LineBreakMode {
  WordWrap,        // wrap at word boundaries (a word longer than the line is broken)
  CharWrap,        // wrap at any character
  Clip,            // one paragraph per line, cut at the edge
  TruncateHead,    // "...end" on the last line that fits
  TruncateTail,    // "start..."
  TruncateMiddle,  // "sta...end"
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };

struct ParagraphStyle {
  LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
  TextAlignment alignment = TextAlignment::Left;
  double lineSpacing = 0;  // extra points between lines
  int numberOfLines = 0;   // 0: as many as the height allows

  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// The size that `text` takes in `font` within `constrained` (a width or height of 0 or below, or
// an infinite one, means unlimited). The text wraps at the width (CharWrap at any character, the
// others at words), except Clip, which keeps each paragraph on one line cut at the width. At most
// `numberOfLines` lines when above 0, and no more lines than fit in the height (at least one); the
// truncating modes end the last kept line with an ellipsis when text was left out. Width and
// height are whole points (rounded up); an empty text measures 0 x 0.
Size measureText(std::string_view text, const Font& font, Size constrained,
                 LineBreakMode lineBreakMode = LineBreakMode::WordWrap, int numberOfLines = 0);
Size measureText(std::string_view text, const Font& font, Size constrained, const ParagraphStyle& style);

}  // namespace pf
