/*
 * Each function reads one fact fresh from the platform's device facts, reachability, volume query
 * or sysconf; none of them keeps state. Some facts are derived: the network operator joins two
 * codes, the resolution scales points to pixels, and disk and memory become whole units.
 */
#include "stats/kit/TolvanMobStatDeviceInfo.h"

#include <unistd.h>

#include <cmath>
#include <utility>

#include "platform/core/app_home.h"
#include "platform/device/device_info.h"
#include "platform/device/reachability.h"

std::string TolvanMobStatDeviceInfo::getMacAddress() { return pf::device::deviceFacts().wifiHardwareAddress; }

std::string TolvanMobStatDeviceInfo::getNOP() {
  auto facts = pf::device::deviceFacts();
  // Without a network code the result is "", even when a country code is known.
  if (facts.mobileNetworkCode.empty()) return {};
  return facts.mobileCountryCode + facts.mobileNetworkCode;
}

TolvanMobStatDeviceInfo::Resolution TolvanMobStatDeviceInfo::getScreenResolution() {
  auto facts = pf::device::deviceFacts();
  // Points times scale: 375 x 667 at scale 2 gives 750 x 1334 pixels.
  return {facts.screenWidth * facts.screenScale, facts.screenHeight * facts.screenScale};
}

std::string TolvanMobStatDeviceInfo::getBundleVersion() { return pf::device::deviceFacts().bundle.version; }

std::string TolvanMobStatDeviceInfo::getBundleIdentifier() { return pf::device::deviceFacts().bundle.identifier; }

std::string TolvanMobStatDeviceInfo::getInternetConnection() {
  // Only Wi-Fi is reported; a mobile connection, or none, gives "".
  return pf::device::Reachability::shared().isReachableViaWiFi() ? "wifi" : "";
}

std::string TolvanMobStatDeviceInfo::platform() { return pf::device::deviceFacts().machine; }

std::string TolvanMobStatDeviceInfo::modelType() {
  // Exact matches only; an identifier that is not in the table is returned unchanged.
  static const std::pair<const char*, const char*> kNames[] = {
      {"iPhone1,1", "iPhone 1G"},     {"iPhone1,2", "iPhone 3G"},     {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4"},      {"iPod1,1", "iPod Touch 1G"},   {"iPod2,1", "iPod Touch 2G"},
      {"iPod3,1", "iPod Touch 3G"},   {"iPod4,1", "iPod Touch 4G"},   {"iPad1,1", "iPad"},
      {"iPad2,1", "iPad 2 (WiFi)"},   {"iPad2,2", "iPad 2 (GSM)"},    {"iPad2,3", "iPad 2 (CDMA)"},
      {"i386", "Simulator"},
  };
  std::string machine = platform();
  for (const auto& [id, name] : kNames) {
    if (machine == id) return name;
  }
  return machine;
}

std::int64_t TolvanMobStatDeviceInfo::totalDiskSpace() {
  auto space = pf::device::volumeSpace(pf::AppHome::documents());
  if (!space) return 0;
  // Rounded to nearest: 63.6 GiB reports 64.
  return std::llround(static_cast<double>(space->totalBytes) / (1024.0 * 1024.0 * 1024.0));
}

std::int64_t TolvanMobStatDeviceInfo::totalMemory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  // Multiplied in 64 bits, then the division truncates: 524288 pages of 4096 bytes give 2048.
  // Unlike the disk figure, this is not rounded.
  return static_cast<std::int64_t>(pages) * pageSize / (1024 * 1024);
}
