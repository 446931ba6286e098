// The sign-in screens as a user meets them: the app launched signed out on the fixture server,
// which also stands in for the passport service; taps, typing and the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/FillUnameViewController.h"
#include "account/Log.h"
#include "account/LoginController.h"
#include "account/LoginManage.h"
#include "account/LoginViewController.h"
#include "account/PelkoSettings.h"
#include "account/RegViewController.h"
#include "account/SNViewController.h"
#include "account/VerifyViewController.h"
#include "app/AppConfig.h"
#include "app/AppLaunchTestFixture.h"
#include "app/KLNavigationController.h"
#include "app/MainControl.h"
#include "app/MenuBar.h"
#include "passport/PelkoTestSupport.h"
#include "platform/core/notification_center.h"
#include "platform/device/push.h"
#include "platform/device/ui_bridge.h"
#include "platform/social/qq_client.h"
#include "platform/social/sina_weibo.h"
#include "platform/social/tencent_oauth.h"
#include "platform/core/utf16.h"
#include "platform/gfx/image.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "tests/support/platform_test.h"

namespace apptest {
namespace {

// Paths and canned bodies for the fixture server. kAccount is a bare JSON fragment that tests
// splice into full bodies after an "errno" field.
constexpr char kLogin2[] = "/photos/LOGIC/user/login2.php";
constexpr char kKnown[] = R"({"status":0,"desc":"","is_exist":true,"uid":"10001","nick_name":"小茉","head":"2001"})";
constexpr char kPassportLogin[] = "/v2/pelko/login";
constexpr char kPicture[] = "/cgi-bin/genimage";
constexpr char kDataCheck[] = "/v2/pelko/regdatacheck/";
constexpr char kSms[] = "/v2/pelko/applyregcode";
constexpr char kRegVerify[] = "/v2/pelko/phoneregverify";
constexpr char kAccount[] = R"("zquss":"zq-1","ptoken":"pt-1","stoken":"st-1")";

class SignInScreensTest : public LaunchTest {
 protected:
  SignInScreensTest() {
    keys_ = pelko_test::MakeKeyPair();
    std::string pem;
    // The certificate PEM goes inside a JSON string, so each newline becomes the two characters
    // backslash and n.
    for (char c : keys_.certPem) pem += c == '\n' ? std::string("\\n") : std::string(1, c);
    server.route("*", "/sslcrypt/get_last_cert", reply(200, R"({"errno":0,"cert":")" + pem + R"(","cert_id":3})"));
    // Every picture request gets a 60×24 PNG until a test reroutes the path.
    server.route("*", kPicture, reply(200, pngOf(60, 24, pf::Color(0xFF3366CCu)), "image/png"));
    server.route("POST", kLogin2, reply(200, kKnown));
    // Counts successful sign-ins for as long as the observer_ token lives.
    pf::NotificationCenter::shared().addObserver(kSuccesForLogin, observer_,
                                                 [this](const pf::Notification&) { ++signedIn; });
  }

  // The route matches any method, so both GET and POST requests to the path get this body.
  void answer(const std::string& path, const std::string& body) { server.route("*", path, reply(200, body)); }
  // The password the service could read from a login request.
  std::string passwordOf(const kltest::RecordedRequest& r) const {
    // The field is decrypted with the fixture's private key. Only the part before the first 0x01
    // byte is kept; "secret1" followed by 0x01 and more bytes gives "secret1".
    std::string block = pelko_test::Decrypt(keys_.keyPem, r.formValue("password"));
    return block.substr(0, block.find('\x01'));
  }
  std::shared_ptr<pf::NavigationController> chooserNav() const { return LoginManage::instance()->navController(); }
  template <class T>
  std::shared_ptr<T> top() const {
    auto nav = chooserNav();
    // Returns null when there is no chooser navigation controller or when its top screen is
    // another type.
    return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
  }
  // Launched signed out; the toolbar's sign-in button opens the chooser.
  std::shared_ptr<LoginController> openChooser() {
    // As on the phone, URLs other apps return reach the app delegate.
    pf::device::connectApplication();
    app = launch();
    auto signIn = app->mainController()->toolBarButton(MenuBarTagSignIn);
    EXPECT_TRUE(signIn && !signIn->isHidden());
    EXPECT_TRUE(app->window()->tapView(signIn));
    // One second of the manual clock lets the chooser's presentation finish.
    run(1);
    return LoginManage::instance()->loginController();
  }
  std::shared_ptr<LoginViewController> openLogin() {
    auto chooser = openChooser();
    EXPECT_TRUE(app->window()->tapView(chooser->tolvanButton()));
    run(1);
    return top<LoginViewController>();
  }
  void type(const std::shared_ptr<pf::TextField>& field, const std::string& text) {
    ASSERT_TRUE(app->window()->tapView(field));
    // The field is cleared with setText, but the text is added with insertText, which the field's
    // delegate can refuse. The ASSERT fails on a refusal.
    field->setText("");
    ASSERT_TRUE(field->insertText(text));
  }
  // Until the passport's answer has reached the screen.
  bool until(const std::function<bool()>& pred) { return kltest::runUntil(pred, 30); }
  static std::string visibleAlertMessage() {
    auto alerts = pf::AlertView::visibleAlerts();
    // The newest visible alert's message, or "" when no alert is up.
    return alerts.empty() ? "" : alerts.back()->message();
  }
  // The SMS code screen the registration screen presented, in its own navigation controller.
  std::shared_ptr<VerifyViewController> verifyOf(const std::shared_ptr<RegViewController>&) const {
    // The SMS code screen is presented from the chooser's navigation controller, wrapped in a
    // navigation controller of its own.
    auto nav = std::dynamic_pointer_cast<pf::NavigationController>(chooserNav()->presentedViewController());
    return nav ? std::dynamic_pointer_cast<VerifyViewController>(nav->topViewController()) : nullptr;
  }
  static std::vector<std::string> labels(const PassportForm& form) {
    std::vector<std::string> out;
    for (const auto& r : form.listData()) out.push_back(r.label);
    return out;
  }

