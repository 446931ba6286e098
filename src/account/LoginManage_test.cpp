// The session's sign-in roads against the fixture app server and the social stand-ins: what the
// login call sends, what is stored, what is announced, and what the user sees.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "account/DB.h"
#include "account/Log.h"
#include "account/LoginController.h"
#include "account/LoginManage.h"
#include "account/MyPageFirstLoginController.h"
#include "account/SNViewController.h"
#include "app/AppLaunchTestFixture.h"
#include "app/KLNavigationController.h"
#include "app/MainControl.h"
#include "common/urlEncode.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/files.h"
#include "profile/MyDetail.h"
#include "platform/core/log.h"
#include "platform/core/notification_center.h"
#include "platform/core/utf16.h"
#include "platform/gfx/image.h"
#include "tests/support/platform_test.h"
#include "platform/core/user_defaults.h"
#include "platform/device/ui_bridge.h"
#include "stats/kit/TolvanMobStatLogManager.h"
#include "platform/net/http_client.h"
#include "platform/social/sina_weibo.h"
#include "platform/social/tencent_oauth.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"

namespace apptest {
namespace {

// The login call's route on the fixture server: each test answers it with answerLogin or
// server.route, and counts what was sent to it with logins().
constexpr char kLogin2[] = "/photos/LOGIC/user/login2.php";
// A reply for a user the app server already knows. Its uid, nick_name and head differ from the
// passport road's "p-77"/"demo", so a test can tell which values came from the server.
constexpr char kKnown[] = R"({"status":0,"desc":"","is_exist":true,"uid":"10001","nick_name":"小茉","head":"2001"})";

class LoginRoadsTest : public LaunchTest {
 protected:
  LoginRoadsTest() {
    // Every test starts with these four subscriptions. Name, sender and userInfo go into three
    // parallel vectors, so index i of each describes the same post.
    for (const char* name : {kSuccesForLogin, kSuccesForLogout, kShareLoginSucces, kForgoForLogin})
      pf::NotificationCenter::shared().addObserver(name, observer, [this](const pf::Notification& n) {
        posted.push_back(n.name);
        senders.push_back(n.sender);
        infos.push_back(n.userInfo);
      });
  }

  // Launched signed out, the chooser on screen.
  void startSignIn() {
    // As on the phone, the QQ app's return reaches the app delegate.
    pf::device::connectApplication();
    // loginAction does nothing without a screen to start from, so the app is launched first.
    // run(1) lets the chooser be presented before the assertion looks for it.
    app = launch();
    LoginManage::instance()->loginAction(app->mainController());
    run(1);
    ASSERT_TRUE(LoginManage::instance()->loginController());
  }
  // Replaces the route's reply. A test may call it again to change the answer between two login
  // calls.
  void answerLogin(const std::string& body) { server.route("POST", kLogin2, reply(200, body)); }
  // Until the login call is answered and its answer handled.
  void settleLogin() {
    settle();
    run(1);
  }
  // The recorded requests to the login route, in the order sent. Tests index them as [0] and [1].
  std::vector<kltest::RecordedRequest> logins() const { return requestsTo(kLogin2); }
  static std::string visibleAlertTitle() {
    auto alerts = pf::AlertView::visibleAlerts();
    // The topmost visible alert's title, or "" when none shows. No alert therefore never matches
    // an expected title.
    return alerts.empty() ? "" : alerts.back()->title();
  }
  static std::string hud() {
    auto h = pf::Hud::hudForView(pf::Application::shared().keyWindow());
    // The key window's HUD text, but only while it is showing; otherwise "".
    return h && h->isShowing() ? h->text() : "";
  }
  std::shared_ptr<MyPageFirstLoginController> firstLoginScreen() const {
    // Walks the presented chain up from the navigation controller to its topmost screen. It yields
    // the first-login screen only if that screen tops a navigation controller there, so a null
    // result also proves the screen is gone.
    std::shared_ptr<pf::ViewController> c = app->navigationController();
    while (c && c->presentedViewController()) c = c->presentedViewController();
    auto nav = std::dynamic_pointer_cast<pf::NavigationController>(c);
    return nav ? std::dynamic_pointer_cast<MyPageFirstLoginController>(nav->topViewController()) : nullptr;
  }
  void expectSignedOutAndNothingStored() {
    auto session = LoginManage::instance();
    // Checks both the account store (no session row, no passport share row) and the session
    // object's own fields.
    EXPECT_FALSE(Log::isLogin());
    EXPECT_TRUE(Log::findShareInfo("tolvan").empty());
    EXPECT_EQ(session->uid(), std::optional<std::string>("-1"));
    EXPECT_FALSE(session->token());
    EXPECT_FALSE(session->isLogin());
  }

