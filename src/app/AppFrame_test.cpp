// The app frame on the fixture server: launch and app events, the main card with its toolbar
// and home tabs, the side menu with its header and counters.
#include <gtest/gtest.h>

#include "account/DB.h"
#include "account/LoginController.h"
#include "app/AppLaunchTestFixture.h"
#include "app/GBCardStackController.h"
#include "app/HomeController.h"
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/MainControl.h"
#include "common/FileOperation.h"
#include "platform/core/notification_center.h"
#include "platform/device/crash_reporter.h"
#include "platform/ui/navigation_controller.h"

namespace {

using apptest::LaunchTest;

// Signs in without the network: it sets a session in LoginManage and posts kSuccesForLogin, which
// the toolbar reacts to.
void signIn() {
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  pf::NotificationCenter::shared().post(kSuccesForLogin);
}

TEST(HomeTabTest, ServerValueChoosesTheFirstTab) {
  struct Case {
    const char* tag;
    int tab;
  };
  // Tags 0 to 3 map to hall, anchors, rank and nearby, while other numbers and the empty string
  // fall back to rank. Text with no leading digit counts as 0 and a leading number is read alone,
  // so "x" gives hall and "1abc" gives anchors.
  for (const Case& c : {Case{"0", HomeTopTabHall}, Case{"1", HomeTopTabAnchors}, Case{"2", HomeTopTabRank},
                        Case{"3", HomeTopTabNearby}, Case{"7", HomeTopTabRank}, Case{"-1", HomeTopTabRank},
                        Case{"", HomeTopTabRank}, Case{"x", HomeTopTabHall}, Case{"1abc", HomeTopTabAnchors}})
    EXPECT_EQ(HomeTab(c.tag), c.tab) << "tagID \"" << c.tag << "\"";
}

TEST_F(LaunchTest, LaunchBuildsTheRootAndRunsTheLaunchCalls) {
  auto app = launch();
  ASSERT_TRUE(app->window());
  EXPECT_TRUE(app->window()->isKeyWindow());
  auto nav = app->navigationController();
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->viewControllers().front(), app->rootController());
  EXPECT_EQ(app->rootController()->mainCard(), app->mainController());
  EXPECT_EQ(app->rootController()->leftCard(), app->homeController());
  EXPECT_EQ(app->intCount, 0);
  EXPECT_TRUE(KLEmoji::shared()->arrayEmoji().size() > 0) << "the emoji table is loaded at launch";
  // The device id sent to the service is the logger's uuid.
  EXPECT_EQ(LoginManage::instance()->pelkoDeviceId(), LoggerManager::sharedLoggerManager()->uuid());
  // Set-up twice (launch and activation), statistics at launch, the version check.
  EXPECT_EQ(countOf("/photos/LOGIC/misc/setup.php"), 2u);
  EXPECT_EQ(countOf("/app.gif"), 1u);
  EXPECT_EQ(countOf("/version/getversion.php"), 1u);
  EXPECT_EQ(countOf("/photos/LOGIC/notification/get_count.php"), 0u) << "nobody is signed in";
  // The order the app starts its work in, launch then activation.
  EXPECT_EQ(steps, launchAndActivationSteps());

  EXPECT_FALSE(app->crashReportingStarted());
  run(1.0);
  EXPECT_TRUE(app->crashReportingStarted()) << "the deferred work runs one second after launch";
  EXPECT_EQ(pf::device::CrashReporter::shared().key(), kCrashReportingKey);
}

TEST_F(LaunchTest, FirstLaunchStoresTheFixButStaysNotLocationed) {
  auto app = launch();
  // A fresh fix leaves locationed false; the fix is still written to user defaults under
  // kPrinciple.
  EXPECT_FALSE(app->locationed);
  run(0.1);
  EXPECT_TRUE(app->finishLocation);
  EXPECT_FALSE(app->locationed) << "only a stored location at launch sets it";
  EXPECT_NEAR(app->latitude, 39.9, 1e-4);
  auto stored = FileOperation::getUserDefaultsForKey("kPrinciple");
  EXPECT_NEAR(stored["longitude"].asReal(), 116.4, 1e-4);
  EXPECT_FALSE(app->location()) << "one fix per activation";
}

TEST_F(LaunchTest, StoredLocationAndFailedFix) {
  FileOperation::setUserDefaults_forKey(pf::Value::dict({{"latitude", 31.2}, {"longitude", 121.5}}), "kPrinciple");
  location->setFailing(true);
  // It starts as true so the expectation below proves a post carrying false arrived, not merely
  // that no post came.
  bool posted = true;
  pf::NotificationCenter::shared().addObserver("kLocaiton", [&](const pf::Notification& n) {
    posted = n.userInfo["object"].asBool();
  });
  auto app = launch();
  // Stored coordinates alone set locationed at launch, before any fix.
  EXPECT_TRUE(app->locationed);
  EXPECT_NEAR(app->latitude, 31.2, 1e-4);
  run(0.1);
  EXPECT_FALSE(app->finishLocation);
  EXPECT_FALSE(posted);
  EXPECT_NEAR(app->longitude, 121.5, 1e-4) << "a failure keeps the stored coordinates";
}

