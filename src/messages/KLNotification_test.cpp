// The counter poller and the activation call against the fixture server, with the manual clock.
#include <gtest/gtest.h>

#include "app/AppTestFixture.h"
#include "common/KLConstants.h"
#include "messages/KLMessageData.h"
#include "messages/KLNotification.h"
#include "messages/KLPrivateCheck.h"
#include "platform/core/notification_center.h"
#include "platform/core/files.h"
#include "platform/core/user_defaults.h"

namespace {

using apptest::reply;

// The fixture answers the counter endpoint with one fixed reply and records every
// kShowNotification object, so tests can count requests by path and inspect what was posted.
class PollerTest : public apptest::AppTest {
 protected:
  PollerTest() {
    // The non-numeric notify_replyed value here is what the replyCount check below expects to read
    // as "0".
    server.route("*", "/photos/LOGIC/notification/get_count.php",
                 reply(200, R"({"status":0,"notify_followed":"2","notify_replyed":"x","notify_house":"1"})"));
    pf::NotificationCenter::shared().addObserver(kShowNotification, [this](const pf::Notification& n) {
      shown.push_back(n.userInfo[kNotificationObject].objectAs<NotificationEntity>());
    });
  }
  std::size_t polls() const {
    std::size_t n = 0;
    // Adding the bool adds one per request to the counter path; requests to other paths add
    // nothing.
    for (const auto& r : server.requests()) n += r.path == "/photos/LOGIC/notification/get_count.php";
    return n;
  }
  std::vector<std::shared_ptr<NotificationEntity>> shown;
};

TEST_F(PollerTest, PollsAtOnceThenEveryMinuteWhileSignedIn) {
  auto poller = KLNotification::sharedInstance();
  // Before any session exists, pollNotification only cancels, so no timer is left behind.
  poller->pollNotification();
  EXPECT_FALSE(poller->isPolling()) << "nobody is signed in";
  LoginManage::instance()->setSession("42", "n", "t", "tolvan");
  poller->pollNotification();
  settle();
  ASSERT_EQ(polls(), 1u);
  EXPECT_EQ(server.requests().back().queryValue("uid"), "42");
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_TRUE(shown[0]);
  EXPECT_EQ(shown[0]->followedCount, "2");
  // The reply's "x" is not a number and comes back as "0".
  EXPECT_EQ(shown[0]->replyCount, "0") << "not a number";
  // The reply's notify_house value lands in notify_villa.
  EXPECT_EQ(shown[0]->notify_villa, "1");
  EXPECT_EQ(KLMessageData::shared()->notificationData()->followedCount, "2") << "stored before it is posted";

  // With the 60-second default, 59 seconds pass without a second request and the 60th second
  // brings it.
  run(59);
  settle();
  EXPECT_EQ(polls(), 1u);
  run(1);
  settle();
  EXPECT_EQ(polls(), 2u);
  // The restart fires once at once (3), and the old timer is gone, so the next 60 seconds add one
  // request (4), not two.
  poller->pollNotification();  // a restart sends at once and keeps one timer
  settle();
  EXPECT_EQ(polls(), 3u);
  run(60);
  settle();
  EXPECT_EQ(polls(), 4u);

  // The logout post stops the timer before it returns; 120 further seconds add no request.
  pf::NotificationCenter::shared().post("SUCCESFORLOGOUT");
  EXPECT_FALSE(poller->isPolling());
  run(120);
  settle();
  EXPECT_EQ(polls(), 4u);
}

// A refusal (whatever its HTTP status), a reply that is not a JSON object and one whose status is
// missing or not an integer store and post nothing: the stored counters stay, and a refused
// activation is made again later.
TEST_F(PollerTest, RefusedOrUnreadableRepliesStoreNothing) {
  // Each reply is served in turn by both the counter and the activation endpoints: refusals under
  // several HTTP statuses, HTML, a missing, null, string or fractional status, an array at top
  // level and an empty body.
  const kltest::Reply bad[] = {
      reply(200, R"({"status":-5,"notify_followed":"9"})"),
      reply(500, R"({"status":-5,"notify_followed":"9"})"),
      reply(404, R"({"status":1,"desc":"没有了","notify_followed":"9"})"),
      reply(200, "<html>busy</html>", "text/html"),
      reply(200, R"({"notify_followed":"9"})"),
      reply(200, R"({"status":null,"notify_followed":"9"})"),
      reply(200, R"({"status":"ok","notify_followed":"9"})"),
      reply(200, R"({"status":0.5,"notify_followed":"9"})"),
      reply(200, R"([{"status":0,"notify_followed":"9"}])"),
      reply(200, ""),
  };
  // Stored counters are seeded first, so a wrongly accepted reply would show as changed values.
  auto kept = NotificationEntity::create();
  kept->followedCount = "5";
  kept->replyCount = "2";
  KLMessageData::shared()->addNotification(kept);
  LoginManage::instance()->setSession("42", "n", "t", "tolvan");
  auto check = KLPrivateCheck::shared();
  std::size_t n = 0;
  for (const auto& r : bad) {
    SCOPED_TRACE(r.body);
    server.route("*", "/photos/LOGIC/notification/get_count.php", r);
    server.route("*", "/photos/LOGIC/privatemessage/active.php", r);
    // Each pass restarts the poller and cancels the previous pass's timer, so each pass adds one
    // request and the count equals the pass number.
    KLNotification::sharedInstance()->pollNotification();
    check->checkPrivate();
    settle();
    EXPECT_EQ(polls(), ++n);
    EXPECT_TRUE(shown.empty());
    auto stored = KLMessageData::shared()->notificationData();
    EXPECT_EQ(stored->followedCount, "5");
    EXPECT_EQ(stored->replyCount, "2");
    EXPECT_TRUE(check->shouldCheckPrivate());
    // After every refused reply the activation flag checked here stays false.
    EXPECT_FALSE(pf::UserDefaults::standard().boolForKey("ActiveStatus170842"));
  }
  // Stops the timer left by the last pass.
  KLNotification::sharedInstance()->cancelPollNotification();
}

// Sign-in and sign-out as the session posts them: however often "SUCCESFORLOGIN" comes, one
// timer runs; after "SUCCESFORLOGOUT" none does.
TEST_F(PollerTest, SignInNotificationsKeepOneTimer) {
  auto poller = KLNotification::sharedInstance();
  auto& centre = pf::NotificationCenter::shared();
  LoginManage::instance()->setSession("42", "n", "t", "tolvan");
  centre.post("SUCCESFORLOGIN");
  centre.post("SUCCESFORLOGIN");
  centre.post("SUCCESFORLOGIN");
  settle();
  // Each start asks at once and cancels the ask before it, which may or may not have left.
  const std::size_t first = polls();
  EXPECT_GE(first, 1u);
  EXPECT_LE(first, 3u);
  run(60);
  settle();
  // Exactly one more request after 60 seconds shows the earlier timers were cancelled, not
  // stacked.
  EXPECT_EQ(polls(), first + 1) << "one timer";
  run(60);
  settle();
  EXPECT_EQ(polls(), first + 2);
  // The session is cleared before the logout post, so the later sign-in post finds nobody signed
  // in.
  LoginManage::instance()->clearSession();
  centre.post("SUCCESFORLOGOUT");
  run(180);
  settle();
  EXPECT_EQ(polls(), first + 2);
  centre.post("SUCCESFORLOGIN");  // nobody is signed in: stays idle
  run(60);
  settle();
  EXPECT_EQ(polls(), first + 2);
  EXPECT_FALSE(poller->isPolling());
}

// The activation follows "SUCCESFORLOGIN"; an answer that arrives after its account signed out
// marks nobody.
TEST_F(PollerTest, ActivationOnSignInAndOnlyForItsOwnAccount) {
  server.route("*", "/photos/LOGIC/privatemessage/active.php", reply(200, R"({"status":0})"));
  auto check = KLPrivateCheck::shared();
  LoginManage::instance()->setSession("42", "n", "t", "tolvan");
  pf::NotificationCenter::shared().post("SUCCESFORLOGIN");
  // The session moves to another uid before the answer for uid 42 is processed; neither account's
  // flag may be set by that answer.
  LoginManage::instance()->setSession("43", "m", "t", "tolvan");  // before the answer is in
  settle();
  auto calls = requestsTo("/photos/LOGIC/privatemessage/active.php");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].queryValue("uid"), "42");
  for (const char* flag : {"on", "gift", "diamond", "chat_room", "pmi", "more_gift"})
    EXPECT_EQ(calls[0].queryValue(flag), "1") << flag;
  EXPECT_FALSE(pf::UserDefaults::standard().boolForKey("ActiveStatus170842"));
  EXPECT_FALSE(pf::UserDefaults::standard().boolForKey("ActiveStatus170843"));
  // A second sign-in post activates the account that is signed in now.
  pf::NotificationCenter::shared().post("SUCCESFORLOGIN");
  settle();
  EXPECT_TRUE(pf::UserDefaults::standard().boolForKey("ActiveStatus170843"));
  EXPECT_FALSE(check->shouldCheckPrivate());
}

