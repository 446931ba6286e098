// End to end: the whole app launched against the fixture server with the manual clock, walked
// as a person would: launch, the hall wall loaded, a scroll, the side menu, a screen pushed from
// it and back, a menu item (the stars, loaded), back; then the rank tab, a person ranking and
// back, the hot pictures, one in the pager, back twice; the hall's city picker and a city chosen,
// the nearby tab, the toolbar's shake with one shake and back. And a wall picture's detail page:
// its comments paged, an emoji picked into the bar, its visitors grid, back twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "app/AppLaunchTestFixture.h"
#include "platform/media/audio_recorder.h"
#include "camera/VoicePlayer.h"
#include "camera/UploadViewController.h"
#include "camera/KLPlayButton.h"
#include "camera/CameraTestSupport.h"
#include "camera/CameraViewController.h"
#include "ShareKit/ShareDemo.h"
#include "ShareKit/ShareKits.h"
#include "ShareKit/ShareManager.h"
#include "ShareKit/ShareViewController.h"
#include "common/FileOperation.h"
#include "common/KLCommon.h"
#include "net/Command.h"
#include "app/DemoSignIn.h"
#include "account/LoginController.h"
#include "account/LoginViewController.h"
#include "app/MenuBar.h"
#include "tools/demo-server/demo_avatar.h"
#include "tools/demo-server/demo_comments.h"
#include "tools/demo-server/demo_server.h"
#include "tools/demo-server/demo_liveroom.h"
#include "tools/demo-server/demo_private.h"
#include "tools/demo-server/demo_gifts.h"
#include "gifts/FlowersController.h"
#include "gifts/KLGiftHeadView.h"
#include "gifts/KLGiftReceivedOthersViewController.h"
#include "platform/social/alipay_client.h"
#include "platform/ui/toolbar.h"
#include "tools/demo-server/demo_livestream.h"
#include "liveroom/LumoraPlayer.h"
#include "player/OstravidController.h"
#include "tests/support/media_maker.h"
#include "gifts/KLGiftListCell.h"
#include "gifts/KLGiftReceivedViewController.h"
#include "gifts/KLRuleViewController.h"
#include "gifts/KLGiftSentViewController.h"
#include "model/GiftListEntity.h"
#include "messages/KLForbidViewController.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "model/PrivateMsgListEntity.h"
#include "model/FansEntity.h"
#include "platform/gfx/image.h"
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
#include "messages/KLMessageViewController.h"
#include "platform/ui/action_sheet.h"
#include "model/KLImageReplyEntity.h"
#include "platform/media/photo_album.h"
#include "tests/support/reply_gate.h"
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
#include "feeds/FlowCell.h"
#include "feeds/FlowEntity.h"
#include "feeds/HotViewController.h"
#include "feeds/KLRankViewController.h"
#include "feeds/MyAttentionController.h"
#include "feeds/NearbyViewController.h"
#include "feeds/RankViewController.h"
#include "feeds/ShakeViewController.h"
#include "feeds/ShowViewController.h"
#include "feeds/StarViewController.h"
#include "feeds/TownViewController.h"
#include "feeds/VotingBanner.h"
#include "net/UTCSync.h"
#include "app/AppImages.h"
#include "gifts/KLGiftReceivedOthersViewController.h"
#include "platform/ui/animation.h"
#include "feeds/VotingCell.h"
#include "feeds/VotingController.h"
#include "feeds/KLRankEntity.h"
#include "gifts/AlipayController.h"
#include "liveroom/KLLiveRoomAnchorCell.h"
#include "liveroom/KLLiveRoomAudienceCell.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "liveroom/KLPhotoBrowser.h"
#include "camera/VoicePlayer.h"
#include "app/HeadView.h"
#include "model/LiveRoomMsgEntity.h"
#include "platform/ui/action_sheet.h"
#include "model/NotificationEntity.h"
#include "platform/core/app_home.h"
#include "platform/core/archive.h"
#include "platform/core/files.h"
#include "platform/core/user_defaults.h"
#include "platform/device/motion.h"
#include "platform/device/push.h"
#include "platform/device/ui_bridge.h"
#include "platform/ui/switch_control.h"
#include "profile/FollowViewController.h"
#include "app/HeadView.h"
#include "profile/KLFollowListCell.h"
#include "profile/MainPageCell.h"
#include "profile/PersonalInfoView.h"
#include "profile/ProfileViewController.h"
#include "profile/SingleRelationViewController.h"
#include "camera/ImageCropper.h"
#include "profile/CompilerRecommendController.h"
#include "profile/InviteViewController.h"
#include "profile/MyDetail.h"
#include "profile/editMyPage.h"
#include "platform/ui/toolbar.h"
#include "common/urlEncode.h"
#include "drive/Drive.h"

namespace {

using apptest::reply;

// The demo passport in-process, under the passport's host names.
class DemoPassportServer {
 public:
  DemoPassportServer() {
    demo::install(server_, pf::AppHome::resources() + "/demo", nullptr);
    server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      paths_.push_back(req.path);
    });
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
  // The paths the demo passport answered, in order.
  std::vector<std::string> paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
  httplib::Server server_;
  std::thread thread_;
};

// The demo server's reply for an endpoint, from the bundle's resources.
std::string demoReply(const std::string& path) {
  auto body = pf::files::read(pf::AppHome::resources() + "/demo/replies/" + path + ".json");
  return body.ok() ? body.value() : std::string("{}");
}

// A request of the fixture server as the demo server's handlers read it.
httplib::Request demoRequest(const kltest::RecordedRequest& r) {
  httplib::Request req;
  req.method = r.method;
  req.path = r.path;
  req.target = r.target;
  for (const auto& [key, value] : r.query) req.params.emplace(key, value);
  for (const auto& [key, value] : r.form) req.params.emplace(key, value);
  for (const auto& part : r.parts)
    req.files.emplace(part.name, httplib::MultipartFormData{part.name, part.data, part.fileName, part.contentType});
  return req;
}

// The demo server's answer to a request, in-process.
kltest::Reply demoServed(const kltest::RecordedRequest& r) {
  httplib::Response res;
  demo::serve(pf::AppHome::resources() + "/demo", demoRequest(r), res);
  return reply(res.status > 0 ? res.status : 200, res.body);
}

class EndToEnd : public apptest::LaunchTest {
 protected:
  // The roads through the app, waiting as the tour does but on the manual clock: every request
  // answered, a second for animations and timers, then what they sent answered.
  drive::Driver d{[this] {
    settleAll();
    run(1);
    settleAll();
  }};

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
    for (const std::string path :
         {"photos/LOGIC/message/get_detail.php", "photos/LOGIC/visitor/get.php", "photos/LOGIC/gift/get_remain.php"})
      server.route("*", "/" + path, [path](const kltest::RecordedRequest& r) {
        for (const auto& [name, value] : r.query) {
          std::string body = demoReply(path + "@" + name + "=" + value);
          if (body != "{}") return reply(200, body);
        }
        return reply(200, demoReply(path));
      });
    // The comments as the demo server keeps them, in-process: what is posted comes back.
    demo::resetComments();
    for (const char* path : {"/photos/LOGIC/reply/get.php", "/photos/LOGIC/reply/add.php", "/photos/LOGIC/reply/delete.php"})
      server.route("*", path, demoServed);
    for (const char* path : {"photos/LOGIC/message/add_kiss.php", "photos/LOGIC/misc/share_credit.php"})
      server.route("*", std::string("/") + path, reply(200, demoReply(path)));
    // The message centre's lists as the demo server chooses them: replies and likes by reqtype
    // and start together, the conversations by startid; then the end of paging.
    server.route("*", "/photos/LOGIC/notification/get.php", [](const kltest::RecordedRequest& r) {
      std::string body = demoReply("photos/LOGIC/notification/get.php@reqtype=" + r.queryValue("reqtype") +
                                   "+start=" + r.queryValue("start"));
      return reply(200, body != "{}" ? body : demoReply("photos/LOGIC/notification/get.php"));
    });
    for (const char* path : {"photos/LOGIC/privatemessage/add_blacklist.php", "photos/LOGIC/privatemessage/deleteall.php"})
      server.route("*", std::string("/") + path, reply(200, demoReply(path)));
    // Endpoints whose pages the demo chooses by startid alone.
    for (const std::string path :
         {"photos/LOGIC/star/get.php", "photos/LOGIC/misc/nearby.php", "photos/LOGIC/privatemessage/get_talker.php"})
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
  auto opened = drive::openSideMenu(d);
  ASSERT_TRUE(opened) << opened.failure();
  EXPECT_EQ(app->rootController()->currentCardId(), CardIdLeft);
  auto menu = app->homeController();
  ASSERT_TRUE(menu->headerView());
  EXPECT_EQ(menu->headerView()->nickNameLabel->text(), "小茉");