TEST_F(LaunchTest, ResignStopsThePollAndActivationRestartsIt) {
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  // A session that exists at launch starts the counter poll and one activation call.
  EXPECT_TRUE(KLNotification::sharedInstance()->isPolling());
  EXPECT_GE(countOf("/photos/LOGIC/notification/get_count.php"), 1u);
  EXPECT_EQ(countOf("/photos/LOGIC/privatemessage/active.php"), 1u);
  auto& platform = pf::Application::shared();
  // The badge is set first so the resign step can be seen clearing it.
  platform.setApplicationIconBadgeNumber(4);
  platform.resignActive();
  EXPECT_EQ(platform.applicationIconBadgeNumber(), 0);
  EXPECT_FALSE(KLNotification::sharedInstance()->isPolling());
  // Resigning alone keeps the account store open; only entering the background closes it.
  EXPECT_TRUE(DB::isOpen());
  platform.enterBackground();
  EXPECT_FALSE(DB::isOpen()) << "the account store is closed in the background";
  platform.enterForeground();
  platform.becomeActive();
  settleAll();
  EXPECT_TRUE(LoginManage::instance()->isLogin()) << "and reopened on the next use";
  EXPECT_TRUE(KLNotification::sharedInstance()->isPolling());
  EXPECT_EQ(countOf("/photos/LOGIC/privatemessage/active.php"), 1u) << "activation is made once per uid";
  // Three set-up calls in all: the launch, the first activation and this second activation.
  EXPECT_EQ(countOf("/photos/LOGIC/misc/setup.php"), 3u);
}

TEST_F(LaunchTest, RefreshRootControllerReplacesTheTree) {
  auto app = launch();
  auto oldMain = app->mainController();
  // The test drops its own strong reference first, so an expired pointer proves the app let the
  // old tree go.
  std::weak_ptr<MainControl> weakMain = oldMain;
  oldMain.reset();
  app->refreshRootController();
  settle();
  EXPECT_TRUE(weakMain.expired()) << "the previous tree is released";
  EXPECT_EQ(app->navigationController()->viewControllers().front(), app->rootController());
}

TEST_F(LaunchTest, LogoutRebuildsTheRoot) {
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  auto before = app->rootController();
  LoginManage::instance()->logoutAction();
  EXPECT_NE(app->rootController(), before);
  // Logging out leaves the uid at "-1" rather than empty.
  EXPECT_EQ(LoginManage::instance()->uid(), std::optional<std::string>("-1"));
  EXPECT_FALSE(KLNotification::sharedInstance()->isPolling());
  EXPECT_TRUE(app->mainController()->toolBarButton(MenuBarTagSignIn));
}

// ---- Main card.

TEST_F(LaunchTest, ToolbarFollowsSignInAndOut) {
  auto app = launch();
  auto main = app->mainController();
  auto bar = main->toolBar();
  // Signed out, the toolbar is 47 points high with a sign-in button and no camera; signed in, it
  // is 57 points high and shows the menu, camera and shake buttons.
  EXPECT_EQ(bar->frame().height(), 47);
  auto signIn_ = main->toolBarButton(MenuBarTagSignIn);
  ASSERT_TRUE(signIn_);
  EXPECT_FALSE(signIn_->isHidden());
  EXPECT_FALSE(main->toolBarButton(MenuBarTagCamera));
  // The sign-in button brings up the chooser over the whole app; its back button takes it away.
  EXPECT_TRUE(app->window()->tapView(signIn_));
  EXPECT_EQ(LoginManage::instance()->loginRequests(), 1);
  auto chooser = LoginManage::instance()->loginController();
  ASSERT_TRUE(chooser);
  auto root = app->navigationController();
  EXPECT_EQ(root->presentedViewController(), LoginManage::instance()->navController());
  EXPECT_EQ(chooser->navigationController(), LoginManage::instance()->navController());
  // Waits for the presentation to finish before tapping back.
  run(1);
  EXPECT_TRUE(app->window()->tapView(chooser->backButton()));
  run(1);
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_FALSE(LoginManage::instance()->loginController());
  LoginManage::instance()->loginAction(nullptr);  // no screen to start from: nothing
  EXPECT_EQ(LoginManage::instance()->loginRequests(), 1);
  EXPECT_FALSE(root->presentedViewController());

  signIn();
  EXPECT_EQ(bar->frame().height(), 57);
  EXPECT_TRUE(signIn_->isHidden());
  for (int tag : {MenuBarTagSideMenu, MenuBarTagCamera, MenuBarTagShake}) {
    auto b = main->toolBarButton(tag);
    ASSERT_TRUE(b) << tag;
    EXPECT_FALSE(b->isHidden()) << tag;
  }
  // Posting the logout notification alone restores the signed-out toolbar; the session is not
  // touched here.
  pf::NotificationCenter::shared().post(kSuccesForLogout);
  EXPECT_EQ(bar->frame().height(), 47);
  EXPECT_TRUE(main->toolBarButton(MenuBarTagSideMenu)->isHidden());
  EXPECT_FALSE(main->toolBarButton(MenuBarTagCamera));
}