  pelko_test::KeyPair keys_;
  // The shared_ptr only serves as the observer identity for the notification observers the tests
  // add.
  std::shared_ptr<int> observer_ = std::make_shared<int>(0);
  int signedIn = 0;
  std::shared_ptr<KalimoraAppDelegate> app;
};

TEST_F(SignInScreensTest, ChooserOpensTheLoginAndRegistrationScreens) {
  auto chooser = openChooser();
  ASSERT_TRUE(chooser);
  // The chooser's main button is expected at x 60, y 155, sized 200×45.
  EXPECT_EQ(chooser->tolvanButton()->frame(), pf::Rect(60, 155, 200, 45));
  EXPECT_TRUE(chooser->tolvanButton()->currentBackgroundImage());
  EXPECT_TRUE(chooser->navigationItem().rightBarButtonItem());
  app->window()->layoutIfNeeded();
  auto title = chooser->navigationController()->navigationBar()->titleLabel();
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "登录");
  EXPECT_EQ(title->textColor(), pf::Color::black()) << "dark on the light bar";
  kltest::keepSnapshot("signin-chooser.png", app->window()->snapshot()->encodePNG());

  ASSERT_TRUE(app->window()->tapView(chooser->tolvanButton()));
  run(1);
  auto login = top<LoginViewController>();
  ASSERT_TRUE(login);
  // The chooser keeps the login screen it pushed.
  EXPECT_EQ(chooser->loginController(), login);
  EXPECT_TRUE(login->registerButton()) << "from the chooser the login screen offers registration";
  EXPECT_EQ(labels(*login), (std::vector<std::string>{"帐   号:", "密   码:"}));
  EXPECT_TRUE(login->txtUserName()->isFirstResponder());
  ASSERT_TRUE(app->window()->tapView(login->backButton()));
  run(1);
  EXPECT_EQ(top<LoginController>(), chooser);

  // The chooser's right bar button opens registration. Opened that way, the screen has isDisplay
  // set.
  ASSERT_TRUE(app->window()->tapView(chooser->navigationItem().rightBarButtonItem()->customView()));
  run(1);
  auto reg = top<RegViewController>();
  ASSERT_TRUE(reg);
  EXPECT_TRUE(reg->isDisplay);
  EXPECT_EQ(labels(*reg), (std::vector<std::string>{"帐  号:", "密  码:", "手机号:"}));
}

TEST_F(SignInScreensTest, ShareOnlyPassportChooserOffersThePassportAlone) {
  app = launch();
  // A share-only request with the account source hides the Sina and QQ buttons and offers no
  // registration.
  LoginManage::instance()->loginAction_withType(app->mainController(), kLoginSourceTolvan);
  run(1);
  auto chooser = LoginManage::instance()->loginController();
  ASSERT_TRUE(chooser);
  EXPECT_FALSE(chooser->tolvanButton()->isHidden());
  EXPECT_TRUE(chooser->sinaButton()->isHidden());
  EXPECT_TRUE(chooser->qqButton()->isHidden());
  EXPECT_FALSE(chooser->navigationItem().rightBarButtonItem()) << "no registration";
}

TEST_F(SignInScreensTest, AccountLoginSignsInThroughTheAppServer) {
  // A successful passport answer that includes a user name, so the app goes on to the app-server
  // login.
  answer(kPassportLogin, std::string(R"({"errno":0,"uname":"demo","uid":"p-9","weakpass":0,)") + kAccount + "}");
  auto login = openLogin();
  ASSERT_TRUE(login);

  // Empty fields are refused on the screen, in the tab's words.
  ASSERT_TRUE(app->window()->tapView(login->btnLogin()));
  EXPECT_EQ(login->message(), "账号或者密码不能为空");
  type(login->txtUserName(), "demo");
  type(login->txtPassWord(), "secret1");
  ASSERT_TRUE(app->window()->tapView(login->btnLogin()));
  // While the request runs, the button reads "登 录..." and the login image animates.
  EXPECT_EQ(login->btnLogin()->currentTitle(), "登 录...");
  EXPECT_TRUE(login->imageLogin()->isAnimating());
  ASSERT_TRUE(until([&] { return signedIn == 1; }));
  run(1);

  auto sent = requestsTo(kPassportLogin);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].formValue("username"), "demo");
  EXPECT_EQ(sent[0].formValue("isphone"), "0");
  EXPECT_EQ(passwordOf(sent[0]), "secret1");
  EXPECT_EQ(sent[0].formValue("verifycode"), "");
  auto logins = requestsTo(kLogin2);
  ASSERT_EQ(logins.size(), 1u);
  // The app server receives zquss as both token and zquss, along with the typed user name.
  EXPECT_EQ(logins[0].body, "user_name=demo&token=zq-1&zquss=zq-1&loginfrom=tolvan");
  EXPECT_EQ(LoginManage::instance()->uid(), std::optional<std::string>("10001"));
  // After a successful sign-in the chooser is dismissed and the side-menu button is shown.
  EXPECT_FALSE(app->navigationController()->presentedViewController()) << "the chooser went";
  EXPECT_FALSE(app->mainController()->toolBarButton(MenuBarTagSideMenu)->isHidden());
}

TEST_F(SignInScreensTest, PhoneTabKeepsBothFieldsAndSendsAPhoneLogin) {
  // errno 4 is the wrong-password answer. It is expected below as "登录密码错误".
  answer(kPassportLogin, R"({"errno":4})");
  auto login = openLogin();
  ASSERT_TRUE(login);
  type(login->txtUserName(), "someone");
  ASSERT_TRUE(app->window()->tapView(login->rightBtn()));
  run(0.2);
  EXPECT_EQ(login->logineType(), 1);
  // The phone tab swaps the first row's label and control but keeps the password row.
  EXPECT_EQ(labels(*login), (std::vector<std::string>{"手机号:", "密   码:"}));
  EXPECT_TRUE(login->txtPhoneNum()->isFirstResponder());
  ASSERT_TRUE(app->window()->tapView(login->btnLogin()));
  EXPECT_EQ(login->message(), "手机号码或者密码不能为空");
  type(login->txtPhoneNum(), "13800000000");
  type(login->txtPassWord(), "pw123456");
  // Each tab keeps its own field text across switches. The password field is shared by both tabs.
  ASSERT_TRUE(app->window()->tapView(login->leftBtn()));
  run(0.2);
  EXPECT_EQ(login->txtUserName()->text(), "someone");
  ASSERT_TRUE(app->window()->tapView(login->rightBtn()));
  run(0.2);
  EXPECT_EQ(login->txtPhoneNum()->text(), "13800000000");
  EXPECT_EQ(login->txtPassWord()->text(), "pw123456");

  ASSERT_TRUE(app->window()->tapView(login->btnLogin()));
  ASSERT_TRUE(until([&] { return login->message() == "登录密码错误"; }));
  EXPECT_EQ(login->btnLogin()->currentTitle(), "登 录");
  auto sent = requestsTo(kPassportLogin);
  ASSERT_EQ(sent.size(), 1u);
  // A login from the phone tab marks itself with isphone 1 and sends the phone number as the user
  // name.
  EXPECT_EQ(sent[0].formValue("isphone"), "1");
  EXPECT_EQ(sent[0].formValue("username"), "13800000000");
  EXPECT_EQ(signedIn, 0);
}

