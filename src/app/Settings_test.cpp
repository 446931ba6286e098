// The settings screen and the feedback screen, on a launched app against the fixture server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ShareKit/ShareKits.h"
#include "ShareKit/ShareManager.h"
#include "ShareKit/ShareTestSupport.h"
#include "platform/social/tencent_weibo.h"
#include "app/AppConfig.h"
#include "app/AppLaunchTestFixture.h"
#include "app/FeedbackVC.h"
#include "app/KLNavigationController.h"
#include "app/MainControl.h"
#include "app/MyRecommendController.h"
#include "app/RecommendedController.h"
#include "app/SettViewController.h"
#include "app/UIPlaceHolderTextView.h"
#include "app/HomePageController.h"
#include "feeds/PictureWallController.h"
#include "feeds/UploadingCell.h"
#include "platform/core/files.h"
#include "common/FileOperation.h"
#include "messages/KLForbidViewController.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/app_home.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/label.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/web_view.h"
#include "stats/LoggerManager.h"
#include "tests/support/reply_gate.h"

namespace {

using apptest::reply;

// Paths the fixture server answers or the tests read back through requestsTo. The enable and
// disable routes accept any method; the feedback and upload routes accept only POST.
constexpr char kEnablePath[] = "/photos/LOGIC/privatemessage/enable.php";
constexpr char kDisablePath[] = "/photos/LOGIC/privatemessage/disable.php";
constexpr char kFeedbackPath[] = "/feedback.php";
constexpr char kUploadPath[] = "/photos/LOGIC/message/add.php";

class SettingsTest : public apptest::LaunchTest {
 protected:
  // Routes success replies by default for the private-message switch and the feedback form, so a
  // test that only needs success routes nothing. Tests that need a refusal, a fault or a held
  // answer route or fault the same path again.
  SettingsTest() {
    server.route("*", kEnablePath, reply(200, R"({"status":0})"));
    server.route("*", kDisablePath, reply(200, R"({"status":0})"));
    server.route("POST", kFeedbackPath, reply(200, "ok", "text/plain"));
  }
  // Stores the session before launch so the app starts signed in. The default login type is not
  // "sina", so the Sina bind button shows; ASinaAccountSeesNoSinaButton passes "sina" to hide it.
  // With signedIn false no session is stored. The method selects the settings tab and keeps its
  // controller and the window for the other helpers.
  std::shared_ptr<SettViewController> openSettings(const char* loginType = "tolvan", bool signedIn = true) {
    if (signedIn) LoginManage::instance()->setSession("10001", "demo", "token-1", loginType);
    launch();
    auto main = delegate->mainController();
    main->selectTagIndex(MainTabSettings);
    settings = std::dynamic_pointer_cast<SettViewController>(main->controllers()[MainTabSettings]);
    window = delegate->window();
    window->layoutIfNeeded();
    settleAll();
    // Waiting lets the heads-up message clear, so a later hudText() reads only what the test
    // itself caused.
    run(3);  // the empty wall's heads-up message goes
    return settings;
  }
  // Scrolls the row to the middle and lays out before asking for the cell, so the row is on screen
  // and has one. A row that is never laid out can come back null, which tapRow asserts against.
  std::shared_ptr<pf::TableViewCell> cell(int section, int row) {
    settings->listView()->scrollToRowAtIndexPath({section, row}, pf::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    return settings->listView()->cellForRowAtIndexPath({section, row});
  }
  void tapRow(int section, int row) {
    auto c = cell(section, row);
    ASSERT_TRUE(c) << section << "," << row;
    window->tapView(c);
  }
  // Returns the most recently shown visible alert, or null when none is up, so callers assert
  // before tapping its buttons.
  std::shared_ptr<pf::AlertView> lastAlert() {
    auto alerts = pf::AlertView::visibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
  }
  // The top of the app's navigation stack; screens pushed from settings, such as the blacklist and
  // feedback, are found here.
  std::shared_ptr<pf::ViewController> top() { return delegate->navigationController()->viewControllers().back(); }

  // Set by openSettings and set again after a sign-out, because the rebuilt frame holds a new
  // settings controller.
  std::shared_ptr<SettViewController> settings;
};

TEST_F(SettingsTest, RowsShowTheStoredSettingsAndTheVersion) {
  // Stores auto-save as off before launch, so the switch must start off and one tap must turn the
  // stored value on.
  FileOperation::setDefaultImageStore(false);
  // The side menu stores the profile it is sent: private messages refused.
  server.route("*", "/photos/LOGIC/user/get_detail.php",
               reply(200, R"({"status":0,"uid":"10001","nick_name":"小茉","pm_enable":"0"})"));
  // The profile route above answers with pm_enable "0", so the private-message switch is expected
  // off.
  openSettings();
  const std::vector<std::vector<std::string>> rows = {{"照片自动保存至本地", "接收私信", "黑名单", "清除缓存"},
                                                      {"新浪微博", "腾讯微博"},
                                                      {"意见反馈", "喜欢，就支持我们吧", "版本"},
                                                      {"退出"}};
  // Four sections: switches and cache, the two share accounts, feedback with rating and version,
  // and the sign-out row.
  EXPECT_EQ(settings->listData(), rows);
  EXPECT_FALSE(settings->switchClear()->isOn());
  EXPECT_EQ(cell(0, 0)->accessoryView(), settings->switchClear());
  EXPECT_FALSE(settings->switchPrivateView()->isOn());
  EXPECT_EQ(cell(0, 1)->accessoryView(), settings->switchPrivateView());
  // The version label holds "v" plus the current version and belongs to row (2,2) alone.
  EXPECT_EQ(settings->versionLabel()->text(), "v" + VersionHandler::getCurrentVersion());
  auto version = cell(2, 2);
  EXPECT_EQ(settings->versionLabel()->superview(), version);
  // Scrolled out and back, the cells are reused: the version text stays in the version row only.
  for (int section = 0; section < 4; ++section)
    for (int row = 0; row < static_cast<int>(rows[section].size()); ++row) {
      // Skips the version row itself and any row that yields no cell; every other reused cell must
      // not have picked up the label.
      if (auto c = cell(section, row); c && !(section == 2 && row == 2)) {
        EXPECT_NE(settings->versionLabel()->superview(), c) << section << "," << row;
      }
    }
  EXPECT_EQ(cell(3, 0)->textLabel()->text(), "退出");

  // The auto-save switch stores its state.
  cell(0, 0);
  // The switch started off, so one tap turns it on and stores true.
  window->tapView(settings->switchClear());
  EXPECT_TRUE(FileOperation::getDefaultImageStore());
  kltest::keepSnapshot("settings.png", window->snapshot(2.0)->encodePNG());
}

TEST_F(SettingsTest, ShareRowsFollowTheKits) {
  auto registry = ShareManager::sharedShareManager();
  auto sina = registry->getShareKitByType(ShareKitTypeSinaWeibo);
  auto tencent = std::static_pointer_cast<TCWBShareKit>(registry->getShareKitByType(ShareKitTypeTencentWeibo));
  // A Sina authorisation stored before launch makes the Sina row show the unbind title at first
  // layout.
  sharetest::storeShareSignIn("sina", "sina-token");
  openSettings();
  EXPECT_FALSE(settings->sinaBindBtn()->isHidden());
  EXPECT_EQ(settings->sinaBindBtn()->currentTitle(), "解绑") << "a passport user with a valid Sina authorisation";
  EXPECT_EQ(settings->tencentBindBtn()->currentTitle(), "绑定");

  // Tencent Weibo: a failed sign-in leaves "绑定" and both flags off; a successful one "解绑".
  pf::social::TencentWeiboScript::shared().signIn = pf::social::TencentWeiboScript::SignIn::Fail;
  window->tapView(settings->tencentBindBtn());
  // The title is read straight after the tap; the library's answer only arrives after the run loop
  // turns.
  EXPECT_EQ(settings->tencentBindBtn()->currentTitle(), "绑定") << "not before the library answers";
  run(0.01);
  EXPECT_EQ(settings->tencentBindBtn()->currentTitle(), "绑定");
  EXPECT_FALSE(tencent->shareEnable());
  EXPECT_FALSE(tencent->synchronizingEnble());
  // After a failed sign-in the kit holds no delegate and both of its flags stay off.
  EXPECT_FALSE(tencent->delegate());
  pf::social::TencentWeiboScript::shared().signIn = pf::social::TencentWeiboScript::SignIn::Succeed;
  window->tapView(settings->tencentBindBtn());
  run(0.01);
  EXPECT_TRUE(tencent->weiboEngine()->isLoggedIn());
  EXPECT_EQ(hudText(), "登录成功");
  EXPECT_EQ(settings->tencentBindBtn()->currentTitle(), "解绑");
  EXPECT_TRUE(tencent->shareEnable());
  EXPECT_TRUE(tencent->synchronizingEnble());
  // Lets the "登录成功" message clear before the unbind alert is checked.
  run(3);

  // Unbinding asks first; "确定" drops the authorisation.
  window->tapView(settings->sinaBindBtn());
  auto alert = lastAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "确定要解除绑定吗？");
  // The alert is tagged with the kit type, which tells its handler which account to unbind.
  EXPECT_EQ(alert->tag(), ShareKitTypeSinaWeibo);
  // The first other button is the confirming one; it drops the Sina authorisation and turns the
  // title back to bind.
  alert->tapButtonAtIndex(alert->firstOtherButtonIndex());
  EXPECT_EQ(sina->isAuthValid(), 0);
  EXPECT_EQ(settings->sinaBindBtn()->currentTitle(), "绑定");

