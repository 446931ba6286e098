/*
 * Converts between UTF-8 and UTF-16 and measures UTF-8 text in UTF-16 code units. nextCodePoint is
 * the decoder that every loop here walks the text with: an invalid byte gives U+FFFD and advances
 * one byte, so lengths and offsets count such a byte as one unit. appendUtf8 is the encoder, and
 * it replaces surrogates and values beyond U+10FFFF. firstInvalidUtf8 validates without the
 * decoder and skips ASCII eight bytes at a time.
 */
#include "platform/core/utf16.h"

#include <cstdint>
#include <cstring>

namespace pf {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
// Code points from U+10000 up take a surrogate pair, so they count as two units.
std::size_t unitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }
}  // namespace

char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  std::size_t need;
  char32_t cp;
  char32_t min;
  // C0 and C1 could only start overlong forms of ASCII, so they fall to the else branch, as do
  // stray continuation bytes and leads from F5 up.
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3, cp = c & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // `need` continuation bytes must follow the lead. For example, an E2 lead with only two bytes
  // left (itself and one more) gives 2 <= 2 and reads as a replacement.
  if (s.size() - i <= need) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    auto cc = static_cast<unsigned char>(s[i + k]);
    if (!isContinuation(cc)) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values beyond U+10FFFF, and
  // surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += need + 1;
  return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t utf16Length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) units += unitsOf(nextCodePoint(s, i));
  return units;
}

std::string utf16Substring(std::string_view s, std::size_t start, std::size_t length) {
  std::string out;
  // Saturates instead of wrapping, so a length of SIZE_MAX means "to the end".
  std::size_t end = length > SIZE_MAX - start ? SIZE_MAX : start + length;
  std::size_t unit = 0;
  for (std::size_t i = 0; i < s.size() && unit < end;) {
    std::size_t from = i;
    char32_t cp = nextCodePoint(s, i);
    std::size_t next = unit + unitsOf(cp);
    // A pair that straddles `start` or `end` fails this test and is dropped whole.
    if (unit >= start && next <= end) {
      // A single replaced byte is written as U+FFFD rather than copied, which keeps the output
      // valid UTF-8. A real three-byte U+FFFD is copied as it is.
      if (cp == kReplacement && i - from == 1) {
        appendUtf8(out, cp);
      } else {
        out.append(s.substr(from, i - from));
      }
    }
    unit = next;
  }
  return out;
}

std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = nextCodePoint(s, i);
    // U+1F600 gives 0xF600 after the subtraction, then a high unit of 0xD800 + 0x3D = 0xD83D and a
    // low unit of 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t u = s[i];
    // Only a high surrogate followed by a low one combines into a single code point.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else {
      appendUtf8(out, u);  // a lone surrogate is replaced there
    }
  }
  return out;
}

std::size_t utf16ToByteOffset(std::string_view s, std::size_t utf16Index) {
  std::size_t unit = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t from = i;
    std::size_t next = unit + unitsOf(nextCodePoint(s, i));
    // An index on the second unit of a pair also returns the pair's first byte.
    if (utf16Index < next) return from;
    unit = next;
  }
  return s.size();
}

std::size_t byteToUtf16Offset(std::string_view s, std::size_t byteOffset) {
  std::size_t unit = 0;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = nextCodePoint(s, i);
    // `i` is now past the character. If that passes `byteOffset`, the offset falls inside it. For
    // "a😀" and offset 2, "a" counts 1, then the emoji ends at byte 5, so the result is 1.
    if (i > byteOffset) return unit;
    unit += unitsOf(cp);
  }
  return unit;
}

std::size_t firstInvalidUtf8(std::string_view text) {
  // Written out rather than through nextCodePoint(): JSON parsing checks every string with it.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  auto cont = [&](std::size_t k) { return (p[k] & 0xC0) == 0x80; };
  while (i < n) {
    // When the high bit is clear in all eight bytes, they are all ASCII and are skipped together.
    if (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (!(word & 0x8080808080808080ull)) {
        i += 8;
        continue;
      }
    }
    unsigned c = p[i];
    if (c < 0x80) {
      ++i;
    } else if (c < 0xC2) {
      return i;  // a stray continuation byte or an overlong two-byte lead
    } else if (c < 0xE0) {
      if (n - i < 2 || !cont(i + 1)) return i;
      i += 2;
    } else if (c < 0xF0) {
      if (n - i < 3 || !cont(i + 1) || !cont(i + 2)) return i;
      if ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] >= 0xA0)) return i;  // overlong, surrogate
      i += 3;
    } else if (c < 0xF5) {
      if (n - i < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return i;
      if ((c == 0xF0 && p[i + 1] < 0x90) || (c == 0xF4 && p[i + 1] >= 0x90)) return i;  // overlong, > U+10FFFF
      i += 4;
    } else {
      return i;
    }
  }
  // npos means every byte belonged to a valid sequence.
  return std::string_view::npos;
}

bool isValidUtf8(std::string_view s) { return firstInvalidUtf8(s) == std::string_view::npos; }

}  // namespace pf