TEST_F(SignInScreensTest, PictureCodeRowComesOnceAndFollowsTheService) {
  auto login = openLogin();
  ASSERT_TRUE(login);
  type(login->txtUserName(), "demo");
  type(login->txtPassWord(), "secret1");
  // errno 257 with "needvcode" makes the screen fetch a picture for "vc-1" and append the code
  // row.
  answer(kPassportLogin, R"({"errno":257,"needvcode":1,"vcodestr":"vc-1"})");
  ASSERT_TRUE(app->window()->tapView(login->btnLogin()));
  ASSERT_TRUE(until([&] { return login->checkCodeView()->image() != nullptr; }));
  EXPECT_EQ(login->message(), "请输入验证码");
  EXPECT_EQ(labels(*login), (std::vector<std::string>{"帐   号:", "密   码:", "验证码:"}));
  EXPECT_EQ(login->vCodeStr(), "vc-1");
  EXPECT_TRUE(login->btnRefresh()->isEnabled());
  ASSERT_EQ(requestsTo(kPicture).size(), 1u);
  // In the picture request's target, the hyphen of "vc-1" appears percent-encoded as "%2D".
  EXPECT_NE(requestsTo(kPicture)[0].target.find("vc%2D1"), std::string::npos);  // encoded
  run(1);
  kltest::keepSnapshot("signin-login-code.png", app->window()->snapshot()->encodePNG());

  // A wrong code (6) with a new code string: the typed code goes, a new picture comes, one row.
  type(login->txtCheckCode(), "abcd");
  // The next answer is a wrong code that comes with a new code string, "vc-2".
  answer(kPassportLogin, R"({"errno":6,"needvcode":1,"vcodestr":"vc-2"})");
  ASSERT_TRUE(app->window()->tapView(login->btnLogin()));
  ASSERT_TRUE(until([&] { return requestsTo(kPicture).size() == 2 && login->btnRefresh()->isEnabled(); }));
  auto sent = requestsTo(kPassportLogin);
  EXPECT_EQ(sent.back().formValue("verifycode"), "abcd");
  // The login request carries the string that was current when it was sent, "vc-1", not the one
  // the answer brings.
  EXPECT_EQ(sent.back().formValue("vcodestr"), "vc-1");
  EXPECT_EQ(login->message(), "验证码不匹配，请重新输入验证码");
  EXPECT_EQ(login->txtCheckCode()->text(), "");
  EXPECT_EQ(login->vCodeStr(), "vc-2");
  // Still three rows: the code row is appended only while the form has at most two rows.
  EXPECT_EQ(login->listData().size(), 3u);

  // Switching tabs keeps the code row.
  ASSERT_TRUE(app->window()->tapView(login->rightBtn()));
  ASSERT_TRUE(app->window()->tapView(login->leftBtn()));
  EXPECT_EQ(labels(*login).back(), "验证码:");

  // Without "needvcode" the code string goes; "换一换" then asks for nothing and the next login
  // is the plain one.
  answer(kPassportLogin, R"({"errno":4})");
  type(login->txtCheckCode(), "wxyz");
  ASSERT_TRUE(app->window()->tapView(login->btnLogin()));
  ASSERT_TRUE(until([&] { return login->message() == "登录密码错误"; }));
  EXPECT_EQ(login->vCodeStr(), "");
  ASSERT_TRUE(app->window()->tapView(login->btnRefresh()));
  run(0.5);
  // With no code string, "换一换" only re-enables itself, so the picture count stays at 2.
  EXPECT_EQ(requestsTo(kPicture).size(), 2u);
  ASSERT_TRUE(app->window()->tapView(login->btnLogin()));
  // This is the fourth login request, after the three above. It carries no verify code.
  ASSERT_TRUE(until([&] { return requestsTo(kPassportLogin).size() == 4; }));
  EXPECT_EQ(requestsTo(kPassportLogin).back().formValue("verifycode"), "");
  ASSERT_TRUE(until([&] { return login->btnLogin()->isEnabled(); }));
}

// A picture the service refuses (an empty answer) gives "换一换" back, and it asks again.
TEST_F(SignInScreensTest, ARefusedCodePictureGivesTheRefreshButtonBack) {
  auto login = openLogin();
  ASSERT_TRUE(login);
  type(login->txtUserName(), "demo");
  type(login->txtPassWord(), "secret1");
  // An empty body reaches the screen as a refused picture.
  server.route("*", kPicture, reply(200, ""));
  answer(kPassportLogin, R"({"errno":257,"needvcode":1,"vcodestr":"vc-1"})");
  ASSERT_TRUE(app->window()->tapView(login->btnLogin()));
  ASSERT_TRUE(until([&] { return requestsTo(kPicture).size() == 1 && login->btnRefresh()->isEnabled(); }));
  EXPECT_FALSE(login->checkCodeView()->image());
  server.route("*", kPicture, reply(200, pngOf(60, 24, pf::Color(0xFF3366CCu)), "image/png"));
  // Once the image route is restored, "换一换" fetches a second picture and is enabled again.
  ASSERT_TRUE(app->window()->tapView(login->btnRefresh()));
  ASSERT_TRUE(until([&] { return login->checkCodeView()->image() != nullptr; }));
  EXPECT_EQ(requestsTo(kPicture).size(), 2u);
  EXPECT_TRUE(login->btnRefresh()->isEnabled());
}