  // Binding Sina Weibo is a share-only sign-in; its end turns the row to "解绑".
  window->tapView(settings->sinaBindBtn());
  // Tapping an unbound Sina row starts a share-only sign-in of type "sina".
  EXPECT_EQ(LoginManage::instance()->shareLoginType(), "sina");
  // A sign-in notification of another type must leave the Sina row alone.
  pf::NotificationCenter::shared().post(kShareLoginSucces, nullptr, pf::Value::dict({{"type", "qq"}}));
  EXPECT_EQ(settings->sinaBindBtn()->currentTitle(), "绑定") << "another source";
  // Stores the token first, because the row reads the kit's authorisation when the "sina"
  // notification arrives.
  sharetest::storeShareSignIn("sina", "new-token");  // what the finished sign-in leaves
  pf::NotificationCenter::shared().post(kShareLoginSucces, nullptr, pf::Value::dict({{"type", "sina"}}));
  EXPECT_EQ(settings->sinaBindBtn()->currentTitle(), "解绑");
  EXPECT_TRUE(sina->shareEnable());
}

TEST_F(SettingsTest, ASinaAccountSeesNoSinaButton) {
  openSettings("sina");
  // Builds the share row so its buttons are laid out before their hidden state is read.
  cell(1, 0);
  EXPECT_TRUE(settings->sinaBindBtn()->isHidden());
  EXPECT_FALSE(settings->tencentBindBtn()->isHidden());
}

TEST_F(SettingsTest, ThePrivateMessageSwitchSendsAndStoresOrTurnsBack) {
  openSettings();
  // With no profile route, the switch starts on, so the first tap disables.
  ASSERT_TRUE(settings->switchPrivateView()->isOn());
  window->tapView(settings->switchPrivateView());
  settleAll();
  // The switch sends one request to disable.php carrying the signed-in uid, then stores "0" in the
  // person info.
  ASSERT_EQ(requestsTo(kDisablePath).size(), 1u);
  EXPECT_EQ(requestsTo(kDisablePath)[0].queryValue("uid"), "10001");
  EXPECT_FALSE(settings->switchPrivateView()->isOn());
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->privateEnable, "0");