  // The owner token every subscription is registered under; it lives as long as the fixture.
  std::shared_ptr<int> observer = std::make_shared<int>(0);
  std::vector<std::string> posted;
  std::vector<const void*> senders;
  std::vector<pf::Value> infos;
  std::shared_ptr<KalimoraAppDelegate> app;
};

// The default zquss holds '&', '=', '+' and '%', so the body must show each one escaped:
// "zq%26%3D%2B%251".
pf::Value passportResult(const std::string& zquss = "zq&=+%1") {
  return pf::Value::dict(
      {{"uid", "p-77"}, {"uname", "demo"}, {"zquss", zquss}, {"ptoken", "pt-1"}, {"stoken", "st-1"}});
}

// Every log line, at every level, while it lives.
class LogLines {
 public:
  // Saves the level and lowers it to Debug, so lines of every level reach the sink. The sink holds
  // its own share of the buffer, and the mutex guards it in case lines arrive from several
  // threads.
  LogLines() : before_(pf::log::level()) {
    pf::log::setLevel(pf::log::Level::Debug);
    pf::log::setSink([lines = lines_](const std::string& line) {
      std::lock_guard lock(lines->mutex);
      lines->text += line + "\n";
    });
  }
  ~LogLines() {
    // The sink is removed before the level is restored, so no line is written into a buffer that
    // is going away.
    pf::log::setSink(nullptr);
    pf::log::setLevel(before_);
  }
  std::string text() const {
    std::lock_guard lock(lines_->mutex);
    return lines_->text;
  }

 private:
  struct Lines {
    std::mutex mutex;
    std::string text;
  };
  std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
  pf::log::Level before_;
};

TEST_F(LoginRoadsTest, PassportRoadSignsInThroughTheAppServerAndSurvivesARelaunch) {
  answerLogin(kKnown);
  startSignIn();
  // Collecting starts only now, after the chooser is up, so it covers the sign-in from
  // loginSucceed on.
  LogLines log;
  auto session = LoginManage::instance();
  session->loginSucceed(passportResult());
  // The signing-in alert appears at once, before the app server has answered.
  EXPECT_EQ(visibleAlertTitle(), "登录中...");
  settleLogin();
  // Both the raw and the escaped zquss are searched for, along with the ptoken and stoken.
  for (const char* secret : {"zq&=+%1", "zq%26%3D%2B%251", "pt-1", "st-1"})
    EXPECT_EQ(log.text().find(secret), std::string::npos) << "a token in the log: " << secret;

  auto sent = logins();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  // The passport uname goes as user_name, and the zquss as both token and zquss. The road's uid,
  // ptoken and stoken are not sent.
  EXPECT_EQ(sent[0].body, "user_name=demo&token=zq%26%3D%2B%251&zquss=zq%26%3D%2B%251&loginfrom=tolvan");
  EXPECT_EQ(sent[0].queryValue("appname"), "rovavozove");
  EXPECT_FALSE(sent[0].queryValue("cuid").empty());

  EXPECT_EQ(posted, std::vector<std::string>{kSuccesForLogin});
  EXPECT_EQ(senders[0], session.get());
  EXPECT_TRUE(session->isLogin());
  // uid and uname come from the server's reply (10001, "小茉"), not from the road. The token is the
  // unescaped zquss.
  EXPECT_EQ(session->uid(), std::optional<std::string>("10001"));
  EXPECT_EQ(session->token(), std::optional<std::string>("zq&=+%1"));
  EXPECT_EQ(session->uname(), std::optional<std::string>("小茉"));
  EXPECT_EQ(session->headSign(), "2001");
  auto row = Log::findUserInfo();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->userZquss, "zq&=+%1");
  EXPECT_EQ(row->userPToken, "pt-1");
  EXPECT_EQ(row->userFrom, "tolvan");
  // A passport session keeps kPassportDate as its expiry.
  EXPECT_EQ(row->userDate, "2912-12-11 19:00:00 +0000");
  EXPECT_TRUE(pf::AlertView::visibleAlerts().empty()) << "the signing-in alert is gone";
  EXPECT_FALSE(app->navigationController()->presentedViewController()) << "the chooser is dismissed";
  EXPECT_FALSE(session->loginController());

