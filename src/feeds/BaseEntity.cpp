#include "feeds/BaseEntity.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/UTCSync.h"
#include "platform/core/date_format.h"

namespace {

// Making a formatter costs far more than parsing with one, and a wall page parses thousands of
// times; each thread keeps its own (a formatter serves one thread), remade when the zone changes.
const pf::DateFormatter& serverTimeFormatter() {
  thread_local std::string zone;
  thread_local std::unique_ptr<pf::DateFormatter> formatter;
  std::string current = pf::TimeZone::current();
  if (!formatter || zone != current) {
    formatter = std::make_unique<pf::DateFormatter>("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", current);
    zone = current;
  }
  return *formatter;
}

// Days, hours and minutes from `from` to `to`, each whole and truncated towards zero, as the
// calendar counts them in the device's zone. With the same offset from GMT at both ends (no
// daylight-saving change in between within the 50 days that matter) that is plain arithmetic,
// far cheaper than a calendar walk; otherwise the calendar decides.
pf::DateComponents dayHourMinuteDifference(double from, double to) {
  std::string zone = pf::TimeZone::current();
  if (pf::TimeZone::secondsFromGMT(from, zone) != pf::TimeZone::secondsFromGMT(to, zone))
    return pf::calendarDifference(from, to, pf::kUnitDay | pf::kUnitHour | pf::kUnitMinute, zone);
  pf::DateComponents d;
  double total = std::trunc(to - from);
  double days = std::trunc(total / 86400);
  if (std::fabs(days) > 1e6) days = days < 0 ? -1e6 : 1e6;  // far beyond 50 days either way
  double rest = total - days * 86400;
  d.day = static_cast<int>(days);
  d.hour = static_cast<int>(std::trunc(rest / 3600));
  d.minute = static_cast<int>(std::trunc((rest - d.hour * 3600.0) / 60));
  return d;
}

}  // namespace

std::string BaseEntity::apartDate(std::string_view time) {
  const std::string kLongAgo = "50天前";
  if (time.empty()) return kLongAgo;
  auto then = serverTimeFormatter().parse(time);
  if (!then) return kLongAgo;
  double now = UTCSync::getCurrentDate();
  pf::DateComponents d = dayHourMinuteDifference(*then, now);
  if (d.day != 0) {
    if (d.day < 0) return {};
    if (d.day >= 50) return kLongAgo;
    return std::to_string(d.day) + "天前";
  }
  if (d.hour == 0 && d.minute == 0) return "1分钟前";
  if (d.hour != 0) return std::to_string(std::abs(d.hour)) + "小时前";
  if (d.minute >= 1) return std::to_string(d.minute) + "分钟前";
  return "0小时前";
}

double BaseEntity::currentDate(double secondsSince1970) {
  return secondsSince1970 + pf::TimeZone::secondsFromGMT(secondsSince1970);
}
