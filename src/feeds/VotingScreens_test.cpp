// The voting contest as a user meets it, against the fixture server with the manual clock: the
// load chain, the header's panels by state, the countdown, votes, joining through the camera,
// quitting, the sign-in reload, the pager, the ranking and introduction pages, and the server's
// faults.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "camera/CameraTestSupport.h"
#include "camera/CameraViewController.h"
#include "camera/KLPlayButton.h"
#include "camera/UploadViewController.h"
#include "common/WebCache.h"
#include "detail/ImagesBrowser.h"
#include "detail/KLImageReplyViewController.h"
#include "feeds/KLRankEntity.h"
#include "feeds/KLRankViewController.h"
#include "feeds/PictureWallController.h"
#include "feeds/VotingBanner.h"
#include "feeds/VotingController.h"
#include "feeds/VotingRankController.h"
#include "model/ImageDetailEntity.h"
#include "net/Command.h"
#include "net/UTCSync.h"
#include "platform/core/files.h"
#include "platform/core/notification_center.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/hud.h"

namespace {

using apptest::reply;

// Every route in SetUp and every requestsTo lookup in the tests uses these paths, so changing one
// moves both the fixture reply and the assertions that count its requests.
constexpr char kCountPath[] = "/photos/LOGIC/gift/get_remain.php";
constexpr char kBannerPath[] = "/photos/LOGIC/talentshow/get_banner.php";
constexpr char kListPath[] = "/photos/LOGIC/talentshow/get_current.php";
constexpr char kVotePath[] = "/photos/LOGIC/talentshow/vote.php";
constexpr char kQuitPath[] = "/photos/LOGIC/talentshow/quit.php";
constexpr char kUploadPath[] = "/photos/LOGIC/message/add.php";
constexpr char kRankPath[] = "/photos/LOGIC/talentshow/get.php";

// The defaults (join "1", step "2") are the accepted-entry, voting-phase header: 303 high with the
// panel, as the state table expects. The tests build State with designated initializers, which
// must follow declaration order, so reordering these fields breaks them.
struct State {
  std::string stranger = "0", sex = "2", join = "1", step = "2", rank = "3", count = "12";
  // Half a second over, so that the time the screen takes to open does not show.
  double joinLeft = 3661.5, voteLeft = 7200.5;
  // The number of banner pages in the reply. Page i gets tsid 40+i, so the default two pages are
  // tsids "40" and "41", and page 0 opens the ranking for "40".
  int pages = 2;
};

// The end times are absolute: the clock's current time when the reply is built, plus the seconds
// left. The screen's countdown therefore starts from joinLeft or voteLeft; for example, 3661.5 =
// 3600 + 60 + 1 + 0.5 reads "01:01:01".
std::string bannerReply(const State& s) {
  const double now = UTCSync::getCurrentDate();
  std::string pages;
  // Builds the comma-separated page objects, with a comma only before the second and later pages.
  // Every page is 640×400, which bannerSize crops in the first test.
  for (int i = 0; i < s.pages; ++i)
    pages += std::string(i ? "," : "") + R"({"tsid":")" + std::to_string(40 + i) + R"(","image_contsign":"bn)" +
             std::to_string(i) + R"(","width":"640","height":"400"})";
  // Fixed values the tests read back: contest tsid "88" (sent with quit and upload), own entry mid
  // "555" (sent with quit) and ticketcount "27" (shown in the voting panel). The rank field
  // appears as lbTime in the voting phase.
  return R"({"status":0,"current_ts":{"info":{"cname":"夏日之星","tsid":"88","step":")" + s.step +
         R"(","join_end_time":")" + std::to_string(now + s.joinLeft) +
         R"(","vote_end_time":")" + std::to_string(now + s.voteLeft) +
         R"("}},"user_info":{"sex":")" + s.sex + R"(","isstranger":")" + s.stranger + R"(","hasbeenints":")" +
         s.join + R"(","usercount":")" + s.count +
         R"(","msg_info":{"mid":"555","image_contsign":"own","width":"400","height":"400","rank":")" + s.rank +
         R"(","ticketcount":"27"}},"banner":{"data":[)" + pages + "]}}";
}

// Entry i has mid 1000+i, uid 200+i and ticketcount i*3, so entry 2 has "6". With no voice given,
// the clip length is 0 for multiples of 3 and i otherwise: entry 1 gets a 1-second clip and entry
// 3 gets none.
std::string entry(int i, const std::string& voice = "") {
  const std::string dur = voice.empty() ? std::to_string(i % 3 == 0 ? 0 : i) : voice;
  return R"({"mid":")" + std::to_string(1000 + i) + R"(","uid":")" + std::to_string(200 + i) + R"(","nick_name":"选手)" +
         std::to_string(i) + R"(","width":"600","height":"800","image_contsign":"e)" + std::to_string(i) +
         R"(","create_time":"1700000000","ticketcount":")" + std::to_string(i * 3) + R"(","voice_dur":")" + dur +
         R"(","voice_contsign":"v)" + std::to_string(i) + R"("})";
}

// Entries are numbered from 1, so listReply(5) gives mids 1001 to 1005. At two a row these fill
// three rows, the last one half full.
std::string listReply(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + entry(i + 1);
  return R"({"status":0,"data":[)" + out + "]}";
}

// Ranked entry i has mid 3000+i, rank i+1 and 900-i votes. ranked(0) is the winner with 900 votes,
// and ranked(59) ends the first page with mid 3059.
std::string ranked(int i) {
  return R"({"mid":")" + std::to_string(3000 + i) + R"(","uid":")" + std::to_string(300 + i) +
         R"(","nick_name":"冠)" + std::to_string(i) + R"(","width":"600","height":"800","rank":")" +
         std::to_string(i + 1) + R"(","title":"春季赛","ticketcount":")" + std::to_string(900 - i) +
         R"(","image_contsign":"r)" + std::to_string(i) + R"("})";
}

