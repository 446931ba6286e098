/*
 * Turns pf::Value reply and archive members into the texts, integers and flags that entity records
 * keep, and formats numbers into display text. The entity builders first take a member's text with
 * read or readOr, then pass it through one rule (intRule, floatRule, textRule, emptyOr) or one
 * lenient reading (intValue, longLongValue, doubleValue, boolValue). The archived* readers serve
 * the decode side of archiving: a value of the wrong kind gives "", 0 or false instead of failing.
 * The number readings use no locale, so they give the same result whatever locale the process has
 * set.
 */
#include "model/EntityText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>

#include "common/KLCommon.h"
#include "platform/core/value.h"

namespace EntityText {

namespace {

// Compares against the six characters that isspace matches in the C locale, so the result does not
// change with the process locale or with the sign of char.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns the first index at or after i that is not white space, or s.size() when only white space
// follows.
std::size_t skipSpace(std::string_view s, std::size_t i) {
  while (i < s.size() && isSpace(s[i])) ++i;
  return i;
}

}  // namespace

std::optional<std::string> read(const pf::Value& obj, std::string_view key) {
  // One look-up, and the text copied once.
  const pf::Value* v = obj.find(key);
  if (!v) return std::nullopt;
  if (v->isText()) return v->text();
  // Any value that is not text, a null one included, goes through description(), so a null member
  // reads as "<null>" and not as nothing.
  return v->description();
}

std::string readOr(const pf::Value& obj, std::string_view key) {
  auto text = read(obj, key);
  return text ? std::move(*text) : std::string();
}

pf::Value dictAt(const pf::Value& obj, std::string_view key) {
  // Both checks are needed: a non-dictionary obj is never asked for the key, and a member that is
  // a list or a text also becomes null, so callers can read keys from the result without first
  // checking its kind.
  pf::Value v = obj.isDict() ? obj.get(key) : pf::Value();
  return v.isDict() ? v : pf::Value();
}

std::string intRule(const std::string& text, std::string_view fallback) {
  return KLCommon::isPureInt(text) ? text : std::string(fallback);
}

std::string floatRule(const std::string& text, std::string_view fallback) {
  return KLCommon::isPureFloat(text) ? text : std::string(fallback);
}

std::string textRule(const std::string& text) { return KLCommon::filterString(text); }

std::string emptyOr(std::string text, std::string_view fallback) {
  if (text.empty()) return std::string(fallback);
  return text;
}

std::string emptyOrNullOr(std::string text, std::string_view fallback) {
  if (text.empty() || text == "<null>") return std::string(fallback);
  return text;
}

// Examples: "  -12abc" gives -12, "+7" gives 7, "abc" gives 0, and "99999999999999999999" stops at
// the int64 maximum.
std::int64_t longLongValue(std::string_view s) {
  std::size_t i = skipSpace(s, 0);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Accumulate towards the sign so that the most negative value fits.
  std::int64_t value = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (; i < s.size() && isDigit(s[i]); ++i) {
    int d = s[i] - '0';
    if (negative) {
      // The bound is checked before multiplying, so value * 10 - d never overflows. With d = 9 the
      // bound is -922337203685477579, so -922337203685477580 returns kMin; with d = 8 it passes
      // and lands exactly on kMin.
      if (value < (kMin + d) / 10) return kMin;
      value = value * 10 - d;
    } else {
      // With d = 7 the bound is 922337203685477580, so that value passes and becomes exactly kMax;
      // with d = 8 the bound drops to 922337203685477579 and kMax is returned.
      if (value > (kMax - d) / 10) return kMax;
      value = value * 10 + d;
    }
  }
  return value;
}

std::string countPlus(std::string_view count, std::int64_t by) {
  std::int64_t n = longLongValue(count);
  // Examples: "5" moved by -1 gives "4"; a count that already reads as the int64 maximum, moved by
  // 1, stays at the maximum.
  if (__builtin_add_overflow(n, by, &n)) n = by > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return std::to_string(n);
}

std::int32_t intValue(std::string_view text) {
  std::int64_t v = longLongValue(text);
  // The 64-bit reading is clamped after the fact: "3000000000" gives 2147483647, "-3000000000"
  // gives -2147483648.
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

double doubleValue(std::string_view s) {
  std::size_t start = skipSpace(s, 0);
  std::size_t i = start;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::size_t numStart = i;
  bool any = false;
  while (i < s.size() && isDigit(s[i])) ++i, any = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, any = true;
  }
  // A span with no digit on either side of the point, as in "", "-" or ".", reads as 0 before
  // strtod is ever called.
  if (!any) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t digits = j;
    while (j < s.size() && isDigit(s[j])) ++j;
    // The exponent joins the span only when it has digits: "2e3" gives 2000, while "2e" and "2e+"
    // both give 2.
    if (j > digits) i = j;
  }
  // The span is a plain decimal by now, so strtod reads exactly it (inf or 0 past the range).
  std::string number(s.substr(numStart, i - numStart));
  double value = std::strtod(number.c_str(), nullptr);
  // The sign is applied after strtod reads the unsigned span, so "-0" gives negative zero and
  // "-1e999" gives negative infinity.
  return negative ? -value : value;
}

