// End to end: the whole app launched against the fixture server with the manual clock, walked
// as a person would: launch, the hall wall loaded, a scroll, the side menu, a screen pushed from
// it and back, a menu item (the stars, loaded), back; then the rank tab, a person ranking and
// back, the hot pictures, one in the pager, back twice; the hall's city picker and a city chosen,
// the nearby tab, the toolbar's shake with one shake and back. And a wall picture's detail page:
// its comments paged, an emoji picked into the bar, its visitors grid, back twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/AppLaunchTestFixture.h"
#include "app/DemoSignIn.h"
#include "tools/demo-server/demo_server.h"
#include "app/GBCardStackController.h"
#include "app/HomeController.h"
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/LeftCardHeadView.h"
#include "app/FeedbackVC.h"
#include "app/MainControl.h"
#include "app/SettViewController.h"
#include "app/UIPlaceHolderTextView.h"
#include "detail/ImagesBrowser.h"
#include "detail/KLImageReplyViewController.h"
#include "messages/KLCommentBarView.h"
#include "model/KLImageReplyEntity.h"
#include "platform/media/photo_album.h"
#include "platform/ui/button.h"
#include "platform/ui/mail_composer.h"
#include "detail/KLEmojiView.h"
#include "detail/KLVisitorViewController.h"
#include "feeds/HeadForCell.h"
#include "feeds/PictureWallCell.h"
#include "feeds/PictureWallController.h"
#include "model/ImageDetailEntity.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/text_view.h"
#include "feeds/HotViewController.h"
#include "feeds/KLRankViewController.h"
#include "feeds/NearbyViewController.h"
#include "feeds/RankViewController.h"
#include "feeds/ShakeViewController.h"
#include "feeds/StarViewController.h"
#include "feeds/TownViewController.h"
#include "feeds/VotingBanner.h"
#include "net/UTCSync.h"
#include "feeds/VotingCell.h"
#include "feeds/VotingController.h"
#include "feeds/KLRankEntity.h"
#include "gifts/AlipayController.h"
#include "model/NotificationEntity.h"
#include "platform/core/app_home.h"
#include "platform/core/archive.h"
#include "platform/core/files.h"
#include "platform/core/user_defaults.h"
#include "platform/device/motion.h"
#include "platform/device/push.h"
#include "platform/device/ui_bridge.h"
#include "platform/ui/switch_control.h"