  // The replies counter pushes the message centre on its replies; its back button pops it and
  // the menu stays open.
  auto nav = app->navigationController();
  auto centre = drive::openMessageCentre(d);
  ASSERT_TRUE(centre) << centre.failure();
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(centre->flagTabSelected(), KLMessageViewController::kTabReplies);
  EXPECT_FALSE(menu->headerView()->commentButton->isSelected()) << "the counter is cleared";
  const char* kNotifications = "/photos/LOGIC/notification/get.php";
  ASSERT_TRUE(kltest::runUntil([&] { return requestsTo(kNotifications).size() >= 2; }));
  settleAll();
  run(0.5);
  settleAll();
  EXPECT_EQ(centre->arrayComment().size(), 12u);
  // The shown tab tapped twice: the second tap refreshes.
  const auto asked = requestsTo(kNotifications).size();
  EXPECT_TRUE(app->window()->tapView(centre->tabButton(KLMessageViewController::kTabReplies)));
  EXPECT_TRUE(app->window()->tapView(centre->tabButton(KLMessageViewController::kTabReplies)));
  settleAll();
  EXPECT_GT(requestsTo(kNotifications).size(), asked);
  EXPECT_EQ(requestsTo(kNotifications)[asked].queryValue("start"), "0");
  // The conversations and the likes.
  EXPECT_TRUE(app->window()->tapView(centre->tabButton(KLMessageViewController::kTabPrivate)));
  ASSERT_TRUE(kltest::runUntil([&] { return centre->arrayPrivateMsg() && centre->arrayPrivateMsg()->size() == 8; }));
  EXPECT_TRUE(app->window()->tapView(centre->tabButton(KLMessageViewController::kTabLikes)));
  ASSERT_TRUE(kltest::runUntil([&] { return centre->arrayGift().size() == 12; }));
  // A reply answered through the comment bar.
  EXPECT_TRUE(app->window()->tapView(centre->tabButton(KLMessageViewController::kTabReplies)));
  settleAll();
  auto replies = centre->tableView(KLMessageViewController::kTabReplies);
  ASSERT_TRUE(replies->cellForRowAtIndexPath({0, 0}));
  EXPECT_TRUE(app->window()->tapView(replies->cellForRowAtIndexPath({0, 0})));
  ASSERT_FALSE(pf::ActionSheet::visibleSheets().empty());
  EXPECT_TRUE(pf::ActionSheet::visibleSheets().back()->tapButtonAtIndex(1));
  run(1);
  auto bar = centre->commentBarView();
  ASSERT_TRUE(bar && !bar->isHidden());
  bar->tvComment()->insertText("谢谢[微笑]");
  EXPECT_TRUE(app->window()->tapView(bar->btnSubmit()));
  settleAll();
  ASSERT_EQ(requestsTo("/photos/LOGIC/reply/add.php").size(), 1u);
  EXPECT_EQ(requestsTo("/photos/LOGIC/reply/add.php")[0].queryValue("content"), "谢谢[微笑]");
  EXPECT_EQ(requestsTo("/photos/LOGIC/reply/add.php")[0].queryValue("torid"), "880000");
  EXPECT_TRUE(bar->isHidden());
  run(3);  // "回复成功" fades
  EXPECT_TRUE(app->window()->tapView(centre->backButton()));
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(app->rootController()->currentCardId(), CardIdLeft);

  // A menu item: the stars screen replaces the home page and the menu closes.
  auto stars = drive::chooseMenuItem(d, MainTabStar);
  ASSERT_TRUE(stars) << stars.failure();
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
  auto home = drive::chooseMenuItem(d, MainTabHome);
  ASSERT_TRUE(home) << home.failure();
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
  auto rank = drive::openHomeTab(d, drive::HomeTab::Rank).as<RankViewController>("the rank tab");
  ASSERT_TRUE(rank) << rank.failure();
  run(2);
  ASSERT_EQ(rank->listControllers().size(), 3u);
  EXPECT_EQ(rank->topData().size(), 5u);
  // Every banner page names a picture the demo serves: one that names none stays an empty grey box.
  for (const auto& item : rank->topData())
    EXPECT_TRUE(pf::files::exists(pf::AppHome::resources() + "/demo/pictures/" + item->headSign + ".png"))
        << item->rankName << ": " << item->headSign;
  kltest::keepSnapshot("e2e_rank.png", app->window()->snapshot()->encodePNG());

  // A person-strip tile: the strip's ranking, then back.
  EXPECT_EQ(rank->listControllers()[0]->listType(), "user");
  auto ranking = drive::openRankStrip(d, "user").as<KLRankViewController>("a person ranking");
  ASSERT_TRUE(ranking) << ranking.failure();
  EXPECT_EQ(ranking->listData().size(), 60u);
  EXPECT_TRUE(drive::back(d));
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // A picture-strip tile: the hot grid; a picture: the pager; back twice.
  EXPECT_EQ(rank->listControllers()[1]->listType(), "pic");
  auto hotShown = drive::openRankStrip(d, "pic").as<HotViewController>("the hot pictures");
  ASSERT_TRUE(hotShown) << hotShown.failure();
  auto hot = hotShown.get();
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
  shown->commentBarView()->tvComment()->setText("nice photo[微笑]");
  shown->submitClick(nullptr);
  settle();
  run(0);
  ASSERT_FALSE(shown->arrayReply().empty());
  EXPECT_NE(shown->arrayReply().front()->content.find("nice photo[微笑]"), std::string::npos) << "what was sent";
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
  EXPECT_TRUE(drive::back(d));
  EXPECT_EQ(nav->topViewController(), hot);
  EXPECT_TRUE(drive::back(d));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(page->currentController(), rank.get());

