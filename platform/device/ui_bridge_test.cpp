/*
 * Wires a recording app delegate and a view controller into the application. It then drives the
 * push and motion centres to show that launch options, notifications, URLs and shakes reach them
 * through connectApplication().
 */
#include "platform/device/ui_bridge.h"

#include <gtest/gtest.h>

#include "platform/device/motion.h"
#include "platform/device/push.h"
#include "platform/ui/application.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "tests/support/platform_test.h"

namespace pf::device {
namespace {

struct Delegate : ApplicationDelegate {
  std::vector<std::string> events;
  void application_didReceiveRemoteNotification(Application&, const Value& info) override {
    events.push_back("push " + info["id"].asText());
  }
  bool application_handleOpenURL(Application&, const std::string& url) override {
    events.push_back("url " + url);
    return true;
  }
};

struct Shaken : ViewController {
  std::vector<std::string> phases;
  void motionBegan(pf::MotionSubtype) override { phases.push_back("began"); }
  void motionEnded(pf::MotionSubtype) override { phases.push_back("ended"); }
  void motionCancelled(pf::MotionSubtype) override { phases.push_back("cancelled"); }
};

class UiBridgeTest : public kltest::PlatformTest {
 protected:
  // All three are process-wide singletons, so they are reset after each test to keep handlers and
  // the delegate from leaking into the next.
  ~UiBridgeTest() override {
    PushCenter::shared().reset();
    Motion::shared().reset();
    Application::resetShared();
  }
};

TEST_F(UiBridgeTest, PushUrlsAndShakesReachTheApplication) {
  auto d = std::make_shared<Delegate>();
  Application::shared().setDelegate(d);
  PushCenter::shared().setLaunchNotification(Value::dict({{"id", "7"}}));
  // launchOptions() reads the push centre directly, so it works before connectApplication().
  Value options = launchOptions();
  EXPECT_EQ(options[kLaunchOptionsRemoteNotificationKey]["id"].asText(), "7");
  connectApplication();
  // Both calls return true only because the handler is now connected, and the delegate records
  // them before each call returns.
  EXPECT_TRUE(PushCenter::shared().deliverRemoteNotification(Value::dict({{"id", "8"}}), false));
  EXPECT_TRUE(PushCenter::shared().openURL("kalimora://x", "other"));
  EXPECT_EQ(d->events, (std::vector<std::string>{"push 8", "url kalimora://x"}));

  auto window = Window::create();
  window->makeKeyAndVisible();
  auto vc = std::shared_ptr<Shaken>(new Shaken());
  window->setRootViewController(vc);
  // The shake reaches the root view controller of the key window, which records began/ended and
  // then began/cancelled.
  Motion::shared().shake();
  Motion::shared().cancelledShake();
  EXPECT_EQ(vc->phases, (std::vector<std::string>{"began", "ended", "began", "cancelled"}));
}

}  // namespace
}  // namespace pf::device