// Gives ranked(first) to ranked(first+n-1). rankReply(60, 7) is mids 3060 to 3066, which brings a
// 60-entry list to 67.
std::string rankReply(int first, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + ranked(first + i);
  return R"({"status":0,"data":[)" + out + "]}";
}

class VotingScreensTest : public apptest::AppTest {
 protected:
  // Statics are reset first so that no earlier test leaks into this one. The login action only
  // counts calls, and the fixed random source makes the padded vote mid repeatable. The session
  // uid "7" is what the requests must carry. Routes are set before the app is created so its first
  // requests already find them.
  void SetUp() override {
    KLRankViewController::resetEmptyReplyCount();
    PictureWallController::setLoginAction([this] { ++logins; });
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    VoteIdPadding::setRandomSource([] { return 13u; });
    // Each handler reads its field under the same mutex that set() writes with. A set() after
    // routing therefore changes the next reply without re-routing.
    const auto body = [this](std::string* field) {
      return [this, field](const kltest::RecordedRequest&) {
        std::lock_guard<std::mutex> lock(mutex);
        return reply(200, *field);
      };
    };
    // The main card behind the stack asks for its ranking home.
    server.route("*", "/photos/LOGIC/toplist/get_main2.php",
                 reply(200, R"({"status":"0","banner":{"data":[]},"list":[{"type":"user","name":"榜","data":[{"uid":"1"}]}]})"));
    server.route("*", kCountPath, reply(200, R"({"status":0,"remain":"5"})"));
    server.route("*", kBannerPath, body(&bannerBody));
    server.route("*", kListPath, body(&listBody));
    server.route("*", kVotePath, body(&voteBody));
    server.route("*", kQuitPath, reply(200, R"({"status":0})"));
    server.route("*", kUploadPath, body(&uploadBody));
    // Ranking pages are keyed by the startid query. Any start with no entry gets an empty data
    // list, which ends the paging.
    server.route("*", kRankPath, [this](const kltest::RecordedRequest& r) {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = rankPages.find(r.queryValue("startid"));
      return reply(200, it == rankPages.end() ? R"({"status":0,"data":[]})" : it->second);
    });
    // Every picture request gets the same 150×150 PNG, so tiles and thumbnails have an image to
    // draw.
    server.route("*", "/resize.php", reply(200, apptest::pngOf(150, 150, pf::Color::fromRGBA(0.8, 0.4, 0.5, 1)), "image/png"));
    app = KalimoraAppDelegate::create();
    pf::Application::shared().setDelegate(app);
    app->refreshRootController();
    makeWindow();
  }
  // The base teardown runs first. The static hooks and any open alerts are then cleared so the
  // next test starts without them.
  void TearDown() override {
    AppTest::TearDown();
    PictureWallController::setLoginAction(nullptr);
    VoteIdPadding::setRandomSource(nullptr);
    CameraViewController::setStillPath("");
    pf::AlertView::dismissAll();
  }

  void setBanner(const State& s) { set(bannerBody, bannerReply(s)); }
  void set(std::string& field, std::string value) {
    std::lock_guard<std::mutex> lock(mutex);
    field = std::move(value);
  }
  // A fresh navigation stack with a blank root, so the contest is pushed rather than at the root.
  // Running the transition and then settling lets the banner reply and the list request that
  // follows it finish before the test reads anything.
  std::shared_ptr<VotingController> openContest() {
    auto screen = VotingController::init();
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    nav->pushViewController(screen, false);
    run(pf::NavigationController::kTransitionDuration);
    settle();
    return screen;
  }
  // A reload as a pull to refresh asks for it, settled.
  void reload(const std::shared_ptr<VotingController>& screen) {
    // refreshData is the same entry point that pull to refresh uses. settle waits for the banner
    // and list replies.
    screen->refreshData();
    settle();
  }
  // What is presented over the screen (the platform keeps it on the presenting stack's controller).
  std::shared_ptr<pf::ViewController> presentedOver(const std::shared_ptr<VotingController>& screen) {
    // Checked on the screen first, then on the navigation controller; the comment above says why
    // the second place is needed.
    if (auto p = screen->presentedViewController()) return p;
    return nav ? nav->presentedViewController() : nullptr;
  }
  std::shared_ptr<pf::ViewController> top() {
    // A tap that pushes a controller only finishes after the transition, so the top is read after
    // running it.
    run(pf::NavigationController::kTransitionDuration);
    return nav->topViewController();
  }
  // Scrolls the row into view before reading its cell. The offset is clamped to the largest
  // scroll, contentSize height minus bounds height and never below 0, because a row near the end
  // of a short table cannot reach the top edge.
  std::shared_ptr<VotingCell> row(const std::shared_ptr<VotingController>& screen, int r) {
    const auto& table = screen->listView();
    window->layoutIfNeeded();
    const double end = std::max(0.0, table->contentSize().height - table->bounds().height());
    table->setContentOffset({0, std::min(table->rectForRowAtIndexPath({0, r}).y(), end)});
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<VotingCell>(screen->listView()->cellForRowAtIndexPath({0, r}));
  }
  // The label with this text under `root`, or null.
  static std::shared_ptr<pf::Label> labelWithText(const std::shared_ptr<pf::View>& root, const std::string& text) {
    if (!root) return nullptr;
    for (const auto& v : root->subviews()) {
      if (auto l = std::dynamic_pointer_cast<pf::Label>(v); l && l->text() == text) return l;
      if (auto found = labelWithText(v, text)) return found;
    }
    return nullptr;
  }
  // Lays out first so the image shows the current frames, then keeps it at scale 2.0.
  void snapshot(const std::string& name) {
    window->layoutIfNeeded();
    kltest::keepSnapshot(name, window->snapshot(2.0)->encodePNG());
  }