namespace {

using apptest::reply;

// The demo passport in-process, under the passport's host names.
class DemoPassportServer {
 public:
  DemoPassportServer() {
    demo::install(server_, pf::AppHome::resources() + "/demo", nullptr);
    server_.set_keep_alive_max_count(1);
    int port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (const char* h : {"passport.kalimora.example", "passport2.kalimora.example", "cert.kalimora.example"})
      pf::net::HostMap::shared().map(h, 0, "127.0.0.1:" + std::to_string(port));
  }
  ~DemoPassportServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
};

// The demo server's reply for an endpoint, from the bundle's resources.
std::string demoReply(const std::string& path) {
  auto body = pf::files::read(pf::AppHome::resources() + "/demo/replies/" + path + ".json");
  return body.ok() ? body.value() : std::string("{}");
}

class EndToEnd : public apptest::LaunchTest {
 protected:
  EndToEnd() {
    EXPECT_NE(demoReply("photos/LOGIC/message/get_wall.php"), "{}");
    server.route("*", "/photos/LOGIC/message/get_wall.php",
                 reply(200, demoReply("photos/LOGIC/message/get_wall.php")));
    server.route("*", "/photos/LOGIC/toplist/get_main2.php",
                 reply(200, demoReply("photos/LOGIC/toplist/get_main2.php")));
    // The lists as the demo server chooses them: a later page by startid, a first by reqtype.
    server.route("*", "/photos/LOGIC/toplist/get2.php", [](const kltest::RecordedRequest& r) {
      for (const std::string& key : {"startid=" + r.queryValue("startid"), "reqtype=" + r.queryValue("reqtype")}) {
        std::string body = demoReply("photos/LOGIC/toplist/get2.php@" + key);
        if (body != "{}") return reply(200, body);
      }
      return reply(200, demoReply("photos/LOGIC/toplist/get2.php"));
    });
    for (const char* path : {"photos/LOGIC/message/get_pid.php", "photos/LOGIC/misc/locate.php",
                             "photos/LOGIC/misc/rollitbaby.php", "photos/LOGIC/notification/get_count.php",
                             "photos/LOGIC/privatemessage/active.php"})
      server.route("*", std::string("/") + path, reply(200, demoReply(path)));
    // The wall of a city chosen in the picker, as the demo server picks it by pid.
    server.route("*", "/photos/LOGIC/message/get_wall.php", [](const kltest::RecordedRequest& r) {
      std::string body = demoReply("photos/LOGIC/message/get_wall.php@pid=" + r.queryValue("pid"));
      return reply(200, body != "{}" ? body : demoReply("photos/LOGIC/message/get_wall.php"));
    });
    // The picture detail page's endpoints, as the demo server picks their files: by the first
    // query value that has one (the comments by startid, the detail by mid, the visitors by
    // reqtype).
    for (const std::string path : {"photos/LOGIC/reply/get.php", "photos/LOGIC/message/get_detail.php",
                                   "photos/LOGIC/visitor/get.php", "photos/LOGIC/gift/get_remain.php"})
      server.route("*", "/" + path, [path](const kltest::RecordedRequest& r) {
        for (const auto& [name, value] : r.query) {
          std::string body = demoReply(path + "@" + name + "=" + value);
          if (body != "{}") return reply(200, body);
        }
        return reply(200, demoReply(path));
      });
    for (const char* path : {"photos/LOGIC/reply/add.php", "photos/LOGIC/message/add_kiss.php",
                             "photos/LOGIC/misc/share_credit.php"})
      server.route("*", std::string("/") + path, reply(200, demoReply(path)));
    // Endpoints whose pages the demo chooses by startid alone.
    for (const std::string path : {"photos/LOGIC/star/get.php", "photos/LOGIC/misc/nearby.php"})
      server.route("*", "/" + path, [path](const kltest::RecordedRequest& r) {
        std::string body = demoReply(path + "@startid=" + r.queryValue("startid"));
        return reply(200, body != "{}" ? body : demoReply(path));
      });
  }
};

TEST_F(EndToEnd, LaunchWallSideMenuAndBack) {
  // The demo account signs in as a user would: the passport (the demo passport, in-process), then
  // the app server's login; the home is then launched signed in.
  DemoPassportServer passport;
  server.route("POST", "/photos/LOGIC/user/login2.php", [](const kltest::RecordedRequest& r) {
    return r.body.rfind("user_name=demo&", 0) == 0
               ? reply(200, R"({"status":0,"is_exist":true,"uid":"10001","nick_name":"小茉","head":"2001"})")
               : reply(200, R"({"status":-1})");
  });
  ASSERT_TRUE(DemoSignIn::signIn("demo", "kalimora1"));
  EXPECT_EQ(LoginManage::instance()->uid(), std::optional<std::string>("10001"));
  EXPECT_EQ(countOf("/photos/LOGIC/user/login2.php"), 1u);
  auto app = launch();
  run(3);  // heads-up messages and the underline settle
  settleAll();

  // Launch: the set-up call, the statistics log and the wall's first page; activation: the
  // set-up call again and the version check. They leave from threads of their own, so they may
  // reach the server in any order: the order is the one the app started them in.
  EXPECT_EQ(countOf("/photos/LOGIC/misc/setup.php"), 2u) << "launch and activation";
  EXPECT_EQ(countOf("/photos/LOGIC/message/get_wall.php"), 1u);
  EXPECT_EQ(countOf("/app.gif"), 1u);
  EXPECT_EQ(countOf("/version/getversion.php"), 1u);
  EXPECT_EQ(steps, launchAndActivationSteps());
  auto recorded = server.requests();
  auto wallRequest = *std::find_if(recorded.begin(), recorded.end(), [](const auto& r) {
    return r.path == "/photos/LOGIC/message/get_wall.php";
  });
  EXPECT_EQ(wallRequest.queryValue("startid"), "-1");
  EXPECT_EQ(wallRequest.formValue("token"), "demo-zquss") << "the passport's session token";

  // The counters and the activation for the signed-in user: the counters stored for the badges,
  // the activation remembered for the account.
  auto counterCalls = requestsTo("/photos/LOGIC/notification/get_count.php");
  ASSERT_FALSE(counterCalls.empty());
  EXPECT_EQ(counterCalls[0].queryValue("uid"), "10001");
  EXPECT_EQ(counterCalls[0].formValue("token"), "demo-zquss");
  auto activation = requestsTo("/photos/LOGIC/privatemessage/active.php");
  ASSERT_EQ(activation.size(), 1u);
  EXPECT_EQ(activation[0].queryValue("uid"), "10001");
  EXPECT_EQ(activation[0].queryValue("more_gift"), "1");
  EXPECT_TRUE(pf::UserDefaults::standard().boolForKey("ActiveStatus170810001"));
  {
    auto stored = pf::archive::readObjectAs<NotificationEntity>(pf::AppHome::caches() + "/Message/pathNotification");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->followedCount, "7");
    EXPECT_EQ(stored->replyCount, "12");
    EXPECT_EQ(stored->notify_rose, "2");
  }