  // Refused or failed: the switch goes back where the server still is, nothing is stored.
  struct Case {
    const char* name;
    kltest::Reply answer;
    kltest::Fault fault;
    const char* hud;
  };
  const Case cases[] = {
      {"refused", reply(200, R"({"status":1,"desc":"稍后再试"})"), {}, "稍后再试"},
      {"not json", reply(200, "<html>"), {}, ""},
      {"dropped", reply(200, R"({"status":0})"), kltest::Fault{.drop = true}, ""},
  };
  for (const auto& c : cases) {
    // Routing and faulting again replaces the previous case's answer. The empty fault of the first
    // two cases turns faults off.
    server.route("*", kEnablePath, c.answer);
    server.fault("*", kEnablePath, c.fault);
    window->tapView(settings->switchPrivateView());
    // The switch moves at once as the user put it, and turns back only once the failure is known.
    EXPECT_TRUE(settings->switchPrivateView()->isOn()) << c.name << ": as the user put it, while it is sent";
    settleAll();
    EXPECT_FALSE(settings->switchPrivateView()->isOn()) << c.name;
    EXPECT_EQ(LoginManage::instance()->getPersonInfo()->privateEnable, "0") << c.name;
    // The "refused" case shows the server's desc text; the other two cases just require a
    // non-empty message.
    if (*c.hud) EXPECT_EQ(hudText(), c.hud) << c.name;
    else EXPECT_FALSE(hudText().empty()) << c.name;
    // Clears the message so the next case reads its own.
    run(3);
  }
}