bool boolValue(std::string_view s) {
  std::size_t i = skipSpace(s, 0);
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  char c = s[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string archivedText(const pf::Value& keyed, std::string_view key) {
  pf::Value v = keyed.get(key);
  if (v.isText()) return v.text();
  if (v.isInteger() || v.isReal()) return v.description();
  return {};
}

std::int32_t archivedInt32(const pf::Value& keyed, std::string_view key) {
  pf::Value v = keyed.get(key);
  if (v.isText()) return intValue(v.text());
  if (!v.isNumber()) return 0;
  // A real is clamped to ±3e9 before the 64-bit cast, so the cast stays in range; 5e9 then ends at
  // the int32 maximum.
  std::int64_t i = v.isReal() ? static_cast<std::int64_t>(std::max(-3e9, std::min(3e9, v.asReal()))) : v.asInt();
  if (i > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (i < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(i);
}

bool archivedBool(const pf::Value& keyed, std::string_view key) {
  pf::Value v = keyed.get(key);
  if (v.isText()) return boolValue(v.text());
  return v.isNumber() && v.asBool();
}

std::string removeAll(std::string text, std::string_view what) {
  // An empty `what` would match at every position without moving pos, so the loop below would
  // never end.
  if (what.empty()) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  // Each pass copies the text up to the next match and skips the match: removing "\n" from
  // "a\nb\n" gives "ab".
  while (true) {
    std::size_t hit = text.find(what, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    pos = hit + what.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

void appendFormat(std::string& out, const char* pattern, double value) {
  // The entities' own patterns ("%f" or "%0.0f" amid plain text) skip printf's machinery:
  // to_chars rounds the exact binary value as printf does.
  std::string_view p(pattern);
  const std::size_t at = p.find('%');
  // The fast path needs a finite value and exactly one '%'; a pattern such as "%%%f" or a NaN goes
  // to snprintf.
  if (std::isfinite(value) && at != std::string_view::npos && p.find('%', at + 1) == std::string_view::npos) {
    const std::string_view conversion = p.substr(at);
    int precision = -1;
    std::size_t length = 0;
    if (conversion.starts_with("%f")) {
      precision = 6;
      length = 2;
    } else if (conversion.starts_with("%0.0f")) {
      precision = 0;
      length = 5;
    } else if (conversion.starts_with("%.0f")) {
      precision = 0;
      length = 4;
    }
    char digits[400];  // the largest double has 309 digits
    // An unrecognised conversion such as "%5.2f" yields a failed result here, so the code falls
    // through to snprintf. Example: "%.0f" with 1234.56 appends "1235"; "%f" with 1.5 appends
    // "1.500000".
    auto [end, ec] = precision < 0 ? std::to_chars_result{digits, std::errc::invalid_argument}
                                   : std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    if (ec == std::errc()) {
      out.append(p.substr(0, at));
      out.append(digits, end);
      out.append(conversion.substr(length));
      return;
    }
  }
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, pattern, value);
  // A negative snprintf result, which means a formatting error, appends nothing.
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<std::size_t>(n));
    return;
  }
  // The first call only measured an output of 512 characters or more; the second pass formats into
  // a buffer one byte larger, for the terminator, and appends n characters.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), pattern, value);
  out.append(big.data(), static_cast<std::size_t>(n));
}

std::string format(const char* pattern, double value) {
  std::string out;
  appendFormat(out, pattern, value);
  return out;
}

}  // namespace EntityText