  // A relaunch: a new session object and a reopened store find the same session.
  LoginManage::releaseInstance();
  // Closing the store makes the next instance() read a reopened one, not cached state.
  DB::close();
  auto again = LoginManage::instance();
  EXPECT_EQ(again->uid(), std::optional<std::string>("10001"));
  EXPECT_EQ(again->token(), std::optional<std::string>("zq&=+%1"));
  EXPECT_EQ(again->loginType(), std::optional<std::string>("tolvan"));
  EXPECT_TRUE(again->isLogin());
}

TEST_F(LoginRoadsTest, AnotherUserEndsTheStoredSessionFirstAndRebuildsTheRoot) {
  answerLogin(kKnown);
  // storedUid is the session already signed in when user 10001 signs in. A different uid must be
  // signed out first and the root rebuilt; the same uid must not be.
  struct Case {
    const char* storedUid;
    std::vector<std::string> posted;
    bool rebuilt;
  } cases[] = {
      {"10009", {kSuccesForLogout, kSuccesForLogin}, true},
      {"10001", {kSuccesForLogin}, false},
  };
  app = launch();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storedUid);
    LoginManage::instance()->setSession(c.storedUid, "someone", "old-token", "tolvan");
    // The incoming user's activation flag is set to true. The rebuilt case later expects it false.
    pf::UserDefaults::standard().set(std::string(kActiveStatusPrefix) + "10001", true);
    // What the stored account keeps of its own: its cached profile and the avatar it picked.
    auto profile = PersonInfoEntity::create();
    profile->uid = c.storedUid;
    LoginManage::instance()->savePersonInfo(profile);
    // An avatar file for the stored account, expected to be deleted only when the account changes.
    ASSERT_TRUE(pf::files::writeAtomic(MyDetail::selfHeadPath(), "a face").ok());
    posted.clear();
    auto root = app->rootController();
    LoginManage::instance()->loginAction(app->mainController());
    run(1);
    LoginManage::instance()->loginSucceed(passportResult("z-new"));
    settleLogin();
    EXPECT_EQ(posted, c.posted);
    // The root is replaced only when the stored uid differs from the one the server answered.
    EXPECT_EQ(app->rootController() != root, c.rebuilt);
    EXPECT_EQ(Log::findUserInfo()->userID, "10001");
    EXPECT_EQ(Log::findUserInfo()->userToken, "z-new");
    if (c.rebuilt) {
      EXPECT_FALSE(pf::UserDefaults::standard().objectForKey(std::string(kActiveStatusPrefix) + "10001").asBool());
    }
    // The cached profile survives only a sign-in by the same user.
    EXPECT_EQ(LoginManage::instance()->getPersonInfo()->uid == c.storedUid, !c.rebuilt);
    EXPECT_EQ(pf::files::exists(MyDetail::selfHeadPath()), !c.rebuilt) << "another account's face goes";
  }
}

