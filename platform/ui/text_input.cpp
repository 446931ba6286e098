/*
 * Edits UTF-8 strings using ranges in UTF-16 units. Ranges are clipped to the text first, then
 * turned into byte offsets for splicing.
 */
#include "platform/ui/text_input.h"

#include "platform/core/utf16.h"

namespace pf {

TextRange clipRange(const std::string& text, TextRange range) {
  std::size_t n = utf16Length(text);
  std::size_t loc = std::min(range.location, n);
  std::size_t len = std::min(range.length, n - loc);
  return {loc, len};
}

std::string replaceRange(const std::string& text, TextRange range, const std::string& replacement) {
  TextRange r = clipRange(text, range);
  std::size_t a = utf16ToByteOffset(text, r.location), b = utf16ToByteOffset(text, r.location + r.length);
  return text.substr(0, a) + replacement + text.substr(b);
}

TextRange lastCharacterRange(const std::string& text) {
  if (text.empty()) return {0, 0};
  std::size_t i = text.size();
  do {
    --i;
  } while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80);
  std::size_t start = byteToUtf16Offset(text, i);
  return {start, utf16Length(text) - start};
}

}  // namespace pf
