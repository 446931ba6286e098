/*
 * Checks the device facts end to end: the default provider's fixed phone values, the bundle read
 * from the app home, the identifier and the generated hardware address kept in the library, volume
 * readings from this machine, a FixedDeviceProvider put in place of the default, and
 * readBundleInfo on damaged files. The fixture resets the provider when each test ends, so an
 * installed fake never reaches the next test.
 */
#include "platform/device/device_info.h"

#include <regex>

#include <gtest/gtest.h>

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "tests/support/platform_test.h"

namespace pf::device {
namespace {

class DeviceInfoTest : public kltest::PlatformTest {
 protected:
  // Restores the default provider after every test, including one whose failed assertion stops it
  // early, because install() replaces the provider that every later caller of current() shares.
  ~DeviceInfoTest() override { DeviceProvider::reset(); }
};

TEST_F(DeviceInfoTest, DefaultsReadTheBundleAndThisMachine) {
  DeviceProvider::reset();
  DeviceFacts facts = deviceFacts();
  EXPECT_EQ(facts.machine, "iPhone4,1");
  EXPECT_EQ(facts.modelName, "iPhone 4S");
  EXPECT_EQ(facts.mobileCountryCode + facts.mobileNetworkCode, "46000");
  // 320 points at scale 2 gives 640 pixels of width.
  EXPECT_DOUBLE_EQ(facts.screenWidth * facts.screenScale, 640);
  EXPECT_EQ(facts.bundle.identifier, "com.kalimora.app");
  EXPECT_FALSE(facts.bundle.shortVersion.empty());
  EXPECT_FALSE(facts.bundle.version.empty());

  EXPECT_TRUE(std::regex_match(facts.deviceIdentifier, std::regex("[0-9a-f]{40}"))) << facts.deviceIdentifier;
  EXPECT_EQ(facts.deviceIdentifier, system::stableDeviceIdentifier()) << "stable across calls";
  // A made-up address, kept in the app home: stable, and never this machine's own.
  ASSERT_TRUE(std::regex_match(facts.wifiHardwareAddress, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}")))
      << facts.wifiHardwareAddress;
  // In the first octet, bit 1 set marks a locally administered address and bit 0 clear marks
  // unicast, so the low two bits masked with 3 must equal 2.
  EXPECT_EQ(std::stoi(facts.wifiHardwareAddress.substr(0, 2), nullptr, 16) & 3, 2) << "local, unicast";
  EXPECT_NE(facts.wifiHardwareAddress, system::firstHardwareAddress());
  auto kept = files::read(files::join(AppHome::library(), "hardware-address"));
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept.value(), facts.wifiHardwareAddress + "\n");
  // Resetting makes the default provider again, which reads the kept file once more; this stands
  // in for a later run of the app.
  DeviceProvider::reset();
  EXPECT_EQ(deviceFacts().wifiHardwareAddress, facts.wifiHardwareAddress) << "same on the next run";
  // Overwrites the kept file with text that is not an address; the next provider must replace it
  // with a fresh valid address and write that back with a trailing newline.
  ASSERT_TRUE(files::writeAtomic(files::join(AppHome::library(), "hardware-address"), "garbage").ok());
  DeviceProvider::reset();
  std::string fresh = deviceFacts().wifiHardwareAddress;
  EXPECT_TRUE(std::regex_match(fresh, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}"))) << "a damaged file is replaced";
  EXPECT_EQ(files::read(files::join(AppHome::library(), "hardware-address")).value(), fresh + "\n");
  // Checked only when this machine has a non-loopback IPv4 interface, since the fact is empty
  // otherwise.
  if (!facts.ipv4Address.empty()) {
    EXPECT_TRUE(std::regex_match(facts.ipv4Address, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+")));
    // rfind starting at position 0 tests for the "127." prefix, so any loopback address fails.
    EXPECT_NE(facts.ipv4Address.rfind("127.", 0), 0u) << "loopback is skipped";
  }

  auto space = volumeSpace(homePath());
  ASSERT_TRUE(space.ok());
  EXPECT_GT(space->totalBytes, 0u);
  // Available space never exceeds free space, and free never exceeds total, for any volume
  // reading.
  EXPECT_LE(space->availableBytes, space->freeBytes);
  EXPECT_LE(space->freeBytes, space->totalBytes);
  // A path that does not exist must be an error, not a zero-filled reading.
  EXPECT_FALSE(volumeSpace(homePath() + "/no/such/folder").ok());
}

TEST_F(DeviceInfoTest, TestsOverrideTheProvider) {
  DeviceFacts facts;
  facts.carrierName = "";
  facts.mobileNetworkCode = "";
  facts.wifiHardwareAddress = "";
  facts.deviceIdentifier = std::string(40, 'a');
  // 100 total, 50 free and 40 available bytes; the fixed provider gives this volume whatever path
  // is asked for.
  DeviceProvider::install(std::make_shared<FixedDeviceProvider>(facts, VolumeSpace{100, 50, 40}));
  EXPECT_EQ(deviceFacts().carrierName, "");
  EXPECT_EQ(deviceFacts().deviceIdentifier, std::string(40, 'a'));
  EXPECT_EQ(volumeSpace("/anything")->availableBytes, 40u);
  // Without a volume, the fixed provider answers every volumeSpace call with an error.
  DeviceProvider::install(std::make_shared<FixedDeviceProvider>(facts));
  EXPECT_FALSE(volumeSpace("/anything").ok());
}

TEST_F(DeviceInfoTest, BundleInfoFromBadFilesIsAnError) {
  std::string path = files::join(homePath(), "Info.plist");
  struct Case {
    const char* content;
    bool ok;
  } cases[] = {
      {"", false},
      {"<plist><dict><key>CFBundleVersion</key>", false},
      {"<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", false},
      {"<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>7</string>"
       "<key>CFBundleIdentifier</key><integer>3</integer></dict></plist>",
       true},
  };
  // Each case overwrites the same file, so each read sees only that case's content; only the last
  // case is a well-formed dictionary.
  for (const auto& c : cases) {
    ASSERT_TRUE(files::writeAtomic(path, c.content).ok());
    auto info = readBundleInfo(path);
    EXPECT_EQ(info.ok(), c.ok) << c.content;
    if (info.ok()) {
      EXPECT_EQ(info->version, "7");
      EXPECT_EQ(info->identifier, "") << "a key of another kind reads as empty";
    }
  }
  EXPECT_FALSE(readBundleInfo(path + ".missing").ok());
}

}  // namespace
}  // namespace pf::device