  std::shared_ptr<KalimoraAppDelegate> app;
  std::shared_ptr<KLNavigationController> nav;
  int logins = 0;
  std::mutex mutex;
  // Each fixture starts from the default State and five entries. Tests change these bodies through
  // set() while the server is running.
  std::string bannerBody = bannerReply(State{});
  std::string listBody = listReply(5);
  std::string voteBody = R"({"status":0})";
  std::string uploadBody = R"({"status":0})";
  // Maps a startid to a reply body; it is empty unless a ranking test fills it.
  std::map<std::string, std::string> rankPages;
};

TEST_F(VotingScreensTest, LoadsBannerThenTheWholeListTwoEntriesARow) {
  auto screen = openContest();
  // kCount and the banner first, the list after the banner's answer.
  ASSERT_EQ(requestsTo(kCountPath).size(), 1u);
  EXPECT_EQ(requestsTo(kCountPath)[0].queryValue("type"), "vote");
  // The banner asks for up to 100 pages and the list for up to 200 entries; these reqno values pin
  // those sizes.
  EXPECT_EQ(requestsTo(kBannerPath).at(0).queryValue("reqno"), "100");
  EXPECT_EQ(requestsTo(kBannerPath)[0].queryValue("uid"), "7");
  ASSERT_EQ(requestsTo(kListPath).size(), 1u);
  EXPECT_EQ(requestsTo(kListPath)[0].queryValue("reqno"), "200");
  // Keeps the last index of each path, so the check below proves that the list request came after
  // the banner request.
  std::size_t banner = 0, list = 0;
  for (std::size_t i = 0; i < server.requests().size(); ++i) {
    if (server.requests()[i].path == kBannerPath) banner = i;
    if (server.requests()[i].path == kListPath) list = i;
  }
  EXPECT_LT(banner, list);
  // The remaining vote count comes from the count reply's "remain":"5".
  EXPECT_EQ(app->intCount, 5);

  ASSERT_EQ(screen->topData().size(), 2u);
  EXPECT_EQ(nav->lTitle()->text(), "夏日之星");
  EXPECT_EQ(screen->headView()->frame().height(), 303);
  // A 640×400 page is shown 640×276, centred vertically: cut_y = (400 − 276) / 2 = 62.
  EXPECT_EQ(VotingController::bannerSize(*screen->topData()[0]),
            "b640_276&cut_x=0.000000&cut_y=62.000000&cut_w=640.000000&cut_h=276.000000");

  // Five entries: three rows, the last row's right tile hidden and untappable.
  ASSERT_EQ(screen->listData().size(), 5u);
  // 5 entries at 2 a row round up to 3 rows.
  EXPECT_EQ(screen->listView()->numberOfRowsInSection(0), 3);
  auto last = row(screen, 2);
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->btnFirst->isHidden());
  EXPECT_TRUE(last->btnSecond->isHidden());
  EXPECT_FALSE(last->btnSecond->isEnabled());
  // The empty slot is hidden and disabled, so a tap on it reaches nothing.
  EXPECT_FALSE(window->tapView(last->btnSecond));

  // Voting phase: a vote button in place of the time; clips only where there is one.
  auto first = row(screen, 0);
  EXPECT_EQ(first->btnFirst->lbName->text(), "选手1");
  EXPECT_FALSE(first->btnFirst->btnTou->isHidden());
  EXPECT_TRUE(first->btnFirst->lbTime->isHidden());
  EXPECT_FALSE(first->btnFirst->btnPlay->isHidden());
  // Entry 1's voice_dur "1" is shown as the clip's length in seconds with a double-quote mark.
  EXPECT_EQ(first->btnFirst->btnPlay->currentTitle(), "1\"");
  // Row 1 holds entries 3 and 4.
  EXPECT_TRUE(row(screen, 1)->btnFirst->btnPlay->isHidden());  // entry 3 has no clip
  // A non-empty wanted URL shows that the thumbnail asked the web cache for its picture.
  EXPECT_NE(WebCache::wantedURL(first->btnFirst->thumbail.get()), "");
  screen->listView()->setContentOffset({0, 0});
  settle();
  snapshot("contest_voting.png");
}