  // The hall shows the wall's pictures.
  auto main = app->mainController();
  auto page = main->homePage();
  EXPECT_EQ(page->currentItem(), page->btnPicture());
  auto wall = page->pictureWall();
  ASSERT_TRUE(wall);
  EXPECT_FALSE(wall->listData().empty());
  EXPECT_FALSE(wall->listView()->visibleCells().empty());
  EXPECT_TRUE(wall->view()->superview() == page->view());

  // Scroll.
  double before = wall->listView()->contentOffset().y;
  app->window()->pan(wall->listView(), {160, 420}, {160, 160}, 10, 0.25);
  run(1);
  EXPECT_GT(wall->listView()->contentOffset().y, before);

  // The side menu, from the toolbar's button, with the user's header.
  auto sideButton = main->toolBarButton(MenuBarTagSideMenu);
  ASSERT_TRUE(sideButton);
  EXPECT_TRUE(app->window()->tapView(sideButton));
  run(1);
  settleAll();
  EXPECT_EQ(app->rootController()->currentCardId(), CardIdLeft);
  auto menu = app->homeController();
  ASSERT_TRUE(menu->headerView());
  EXPECT_EQ(menu->headerView()->nickNameLabel->text(), "小茉");

  // The replies counter pushes its screen; its back button pops it and the menu stays open.
  auto nav = app->navigationController();
  EXPECT_TRUE(app->window()->tapView(menu->headerView()->commentButton));
  run(1);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(nav->topViewController()->title(), "评论");
  EXPECT_FALSE(menu->headerView()->commentButton->isSelected()) << "the counter is cleared";
  ASSERT_TRUE(nav->buttonBack());
  EXPECT_TRUE(app->window()->tapView(nav->buttonBack()));
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(app->rootController()->currentCardId(), CardIdLeft);

  // A menu item: the stars screen replaces the home page and the menu closes.
  auto stars = menu->listView()->cellForRowAtIndexPath(pf::IndexPath{0, MainTabStar});
  ASSERT_TRUE(stars);
  EXPECT_TRUE(app->window()->tapView(stars));
  run(1);
  EXPECT_EQ(app->rootController()->currentCardId(), CardIdMain);
  EXPECT_EQ(main->currentController(), main->controllers()[MainTabStar]);
  EXPECT_FALSE(page->view()->superview());
  auto starGrid = std::dynamic_pointer_cast<StarViewController>(main->controllers()[MainTabStar]);
  ASSERT_TRUE(starGrid);
  settle();
  run(3);
  EXPECT_EQ(starGrid->listData().size(), 60u) << "the first page; the next when scrolled near the end";
  kltest::keepSnapshot("e2e_stars.png", app->window()->snapshot()->encodePNG());