TEST_F(SettingsTest, BlacklistClearCacheRatingAndVersionRows) {
  openSettings();
  tapRow(0, 2);
  // The blacklist row pushes a KLForbidViewController, which is then popped to return to settings.
  auto forbid = std::dynamic_pointer_cast<KLForbidViewController>(top());
  ASSERT_TRUE(forbid);
  EXPECT_EQ(forbid->flagTabSelected(), 52);
  delegate->navigationController()->popViewControllerAnimated(false);

  const std::string caches = pf::AppHome::caches();
  std::ofstream(caches + "/ImageCache/a.jpg") << "jpg";
  tapRow(0, 3);
  // A file under ImageCache is removed and the cleared message shows.
  EXPECT_EQ(hudText(), SettViewController::kCacheClearedMessage);
  EXPECT_FALSE(std::filesystem::exists(caches + "/ImageCache/a.jpg"));
  run(3);
  // Caches that cannot be made again: it says so.
  std::filesystem::remove_all(caches);
  // Replaces the caches folder with a plain file, so the folder cannot be made again and the
  // not-cleared message must show. The file is removed afterwards.
  std::ofstream(caches) << "not a folder";
  tapRow(0, 3);
  EXPECT_EQ(hudText(), SettViewController::kCacheNotClearedMessage);
  std::filesystem::remove(caches);
  run(3);

  tapRow(2, 1);
  // The rating row hands kAppStoreURL to the system.
  EXPECT_EQ(pf::Application::shared().openedURLs().back(), kAppStoreURL);

  // No newer version known: the answer comes at once, though a check has just started.
  tapRow(2, 2);
  auto alert = lastAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "当前已经是最新版本");
  EXPECT_EQ(alert->tag(), SettViewController::kVersionAlertTag);
  EXPECT_TRUE(VersionHandler::sharedVersionHandler()->showAlert());
  alert->tapButtonAtIndex(0);
  // After the alert is dismissed the version row carries no accessory view.
  EXPECT_FALSE(cell(2, 2)->accessoryView());
  settleAll();
}

// A post still waiting in the hall's queue keeps its picture and clip through the clearing, and
// its next try sends them whole.
TEST_F(SettingsTest, ClearingTheCacheKeepsWhatAQueuedPostStillNeeds) {
  openSettings();
  // The upload is refused, so the post stays queued with an uploadError and its files are still
  // needed.
  server.route("POST", kUploadPath, reply(200, R"({"status":1,"desc":"稍后再试"})"));
  const std::string caches = pf::AppHome::caches();
  // Both files sit under caches and are named by the post's timeStamp, in the same folders as the
  // files that must be cleared.
  const std::string photo = caches + "/fotRela/1700000000.jpg", clip = caches + "/audio/1700000000.m4a";
  const std::string photoBytes = pf::Image::create(30, 40, 1.0, pf::Color::red())->encodeJPEG(0.8);
  const std::string clipBytes = "a clip of three seconds";
  ASSERT_TRUE(pf::files::writeAtomic(photo, photoBytes).ok());
  ASSERT_TRUE(pf::files::writeAtomic(clip, clipBytes).ok());
  auto main = delegate->mainController();
  main->beginUpload(pf::Value::dict({{"timeStamp", "1700000000"}, {"voiceDuration", 3}, {"message", "留着"},
                                     {"latitude", 39.9}, {"longitude", 116.4}, {"fromGallery", true},
                                     {"photoPath", photo}, {"voicePath", clip}}));
  auto wall = main->homePage()->pictureWall();
  // Waits until the wall holds exactly one queued post and that post has failed.
  ASSERT_TRUE(kltest::runUntil([&] { return wall->uploadList().size() == 1 && wall->uploadList().at(0).has("uploadError"); }));

  // These three files belong to nothing queued, so clearing must delete them even in the folders
  // the queued post uses.
  std::ofstream(caches + "/ImageCache/a.jpg") << "jpg";
  std::ofstream(caches + "/audio/played.m4a") << "another clip";
  std::ofstream(caches + "/fotRela/sent.jpg") << "a post that went";
  main->selectTagIndex(MainTabSettings);
  run(3);
  tapRow(0, 3);
  EXPECT_EQ(hudText(), SettViewController::kCacheClearedMessage);
  for (const char* gone : {"/ImageCache/a.jpg", "/audio/played.m4a", "/fotRela/sent.jpg"})
    EXPECT_FALSE(std::filesystem::exists(caches + gone)) << gone;

  // From here the upload succeeds; the wait lets the cache message clear.
  server.route("POST", kUploadPath, reply(200, R"({"status":0})"));
  run(3);  // the message goes
  main->selectTagIndex(MainTabHome);
  window->layoutIfNeeded();
  // The queued post is the wall's first row; its retry button sends it again.
  auto row = std::dynamic_pointer_cast<UploadingCell>(wall->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(row);
  ASSERT_TRUE(window->tapView(row->reUploadBtn()));
  // The second upload request is the retry. Its photo and voice parts must match the bytes written
  // before clearing.
  ASSERT_TRUE(waitForRequests(kUploadPath, 2));
  const auto sent = requestsTo(kUploadPath).back();
  ASSERT_TRUE(sent.part("photo_file"));
  EXPECT_EQ(sent.part("photo_file")->data, photoBytes);
  ASSERT_TRUE(sent.part("voice_file"));
  EXPECT_EQ(sent.part("voice_file")->data, clipBytes);
  // A successful retry empties the upload queue.
  ASSERT_TRUE(kltest::runUntil([&] { return wall->uploadList().empty(); }));
  settleAll();
}

TEST_F(SettingsTest, SignOutAndSignIn) {
  auto registry = ShareManager::sharedShareManager();
  auto sina = registry->getShareKitByType(ShareKitTypeSinaWeibo);
  sharetest::storeShareSignIn("sina", "sina-token");
  openSettings();
  tapRow(3, 0);
  auto alert = lastAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "确定要退出登录吗？");
  // Button 0 cancels, so the user stays signed in.
  alert->tapButtonAtIndex(0);
  EXPECT_TRUE(LoginManage::instance()->isLogin()) << "取消";
  auto root = delegate->rootController();
  tapRow(3, 0);
  // Button 1 confirms. It signs out, drops the Sina authorisation, rebuilds the root controller
  // and turns the last row into "登录".
  lastAlert()->tapButtonAtIndex(1);
  EXPECT_FALSE(LoginManage::instance()->isLogin());
  EXPECT_EQ(sina->isAuthValid(), 0);
  EXPECT_NE(delegate->rootController(), root) << "the frame is built again";
  EXPECT_EQ(settings->listData()[3][0], "登录");
  settleAll();

  // Signed out, the same question starts the sign-in.
  auto main = delegate->mainController();
  main->selectTagIndex(MainTabSettings);
  settings = std::dynamic_pointer_cast<SettViewController>(main->controllers()[MainTabSettings]);
  window->layoutIfNeeded();
  EXPECT_EQ(cell(3, 0)->textLabel()->text(), "登录");
  tapRow(3, 0);
  // Counts the login requests made so far, so confirming must add exactly one.
  const int before = LoginManage::instance()->loginRequests();
  lastAlert()->tapButtonAtIndex(1);
  EXPECT_EQ(LoginManage::instance()->loginRequests(), before + 1);
  settleAll();
}