TEST_F(VotingScreensTest, TheHeaderFollowsTheStateTable) {
  struct Row {
    const char* name;
    State state;
    double height;
    bool join, panel, change, quit, timer;
  } rows[] = {
      {"stranger, entry phase", {.stranger = "1", .join = "0", .step = "1"}, 188, true, false, false, false, false},
      {"stranger, voting", {.stranger = "1", .join = "1", .step = "2"}, 148, false, false, false, false, false},
      {"stranger, unknown step", {.stranger = "1", .join = "0", .step = "9"}, 148, false, false, false, false, false},
      {"no entry, entry phase", {.join = "0", .step = "1"}, 188, true, false, false, false, false},
      {"no entry, voting", {.join = "0", .step = "2"}, 148, false, false, false, false, false},
      {"accepted, entry phase", {.join = "1", .step = "1"}, 303, false, true, true, true, true},
      {"accepted, voting", {.join = "1", .step = "2"}, 303, false, true, false, false, true},
      {"accepted, over", {.join = "1", .step = "3"}, 148, false, false, false, false, false},
      {"under review", {.join = "2", .step = "1"}, 303, false, true, false, false, true},
      {"under review, voting", {.join = "2", .step = "2"}, 148, false, false, false, false, false},
      {"rejected", {.join = "3", .step = "1"}, 303, false, true, true, false, true},
      {"unknown entry state", {.join = "7", .step = "1"}, 148, false, false, false, false, false},
      {"accepted, unknown step", {.join = "1", .step = "0"}, 148, false, false, false, false, false},
      {"a man", {.sex = "1", .join = "1", .step = "2"}, 148, false, false, false, false, false},
  };
  // One screen serves the whole table; each row sets the banner and reloads, so the header is
  // rebuilt from each state in turn.
  auto screen = openContest();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    setBanner(r.state);
    reload(screen);
    const auto& head = screen->headView();
    EXPECT_EQ(head->frame().height(), r.height);
    EXPECT_EQ(screen->listView()->tableHeaderView(), head);
    ASSERT_TRUE(screen->topBanner());
    EXPECT_EQ(screen->topBanner()->superview().get(), head.get());
    EXPECT_EQ(screen->topBanner()->frame().height(), 148);
    // bgJoin counts only while it hangs under the header, because a view left over from an earlier
    // state may still exist.
    EXPECT_EQ(screen->bgJoin() && screen->bgJoin()->superview() == head, r.join);
    EXPECT_EQ(screen->bgBaoming() && screen->bgBaoming()->superview() == head, r.panel);
    // The panel's buttons and timer are checked only when the panel is expected.
    if (!r.panel) continue;
    EXPECT_EQ(screen->btnChange() && screen->btnChange()->superview() == screen->bgBaoming(), r.change);
    EXPECT_EQ(screen->btnBack() && screen->btnBack()->superview() == screen->bgBaoming(), r.quit);
    EXPECT_EQ(screen->isTimerRunning(), r.timer);
  }
  // The panels' texts.
  setBanner({.join = "1", .step = "1"});
  reload(screen);
  EXPECT_EQ(screen->btnChange()->currentTitle(), "更换照片");
  EXPECT_EQ(screen->btnBack()->currentTitle(), "退出活动");
  // The default joinLeft of 3661.5 seconds gives 01:01:01.
  EXPECT_EQ(screen->lbTime()->text(), "01:01:01");
  EXPECT_EQ(screen->lbCount()->text(), "12");
  // The label after the count is placed after the count's width. The x for "12" is the reference:
  // five digits push it more than 10 further right, and one digit pulls it left.
  const double after12 = labelWithText(screen->bgBaoming(), "人参与活动")->frame().x();
  setBanner({.join = "3", .step = "1", .count = "12345"});
  reload(screen);
  EXPECT_EQ(screen->btnChange()->currentTitle(), "重新上传");
  const double after12345 = labelWithText(screen->bgBaoming(), "人参与活动")->frame().x();
  EXPECT_GT(after12345, after12 + 10);
  setBanner({.join = "1", .step = "1", .count = "1"});
  reload(screen);
  EXPECT_LT(labelWithText(screen->bgBaoming(), "人参与活动")->frame().x(), after12);
  // In the voting phase lbTime shows the rank, here the text for rank 0, and lbCount takes the
  // vote countdown: 7200.5 seconds gives 02:00:00.
  setBanner({.join = "1", .step = "2", .rank = "0"});
  reload(screen);
  EXPECT_EQ(screen->lbTime()->text(), "暂无排名");
  EXPECT_EQ(screen->lbCount()->text(), "02:00:00");
  EXPECT_TRUE(labelWithText(screen->bgBaoming(), "27"));
  setBanner({.join = "2", .step = "1"});
  reload(screen);
  // The under-review state puts a badge at this frame as the thumbnail's last subview.
  EXPECT_EQ(screen->thumbail()->subviews().back()->frame(), pf::Rect(51, 3, 46, 46));
  EXPECT_TRUE(labelWithText(screen->bgBaoming(), "距离开始投票"));
  EXPECT_EQ(labelWithText(screen->bgBaoming(), "距离开始投票")->frame().y(), 40);
  snapshot("contest_review.png");
}

TEST_F(VotingScreensTest, TheCountdownTicksRestsAtZeroAndStopsWithTheScreen) {
  // 3.5 seconds left reads 00:00:03: whole seconds only.
  setBanner({.join = "1", .step = "1", .joinLeft = 3.5});
  auto screen = openContest();
  ASSERT_TRUE(screen->lbTime());
  EXPECT_EQ(screen->lbTime()->text(), "00:00:03");
  run(1);
  EXPECT_EQ(screen->lbTime()->text(), "00:00:02");
  // Five more seconds would reach −3, but the display stops at zero.
  run(5);
  EXPECT_EQ(screen->lbTime()->text(), "00:00:00");  // not counting up again
  snapshot("contest_entry.png");

  // A reload that reports voting moves the countdown to lbCount; the rank stays.
  setBanner({.join = "1", .step = "2", .voteLeft = 10.5});
  reload(screen);
  EXPECT_EQ(screen->lbTime()->text(), "3");
  EXPECT_EQ(screen->lbCount()->text(), "00:00:10");
  run(2);
  EXPECT_EQ(screen->lbCount()->text(), "00:00:08");
  EXPECT_EQ(screen->lbTime()->text(), "3");

  // A banner reply without pages keeps the header but stops the countdown.
  set(bannerBody, R"({"status":0,"banner":{"data":[]}})");
  reload(screen);
  EXPECT_EQ(screen->topData().size(), 2u);
  EXPECT_FALSE(screen->isTimerRunning());
  run(2);
  EXPECT_EQ(screen->lbCount()->text(), "00:00:08");

  // Away from the screen the timer is off, and back on when it shows again.
  setBanner({.join = "1", .step = "2", .voteLeft = 10.5});
  reload(screen);
  ASSERT_TRUE(screen->isTimerRunning());
  // Covering the screen with another controller stops the timer, and popping back restarts it.
  nav->pushViewController(pf::ViewController::create(), false);
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_FALSE(screen->isTimerRunning());
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_TRUE(screen->isTimerRunning());

  // Leaving by the back button: the timer goes and does not keep the screen alive.
  std::weak_ptr<VotingController> weak = screen;
  ASSERT_TRUE(window->tapView(screen->navigationItem().leftBarButtonItem()->customView()));
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_FALSE(screen->isTimerRunning());
  EXPECT_NE(nav->topViewController(), screen);
  screen.reset();
  run(2);
  settle();
  EXPECT_TRUE(weak.expired());
}