  // The hall's city button: the picker shows the located city and the server's cities; a city
  // chosen reloads the wall for it.
  EXPECT_TRUE(drive::openHomeTab(d, drive::HomeTab::Hall));
  auto picker = drive::openCityPicker(d);
  ASSERT_TRUE(picker) << picker.failure();
  settle();
  run(0);
  EXPECT_EQ(picker->btnCity()->currentTitle(), "上海");
  ASSERT_EQ(picker->listData().size(), 3u);
  kltest::keepSnapshot("e2e_city_picker.png", app->window()->snapshot()->encodePNG());
  auto chosen = drive::chooseCity(d, 2);
  EXPECT_TRUE(chosen) << chosen.failure();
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
  auto nearby = drive::openHomeTab(d, drive::HomeTab::Nearby).as<NearbyViewController>("the nearby tab");
  ASSERT_TRUE(nearby) << nearby.failure();
  run(1);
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
  auto opened = drive::openWallPicture(d);
  ASSERT_TRUE(opened) << opened.failure();
  run(1);
  auto nav = app->navigationController();
  auto pager = opened.get();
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
  EXPECT_TRUE(drive::back(d));
  EXPECT_EQ(nav->topViewController(), pager);
  EXPECT_TRUE(drive::back(d));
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
  auto settings = drive::chooseMenuItem(d, MainTabSettings).as<SettViewController>("the settings");
  ASSERT_TRUE(settings) << settings.failure();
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

// The tour's sign-in on a signed-out home, by taps: the toolbar's sign-in button, the chooser's
// passport button, the demo account typed, "登 录"; back on the main card, signed in.
TEST_F(EndToEnd, SignedOutHomeSignsInByTaps) {
  DemoPassportServer passport;
  server.route("POST", "/photos/LOGIC/user/login2.php",
               reply(200, R"({"status":0,"is_exist":true,"uid":"10001","nick_name":"小茉","head":"2001"})"));
  auto app = launch();
  run(3);
  settleAll();
  auto main = app->mainController();
  auto signIn = main->toolBarButton(MenuBarTagSignIn);
  ASSERT_TRUE(signIn && !signIn->isHidden());
  const std::size_t before = server.requests().size();
  auto chooser = drive::openSignInChooser(d);
  ASSERT_TRUE(chooser) << chooser.failure();
  auto login = drive::typePassportAccount(d, "demo", "kalimora1");
  ASSERT_TRUE(login) << login.failure();
  auto signedIn = drive::submitSignIn(d);
  ASSERT_TRUE(signedIn) << signedIn.failure();
  ASSERT_TRUE(LoginManage::instance()->isLogin());

  // The passport first (its certificate, then the login), then the app server's login.
  EXPECT_EQ(passport.paths(), (std::vector<std::string>{"/sslcrypt/get_last_cert", "/v2/pelko/login"}));
  std::vector<std::string> appPaths;
  for (std::size_t i = before; i < server.requests().size(); ++i) appPaths.push_back(server.requests()[i].path);
  ASSERT_FALSE(appPaths.empty());
  EXPECT_EQ(appPaths.front(), "/photos/LOGIC/user/login2.php");
  EXPECT_EQ(std::count(appPaths.begin(), appPaths.end(), "/photos/LOGIC/user/login2.php"), 1);
  EXPECT_EQ(requestsTo("/photos/LOGIC/user/login2.php")[0].body,
            "user_name=demo&token=demo-zquss&zquss=demo-zquss&loginfrom=tolvan");
  EXPECT_EQ(LoginManage::instance()->uid(), std::optional<std::string>("10001"));
  EXPECT_FALSE(app->navigationController()->presentedViewController()) << "back on the main card";
  EXPECT_FALSE(main->toolBarButton(MenuBarTagSideMenu)->isHidden()) << "the signed-in toolbar";
  EXPECT_TRUE(main->toolBarButton(MenuBarTagSignIn)->isHidden());
}

// A road that cannot be taken says which of its steps failed, and reaches nothing: on a
// signed-out home the side menu has no header, and the anchors tab is not the one shown.
TEST_F(EndToEnd, ARoadThatCannotBeTakenNamesItsFailedStep) {
  auto app = launch();
  run(3);
  settleAll();
  ASSERT_FALSE(LoginManage::instance()->isLogin());
  const auto centre = drive::openMessageCentre(d);
  EXPECT_FALSE(centre);
  EXPECT_EQ(centre.failure(), "openMessageCentre: the menu has no signed-in header");
  EXPECT_EQ(app->rootController()->currentCardId(), CardIdLeft) << "the menu itself opened";
  const auto profile = drive::openOwnProfile(d);
  EXPECT_FALSE(profile);
  EXPECT_EQ(profile.failure(), "openOwnProfile: the menu has no signed-in header");
  ASSERT_TRUE(drive::chooseMenuItem(d, MainTabHome));
  const auto room = drive::openAnchorRoom(d, drive::AnchorRoom::Chat);
  EXPECT_FALSE(room);
  EXPECT_EQ(room.failure(), "openAnchorRoom: the anchors tab does not show");
  EXPECT_EQ(app->navigationController()->viewControllers().size(), 1u);
}

// The demo server's private messages answer the fixture server's requests, as scripts/run has them.
kltest::Reply demoPrivate(const kltest::RecordedRequest& r) {
  httplib::Response res;
  if (!demo::servePrivate(demoRequest(r), res)) return reply(404, R"({"status":-1})");
  return reply(200, res.body, "application/json");
}

// A conversation: a text sent with two quick taps (one request), a photo, back; then the
// blacklist from the settings, and a user unblocked by a swipe.
TEST_F(EndToEnd, ConversationTextPhotoAndBlacklist) {
  demo::resetPrivate();
  for (const char* script : {"get_pm.php", "add_pm.php", "upload.php", "get_blacklist.php", "del_blacklist.php"})
    server.route("*", std::string("/photos/LOGIC/privatemessage/") + script, demoPrivate);
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  run(3);
  settleAll();
  auto nav = app->navigationController();
  auto peer = PrivateMsgListEntity::create();
  peer->userEntity->uid = peer->toUid = "4001";
  peer->userEntity->nickname = "晴天小猪";
  auto chat = KLPrivateMsgDetailViewController::init();
  chat->setPrivateMsgListEntity(peer);
  nav->pushViewController(chat, true);
  run(1);
  settleAll();
  ASSERT_EQ(chat->arrayData().size(), 4u);
  auto bar = chat->inputToolBar();
  ASSERT_TRUE(bar);
  ASSERT_TRUE(app->window()->tapView(bar->textView()));
  bar->textView()->insertText("周末一起去拍照吧");
  ASSERT_TRUE(app->window()->tapView(bar->btnSubmit()));
  ASSERT_TRUE(app->window()->tapView(bar->btnSubmit()));
  ASSERT_TRUE(kltest::runUntil([&] { return chat->arrayData().size() == 5; }));
  settleAll();
  EXPECT_EQ(requestsTo("/photos/LOGIC/privatemessage/add_pm.php").size(), 1u);
  EXPECT_EQ(chat->arrayData().back()->content, "周末一起去拍照吧");
  bar->setInputStatusNormal();
  run(1);

  chat->uploadImage(pf::Image::create(120, 160, 1.0, pf::Color(0xFF6FA8DCu)));
  ASSERT_TRUE(waitForRequests("/photos/LOGIC/privatemessage/upload.php", 1));
  settleAll();
  ASSERT_EQ(chat->arrayData().size(), 6u);
  EXPECT_EQ(chat->arrayData().back()->classType, "2");
  kltest::keepSnapshot("e2e_conversation.png", app->window()->snapshot()->encodePNG());
  ASSERT_TRUE(app->window()->tapView(chat->backButton()));
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // The settings' "黑名单" row, a swipe over the first user, "解除".
  auto settings = drive::chooseMenuItem(d, MainTabSettings).as<SettViewController>("the settings");
  ASSERT_TRUE(settings) << settings.failure();
  ASSERT_TRUE(app->window()->tapView(settings->listView()->cellForRowAtIndexPath(pf::IndexPath{SettViewController::SectionFunctions, 2})));
  run(1);
  settleAll();
  auto forbid = std::dynamic_pointer_cast<KLForbidViewController>(nav->topViewController());
  ASSERT_TRUE(forbid);
  ASSERT_TRUE(kltest::runUntil([&] { return forbid->arrayGift().size() == 3; }));
  app->window()->layoutIfNeeded();
  auto table = forbid->tableView();
  app->window()->pan(table, {200, 32}, {40, 32}, 6, 0.2);
  run(1);
  ASSERT_EQ(table->rowShowingDeleteConfirmation(), (pf::IndexPath{0, 0}));
  auto cell = table->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(cell && cell->deleteConfirmationButton());
  ASSERT_TRUE(app->window()->tapView(cell->deleteConfirmationButton()));
  ASSERT_TRUE(kltest::runUntil([&] { return forbid->arrayGift().size() == 2; }));
  EXPECT_EQ(requestsTo("/photos/LOGIC/privatemessage/del_blacklist.php").at(0).queryValue("tuid"), "4005");
}

// The side menu's "动态": the follow feed loads, a drag hides its bar, a picture opens the pager,
// back. Then the home page's "主播" tab: the anchors load, a live anchor's tile opens the live room,
// back.
TEST_F(EndToEnd, FollowingFeedAndTheAnchorsTab) {
  // The follow pages as the demo server picks them: by reqtype and startid, then by reqtype.
  server.route("*", "/photos/LOGIC/message/get_wall.php", [](const kltest::RecordedRequest& r) {
    const std::string wall = "photos/LOGIC/message/get_wall.php";
    if (r.queryValue("reqtype") == "follow") {
      std::string body = demoReply(wall + "@reqtype=follow+startid=" + r.queryValue("startid"));
      return reply(200, body != "{}" ? body : demoReply(wall + "@reqtype=follow"));
    }
    std::string body = demoReply(wall + "@pid=" + r.queryValue("pid"));
    return reply(200, body != "{}" ? body : demoReply(wall));
  });
  for (const char* path : {"photos/LOGIC/star/get_anchor_list2.php", "photos/LOGIC/user/get_infos.php"})
    server.route("*", std::string("/") + path, reply(200, demoReply(path)));
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  run(3);
  settleAll();
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto menu = app->homeController();

  ASSERT_TRUE(menu);
  auto feedShown = drive::chooseMenuItem(d, MainTabAttention).as<MyAttentionController>("the follow feed");
  ASSERT_TRUE(feedShown) << feedShown.failure();
  auto feed = feedShown.get();
  EXPECT_EQ(feed->listData().size(), 20u);
  auto follow = requestsTo("/photos/LOGIC/message/get_wall.php").back();
  EXPECT_EQ(follow.queryValue("reqtype"), "follow");
  EXPECT_EQ(follow.queryValue("startid"), "-1");
  EXPECT_EQ(follow.queryValue("uid"), "10001");
  kltest::keepSnapshot("e2e_following.png", app->window()->snapshot()->encodePNG());

  // A drag up the list hides the title bar.
  ASSERT_EQ(feed->subTabView()->tag(), 1);
  app->window()->pan(feed->listView(), {160, 420}, {160, 200}, 10, 0.25);
  run(1);
  settleAll();
  EXPECT_EQ(feed->subTabView()->tag(), 0);
  EXPECT_EQ(feed->subTabView()->frame().y(), -MyAttentionController::kBarHeight);

  // A picture opens the pager at it; back.
  app->window()->layoutIfNeeded();
  auto cells = feed->listView()->visibleCells();
  ASSERT_FALSE(cells.empty());
  auto cell = std::dynamic_pointer_cast<PictureWallCell>(cells.front());
  ASSERT_TRUE(cell);
  EXPECT_TRUE(app->window()->tapView(cell->headView()->btnEnlarge()));
  run(1);
  settle();
  auto pager = std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController());
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->datasource().size(), feed->listData().size());
  std::shared_ptr<pf::View> back = nav->topViewController()->navigationItem().leftBarButtonItem()->customView();
  EXPECT_TRUE(app->window()->tapView(back));
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(main->currentController(), feed);

  // The home page's anchors tab.
  EXPECT_TRUE(drive::chooseMenuItem(d, MainTabHome));
  auto page = main->homePage();
  auto anchorsShown = drive::openHomeTab(d, drive::HomeTab::Anchors).as<ShowViewController>("the anchors tab");
  ASSERT_TRUE(anchorsShown) << anchorsShown.failure();
  auto anchors = anchorsShown.get();
  ASSERT_EQ(anchors->listData().size(), 12u);
  EXPECT_EQ(requestsTo("/photos/LOGIC/user/get_infos.php").size(), 1u);
  app->window()->layoutIfNeeded();
  kltest::keepSnapshot("e2e_anchors.png", app->window()->snapshot()->encodePNG());
  ASSERT_TRUE(anchors->listData()[0]->isAudio && anchors->listData()[0]->isEnale);
  auto room = drive::openAnchorRoom(d, drive::AnchorRoom::Chat);
  ASSERT_TRUE(room) << room.failure();
  EXPECT_EQ(room->anchorEntity()->uid, anchors->listData()[0]->uid);
  nav->popViewControllerAnimated(true);
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(page->currentController(), anchors);
}

// The demo server's avatar upload, in-process.
kltest::Reply demoAvatar(const kltest::RecordedRequest& r) {
  httplib::Response res;
  if (!demo::serveAvatar(pf::AppHome::resources() + "/demo", demoRequest(r), res)) return reply(404, R"({"status":-1})");
  return reply(200, res.body, "application/json");
}

// The demo server's live rooms answer the fixture server's requests, as scripts/run has them.
kltest::Reply demoLiveRoom(const kltest::RecordedRequest& r) {
  httplib::Response res;
  if (!demo::serveLiveRoom(demoRequest(r), res)) return reply(404, R"({"status":-1})");
  return reply(200, res.body, "application/json");
}

