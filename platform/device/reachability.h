// Network reachability: Wi-Fi, cellular or none, as the harness or the demo sets it.
//
// status() may be read from any thread. set() belongs to the main thread: when the status
// changes it posts kReachabilityChanged on the shared notification centre, synchronously on the
// calling thread, with the sender &Reachability::shared() and the user info {"status": n}.
// Setting the status it already has posts nothing. Wi-Fi by default.
#pragma once

#include <atomic>
#include <string>

namespace pf::device {

enum class NetworkStatus { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

inline constexpr const char* kReachabilityChanged = "pf.device.reachabilityChanged";

class Reachability {
 public:
  static Reachability& shared();

  NetworkStatus status() const { return status_.load(); }
  bool isReachable() const { return status() != NetworkStatus::NotReachable; }
  bool isReachableViaWiFi() const { return status() == NetworkStatus::ReachableViaWiFi; }
  bool isReachableViaWWAN() const { return status() == NetworkStatus::ReachableViaWWAN; }

  void set(NetworkStatus status);
  // For tests: back to Wi-Fi without posting.
  void reset();

 private:
  Reachability() = default;
  std::atomic<NetworkStatus> status_{NetworkStatus::ReachableViaWiFi};
};

}  // namespace pf::device