TEST_F(VotingScreensTest, AVoteLowersTheCountLeftAndReportsIt) {
  auto screen = openContest();
  auto cell = row(screen, 0);
  struct Row {
    int before, after;
    const char* hud;
  } rows[] = {{3, 2, "投票成功，今天剩余2票"}, {0, 0, "投票成功，今天剩余0票"}, {-2, -2, "投票成功，今天剩余0票"}};
  for (const auto& r : rows) {
    app->intCount = r.before;
    pf::Hud::hideAllInView(window, false);
    // Row 0's right tile is entry 2.
    ASSERT_TRUE(window->tapView(cell->btnSecond->btnTou));
    settle();
    EXPECT_EQ(app->intCount, r.after);
    EXPECT_EQ(hudText(), r.hud);
  }
  const auto vote = requestsTo(kVotePath).at(0);
  EXPECT_EQ(vote.queryValue("mid"), "310023");  // entry 2, a digit each side
  EXPECT_EQ(vote.queryValue("uid"), "7");
  EXPECT_EQ(vote.queryValue("appname"), "rovavozove");
  // The list keeps its counts.
  EXPECT_EQ(screen->listData()[1]->ticket, "6");

  // Refusals: another account holds the session (the alert leads to the sign-in), or a reason.
  set(voteBody, R"({"status":-5})");
  app->intCount = 3;
  pf::Hud::hideAllInView(window, false);
  ASSERT_TRUE(window->tapView(cell->btnFirst->btnTou));
  settle();
  EXPECT_EQ(app->intCount, 3);
  auto alerts = pf::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "操作失败，该帐号已在别处登录，如需继续，请重新登录");
  alerts[0]->tapButtonAtIndex(1);
  EXPECT_EQ(logins, 1);
  set(voteBody, R"({"status":3,"desc":"今天的票用完了"})");
  pf::Hud::hideAllInView(window, false);
  ASSERT_TRUE(window->tapView(cell->btnFirst->btnTou));
  settle();
  EXPECT_EQ(hudText(), "今天的票用完了");
  EXPECT_EQ(app->intCount, 3);
  // A reply that is no answer is not counted as a vote.
  set(voteBody, "<html>busy</html>");
  pf::Hud::hideAllInView(window, false);
  ASSERT_TRUE(window->tapView(cell->btnFirst->btnTou));
  settle();
  EXPECT_EQ(app->intCount, 3);
}

TEST_F(VotingScreensTest, JoiningTakesAPictureAndSendsItWithTheContestId) {
  // The still file stands for a photo from the camera. setStillPath points the camera at it, and
  // handOver posts the same notification the camera flow sends.
  const std::string still = homePath() + "/still.jpg";
  ASSERT_TRUE(pf::files::writeAtomic(still, pf::Image::create(60, 80, 1.0, pf::Color::fromRGBA(0.2, 0.5, 0.8, 1))->encodeJPEG(0.9)).ok());
  CameraViewController::setStillPath(still);
  const auto handOver = [&] {
    pf::NotificationCenter::shared().post(
        "kVotingUpload", nullptr,
        pf::Value::dict({{"object", pf::Value::dict({{"photoPath", still}, {"timeStamp", "1"}})}}));
  };

  // A stray hand-over to a contest screen without a banner page sends nothing.
  set(bannerBody, R"({"status":0,"banner":{"data":[]}})");
  auto bare = openContest();
  ASSERT_TRUE(bare->topData().empty());
  handOver();
  settle();
  EXPECT_TRUE(requestsTo(kUploadPath).empty());

  setBanner({.join = "0", .step = "1"});
  auto screen = openContest();
  ASSERT_TRUE(screen->btnJoin());
  // Kept to prove that an accepted upload reloads the banner exactly once.
  const std::size_t banners = requestsTo(kBannerPath).size();

  ASSERT_TRUE(window->tapView(screen->btnJoin()));
  run(1);
  auto presented = std::dynamic_pointer_cast<pf::NavigationController>(presentedOver(screen));
  ASSERT_TRUE(presented);
  auto camera = std::dynamic_pointer_cast<CameraViewController>(presented->topViewController());
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->cameraType(), CameraTypePost);
  // Voting mode is on from the join tap while the camera is open, and it goes off as soon as Send
  // is tapped.
  EXPECT_TRUE(app->mainController()->isVoting());

  ASSERT_TRUE(camtest::shoot(*window, camera));
  ASSERT_TRUE(camera->originalImage());
  ASSERT_TRUE(window->tapView(camera->useButton()));
  run(1);
  auto post = std::dynamic_pointer_cast<UploadViewController>(presented->topViewController());
  ASSERT_TRUE(post);
  // The banner is set before sending so that the reload after the upload reads the under-review
  // state.
  setBanner({.join = "2", .step = "1"});
  ASSERT_TRUE(window->tapView(post->sendButton()));
  EXPECT_FALSE(app->mainController()->isVoting());
  // The join button is disabled while the upload is in flight.
  EXPECT_FALSE(screen->btnJoin()->isEnabled());
  run(1);
  EXPECT_FALSE(presentedOver(screen));
  settle();

  const auto upload = requestsTo(kUploadPath).at(0);
  EXPECT_EQ(upload.queryValue("uid"), "7");
  ASSERT_TRUE(upload.part("tsid"));
  EXPECT_EQ(upload.part("tsid")->data, "88");
  ASSERT_TRUE(upload.part("photo_file"));
  // The upload is multipart: the contest tsid "88" and the photo travel as parts, and only uid is
  // in the query.
  EXPECT_GT(upload.part("photo_file")->data.size(), 100u);
  // Accepted: the header comes back with the entry under review.
  EXPECT_EQ(requestsTo(kBannerPath).size(), banners + 1);
  EXPECT_EQ(hudText(), "上传成功，正在审核中...");
  EXPECT_EQ(screen->headView()->frame().height(), 303);
  // Under review there is no change button, matching the "under review" row of the state table.
  EXPECT_FALSE(screen->btnChange());
  EXPECT_EQ(screen->thumbail()->subviews().back()->frame(), pf::Rect(51, 3, 46, 46));

  // A refused upload gives the buttons back.
  setBanner({.join = "3", .step = "1"});
  reload(screen);
  set(uploadBody, R"({"status":2,"desc":"图片不合格"})");
  // Posted straight to the screen in the rejected state. btnChange is disabled until the reply,
  // and the refusal enables it again and shows the desc.
  handOver();
  EXPECT_FALSE(screen->btnChange()->isEnabled());
  settle();
  EXPECT_TRUE(screen->btnChange()->isEnabled());
  EXPECT_EQ(hudText(), "图片不合格");
  // Two uploads in all: the one from the join flow and this refused one. The stray hand-over to
  // the bare screen sent none.
  EXPECT_EQ(requestsTo(kUploadPath).size(), 2u);

  // Closing the camera instead: voting mode goes off when the contest shows again.
  pf::Hud::hideAllInView(window, false);
  ASSERT_TRUE(window->tapView(screen->btnChange()));
  run(1);
  auto again = std::dynamic_pointer_cast<pf::NavigationController>(presentedOver(screen));
  ASSERT_TRUE(again);
  EXPECT_TRUE(app->mainController()->isVoting());
  auto closing = std::dynamic_pointer_cast<CameraViewController>(again->topViewController());
  ASSERT_TRUE(closing);
  // Closing the camera without sending must also turn voting mode off once the contest shows
  // again.
  ASSERT_TRUE(window->tapView(closing->closeButton()));
  run(1);
  EXPECT_FALSE(presentedOver(screen));
  EXPECT_FALSE(app->mainController()->isVoting());
}

