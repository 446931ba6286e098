/*
 * Keeps the physical orientation and a count of clients asking for notices. setOrientation always
 * stores the new value, but posts only when it changed and the count is above zero.
 */
#include "platform/device/orientation.h"

#include "platform/core/notification_center.h"

namespace pf::device {

DeviceOrientationSource& DeviceOrientationSource::shared() {
  static DeviceOrientationSource source;
  return source;
}

void DeviceOrientationSource::beginGeneratingNotifications() { ++generating_; }

void DeviceOrientationSource::endGeneratingNotifications() {
  // Extra ends are ignored, so the count never goes negative.
  if (generating_ > 0) --generating_;
}

DeviceOrientation DeviceOrientationSource::orientation() const {
  return generating_ > 0 ? physical_ : DeviceOrientation::Unknown;
}

void DeviceOrientationSource::setOrientation(DeviceOrientation orientation) {
  if (orientation == physical_) return;
  physical_ = orientation;
  if (generating_ > 0) NotificationCenter::shared().post(kOrientationDidChangeNotification, this);
}

void DeviceOrientationSource::reset() {
  physical_ = DeviceOrientation::Portrait;
  generating_ = 0;
}

}  // namespace pf::device