TEST_F(LoginRoadsTest, SinaRoadThroughTheClientStandIn) {
  answerLogin(kKnown);
  auto& script = pf::social::SinaWeiboScript::shared();
  script.results["users/show.json"] = pf::Value::dict({{"screen_name", "微博名"}, {"gender", "m"}});
  startSignIn();
  auto chooser = LoginManage::instance()->loginController();
  ASSERT_TRUE(app->window()->tapView(chooser->sinaButton()));
  settleLogin();

  auto client = LoginManage::instance()->getSinaWeibo();
  ASSERT_EQ(client->requests().size(), 1u);
  EXPECT_EQ(client->requests()[0].params["uid"].asText(), script.userID);
  // The expiry is derived from the client's own expirationDate. The body carries it escaped, and
  // the stored row carries it as plain text.
  const std::string expiry = LoginManage::dateDescription(client->expirationDate());
  auto sent = logins();
  ASSERT_EQ(sent.size(), 1u);
  // The keys appear in the road's dictionary order: user_name, token, zquss, userID,
  // expirationDate, loginfrom.
  EXPECT_EQ(sent[0].body, "user_name=1900000001%40weibo.example&token=2.00sina-token&zquss=1900000001&userID=1900000001"
                          "&expirationDate=" + urlEncode::encodeURL(expiry) + "&loginfrom=sina");
  EXPECT_EQ(LoginManage::instance()->nickName(), std::optional<std::string>("微博名"));
  EXPECT_EQ(LoginManage::instance()->gender(), "1");
  auto row = Log::findUserInfo();
  EXPECT_EQ(row->userFrom, "sina");
  EXPECT_EQ(row->userZquss, "1900000001");
  // For the Sina road the stored ptoken is the Sina access token.
  EXPECT_EQ(row->userPToken, "2.00sina-token");
  EXPECT_EQ(row->userDate, expiry);
  EXPECT_EQ(posted, std::vector<std::string>{kSuccesForLogin});
}

// The Sina user record proposes the gender: "1" for "m" alone; "f", another value or none
// give "0".
TEST_F(LoginRoadsTest, SinaGenderIsOneOnlyForM) {
  app = launch();
  auto road = LoginManage::instance()->getSinaController();
  ASSERT_TRUE(road);
  // A users/show.json result is handed straight to the Sina screen's delegate method, with no
  // client in between.
  const pf::social::SinaWeiboRequest show{std::string(pf::social::SinaWeiboClient::kApiBase) + "users/show.json",
                                          "users/show.json", pf::Value(), "GET"};
  struct Case {
    pf::Value record;
    const char* gender;
  } cases[] = {{pf::Value::dict({{"screen_name", "甲"}, {"gender", "m"}}), "1"},
               {pf::Value::dict({{"screen_name", "乙"}, {"gender", "f"}}), "0"},
               {pf::Value::dict({{"screen_name", "丙"}}), "0"},
               {pf::Value::dict({{"screen_name", "丁"}, {"gender", "n"}}), "0"},
               {pf::Value::dict({{"screen_name", "戊"}, {"gender", "m"}}), "1"}};
  for (const auto& c : cases) {
    road->request_didFinishLoadingWithResult(show, c.record);
    EXPECT_EQ(LoginManage::instance()->gender(), c.gender) << c.record.get("gender").asText();
    EXPECT_EQ(LoginManage::instance()->nickName(), std::optional<std::string>(c.record.get("screen_name").asText()));
  }
  // Drains the work the results started and dismisses any alert, so nothing carries into the next
  // test.
  settleLogin();
  pf::AlertView::dismissAll();
}

TEST_F(LoginRoadsTest, CancelledSocialSignInsAnnounceTheirSource) {
  pf::social::SinaWeiboScript::shared().signIn = pf::social::SinaWeiboScript::SignIn::Cancel;
  pf::social::TencentOAuthScript::shared().signIn = pf::social::TencentOAuthScript::SignIn::Cancel;
  startSignIn();
  auto chooser = LoginManage::instance()->loginController();
  // The test keeps its own pointer to the chooser, so it can still start the QQ road after the
  // Sina cancel has dropped it from the session.
  chooser->loginActionForSina();
  run(1);
  EXPECT_EQ(posted, std::vector<std::string>{kForgoForLogin});
  // The sender is compared as a pointer, against the constant itself rather than its text.
  EXPECT_EQ(senders.back(), static_cast<const void*>(kLoginSourceSina));
  EXPECT_FALSE(LoginManage::instance()->loginController()) << "abandoned: the chooser is dropped";
  chooser->loginActionForQQ();
  run(1);
  EXPECT_EQ(senders.back(), static_cast<const void*>(kLoginSourceQQ));
  EXPECT_TRUE(logins().empty());
  expectSignedOutAndNothingStored();
}