TEST_F(SignInScreensTest, ServiceAnswersWithoutANameOrWithoutSuccessLeaveTheUserSignedOut) {
  auto login = openLogin();
  ASSERT_TRUE(login);
  type(login->txtUserName(), "demo");
  type(login->txtPassWord(), "secret1");
  // Each case gives a passport answer and the expected message line and alert text; "" means none.
  struct Case {
    const char* name;
    std::string body;
    const char* message;
    const char* alert;
  } cases[] = {
      {"no uname", std::string(R"({"errno":0,"uid":"p-9",)") + kAccount + "}", "", "您的Tolvan账号没有设置用户名，请到Tolvan首页去补全帐号信息"},
      {"empty uname", std::string(R"({"errno":0,"uname":"","uid":"p-9",)") + kAccount + "}", "", "您的Tolvan账号没有设置用户名，请到Tolvan首页去补全帐号信息"},
      {"refused by policy", R"({"errno":16})", "对不起，您现在无法登陆(被强反作弊策略直接拒绝)", ""},
      {"unknown code", R"({"errno":777})", "未知错误", ""},
  };
  for (const auto& c : cases) {
    // Old alerts are cleared so that each case sees only its own alert.
    pf::AlertView::dismissAll();
    answer(kPassportLogin, c.body);
    const std::size_t before = requestsTo(kPassportLogin).size();
    ASSERT_TRUE(app->window()->tapView(login->btnLogin())) << c.name;
    // The button coming back is not enough on its own: a new passport request must have been
    // recorded, so the wait is not fooled by the state left from the previous case.
    ASSERT_TRUE(until([&] { return login->btnLogin()->isEnabled() && requestsTo(kPassportLogin).size() > before; }))
        << c.name;
    EXPECT_EQ(login->message(), c.message) << c.name;
    EXPECT_EQ(visibleAlertMessage(), c.alert) << c.name;
    // Only the cases with a missing user name raise an alert, and its single button reads "确   定".
    if (*c.alert) {
      EXPECT_EQ(pf::AlertView::visibleAlerts().back()->buttonTitleAtIndex(0), "确   定");
    }
  }
  pf::AlertView::dismissAll();
  settle();
  // None of the answers leads to the app server, and the login screen stays on top.
  EXPECT_TRUE(requestsTo(kLogin2).empty());
  EXPECT_EQ(signedIn, 0);
  EXPECT_EQ(top<LoginViewController>(), login);
}

// A service that fails, or never answers, ends in "网络超时" and the screen takes touches again.
TEST_F(SignInScreensTest, FaultsOfThePassportEndInATimeoutNeverAFrozenScreen) {
  auto login = openLogin();
  ASSERT_TRUE(login);
  // A short request timeout, so that the fault that never answers ends inside the wait below.
  login->pelkoAdapter()->setRequestTimeout(800);
  type(login->txtUserName(), "demo");
  type(login->txtPassWord(), "secret1");
  struct Case {
    const char* name;
    kltest::Fault fault;
    const char* message;
  } cases[] = {{"never answers", {.delay = 20}, "网络超时"},
               {"drops", {.drop = true}, "网络超时"},
               {"500", {.status500 = true}, "未知错误"},
               {"cut short", {.truncate = true}, "网络超时"}};
  for (const auto& c : cases) {
    server.fault("*", kPassportLogin, c.fault);
    // The message line is cleared first, so a leftover message cannot satisfy the check.
    login->makeErrCode("");
    ASSERT_TRUE(app->window()->tapView(login->btnLogin())) << c.name;
    // Busy: the whole navigation view ignores touches, the back button included.
    EXPECT_FALSE(chooserNav()->view()->isUserInteractionEnabled()) << c.name;
    EXPECT_FALSE(app->window()->tapView(login->backButton())) << c.name;
    ASSERT_TRUE(until([&] { return login->btnLogin()->isEnabled(); })) << c.name;
    EXPECT_EQ(login->message(), c.message) << c.name;
    EXPECT_TRUE(chooserNav()->view()->isUserInteractionEnabled()) << c.name;
    EXPECT_EQ(top<LoginViewController>(), login);
  }
  // Clears the fault so that the last back tap runs on a healthy server.
  server.fault("*", kPassportLogin, {});
  ASSERT_TRUE(app->window()->tapView(login->backButton()));
  run(1);
  EXPECT_TRUE(top<LoginController>());
  EXPECT_EQ(signedIn, 0);
}

// Requests the adapter refuses (no device identifier) leave every screen ready for another try.
TEST_F(SignInScreensTest, RefusedRequestsShowInitialisationFailedAndNeverLeaveAScreenBusy) {
  auto login = openLogin();
  ASSERT_TRUE(login);
  // Both are emptied, because refreshAdapter copies the identifier from the shared settings before
  // some requests, and that would restore it.
  login->pelkoAdapter()->setImei("");
  PelkoSettings::sharedSettings()->imei = "";
  type(login->txtUserName(), "demo");
  type(login->txtPassWord(), "secret1");
  ASSERT_TRUE(app->window()->tapView(login->btnLogin()));
  EXPECT_EQ(login->message(), "初始化失败");
  EXPECT_TRUE(login->btnLogin()->isEnabled());
  EXPECT_TRUE(chooserNav()->view()->isUserInteractionEnabled());

  ASSERT_TRUE(app->window()->tapView(login->registerButton()));
  run(1);
  auto reg = top<RegViewController>();
  ASSERT_TRUE(reg);
  // The login screen keeps the registration screen it opened.
  EXPECT_EQ(login->regController(), reg);
  type(reg->txtUserName(), "newname");
  type(reg->txtPassword(), "secret1");
  type(reg->txtPhoneNum(), "13800000000");
  ASSERT_TRUE(app->window()->tapView(reg->btnLogin()));
  EXPECT_EQ(reg->message(), "初始化失败");
  EXPECT_TRUE(reg->btnLogin()->isEnabled());
  EXPECT_FALSE(reg->activtiyView()->isAnimating());

  // The SMS code screen, opened as after an SMS was sent: completing and resending are refused.
  reg->doVerifyView();
  run(1);
  auto verify = verifyOf(reg);
  ASSERT_TRUE(verify);
  type(verify->txtCheckCode(), "123456");
  ASSERT_TRUE(app->window()->tapView(verify->btnLogin()));
  EXPECT_EQ(verify->message(), "初始化失败");
  EXPECT_TRUE(verify->btnLogin()->isEnabled());
  EXPECT_EQ(verify->btnLogin()->currentTitle(), "完成注册");
  // Lets the 60-second countdown run out so that the resend button is enabled.
  run(60);
  ASSERT_TRUE(verify->refreshCode()->isEnabled());
  ASSERT_TRUE(app->window()->tapView(verify->refreshCode()));
  EXPECT_EQ(verify->message(), "初始化失败");
  // A refused resend starts no new countdown, so the button keeps its plain title.
  EXPECT_TRUE(verify->refreshCode()->isEnabled()) << "no SMS went: no new countdown";
  EXPECT_EQ(verify->refreshCode()->currentTitle(), "点击重发激活码");
  EXPECT_TRUE(server.requests().empty() || requestsTo(kSms).empty());
}

