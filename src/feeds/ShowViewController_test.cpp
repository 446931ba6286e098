// The anchors tab as a user meets it, against the fixture server: the uid list, then one batch of
// users; the prompt for a signed-out user; where a tap on each kind of tile leads; the counters
// and live states a tile shows; showing the tab again; the empty and failed replies.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "feeds/FlowCell.h"
#include "feeds/FlowEntity.h"
#include "feeds/ShowViewController.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "net/Command.h"
#include "platform/core/json.h"
#include "platform/core/notification_center.h"
#include "platform/ui/hud.h"
#include "platform/ui/label.h"
#include "profile/ProfileViewController.h"
#include "stats/RecordManage.h"
#include "tests/support/platform_test.h"

namespace {

using apptest::reply;

// Paths the server routes in SetUp for the uid list and the batch.
constexpr char kUidPath[] = "/photos/LOGIC/star/get_anchor_list2.php";
constexpr char kBatchPath[] = "/photos/LOGIC/user/get_infos.php";

// The users the batch knows, by uid, each in one state.
std::map<std::string, std::string> users() {
  // The state fragment is appended after the counters and starts with its own comma; flags come as
  // strings, numbers and words such as "true", "yes" and "no", and 1005 carries none.
  auto user = [](const std::string& uid, const std::string& name, const std::string& state) {
    return R"({"uid":")" + uid + R"(","nick_name":")" + name + R"(","head":"4001","signature":"签名)" + uid +
           R"(","kiss_count":"10000","received_diamond":"9999","received_rose":"123456")" + state + "}";
  };
  // In the default uid order: 1001 has an open chat room, 1002 a closed one, 1003 live video, 1004
  // video off, 1005 neither, 1006 an open room while offline, and 7 is the signed-in user.
  return {
      {"1001", user("1001", "聊天开", R"(,"is_anchor":"1","chat_room_enble":"1","online":"1","total_online":"23456")")},
      {"1002", user("1002", "聊天关", R"(,"is_anchor":1,"chat_room_enble":0,"online":0)")},
      {"1003", user("1003", "视频中", R"(,"is_anchor":"0","is_video_anchor":"1","video_online":"1","cur_online":"12","limit":"50")")},
      {"1004", user("1004", "视频关", R"(,"is_video_anchor":"1","video_online":"0","anchor_role":"<null>")")},
      {"1005", user("1005", "都不是", "")},
      {"1006", user("1006", "在房不在线", R"(,"is_anchor":"true","chat_room_enble":"yes","online":"no","total_online":"980")")},
      {"7", user("7", "我自己", R"(,"is_anchor":"1","chat_room_enble":"0")")},
  };
}

// A home page whose first field decides which branch switchTabBar takes; it has no top bar.
class Home : public QRVHomePage, public PictureWallHomePage {
 public:
  std::shared_ptr<pf::View> topBar() const override { return nullptr; }
  bool firstClick() const override { return first; }
  bool first = true;
};

class ShowViewTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // The empty-reply counter is static for the process, so each test starts it at zero.
    BaseFlowController::resetEmptyReplyCount();
    // Sign-in starts are counted in logins.
    PictureWallController::setLoginAction([this] { ++logins; });
    // Session uid 7 matches user 7, whose tile opens the own profile.
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    server.route("POST", kUidPath, [this](const kltest::RecordedRequest&) {
      // Handlers lock the mutex because setBodies may change the bodies while the server answers.
      std::lock_guard<std::mutex> lock(mutex);
      return reply(200, uidBody);
    });
    // The batch answers the users asked for, in the order asked.
    server.route("POST", kBatchPath, [this](const kltest::RecordedRequest& r) {
      std::lock_guard<std::mutex> lock(mutex);
      // With batchBody empty the answer is built from the data[] query: known users in the order
      // asked, unknown ones skipped, so "a b&c=d" yields no tile.
      if (!batchBody.empty()) return reply(200, batchBody);
      auto known = users();
      std::string list;
      for (const auto& [name, value] : r.query)
        if (name == "data[]" && known.count(value)) list += (list.empty() ? "" : ",") + known[value];
      return reply(200, R"({"status":0,"data":[)" + list + "]}");
    });
    // Every head image comes back as the same 300 × 300 PNG.
    server.route("*", "/resize.php", reply(200, apptest::pngOf(300, 300, pf::Color::fromRGBA(0.9, 0.6, 0.5, 1)), "image/png"));
    // The rooms opened here load quietly.
    for (const char* path : {"chatroom/get_anchor_chatting_list.php", "chatroom/get_chatting_list.php", "chatroom/sys_send.php",
                             "liveroom/get_chat.php", "liveroom/sys_send.php", "liveroom/get_playback_url.php"})
      server.route("*", std::string("//photos/LOGIC/") + path, reply(200, R"({"status":0,"desc":""})"));
    makeWindow();
  }

  // Home is set before the navigation controller loads the view; run(0) lets loading and
  // appearance finish without asking for the list.
  std::shared_ptr<ShowViewController> open() {
    auto screen = ShowViewController::init();
    screen->setHomeController(home);
    nav = KLNavigationController::initWithRootViewController(screen);
    window->setRootViewController(nav);
    run(0);
    return screen;
  }
  // Waits for the batch's tiles, then lays the window out so visible cells exist for tile().
  std::shared_ptr<ShowViewController> openLoaded(std::size_t tiles) {
    auto screen = open();
    screen->switchTabBar();
    EXPECT_TRUE(kltest::runUntil([&] { return screen->listData().size() == tiles; }));
    settle();
    window->layoutIfNeeded();
    return screen;
  }
  // An empty batch string sends the batch route back to building its answer from users().
  void setBodies(std::string uids, std::string batch = "") {
    std::lock_guard<std::mutex> lock(mutex);
    uidBody = std::move(uids);
    batchBody = std::move(batch);
  }
  // Index n is row n / 2 and tag n % 2 + 1, as refreshCellData lays tiles out; a row without a
  // cell on screen gives null.
  std::shared_ptr<FlowButton> tile(const std::shared_ptr<ShowViewController>& screen, int index) {
    window->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<FlowCell>(screen->listView()->cellForRowAtIndexPath({0, index / 2}));
    return cell ? cell->tileWithTag(index % 2 + 1) : nullptr;
  }
  // The data[] values of the n-th recorded batch request, as the server decoded them.
  std::vector<std::string> batchUids(std::size_t request) {
    std::vector<std::string> out;
    const auto recorded = requestsTo(kBatchPath).at(request);
    for (const auto& [name, value] : recorded.query)
      if (name == "data[]") out.push_back(value);
    return out;
  }

  std::shared_ptr<Home> home = std::make_shared<Home>();
  std::shared_ptr<KLNavigationController> nav;
  int logins = 0;
  std::mutex mutex;
  // Seven known uids: 7 tiles in 4 rows.
  std::string uidBody = R"({"status":0,"data":["1001","1002","1003","1004","1005","1006","7"]})";
  std::string batchBody;  // when set, the batch's answer
};