  // Back to the home page through the menu; the wall keeps its pictures.
  EXPECT_TRUE(app->window()->tapView(sideButton));
  run(1);
  auto home = menu->listView()->cellForRowAtIndexPath(pf::IndexPath{0, MainTabHome});
  ASSERT_TRUE(home);
  EXPECT_TRUE(app->window()->tapView(home));
  run(1);
  EXPECT_EQ(main->currentController(), main->controllers()[MainTabHome]);
  EXPECT_EQ(page->currentItem(), page->btnPicture());
  EXPECT_FALSE(wall->listData().empty());

  auto png = app->window()->snapshot()->encodePNG();
  EXPECT_GT(png.size(), 1000u);
  kltest::keepSnapshot("e2e_back_home.png", png);

  // The rank tab: its banner and strips from the demo reply.
  // Scrolled down, the wall slid the top tabs away; a tap on the status bar takes the wall back to
  // its top and brings them back.
  run(3);
  wall->listView()->scrollToTop();
  run(1);
  EXPECT_TRUE(app->window()->tapView(page->btnRank()));
  settle();
  run(3);
  auto rank = std::dynamic_pointer_cast<RankViewController>(page->currentController());
  ASSERT_TRUE(rank);
  ASSERT_EQ(rank->listControllers().size(), 3u);
  EXPECT_EQ(rank->topData().size(), 5u);
  kltest::keepSnapshot("e2e_rank.png", app->window()->snapshot()->encodePNG());