TEST_F(SignInScreensTest, RegistrationFromTheChooserThroughTheSmsCodeToANewLoginScreen) {
  answer(kDataCheck, R"({"errno":0})");
  answer(kSms, R"({"errno":0})");
  // Only the code "123456" completes the registration; any other code gets errno 130003.
  server.route("*", kRegVerify, [](const kltest::RecordedRequest& r) {
    return reply(200, r.formValue("smscode") == "123456" ? std::string(R"({"errno":0,)") + kAccount + "}"
                                                         : std::string(R"({"errno":130003})"));
  });
  auto chooser = openChooser();
  ASSERT_TRUE(chooser);
  ASSERT_TRUE(app->window()->tapView(chooser->navigationItem().rightBarButtonItem()->customView()));
  run(1);
  auto reg = top<RegViewController>();
  ASSERT_TRUE(reg);

  // The form's checks, in the order user name, password, phone number.
  struct Case {
    const char* user;
    const char* password;
    const char* phone;
    const char* message;
  } cases[] = {
      {"", "secret1", "13800000000", "请输入必填项"},
      {"newname", "", "13800000000", "请输入必填项"},
      {"newname", "secret1", "", "请输入必填项"},
      {"newname", "12345", "13800000000", "密码长度不能小于6或大于14"},
      {"newname", "123456789012345", "13800000000", "密码长度不能小于6或大于14"},
      {"newname", "密码密码密码密码密码密码密码密码", "13800000000", "密码长度不能小于6或大于14"},
  };
  for (const auto& c : cases) {
    reg->txtUserName()->setText(c.user);
    reg->txtPassword()->setText(c.password);
    reg->txtPhoneNum()->setText(c.phone);
    ASSERT_TRUE(app->window()->tapView(reg->btnLogin()));
    EXPECT_EQ(reg->message(), c.message) << c.user << "/" << c.password << "/" << c.phone;
  }
  // Local refusals never reach the passport service.
  EXPECT_TRUE(requestsTo(kDataCheck).empty());

  // The password can be shown and hidden again, keeping its text.
  type(reg->txtUserName(), "newname");
  // One digit, six CJK characters and six letters, 14 units in all: the highest length accepted.
  type(reg->txtPassword(), "14个字符的密码abcdef");
  ASSERT_EQ(pf::utf16Length(reg->txtPassword()->text()), 14u);
  ASSERT_TRUE(app->window()->tapView(reg->btnDisplay()));
  EXPECT_FALSE(reg->txtPassword()->isSecureTextEntry());
  EXPECT_EQ(reg->btnDisplay()->currentTitle(), "隐 藏");
  ASSERT_TRUE(app->window()->tapView(reg->btnDisplay()));
  EXPECT_TRUE(reg->txtPassword()->isSecureTextEntry());
  EXPECT_EQ(reg->txtPassword()->text(), "14个字符的密码abcdef");
  type(reg->txtPhoneNum(), "13800000000");
  run(1);
  kltest::keepSnapshot("signin-registration.png", app->window()->snapshot()->encodePNG());

  ASSERT_TRUE(app->window()->tapView(reg->btnLogin()));
  EXPECT_TRUE(reg->activtiyView()->isAnimating());
  // The SMS screen appears only after both the data check and the SMS succeed. The modal duration
  // lets its presentation finish.
  ASSERT_TRUE(until([&] { return chooserNav()->presentedViewController() != nullptr; }));
  run(pf::ViewController::kModalDuration);
  auto checks = requestsTo(kDataCheck);
  ASSERT_EQ(checks.size(), 1u);
  // The data check sends all three fields as one JSON object.
  EXPECT_EQ(checks[0].formValue("fields"),
            R"({"username":"newname","password":"14个字符的密码abcdef","phonenum":"13800000000"})");
  ASSERT_EQ(requestsTo(kSms).size(), 1u);
  EXPECT_EQ(requestsTo(kSms)[0].formValue("phonenum"), "13800000000");
  auto verify = verifyOf(reg);
  ASSERT_TRUE(verify);
  EXPECT_EQ(verify->message(), "短信激活码已发送至:13800000000");
  EXPECT_TRUE(verify->txtCheckCode()->isFirstResponder());
  kltest::keepSnapshot("signin-sms-code.png", app->window()->snapshot()->encodePNG());

  // The countdown: 60 … 1, then the resend is offered.
  std::vector<std::string> titles{verify->refreshCode()->currentTitle()};
  // 61 titles: index 0 reads 60 seconds, index i reads 60−i, and index 60 offers the resend.
  for (int i = 0; i < 60; ++i) {
    EXPECT_FALSE(verify->refreshCode()->isEnabled());
    run(1);
    titles.push_back(verify->refreshCode()->currentTitle());
  }
  EXPECT_EQ(titles[0], "在60秒后点击重发激活码");
  EXPECT_EQ(titles[1], "在59秒后点击重发激活码");
  EXPECT_EQ(titles[59], "在1秒后点击重发激活码");
  EXPECT_EQ(titles[60], "点击重发激活码");
  EXPECT_TRUE(verify->refreshCode()->isEnabled());
  EXPECT_FALSE(verify->isCounting());
  // A resend starts the countdown again from 60 with the button disabled.
  ASSERT_TRUE(app->window()->tapView(verify->refreshCode()));
  EXPECT_EQ(verify->refreshCode()->currentTitle(), "在60秒后点击重发激活码");
  EXPECT_FALSE(verify->refreshCode()->isEnabled());
  ASSERT_TRUE(until([&] { return requestsTo(kSms).size() == 2; }));

  // An empty code, then a wrong one: the screen stays with the code as typed.
  ASSERT_TRUE(app->window()->tapView(verify->btnLogin()));
  // An empty code is refused on the screen without a request.
  EXPECT_EQ(verify->message(), "请输入短息验证码");
  // Seven digits do not match the route's accepted code. The service answers 130003, and the typed
  // code stays in the field.
  type(verify->txtCheckCode(), "1234567");
  ASSERT_TRUE(app->window()->tapView(verify->btnLogin()));
  EXPECT_EQ(verify->btnLogin()->currentTitle(), "完成...");
  ASSERT_TRUE(until([&] { return verify->message() == "短信验证码输入错误"; }));
  EXPECT_TRUE(verify->btnLogin()->isEnabled());
  EXPECT_EQ(verify->txtCheckCode()->text(), "1234567");

  // The right code: the account exists; a login screen without "注册" holds name and password.
  type(verify->txtCheckCode(), "123456");
  // A weak reference checks that the SMS screen is freed. The test's own strong reference is
  // dropped right after the tap.
  std::weak_ptr<VerifyViewController> gone = verify;
  ASSERT_TRUE(app->window()->tapView(verify->btnLogin()));
  verify.reset();
  ASSERT_TRUE(until([&] { return top<LoginViewController>() != nullptr; }));
  run(2);
  EXPECT_FALSE(chooserNav()->presentedViewController());
  // The countdown must not keep the dismissed screen alive.
  EXPECT_TRUE(gone.expired()) << "the SMS code screen and its countdown went";
  auto login = top<LoginViewController>();
  // A login screen pushed after registration is made with isDisplay false, so it offers no "注册".
  EXPECT_FALSE(login->registerButton());
  EXPECT_EQ(login->logineType(), 0);
  EXPECT_EQ(login->txtUserName()->text(), "newname");
  EXPECT_EQ(login->txtPassWord()->text(), "14个字符的密码abcdef");
  EXPECT_EQ(reg->loginController(), login);
  EXPECT_EQ(requestsTo(kRegVerify).back().formValue("phonenum"), "13800000000");
  // Registration only fills the login form and never posts kSuccesForLogin.
  EXPECT_EQ(signedIn, 0) << "registration does not sign in by itself";
}