TEST_F(ShowViewTest, TheUidListThenOneBatchOfThoseUsersInOrderEachEscaped) {
  // 1001 is a number and "a b&c=d" is unknown to the server, so four uids yield three tiles.
  setBodies(R"({"data":["1003",1001,"a b&c=d","1005"]})");
  auto screen = openLoaded(3);
  auto uidRequest = requestsTo(kUidPath).at(0);
  EXPECT_EQ(uidRequest.queryValue("uid"), "7");
  EXPECT_EQ(uidRequest.formValue("token"), "tok");

  ASSERT_EQ(requestsTo(kBatchPath).size(), 1u);
  auto batch = requestsTo(kBatchPath).at(0);
  EXPECT_EQ(batch.queryValue("uid"), "7");
  EXPECT_EQ(batchUids(0), (std::vector<std::string>{"1003", "1001", "a b&c=d", "1005"}));
  // Space, & and = are escaped as %20, %26 and %3D.
  EXPECT_NE(batch.target.find("uid=7&data[]=1003&data[]=1001&data[]=a%20b%26c%3Dd&data[]=1005"), std::string::npos)
      << batch.target;
  // Tiles in the server's order; the uid list is spent.
  EXPECT_EQ(screen->listData()[0]->uid, "1003");
  EXPECT_EQ(screen->listData()[2]->uid, "1005");
  // listReplied spent the uid list.
  EXPECT_EQ(screen->listUserID().size(), 0u);
  EXPECT_EQ(screen->listData()[0]->filePath, Command::getFilePathForPhoto_imageSize("4001", "b300_300"));
}

TEST_F(ShowViewTest, SignedOutTheTabShowsThePromptAndATapSignsIn) {
  auto screen = openLoaded(7);
  LoginManage::instance()->clearSession();
  // Both a first click and a repeat tap show the prompt and start neither a request nor a pull.
  for (bool first : {true, false}) {
    SCOPED_TRACE(first);
    home->first = first;
    screen->switchTabBar();
    settle();
    ASSERT_TRUE(screen->backView());
    EXPECT_EQ(screen->backView()->superview(), screen->view());
    // Subview 1 is the label, added after the picture.
    auto label = std::dynamic_pointer_cast<pf::Label>(screen->backView()->subviews().at(1));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "登陆后才能看到主播!");
    EXPECT_EQ(label->frame(), pf::Rect(0, 263, 320, 25));
    EXPECT_EQ(requestsTo(kUidPath).size(), 1u) << "nothing is asked for signed out";
    EXPECT_FALSE(screen->refresh());
  }
  // One prompt at a time.
  EXPECT_EQ(std::count_if(screen->view()->subviews().begin(), screen->view()->subviews().end(),
                          [&](const auto& v) { return v->subviews().size() == 2 && v != screen->listView(); }),
            1);
  // The tiles still shown start the sign-in when tapped.
  screen->backView()->removeFromSuperview();
  // With the prompt taken off, a tap calls the login action and pushes nothing.
  ASSERT_TRUE(window->tapView(tile(screen, 0)));
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // Signing in reloads the list.
  screen->displayLoginStatus(false);
  LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
  // The notification runs refreshData, so both steps run again, and the uid reply removes the
  // prompt.
  pf::NotificationCenter::shared().post("SUCCESFORLOGIN");
  // Batch 2, after the one from the first load.
  ASSERT_TRUE(waitForRequests(kBatchPath, 2));
  settle();
  EXPECT_FALSE(screen->backView());
  EXPECT_EQ(screen->listData().size(), 7u);
}

