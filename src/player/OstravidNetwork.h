// Network type, device description and version numbers of the kit.
//
// OstravidNetwork follows the platform's reachability (which stands for the kit's three
// monitors): 0 no connection, 1 mobile network, 2 Wi-Fi. It starts at 0 and changes only at a
// report. The type may be read from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/core/notification_center.h"

class OstravidNetworkDelegate {
 public:
  virtual ~OstravidNetworkDelegate() = default;
  virtual void networkStateChanged(int type) = 0;
};

class OstravidNetwork : public std::enable_shared_from_this<OstravidNetwork> {
 public:
  static std::shared_ptr<OstravidNetwork> sharedInstance();
  static void resetSharedInstance();  // for tests
  ~OstravidNetwork();

  void reachabilityChanged(const pf::Notification& notification);
  std::string getCurrentNewtorkType() const;
  int currentNetworkType() const { return type_.load(); }
  OstravidNetworkDelegate* delegate() const { return delegate_.load(); }
  void setDelegate(OstravidNetworkDelegate* delegate) { delegate_ = delegate; }  // not kept alive

  // The web host the host monitor watches.
  static constexpr const char* kWatchedHost = "www.tolvan.com";

 private:
  OstravidNetwork() = default;
  void init();
  std::atomic<int> type_{0};
  std::atomic<OstravidNetworkDelegate*> delegate_{nullptr};
  pf::ObserverToken token_ = 0;
};

class OstravidUtils {
 public:
  static std::string platform();
  static std::string platformString();
  static std::string platformStringFor(const std::string& machine);
  static std::string deviceFamily();
  static std::string deviceFamilyFor(const std::string& machine);
  static std::string getMyIPAddress() { return {}; }
  // "<host name>.local", "" when the name cannot be read.
  static std::string hostname();
  // The first IPv4 address of `hostname()` ("" when it does not resolve); a "<name>.local"
  // name is this machine's and resolves to its own address, nothing leaves the machine.
  static std::string localIPAddress();
  static std::string resolveIPv4(const std::string& name);
};

class OstravidVersion {
 public:
  static std::string getCoreVersion() { return "0.9.4.0"; }
  std::string getSDKVersion() const { return "1.1"; }
};