TEST_F(SignInScreensTest, RegistrationFromALoginScreenReturnsToItOnTheAccountTab) {
  auto login = openLogin();
  ASSERT_TRUE(login);
  // The phone tab is chosen first, so that the end of the test shows the switch back to the
  // account tab.
  ASSERT_TRUE(app->window()->tapView(login->rightBtn()));
  ASSERT_TRUE(app->window()->tapView(login->registerButton()));
  run(1);
  auto reg = top<RegViewController>();
  ASSERT_TRUE(reg);
  EXPECT_FALSE(reg->isDisplay);
  type(reg->txtUserName(), "demo");
  type(reg->txtPassword(), "secret1");
  type(reg->txtPhoneNum(), "13800000000");

  // A name that is taken.
  answer(kDataCheck, R"({"errno":110003})");
  ASSERT_TRUE(app->window()->tapView(reg->btnLogin()));
  ASSERT_TRUE(until([&] { return reg->btnLogin()->isEnabled(); }));
  EXPECT_EQ(reg->message(), "用户名已存在");
  EXPECT_TRUE(requestsTo(kSms).empty());

  // The SMS needs a picture code: the row and a picture; without a typed code nothing is sent.
  answer(kDataCheck, R"({"errno":0})");
  // The data check passes, but the SMS answer asks for a picture code.
  answer(kSms, R"({"errno":257,"needvcode":1,"vcodestr":"vc-sms"})");
  type(reg->txtUserName(), "newname");
  ASSERT_TRUE(app->window()->tapView(reg->btnLogin()));
  ASSERT_TRUE(until([&] { return reg->checkCodeView()->image() != nullptr; }));
  EXPECT_EQ(reg->message(), "请输入验证码");
  EXPECT_EQ(labels(*reg).back(), "验证码:");
  ASSERT_TRUE(app->window()->tapView(reg->btnLogin()));
  // The third data check passes, but with a code string pending and no code typed, the SMS request
  // is withheld.
  ASSERT_TRUE(until([&] { return requestsTo(kDataCheck).size() == 3 && reg->btnLogin()->isEnabled(); }));
  EXPECT_EQ(reg->message(), "请输入图片验证码");
  EXPECT_EQ(requestsTo(kSms).size(), 1u);

  // With the code typed the SMS carries it, and the SMS code screen opens.
  answer(kSms, R"({"errno":0})");
  answer(kRegVerify, std::string(R"({"errno":0,)") + kAccount + "}");
  type(reg->txtCheckCode(), "k7p2");
  ASSERT_TRUE(app->window()->tapView(reg->btnLogin()));
  ASSERT_TRUE(until([&] { return chooserNav()->presentedViewController() != nullptr; }));
  run(1);
  // The SMS request carries the typed code together with the code string from the earlier answer.
  EXPECT_EQ(requestsTo(kSms).back().formValue("verifycode"), "k7p2");
  EXPECT_EQ(requestsTo(kSms).back().formValue("vcodestr"), "vc-sms");
  auto verify = verifyOf(reg);
  ASSERT_TRUE(verify);
  type(verify->txtCheckCode(), "123456");
  ASSERT_TRUE(app->window()->tapView(verify->btnLogin()));
  // Registration opened from a login screen pops back to that same screen instead of pushing a new
  // one.
  ASSERT_TRUE(until([&] { return top<LoginViewController>() == login; }));
  run(2);
  EXPECT_EQ(login->logineType(), 0) << "the account tab, whatever the tab before";
  EXPECT_EQ(labels(*login).front(), "帐   号:");
  EXPECT_EQ(login->txtUserName()->text(), "newname");
  EXPECT_EQ(login->txtPassWord()->text(), "secret1");
}

TEST_F(SignInScreensTest, AResendThatNeedsAPictureCodeClosesTheSmsScreenForTheRegistrationScreen) {
  answer(kDataCheck, R"({"errno":0})");
  answer(kSms, R"({"errno":0})");
  auto chooser = openChooser();
  ASSERT_TRUE(app->window()->tapView(chooser->navigationItem().rightBarButtonItem()->customView()));
  run(1);
  auto reg = top<RegViewController>();
  ASSERT_TRUE(reg);
  type(reg->txtUserName(), "newname");
  type(reg->txtPassword(), "secret1");
  type(reg->txtPhoneNum(), "13800000000");
  ASSERT_TRUE(app->window()->tapView(reg->btnLogin()));
  ASSERT_TRUE(until([&] { return chooserNav()->presentedViewController() != nullptr; }));
  run(1);
  auto verify = verifyOf(reg);
  ASSERT_TRUE(verify);
  // Runs out the countdown so that the resend can be tapped.
  run(60);
  answer(kSms, R"({"errno":257,"needvcode":1,"vcodestr":"vc-again"})");
  ASSERT_TRUE(app->window()->tapView(verify->refreshCode()));
  std::weak_ptr<VerifyViewController> gone = verify;
  verify.reset();
  // The registration screen receives the code string by notification. It shows its prompt and
  // fetches exactly one picture.
  ASSERT_TRUE(until([&] { return reg->message() == "请输入验证码" && requestsTo(kPicture).size() == 1; }));
  run(2);
  EXPECT_FALSE(chooserNav()->presentedViewController());
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(reg->vCodeStr(), "vc-again");
  EXPECT_EQ(labels(*reg).back(), "验证码:");
  // Runs the clock well past the countdown, with the SMS screen already freed.
  run(90);  // a countdown left running would call the screen that is gone
}