TEST_F(VotingScreensTest, QuittingAsksFirstAndSendsTheEntryAndContest) {
  setBanner({.join = "1", .step = "1"});
  auto screen = openContest();
  ASSERT_TRUE(window->tapView(screen->btnBack()));
  auto alerts = pf::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "确定退出活动吗？");
  // Button index 0 cancels, and no quit request goes out; index 1 below confirms.
  alerts[0]->tapButtonAtIndex(0);
  settle();
  EXPECT_TRUE(requestsTo(kQuitPath).empty());
  ASSERT_TRUE(window->tapView(screen->btnBack()));
  // The banner is set before confirming so that the reload after quitting shows the no-entry
  // entry-phase header: 188 high, with the join button.
  setBanner({.join = "0", .step = "1"});
  pf::AlertView::visibleAlerts().at(0)->tapButtonAtIndex(1);
  settle();
  const auto quit = requestsTo(kQuitPath).at(0);
  EXPECT_EQ(quit.queryValue("uid"), "7");
  EXPECT_EQ(quit.queryValue("mid"), "555");
  EXPECT_EQ(quit.queryValue("tsid"), "88");
  // Two banner requests: one from opening the screen and one from the reload after quitting.
  EXPECT_EQ(requestsTo(kBannerPath).size(), 2u);
  EXPECT_EQ(screen->headView()->frame().height(), 188);
  EXPECT_TRUE(screen->btnJoin());
}

TEST_F(VotingScreensTest, ASignedOutStrangerReloadsAfterSigningIn) {
  LoginManage::instance()->clearSession();
  setBanner({.stranger = "1", .join = "0", .step = "1"});
  auto screen = openContest();
  // The count request goes out only with a session.
  EXPECT_TRUE(requestsTo(kCountPath).empty());  // only signed in
  // Signed out, the join button calls the login action and presents no camera.
  ASSERT_TRUE(window->tapView(screen->btnJoin()));
  EXPECT_EQ(logins, 1);
  EXPECT_FALSE(presentedOver(screen));
  LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
  // The screen was marked as a stranger, so the sign-in notification reloads it. Touches are off
  // from the notification until the reload ends.
  pf::NotificationCenter::shared().post("SUCCESFORLOGIN", nullptr);
  EXPECT_FALSE(screen->view()->isUserInteractionEnabled());
  settle();
  EXPECT_EQ(requestsTo(kBannerPath).size(), 2u);
  EXPECT_EQ(requestsTo(kCountPath).size(), 1u);
  EXPECT_TRUE(screen->view()->isUserInteractionEnabled());

  // Not marked as stranger: the sign-in brings no reload.
  LoginManage::instance()->clearSession();
  setBanner({.join = "0", .step = "1"});
  reload(screen);
  ASSERT_TRUE(window->tapView(screen->btnJoin()));
  EXPECT_EQ(logins, 2);
  const auto banners = requestsTo(kBannerPath).size();
  LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
  pf::NotificationCenter::shared().post("SUCCESFORLOGIN", nullptr);
  settle();
  EXPECT_EQ(requestsTo(kBannerPath).size(), banners);

  // Signed out, a tile only asks for the sign-in.
  LoginManage::instance()->clearSession();
  // Signed out, a tile calls the login action and pushes nothing.
  ASSERT_TRUE(window->tapView(row(screen, 0)->btnFirst));
  EXPECT_EQ(logins, 3);
  EXPECT_EQ(top(), screen);
}