TEST_F(PollerTest, ActivationOncePerAccount) {
  // A status given as the string "1" counts as a refusal.
  server.route("*", "/photos/LOGIC/privatemessage/active.php", reply(200, R"({"status":"1"})"));
  auto check = KLPrivateCheck::shared();
  EXPECT_FALSE(check->shouldCheckPrivate());
  LoginManage::instance()->setSession("42", "n", "t", "tolvan");
  check->checkPrivate();
  settle();
  EXPECT_TRUE(check->shouldCheckPrivate()) << "a refused call is made again later";
  server.route("*", "/photos/LOGIC/privatemessage/active.php", reply(200, R"({"status":0})"));
  check->checkPrivate();
  settle();
  EXPECT_FALSE(check->shouldCheckPrivate());
  EXPECT_TRUE(pf::UserDefaults::standard().boolForKey("ActiveStatus170842"));
  LoginManage::instance()->setSession("43", "m", "t", "tolvan");
  // Another account needs its own activation, so the check is due again.
  EXPECT_TRUE(check->shouldCheckPrivate());
}

TEST_F(PollerTest, DamagedCounterArchiveReadsAsZeros) {
  auto store = KLMessageData::shared();
  // Overwrites the counter archive with bytes that are not an archive.
  ASSERT_TRUE(pf::files::writeAtomic(store->pathNotification(), "not an archive").ok());
  // An unreadable archive reads as zero counters instead of failing.
  EXPECT_EQ(store->notificationData()->kissCount, "0");
  auto c = NotificationEntity::create();
  c->kissCount = "5";
  store->addNotification(c);
  EXPECT_EQ(store->notificationData()->kissCount, "5");
  // Adding null leaves the stored record as it was.
  store->addNotification(nullptr);
  EXPECT_EQ(store->notificationData()->kissCount, "5");
}

}  // namespace
