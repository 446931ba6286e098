/*
 * Formats server times into relative or day-aware texts, checks and trims strings, creates
 * folders, cleans and parses URLs, starts the press animation and builds mosaics. Every time
 * helper first parses the text with one pattern in the device zone, takes "now" from UTCSync or
 * the platform clock, and picks its text from a calendar difference in day, hour and minute units.
 * Query parsing splits at runs of '&' and decodes each part through the shared unescape helper.
 * The mosaic works on a private copy of the upright picture's pixel bytes, so the source image is
 * never written.
 */
#include "common/KLCommon.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "common/BlankText.h"
#include "common/FileOperation.h"
#include "common/urlEncode.h"
#include "net/UTCSync.h"
#include "platform/core/app_home.h"
#include "platform/core/clock.h"
#include "platform/core/date_format.h"
#include "platform/core/utf16.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/gfx/text.h"
#include "platform/ui/animation.h"
#include "platform/ui/view.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kServerPattern = "yyyy-MM-dd HH:mm:ss";
// Day and year starts are always rebuilt in this zone, whatever the device zone is.
constexpr const char* kFixedZone = "Asia/Shanghai";

std::optional<double> parseServerTime(std::string_view text) {
  // An empty text stands for nil, so it parses to nothing and every caller returns its empty or
  // zero result.
  if (text.empty()) return std::nullopt;
  return pf::DateFormatter(kServerPattern).parse(text);
}

// The server-corrected now in whole seconds, as UTCSync hands it out; else the platform clock.
double nowFor(bool afterCheckingUTC) {
  if (!afterCheckingUTC) return pf::now();
  // strtoll stops at the first non-digit and gives 0 when there are no digits. Example: a
  // corrected now of 12:00:59.6 reads as 12:00:59.
  return static_cast<double>(std::strtoll(UTCSync::getCurrentTime().c_str(), nullptr, 10));
}

std::string formatted(const char* pattern, double when) { return pf::DateFormatter(pattern).format(when); }

// The format takes exactly one int; the 64-byte buffer holds the longest of these short texts.
std::string countText(const char* format, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, n);
  return buf;
}

// ASCII digits only, so full-width digits such as "１２" never count.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipDigits(std::string_view s, std::size_t i) {
  while (i < s.size() && isDigit(s[i])) ++i;
  return i;
}

// Replaces "%XX" escapes; nothing when an escape is malformed or the bytes do not read in the
// encoding.
std::optional<std::string> unescape(std::string_view text, KLCommon::StringEncoding encoding) {
  // UTF-8 goes through the shared URL decoder; every other encoding is decoded byte by byte below.
  if (encoding == KLCommon::StringEncoding::UTF8) return FileOperation::urlDecode(text);
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    // A '%' needs two characters after it. A text that ends in "%4" is rejected as a whole.
    if (i + 2 >= text.size()) return std::nullopt;
    char hex[3] = {text[i + 1], text[i + 2], 0};
    char* end = nullptr;
    long v = std::strtol(hex, &end, 16);
    // strtol would accept a sign or a "0x" prefix. Requiring two consumed characters and a hex
    // first character allows exactly two hex digits.
    if (end != hex + 2 || !std::isxdigit(static_cast<unsigned char>(hex[0]))) return std::nullopt;
    bytes += static_cast<char>(v);
    i += 2;
  }
  std::string out;
  // Each byte becomes the code point of the same value, written as UTF-8, which is Latin-1
  // decoding. Example: %E9 gives the byte 0xE9, which becomes "é".
  for (unsigned char b : bytes) pf::appendUtf8(out, b);
  return out;
}

std::string createFolderIn(const std::string& base, std::string_view name) {
  // Any ".." component refuses the name before anything is touched on disk.
  for (const auto& part : fs::path(name)) {
    if (part == "..") return {};
  }
  std::string path = base + "/" + std::string(name);
  std::error_code ec;
  // Errors stay in ec, and the path is returned even when creation failed.
  if (!fs::exists(path, ec)) fs::create_directories(path, ec);
  return path;
}

}  // namespace

std::string KLCommon::dateTransform_afterCheckingUTC(std::string_view time, bool afterCheckingUTC) {
  auto when = parseServerTime(time);
  if (!when) return {};
  double now = nowFor(afterCheckingUTC);
  // d.day is nonzero once a whole day separates the two times in either direction, so a time two
  // days ahead also gives the date.
  auto d = pf::calendarDifference(*when, now, pf::kUnitDay | pf::kUnitHour | pf::kUnitMinute);
  if (d.day != 0) return formatted("yyyy-MM-dd", *when);
  // A time ahead of now (the server's clock and ours disagree) is "just now", never "-2 hours ago".
  if (d.hour < 0 || (d.hour == 0 && d.minute <= 0)) return "刚刚";
  // Example: with now at 12:00:30, 11:00:30 gives 1 hour, and 11:00:31 gives 0 hours 59 minutes,
  // so "59分钟前".
  if (d.hour != 0) return countText("%i小时前", d.hour);
  return countText("%i分钟前", d.minute);
}

