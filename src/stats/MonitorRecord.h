// MonitorRecord: the pairs of one line of the performance monitor's log, and the line itself.
// Pure functions, any thread. Values are texts (numbers in decimal) so that the line builder
// takes every pair; the line escapes each value and leaves the keys as they are.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/value_fwd.h"

// The record types reported through RecordManage, and the two direct failure records.
namespace MonitorRecordType {
inline constexpr char kAppStartTime[] = "app_start_time";
inline constexpr char kDatingDisplayTime[] = "dating_display_time";
inline constexpr char kDatingRefreshTime[] = "dating_Refresh_Time";
inline constexpr char kRankDisplayTime[] = "rank_display_time";
inline constexpr char kRankRefreshTime[] = "rank_Refresh_Time";
inline constexpr char kLiveInterval[] = "Live_Interval";
inline constexpr char kSucessPayInterval[] = "Sucess_Pay_Interval";
inline constexpr char kUploadImageLiaotianshi[] = "UploadImageLiaotianshi";
inline constexpr char kUploadImageSixin[] = "UploadImageSixin";
inline constexpr char kUploadImageToupiao[] = "UploadImageToupiao";
inline constexpr char kUploadImageDating[] = "UploadImageDating";
inline constexpr char kDowloadImageFailure[] = "DowloadImageFailure";
inline constexpr char kUploadImageFailure[] = "UploadImageFailure";
}  // namespace MonitorRecordType

class MonitorRecord {
 public:
  // module "op": op_key, cost (whole milliseconds, fraction cut off), result.
  static pf::Value operation(const std::string& opKey, double timeCost, int result);
  // module "net".
  static pf::Value network(const std::string& net, const std::string& interface, std::uint32_t downloadBytes,
                           std::uint32_t uploadBytes, std::uint64_t logId, const std::string& opKey,
                           double cost, double dnsCost, double conCost, double rspCost, int result,
                           unsigned retry);
  // module "crash".
  static pf::Value crash(const std::string& net);
  // module "msg".
  static pf::Value push(const std::string& messageId, int opType, const std::string& stat, const std::string& link);

  // The line: "key=escaped value" pairs joined by "&".
  static std::string line(const pf::Value& pairs);
  // Milliseconds as a whole number, fraction cut off; 0 for what is not a finite number.
  static std::string wholeMilliseconds(double ms);
};