// The anchors tab's chat room: its first pages and polls in order, the emoji keyboard, a text with
// an emoji sent (its row once), the anchor's picture opened and closed, an audience portrait's
// "@ TA", a voice bubble played, back; entering again sends no second entry notice.
TEST_F(EndToEnd, TheChatRoomOfTheAnchorsTab) {
  demo::resetLiveRoom();
  for (const char* path : {"photos/LOGIC/star/get_anchor_list2.php", "photos/LOGIC/user/get_infos.php"})
    server.route("*", std::string("/") + path, reply(200, demoReply(path)));
  for (const char* script : {"get_anchor_chatting_list.php", "get_chatting_list.php", "add.php", "sys_send.php"})
    server.route("*", std::string("//photos/LOGIC/chatroom/") + script, demoLiveRoom);
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  run(3);
  settleAll();
  auto nav = app->navigationController();
  auto anchors = drive::openHomeTab(d, drive::HomeTab::Anchors).as<ShowViewController>("the anchors tab");
  ASSERT_TRUE(anchors) << anchors.failure();
  const std::size_t before = server.requests().size();
  auto entered = drive::openAnchorRoom(d, drive::AnchorRoom::Chat);
  ASSERT_TRUE(entered) << entered.failure();
  auto room = entered.get();
  EXPECT_EQ(room->anchorEntity()->uid, "70001");
  std::vector<std::string> paths;
  for (std::size_t i = before; i < server.requests().size(); ++i)
    if (server.requests()[i].path.find("chatroom") != std::string::npos) paths.push_back(server.requests()[i].path);
  // Sent in this order; the server may take them in any, each on its own connection.
  ASSERT_GE(paths.size(), 3u);
  std::vector<std::string> first(paths.begin(), paths.begin() + 3);
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::string>{"//photos/LOGIC/chatroom/get_anchor_chatting_list.php",
                                             "//photos/LOGIC/chatroom/get_chatting_list.php",
                                             "//photos/LOGIC/chatroom/sys_send.php"}));
  EXPECT_EQ(room->arrayAnchor().size(), 6u);
  EXPECT_EQ(room->flagOffsetAnchor(), -1) << "a picture is still uploading";

  // A poll: the pending picture arrives with the second one; the audience asks after its latest.
  run(5);
  settleAll();
  run(5);
  settleAll();
  auto anchorPolls = requestsTo("//photos/LOGIC/chatroom/get_anchor_chatting_list.php");
  auto audiencePolls = requestsTo("//photos/LOGIC/chatroom/get_chatting_list.php");
  ASSERT_GE(anchorPolls.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(anchorPolls[i].queryValue("lastid"), "-1") << "pending until the picture arrives";
  EXPECT_EQ(room->arrayAnchor()[5]->msgEntity->lstatus, 0);
  EXPECT_EQ(room->flagOffsetAnchor(), 1001);
  EXPECT_NE(audiencePolls.back().queryValue("lastid"), "-1");
  run(5);
  settleAll();
  EXPECT_EQ(requestsTo("//photos/LOGIC/chatroom/get_anchor_chatting_list.php").back().queryValue("lastid"), "1001");

  // The emoji keyboard, a text with an emoji.
  auto bar = room->inputToolBar();
  ASSERT_TRUE(bar);
  EXPECT_TRUE(app->window()->tapView(bar->textView()));
  bar->textView()->insertText("主播好");
  EXPECT_TRUE(app->window()->tapView(bar->btnEmoji()));
  run(1);
  EXPECT_EQ(bar->frame().y(), room->view()->bounds().height() - 44 - 216);
  bar->emojiSelected("[微笑]");
  const std::size_t audience = room->arrayAudience().size();
  EXPECT_TRUE(app->window()->tapView(bar->btnSubmit()));
  settleAll();
  ASSERT_EQ(requestsTo("//photos/LOGIC/chatroom/add.php").size(), 1u);
  EXPECT_EQ(room->arrayAudience().size(), audience + 1);
  run(5);
  settleAll();
  int mine = 0;
  for (const auto& r : room->arrayAudience()) mine += r->msgEntity->content == "主播好[微笑]";
  EXPECT_EQ(mine, 1);
  bar->setInputStatusNormal();
  run(1);

  // The anchor's picture, opened and closed.
  room->tableViewAnchor()->scrollToRowAtIndexPath({0, 1}, pf::TableViewScrollPosition::Middle, false);
  app->window()->layoutIfNeeded();
  auto picture = std::dynamic_pointer_cast<KLLiveRoomAnchorCell>(room->tableViewAnchor()->cellForRowAtIndexPath({0, 1}));
  ASSERT_TRUE(picture);
  picture->btnPicture()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  run(1);
  auto viewer = std::dynamic_pointer_cast<KLPhotoBrowser>(nav->topViewController());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->entityImageDetail()->pictureId, "3001");
  nav->popViewControllerAnimated(true);
  run(1);
  settleAll();
  ASSERT_EQ(nav->topViewController(), room);

  // An audience portrait: "@ TA".
  room->tableViewAudience()->scrollToRowAtIndexPath({0, 0}, pf::TableViewScrollPosition::Middle, false);
  app->window()->layoutIfNeeded();
  auto member = std::dynamic_pointer_cast<KLLiveRoomAudienceCell>(room->tableViewAudience()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(member);
  member->btnHeadView()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  auto sheets = pf::ActionSheet::visibleSheets();
  ASSERT_FALSE(sheets.empty());
  sheets.back()->tapButtonAtIndex(sheets.back()->firstOtherButtonIndex() + 1);
  run(1);
  EXPECT_EQ(bar->textView()->text(), " @" + room->arrayAudience()[0]->senderEntity->nickname + " ");
  bar->textView()->setText("");
  bar->setInputStatusNormal();
  run(1);

  // A voice bubble.
  room->tableViewAnchor()->scrollToRowAtIndexPath({0, 2}, pf::TableViewScrollPosition::Middle, false);
  app->window()->layoutIfNeeded();
  auto voice = std::dynamic_pointer_cast<KLLiveRoomAnchorCell>(room->tableViewAnchor()->cellForRowAtIndexPath({0, 2}));
  ASSERT_TRUE(voice);
  voice->ivBackgroundBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  EXPECT_EQ(VoicePlayer::instance()->audioID(), "5001");
  kltest::keepSnapshot("e2e_liveroom.png", app->window()->snapshot()->encodePNG());

  // Back, and in again: no second entry notice.
  room->backPush();
  run(1);
  settleAll();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_TRUE(drive::openAnchorRoom(d, drive::AnchorRoom::Chat));
  EXPECT_EQ(requestsTo("//photos/LOGIC/chatroom/sys_send.php").size(), 1u);
}

// The anchors tab's chat room as the audience meets its media: the anchor's unheard clips heard
// in turn, a gift reported by a poll growing and fading (the car after the diamond, the rose
// never), the gift button's page of the anchor, back in the room.
kltest::Reply demoGifts(const kltest::RecordedRequest& r);
kltest::Reply demoVariant(const kltest::RecordedRequest& r);

TEST_F(EndToEnd, TheChatRoomsClipsPlayInTurnAndGiftsGrowAndFade) {
  demo::resetLiveRoom();
  demo::resetGifts();
  server.route("*", "/photos/LOGIC/gift/get_gift.php", demoVariant);
  for (const char* path : {"gift/get_remain.php", "gift/add.php"})
    server.route("*", std::string("/photos/LOGIC/") + path, demoGifts);
  for (const char* path : {"photos/LOGIC/star/get_anchor_list2.php", "photos/LOGIC/user/get_infos.php"})
    server.route("*", std::string("/") + path, reply(200, demoReply(path)));
  for (const char* script : {"get_anchor_chatting_list.php", "get_chatting_list.php", "add.php", "sys_send.php"})
    server.route("*", std::string("//photos/LOGIC/chatroom/") + script, demoLiveRoom);
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  run(3);
  settleAll();
  UTCSync::instance()->setImageUrl("http://img.kalimora.example/clip?");
  server.route("*", "/clip", [](const kltest::RecordedRequest& r) {
    auto body = pf::files::read(pf::AppHome::resources() + "/demo/pictures/" + r.queryValue("it//u") + ".m4a");
    return body.ok() ? reply(200, body.value(), "audio/mp4") : reply(404, "none", "text/plain");
  });
  auto nav = app->navigationController();
  auto anchors = drive::openHomeTab(d, drive::HomeTab::Anchors).as<ShowViewController>("the anchors tab");
  ASSERT_TRUE(anchors) << anchors.failure();
  app->window()->layoutIfNeeded();
  auto tile = std::dynamic_pointer_cast<FlowCell>(anchors->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(tile);
  EXPECT_TRUE(app->window()->tapView(tile->firstEnlarge));
  run(0.5);
  settleAll();
  auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(nav->topViewController());
  ASSERT_TRUE(room);
  EXPECT_EQ(room->audioWaitingPlayArray(), (std::vector<std::string>{"5001", "5002"}));

  // The clips, one after another; the poll 5 s in reports a diamond, a rose and a car.
  std::vector<std::string> heard;
  for (int i = 0; i < 60; ++i) {
    run(0.1);
    settleAll();
    auto player = VoicePlayer::instance();
    if (player->isPlaying() && (heard.empty() || heard.back() != player->audioID())) heard.push_back(player->audioID());
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"5001", "5002"}));
  EXPECT_TRUE(room->audioWaitingPlayArray().empty());
  ASSERT_TRUE(kltest::runUntil([&] { return !room->giftImgViewArray().empty(); }, 15));
  ASSERT_EQ(room->giftImgViewArray().size(), 2u) << "the rose is not shown";
  auto diamond = room->giftImgViewArray().front();
  EXPECT_EQ(diamond->image(), AppImages::named("zq_present_zuanshi_big"));
  run(2);
  const auto mid = pf::Animation::presentation(*diamond);
  EXPECT_GT(mid.transform.a, 1.2);
  EXPECT_LT(mid.opacity, 0.8);
  kltest::keepSnapshot("e2e_liveroom_gift.png", app->window()->snapshot()->encodePNG());
  run(2.1);
  EXPECT_FALSE(diamond->superview());
  ASSERT_EQ(room->giftImgViewArray().size(), 1u);
  EXPECT_EQ(room->giftImgViewArray().front()->image(), AppImages::named("zq_present_che_big"));
  run(4.1);
  EXPECT_TRUE(room->giftImgViewArray().empty());

  // The gift button: the anchor's gift page; a rose given there goes back to the room.
  ASSERT_TRUE(app->window()->tapView(room->inputToolBar()->btnGift()));
  run(1);
  settleAll();
  auto gifts = std::dynamic_pointer_cast<KLGiftReceivedOthersViewController>(nav->topViewController());
  ASSERT_TRUE(gifts);
  EXPECT_EQ(gifts->uid(), "70001");
  ASSERT_TRUE(app->window()->tapView(gifts->viewGift()->btnRose));
  settleAll();
  auto roses = gifts->flowerController();
  ASSERT_TRUE(roses);
  ASSERT_TRUE(app->window()->tapView(roses->btnSong()));
  settleAll();
  ASSERT_EQ(requestsTo("/photos/LOGIC/gift/add.php").size(), 1u);
  EXPECT_EQ(requestsTo("/photos/LOGIC/gift/add.php")[0].queryValue("num"), "1");
  run(1);
  settleAll();
  EXPECT_EQ(nav->topViewController(), room) << "the page went back by itself";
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
  auto rank = drive::openHomeTab(d, drive::HomeTab::Rank).as<RankViewController>("the rank tab");
  ASSERT_TRUE(rank) << rank.failure();
  run(2);
  ASSERT_TRUE(rank->banner());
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

