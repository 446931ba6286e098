/*
 * Builds the key-value pairs for each kind of performance-monitor record and turns them into one
 * query-style line. Every value is converted to decimal text before it enters the dictionary, and
 * times pass through wholeMilliseconds first, so the line builder keeps every pair instead of
 * skipping numbers.
 */
#include "stats/MonitorRecord.h"

#include <cmath>
#include <limits>

#include "platform/core/value.h"
#include "stats/queryFromDict.h"

std::string MonitorRecord::wholeMilliseconds(double ms) {
  // NaN and the infinities have no integer form, so they give "0" instead of reaching the cast.
  if (!std::isfinite(ms)) return "0";
  double cut = std::trunc(ms);
  // At or beyond about 9.2e18 the value would not fit a long long (limit about 9.22e18), so it
  // also gives "0". Otherwise trunc drops the fraction toward zero: 12.99 gives "12" and -3.7
  // gives "-3".
  if (cut >= 9.2e18 || cut <= -9.2e18) return "0";
  return std::to_string(static_cast<long long>(cut));
}

pf::Value MonitorRecord::operation(const std::string& opKey, double timeCost, int result) {
  return pf::Value::dict({{"module", "op"},
                          {"op_key", opKey},
                          {"cost", wholeMilliseconds(timeCost)},
                          {"result", std::to_string(result)}});
}

pf::Value MonitorRecord::network(const std::string& net, const std::string& interface, std::uint32_t downloadBytes,
                                 std::uint32_t uploadBytes, std::uint64_t logId, const std::string& opKey,
                                 double cost, double dnsCost, double conCost, double rspCost, int result,
                                 unsigned retry) {
  // Byte counts, log id, result and retry go through to_string; the four times are truncated the
  // same way as the operation cost.
  return pf::Value::dict({{"module", "net"},
                          {"net", net},
                          {"interface", interface},
                          {"size_d", std::to_string(downloadBytes)},
                          {"size_u", std::to_string(uploadBytes)},
                          {"logid", std::to_string(logId)},
                          {"op_key", opKey},
                          {"cost", wholeMilliseconds(cost)},
                          {"dns_cost", wholeMilliseconds(dnsCost)},
                          {"con_cost", wholeMilliseconds(conCost)},
                          {"rsp_cost", wholeMilliseconds(rspCost)},
                          {"result", std::to_string(result)},
                          {"retry", std::to_string(retry)}});
}

pf::Value MonitorRecord::crash(const std::string& net) {
  return pf::Value::dict({{"module", "crash"}, {"net", net}, {"crash_type", "crash"}});
}

pf::Value MonitorRecord::push(const std::string& messageId, int opType, const std::string& stat,
                              const std::string& link) {
  return pf::Value::dict({{"module", "msg"},
                          {"message_id", messageId},
                          {"op_type", std::to_string(opType)},
                          {"stat", stat},
                          {"link", link}});
}

// Keys keep their insertion order, so each line built here starts with module=.
std::string MonitorRecord::line(const pf::Value& pairs) { return queryFromDict::queryStringFromDictionary(pairs); }