  // A person-strip tile: the strip's ranking, then back.
  EXPECT_TRUE(app->window()->tapView(rank->listControllers()[0]->tile(1)));
  settle();
  run(1);
  auto ranking = std::dynamic_pointer_cast<KLRankViewController>(nav->topViewController());
  ASSERT_TRUE(ranking);
  EXPECT_EQ(ranking->listData().size(), 60u);
  EXPECT_TRUE(app->window()->tapView(nav->buttonBack()));
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // A picture-strip tile: the hot grid; a picture: the pager; back twice.
  EXPECT_TRUE(app->window()->tapView(rank->listControllers()[1]->tile(1)));
  settle();
  run(1);
  auto hot = std::dynamic_pointer_cast<HotViewController>(nav->topViewController());
  ASSERT_TRUE(hot);
  EXPECT_EQ(hot->listData().size(), 40u);
  kltest::keepSnapshot("e2e_hot.png", app->window()->snapshot()->encodePNG());
  auto cell = std::dynamic_pointer_cast<HotPhotoCell>(hot->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_TRUE(app->window()->tapView(cell->btnFirst));
  run(1);
  auto pager = std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController());
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->datasource().size(), 40u);
  settle();
  // On the page: a kiss; a comment with an emoji, which comes first; a swipe to the next picture.
  auto shown = pager->pageAt(pager->currentPageIndex());
  ASSERT_TRUE(shown);
  shown->btnKiss()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  settle();
  EXPECT_EQ(countOf("/photos/LOGIC/message/add_kiss.php"), 1u);
  ASSERT_TRUE(shown->commentBarView());
  shown->commentBarView()->tvComment()->setText("好漂亮[微笑]");
  shown->submitClick(nullptr);
  settle();
  run(0);
  ASSERT_FALSE(shown->arrayReply().empty());
  EXPECT_NE(shown->arrayReply().front()->content.find("好漂亮[微笑]"), std::string::npos);
  pager->showPage(1);
  settle();
  EXPECT_EQ(pager->currentPageIndex(), 1);
  // The share board; mail with the picture once it has loaded; sent: the share credit.
  shown = pager->pageAt(1);
  ASSERT_TRUE(shown);
  shown->shareBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  EXPECT_TRUE(shown->shareBoardView()->superview());
  run(0.5);
  kltest::keepSnapshot("e2e_share_board.png", app->window()->snapshot()->encodePNG());
  if (shown->getDetailImage()) {
    shown->shareBoardView()->mailBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
    run(1);
    auto composer = pf::MailComposer::current();
    ASSERT_TRUE(composer);
    composer->finish(pf::MailComposeResult::Sent);
    settle();
    run(1);
    EXPECT_EQ(countOf("/photos/LOGIC/misc/share_credit.php"), 1u);
    shown->savePicture();
    run(0.1);
    EXPECT_EQ(pf::PhotoAlbum::shared().savedFiles().size(), 1u);
  } else {
    shown->shareBoardView()->cancel();
    shown->savePicture();
    run(0.1);
    EXPECT_TRUE(pf::PhotoAlbum::shared().savedFiles().empty());
  }
  run(2.5);  // the save's message goes before the back button is tapped
  // The back button in the bar of the screen shown.
  auto backOfTop = [&] { return nav->topViewController()->navigationItem().leftBarButtonItem()->customView(); };
  EXPECT_TRUE(app->window()->tapView(backOfTop()));
  run(1);
  EXPECT_EQ(nav->topViewController(), hot);
  EXPECT_TRUE(app->window()->tapView(backOfTop()));
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(page->currentController(), rank);

  // The hall's city button: the picker shows the located city and the server's cities; a city
  // chosen reloads the wall for it.
  EXPECT_TRUE(app->window()->tapView(page->btnPicture()));
  run(1);
  EXPECT_TRUE(app->window()->tapView(page->btnCurrentCity()));
  run(1);
  auto picker = std::dynamic_pointer_cast<TownViewController>(nav->topViewController());
  ASSERT_TRUE(picker);
  settle();
  run(0);
  EXPECT_EQ(picker->btnCity()->currentTitle(), "上海");
  ASSERT_EQ(picker->listData().size(), 3u);
  kltest::keepSnapshot("e2e_city_picker.png", app->window()->snapshot()->encodePNG());
  app->window()->layoutIfNeeded();
  EXPECT_TRUE(app->window()->tapView(picker->listView()->cellForRowAtIndexPath({0, 2})));
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  settle();
  run(1);
  EXPECT_EQ(wall->cityID(), "440100");
  EXPECT_EQ(page->btnCurrentCity()->currentTitle(), "广州");
  {
    auto all = server.requests();
    auto lastWall = std::find_if(all.rbegin(), all.rend(),
                                 [](const auto& r) { return r.path == "/photos/LOGIC/message/get_wall.php"; });
    ASSERT_NE(lastWall, all.rend());
    EXPECT_EQ(lastWall->queryValue("pid"), "440100");
  }
  EXPECT_FALSE(wall->listData().empty());

  // The nearby tab: located and loaded.
  EXPECT_TRUE(app->window()->tapView(page->btnNearby()));
  run(1);
  settle();
  run(1);
  auto nearby = std::dynamic_pointer_cast<NearbyViewController>(page->currentController());
  ASSERT_TRUE(nearby);
  EXPECT_EQ(nearby->topData().size(), 20u);
  kltest::keepSnapshot("e2e_nearby.png", app->window()->snapshot()->encodePNG());

  // The toolbar's shake: one shake, the card, back.
  EXPECT_TRUE(app->window()->tapView(main->toolBarButton(MenuBarTagShake)));
  run(1);
  auto shakeNav = std::dynamic_pointer_cast<KLNavigationController>(nav->presentedViewController());
  ASSERT_TRUE(shakeNav);
  auto shake = std::dynamic_pointer_cast<ShakeViewController>(shakeNav->topViewController());
  ASSERT_TRUE(shake);
  // Shakes reach the first responder as the app's main connects them.
  pf::device::connectApplication();
  EXPECT_TRUE(pf::device::Motion::shared().shake());
  settle();
  run(ShakeViewController::kAnimationSeconds);
  EXPECT_FALSE(shake->profileButton->isHidden());
  EXPECT_EQ(shake->nameLabel->text(), "夏天");
  kltest::keepSnapshot("e2e_shake.png", app->window()->snapshot()->encodePNG());
  EXPECT_TRUE(app->window()->tapView(shake->navigationItem().leftBarButtonItem()->customView()));
  run(1);
  EXPECT_FALSE(nav->presentedViewController());
  pf::device::Motion::shared().reset();
}