// Nothing in the app opens the fill-user-name screen: here it is presented on its own.
TEST_F(SignInScreensTest, FillUserNameScreenOnItsOwn) {
  // The fill-user-name screen talks to the passport service directly; the app-server login is not
  // involved.
  constexpr char kFill[] = "/v2/pelko/center/filluname";
  std::vector<pf::Value> announced;
  pf::NotificationCenter::shared().addObserver(kFillUnameSucceedNotification, observer_,
                                               [&](const pf::Notification& n) { announced.push_back(n.userInfo); });
  app = launch();
  auto screen = FillUnameViewController::init();
  screen->userName = "13800000000";
  screen->zquss = "zq-9";
  screen->ptoken = "pt-9";
  app->navigationController()->presentViewController(screen, true);
  run(1);
  auto field = screen->txtUserName();
  EXPECT_EQ(screen->labelLoginUserName()->text(), "13800000000");
  EXPECT_EQ(screen->labelErrCode()->text(), FillUnameViewController::kHint);
  EXPECT_FALSE(screen->regBtn()->isEnabled());

  // The first character enables the button; 25 units fit, a 26th is refused, pasted or typed.
  ASSERT_TRUE(app->window()->tapView(field));
  ASSERT_TRUE(field->insertText("a"));
  EXPECT_TRUE(screen->regBtn()->isEnabled());
  ASSERT_TRUE(field->deleteBackward());
  EXPECT_FALSE(screen->regBtn()->isEnabled());
  // Twenty-five CJK characters, one UTF-16 unit each, fill the field to its limit of 25.
  ASSERT_TRUE(field->insertText("名字名字名字名字名字名字名字名字名字名字名字名字名"));
  EXPECT_EQ(pf::utf16Length(field->text()), 25u);
  EXPECT_FALSE(field->insertText("x"));
  // Replacing 2 units with 3 would give 25−2+3 = 26 and is refused. Two units in place of two keep
  // 25.
  EXPECT_FALSE(field->replaceText({20, 2}, "xyz")) << "a paste over a selection that would make 26";
  EXPECT_TRUE(field->replaceText({20, 2}, "xy"));
  EXPECT_EQ(pf::utf16Length(field->text()), 25u);
  // An emoji needs two UTF-16 units, which a full field cannot take.
  EXPECT_FALSE(field->insertText("😀")) << "two units";

  // Leaving the field empty.
  field->setText("");
  ASSERT_TRUE(field->resignFirstResponder());
  EXPECT_EQ(screen->labelErrCode()->text(), "用户名不能为空");
  EXPECT_TRUE(screen->isInputErr());
  EXPECT_FALSE(screen->regBtn()->isEnabled());
  // The keyboard coming back brings the hint.
  ASSERT_TRUE(app->window()->tapView(field));
  EXPECT_EQ(screen->labelErrCode()->text(), FillUnameViewController::kHint);

  // A service error stays in red until the keyboard shows again; typing does not clear it.
  answer(kFill, R"({"errno":160111})");
  ASSERT_TRUE(field->insertText("taken_name"));
  ASSERT_TRUE(app->window()->tapView(screen->regBtn()));
  EXPECT_EQ(screen->regBtn()->currentTitle(), "确定...");
  EXPECT_FALSE(field->isEnabled());
  ASSERT_TRUE(until([&] { return screen->isInputErr(); }));
  EXPECT_EQ(screen->labelErrCode()->text(), "补填用户名已被占用");
  // The error red is given as 214/48/49 over 255.
  EXPECT_EQ(screen->labelErrCode()->textColor(), pf::Color::fromRGBA(214 / 255.0, 48 / 255.0, 49 / 255.0));
  EXPECT_EQ(field->text(), "taken_name");
  EXPECT_FALSE(field->isFirstResponder());
  auto sent = requestsTo(kFill);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].formValue("username"), "taken_name");
  EXPECT_EQ(sent[0].formValue("zquss"), "zq-9");
  EXPECT_EQ(sent[0].formValue("ptoken"), "pt-9");
  run(1);
  kltest::keepSnapshot("signin-fill-uname.png", app->window()->snapshot()->encodePNG());

  // A transport failure reads as the time-out.
  server.fault("*", kFill, {.drop = true});
  ASSERT_TRUE(app->window()->tapView(field));
  ASSERT_TRUE(app->window()->tapView(screen->regBtn()));
  ASSERT_TRUE(until([&] { return screen->labelErrCode()->text() == "网络超时"; }));
  EXPECT_TRUE(screen->regBtn()->isEnabled());
  server.fault("*", kFill, {});

  // Success is announced; the screen stays, the hint shown, the button enabled.
  answer(kFill, std::string(R"({"errno":0,)") + kAccount + "}");
  ASSERT_TRUE(app->window()->tapView(screen->regBtn()));
  ASSERT_TRUE(until([&] { return !announced.empty(); }));
  EXPECT_EQ(announced[0].get("zquss").asText(), "zq-1");
  EXPECT_EQ(announced[0].get("stoken").asText(), "st-1");
  EXPECT_EQ(screen->labelErrCode()->text(), FillUnameViewController::kHint);
  EXPECT_TRUE(screen->regBtn()->isEnabled());
  // Success only posts the notification; the screen stays presented.
  EXPECT_EQ(app->navigationController()->presentedViewController(), screen);

  // A request the adapter refuses leaves the button ready.
  screen->pelkoAdapter()->setImei("");
  ASSERT_TRUE(app->window()->tapView(screen->regBtn()));
  EXPECT_EQ(screen->labelErrCode()->text(), "初始化失败");
  EXPECT_TRUE(screen->regBtn()->isEnabled());
  EXPECT_TRUE(field->isEnabled());

  ASSERT_TRUE(app->window()->tapView(screen->backButton()));
  run(1);
  EXPECT_FALSE(app->navigationController()->presentedViewController());
}

