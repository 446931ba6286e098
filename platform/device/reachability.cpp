/*
 * Holds the shared network status atomically and posts a change notice only when set() changes it.
 */
#include "platform/device/reachability.h"

#include "platform/core/notification_center.h"
#include "platform/core/value.h"

namespace pf::device {

Reachability& Reachability::shared() {
  static Reachability instance;
  return instance;
}

void Reachability::set(NetworkStatus status) {
  // exchange returns the old status, so storing and comparing happen in one atomic step.
  if (status_.exchange(status) == status) return;
  NotificationCenter::shared().post(kReachabilityChanged, this,
                                    Value::dict({{"status", static_cast<int>(status)}}));
}

void Reachability::reset() { status_.store(NetworkStatus::ReachableViaWiFi); }

}  // namespace pf::device