// A wall picture: its page loads (comments, detail, visitors); the comments scrolled to their next
// page; the text field and the emoji key, an emoji picked into the bar; the visitors grid; back
// twice, on the wall.
TEST_F(EndToEnd, PictureDetailCommentsEmojiAndVisitors) {
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  run(3);
  settleAll();
  auto page = app->mainController()->homePage();
  auto wall = page->pictureWall();
  ASSERT_TRUE(wall);
  app->window()->layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<PictureWallCell>(wall->listView()->cellForRowAtIndexPath({1, 0}));
  ASSERT_TRUE(cell);
  EXPECT_TRUE(app->window()->tapView(cell->headView()->btnEnlarge()));
  run(1);
  settle();
  run(1);
  auto nav = app->navigationController();
  auto pager = std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController());
  ASSERT_TRUE(pager);
  auto detail = pager->currentPage();
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->imageDetailEntity()->mid, "3001");
  EXPECT_EQ(detail->arrayReply().size(), 20u);
  EXPECT_EQ(detail->lReplyCount()->text(), "60 条评论");
  EXPECT_EQ(detail->visitorButtons().size(), 6u);
  ASSERT_TRUE(detail->btnVisitorMore());
  kltest::keepSnapshot("e2e_detail.png", app->window()->snapshot()->encodePNG());

  // Scrolled down, the comments bring their next page.
  for (int i = 0; i < 6 && detail->arrayReply().size() == 20u; ++i) {
    app->window()->pan(detail->tableView(), {160, 400}, {160, 60}, 10, 0.25);
    run(1);
    settle();
    run(0.5);
  }
  EXPECT_EQ(detail->arrayReply().size(), 40u);

  // The text field, the emoji key, an emoji.
  auto bar = detail->commentBarView();
  ASSERT_TRUE(bar);
  EXPECT_TRUE(app->window()->tapView(bar->tvComment()));
  run(0.5);
  EXPECT_TRUE(bar->isRaisedReplyBar());
  EXPECT_TRUE(app->window()->tapView(bar->btnEmoji()));
  run(0.5);
  ASSERT_TRUE(bar->emojiView());
  EXPECT_TRUE(bar->emojiView()->isShowedEmoji());
  app->window()->tap(bar->emojiView()->convertPointTo({KLEmojiView::kKeyWidth / 2 + 4, KLEmojiView::kKeyHeight / 2 + 4}, nullptr));
  run(0.5);
  EXPECT_FALSE(bar->tvComment()->text().empty());
  EXPECT_EQ(bar->tvComment()->text().front(), '[');
  kltest::keepSnapshot("e2e_detail_emoji.png", app->window()->snapshot()->encodePNG());

  // The visitors grid from the strip's more button.
  detail->resetCommentBarView();
  run(0.5);
  detail->tableView()->setContentOffset({0, 0});
  run(0.5);
  EXPECT_TRUE(app->window()->tapView(detail->btnVisitorMore()));
  run(1);
  auto grid = std::dynamic_pointer_cast<KLVisitorViewController>(nav->topViewController());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->arrayImageVisitor().size(), 7u);
  kltest::keepSnapshot("e2e_visitors.png", app->window()->snapshot()->encodePNG());

  // Back twice: the picture, then the wall.
  auto backOfTop = [&] { return nav->topViewController()->navigationItem().leftBarButtonItem()->customView(); };
  EXPECT_TRUE(app->window()->tapView(backOfTop()));
  run(1);
  EXPECT_EQ(nav->topViewController(), pager);
  EXPECT_TRUE(app->window()->tapView(backOfTop()));
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(page->currentController(), wall);
}