TEST_F(VotingScreensTest, AnEntryOpensInThePagerWhichAsksForTheListAgain) {
  auto screen = openContest();
  // Row 1's left tile is entry 3, index 2 in the list.
  ASSERT_TRUE(window->tapView(row(screen, 1)->btnFirst));
  auto pager = std::dynamic_pointer_cast<ImagesBrowser>(top());
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->currentPageIndex(), 2);
  EXPECT_EQ(pager->flagFrom(), 2);
  ASSERT_EQ(pager->datasource().size(), 5u);
  EXPECT_EQ(pager->imageDetailEntity()->mid, "1003");
  EXPECT_EQ(pager->imageDetailEntity()->width, "600");
  EXPECT_EQ(pager->imageDetailEntity()->pictureId, "e3");
  EXPECT_EQ(pager->imageDetailEntity()->portraitId, "e3");
  EXPECT_EQ(pager->imageDetailEntity()->nickname, "选手3");
  // The contest screen is the pager's cycle delegate while the pager shows, and backPush clears
  // that link.
  EXPECT_EQ(screen->cycleDelgate(), pager);
  settle();

  set(listBody, listReply(8));
  const auto lists = requestsTo(kListPath).size();
  // Page 4 is the last of the five; showing it makes one more list request, and both the screen
  // and the pager take the eight entries.
  pager->showPage(4);
  settle();
  ASSERT_EQ(requestsTo(kListPath).size(), lists + 1);
  EXPECT_EQ(screen->listData().size(), 8u);
  EXPECT_EQ(pager->datasource().size(), 8u);
  EXPECT_FALSE(pager->isWaitingForMore());

  pager->backPush();
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_FALSE(screen->cycleDelgate());
}

