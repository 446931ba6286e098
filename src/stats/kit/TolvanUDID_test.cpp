/*
 * Checks that the identifiers come from the device facts on first use and are stored. It also
 * checks that a stored value wins over a changed device, and that an empty, unreadable or non-text
 * item is replaced by the device's current id and rewritten. A second test reads the header facts
 * from the installed device provider and the reachability state.
 */
#include "stats/kit/TolvanUDID.h"

#include "platform/core/archive.h"
#include "platform/core/keychain.h"
#include "stats/kit/StatKitTestFixture.h"
#include "stats/kit/TolvanMobStatDeviceInfo.h"

namespace statkit_test {
namespace {

// Decodes an item the way TolvanUDID stores it, so the test checks the keychain itself rather than
// the kit's answer.
std::optional<std::string> stored(const char* item) {
  auto bytes = pf::Keychain::shared().get(item, item);
  if (!bytes) return std::nullopt;
  auto value = pf::archive::decode(std::string(bytes->begin(), bytes->end()));
  if (!value || !value->isText()) return std::nullopt;
  return value->text();
}

TEST_F(StatKitTest, IdentifiersAreKeptAndReplacedWhenEmptyOrDamaged) {
  auto facts = testFacts();
  EXPECT_EQ(TolvanUDID::value(), facts.deviceIdentifier);
  EXPECT_EQ(stored(TolvanUDID::kDeviceIdItem), facts.deviceIdentifier);
  EXPECT_EQ(pf::Keychain::shared().accessibility(TolvanUDID::kDeviceIdItem, TolvanUDID::kDeviceIdItem),
            "afterFirstUnlock");
  EXPECT_EQ(TolvanUDID::macAddress(), facts.wifiHardwareAddress);

  // A kept value wins over the device's current one (it survives reinstalls).
  auto other = facts;
  // A changed device id: while a good stored item exists, value() still returns the first one.
  other.deviceIdentifier = std::string(40, 'e');
  pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(other));
  EXPECT_EQ(TolvanUDID::value(), facts.deviceIdentifier);

  // Each damaged content makes value() fall back to the device's current id, which is now other's,
  // and rewrite the item with it.
  struct {
    const char* what;
    pf::Bytes content;
  } bad[] = {
      {"empty text", [] { auto a = pf::archive::encode(pf::Value("")); return pf::Bytes(a.begin(), a.end()); }()},
      {"not an archive", pf::Bytes{'x', 'y'}},
      {"not a text", [] { auto a = pf::archive::encode(pf::Value(5)); return pf::Bytes(a.begin(), a.end()); }()},
  };
  for (const auto& b : bad) {
    ASSERT_TRUE(pf::Keychain::shared().set(TolvanUDID::kDeviceIdItem, TolvanUDID::kDeviceIdItem, b.content).ok());
    EXPECT_EQ(TolvanUDID::value(), other.deviceIdentifier) << b.what;
    EXPECT_EQ(stored(TolvanUDID::kDeviceIdItem), other.deviceIdentifier) << b.what;
  }
}

TEST_F(StatKitTest, DeviceFactsForTheHeader) {
  EXPECT_EQ(TolvanMobStatDeviceInfo::getNOP(), "46001");
  auto screen = TolvanMobStatDeviceInfo::getScreenResolution();
  EXPECT_EQ(screen.width, 640);
  EXPECT_EQ(screen.height, 1136);
  EXPECT_EQ(TolvanMobStatDeviceInfo::platform(), "iPhone3,1");
  EXPECT_EQ(TolvanMobStatDeviceInfo::modelType(), "iPhone 4");
  EXPECT_EQ(TolvanMobStatDeviceInfo::getBundleVersion(), "2.3.4");
  EXPECT_EQ(TolvanMobStatDeviceInfo::getInternetConnection(), "wifi");
  pf::device::Reachability::shared().set(pf::device::NetworkStatus::NotReachable);
  EXPECT_EQ(TolvanMobStatDeviceInfo::getInternetConnection(), "");

  auto facts = testFacts();
  // A machine name with no known model name comes back from modelType as it stands.
  facts.machine = "iPhone9,9";
  facts.mobileNetworkCode = "";
  // 15.6 GiB of total space is reported as 16, a whole number of gigabytes.
  pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(
      facts, pf::device::VolumeSpace{std::uint64_t(15.6 * 1024 * 1024 * 1024), 0, 0}));
  EXPECT_EQ(TolvanMobStatDeviceInfo::modelType(), "iPhone9,9");
  EXPECT_EQ(TolvanMobStatDeviceInfo::getNOP(), "");
  EXPECT_EQ(TolvanMobStatDeviceInfo::totalDiskSpace(), 16);
}

}  // namespace
}  // namespace statkit_test