// Launch (push registration), the side menu's settings, the private-message switch off and on,
// feedback with an opinion sent and back; then a forged payment URL (refused, nothing sent) and a
// tapped rank-tab notification.
TEST_F(EndToEnd, SettingsFeedbackURLAndNotification) {
  for (const std::string path : {"photos/LOGIC/messenger/register.php", "photos/LOGIC/privatemessage/enable.php",
                                 "photos/LOGIC/privatemessage/disable.php"})
    server.route("*", "/" + path, reply(200, demoReply(path)));
  server.route("POST", "/feedback.php", reply(200, "ok\n", "text/plain"));
  pf::device::connectApplication();
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  run(3);
  settleAll();
  ASSERT_TRUE(waitForRequests("/photos/LOGIC/messenger/register.php", 1));
  EXPECT_EQ(requestsTo("/photos/LOGIC/messenger/register.php")[0].queryValue("uid"), "10001");

  auto main = app->mainController();
  window = app->window();
  window->tapView(main->toolBarButton(MenuBarTagSideMenu));
  run(1);
  auto row = app->homeController()->listView()->cellForRowAtIndexPath(pf::IndexPath{0, MainTabSettings});
  ASSERT_TRUE(row);
  window->tapView(row);
  run(1);
  settleAll();
  auto settings = std::dynamic_pointer_cast<SettViewController>(main->currentController());
  ASSERT_TRUE(settings);
  EXPECT_EQ(app->rootController()->currentCardId(), CardIdMain);
  ASSERT_TRUE(settings->switchPrivateView()->isOn()) << "the profile allows private messages";
  window->tapView(settings->switchPrivateView());
  settleAll();
  EXPECT_FALSE(settings->switchPrivateView()->isOn());
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->privateEnable, "0");
  window->tapView(settings->switchPrivateView());
  settleAll();
  EXPECT_TRUE(settings->switchPrivateView()->isOn());
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->privateEnable, "1");
  EXPECT_EQ(countOf("/photos/LOGIC/privatemessage/disable.php"), 1u);
  EXPECT_EQ(countOf("/photos/LOGIC/privatemessage/enable.php"), 1u);

  auto feedbackRow = settings->listView()->cellForRowAtIndexPath({SettViewController::SectionOther, 0});
  ASSERT_TRUE(feedbackRow);
  window->tapView(feedbackRow);
  run(1);
  auto nav = app->navigationController();
  auto feedback = std::dynamic_pointer_cast<FeedbackVC>(nav->topViewController());
  ASSERT_TRUE(feedback);
  feedback->contentTextView()->insertText("拍照很好玩");
  window->tapView(feedback->rightButton());
  ASSERT_TRUE(waitForRequests("/feedback.php", 1));
  settleAll();
  ASSERT_TRUE(kltest::runUntil([&] { return hudText() == FeedbackVC::kSentMessage; }));
  run(3);
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "back on the settings";
  EXPECT_EQ(requestsTo("/feedback.php")[0].part("content")->data, "拍照很好玩");

  // A payment return nobody waits for is refused and reports nothing.
  const std::size_t before = server.requests().size();
  EXPECT_FALSE(pf::device::PushCenter::shared().openURL(
      AlipayController::returnScheme() + "://safepay/?ResultStatus=9000", "com.alipay.iphoneclient"));
  settleAll();
  for (std::size_t i = before; i < server.requests().size(); ++i)
    EXPECT_EQ(server.requests()[i].path.find("/trade/"), std::string::npos) << server.requests()[i].path;

  // A rank-tab notification tapped in the background: the frame again, the rank tab first.
  pf::Application::shared().enterBackground();
  pf::device::PushCenter::shared().deliverRemoteNotification(
      pf::Value::dict({{"ext", pf::Value::dict({{"op", "0"}, {"pid", "2"}})}}), true);
  auto page = app->mainController()->homePage();
  EXPECT_EQ(page->currentItem(), page->btnRank());
  settleAll();
  EXPECT_TRUE(std::dynamic_pointer_cast<RankViewController>(page->currentController()));
  EXPECT_EQ(app->window()->isUserInteractionEnabled(), true);
}