// ---- Feedback.

class FeedbackTest : public SettingsTest {
 protected:
  // Opens feedback from row (2,0) and waits one second for the push to finish before laying out.
  std::shared_ptr<FeedbackVC> openFeedback() {
    openSettings();
    tapRow(2, 0);
    feedback = std::dynamic_pointer_cast<FeedbackVC>(top());
    run(1);  // the push finishes
    window->layoutIfNeeded();
    return feedback;
  }
  // Focuses the opinion view and then inserts, the way typing does.
  void type(const std::string& text) {
    feedback->contentTextView()->becomeFirstResponder();
    feedback->contentTextView()->insertText(text);
  }
  std::shared_ptr<FeedbackVC> feedback;
};

TEST_F(FeedbackTest, SendsTheFormAndForgetsTheOpinion) {
  // A stored contact address prefills the contact field.
  pf::UserDefaults::standard().set("userEmailInfo", "me@example.com");
  openFeedback();
  ASSERT_TRUE(feedback);
  EXPECT_EQ(feedback->contactTextField()->text(), "me@example.com");
  EXPECT_TRUE(feedback->contentTextView()->isEditing()) << "the opinion takes the keyboard";
  kltest::keepSnapshot("feedback.png", window->snapshot(2.0)->encodePNG());
  type("很好用");
  // Moving focus ends editing of the opinion, which stores it under "FeedbackText".
  feedback->contactTextField()->becomeFirstResponder();  // the opinion ends editing: saved
  EXPECT_EQ(pf::UserDefaults::standard().stringForKey("FeedbackText"), "很好用");
  window->tapView(feedback->rightButton());
  // The sending message shows at once; the sent message follows once the reply arrives.
  EXPECT_EQ(hudText(), FeedbackVC::kSendingMessage);
  settleAll();
  ASSERT_TRUE(kltest::runUntil([&] { return hudText() == FeedbackVC::kSentMessage; }));

  auto sent = requestsTo(kFeedbackPath);
  ASSERT_EQ(sent.size(), 1u);
  const auto& r = sent[0];
  EXPECT_TRUE(r.query.empty()) << "no common parameters";
  auto logger = LoggerManager::sharedLoggerManager();
  // The multipart boundary is the logger's uuid, and no query parameters are added.
  EXPECT_EQ(r.header("Content-Type"), "multipart/form-data; boundary=" + logger->uuid());
  std::vector<std::string> names;
  for (const auto& p : r.parts) names.push_back(p.name);
  // The parts must arrive in exactly this order.
  EXPECT_EQ(names, (std::vector<std::string>{"appname", "appversion", "uuid", "os", "dev", "time", "content", "contact"}));
  const auto value = [&](const char* name) { return r.part(name) ? r.part(name)->data : std::string("<none>"); };
  EXPECT_EQ(value("appname"), "fotrela");
  EXPECT_EQ(value("appversion"), VersionHandler::getCurrentVersion());
  EXPECT_EQ(value("uuid"), logger->uuid());
  EXPECT_EQ(value("os"), "6.100000");
  EXPECT_EQ(value("dev"), pf::device::deviceFacts().machine);
  EXPECT_EQ(value("time"), UTCSync::getCurrentTime());
  EXPECT_EQ(value("content"), "很好用");
  EXPECT_EQ(value("contact"), "me@example.com");

  // After a successful send the stored opinion is forgotten, the contact is kept and the screen
  // pops back to settings.
  EXPECT_FALSE(pf::UserDefaults::standard().has("FeedbackText"));
  EXPECT_EQ(pf::UserDefaults::standard().stringForKey("userEmailInfo"), "me@example.com");
  run(1);
  EXPECT_EQ(delegate->navigationController()->viewControllers().size(), 1u) << "back to the settings";
}