TEST_F(LoginRoadsTest, NewQQUserChoosesANicknameThenSignsIn) {
  server.route("POST", kLogin2, [](const kltest::RecordedRequest& r) {
    // A body without nick_name= is the road's first call and gets "not known". The first-login
    // screen's second call gets a known user.
    if (r.body.find("nick_name=") == std::string::npos) return reply(200, R"({"status":0,"is_exist":false})");
    return reply(200, R"({"status":0,"is_exist":true,"uid":"10003","nick_name":"十个字的名字呀呀呀","head":"0,0"})");
  });
  // The QQ profile has no nickname, so the screen proposes its stock name with female selected.
  pf::social::TencentOAuthScript::shared().userInfo.jsonResponse = pf::Value::dict({{"ret", 0}});  // no nickname
  startSignIn();
  auto chooser = LoginManage::instance()->loginController();
  ASSERT_TRUE(app->window()->tapView(chooser->qqButton()));
  settleLogin();
  // The permissions the QQ sign-in asks for, in this order.
  EXPECT_EQ(chooser->qqController()->permissions(),
            (std::vector<std::string>{"get_simple_userinfo", "add_share", "list_album", "upload_pic", "list_photo",
                                      "add_album"}));

  // New to the app server: the first-login screen, nothing stored yet.
  auto screen = firstLoginScreen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->nameTextField()->text(), "路人甲");
  EXPECT_TRUE(screen->femaleButton()->isSelected());
  EXPECT_FALSE(screen->maleButton()->isSelected());
  EXPECT_FALSE(Log::isLogin());
  EXPECT_TRUE(posted.empty());
  run(1);
  kltest::keepSnapshot("first-login.png", app->window()->snapshot()->encodePNG());
  // A tap on the header outside the buttons takes the keyboard away.
  ASSERT_TRUE(screen->nameTextField()->becomeFirstResponder());
  auto head = screen->headImageView();
  // Taps a point 10 units in from the header's bottom-right corner, converted to window
  // coordinates. The point is inside the header but away from its buttons.
  app->window()->tap(head->convertPointTo({head->bounds().width() - 10, head->bounds().height() - 10}, nullptr));
  EXPECT_FALSE(screen->nameTextField()->isFirstResponder());

  // The nickname rules: empty, eleven units, ten units pass.
  struct Case {
    const char* name;
    const char* error;
  } cases[] = {{"", "昵称不能为空"}, {"十一个字的名字呀呀呀呀", "昵称不能大于10个字"}};
  // An empty name and an eleven-unit name each show their HUD message. The screen stays and no
  // login call is made, which the count of 1 below confirms.
  for (const auto& c : cases) {
    screen->nameTextField()->setText(c.name);
    ASSERT_TRUE(app->window()->tapView(screen->confirmButton()));
    EXPECT_EQ(hud(), c.error);
    EXPECT_EQ(firstLoginScreen(), screen) << "the screen stays";
    run(3);
  }
  EXPECT_EQ(logins().size(), 1u);
  screen->nameTextField()->setText("十个字的名字呀呀呀呀");
  // Length is counted in UTF-16 units; this ten-character name is exactly the limit.
  ASSERT_EQ(pf::utf16Length(screen->nameTextField()->text()), 10u);
  ASSERT_TRUE(app->window()->tapView(screen->maleButton()));
  EXPECT_TRUE(screen->maleButton()->isSelected());
  EXPECT_FALSE(screen->femaleButton()->isSelected());
  ASSERT_TRUE(app->window()->tapView(screen->tickButton()));
  settleLogin();

  auto sent = logins();
  ASSERT_EQ(sent.size(), 2u);
  // The first-login call repeats the road's keys, then adds the escaped UTF-8 nick_name. sex=1
  // comes last because male was tapped.
  EXPECT_NE(sent[1].body.find("&loginfrom=qq&nick_name=%E5%8D%81"), std::string::npos) << sent[1].body;
  EXPECT_EQ(sent[1].body.substr(sent[1].body.size() - 6), "&sex=1");
  EXPECT_EQ(posted, std::vector<std::string>{kSuccesForLogin});
  auto row = Log::findUserInfo();
  EXPECT_EQ(row->userID, "10003");
  EXPECT_EQ(row->userFrom, "qq");
  EXPECT_EQ(row->userToken, "qq-access-token");
  EXPECT_FALSE(app->navigationController()->presentedViewController());
}