// A wall picture's page shared to Sina Weibo as a user does it: the share board, Sina Weibo (a
// share-only sign-in the first time), a line typed on the share screen and sent: the post reaches
// Sina Weibo and the share credit reaches the app server.
TEST_F(EndToEnd, APictureSharedToSinaWeiboReportsTheShareCredit) {
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  scriptShareStandInsForDemo();
  auto app = launch();
  run(3);
  settleAll();
  auto wall = app->mainController()->homePage()->pictureWall();
  ASSERT_TRUE(wall);
  auto opened = drive::openWallPicture(d);
  ASSERT_TRUE(opened) << opened.failure();
  run(1);
  auto nav = app->navigationController();
  auto pager = opened.get();
  auto detail = pager->currentPage();
  ASSERT_TRUE(detail);
  // The big picture as a finished load leaves it in the picture cache.
  const auto& e = detail->imageDetailEntity();
  const std::string url =
      Command::getImageUrlWithID_imageSize_isEdit_isHead(e->pictureId, "b" + e->width + "_" + e->height, true, false);
  const std::string path =
      FileOperation::getImagePath_folderType(FileOperation::MD5(KLCommon::removeDynamicParameterWithUrl(url)), 2);
  ASSERT_TRUE(pf::files::makeDirs(path.substr(0, path.rfind('/'))));
  ASSERT_TRUE(pf::files::writeAtomic(path, pf::Image::create(300, 300, 1.0, pf::Color::red())->encodeJPEG(0.9)).ok());

  detail->shareBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  run(0.5);
  detail->shareBoardView()->sinaBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  run(0.5);
  settle();
  run(1);
  auto screen = std::dynamic_pointer_cast<ShareViewController>(nav->topViewController());
  ASSERT_TRUE(screen) << "the share-only Sina sign-in ends on the share screen";
  EXPECT_TRUE(app->window()->tapView(screen->textView()));
  screen->clearText();
  screen->textView()->insertText("周末的阳光真好");
  kltest::keepSnapshot("e2e_share_screen.png", app->window()->snapshot()->encodePNG());
  auto send = screen->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(send && send->customView());
  EXPECT_TRUE(app->window()->tapView(send->customView()));
  run(0.5);
  settle();
  run(1);
  EXPECT_EQ(nav->topViewController(), pager);
  EXPECT_EQ(countOf("/photos/LOGIC/misc/share_credit.php"), 1u);
  const auto requests = server.requests();
  const auto credit = std::find_if(requests.begin(), requests.end(),
                                   [](const auto& r) { return r.path == "/photos/LOGIC/misc/share_credit.php"; });
  ASSERT_NE(credit, requests.end());
  EXPECT_EQ(credit->queryValue("channel[]"), "Sina");
  EXPECT_EQ(credit->queryValue("uid"), "10001");
  auto sina = std::static_pointer_cast<SinaShareKit>(ShareManager::sharedShareManager()->getShareKitByType(11));
  ASSERT_EQ(sina->sinaweibo()->requests().size(), 1u);
  EXPECT_EQ(sina->sinaweibo()->requests()[0].params.get("status").asText(),
            "周末的阳光真好" + ShareViewController::promotionLine());
}

namespace {

// The demo server's choice of reply file: a variant of two query pairs (in the request's order),
// then of one pair, then the script's own.
kltest::Reply demoVariant(const kltest::RecordedRequest& r) {
  const std::string path = r.path.substr(1);
  std::vector<std::string> pairs;
  for (const auto& [k, v] : r.query) pairs.push_back(k + "=" + v);
  for (std::size_t i = 0; i < pairs.size(); ++i)
    for (std::size_t j = i + 1; j < pairs.size(); ++j)
      if (auto body = demoReply(path + "@" + pairs[i] + "+" + pairs[j]); body != "{}") return reply(200, body);
  for (const auto& pair : pairs)
    if (auto body = demoReply(path + "@" + pair); body != "{}") return reply(200, body);
  return reply(200, demoReply(path));
}

}  // namespace

// The own profile from the side menu's picture, its followers, a follower's profile, a follow, a
// photo to the pager and back; the follow page from the side menu and a nickname search.
TEST_F(EndToEnd, ProfileFollowersFollowAndSearch) {
  for (const char* path : {"user/get_detail.php", "message/get_wall.php", "follow/get.php", "follow/add.php",
                           "visitor/get.php", "misc/search.php"})
    server.route("*", std::string("/photos/LOGIC/") + path, demoVariant);
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  run(3);
  settleAll();
  auto nav = app->navigationController();
  auto main = app->mainController();
  auto menu = app->homeController();
  auto own = drive::openOwnProfile(d);
  ASSERT_TRUE(own) << own.failure();
  EXPECT_EQ(own->uid(), "10001");
  EXPECT_EQ(own->personalInfoView()->nicknameLabel->text(), "小茉");
  EXPECT_EQ(own->personalInfoView()->followerBtn->currentTitle(), "12") << "the reply's follower_count";
  EXPECT_EQ(own->listData().size(), 16u);

  // Her level badge: the rules of the star level, from the server; back on the profile.
  server.route("*", "//photos/LOGIC/misc/get_prompt.php", demoVariant);
  auto rules = drive::openLevelRules(d, *own.get());
  ASSERT_TRUE(rules) << rules.failure();
  EXPECT_EQ(rules->type(), 1);
  ASSERT_EQ(requestsTo("//photos/LOGIC/misc/get_prompt.php").size(), 1u);
  EXPECT_EQ(requestsTo("//photos/LOGIC/misc/get_prompt.php")[0].queryValue("reqtype"), "star");
  EXPECT_NE(rules->webContent()->content().find("明星等级"), std::string::npos) << rules->webContent()->content();
  ASSERT_TRUE(drive::back(d));
  EXPECT_EQ(main->currentController(), own.get());
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  auto followers = drive::openFollowers(d, *own.get());
  ASSERT_TRUE(followers) << followers.failure();
  ASSERT_EQ(followers->listData().size(), 12u);
  EXPECT_FALSE(followers->hasMoreData());
  auto otherShown = drive::openFollowerProfile(d, *followers.get(), 1);
  ASSERT_TRUE(otherShown) << otherShown.failure();
  auto other = otherShown.get();
  EXPECT_EQ(other->uid(), "201");
  EXPECT_EQ(other->profileType(), ProfileTypeOther);
  EXPECT_EQ(other->personalInfoView()->followerBtn->currentTitle(), "9999");
  ASSERT_EQ(other->listData().size(), 3u);
  ASSERT_TRUE(app->window()->tapView(other->personalInfoView()->followBtn));
  ASSERT_TRUE(waitForRequests("/photos/LOGIC/follow/add.php", 1));
  settleAll();
  EXPECT_TRUE(other->isFollowed());
  EXPECT_EQ(other->personalInfoView()->followerBtn->currentTitle(), "1万");
  EXPECT_EQ(followers->listData()[1]->isFollowed, 1) << "the list follows the notice";

  app->window()->layoutIfNeeded();
  auto cells = other->listView()->visibleCells();
  ASSERT_FALSE(cells.empty());
  auto grid = std::dynamic_pointer_cast<MainPageCell>(cells.front());
  ASSERT_TRUE(grid);
  ASSERT_TRUE(app->window()->tapView(grid->btnFirst()));
  run(1);
  settleAll();
  auto pager = std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController());
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->datasource().size(), 3u);
  nav->popViewControllerAnimated(true);
  run(1);
  EXPECT_EQ(nav->topViewController(), other);
  nav->popToRootViewControllerAnimated(false);
  settleAll();

  ASSERT_TRUE(menu);
  auto follow = drive::chooseMenuItem(d, MainTabFollow).as<FollowViewController>("the follow page");
  ASSERT_TRUE(follow) << follow.failure();
  EXPECT_EQ(follow->selectedTab(), follow->followerBtn());
  EXPECT_EQ(follow->followList().size(), 12u);
  ASSERT_TRUE(app->window()->tapView(follow->searchBox()));
  follow->searchBox()->insertText("七");
  follow->textFieldShouldReturn(*follow->searchBox());
  ASSERT_TRUE(waitForRequests("/photos/LOGIC/misc/search.php", 1));
  settleAll();
  EXPECT_EQ(follow->searchList().size(), 2u);
  kltest::keepSnapshot("e2e_follow_search.png", app->window()->snapshot()->encodePNG());
}