TEST_F(FeedbackTest, FailuresKeepTheOpinionAndTheScreen) {
  openFeedback();
  // With an empty opinion, the empty message shows and nothing is sent.
  window->tapView(feedback->rightButton());
  EXPECT_EQ(hudText(), FeedbackVC::kEmptyMessage);
  EXPECT_TRUE(requestsTo(kFeedbackPath).empty());
  run(3);
  type("意见");
  // Ending editing stores the opinion that every failure case must keep.
  feedback->contentTextView()->resignFirstResponder();
  struct Case {
    const char* name;
    bool timeOut;
    kltest::Fault fault;
  };
  for (const Case& c : {Case{"500", false, kltest::Fault{.status500 = true}}, Case{"dropped", false, kltest::Fault{.drop = true}},
                        Case{"time-out", true, {}}}) {
    // A fresh gate for each case. Only the time-out case routes a reply held by the gate, so the
    // send's own time-out has to fire; the wait allows up to 60.
    kltest::ReplyGate gate;
    server.fault("POST", kFeedbackPath, c.fault);
    if (c.timeOut) server.route("POST", kFeedbackPath, gate.holding(reply(200, "late")));
    window->tapView(feedback->rightButton());
    ASSERT_TRUE(kltest::runUntil([&] { return hudText() == FeedbackVC::kFailedMessage; }, 60)) << c.name;
    // Releases any held reply so it cannot reach the next case.
    gate.open();
    // After each failure the opinion stays stored and the feedback screen stays on top.
    EXPECT_EQ(pf::UserDefaults::standard().stringForKey("FeedbackText"), "意见") << c.name;
    EXPECT_EQ(top(), feedback) << c.name;
    run(3);
  }
}

TEST_F(FeedbackTest, AnAnswerAfterTheScreenIsGoneTouchesNothingFreed) {
  // The answer starts at once and pads until the screen is gone: the send's no-progress time-out
  // runs in real time, which a held answer could outlast on a loaded machine.
  kltest::ReplyGate gate;
  server.route("POST", kFeedbackPath, reply(200, "ok", "text/plain"));
  // The chunked reply keeps padding while the gate is closed, so the send sees progress and does
  // not time out while the screen is popped.
  server.fault("POST", kFeedbackPath, {.chunked = true, .padWhile = gate.closed()});
  openFeedback();
  type("再见");
  window->tapView(feedback->rightButton());
  // Waits until the request has reached the server before the screen goes.
  ASSERT_TRUE(waitForRequests(kFeedbackPath, 1));
  // The waiting message masks the screen; the screen goes another way (a sign-out, say).
  delegate->navigationController()->popViewControllerAnimated(false);
  run(1);
  // The weak pointer proves the screen is freed before the reply completes.
  std::weak_ptr<FeedbackVC> gone = feedback;
  feedback.reset();
  EXPECT_TRUE(gone.expired());
  gate.open();
  // The completion still shows the sent message and forgets the opinion with the screen gone.
  ASSERT_TRUE(kltest::runUntil([&] { return hudText() == FeedbackVC::kSentMessage; }));
  EXPECT_FALSE(pf::UserDefaults::standard().has("FeedbackText"));
  EXPECT_EQ(delegate->navigationController()->viewControllers().size(), 1u);
}

