/*
 * Percent-encodes each byte other than ASCII letters, digits, '-', '.' and '_' as upper-case %XX;
 * e.g. a space (0x20) becomes "%20".
 */
#include "common/urlEncode.h"

namespace urlEncode {

std::string encodeURL(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Worst case: every byte becomes three characters.
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                 b == '.' || b == '_';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

}  // namespace urlEncode