TEST_F(LaunchTest, HomeTabsAndTheSwipe) {
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  // The nearby tab loads when shown; a list with a person puts up no heads-up.
  server.route("*", "/photos/LOGIC/misc/nearby.php", apptest::reply(200, R"({"status":0,"data":[{"uid":"5"}]})"));
  auto app = launch();
  auto main = app->mainController();
  auto page = main->homePage();
  run(HomePageController::kUnderlineDuration);
  EXPECT_EQ(page->currentItem(), page->btnPicture()) << "tagid 0 opens the hall";
  EXPECT_TRUE(page->pictureWall());
  // The hall's top bar is 79 points high; the rank and anchors cases below show 47 for those tabs.
  EXPECT_EQ(page->topBar()->frame().height(), 79);
  EXPECT_EQ(page->pictureWall()->view()->frame().y(), 76) << "the wall keeps its place under the top bar";
  EXPECT_TRUE(main->swipeAttached());

  run(3);  // the heads-up messages of the launch go away
  app->window()->tapView(page->btnRank());
  EXPECT_TRUE(page->firstClick());
  EXPECT_EQ(page->topBar()->frame().height(), 47);
  EXPECT_FALSE(page->view()->isUserInteractionEnabled()) << "no touches while the underline moves";
  run(HomePageController::kUnderlineDuration);
  EXPECT_TRUE(page->view()->isUserInteractionEnabled());
  EXPECT_EQ(page->underlineView()->center().x, page->btnRank()->center().x);
  EXPECT_FALSE(main->swipeAttached()) << "the ranking home scrolls sideways itself";
  page->switchTopTab(page->btnRank());
  // firstClick is true on the first tap of a tab and false when the current tab is tapped again.
  EXPECT_FALSE(page->firstClick()) << "a repeated tap refreshes";

  page->switchTopTab(page->btnNearby());
  run(HomePageController::kUnderlineDuration);
  EXPECT_TRUE(main->swipeAttached());
  // topTabs is indexed by the HomeTopTab values, the same ones HomeTab returns.
  EXPECT_EQ(page->currentController(), page->topTabs()[HomeTopTabNearby]);

  // A swipe to the right on the shown screen opens the side menu.
  // The swipe is made over the anchors tab's top bar: over a table (every list) the table takes
  // the finger here.
  page->switchTopTab(page->btnAtten());
  run(HomePageController::kUnderlineDuration);
  EXPECT_TRUE(main->swipeAttached());
  // A drag of 220 points to the right along y 44, from x 40 to x 260.
  app->window()->pan(page->view(), {40, 44}, {260, 44}, 5, 0.1);
  run(1);
  // The root now shows the left card, which is the side menu.
  EXPECT_EQ(app->rootController()->currentCardId(), CardIdLeft);
}

TEST_F(LaunchTest, SelectTagIndexShowsTheScreenAndClosesTheMenu) {
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  auto main = app->mainController();
  // The test starts with the side menu open to show that choosing a tab slides the main card back.
  app->rootController()->slideCard_animated(CardIdLeft, false);
  ASSERT_EQ(app->rootController()->currentCardId(), CardIdLeft);
  main->selectTagIndex(MainTabStar);
  run(1);
  EXPECT_EQ(main->currentController(), main->controllers()[MainTabStar]);
  // Only the chosen screen's view sits in the main view, and the toolbar is kept as the top
  // subview.
  EXPECT_TRUE(main->controllers()[MainTabStar]->view()->superview() == main->view());
  EXPECT_FALSE(main->controllers()[MainTabHome]->view()->superview());
  EXPECT_EQ(main->view()->subviews().back(), main->toolBar());
  EXPECT_TRUE(main->swipeAttached());
  EXPECT_EQ(app->rootController()->currentCardId(), CardIdMain);
  main->selectTagIndex(7);
  EXPECT_EQ(main->currentController(), main->controllers()[MainTabStar]) << "out of range changes nothing";
}