TEST_F(LoginRoadsTest, LeavingTheFirstLoginScreenDropsTheRoadsValues) {
  answerLogin(R"({"status":0,"is_exist":false})");
  startSignIn();
  LoginManage::instance()->loginSucceed(passportResult());
  settleLogin();
  auto screen = firstLoginScreen();
  ASSERT_TRUE(screen);
  // With no usable nickname on the passport road, the screen proposes its uname "demo".
  EXPECT_EQ(screen->nameTextField()->text(), "demo");
  ASSERT_TRUE(app->window()->tapView(screen->backButton()));
  run(1);
  EXPECT_FALSE(firstLoginScreen());
  EXPECT_EQ(logins().size(), 1u) << "nothing sent";
  expectSignedOutAndNothingStored();
  // zquss is checked too: the road's values must not linger in the fields.
  EXPECT_FALSE(LoginManage::instance()->zquss());
}

TEST_F(LoginRoadsTest, NicknameTakenAndServerRefusalAlerts) {
  // Status -23 keeps the first-login screen and asks for another nickname.
  answerLogin(R"({"status":-23,"desc":"taken"})");
  startSignIn();
  LoginManage::instance()->loginSucceed(passportResult());
  settleLogin();
  EXPECT_TRUE(firstLoginScreen());
  EXPECT_EQ(visibleAlertTitle(), "昵称重复啦，请修改昵称");
  ASSERT_EQ(pf::AlertView::visibleAlerts().back()->buttonTitleAtIndex(0), "确   定");
  pf::AlertView::dismissAll();

  // For status -29 the alert title is the server's desc. The road's fields stay, for another try,
  // while nothing is stored.
  answerLogin(R"({"status":-29,"desc":"账号已被封禁"})");
  LoginManage::instance()->lastLogin_gender("新名字", "0");
  settleLogin();
  EXPECT_EQ(visibleAlertTitle(), "账号已被封禁");
  EXPECT_EQ(LoginManage::instance()->loginType(), std::optional<std::string>("tolvan")) << "fields kept";
  EXPECT_FALSE(Log::isLogin());
}

TEST_F(LoginRoadsTest, EveryFaultOfTheLoginCallEndsInTheFailureAlertWithNothingStored) {
  struct Case {
    const char* what;
    int status;
    const char* body;
    bool drop;
  } cases[] = {
      {"server error, empty", 500, "", false},
      {"not JSON", 200, "<html>oops</html>", false},
      {"a JSON array", 200, "[0]", false},
      {"no status", 200, R"({"is_exist":true,"uid":"10001"})", false},
      {"another status", 200, R"({"status":3,"desc":"x"})", false},
      {"status as text", 200, R"({"status":"-7"})", false},
      {"status without a number", 200, R"({"status":"ok","is_exist":true,"uid":"10001","nick_name":"n"})", false},
      {"known but no uid", 200, R"({"status":0,"is_exist":true,"uid":"","nick_name":"n"})", false},
      {"connection closed", 200, kKnown, true},
  };
  app = launch();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.route("POST", kLogin2, reply(c.status, c.body));
    // drop closes the connection instead of answering; only the last case sets it.
    kltest::Fault fault;
    fault.drop = c.drop;
    server.fault("POST", kLogin2, fault);
    // Each case opens the chooser afresh. After the failure, doBack closes it again before the
    // next case.
    LoginManage::instance()->loginAction(app->mainController());
    run(1);
    LoginManage::instance()->loginSucceed(passportResult());
    settleLogin();
    EXPECT_EQ(visibleAlertTitle(), "囧，失败啦，请重新登录");
    // Exactly one alert remains: the failure alert has replaced the signing-in one.
    EXPECT_EQ(pf::AlertView::visibleAlerts().size(), 1u) << "the signing-in alert is gone";
    EXPECT_TRUE(posted.empty());
    expectSignedOutAndNothingStored();
    EXPECT_TRUE(LoginManage::instance()->loginController()) << "the chooser stays";
    pf::AlertView::dismissAll();
    LoginManage::instance()->loginController()->doBack();
    run(1);
  }
  // Only the call that never answered counts as a failed login in the usage statistics.
  auto manager = TolvanMobStatLogManager::sharedManager();
  // Waits for the statistics writer, then reads the "ev" array. Each event's "i" is its id and "l"
  // is its label.
  manager->waitUntilIdle();
  int failures = 0;
  const pf::Value events = manager->log().get("ev");
  for (std::size_t i = 0; events.isArray() && i < events.size(); ++i)
    if (events.at(i).get("i").asText() == "Action_Login_Failure") {
      ++failures;
      EXPECT_EQ(events.at(i).get("l").asText(), "登录失败");
    }
  EXPECT_EQ(failures, 1);
}