TEST_F(VotingScreensTest, BannerPagesOpenPastRankingsWhichPageBy60) {
  std::string first;
  // A full first page of 60, keyed by startid "-1", the start of the first request. The next page
  // is keyed by the last mid, 3059.
  for (int i = 0; i < 60; ++i) first += (i ? "," : "") + ranked(i);
  rankPages["-1"] = R"({"status":0,"data":[)" + first + "]}";
  rankPages["3059"] = rankReply(60, 7);
  auto screen = openContest();
  ASSERT_EQ(screen->topData().size(), 2u);
  // Selecting banner page 0 opens the ranking for that page's tsid "40".
  screen->cycleView_didSelectAtIndex(*screen->topBanner(), 0);
  auto rank = std::dynamic_pointer_cast<VotingRankController>(top());
  ASSERT_TRUE(rank);
  EXPECT_EQ(rank->votingID(), "40");
  settle();
  auto page = requestsTo(kRankPath).at(0);
  EXPECT_EQ(page.queryValue("tsid"), "40");
  // reqno 60 is the ranking's page size.
  EXPECT_EQ(page.queryValue("reqno"), "60");
  EXPECT_EQ(page.queryValue("startid"), "-1");
  // The title comes from the entries' title field.
  EXPECT_EQ(nav->lTitle()->text(), "春季赛");
  ASSERT_EQ(rank->entries().size(), 60u);
  EXPECT_EQ(requestsTo(kRankPath).size(), 1u);  // 20 rows: none within 15 of the end yet

  window->layoutIfNeeded();
  auto top0 = std::dynamic_pointer_cast<KLVotingRank>(rank->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(top0 && top0->isTop());
  EXPECT_EQ(top0->btnFirst->lbTou->text(), "900");
  EXPECT_EQ(top0->btnFirst->lbNick->text(), "冠0");
  EXPECT_EQ(top0->btnFirst->btnRank->currentTitle(), "1");
  // The winner tile asks for a 620×400 picture, and places 2 and 3 ask for 304×240.
  EXPECT_NE(WebCache::wantedURL(top0->btnFirst.get()).find("b620_400"), std::string::npos);
  EXPECT_NE(WebCache::wantedURL(top0->btnSecond.get()).find("b304_240"), std::string::npos);
  snapshot("contest_ranking.png");

  // Near the end the next 60 are asked for after the last mid.
  rank->listView()->setContentOffset({0, rank->listView()->rectForRowAtIndexPath({0, 8}).y()});
  window->layoutIfNeeded();
  run(0);
  settle();
  ASSERT_GE(requestsTo(kRankPath).size(), 2u);
  EXPECT_EQ(requestsTo(kRankPath)[1].queryValue("startid"), "3059");
  EXPECT_EQ(rank->entries().size(), 67u);

  // A tile opens the picture's page; signed out it asks for the sign-in.
  rank->listView()->setContentOffset({0, 0});
  window->layoutIfNeeded();
  top0 = std::dynamic_pointer_cast<KLVotingRank>(rank->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(top0);
  pf::Hud::hideAllInView(window, false);
  // The top row's middle tile is place 2, ranked(1): mid 3001, picture "r1".
  ASSERT_TRUE(window->tapView(top0->btnSecond));
  auto detail = std::dynamic_pointer_cast<KLImageReplyViewController>(top());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->imageDetailEntity()->mid, "3001");
  EXPECT_EQ(detail->imageDetailEntity()->pictureId, "r1");
  EXPECT_EQ(detail->flagFrom(), 1);
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  LoginManage::instance()->clearSession();
  settle();
  pf::Hud::hideAllInView(window, false);
  // Signed out, a tile calls the login action and leaves the ranking on top.
  ASSERT_TRUE(window->tapView(top0->btnThird));
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(top(), rank);
}

TEST_F(VotingScreensTest, SevenRankedEntriesFillThreeRowsAndOnePageBannersDoNothing) {
  rankPages["-1"] = rankReply(0, 7);
  State one;
  // With a single banner page, selecting page 0 pushes nothing.
  one.pages = 1;
  setBanner(one);
  auto screen = openContest();
  screen->cycleView_didSelectAtIndex(*screen->topBanner(), 0);
  EXPECT_EQ(top(), screen);

  // Pushed by hand with tsid "41", whose startid "-1" page holds 7 entries.
  auto rank = VotingRankController::init();
  rank->setVotingID("41");
  nav->pushViewController(rank, false);
  run(pf::NavigationController::kTransitionDuration);
  settle();
  ASSERT_EQ(rank->listView()->numberOfRowsInSection(0), 3);
  window->layoutIfNeeded();
  int visible[3] = {0, 0, 0};
  for (int r = 0; r < 3; ++r) {
    auto cell = std::dynamic_pointer_cast<KLVotingRank>(rank->listView()->cellForRowAtIndexPath({0, r}));
    ASSERT_TRUE(cell);
    for (int t = 1; t <= 3; ++t) visible[r] += cell->tileWithTag(t)->isHidden() ? 0 : 1;
  }
  EXPECT_EQ(visible[0], 3);
  EXPECT_EQ(visible[1], 3);
  // 7 entries fill 3 + 3 + 1 tiles, so row 2 shows one tile and hides tags 2 and 3.
  EXPECT_EQ(visible[2], 1);

  // The introduction: the server's page.
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  ASSERT_TRUE(screen->btnRight());
  EXPECT_EQ(screen->btnRight()->currentTitle(), "活动介绍");
  ASSERT_TRUE(window->tapView(screen->btnRight()));
  auto help = std::dynamic_pointer_cast<HelpController>(top());
  ASSERT_TRUE(help);
  ASSERT_FALSE(help->webView()->requestedURLs().empty());
  // The web view must load the help URL the command builder gives.
  EXPECT_EQ(help->webView()->requestedURLs()[0], Command::votingHelp());
  EXPECT_NE(help->webView()->requestedURLs()[0].find("photos/LOGIC/talentshow/intro2.php?"), std::string::npos);
  EXPECT_EQ(nav->lTitle()->text(), "活动介绍");
  EXPECT_FALSE(screen->btnRight());  // taken off the bar while the page shows
}

TEST_F(VotingScreensTest, ServerFaultsOnBannerAndListLeaveAUsableScreen) {
  struct Fault {
    const char* name;
    kltest::Fault fault;
    std::string body;
  } faults[] = {
      {"cut off", kltest::Fault{.drop = true}, ""},
      {"-5 with a 500 and entries", kltest::Fault{.status500 = true}, R"({"status":-5,"data":[)" + entry(9) + "]}"},
      {"half a body", kltest::Fault{.truncate = true}, ""},
      {"not JSON", {}, "<html>maintenance</html>"},
  };
  // Each fault is tried on the banner path and then on the list path, four faults each.
  for (const char* path : {kBannerPath, kListPath}) {
    for (const auto& f : faults) {
      SCOPED_TRACE(std::string(path) + " " + f.name);
      server.fault("*", path, f.fault);
      // The body to put back after a fault that replaced it.
      const std::string keep = path == std::string(kBannerPath) ? bannerBody : listBody;
      if (!f.body.empty()) set(path == std::string(kBannerPath) ? bannerBody : listBody, f.body);
      auto screen = openContest();
      // The list is still asked for, the empty list says so, and the screen takes touches.
      EXPECT_EQ(requestsTo(kListPath).empty(), false);
      if (path == std::string(kListPath)) {
        EXPECT_TRUE(screen->listData().empty());
        EXPECT_FALSE(hudText().empty());  // the failure says so
      } else {
        EXPECT_TRUE(screen->topData().empty());
        EXPECT_EQ(screen->listData().size(), 5u);
      }
      EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
      // refresh() is false, so a failed load leaves no refresh running.
      EXPECT_FALSE(screen->refresh());
      // -5 on the list offers the sign-in again; the banner's status is not read.
      const bool minus5 = f.body.find("-5") != std::string::npos && path == std::string(kListPath);
      EXPECT_EQ(pf::AlertView::visibleAlerts().size(), minus5 ? 1u : 0u);
      pf::AlertView::dismissAll();
      // The fault and body are reset and requests cleared, so the next round counts only its own
      // requests.
      server.fault("*", path, {});
      if (!f.body.empty()) set(path == std::string(kBannerPath) ? bannerBody : listBody, keep);
      server.clearRequests();
      pf::Hud::hideAllInView(window, false);
    }
  }
  // A 500 that carries the banner and the list is read like a 200.
  server.fault("*", kBannerPath, kltest::Fault{.status500 = true});
  server.fault("*", kListPath, kltest::Fault{.status500 = true});
  auto read = openContest();
  EXPECT_FALSE(read->topData().empty());
  EXPECT_EQ(read->listData().size(), 5u);
  server.fault("*", kBannerPath, {});
  server.fault("*", kListPath, {});
  // An empty first list says so; an empty list after a full one keeps the entries.
  set(listBody, R"({"status":0,"data":[]})");
  auto empty = openContest();
  // An empty first list shows the "pull to refresh" message in the HUD.
  EXPECT_EQ(hudText(), "没有找到美女呦，下拉刷新试试");
  set(listBody, listReply(5));
  auto screen = openContest();
  set(listBody, R"({"status":0,"data":[]})");
  // An empty list after a full one keeps the five entries already shown.
  reload(screen);
  EXPECT_EQ(screen->listData().size(), 5u);
  // A -5 that carries entries is no list either: the entries shown stay.
  set(listBody, R"({"status":-5,"data":[)" + entry(9) + "," + entry(10) + "]}");
  reload(screen);
  EXPECT_EQ(pf::AlertView::visibleAlerts().size(), 1u);
  pf::AlertView::dismissAll();
  ASSERT_EQ(screen->listData().size(), 5u);
  EXPECT_EQ(screen->listData()[0]->mid, "1001");
}

}  // namespace
