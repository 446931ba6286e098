// Common text and view helpers: relative Chinese time texts for server times, string checks,
// folder creation, URL clean-up and query parsing, the press animation and the mosaic.
//
// Class-level operations only, no shared state: each call makes its own formatters and
// calendars, so the text, time and string helpers may run on any thread (the message store calls
// some on its parsing thread). pressAnimationWithButtonView touches a view: main thread only.
//
// Server times are texts "yyyy-MM-dd HH:mm:ss" in the device's time zone (pf::TimeZone). "Now" is
// the server-corrected time of UTCSync when `afterCheckingUTC` is true, else the platform clock.
// An empty text stands for nil throughout; an unparsable time gives the empty text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/value_fwd.h"
#include "platform/gfx/geometry.h"

namespace pf {
class Image;
class View;
}  // namespace pf

class KLCommon {
 public:
  enum class StringEncoding { UTF8, Latin1 };

  // "刚刚", "%i分钟前", "%i小时前", or the date "yyyy-MM-dd" once a whole day has passed. Any time
  // in the future less than a day ahead reads "刚刚".
  static std::string dateTransform_afterCheckingUTC(std::string_view time, bool afterCheckingUTC);
  // Chat rows: "上午 HH:mm" / "下午 HH:mm" today, "昨天 上午 HH:mm" / "昨天 下午 HH:mm" within the
  // last day but before today's start, "MM-dd HH:mm" earlier this year, "yyyy-MM-dd HH:mm" for
  // the last year before this one, "yyyy-MM-dd" a whole year or more ago.
  static std::string dateTransformByOneDay_afterCheckingUTC(std::string_view time, bool afterCheckingUTC);
  // Against the platform clock with no "刚刚" step: the date, else "%i小时前", else "%i分钟前".
  static std::string dateTransform(std::string_view time);

  // 00:00:00 of the date's calendar day (day taken in the device's zone), fixed in Asia/Shanghai.
  static double dateBeginWithDate(double secondsSince1970);
  // 1 January 00:00:00 of the date's year, fixed in Asia/Shanghai the same way.
  static double yearBeginWithDate(double secondsSince1970);
  // Seconds x 1000, truncated; saturates at the 64-bit limits, 0 for a non-finite date.
  static std::int64_t milliSecondsSince1970WithDate(double secondsSince1970);
  // Seconds from the old server time to the new (new minus old); 0 when either is unparsable.
  static double timeIntervalWithOldDateString_newDateString(std::string_view oldDate, std::string_view newDate);

  // The size the text needs in the bold system font of that size, wrapped by words within
  // `width` and at most 2000 points high; zero for an empty text.
  static pf::Size sizeWithContent_width_fontSize(std::string_view content, double width, double fontSize);

  // "" for "", "<null>" and "<N/A>"; else the text itself.
  static std::string filterString(std::string_view text);
  // The whole text is one integer (optional sign), white space and newlines around it allowed.
  static bool isPureInt(std::string_view text);
  // The same for a decimal number with optional fraction and exponent.
  static bool isPureFloat(std::string_view text);

  // Caches/<name> and Documents/<name>, creating the folder (and missing parents) when nothing
  // exists there; errors are ignored. "" for a name that would climb out with "..".
  static std::string createFileAtCacheWithDirectoryName(std::string_view name);
  static std::string createFileAtDocumentWithDirectoryName(std::string_view name);

  // The URL with the part from "&sec" up to (not including) "&src" cut out, so a re-signed
  // resizing-service URL keeps its key; unchanged when a mark is missing or out of order.
  static std::string removeDynamicParameterWithUrl(std::string_view url);
  static std::string encodeURL(std::string_view text);

  // "a=1&&b=%20&c" -> {a: "1", b: " ", c: ""}: pieces split at runs of '&', each "key" or
  // "key=value" with escapes replaced; pieces with no or several '=' are skipped, a later key
  // wins. A part whose escapes do not decode is kept as written.
  static pf::Value dictionaryParametersWithUrlString_encoding(std::string_view query,
                                                              StringEncoding encoding = StringEncoding::UTF8);

  // The press effect of the kiss buttons: a key-frame animation of the layer's transform through
  // the scales below (the depth factor has no effect on a flat view), spread evenly over 0.8 s,
  // ease-in-ease-out, removed on completion, and added under no key, so quick presses pile up.
  // Nothing for null.
  static void pressAnimationWithButtonView(const std::shared_ptr<pf::View>& view);
  static constexpr double kPressAnimationDuration = 0.8;
  static constexpr std::array<std::array<double, 3>, 4> kPressAnimationScales = {{
      {0.3, 0.3, 1}, {1.3, 1.3, 1}, {0.8, 0.8, 0.9}, {1, 1, 1}}};

  // Runs of `level` equal pixels along each row, every level-th row a repeat of the row above.
  // Keeps the picture's size, scale and transparency. nullptr for no picture; a level below 2
  // gives an unchanged copy.
  static std::shared_ptr<pf::Image> mosaicWithImage_level(const std::shared_ptr<pf::Image>& image, int level);
};