TEST_F(LoginRoadsTest, SharingOnlyPassportKeepsTheSessionAndSetsTheCookie) {
  app = launch();
  LoginManage::instance()->setSession("10001", "小茉", "session-token", "tolvan");
  // A passport share-only sign-in: the chooser hides the Sina and QQ buttons and shows no right
  // bar item.
  LoginManage::instance()->loginAction_withType(app->mainController(), "tolvan");
  run(1);
  auto chooser = LoginManage::instance()->loginController();
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(chooser->sinaButton()->isHidden());
  EXPECT_TRUE(chooser->qqButton()->isHidden());
  EXPECT_FALSE(chooser->navigationItem().rightBarButtonItem());
  LoginManage::instance()->loginSucceed(passportResult("zq-share"));
  run(1);

  // A share-only sign-in makes no app server call and leaves the session token as it was.
  EXPECT_TRUE(logins().empty());
  EXPECT_EQ(posted, std::vector<std::string>{kShareLoginSucces});
  // The announced credentials are the road's: its session row wins over the new share row.
  EXPECT_EQ(infos[0]["userID"].asText(), "10001");
  EXPECT_EQ(infos[0]["type"].asText(), "tolvan");
  auto share = Log::findShareInfo("tolvan");
  EXPECT_EQ(share["userID"].asText(), "p-77");
  // The share row stores the passport stoken as its token; the session row would hold the zquss.
  EXPECT_EQ(share["token"].asText(), "st-1");
  EXPECT_EQ(share["ptoken"].asText(), "pt-1");
  EXPECT_EQ(LoginManage::instance()->token(), std::optional<std::string>("session-token"));
  auto cookies = pf::net::HttpClient::shared()->cookies();
  // The only cookie is the share sign-in's zquss under the name ZQUSS.
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name, "ZQUSS");
  EXPECT_EQ(cookies[0].value, "zq-share");
  EXPECT_EQ(cookies[0].domain, LoginManage::kPassportCookieDomain);
  // While a session of the same road exists its row wins; without either, nothing.
  EXPECT_EQ(LoginManage::instance()->loginInfo("tolvan")["userID"].asText(), "10001");
  EXPECT_TRUE(LoginManage::instance()->loginInfo("qq").isNull());
  LoginManage::instance()->clearSession();
  // With the session gone, the share row answers instead.
  EXPECT_EQ(LoginManage::instance()->loginInfo("tolvan")["userID"].asText(), "p-77");
}