TEST_F(FeedbackTest, LimitsNeverSplitACharacter) {
  openFeedback();
  auto opinion = feedback->contentTextView();
  // 199 units and a two-unit character pasted at the end: cut to 200 units would split it.
  const std::string almost(199, 'a');
  opinion->setText(almost);
  opinion->becomeFirstResponder();
  opinion->setSelectedRange({199, 0});
  opinion->insertText("\U0001F600b");
  EXPECT_EQ(opinion->text(), almost) << "the emoji does not fit whole";
  // At 200 units the text is full and insertText returns false.
  opinion->setText(std::string(200, 'x'));
  opinion->setSelectedRange({10, 0});
  EXPECT_FALSE(opinion->insertText("y")) << "full";
  // Deleting at position 3 removes one 'x', leaving 199.
  opinion->setSelectedRange({3, 0});
  opinion->deleteBackward();
  EXPECT_EQ(opinion->text(), std::string(199, 'x')) << "the last character goes";
  // 199 'x' plus a two-unit emoji; deleting at the end removes both units of the emoji.
  opinion->setText(std::string(199, 'x') + "\U0001F600");
  opinion->deleteBackward();
  EXPECT_EQ(opinion->text(), std::string(199, 'x')) << "the whole emoji goes";

  auto contact = feedback->contactTextField();
  // 49 + 2 + 9 = 60 units. Focusing cuts to 50, which would fall inside the emoji, so the cut
  // falls back to 49.
  contact->setText(std::string(49, '1') + "\U0001F600" + std::string(9, '2'));
  contact->becomeFirstResponder();
  EXPECT_EQ(contact->text(), std::string(49, '1')) << "cut at 50 without half an emoji";
  // 60 digits are cut to 50 when focus leaves, and the cut text is stored as the contact.
  contact->setText(std::string(60, '3'));
  contact->resignFirstResponder();
  EXPECT_EQ(contact->text(), std::string(50, '3'));
  EXPECT_EQ(pf::UserDefaults::standard().stringForKey("userEmailInfo"), std::string(50, '3'));

  // Return in the contact field sends.
  opinion->setText("好");
  contact->becomeFirstResponder();
  // Return in the contact field sends the form.
  contact->pressReturn();
  settleAll();
  EXPECT_TRUE(waitForRequests(kFeedbackPath, 1));
  // The emoji fills units 2 and 3: a limit of 3 would split it, so "ab" is kept, while a limit of
  // 4 keeps it whole.
  EXPECT_EQ(FeedbackVC::cut("ab\U0001F600", 3), "ab");
  EXPECT_EQ(FeedbackVC::cut("ab\U0001F600", 4), "ab\U0001F600");
}

// The recommendation page, loaded over HTTP by the app's page loader.
TEST_F(SettingsTest, TheRecommendationPageLoadsFromTheAppServer) {
  server.route("GET", "/photos/LOGIC/misc/get_quessarn.php", reply(200, "<html>推荐</html>", "text/html"));
  // Sends WebView loads through the app's page loader to the fixture server; the loader is cleared
  // at the end so later tests start without it.
  WebPageLoader::install();
  openSettings();
  auto page = MyRecommendController::create();
  delegate->navigationController()->presentViewController(pf::NavigationController::create(page), false);
  // No message shows on the window, because the overlay sits on the page's own view.
  EXPECT_EQ(hudText(), "");  // the overlay is on the page's own view
  // edit() turns true once the page has loaded.
  ASSERT_TRUE(kltest::runUntil([&] { return page->edit(); }));
  EXPECT_EQ(page->listView()->content(), "<html>推荐</html>");
  auto sent = requestsTo("/photos/LOGIC/misc/get_quessarn.php");
  ASSERT_EQ(sent.size(), 1u);
  auto stats = LoggerManager::sharedLoggerManager();
  // The page request carries version, channel id and app name, but no uuid.
  EXPECT_EQ(sent[0].queryValue("version"), stats->version());
  EXPECT_EQ(sent[0].queryValue("channelid"), stats->channelID());
  EXPECT_EQ(sent[0].queryValue("appname"), stats->appName());
  EXPECT_EQ(sent[0].queryValue("uuid"), "") << "a plain page, no common parameters";
  run(1);  // the overlay fades
  window->tapView(page->btnBack());
  run(1);
  EXPECT_FALSE(delegate->navigationController()->presentedViewController());
  pf::WebView::setLoader(nullptr);
}