// The side menu's gift counter: the received gifts, "免费", a giver followed from a row, back; the
// gift-record button: the sent gifts, "收费礼物", back. The lists as the demo server picks them, by
// startid and kind together.
TEST_F(EndToEnd, GiftPagesFromTheSideMenu) {
  for (const auto& [script, kind] : {std::pair<std::string, std::string>{"photos/LOGIC/gift/get_gift2.php", "ordertype"},
                                    {"photos/LOGIC/gift/get2.php", "type"}})
    server.route("*", "/" + script, [script = script, kind = kind](const kltest::RecordedRequest& r) {
      std::string body = demoReply(script + "@startid=" + r.queryValue("startid") + "+" + kind + "=" + r.queryValue(kind));
      return reply(200, body != "{}" ? body : demoReply(script));
    });
  server.route("*", "/photos/LOGIC/follow/add.php", reply(200, demoReply("photos/LOGIC/follow/add.php")));
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  run(3);
  settleAll();
  auto nav = app->navigationController();
  auto menu = drive::openSideMenu(d);
  ASSERT_TRUE(menu) << menu.failure();
  auto header = menu->headerView();
  ASSERT_TRUE(header);
  if (!header->giftButton->isHidden()) {
    ASSERT_TRUE(app->window()->tapView(header->giftButton));
  } else {
    menu->switchToViewController(57);
  }
  run(1);
  settleAll();
  auto received = std::dynamic_pointer_cast<KLGiftReceivedViewController>(nav->topViewController());
  ASSERT_TRUE(received);
  EXPECT_EQ(received->uid(), "10001");
  ASSERT_TRUE(kltest::runUntil([&] { return received->listData().size() == 26; }));
  ASSERT_TRUE(app->window()->tapView(received->subTabView()->tabArray()[1]));
  ASSERT_TRUE(kltest::runUntil([&] { return received->listData().size() == 23 && !received->reloading(); }));
  settleAll();
  EXPECT_EQ(requestsTo("/photos/LOGIC/gift/get_gift2.php").back().queryValue("ordertype"), "free");
  app->window()->layoutIfNeeded();
  std::string followed;
  for (const auto& ip : received->listView()->indexPathsForVisibleRows()) {
    auto cell = std::dynamic_pointer_cast<KLGiftListCell>(received->listView()->cellForRowAtIndexPath(ip));
    const auto& user = received->listData()[static_cast<std::size_t>(ip.row)]->userEntity;
    if (!cell || !cell->btnAddFollow->isEnabled() || user->isFollowed != 0) continue;
    followed = user->uid;
    ASSERT_TRUE(app->window()->tapView(cell->btnAddFollow));
    break;
  }
  ASSERT_FALSE(followed.empty());
  ASSERT_TRUE(waitForRequests("/photos/LOGIC/follow/add.php", 1));
  settleAll();
  EXPECT_EQ(requestsTo("/photos/LOGIC/follow/add.php")[0].queryValue("tuid"), followed);
  for (const auto& gift : received->listData())
    if (gift->userEntity->uid == followed) {
      EXPECT_EQ(gift->userEntity->isFollowed, 1);
    }
  kltest::keepSnapshot("e2e_gifts_received.png", app->window()->snapshot()->encodePNG());
  nav->backPush();
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  ASSERT_TRUE(app->window()->tapView(header->giftRecordButton));
  run(1);
  settleAll();
  auto sent = std::dynamic_pointer_cast<KLGiftSentViewController>(nav->topViewController());
  ASSERT_TRUE(sent);
  ASSERT_TRUE(kltest::runUntil([&] { return sent->listData().size() == 24; }));
  ASSERT_TRUE(sent->subTabView());
  ASSERT_TRUE(app->window()->tapView(sent->subTabView()->tabArray()[1]));
  ASSERT_TRUE(kltest::runUntil([&] { return sent->listData().size() == 7 && !sent->reloading(); }));
  settleAll();
  EXPECT_EQ(sent->listData()[0]->tradeStatus, 1);
  kltest::keepSnapshot("e2e_gifts_sent.png", app->window()->snapshot()->encodePNG());
  nav->backPush();
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// A wall clip downloaded and played; then the camera button, the camera's still, a 3-second
// recording from a tone, its playback, a caption and "发布": the wall uploads picture and clip.
TEST_F(EndToEnd, AWallClipPlaysAndAPostCarriesItsRecordedClip) {
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  server.route("*", "/photos/LOGIC/message/add.php", reply(200, demoReply("photos/LOGIC/message/add.php")));
  server.route("*", "/photos/LOGIC/message/get_force_voice.php",
               reply(200, demoReply("photos/LOGIC/message/get_force_voice.php")));
  const std::string still = homePath() + "/still.jpg";
  ASSERT_TRUE(pf::files::writeAtomic(still, pf::Image::create(480, 640, 1.0, pf::Color::fromRGBA(0.9, 0.6, 0.5, 1))->encodeJPEG(0.9)).ok());
  CameraViewController::setStillPath(still);
  FileOperation::setUserDefaults_forKey(pf::Value(true), "isFirstUpload");
  auto app = launch();
  run(3);
  settleAll();
  // Clips come from the picture host as the demo keeps them (pictures/<id>.m4a).
  UTCSync::instance()->setImageUrl("http://img.kalimora.example/clip?");
  server.route("*", "/clip", [](const kltest::RecordedRequest& r) {
    auto body = pf::files::read(pf::AppHome::resources() + "/demo/pictures/" + r.queryValue("it//u") + ".m4a");
    return body.ok() ? reply(200, body.value(), "audio/mp4") : reply(404, "none", "text/plain");
  });
  auto wall = app->mainController()->homePage()->pictureWall();
  ASSERT_TRUE(wall);
  app->window()->layoutIfNeeded();
  std::shared_ptr<KLPlayButton> clip;
  for (int row = 0; row < 4 && !clip; ++row)
    if (auto cell = std::dynamic_pointer_cast<PictureWallCell>(wall->listView()->cellForRowAtIndexPath({1, row})))
      if (!cell->headView()->btnPlay()->isHidden()) clip = cell->headView()->btnPlay();
  ASSERT_TRUE(clip);
  pf::Hud::hideAllInView(app->window(), false);
  ASSERT_TRUE(app->window()->tapView(clip));
  ASSERT_TRUE(kltest::runUntil([] { return VoicePlayer::instance()->isPlaying(); }));
  EXPECT_TRUE(clip->showsPlaying());
  run(0.5);
  kltest::keepSnapshot("e2e_wall_clip.png", app->window()->snapshot()->encodePNG());
  run(4);
  EXPECT_FALSE(VoicePlayer::instance()->isPlaying());

  auto shooting = drive::openCamera(d);
  ASSERT_TRUE(shooting) << shooting.failure();
  auto presented = std::dynamic_pointer_cast<pf::NavigationController>(app->window()->rootViewController()->presentedViewController());
  ASSERT_TRUE(presented);
  auto camera = shooting.get();
  pf::Hud::hideAllInView(app->window(), false);
  ASSERT_TRUE(camtest::shoot(*app->window(), camera));
  ASSERT_TRUE(app->window()->tapView(camera->useButton()));
  run(1);
  auto post = std::dynamic_pointer_cast<UploadViewController>(presented->topViewController());
  ASSERT_TRUE(post);
  pf::AudioRecorder::setInput(pf::AudioInput::tone(392, 0.5));
  app->window()->press(post->recordBtn()->convertPointTo({40, 20}, nullptr), 2.9);
  run(0.3);
  EXPECT_EQ(post->duration(), 3);
  ASSERT_TRUE(app->window()->tapView(post->playBtn()));
  EXPECT_TRUE(VoicePlayer::instance()->isPlaying());
  run(3.5);
  post->textView()->becomeFirstResponder();
  post->textView()->insertText("海边的风");
  post->textView()->resignFirstResponder();
  pf::Hud::hideAllInView(app->window(), false);
  ASSERT_TRUE(app->window()->tapView(post->sendButton()));
  run(1);
  EXPECT_FALSE(app->window()->rootViewController()->presentedViewController());
  ASSERT_TRUE(kltest::runUntil([&] { return requestsTo("/photos/LOGIC/message/add.php").size() >= 1; }));
  settle();
  const auto add = requestsTo("/photos/LOGIC/message/add.php").at(0);
  ASSERT_TRUE(add.part("voice_file"));
  ASSERT_TRUE(add.part("photo_file"));
  EXPECT_EQ(add.part("voice_dur")->data, "3");
  EXPECT_EQ(add.part("content")->data, "海边的风");
  EXPECT_NE(add.part("voice_file")->data.find("ftypM4A"), std::string::npos);
  CameraViewController::setStillPath("");
}

// The own profile's details: a new nickname saved, the sex changed in its picker, a new avatar
// through the camera's still and the square crop; then the invite page from the side menu, the
// editors' picks, a picked user's profile, and back. Against the demo server's replies.
TEST_F(EndToEnd, OwnDetailsAvatarThenInvitePicks) {
  for (const char* path : {"user/get_detail.php", "message/get_wall.php", "user/update.php", "misc/recommend.php"})
    server.route("*", std::string("/photos/LOGIC/") + path, demoVariant);
  demo::resetAvatars();
  server.route("POST", "/photos/LOGIC/user/update_head.php", demoAvatar);
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  const std::string still = homePath() + "/still.jpg";
  ASSERT_TRUE(pf::files::writeAtomic(still, pf::Image::create(480, 640, 1.0, pf::Color::fromRGBA(0.5, 0.6, 0.9, 1))->encodeJPEG(0.9)).ok());
  CameraViewController::setStillPath(still);
  auto app = launch();
  run(3);
  settleAll();
  auto nav = app->navigationController();
  auto main = app->mainController();
  auto menu = app->homeController();
  auto own = drive::openOwnProfile(d);
  ASSERT_TRUE(own) << own.failure();
  ASSERT_TRUE(app->window()->tapView(own->personalInfoView()->detailBtn));
  run(1);
  settleAll();
  auto detail = std::dynamic_pointer_cast<MyDetail>(nav->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_TRUE(detail->isModify());
  EXPECT_EQ(detail->arrayContent()[1], "小茉");
  EXPECT_FALSE(detail->isSexLocked()) << "the demo profile does not lock the sex";
  auto rowCell = [&](int row) { return detail->tableViewCtl()->cellForRowAtIndexPath(pf::IndexPath{0, row}); };

  ASSERT_TRUE(app->window()->tapView(rowCell(1)));
  run(1);
  auto editor = std::dynamic_pointer_cast<editMyPage>(nav->topViewController());
  ASSERT_TRUE(editor);
  ASSERT_TRUE(app->window()->tapView(editor->clearTextButton()));
  editor->editTextName()->insertText("小茉莉");
  ASSERT_TRUE(app->window()->tapView(editor->navigationItem().rightBarButtonItem()->customView()));
  ASSERT_TRUE(waitForRequests("/photos/LOGIC/user/update.php", 1));
  run(1);
  settleAll();
  EXPECT_EQ(nav->topViewController(), detail) << "the saved editor closes";
  EXPECT_EQ(detail->arrayContent()[1], "小茉莉");
  EXPECT_EQ(own->personalInfoView()->nicknameLabel->text(), "小茉莉") << "the profile redraws its header";
  const std::string body = requestsTo("/photos/LOGIC/user/update.php")[0].body;
  EXPECT_EQ(body.rfind("uid=10001&nick_name=" + urlEncode::encodeURL("小茉莉") + "&sex=0&", 0), 0u) << body;
  EXPECT_NE(body.find("&token=token-1"), std::string::npos);

  ASSERT_TRUE(app->window()->tapView(rowCell(2)));
  run(1);
  ASSERT_TRUE(detail->isPanelShown());
  detail->pickerSex()->pickRow(0, 0);
  kltest::keepSnapshot("e2e_my_detail_sex.png", app->window()->snapshot()->encodePNG());
  ASSERT_TRUE(app->window()->tapView(detail->toolbar()->itemWithTag(MyDetail::kDoneTag)->displayView()));
  ASSERT_TRUE(waitForRequests("/photos/LOGIC/user/update.php", 2));
  settleAll();
  EXPECT_NE(requestsTo("/photos/LOGIC/user/update.php")[1].body.find("&sex=1&"), std::string::npos);
  EXPECT_EQ(detail->arrayContent()[2], "男");
  EXPECT_FALSE(detail->isSexLocked()) << "the reply's \"sex_editable\" is 1";

  ASSERT_TRUE(app->window()->tapView(rowCell(0)));
  run(1);
  auto wrap = std::dynamic_pointer_cast<pf::NavigationController>(nav->presentedViewController());
  ASSERT_TRUE(wrap);
  auto camera = std::dynamic_pointer_cast<CameraViewController>(wrap->topViewController());
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->cameraType(), CameraTypeAvatar);
  run(1);
  ASSERT_TRUE(camtest::shoot(*app->window(), camera));
  ASSERT_TRUE(app->window()->tapView(camera->useButton()));
  run(1);
  auto crop = std::dynamic_pointer_cast<ImageCropper>(wrap->topViewController());
  ASSERT_TRUE(crop);
  ASSERT_TRUE(app->window()->tapView(crop->rightButton()));
  ASSERT_TRUE(waitForRequests("/photos/LOGIC/user/update_head.php", 1));
  run(1);
  settleAll();
  EXPECT_FALSE(nav->presentedViewController()) << "the camera closes";
  EXPECT_EQ(requestsTo("/photos/LOGIC/user/update_head.php")[0].queryValue("uid"), "10001");
  auto square = pf::Image::load(MyDetail::selfHeadPath());
  ASSERT_TRUE(square);
  EXPECT_EQ(square->pixelWidth(), square->pixelHeight());
  EXPECT_TRUE(detail->smallData());
  EXPECT_EQ(detail->personInfoEntity()->head, "995000") << "the id the demo server keeps the avatar under";
  CameraViewController::setStillPath("");

  nav->popToRootViewControllerAnimated(false);
  settleAll();
  ASSERT_TRUE(menu);
  auto inviteShown = drive::chooseMenuItem(d, MainTabInvite).as<InviteViewController>("the invite page");
  ASSERT_TRUE(inviteShown) << inviteShown.failure();
  auto invite = inviteShown.get();
  ASSERT_TRUE(app->window()->tapView(invite->tableView()->cellForRowAtIndexPath(pf::IndexPath{0, 3})));
  ASSERT_TRUE(waitForRequests("/photos/LOGIC/misc/recommend.php", 1));
  run(1);
  settleAll();
  auto picks = std::dynamic_pointer_cast<CompilerRecommendController>(nav->topViewController());
  ASSERT_TRUE(picks);
  ASSERT_FALSE(picks->listData().empty());
  EXPECT_EQ(requestsTo("/photos/LOGIC/misc/recommend.php")[0].queryValue("start"), "0");
  kltest::keepSnapshot("e2e_invite_picks.png", app->window()->snapshot()->encodePNG());
  const std::string picked = picks->listData()[0]->uid;
  ASSERT_TRUE(app->window()->tapView(picks->listView()->cellForRowAtIndexPath(pf::IndexPath{0, 0})));
  run(1);
  settleAll();
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), picked);
  nav->popViewControllerAnimated(true);
  run(1);
  EXPECT_EQ(nav->topViewController(), picks);
  nav->popViewControllerAnimated(true);
  run(1);
  EXPECT_EQ(main->currentController(), invite);
}