// Index 5 (1006) opens the room though its online flag is "no": an audio anchor goes by the room
// flag alone. Index 6 is user 7, so it opens the own profile.
TEST_F(ShowViewTest, ATapOpensTheRoomTheProfileOrNothingByTheAnchorsState) {
  auto screen = openLoaded(7);
  struct Case {
    int index;
    const char* opens;  // "room", "profile" or "nothing"
    int profileType;
  } cases[] = {
      {0, "room", 0},      {1, "profile", ProfileTypeOther}, {2, "room", 0}, {3, "profile", ProfileTypeOther},
      {4, "nothing", 0},   {5, "room", 0},                   {6, "profile", ProfileTypeOwn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // Releasing the record manager each time means the Live_Interval check sees only this tap.
    RecordManage::releaseRecordManage();
    // The last row is below the screen's end.
    screen->listView()->scrollToRowAtIndexPath({0, c.index / 2}, pf::TableViewScrollPosition::Middle, false);
    auto t = tile(screen, c.index);
    ASSERT_TRUE(t);
    ASSERT_TRUE(window->tapView(t));
    run(pf::NavigationController::kTransitionDuration);
    const auto& anchor = *screen->listData()[static_cast<std::size_t>(c.index)];
    const std::string opens = c.opens;
    if (opens == "nothing") {
      EXPECT_EQ(nav->viewControllers().size(), 1u);
      continue;
    }
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    if (opens == "room") {
      auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(nav->topViewController());
      ASSERT_TRUE(room);
      const auto& fans = *room->anchorEntity();
      EXPECT_EQ(fans.uid, anchor.uid);
      EXPECT_EQ(fans.nickname, anchor.nickname);
      EXPECT_EQ(fans.isVideoAnchor, anchor.isVideo);
      EXPECT_EQ(fans.isVideoOnline, anchor.videoOnline);
      EXPECT_EQ(fans.isAnchor, anchor.isAudio);
      EXPECT_EQ(fans.isOnline, anchor.online);
      // Only a video room's opening is timed.
      EXPECT_EQ(RecordManage::instance()->recordInfo().has("Live_Interval"), anchor.isVideo);
    } else {
      auto profile = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
      ASSERT_TRUE(profile);
      EXPECT_EQ(profile->uid(), anchor.uid);
      EXPECT_EQ(profile->profileType(), c.profileType);
    }
    // Popped so each case starts with one controller on the stack.
    nav->popViewControllerAnimated(false);
    run(pf::NavigationController::kTransitionDuration);
  }
}

TEST_F(ShowViewTest, TilesShowCountersAndTheLiveState) {
  auto screen = openLoaded(7);
  kltest::keepSnapshot("anchors.png", window->snapshot(2.0)->encodePNG());

  auto chat = tile(screen, 0);
  // Counters show whole ten-thousands after two spaces: 10000 gives 1w and 123456 gives 12w, while
  // 9999 stays as it is.
  EXPECT_EQ(chat->btnKiss->currentTitle(), "  1w");
  EXPECT_EQ(chat->btnZuanshi->currentTitle(), "  9999");
  EXPECT_EQ(chat->btnMeigui->currentTitle(), "  12w");
  // Each counter's icon sits in the 12-point square at its left, clear of the count.
  for (const auto& counter : {chat->btnKiss, chat->btnZuanshi, chat->btnMeigui}) {
    counter->layoutIfNeeded();
    EXPECT_EQ(counter->imageView()->frame(), pf::Rect(3, 3, 12, 12));
  }
  EXPECT_FALSE(chat->btnWatch->isHidden());
  // total_online 23456 shows with one decimal: 2.3w.
  EXPECT_EQ(chat->btnWatch->currentTitle(), "2.3w人观看");
  EXPECT_FALSE(chat->lbzhubo->isHidden());
  EXPECT_EQ(chat->lbzhubo->text(), "主播在线");
  // The online tag sits at x 96 for a chat room and at 88 for video.
  EXPECT_EQ(chat->lbzhubo->frame(), pf::Rect(96, 0, 60, 20));
  EXPECT_TRUE(chat->imageView->isAnimating());
  EXPECT_EQ(chat->imageView->animationImages().size(), 6u);
  EXPECT_TRUE(chat->videoView->isHidden());
  EXPECT_EQ(chat->strName, "聊天开");
  EXPECT_EQ(chat->strDescription, "签名1001");

  // The indicator turns with the clock, six frames a second.
  const int frame = chat->imageView->currentFrame();
  run(0.35);
  // At six frames a second, 0.35 s is 2.1 frames, so the frame moves on by 2, wrapping at 6.
  EXPECT_EQ(chat->imageView->currentFrame(), (frame + 2) % 6);

  auto closed = tile(screen, 1);
  EXPECT_TRUE(closed->btnWatch->isHidden());
  EXPECT_TRUE(closed->lbzhubo->isHidden());
  EXPECT_FALSE(closed->imageView->isAnimating());

  auto video = tile(screen, 2);
  // A video tile shows cur_online/limit; with neither sent it shows 0/0.
  EXPECT_EQ(video->btnWatch->currentTitle(), "12/50");
  EXPECT_EQ(video->lbzhubo->text(), "视频直播中");
  EXPECT_EQ(video->lbzhubo->frame(), pf::Rect(88, 0, 60, 20));
  EXPECT_FALSE(video->videoView->isHidden());
  auto videoOff = tile(screen, 3);
  EXPECT_EQ(videoOff->btnWatch->currentTitle(), "0/0");
  EXPECT_TRUE(videoOff->lbzhubo->isHidden());
  EXPECT_TRUE(videoOff->videoView->isHidden());
  // "<null>" leaves the role empty.
  EXPECT_FALSE(screen->listData()[3]->anchoRole.has_value());

  auto neither = tile(screen, 4);
  EXPECT_TRUE(neither->btnWatch->isHidden());
  EXPECT_TRUE(neither->lbzhubo->isHidden());
  EXPECT_TRUE(neither->videoView->isHidden());
  EXPECT_EQ(neither->btnKiss->currentTitle(), "  1w");

  auto offline = tile(screen, 5);
  // 1006 shows its watchers though the tag stays hidden, as online is "no".
  EXPECT_EQ(offline->btnWatch->currentTitle(), "980人观看");
  EXPECT_TRUE(offline->lbzhubo->isHidden());

  // Seven tiles make four rows; the last row's right tile is hidden and off.
  EXPECT_EQ(screen->listView()->numberOfRowsInSection(0), 4);
  screen->listView()->scrollToRowAtIndexPath({0, 3}, pf::TableViewScrollPosition::Bottom, false);
  // Row 3, tag 2 is index 7, past the seventh tile.
  auto right = tile(screen, 7);
  ASSERT_TRUE(right);
  EXPECT_TRUE(right->isHidden());
  EXPECT_FALSE(right->isEnabled());

}

// counterTitle truncates to whole w and watchTitle rounds to one decimal: 199999 gives 19w and
// 20.0w, and 12345 gives 1w and 1.2w.
TEST_F(ShowViewTest, CountersBelowAndFromTenThousand) {
  struct Case {
    const char* count;
    const char* counter;
    const char* watch;
  } cases[] = {
      {"0", "  0", "0人观看"},           {"9999", "  9999", "9999人观看"}, {"10000", "  1w", "1.0w人观看"},
      {"12345", "  1w", "1.2w人观看"},  {"23456", "  2w", "2.3w人观看"}, {"199999", "  19w", "20.0w人观看"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(FlowButton::counterTitle(c.count), c.counter);
    EXPECT_EQ(FlowButton::watchTitle(c.count), c.watch);
  }
}

TEST_F(ShowViewTest, ShowingTheTabAgainLoadsBothStepsAndShowsEachAnchorOnce) {
  auto screen = openLoaded(7);
  // Another tab, then this one again: the uid list was spent, so both steps run again.
  home->first = true;
  // The uid list was spent, so uid request 2 and batch 2 follow; the batch replaces the tiles, so
  // there are 7, not 14.
  screen->switchTabBar();
  ASSERT_TRUE(waitForRequests(kBatchPath, 2));
  settle();
  EXPECT_EQ(requestsTo(kUidPath).size(), 2u);
  EXPECT_EQ(screen->listData().size(), 7u);
  EXPECT_EQ(screen->listView()->numberOfRowsInSection(0), 4);

  // A tap on the tab already shown pulls the list down.
  home->first = false;
  // A repeat tap starts the pull-to-refresh at once, and the wait for its end covers batch 3.
  screen->switchTabBar();
  EXPECT_TRUE(screen->refresh());
  ASSERT_TRUE(waitForRequests(kBatchPath, 3));
  ASSERT_TRUE(kltest::runUntil([&] { return !screen->refresh(); }));
  settle();
  EXPECT_EQ(screen->listData().size(), 7u);
  EXPECT_EQ(requestsTo(kBatchPath).at(2).formValue("token"), "tok");
}

TEST_F(ShowViewTest, AnEmptyBatchSaysSoOnlyWithoutTilesAndTwoInARowHoldTheBatch) {
  // An empty batch with no tiles: the empty message shows, and a single empty reply keeps more
  // true.
  setBodies(uidBody, R"({"status":0,"data":[]})");
  auto screen = open();
  screen->switchTabBar();
  ASSERT_TRUE(waitForRequests(kBatchPath, 1));
  settle();
  EXPECT_EQ(hudText(), "没有找到美女呦，下拉刷新试试");
  EXPECT_TRUE(screen->more());

  setBodies(uidBody);
  pf::Hud::hideAllInView(window, false);
  // The pull's cancel zeroes the counter before the good batch arrives.
  screen->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return screen->listData().size() == 7; }));
  settle();
  EXPECT_EQ(hudText(), "");

  // With tiles shown an empty batch says nothing and keeps them; a second in a row stops
  // batches until a pull.
  setBodies(uidBody, R"({"status":0,"data":[]})");
  // The good batch left the counter at 0; batch 3 makes it 1 and batch 4 sets more false, with the
  // tiles kept and no message.
  for (int n = 0; n < 2; ++n) {
    home->first = true;
    screen->switchTabBar();
    ASSERT_TRUE(waitForRequests(kBatchPath, 3 + n));
    settle();
    EXPECT_EQ(hudText(), "");
    EXPECT_EQ(screen->listData().size(), 7u);
  }
  EXPECT_FALSE(screen->more());
  // With more false a first click asks for uids (request 5), but the uid reply sends no batch.
  screen->switchTabBar();
  ASSERT_TRUE(waitForRequests(kUidPath, 5));
  settle();
  EXPECT_EQ(requestsTo(kBatchPath).size(), 4u) << "the uid reply starts no batch";
  setBodies(uidBody);
  // The pull lifts the hold: batch 5 brings the seven tiles back.
  screen->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(waitForRequests(kBatchPath, 5));
  settle();
  EXPECT_EQ(screen->listData().size(), 7u);
}

