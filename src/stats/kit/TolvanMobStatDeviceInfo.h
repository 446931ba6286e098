// TolvanMobStatDeviceInfo: the device facts the statistics log header reports, read from the
// platform's device provider and reachability. Any thread; no state of its own.
#pragma once

#include <cstdint>
#include <string>

class TolvanMobStatDeviceInfo {
 public:
  struct Resolution {
    double width = 0;   // pixels
    double height = 0;  // pixels
  };

  // The Wi-Fi interface's hardware address, "AA:BB:CC:DD:EE:FF"; "" when there is none.
  static std::string getMacAddress();
  // Mobile country code followed by mobile network code; "" without a network code.
  static std::string getNOP();
  static Resolution getScreenResolution();
  static std::string getBundleVersion();     // "CFBundleVersion"
  static std::string getBundleIdentifier();  // "CFBundleIdentifier"
  static std::string getInternetConnection();  // "wifi" on Wi-Fi, else ""
  static std::string platform();             // the hardware machine identifier
  static std::string modelType();            // a printable name for platform(), else platform()
  // Size of the volume holding the documents folder in whole gigabytes (2^30 bytes, rounded);
  // 0 when it cannot be read.
  static std::int64_t totalDiskSpace();
  // Physical memory in whole megabytes; 0 when unknown.
  static std::int64_t totalMemory();
};
