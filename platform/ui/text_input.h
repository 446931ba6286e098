// Shared editing of text inputs (text field, text view): ranges are UTF-16 code units, as the
// app counts them. Pure functions, main thread only by use.
#pragma once

#include <string>

#include "platform/gfx/attributed_text.h"

namespace pf {

// The range clipped to the text.
TextRange clipRange(const std::string& text, TextRange range);
// `text` with `range` replaced by `replacement`.
std::string replaceRange(const std::string& text, TextRange range, const std::string& replacement);
// The range of the last character (a surrogate pair counts as one), or an empty range at 0.
TextRange lastCharacterRange(const std::string& text);

}  // namespace pf