std::string KLCommon::dateTransformByOneDay_afterCheckingUTC(std::string_view time, bool afterCheckingUTC) {
  auto when = parseServerTime(time);
  if (!when) return {};
  double now = nowFor(afterCheckingUTC);
  // The age is positive for past times and negative for times ahead of now.
  double age = now - *when;
  auto d = pf::calendarDifference(*when, now, pf::kUnitYear | pf::kUnitDay | pf::kUnitHour | pf::kUnitMinute);
  // A whole year or more ago is a date, even when no days are left over after the years.
  if (d.year != 0) return formatted("yyyy-MM-dd", *when);
  if (d.day == 0) {
    // A time at the very start of today is today (and of this year, this year), hence "<=".
    bool today = age <= now - dateBeginWithDate(now);
    // "aa" prints the AM/PM symbol, and this code replaces that symbol with the Chinese texts,
    // prefixed with "昨天" when the time is not today.
    pf::DateFormatter f("aa HH:mm", "China");
    f.setAMSymbol(today ? "上午" : "昨天 上午");
    f.setPMSymbol(today ? "下午" : "昨天 下午");
    return f.format(*when);
  }
  // Only reached with d.day nonzero and d.year zero. Example: at 2024-03-02 09:00, 2024-01-01
  // 00:00 lies inside this year, while 2023-12-31 23:59 falls before the year began.
  if (age <= now - yearBeginWithDate(now)) return formatted("MM-dd HH:mm", *when);
  // The calendar year ("yyyy"), not the week-based one, which names the next year in late December.
  return formatted("yyyy-MM-dd HH:mm", *when);
}

std::string KLCommon::dateTransform(std::string_view time) {
  auto when = parseServerTime(time);
  if (!when) return {};
  // This uses the platform clock and has no "刚刚" step, so a time 20 s ahead of the device still
  // reads "0分钟前".
  auto d = pf::calendarDifference(*when, pf::now(), pf::kUnitDay | pf::kUnitHour | pf::kUnitMinute);
  if (d.day != 0) return formatted("yyyy-MM-dd", *when);
  if (d.hour != 0) return countText("%i小时前", d.hour);
  return countText("%i分钟前", d.minute);
}

double KLCommon::dateBeginWithDate(double secondsSince1970) {
  // The calendar components come from the device zone, and the date is rebuilt from them in
  // Shanghai. If rebuilding fails, the input comes back unchanged.
  auto c = pf::dateComponents(secondsSince1970);
  c.hour = c.minute = c.second = 0;
  return pf::dateFromComponents(c, kFixedZone).value_or(secondsSince1970);
}

double KLCommon::yearBeginWithDate(double secondsSince1970) {
  auto c = pf::dateComponents(secondsSince1970);
  // The same as the day start, with the month and day also reset to 1.
  c.month = c.day = 1;
  c.hour = c.minute = c.second = 0;
  return pf::dateFromComponents(c, kFixedZone).value_or(secondsSince1970);
}

std::int64_t KLCommon::milliSecondsSince1970WithDate(double secondsSince1970) {
  if (!std::isfinite(secondsSince1970)) return 0;
  // Truncation is toward zero. Example: -1.5 s gives -1500, and 1.2345 s gives 1234.
  double ms = std::trunc(secondsSince1970 * 1000.0);
  constexpr double kMax = 9223372036854775807.0;  // rounds up to 2^63
  // ">=" is needed because 2^63 itself does not fit in int64.
  if (ms >= kMax) return std::numeric_limits<std::int64_t>::max();
  if (ms <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(ms);
}

double KLCommon::timeIntervalWithOldDateString_newDateString(std::string_view oldDate, std::string_view newDate) {
  auto older = parseServerTime(oldDate);
  auto newer = parseServerTime(newDate);
  if (!older || !newer) return 0;
  // Both texts are parsed in the same zone, so the difference is plain seconds.
  return *newer - *older;
}

pf::Size KLCommon::sizeWithContent_width_fontSize(std::string_view content, double width, double fontSize) {
  if (content.empty()) return {};
  // The 2000-point height bounds the measurement, so very long text is cut off at that height.
  return pf::measureText(content, pf::Font::boldSystem(fontSize), pf::Size{width, 2000}, pf::LineBreakMode::WordWrap);
}

std::string KLCommon::filterString(std::string_view text) {
  // Only exact, case-sensitive matches are cleared; "null" and "<NULL>" are kept.
  if (text.empty() || text == "<null>" || text == "<N/A>") return {};
  return std::string(text);
}

bool KLCommon::isPureInt(std::string_view text) {
  // Trimming also removes ideographic spaces. There is a sign, at least one digit and nothing
  // else, with no range limit, so a 20-digit number counts.
  std::string_view s = BlankText::trimmed(text);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = skipDigits(s, i);
  return digits > i && digits == s.size();
}

bool KLCommon::isPureFloat(std::string_view text) {
  std::string_view s = BlankText::trimmed(text);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t intEnd = skipDigits(s, i);
  // At least one side of the point must have digits: ".5" and "5." pass, "." and "-" fail.
  bool any = intEnd > i;
  i = intEnd;
  if (i < s.size() && s[i] == '.') {
    std::size_t fracEnd = skipDigits(s, i + 1);
    any = any || fracEnd > i + 1;
    i = fracEnd;
  }
  if (!any) return false;
  // An exponent needs at least one digit, so "1e" fails.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t expEnd = skipDigits(s, j);
    if (expEnd == j) return false;
    i = expEnd;
  }
  return i == s.size();
}