TEST_F(LaunchTest, TheKnownSetUpValueChoosesTheFirstTab) {
  std::string setup = apptest::kSetupReply;
  // 11 is the length of "tagid":"0" (7 for the quoted key, 1 for the colon, 3 for the quoted
  // value), so the whole pair becomes tag 1, which is the anchors tab.
  setup.replace(setup.find("\"tagid\":\"0\""), 11, "\"tagid\":\"1\"");
  server.route("*", "/photos/LOGIC/misc/setup.php", apptest::reply(200, setup));
  auto app = launch(pf::Value(), "1");
  auto page = app->mainController()->homePage();
  EXPECT_EQ(page->currentItem(), page->btnAtten());
  EXPECT_EQ(page->currentController(), page->topTabs()[HomeTopTabAnchors]);
  // The anchors tab uses the short 47-point top bar.
  EXPECT_EQ(page->topBar()->frame().height(), 47);
}

TEST_F(LaunchTest, CaptureLabelsByWhereTheUserIs) {
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  auto main = app->mainController();
  auto page = main->homePage();
  main->takePhotos();
  EXPECT_EQ(main->lastCaptureLabel(), "Hall");
  page->switchTopTab(page->btnRank());
  main->takePhotos();
  EXPECT_EQ(main->lastCaptureLabel(), "Rank");
  page->switchTopTab(page->btnNearby());
  main->takePhotos();
  // The nearby tab gives no label, and so does the invite tab below.
  EXPECT_EQ(main->lastCaptureLabel(), "");
  for (auto [index, label] : {std::pair{MainTabProfile, "Profile"}, std::pair{MainTabFollow, "MsgCenter"},
                              std::pair{MainTabSettings, "Setting"}, std::pair{MainTabInvite, ""}}) {
    main->selectTagIndex(index);
    main->takePhotos();
    EXPECT_EQ(main->lastCaptureLabel(), label) << index;
  }
}

TEST_F(LaunchTest, FinishedPostGoesToTheContestOrTheHall) {
  auto app = launch();
  auto main = app->mainController();
  auto page = main->homePage();
  int contest = 0;
  pf::NotificationCenter::shared().addObserver("kVotingUpload", [&](const pf::Notification&) { ++contest; });
  auto post = pf::Value::dict({{"message", "hi"}});
  page->switchTopTab(page->btnRank());
  main->beginUpload(post);
  EXPECT_EQ(page->currentItem(), page->btnRank()) << "dropped while nobody is signed in";

  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  // During a contest, the upload goes to the kVotingUpload observers, the flag is cleared and the
  // tab stays where it was.
  main->setIsVoting(true);
  main->beginUpload(post);
  EXPECT_EQ(contest, 1);
  EXPECT_FALSE(main->isVoting());
  EXPECT_EQ(page->currentItem(), page->btnRank());

  // Outside a contest, starting from another main tab, the upload returns to the home tab's hall,
  // selects the first row of the side menu and lands in the wall's upload list.
  main->selectTagIndex(MainTabStar);
  bool first = page->firstClick();
  main->beginUpload(post);
  EXPECT_EQ(main->currentController(), main->controllers()[MainTabHome]);
  EXPECT_EQ(page->currentItem(), page->btnPicture());
  EXPECT_EQ(page->firstClick(), first) << "an upload's tab change leaves firstClick alone";
  EXPECT_EQ(app->homeController()->listView()->indexPathForSelectedRow(), (pf::IndexPath{0, 0}));
  EXPECT_EQ(page->pictureWall()->uploadList().size(), 1u);
}

TEST_F(LaunchTest, PromptIconFromCounters) {
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  auto main = app->mainController();
  auto side = main->toolBarButton(MenuBarTagSideMenu);
  auto counters = NotificationEntity::create();
  main->refreshNotification(counters);
  // Fresh counters leave the side-menu button without an image.
  EXPECT_FALSE(side->imageForState(pf::ControlState::Normal));
  counters->notify_rose = "2";
  main->refreshNotification(counters);
  EXPECT_TRUE(side->imageForState(pf::ControlState::Normal));
  EXPECT_EQ(side->imageEdgeInsets().left, 0);
  // The prompt image is lifted 10 points, with no shift to the left.
  EXPECT_EQ(side->imageEdgeInsets().top, -10);

  // A male user's roses do not count.
  auto male = PersonInfoEntity::create();
  male->uid = "10001";
  male->sex = "1";
  LoginManage::instance()->savePersonInfo(male);
  counters->notify_rose = "2";
  main->refreshNotification(counters);
  // Once the saved profile is male, the rose count is cleared in the counters object itself.
  EXPECT_EQ(counters->notify_rose, "0");
}

}  // namespace
