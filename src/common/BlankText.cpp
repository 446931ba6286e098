/*
 * Decodes the text one code point at a time with pf::nextCodePoint, so each character is tested
 * whole. Blank text is text whose trimmed span is empty.
 */
#include "common/BlankText.h"

#include "platform/core/utf16.h"

namespace BlankText {

bool isBlank(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimmed(std::string_view text) {
  std::size_t begin = 0, end = 0;
  bool seen = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    if (isBlank(pf::nextCodePoint(text, i))) continue;
    if (!seen) begin = at;
    seen = true;
    // end moves past each non-blank code point, so trailing blanks stay outside the span: " ab "
    // gives begin 1 and end 3.
    end = i;
  }
  return seen ? text.substr(begin, end - begin) : std::string_view{};
}

bool isBlank(std::string_view text) { return trimmed(text).empty(); }

}  // namespace BlankText
