// Device facts: system, hardware model, screen, carrier, network addresses, disk space, the
// bundle's version and identifier, and a stable device identifier.
//
// All facts come from the installed DeviceProvider. The default one answers the phone-only facts
// (system, model, screen, carrier) with fixed values, reads the IPv4 address and disk space from
// this machine, gives a hardware address generated once and kept in the app home (never this
// machine's own), reads the bundle's facts from resources/Info.plist, and derives the identifier
// from the machine id. Tests install a FixedDeviceProvider with their own facts.
//
// Reading facts is safe from any thread; install()/reset() only while nobody reads them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/result.h"

namespace pf::device {

struct BundleInfo {
  std::string shortVersion;  // "CFBundleShortVersionString"
  std::string version;       // "CFBundleVersion"
  std::string identifier;    // "CFBundleIdentifier"
  std::string displayName;   // "CFBundleDisplayName"
  std::string name;          // "CFBundleName"
};

// Reads an Info property list; a missing or malformed file, or one that is not a dictionary,
// is an error. Missing keys read as "".
Result<BundleInfo> readBundleInfo(const std::string& path);

struct DeviceFacts {
  std::string systemName = "iPhone OS";
  std::string systemVersion = "6.1";
  std::string machine = "iPhone4,1";  // the hardware machine identifier
  std::string model = "iPhone";
  std::string modelName = "iPhone 4S";
  double screenWidth = 320;  // points
  double screenHeight = 480;
  double screenScale = 2;
  // Empty texts mean "no SIM" / "no such code".
  std::string carrierName = "中国移动";
  std::string mobileCountryCode = "460";
  std::string mobileNetworkCode = "00";
  // Upper-case "AA:BB:CC:DD:EE:FF"; "" when there is no such interface.
  std::string wifiHardwareAddress;
  std::string ipv4Address;  // dotted; "" when there is none
  BundleInfo bundle;
  std::string deviceIdentifier;  // 40 lower-case hexadecimal digits
};

struct VolumeSpace {
  std::uint64_t totalBytes = 0;
  std::uint64_t freeBytes = 0;       // free blocks
  std::uint64_t availableBytes = 0;  // free blocks an unprivileged process may use
};

class DeviceProvider {
 public:
  virtual ~DeviceProvider() = default;
  virtual DeviceFacts facts() const = 0;
  virtual Result<VolumeSpace> volumeSpace(const std::string& path) const = 0;

  static const DeviceProvider& current();
  static void install(std::shared_ptr<DeviceProvider> provider);
  static void reset();  // back to the default provider
};

// The default: phone facts from DeviceFacts' defaults, the rest read from this machine (once,
// on first use; the volume on every call).
class SystemDeviceProvider : public DeviceProvider {
 public:
  SystemDeviceProvider();
  DeviceFacts facts() const override { return facts_; }
  Result<VolumeSpace> volumeSpace(const std::string& path) const override;

 private:
  DeviceFacts facts_;
};

// Facts as given; the volume as given, or an error when none is set.
class FixedDeviceProvider : public DeviceProvider {
 public:
  explicit FixedDeviceProvider(DeviceFacts facts, std::optional<VolumeSpace> volume = std::nullopt)
      : facts_(std::move(facts)), volume_(volume) {}
  DeviceFacts facts() const override { return facts_; }
  Result<VolumeSpace> volumeSpace(const std::string& path) const override;

 private:
  DeviceFacts facts_;
  std::optional<VolumeSpace> volume_;
};

// Shorthands for the installed provider's facts.
DeviceFacts deviceFacts();
Result<VolumeSpace> volumeSpace(const std::string& path);

// The machine's own readings, used by SystemDeviceProvider.
namespace system {
// The link-level address of the first interface that is not a loopback and has a non-zero
// address; "" when there is none.
std::string firstHardwareAddress();
// A random, locally administered unicast address ("AA:BB:CC:DD:EE:FF"), made on first use and
// kept in the app home's library ("hardware-address"), so it is the same on every later run.
std::string generatedHardwareAddress();
// The IPv4 address of the first interface that is up and not a loopback; "" when there is none.
std::string firstIPv4Address();
Result<VolumeSpace> statVolume(const std::string& path);
// 40 lower-case hexadecimal digits derived from the machine id (or, without one, from the host
// name and hardware address), the same on every run of this machine.
std::string stableDeviceIdentifier();
// The bundle's facts from the app home's resources ("Info.plist"); empty facts when unreadable.
BundleInfo mainBundleInfo();
}  // namespace system

}  // namespace pf::device