// The contest from the rank banner's contest page: the remaining votes, the banner and the whole
// list on the wire; a vote for the first entry; back.
TEST_F(EndToEnd, ContestFromTheRankBannerAndAVote) {
  for (const char* path : {"photos/LOGIC/talentshow/get_current.php", "photos/LOGIC/talentshow/vote.php"})
    server.route("*", std::string("/") + path, reply(200, demoReply(path)));
  // The contest's end times, relative to now as the demo server writes them.
  server.route("*", "/photos/LOGIC/talentshow/get_banner.php", [](const kltest::RecordedRequest&) {
    std::string body = demoReply("photos/LOGIC/talentshow/get_banner.php");
    const long long now = static_cast<long long>(UTCSync::getCurrentDate());
    for (const auto& [mark, shift] : {std::pair<std::string, long long>{"${now-3600}", -3600}, {"${now+86400}", 86400}})
      if (auto at = body.find(mark); at != std::string::npos) body.replace(at, mark.size(), std::to_string(now + shift));
    return reply(200, body);
  });
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  run(3);
  settleAll();
  auto page = app->mainController()->homePage();
  EXPECT_TRUE(app->window()->tapView(page->btnRank()));
  settle();
  run(3);
  auto rank = std::dynamic_pointer_cast<RankViewController>(page->currentController());
  ASSERT_TRUE(rank && rank->banner());
  int voting = -1;
  for (std::size_t i = 0; i < rank->topData().size(); ++i)
    if (rank->topData()[i]->strType == "voting") voting = static_cast<int>(i);
  ASSERT_GE(voting, 0);
  server.clearRequests();
  rank->cycleView_didSelectAtIndex(*rank->banner(), voting);
  run(1);
  settleAll();
  auto nav = app->navigationController();
  auto contest = std::dynamic_pointer_cast<VotingController>(nav->topViewController());
  ASSERT_TRUE(contest);
  EXPECT_EQ(contest->topData().size(), 3u);
  ASSERT_EQ(contest->listData().size(), 12u);
  ASSERT_TRUE(contest->lbCount());
  // About a day of voting left.
  const std::string left = contest->lbCount()->text();
  EXPECT_TRUE(left.rfind("23:", 0) == 0 || left.rfind("24:00:0", 0) == 0) << left;
  kltest::keepSnapshot("e2e_contest.png", app->window()->snapshot()->encodePNG());

  // kCount and the banner, then the list, all for the signed-in user.
  std::vector<std::string> order;
  for (const auto& r : server.requests())
    if (r.path.find("/talentshow/") != std::string::npos || r.path == "/photos/LOGIC/gift/get_remain.php") {
      order.push_back(r.path);
      EXPECT_EQ(r.queryValue("uid"), "10001") << r.path;
      EXPECT_EQ(r.formValue("token"), "token-1") << r.path;
    }
  // kCount and the banner leave together (on two queues); the list waits for the banner's answer.
  const auto at = [&](const std::string& path) { return std::find(order.begin(), order.end(), path) - order.begin(); };
  ASSERT_EQ(order.size(), 3u);
  EXPECT_LT(at("/photos/LOGIC/gift/get_remain.php"), 3);
  EXPECT_LT(at("/photos/LOGIC/talentshow/get_banner.php"), at("/photos/LOGIC/talentshow/get_current.php"));
  EXPECT_EQ(at("/photos/LOGIC/talentshow/get_current.php"), 2);
  EXPECT_EQ(requestsTo("/photos/LOGIC/gift/get_remain.php")[0].queryValue("type"), "vote");
  EXPECT_EQ(requestsTo("/photos/LOGIC/talentshow/get_banner.php")[0].queryValue("reqno"), "100");
  EXPECT_EQ(requestsTo("/photos/LOGIC/talentshow/get_current.php")[0].queryValue("reqno"), "200");

  // A vote for the first entry: its id with a digit each side; one vote fewer left.
  const int before = app->intCount;
  app->window()->layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<VotingCell>(contest->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_TRUE(app->window()->tapView(cell->btnFirst->btnTou));
  settleAll();
  auto votes = requestsTo("/photos/LOGIC/talentshow/vote.php");
  ASSERT_EQ(votes.size(), 1u);
  const std::string mid = votes[0].queryValue("mid");
  ASSERT_EQ(mid.size(), contest->listData()[0]->mid.size() + 2);
  EXPECT_EQ(mid.substr(1, mid.size() - 2), contest->listData()[0]->mid);
  EXPECT_EQ(votes[0].queryValue("appname"), "rovavozove");
  EXPECT_EQ(app->intCount, before - 1);
  auto hud = pf::Hud::hudForView(app->window());
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->text(), "投票成功，今天剩余" + std::to_string(before - 1) + "票");

  // Back on the rank tab.
  run(3);
  EXPECT_TRUE(app->window()->tapView(contest->navigationItem().leftBarButtonItem()->customView()));
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
