// Text handed to Pango must be valid UTF-8 without NULs, or its byte offsets drift.
#include "platform/core/utf16.h"
#include "platform/gfx/gfx_internal.h"

namespace pf::gfx {

std::string sanitizeUtf8(std::string_view s) {
  if (isValidUtf8(s) && s.find('\0') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = nextCodePoint(s, i);
    appendUtf8(out, cp == 0 ? U'\uFFFD' : cp);
  }
  return out;
}

}  // namespace pf::gfx
