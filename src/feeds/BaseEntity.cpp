#include "feeds/BaseEntity.h"

#include <cstdlib>

#include "net/UTCSync.h"
#include "platform/core/date_format.h"

std::string BaseEntity::apartDate(std::string_view time) {
  const std::string kLongAgo = "50天前";
  if (time.empty()) return kLongAgo;
  pf::DateFormatter formatter("yyyy-MM-dd HH:mm:ss");
  auto then = formatter.parse(time);
  if (!then) return kLongAgo;
  double now = UTCSync::getCurrentDate();
  pf::DateComponents d = pf::calendarDifference(*then, now, pf::kUnitDay | pf::kUnitHour | pf::kUnitMinute);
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
