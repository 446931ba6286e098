// Calendar dates: the device's time zone, date formatting and parsing with ICU patterns
// ("yyyy-MM-dd HH:mm:ss", "aa HH:mm", ...), and calendar arithmetic in the Gregorian calendar.
//
// Times are seconds since 1970 (the platform clock's unit); nothing here reads the clock.
// TimeZone and the free functions may be called from any thread. A DateFormatter is used by one
// thread at a time (make one per call or per thread, as the app does).
//
// An empty time-zone argument means the device's current zone (TimeZone::current(), read when the
// call is made). The device's zone is "Asia/Shanghai" unless set: the app's users live there, and
// a fixed default keeps every machine and test run showing the same texts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pf {

class TimeZone {
 public:
  static constexpr const char* kDefault = "Asia/Shanghai";

  // The device's zone identifier.
  static std::string current();
  // False (and the zone stays as it was) for an identifier the time-zone database does not know.
  static bool setCurrent(std::string_view identifier);
  // Back to kDefault.
  static void reset();
  static bool isKnown(std::string_view identifier);
  // Offset from UTC in seconds at that time (daylight saving included).
  static int secondsFromGMT(double secondsSince1970, std::string_view identifier = "");
};

class DateFormatter {
 public:
  // `locale` is an ICU locale id ("en_US_POSIX", "zh_CN", ...). A pattern ICU refuses gives a
  // formatter whose valid() is false; it formats "" and parses nothing.
  explicit DateFormatter(std::string_view pattern, std::string_view locale = "en_US_POSIX",
                         std::string_view timeZone = "");
  ~DateFormatter();
  DateFormatter(DateFormatter&&) noexcept;
  DateFormatter& operator=(DateFormatter&&) noexcept;
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;

  bool valid() const;
  // The texts printed for the "a" field.
  void setAMSymbol(std::string_view symbol);
  void setPMSymbol(std::string_view symbol);

  std::string format(double secondsSince1970) const;
  // Strict: the whole text must match the pattern and name a real date ("2024-02-30" fails).
  std::optional<double> parse(std::string_view text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

enum CalendarUnit : unsigned {
  kUnitYear = 1u << 0,
  kUnitMonth = 1u << 1,
  kUnitDay = 1u << 2,
  kUnitHour = 1u << 3,
  kUnitMinute = 1u << 4,
  kUnitSecond = 1u << 5,
};

struct DateComponents {
  int year = 0;
  int month = 0;  // 1..12 for a date
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

// The difference from `from` to `to` in the units asked, largest unit first, each one whole
// (truncated towards zero), so days count up without limit when no month or year unit is asked.
// Negative when `to` is earlier. Units not asked read 0.
DateComponents calendarDifference(double from, double to, unsigned units, std::string_view timeZone = "");

// Year, month, day, hour, minute and second of a time in a zone.
DateComponents dateComponents(double secondsSince1970, std::string_view timeZone = "");
// The time of those components in a zone (out-of-range fields roll over, as on the phone);
// nothing for an unknown zone.
std::optional<double> dateFromComponents(const DateComponents& components, std::string_view timeZone = "");

}  // namespace pf
