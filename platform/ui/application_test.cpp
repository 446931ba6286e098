/*
 * Tests the Application singleton's lifecycle, URL handling, badge and shake delivery against a
 * delegate that logs every callback as a string. Each test compares whole logs at once, so both
 * the order and the contents of the callbacks are checked. Notification observers record which
 * delegate callback came just before each post, which shows the delegate ran first. The second
 * test reads the user-defaults file straight from disk to check what had already been written when
 * enterBackground() and terminate() returned.
 */
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include "platform/core/notification_center.h"
#include "platform/core/plist.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/ui_test_fixture.h"
#include "platform/ui/view_controller.h"

namespace pf {
namespace {

// Each override appends a short tag to events, so a test can compare the full callback sequence
// with one vector.
struct AppRecorder : ApplicationDelegate {
  std::vector<std::string> events;
  Value launchOptions;
  bool application_didFinishLaunchingWithOptions(Application&, const Value& options) override {
    launchOptions = options;
    events.push_back("launch");
    return true;
  }
  void applicationWillResignActive(Application&) override { events.push_back("resign"); }
  void applicationDidEnterBackground(Application&) override { events.push_back("background"); }
  void applicationWillEnterForeground(Application&) override { events.push_back("foreground"); }
  void applicationDidBecomeActive(Application&) override { events.push_back("active"); }
  std::optional<bool> application_openURL_sourceApplication_annotation(Application&, const std::string& url,
                                                                      const std::string& source, const Value&) override {
    events.push_back("url " + url + " from " + source);
    return url.rfind("kalimora:", 0) == 0;
  }
  void application_didReceiveRemoteNotification(Application& app, const Value& info) override {
    // Tags the push with the application's state at delivery, which separates a push that woke the
    // app from one received while it was already active.
    events.push_back(std::string("push ") + info["aps"]["alert"].asText() +
                     (app.applicationState() == ApplicationState::Active ? " active" : " inactive"));
  }
};

class ApplicationTest : public testing::UiTest {};

TEST_F(ApplicationTest, LifecycleCallsTheDelegateThenPostsTheNotification) {
  auto rec = std::make_shared<AppRecorder>();
  auto& app = Application::shared();
  app.setDelegate(rec);
  std::vector<std::string> posted;
  for (const char* name : {kApplicationDidBecomeActiveNotification, kApplicationDidEnterBackgroundNotification}) {
    // name is captured by value because the loop variable changes each iteration;
    // rec->events.back() reads the last delegate event at post time, showing the delegate ran
    // before the notification.
    NotificationCenter::shared().addObserver(name, [&, name](const Notification&) {
      posted.push_back(std::string(name) + " after " + rec->events.back());
    });
  }
  Value payload = Value::dict({{"aps", Value::dict({{"alert", "hi"}})}});
  // The launch options carry a remote-notification payload, and the next line checks that the
  // delegate received it intact.
  EXPECT_TRUE(app.launch(Value::dict({{kLaunchOptionsRemoteNotificationKey, payload}})));
  EXPECT_EQ(rec->launchOptions[kLaunchOptionsRemoteNotificationKey]["aps"]["alert"].asText(), "hi");
  app.enterBackground();
  app.deliverRemoteNotification(payload, true);
  // Traced: launch gives launch and active; enterBackground gives resign and background;
  // deliverRemoteNotification(payload, true) then gives foreground, the push while inactive, and
  // active.
  EXPECT_EQ(rec->events, (std::vector<std::string>{"launch", "active", "resign", "background", "foreground",
                                                   "push hi inactive", "active"}));
  EXPECT_EQ(posted, (std::vector<std::string>{"ApplicationDidBecomeActiveNotification after active",
                                              "ApplicationDidEnterBackgroundNotification after background",
                                              "ApplicationDidBecomeActiveNotification after active"}));
  // Called with false while already active, only the push is logged, and this time it is tagged
  // active.
  app.deliverRemoteNotification(payload, false);
  EXPECT_EQ(rec->events.back(), "push hi active");
  // A second launch returns false.
  EXPECT_FALSE(app.launch()) << "launches once";
}

// What the delegate and the observers store on the way to the background is on disk when
// enterBackground() returns, without another turn of the loop; terminate() likewise.
TEST_F(ApplicationTest, BackgroundAndTerminateWriteTheDefaults) {
  auto& app = Application::shared();
  auto& defaults = UserDefaults::standard();
  NotificationCenter::shared().addObserver(kApplicationDidEnterBackgroundNotification, [&](const Notification&) {
    defaults.set("observer", "background");
  });
  NotificationCenter::shared().addObserver(kApplicationWillTerminateNotification, [&](const Notification&) {
    defaults.set("observer", "terminate");
  });
  app.launch();
  defaults.set("before", 1);
  app.enterBackground();
  // Read right after enterBackground(), without running the loop, so the observer's write during
  // the background notification must already be on disk.
  auto stored = plist::readFile(defaults.path());
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value(), Value::dict({{"before", 1}, {"observer", "background"}}));
  app.terminate();
  stored = plist::readFile(defaults.path());
  ASSERT_TRUE(stored.ok());
  // terminate() writes again, and the observer's "terminate" replaces "background".
  EXPECT_EQ(stored.value()["observer"], Value("terminate"));
}

TEST_F(ApplicationTest, UrlsBadgeAndShake) {
  auto rec = std::make_shared<AppRecorder>();
  auto& app = Application::shared();
  app.setDelegate(rec);
  EXPECT_TRUE(app.deliverOpenURL("kalimora://open", "com.other"));
  EXPECT_FALSE(app.deliverOpenURL("other://x"));
  EXPECT_EQ(rec->events[0], "url kalimora://open from com.other");

  std::vector<std::string> opened;
  app.setOpenURLHandler([&](const std::string& u) { opened.push_back(u); });
  EXPECT_TRUE(app.openURL("https://example.invalid/app"));
  EXPECT_FALSE(app.openURL("no scheme here"));
  EXPECT_FALSE(app.openURL("weixin://pay"));
  app.setInstalledSchemes({"weixin"});
  EXPECT_TRUE(app.openURL("weixin://pay"));
  // Every accepted URL reached the handler in order, and the same list is reported by
  // openedURLs().
  EXPECT_EQ(opened, app.openedURLs());
  app.setApplicationIconBadgeNumber(-3);
  // A negative badge number is stored as 0.
  EXPECT_EQ(app.applicationIconBadgeNumber(), 0);

  struct Shaken : ViewController {
    int shakes = 0;
    // A bool adds as 0 or 1, so only a Shake increments the counter.
    void motionEnded(MotionSubtype m) override { shakes += m == MotionSubtype::Shake; }
  };
  // With no window there is nothing to deliver the shake to, so the call returns false.
  EXPECT_FALSE(app.deliverShake()) << "no window yet";
  auto vc = std::shared_ptr<Shaken>(new Shaken());
  makeWindow()->setRootViewController(vc);
  EXPECT_TRUE(app.deliverShake());
  EXPECT_EQ(vc->shakes, 1);
}

}  // namespace
}  // namespace pf
