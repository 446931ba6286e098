/*
 * Checks that orientation notices and readings follow the begin/end count: one notice per actual
 * change, none while nobody asked.
 */
#include "platform/device/orientation.h"

#include <gtest/gtest.h>

#include "platform/core/notification_center.h"
#include "tests/support/platform_test.h"

namespace pf::device {
namespace {

class OrientationTest : public kltest::PlatformTest {
 protected:
  // The source is a process-wide singleton, so it is reset on both sides of each test.
  OrientationTest() { DeviceOrientationSource::shared().reset(); }
  ~OrientationTest() override { DeviceOrientationSource::shared().reset(); }
};

TEST_F(OrientationTest, NoticesFlowOnlyWhileSomeoneAskedAndOnlyForChanges) {
  auto& source = DeviceOrientationSource::shared();
  std::vector<DeviceOrientation> heard;
  NotificationCenter::shared().addObserver(kOrientationDidChangeNotification, [&](const Notification& n) {
    EXPECT_EQ(n.sender, &source);
    heard.push_back(source.orientation());
  });
  source.setOrientation(DeviceOrientation::LandscapeLeft);
  EXPECT_TRUE(heard.empty()) << "nobody asked yet";
  // The turn to LandscapeLeft was stored, but it reads Unknown until someone asks.
  EXPECT_EQ(source.orientation(), DeviceOrientation::Unknown);

  source.beginGeneratingNotifications();
  source.beginGeneratingNotifications();
  EXPECT_EQ(source.orientation(), DeviceOrientation::LandscapeLeft);
  source.setOrientation(DeviceOrientation::FaceUp);
  source.setOrientation(DeviceOrientation::FaceUp);
  source.endGeneratingNotifications();
  // One end of two still leaves the count at 1, so this change is heard; after the second end the
  // next change is not.
  source.setOrientation(DeviceOrientation::PortraitUpsideDown);
  EXPECT_EQ((std::vector<DeviceOrientation>{DeviceOrientation::FaceUp, DeviceOrientation::PortraitUpsideDown}), heard)
      << "one change, one notice; still generating after one of two ends";
  source.endGeneratingNotifications();
  source.setOrientation(DeviceOrientation::Portrait);
  EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
}  // namespace pf::device