// A share-only sign-in whose credentials the account store refuses is a failed sign-in: nothing is
// announced (no share kit is switched on without its token), no cookie is set, the failure alert
// shows, and the session stays as it was.
TEST_F(LoginRoadsTest, ASharingOnlySignInThatCannotBeStoredIsRefused) {
  app = launch();
  LoginManage::instance()->setSession("10001", "小茉", "session-token", "tolvan");
  // The trigger aborts every insert into shareLog, so no share-only sign-in can be stored.
  ASSERT_TRUE(DB::createTable_withName(
      DB::setup(), "CREATE TRIGGER refuse BEFORE INSERT ON shareLog BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  struct Road {
    const char* source;
    std::function<void()> finish;
  } roads[] = {
      {"tolvan", [] { LoginManage::instance()->loginSucceed(passportResult("zq-share")); }},
      {"sina", [] {
         LoginManage::instance()->loginForSina(pf::Value::dict(
             {{"userID", "1900000001"}, {"token", "2.00t"}, {"zquss", "1900000001"}, {"expirationDate", "d"}}));
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.source);
    // Both roads run through a passport-type share chooser. The second finishes with a Sina
    // result, and the refusal applies to either.
    LoginManage::instance()->loginAction_withType(app->mainController(), "tolvan");
    run(1);
    posted.clear();
    road.finish();
    run(1);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(visibleAlertTitle(), "囧，失败啦，请重新登录");
    EXPECT_TRUE(Log::findShareInfo(road.source).empty());
    EXPECT_TRUE(pf::net::HttpClient::shared()->cookies().empty());
    EXPECT_EQ(LoginManage::instance()->token(), std::optional<std::string>("session-token"));
    // isLogin rereads the store, so this proves the session row itself is untouched.
    EXPECT_TRUE(LoginManage::instance()->isLogin());
    pf::AlertView::dismissAll();
    run(1);
  }
}

TEST_F(LoginRoadsTest, SignOutInOrder) {
  answerLogin(kKnown);
  startSignIn();
  LoginManage::instance()->loginSucceed(passportResult());
  settleLogin();
  ASSERT_TRUE(Log::isLogin());
  // A Sina share row, a passport cookie, a profile and an activation flag, all of which sign-out
  // must remove.
  Log::replaceShareLog("s", "t", "s", "t", "sina", "d");
  pf::net::HttpClient::shared()->setCookie({"ZQUSS", "z", LoginManage::kPassportCookieDomain, "/"});
  LoginManage::instance()->savePersonInfo(PersonInfoEntity::create());
  auto& defaults = pf::UserDefaults::standard();
  defaults.set(std::string(kActiveStatusPrefix) + "10001", true);
  auto root = app->rootController();
  std::vector<std::string> seenAtLogout;
  // This subscription runs while "SUCCESFORLOGOUT" is delivered. It records whether the row and
  // uid were already cleared at that moment.
  pf::NotificationCenter::shared().addObserver(kSuccesForLogout, observer, [&](const pf::Notification&) {
    seenAtLogout.push_back(Log::isLogin() ? "row" : "no row");
    seenAtLogout.push_back(LoginManage::instance()->uid().value_or(""));
  });
  posted.clear();

  LoginManage::instance()->logoutAction();
  EXPECT_EQ(posted, std::vector<std::string>{kSuccesForLogout});
  EXPECT_EQ(seenAtLogout, (std::vector<std::string>{"no row", "-1"})) << "cleared before it is announced";
  EXPECT_FALSE(Log::isLogin());
  EXPECT_TRUE(Log::findShareInfo("sina").empty());
  EXPECT_TRUE(pf::net::HttpClient::shared()->cookies().empty());
  EXPECT_TRUE(defaults.objectForKey("PersonInfoEntity").isNull());
  EXPECT_FALSE(defaults.objectForKey(std::string(kActiveStatusPrefix) + "10001").asBool());
  // Sign-out always installs a new root controller.
  EXPECT_NE(app->rootController(), root);
  EXPECT_EQ(LoginManage::instance()->uid(), std::optional<std::string>("-1"));
}

}  // namespace
}  // namespace apptest

namespace {

class FirstLoginProposalTest : public pf::testing::UiTest {};

TEST_F(FirstLoginProposalTest, StockNameAndOnlyOneSelectsMale) {
  struct Case {
    std::optional<std::string> name, gender;
    const char* shown;
    bool male;
  } cases[] = {
      {std::nullopt, std::nullopt, "路人甲", false}, {"", "0", "路人甲", false}, {"阿明", "1", "阿明", true},
      {"阿明", "2", "阿明", false},                  {"阿明", "", "阿明", false}, {" ", "11", " ", false},
  };
  for (const auto& c : cases) {
    auto screen = MyPageFirstLoginController::init();
    screen->setUserName_gender(c.name, c.gender);
    EXPECT_EQ(screen->nameTextField()->text(), c.shown);
    EXPECT_EQ(screen->maleButton()->isSelected(), c.male) << c.gender.value_or("nil");
    // In every case the female button is the opposite of the male one.
    EXPECT_NE(screen->femaleButton()->isSelected(), c.male);
  }
}

}  // namespace