// The featured-apps page: it loads inside under a dimming overlay with the back button off; once
// it is up, every link goes to the system and the page stays.
TEST_F(SettingsTest, TheFeaturedAppsPageLoadsOnceAndHandsLaterLinksToTheSystem) {
  server.route("GET", "/apps/featured.html", reply(200, "<html><b>精品应用</b><br>一款好应用</html>", "text/html"));
  WebPageLoader::install();
  openSettings();
  auto page = RecommendedController::create();
  auto nav = KLNavigationController::initWithRootViewController(page);
  delegate->navigationController()->presentViewController(nav, false);
  ASSERT_TRUE(page->listView());
  // The first load asks for kFeaturedAppsURL inside the page.
  EXPECT_EQ(page->listView()->requestedURLs(), std::vector<std::string>{kFeaturedAppsURL});
  // While loading, a dimming overlay blocks touches and the back button is off.
  auto overlay = pf::Hud::hudForView(page->view());
  ASSERT_TRUE(overlay);
  EXPECT_TRUE(overlay->dimsBackground());
  EXPECT_TRUE(overlay->blocksTouches());
  EXPECT_FALSE(page->btnBack()->isEnabled());
  EXPECT_FALSE(page->edit());
  EXPECT_TRUE(page->view()->backgroundPatternImage());
  EXPECT_TRUE(nav->navigationBar()->backgroundImage());
  EXPECT_EQ(page->titleLabel()->text(), "精品推荐");
  EXPECT_EQ(page->navigationItem().titleView(), page->titleLabel());
  ASSERT_TRUE(page->navigationItem().leftBarButtonItem());
  EXPECT_TRUE(page->btnBack()->imageForState(pf::ControlState::Normal));

  ASSERT_TRUE(kltest::runUntil([&] { return page->edit(); }));
  // Once loaded, back is enabled and the overlay is gone one second later.
  EXPECT_TRUE(page->btnBack()->isEnabled());
  run(1);  // the overlay fades
  EXPECT_FALSE(pf::Hud::hudForView(page->view()));
  window->layoutIfNeeded();
  kltest::keepSnapshot("featured_apps.png", window->snapshot(2.0)->encodePNG());

  // A link of the loaded page: opened by the system, not in the page.
  const auto opened = pf::Application::shared().openedURLs().size();
  // After the first page, a new load is not added to the page's requests; the system opens it
  // instead and the server sees nothing.
  page->listView()->loadRequest("http://m.kalimora.example/apps/42.html");
  EXPECT_EQ(page->listView()->requestedURLs().size(), 1u);
  ASSERT_EQ(pf::Application::shared().openedURLs().size(), opened + 1);
  EXPECT_EQ(pf::Application::shared().openedURLs().back(), "http://m.kalimora.example/apps/42.html");
  EXPECT_EQ(requestsTo("/apps/42.html").size(), 0u);

  window->tapView(page->btnBack());
  run(1);
  EXPECT_FALSE(delegate->navigationController()->presentedViewController());
  pf::WebView::setLoader(nullptr);
}

// A page that cannot load gives the back button back and keeps the overlay.
TEST_F(SettingsTest, AFeaturedAppsPageThatFailsLeavesTheWayBack) {
  // Fails every load at once with an error, so no page ever comes up.
  pf::WebView::setLoader([](const std::string&, std::function<void(pf::Result<std::string>)> done) {
    done(pf::Error{1, "offline"});
  });
  openSettings();
  auto page = RecommendedController::create();
  delegate->navigationController()->presentViewController(KLNavigationController::initWithRootViewController(page), false);
  run(1);
  // A failed load enables back but keeps the overlay.
  EXPECT_FALSE(page->edit());
  EXPECT_TRUE(page->btnBack()->isEnabled());
  EXPECT_TRUE(pf::Hud::hudForView(page->view()));
  // Before the first page, a load stays inside.
  const auto opened = pf::Application::shared().openedURLs().size();
  // No page has loaded yet, so this load stays inside: it makes a second requested URL and nothing
  // is opened by the system.
  page->listView()->loadRequest("http://m.kalimora.example/apps/featured.html");
  EXPECT_EQ(page->listView()->requestedURLs().size(), 2u);
  EXPECT_EQ(pf::Application::shared().openedURLs().size(), opened);
  pf::WebView::setLoader(nullptr);
}

}  // namespace
