// Push, URL hand-over, reachability and motion: the entry points the app object and the demo use.
#include <gtest/gtest.h>

#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"
#include "platform/device/motion.h"
#include "platform/device/push.h"
#include "platform/device/reachability.h"
#include "tests/support/platform_test.h"

namespace pf::device {
namespace {

// Records every push, registration and URL callback in arrival order so tests can compare whole
// sequences; acceptURLs chooses what openURL answers.
struct AppDelegate : PushHandler {
  std::vector<pf::Bytes> tokens;
  std::vector<int> registrationErrors;
  std::vector<std::pair<Value, bool>> notifications;
  std::vector<std::string> urls;
  bool acceptURLs = true;
  void didRegisterForRemoteNotificationsWithDeviceToken(const pf::Bytes& token) override { tokens.push_back(token); }
  void didFailToRegisterForRemoteNotificationsWithError(const Error& e) override { registrationErrors.push_back(e.code); }
  void didReceiveRemoteNotification(const Value& info, bool tapped) override { notifications.emplace_back(info, tapped); }
  bool openURL(const std::string& url, const std::string& source, const Value&) override {
    urls.push_back(source + "|" + url);
    return acceptURLs;
  }
};

class EventsTest : public kltest::PlatformTest {
 protected:
  // The push center, motion and reachability objects are shared by every test, so each is reset
  // before and after a test, and a fresh delegate becomes the push handler.
  EventsTest() {
    PushCenter::shared().reset();
    Motion::shared().reset();
    Reachability::shared().reset();
    delegate = std::make_shared<AppDelegate>();
    PushCenter::shared().setHandler(delegate);
  }
  ~EventsTest() override {
    PushCenter::shared().reset();
    Motion::shared().reset();
    Reachability::shared().reset();
  }
  // Runs queued main-loop work until runOnce reports nothing left, which is when posted
  // registration answers reach the delegate.
  void pump() {
    while (RunLoop::main().runOnce()) {
    }
  }
  std::shared_ptr<AppDelegate> delegate;
};

TEST_F(EventsTest, RegistrationYieldsAStableTokenOrTheSetFailure) {
  auto& push = PushCenter::shared();
  // Registration answers on a later turn, so no token exists before pump().
  push.registerForRemoteNotificationTypes(kNotifyBadge | kNotifySound | kNotifyAlert);
  EXPECT_TRUE(delegate->tokens.empty());
  pump();
  ASSERT_EQ(delegate->tokens.size(), 1u);
  EXPECT_EQ(delegate->tokens[0].size(), 32u);
  EXPECT_EQ(delegate->tokens[0], PushCenter::deviceToken());
  // The three combined flags must equal 7, the same value the second registration passes directly.
  EXPECT_EQ(push.registeredTypes(), 7);

  std::string description = PushCenter::tokenDescription(delegate->tokens[0]);
  // A 32-byte token prints as '<', 64 hex digits, 7 spaces and '>': one space after every 8
  // digits, so the first space sits at index 9, one for '<' plus 8 digits.
  EXPECT_EQ(description.size(), 1 + 64 + 7 + 1u);
  EXPECT_EQ(description.front(), '<');
  EXPECT_EQ(description[9], ' ');

  // With a registration error set, the next registration fails with that code instead of giving a
  // token; registrationCount counts both attempts.
  push.setRegistrationError(Error{3010, "no push here"});
  push.registerForRemoteNotificationTypes(7);
  pump();
  EXPECT_EQ(delegate->registrationErrors, std::vector<int>{3010});
  EXPECT_EQ(push.registrationCount(), 2);
}

TEST_F(EventsTest, PayloadsAndURLsReachTheDelegate) {
  Value payload = Value::dict({{"aps", Value::dict({{"alert", "新消息"}})},
                               {"ext", Value::dict({{"op", "0"}, {"pid", "4"}, {"uid", 12345}})}});
  EXPECT_TRUE(PushCenter::shared().deliverRemoteNotification(payload, true));
  // The second argument reaches the handler unchanged, checked below as true then false.
  EXPECT_TRUE(PushCenter::shared().deliverRemoteNotification(payload, false));
  ASSERT_EQ(delegate->notifications.size(), 2u);
  EXPECT_TRUE(delegate->notifications[0].first["ext"]["pid"] == Value("4"));
  EXPECT_TRUE(delegate->notifications[0].second);
  EXPECT_FALSE(delegate->notifications[1].second);

  EXPECT_TRUE(PushCenter::shared().openURL("wxabc://pay?ret=0", "com.tencent.xin"));
  delegate->acceptURLs = false;
  // openURL without a source hands the delegate an empty one, hence the leading '|' in the
  // recorded entry.
  EXPECT_FALSE(PushCenter::shared().openURL("other://x"));
  EXPECT_EQ(delegate->urls, (std::vector<std::string>{"com.tencent.xin|wxabc://pay?ret=0", "|other://x"}));

  delegate.reset();  // the handler is held weakly
  // With the only strong reference gone, there is no handler to reach, so delivery and openURL
  // both report false.
  EXPECT_FALSE(PushCenter::shared().deliverRemoteNotification(payload, true));
  EXPECT_FALSE(PushCenter::shared().openURL("x://y"));
}

TEST_F(EventsTest, ReachabilityChangesArePostedOnce) {
  auto& reach = Reachability::shared();
  std::vector<int> seen;
  // Collects the "status" value from each change notification's userInfo, as an int.
  auto token = NotificationCenter::shared().addObserver(
      kReachabilityChanged, [&](const Notification& n) { seen.push_back(static_cast<int>(n.userInfo["status"].asInt())); },
      &reach);
  // The reset state is WiFi, so setting WiFi again posts nothing, while WWAN and NotReachable post
  // once each, giving status values 1 then 0.
  EXPECT_TRUE(reach.isReachableViaWiFi());
  reach.set(NetworkStatus::ReachableViaWiFi);  // no change
  reach.set(NetworkStatus::ReachableViaWWAN);
  reach.set(NetworkStatus::NotReachable);
  EXPECT_EQ(seen, (std::vector<int>{1, 0}));
  EXPECT_FALSE(reach.isReachable());
  // Needed because the observer's lambda captures the local vector by reference and must not
  // outlive it.
  NotificationCenter::shared().removeObserver(token);
}

TEST_F(EventsTest, ShakeReachesTheHandlerAndVibrationsAreRecorded) {
  auto& motion = Motion::shared();
  // With no handler set, a shake reports false.
  EXPECT_FALSE(motion.shake()) << "nobody listening";
  std::vector<MotionPhase> phases;
  motion.setHandler([&](MotionPhase p, const MotionEvent& e) {
    EXPECT_EQ(e.subtype, MotionSubtype::Shake);
    phases.push_back(p);
    // Vibrating on each Began records one vibration per shake, whether it ends or is cancelled.
    if (p == MotionPhase::Began) motion.vibrate();
  });
  EXPECT_TRUE(motion.shake());
  // Advances the test clock by 2 seconds between the shakes, which becomes the gap between the two
  // recorded vibration times.
  clock().advance(2);
  EXPECT_TRUE(motion.cancelledShake());
  // A full shake gives Began then Ended; a cancelled one gives Began then Cancelled.
  EXPECT_EQ(phases, (std::vector<MotionPhase>{MotionPhase::Began, MotionPhase::Ended, MotionPhase::Began,
                                              MotionPhase::Cancelled}));
  ASSERT_EQ(motion.vibrationCount(), 2);
  EXPECT_DOUBLE_EQ(motion.vibrationTimes()[1] - motion.vibrationTimes()[0], 2);
}

}  // namespace
}  // namespace pf::device