TEST_F(ShowViewTest, FailuresShowTheMessageAndKeepTheTiles) {
  auto screen = openLoaded(7);
  struct Case {
    const char* name;
    const char* path;
    kltest::Fault fault;
  } cases[] = {
      {"uid list cut off", kUidPath, kltest::Fault{.drop = true}},
      {"uid list half a body", kUidPath, kltest::Fault{.truncate = true}},
      {"batch cut off", kBatchPath, kltest::Fault{.drop = true}},
      {"batch half a body", kBatchPath, kltest::Fault{.truncate = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pf::Hud::hideAllInView(window, false);
    // Faults on both paths are cleared before the case's own is set, so only one step fails each
    // round.
    server.fault("POST", kUidPath, {});
    server.fault("POST", kBatchPath, {});
    server.fault("POST", c.path, c.fault);
    const std::size_t before = requestsTo(c.path).size();
    screen->reloadTableViewHeaderDataSource();
    ASSERT_TRUE(waitForRequests(c.path, before + 1));
    ASSERT_TRUE(kltest::runUntil([&] { return !screen->refresh(); }));
    settle();
    EXPECT_NE(hudText(), "");
    EXPECT_EQ(screen->listData().size(), 7u);
    // A failed batch resets the counter, and a failed uid request never reaches isRequestData, so
    // more stays true.
    EXPECT_TRUE(screen->more());
  }
  // An empty uid list closes the pull and asks for no batch.
  server.fault("POST", kUidPath, {});
  server.fault("POST", kBatchPath, {});
  // An empty uid list closes the pull, and no batch is asked for.
  setBodies(R"({"status":0,"data":[]})");
  const std::size_t batches = requestsTo(kBatchPath).size();
  screen->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return !screen->refresh(); }));
  settle();
  EXPECT_EQ(requestsTo(kBatchPath).size(), batches);
}

}  // namespace