namespace {

// The demo server's roses and payments answer the fixture server's requests, as scripts/run has them.
kltest::Reply demoGifts(const kltest::RecordedRequest& r) {
  httplib::Response res;
  if (!demo::serveGifts(demoRequest(r), res)) return reply(404, R"({"status":-1})");
  return reply(200, res.body, "application/json");
}

}  // namespace

// Another user's gift page from their profile: roses given, diamonds bought through the payment
// app (the demo's 9000 return, the server's confirmation, the alert); a forged return sends
// nothing; a report the server refuses offers to pay again.
TEST_F(EndToEnd, RosesAndDiamondsOnAnotherUsersGiftPage) {
  demo::resetGifts();
  for (const char* path : {"user/get_detail.php", "message/get_wall.php", "follow/get.php", "visitor/get.php",
                           "gift/get_gift.php"})
    server.route("*", std::string("/photos/LOGIC/") + path, demoVariant);
  for (const char* path : {"gift/get_remain.php", "gift/add.php", "trade/get_pinfo.php", "trade/order.php",
                           "trade/app_notify.php"})
    server.route("*", std::string("/photos/LOGIC/") + path, demoGifts);
  pf::device::connectApplication();
  pf::social::AlipayScript::shared().installed = true;
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  run(3);
  settleAll();
  auto nav = app->navigationController();
  auto own = drive::openOwnProfile(d);
  ASSERT_TRUE(own) << own.failure();
  auto followers = drive::openFollowers(d, *own.get());
  ASSERT_TRUE(followers) << followers.failure();
  auto otherShown = drive::openFollowerProfile(d, *followers.get(), 0);
  ASSERT_TRUE(otherShown) << otherShown.failure();
  auto other = otherShown.get();
  ASSERT_TRUE(app->window()->tapView(other->personalInfoView()->giftBtn));
  run(1);
  settleAll();
  auto page = std::dynamic_pointer_cast<KLGiftReceivedOthersViewController>(nav->topViewController());
  ASSERT_TRUE(page);
  ASSERT_GT(page->listData().size(), 20u);
  EXPECT_EQ(page->listData()[0]->gtid, "-1");
  EXPECT_EQ(page->listData()[0]->userEntity->nickname, "小茉") << "the viewer first";
  EXPECT_EQ(requestsTo("/photos/LOGIC/gift/get_gift.php")[0].queryValue("tuid"), other->uid());

  // Roses: plus, give 2.
  ASSERT_TRUE(app->window()->tapView(page->viewGift()->btnRose));
  settleAll();
  auto roses = page->flowerController();
  ASSERT_TRUE(roses);
  EXPECT_EQ(roses->lbDisplay()->text(), "您今天还可以送出5朵玫瑰");
  ASSERT_TRUE(app->window()->tapView(roses->btnJia()));
  const std::size_t listed = requestsTo("/photos/LOGIC/gift/get_gift.php").size();
  ASSERT_TRUE(app->window()->tapView(roses->btnSong()));
  // What the tour waits on for this step's picture: the message up, the list refreshed under it.
  EXPECT_EQ(drive::settleOnHeadsUp(8, {}), FlowersController::kGivenMessage);
  EXPECT_GT(requestsTo("/photos/LOGIC/gift/get_gift.php").size(), listed) << "the list refreshed under the message";
  settleAll();
  ASSERT_EQ(requestsTo("/photos/LOGIC/gift/add.php").size(), 1u);
  EXPECT_EQ(requestsTo("/photos/LOGIC/gift/add.php")[0].queryValue("num"), "2");
  EXPECT_GT(requestsTo("/photos/LOGIC/gift/get_gift.php").size(), listed) << "the list refreshed";
  EXPECT_FALSE(roses->view()->superview());

  // Diamonds: the sheet as the header's index 1 opens it, 66, paid.
  auto pay = AlipayController::instancePay();
  page->btnGiftClickWithIndex(1);
  settleAll();
  ASSERT_TRUE(pay->btnJia() && pay->btnJia()->isEnabled());
  ASSERT_TRUE(app->window()->tapView(pay->btnJia()));
  for (int row = 0; row < pay->pkView()->numberOfRowsInComponent(0); ++row)
    if (pay->pkView()->titleForRow(row, 0) == "66") pay->pkView()->pickRow(row, 0);
  pay->toolBar()->items().back()->trigger();
  EXPECT_EQ(pay->lbMoney()->text(), "赠送钻石66颗，需要为此支付396.00元");
  ASSERT_TRUE(app->window()->tapView(pay->btnSong()));
  ASSERT_TRUE(kltest::runUntil([&] { return pay->paidAlert() != nullptr; }));
  ASSERT_EQ(pf::social::AlipayClient::shared().orders().size(), 1u);
  auto report = requestsTo("/photos/LOGIC/trade/app_notify.php");
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].formValue("status"), "1");
  EXPECT_NE(pf::social::AlipayClient::shared().orders()[0].order.find(report[0].formValue("trade_no")), std::string::npos);
  EXPECT_EQ(pay->paidAlert()->message(), "\n支付成功，66颗钻石已送出");
  run(2.1);
  EXPECT_FALSE(pay->paidAlert());
  settleAll();

  // A forged return: nothing sent.
  const std::size_t sent = server.requests().size();
  EXPECT_FALSE(pf::device::PushCenter::shared().openURL(
      pf::social::AlipayClient::returnURL(AlipayController::returnScheme(), {9000, "", "out_trade_no=\"KL1\""}),
      "com.alipay.iphoneclient"));
  settleAll();
  for (std::size_t i = sent; i < server.requests().size(); ++i)
    EXPECT_EQ(server.requests()[i].path.find("/trade/"), std::string::npos) << server.requests()[i].path;

  // The payment app says it was not paid: no gift, an offer to pay again.
  pf::social::AlipayScript::shared().resultStatus = 6001;
  page->btnGiftClickWithIndex(1);
  settleAll();
  ASSERT_TRUE(app->window()->tapView(pay->btnSong()));
  ASSERT_TRUE(kltest::runUntil([&] { return !pf::AlertView::visibleAlerts().empty(); }));
  auto alert = pf::AlertView::visibleAlerts().back();
  EXPECT_EQ(alert->title(), "购买失败,请重试");
  EXPECT_FALSE(pay->paidAlert());
  ASSERT_TRUE(alert->tapButtonAtIndex(1));  // 重新支付
  pf::social::AlipayScript::shared().resultStatus = 9000;
  EXPECT_TRUE(pay->payView() && pay->payView()->superview());
  settleAll();
  ASSERT_TRUE(app->window()->tapView(pay->btnBack()));
  EXPECT_FALSE(pay->payView());
  nav->backPush();
  run(1);
  EXPECT_EQ(nav->topViewController(), other);
}