// The social roads from the chooser: their failures leave the chooser up with an alert, and a
// cancel is announced with its source.
TEST_F(SignInScreensTest, SinaAndQQFailuresAlertAndCancelsAnnounceTheirRoad) {
  using pf::social::SinaWeiboScript;
  using pf::social::TencentOAuthScript;
  std::vector<const void*> forgone;
  // Records each cancel notification's sender, which names the sign-in route that was cancelled.
  pf::NotificationCenter::shared().addObserver(kForgoForLogin, observer_,
                                               [&](const pf::Notification& n) { forgone.push_back(n.sender); });
  struct Case {
    const char* name;
    std::function<void()> script;
    bool sina;
    const char* title;
    const char* message;
    const char* button;
  } cases[] = {
      {"sina fails", [] { SinaWeiboScript::shared().signIn = SinaWeiboScript::SignIn::Fail; }, true,
       "囧，失败啦，请重新登录", "", "确定"},
      {"sina look-up fails", [] { SinaWeiboScript::shared().results.clear(); }, true, "囧，失败啦...",
       "请移步新浪微博解决相关问题", "确定"},
      {"qq fails", [] { TencentOAuthScript::shared().signIn = TencentOAuthScript::SignIn::Fail; }, false,
       "囧，失败啦，请重新登录", "", "确   定"},
      {"qq no network", [] { TencentOAuthScript::shared().signIn = TencentOAuthScript::SignIn::NoNetwork; }, false,
       "当前网络状态不给力哦", "", "确   定"},
      {"qq look-up fails",
       [] { TencentOAuthScript::shared().userInfo = {100030, pf::Value::dict({{"ret", 100030}, {"msg", "denied"}}), ""}; },
       false, "囧，失败啦，请重新登录", "", "确   定"},
      {"qq look-up cannot start", [] { TencentOAuthScript::shared().userInfoStarts = false; }, false,
       "囧，失败啦，请重新登录", "", "确   定"},
  };
  auto chooser = openChooser();
  ASSERT_TRUE(chooser);
  for (const auto& c : cases) {
    // Both scripts are reset before each case so that only that case's change applies.
    SinaWeiboScript::reset();
    TencentOAuthScript::reset();
    c.script();
    pf::AlertView::dismissAll();
    ASSERT_TRUE(app->window()->tapView(c.sina ? chooser->sinaButton() : chooser->qqButton())) << c.name;
    settle();
    run(1);
    auto alerts = pf::AlertView::visibleAlerts();
    // Exactly one alert: the failure alert replaced the signing-in alert.
    ASSERT_EQ(alerts.size(), 1u) << c.name << ": only the failure alert, the signing-in one gone";
    EXPECT_EQ(alerts[0]->title(), c.title) << c.name;
    EXPECT_EQ(alerts[0]->message(), c.message) << c.name;
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), c.button) << c.name;
    EXPECT_EQ(LoginManage::instance()->loginController(), chooser) << c.name << ": the chooser stays";
  }
  pf::AlertView::dismissAll();
  EXPECT_TRUE(requestsTo(kLogin2).empty()) << "no failed road reaches the app server";
  // Failures post no cancel notification and sign nobody in.
  EXPECT_TRUE(forgone.empty());
  EXPECT_EQ(signedIn, 0);

  // Cancels: "FORGOFORLOGIN" with the road, the chooser dropped.
  SinaWeiboScript::reset();
  // A Sina cancel posts one notification with the Sina source as sender and drops the chooser.
  SinaWeiboScript::shared().signIn = SinaWeiboScript::SignIn::Cancel;
  ASSERT_TRUE(app->window()->tapView(chooser->sinaButton()));
  run(1);
  ASSERT_EQ(forgone.size(), 1u);
  EXPECT_EQ(forgone[0], static_cast<const void*>(kLoginSourceSina));
  EXPECT_FALSE(LoginManage::instance()->loginController());
}

// A share-only QQ sign-in while someone is signed in ends only when the QQ app's return reaches
// the QQ client; then the tokens are kept for sharing alone.
TEST_F(SignInScreensTest, ShareOnlyQQSignInCompletesWithTheQQAppsReturnWhileSignedIn) {
  pf::device::connectApplication();
  app = launch();
  // Someone is already signed in, so a QQ sign-in only collects sharing tokens.
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  std::vector<std::string> posted;
  pf::NotificationCenter::shared().addObserver(kShareLoginSucces, observer_,
                                               [&](const pf::Notification& n) { posted.push_back(n.name); });
  auto& script = pf::social::TencentOAuthScript::shared();
  // The scripted QQ app does not return by itself. Nothing completes until the returned URL is
  // opened below.
  script.appReturns = false;
  LoginManage::instance()->loginAction_withType(app->mainController(), kLoginSourceQQ);
  settle();
  run(5);
  EXPECT_TRUE(posted.empty()) << "nothing came back from the QQ app";
  EXPECT_TRUE(Log::findShareInfo("qq").empty());
  // The user comes back from the QQ app with its answer.
  EXPECT_TRUE(pf::device::PushCenter::shared().openURL(pf::social::TencentOAuth::returnURL(kQQAppId, script),
                                                       pf::social::TencentOAuth::kQQAppSource));
  settle();
  run(1);
  EXPECT_EQ(posted, std::vector<std::string>{kShareLoginSucces});
  // The share-only sign-in leaves the current session as it was.
  EXPECT_EQ(LoginManage::instance()->uid(), std::optional<std::string>("10001")) << "the session stays";
  EXPECT_EQ(Log::findShareInfo("qq").get("token").asText(), script.accessToken);
  EXPECT_TRUE(pf::AlertView::visibleAlerts().empty()) << "no signing-in alert left";
}

// A Sina sign-in whose client is gone ends as a failed sign-in: the signing-in alert goes and the
// failure alert takes its place.
TEST_F(SignInScreensTest, ASinaSignInWithoutItsClientFailsAndGivesTheTouchesBack) {
  auto road = SNViewController::init();
  // The client is made directly, so the session manager has no client and every step of the route
  // finds none.
  auto client = pf::social::SinaWeiboClient::create("key", "secret", "https://r.example/", road);
  ASSERT_FALSE(LoginManage::instance()->getSinaWeibo()) << "not set up";
  // The completed sign-in starts the look-up. With no client this goes straight to the failure
  // alert.
  road->sinaweiboDidLogIn(*client);
  auto alerts = pf::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "囧，失败啦，请重新登录");
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
  // A finished look-up with no client fails the same way and never reaches the app server.
  road->request_didFinishLoadingWithResult({std::string(pf::social::SinaWeiboClient::kApiBase) + "users/show.json",
                                            "users/show.json", pf::Value(), "GET"},
                                           pf::Value::dict({{"screen_name", "x"}}));
  alerts = pf::AlertView::visibleAlerts();
  ASSERT_FALSE(alerts.empty());
  for (const auto& a : alerts) EXPECT_NE(a->title(), "登录中...");
  EXPECT_TRUE(requestsTo(kLogin2).empty());
}

}  // namespace
}  // namespace apptest