std::string KLCommon::createFileAtCacheWithDirectoryName(std::string_view name) {
  return createFolderIn(pf::AppHome::caches(), name);
}

std::string KLCommon::createFileAtDocumentWithDirectoryName(std::string_view name) {
  return createFolderIn(pf::AppHome::documents(), name);
}

std::string KLCommon::removeDynamicParameterWithUrl(std::string_view url) {
  // Only the first occurrence of each mark counts. Example: "...&w=200&sec=1&sig=9f3&src=pic"
  // becomes "...&w=200&src=pic".
  std::size_t sec = url.find("&sec");
  std::size_t src = url.find("&src");
  if (sec == std::string_view::npos || src == std::string_view::npos || src < sec) return std::string(url);
  std::string out(url.substr(0, sec));
  out += url.substr(src);
  return out;
}

std::string KLCommon::encodeURL(std::string_view text) { return urlEncode::encodeURL(text); }

pf::Value KLCommon::dictionaryParametersWithUrlString_encoding(std::string_view query, StringEncoding encoding) {
  pf::Value out = pf::Value::dict();
  std::size_t i = 0;
  while (i < query.size()) {
    std::size_t amp = query.find('&', i);
    std::string_view piece = query.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i);
    // This skips the whole run of '&', so "a=1&&b" gives no empty piece between them. A trailing
    // run ends the loop.
    i = amp == std::string_view::npos ? query.size() : query.find_first_not_of('&', amp);
    if (i == std::string_view::npos) i = query.size();

    std::size_t eq = piece.find('=');
    // An empty piece can only occur at the start, as in "&&x=1".
    if (piece.empty()) continue;
    // Pieces with two or more '=' are dropped, for example "d=1=2".
    if (eq != std::string_view::npos && piece.find('=', eq + 1) != std::string_view::npos) continue;
    std::string_view rawKey = piece.substr(0, eq);
    std::string_view rawValue = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    // A piece without '=' gets the value "". A part that fails to decode, such as "%zz", is kept
    // as written.
    std::string key = unescape(rawKey, encoding).value_or(std::string(rawKey));
    std::string value = unescape(rawValue, encoding).value_or(std::string(rawValue));
    // set overwrites, so in "x=1&x=2" the later value wins.
    out.set(key, pf::Value(std::move(value)));
  }
  return out;
}

void KLCommon::pressAnimationWithButtonView(const std::shared_ptr<pf::View>& view) {
  if (!view) return;
  pf::KeyframeAnimation press;
  press.keyPath = "transform";
  for (const auto& scale : kPressAnimationScales)
    press.values.push_back(pf::AffineTransform::makeScale(scale[0], scale[1]));
  press.duration = kPressAnimationDuration;
  press.timing = pf::AnimationCurve::EaseInOut;
  // Removed when it ends; the last key frame is the identity, so the button does not jump.
  pf::Animation::addKeyframeAnimation(view, "", press);
}

std::shared_ptr<pf::Image> KLCommon::mosaicWithImage_level(const std::shared_ptr<pf::Image>& image, int level) {
  if (!image) return nullptr;
  // Work on the picture as it is shown, at full pixel size, so a turned or high-resolution
  // picture comes out whole and the right way up.
  auto upright = image->upright();
  if (!upright) return nullptr;
  const int w = upright->pixelWidth();
  const int h = upright->pixelHeight();
  // A private copy at 4 bytes per pixel, so the source image is never changed.
  std::vector<std::uint8_t> px(upright->pixels(), upright->pixels() + upright->byteCount());
  if (level >= 2) {
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int r = 0; r < h; ++r) {
      std::uint8_t* line = px.data() + static_cast<std::size_t>(r) * row;
      // Rows level-1, 2·level-1, and so on copy the whole row above; with level ≥ 2 such a row is
      // never row 0. Example: with level 35, rows 34 and 69 are copied.
      if ((r + 1) % level == 0) {
        std::copy(line - row, line, line);
        continue;
      }
      const std::uint8_t* kept = line;
      for (int c = 0; c < w; ++c) {
        std::uint8_t* p = line + static_cast<std::size_t>(c) * 4;
        // Columns at multiples of level start a run, and the other columns copy its first pixel.
        // Example: with level 4 and width 50, column 48 starts a run of only two.
        if (c % level == 0) {
          kept = p;
        } else {
          std::copy(kept, kept + 4, p);
        }
      }
    }
  }
  // The width, height and scale match the upright picture.
  return pf::Image::fromPixels(w, h, std::move(px), upright->scale());
}