// The camera button, a shot, "复古", the use button, the post screen and "发布": the wall shows
// the upload while it is sent, and the picture sent is the filtered one.
TEST_F(EndToEnd, APostFromTheCameraCarriesTheChosenFilter) {
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  kltest::ReplyGate gate;
  server.route("*", "/photos/LOGIC/message/add.php", gate.holding(reply(200, demoReply("photos/LOGIC/message/add.php"))));
  server.route("*", "/photos/LOGIC/message/get_force_voice.php",
               reply(200, demoReply("photos/LOGIC/message/get_force_voice.php")));
  std::vector<std::uint8_t> rgba(480 * 640 * 4);
  for (int i = 0; i < 480 * 640; ++i) {
    rgba[static_cast<std::size_t>(i) * 4] = static_cast<std::uint8_t>(60 + (i % 480) / 3);
    rgba[static_cast<std::size_t>(i) * 4 + 1] = static_cast<std::uint8_t>(40 + (i / 480) / 4);
    rgba[static_cast<std::size_t>(i) * 4 + 2] = 150;
    rgba[static_cast<std::size_t>(i) * 4 + 3] = 255;
  }
  const auto unfiltered = pf::Image::fromPixels(480, 640, std::move(rgba));
  const std::string still = homePath() + "/still.jpg";
  ASSERT_TRUE(pf::files::writeAtomic(still, unfiltered->encodeJPEG(0.9)).ok());
  CameraViewController::setStillPath(still);
  auto app = launch();
  run(3);
  settleAll();
  auto wall = app->mainController()->homePage()->pictureWall();
  ASSERT_TRUE(wall);

  auto shooting = drive::openCamera(d);
  ASSERT_TRUE(shooting) << shooting.failure();
  auto presented = std::dynamic_pointer_cast<pf::NavigationController>(app->window()->rootViewController()->presentedViewController());
  ASSERT_TRUE(presented);
  auto camera = shooting.get();
  pf::Hud::hideAllInView(app->window(), false);
  ASSERT_TRUE(camtest::shoot(*app->window(), camera));
  camera->filterTableView()->scrollToRowAtIndexPath({0, 3}, pf::TableViewScrollPosition::Middle, false);
  app->window()->layoutIfNeeded();
  ASSERT_TRUE(app->window()->tapView(camera->filterTableView()->cellForRowAtIndexPath({0, 3})));
  EXPECT_EQ(camera->selectedFilterID(), 35);
  ASSERT_TRUE(kltest::runUntil([&] {
    auto hud = pf::Hud::hudForView(camera->view());
    return !hud || !hud->isShowing() || hud->alpha() < 0.5;
  }));
  run(1);
  ASSERT_TRUE(app->window()->tapView(camera->useButton()));
  run(1);
  auto post = std::dynamic_pointer_cast<UploadViewController>(presented->topViewController());
  ASSERT_TRUE(post);
  for (const auto& sub : post->view()->subviews())
    if (std::dynamic_pointer_cast<UserGuideView>(sub)) app->window()->tapView(sub);
  run(1);
  pf::Hud::hideAllInView(app->window(), false);
  ASSERT_TRUE(app->window()->tapView(post->sendButton()));
  run(1);
  EXPECT_FALSE(app->window()->rootViewController()->presentedViewController());
  // Held by the server: the wall shows the upload on its way.
  ASSERT_TRUE(kltest::runUntil([&] { return gate.held() >= 1; }));
  EXPECT_EQ(wall->uploadList().size(), 1u);
  EXPECT_EQ(wall->listView()->numberOfRowsInSection(0), 1);
  gate.open();
  settle();
  const auto add = requestsTo("/photos/LOGIC/message/add.php").at(0);
  ASSERT_TRUE(add.part("photo_file"));
  auto sent = pf::Image::decode(add.part("photo_file")->data);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->pixelWidth(), 480);
  EXPECT_EQ(sent->pixelHeight(), 640);
  // "复古" moved the colours well away from the still's.
  const pf::Color a = sent->pixel(240, 320), b = unfiltered->pixel(240, 320);
  EXPECT_GT(std::abs(a.r() - b.r()) + std::abs(a.g() - b.g()) + std::abs(a.b() - b.b()), 0.08);
  CameraViewController::setStillPath("");
}

// The anchors tab's video room on the demo's live stream (colour bars looped as a live window,
// served in-process like scripts/run's demo server): the bars on screen under the tap area, the
// audience counter, a tap hiding and one showing the top bar, back by its button, and no segment
// asked once the stream has stopped.
TEST_F(EndToEnd, TheVideoRoomOfTheAnchorsTabPlaysTheLiveStream) {
  const std::string dir = homePath() + "/live";
  kltest::ClipRecipe bars;
  bars.container = "hls";
  bars.color = "smptebars";
  bars.width = 320;
  bars.height = 240;
  bars.seconds = 6;
  bars.hlsSegment = 2;
  std::string error;
  ASSERT_FALSE(kltest::makeMedia(bars, dir, "live.m3u8", &error).empty()) << error;
  demo::setLiveStreamFolder(dir);
  demo::resetLiveRoom();
  httplib::Server live;
  std::mutex liveLock;
  std::vector<std::string> livePaths;
  demo::install(live, pf::AppHome::resources() + "/demo", nullptr);
  live.set_logger([&](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard hold(liveLock);
    livePaths.push_back(req.path);
  });
  live.set_keep_alive_max_count(1);
  const int port = live.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { live.listen_after_bind(); });
  pf::net::HostMap::shared().map("live.kalimora.example", 0, "127.0.0.1:" + std::to_string(port));
  auto segments = [&] {
    std::lock_guard hold(liveLock);
    return std::count_if(livePaths.begin(), livePaths.end(), [](const std::string& p) { return p.ends_with(".ts"); });
  };
  struct Stop {
    httplib::Server& server;
    std::thread& thread;
    ~Stop() {
      server.stop();
      if (thread.joinable()) thread.join();
      demo::setLiveStreamFolder({});
    }
  } stop{live, serving};

  for (const char* path : {"photos/LOGIC/star/get_anchor_list2.php", "photos/LOGIC/user/get_infos.php"})
    server.route("*", std::string("/") + path, reply(200, demoReply(path)));
  for (const char* script : {"get_chat.php", "sys_send.php", "get_playback_url.php"})
    server.route("*", std::string("//photos/LOGIC/liveroom/") + script, demoLiveRoom);
  LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
  auto app = launch();
  run(3);
  settleAll();
  auto nav = app->navigationController();
  auto anchors = drive::openHomeTab(d, drive::HomeTab::Anchors).as<ShowViewController>("the anchors tab");
  ASSERT_TRUE(anchors) << anchors.failure();
  // 70002, the second tile of the first row, is on the air.
  auto entered = drive::openAnchorRoom(d, drive::AnchorRoom::Video);
  ASSERT_TRUE(entered) << entered.failure();
  auto room = entered.get();
  ASSERT_TRUE(room->isVideoRoom());
  EXPECT_EQ(room->videoUrl(), "http://live.kalimora.example/live/70002.m3u8");
  auto player = LumoraPlayer::playInstance();
  auto video = player->player().view();
  ASSERT_TRUE(kltest::runUntil([&] { return video->superview() == room->view(); }, 60)) << "prepared";
  EXPECT_EQ(player->btnCurrent()->currentTitle(), "17/50");

  // The bars' upper part, left to right: grey, yellow, cyan, green, magenta, red, blue, each
  // channel high or low (a 1 marks a high one, red green blue). The picture spans the video's
  // width; y 80 is below the top bar and well inside the upper bars.
  const int pattern[] = {0b111, 0b110, 0b011, 0b010, 0b101, 0b100, 0b001};
  const pf::Rect frame = video->frame();
  auto showsTheBars = [&] {
    auto shot = app->window()->snapshot();
    const double s = shot->scale();
    for (int i = 0; i < 7; ++i) {
      const double x = frame.x() + (i + 0.5) * frame.width() / 7;
      const auto c = shot->pixel(static_cast<int>(x * s), static_cast<int>(80 * s)).argb;
      for (int channel = 0; channel < 3; ++channel) {
        const int value = static_cast<int>((c >> (16 - 8 * channel)) & 0xFF);
        const bool high = pattern[i] & (0b100 >> channel);
        if (high ? value < 120 : value > 70) return false;
      }
    }
    return true;
  };
  const bool barsShown = kltest::runUntil(showsTheBars, 60);
  kltest::keepSnapshot("e2e_livevideo.png", app->window()->snapshot()->encodePNG());
  ASSERT_TRUE(barsShown) << "a decoded picture of the stream";
  EXPECT_GT(segments(), 0);

  // A tap on the video hides the top bar, another shows it.
  auto bar = room->videoAnchorTopBar();
  ASSERT_TRUE(bar);
  ASSERT_TRUE(app->window()->tapView(player->btnClick()));
  EXPECT_TRUE(bar->isHidden());
  ASSERT_TRUE(app->window()->tapView(player->btnClick()));
  EXPECT_FALSE(bar->isHidden());

  // Back by the bar's button: the stream stops, and nothing more is fetched.
  ASSERT_FALSE(bar->subviews().empty());
  ASSERT_TRUE(app->window()->tapView(bar->subviews().front()));
  run(1);
  settleAll();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_FALSE(video->superview());
  auto kit = player->ostravidController();
  ASSERT_TRUE(kit);
  ASSERT_TRUE(kltest::runUntil([&] { return kit->core()->waitForStopped(0); }, 60));
  const auto fetched = segments();
  settleAll();
  run(5);
  EXPECT_EQ(segments(), fetched);
}
