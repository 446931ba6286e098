/*
 * Tracks the connection type as 0 (none), 1 (mobile) or 2 (Wi-Fi) in one process-wide instance
 * that reachability notifications update, and offers static helpers that describe the device and
 * report its own IPv4 address. The instance is created lazily under a mutex and registers its
 * observer only after a shared_ptr owns it. Each new type is passed to the delegate. The helpers
 * read machine facts from the platform device layer and never do a network lookup.
 */
#include "player/OstravidNetwork.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/device/device_info.h"
#include "platform/device/reachability.h"

namespace {
std::mutex gNetworkMutex;
std::shared_ptr<OstravidNetwork> gNetwork;
}  // namespace

// init must run after the reset, because weak_from_this yields an empty pointer until a shared_ptr
// owns the object. The whole step runs under the mutex, so two first callers still create only one
// instance.
std::shared_ptr<OstravidNetwork> OstravidNetwork::sharedInstance() {
  std::lock_guard lock(gNetworkMutex);
  if (!gNetwork) {
    gNetwork.reset(new OstravidNetwork());
    gNetwork->init();
  }
  return gNetwork;
}

void OstravidNetwork::resetSharedInstance() {
  std::lock_guard lock(gNetworkMutex);
  gNetwork.reset();
}

void OstravidNetwork::init() {
  token_ = pf::NotificationCenter::shared().addObserver(
      pf::device::kReachabilityChanged, weak_from_this(),
      [this](const pf::Notification& n) { reachabilityChanged(n); });
}

OstravidNetwork::~OstravidNetwork() { pf::NotificationCenter::shared().removeObserver(token_); }

void OstravidNetwork::reachabilityChanged(const pf::Notification& notification) {
  (void)notification;
  // The type comes from the current reachability status, not from the notification. The delegate
  // is then called with the new value outside any lock.
  switch (pf::device::Reachability::shared().status()) {
    case pf::device::NetworkStatus::NotReachable: type_ = 0; break;
    case pf::device::NetworkStatus::ReachableViaWiFi: type_ = 2; break;
    case pf::device::NetworkStatus::ReachableViaWWAN: type_ = 1; break;
  }
  if (auto* d = delegate_.load()) d->networkStateChanged(type_.load());
}

std::string OstravidNetwork::getCurrentNewtorkType() const {
  switch (type_.load()) {
    case 2: return "wifi";
    case 1: return "3G";
    default: return "connectionless";
  }
}

std::string OstravidUtils::platform() { return pf::device::deviceFacts().machine; }

std::string OstravidUtils::platformStringFor(const std::string& machine) {
  static const std::map<std::string, std::string> names = {
      {"iPhone1,1", "iPhone 1G"},        {"iPhone1,2", "iPhone 3G"},
      {"iPhone2,1", "iPhone 3GS"},       {"iPhone3,1", "iPhone 4"},
      {"iPhone3,3", "Verizon iPhone 4"}, {"iPhone4,1", "iPhone 4S"},
      {"iPhone5,1", "iPhone 5 (GSM)"},   {"iPhone5,2", "iPhone 5 (GSM+CDMA)"},
      {"iPod1,1", "iPod Touch 1G"},      {"iPod2,1", "iPod Touch 2G"},
      {"iPod3,1", "iPod Touch 3G"},      {"iPod4,1", "iPod Touch 4G"},
      {"iPod5,1", "iPod Touch 5G"},      {"iPad1,1", "iPad"},
      {"iPad2,1", "iPad 2 (WiFi)"},      {"iPad2,2", "iPad 2 (GSM)"},
      {"iPad2,3", "iPad 2 (CDMA)"},      {"iPad2,4", "iPad 2 (WiFi)"},
      {"iPad2,5", "iPad Mini (WiFi)"},   {"iPad2,6", "iPad Mini (GSM)"},
      {"iPad2,7", "iPad Mini (GSM+CDMA)"}, {"iPad3,1", "iPad 3 (WiFi)"},
      {"iPad3,2", "iPad 3 (GSM+CDMA)"},  {"iPad3,3", "iPad 3 (GSM)"},
      {"iPad3,4", "iPad 4 (WiFi)"},      {"iPad3,5", "iPad 4 (GSM)"},
      {"iPad3,6", "iPad 4 (GSM+CDMA)"},  {"i386", "Simulator"},
      {"x86_64", "Simulator"},
  };
  // A machine missing from the table, such as "iPhone6,1", is returned unchanged.
  auto it = names.find(machine);
  return it == names.end() ? machine : it->second;
}

std::string OstravidUtils::platformString() { return platformStringFor(platform()); }

std::string OstravidUtils::deviceFamilyFor(const std::string& machine) {
  // rfind from position 0 can only match at the start, so this is a prefix test. "iPad3,4" gives
  // "iPad", and "x86_64" falls through to "iOS".
  for (const char* family : {"iPhone", "iPod", "iPad", "AppleTV"}) {
    if (machine.rfind(family, 0) == 0) return family;
  }
  return "iOS";
}

std::string OstravidUtils::deviceFamily() { return deviceFamilyFor(platform()); }

std::string OstravidUtils::hostname() {
  char name[256] = {};
  // The buffer is zeroed and gethostname may fill one byte less than its size, so the name stays
  // terminated. 255 name bytes plus ".local" and the terminator fit in out.
  if (gethostname(name, 255) != 0) return {};
  char out[300];
  std::snprintf(out, sizeof out, "%s.local", name);
  return out;
}

std::string OstravidUtils::resolveIPv4(const std::string& name) {
  // Only this machine's own ".local" name resolves: no lookup leaves the machine.
  std::string own = hostname();
  // Rejecting an empty name stops a failed hostname() read, which returns "", from matching
  // itself.
  if (name.empty() || name != own) {
    std::fprintf(stderr, "resolv: %s does not resolve\n", name.c_str());
    return {};
  }
  std::string address = pf::device::deviceFacts().ipv4Address;
  if (address.empty()) std::fprintf(stderr, "resolv: %s has no IPv4 address\n", name.c_str());
  return address;
}

std::string OstravidUtils::localIPAddress() { return resolveIPv4(hostname()); }
