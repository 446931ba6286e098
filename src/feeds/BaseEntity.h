// BaseEntity: the common base of the wall's records; turns a server time into the short relative
// text shown under pictures and comments.
//
// Any thread: "now" is the server-corrected time (UTCSync) and the zone the device's
// (pf::TimeZone), both safe to read anywhere.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/value_fwd.h"

class BaseEntity : public pf::Object {
 public:
  // The relative text of a server time "yyyy-MM-dd HH:mm:ss": "%i分钟前", "%i小时前", "%i天前"
  // (up to 49 days), "50天前" for older, empty or unreadable times, and "" for a time a day or more
  // ahead of now.
  static std::string apartDate(std::string_view time);
  // The date moved forward by the device zone's offset from GMT at that date.
  static double currentDate(double secondsSince1970);

 protected:
  BaseEntity() = default;
};
