// The ranking home, a person ranking and the hot grid as a user meets them, against the fixture
// server: the cached home after a failure, the banner and strips and what their taps open, lazy
// tile pictures, paging with its thresholds and its end, kisses, and the server's faults.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "app/AppImages.h"
#include "platform/gfx/text.h"
#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "camera/KLPlayButton.h"
#include "common/Fluorescence.h"
#include "common/WebCache.h"
#include "detail/ImagesBrowser.h"
#include "feeds/FeedSupport.h"
#include "feeds/HotViewController.h"
#include "feeds/KLRankEntity.h"
#include "feeds/KLRankViewController.h"
#include "feeds/NQCycleScrollView.h"
#include "feeds/PictureWallController.h"
#include "feeds/RankViewController.h"
#include "feeds/VotingController.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "model/FansEntity.h"
#include "model/ImageDetailEntity.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/ui/hud.h"
#include "platform/ui/screen.h"
#include "profile/ProfileViewController.h"

namespace {

using apptest::reply;

// The three endpoints the fixture server answers: the ranking home, the list pages and the kisses.
constexpr char kMainPath[] = "/photos/LOGIC/toplist/get_main2.php";
constexpr char kListPath[] = "/photos/LOGIC/toplist/get2.php";
constexpr char kKissPath[] = "/photos/LOGIC/message/add_kiss.php";

// A person element whose fields all follow uid: head "h<uid>", 12 kisses, ranking uid and title
// uid % 4. So uids 1 to 3 get titles 1 to 3, and uid 4 gets title 0.
std::string person(int uid) {
  return R"({"uid":")" + std::to_string(uid) + R"(","head":"h)" + std::to_string(uid) + R"(","nick_name":"美)" +
         std::to_string(uid) + R"(","photo_count":"3","kiss_count":"12","title":")" + std::to_string(uid % 4) +
         R"(","ranking":")" + std::to_string(uid) + R"(","pmi_enable":"1"})";
}
// A 600 x 800 picture with sign "p<mid>". voice_dur is mid % 2 * 7, so odd mids carry a clip of 7
// and even mids none; this decides the play button and where the place label sits.
std::string picture(int mid, const std::string& kiss = "5", const std::string& uid = "100") {
  return R"({"mid":")" + std::to_string(mid) + R"(","uid":")" + uid + R"(","nick_name":"小鹿","width":"600","height":"800",)"
         R"("image_contsign":"p)" + std::to_string(mid) + R"(","kiss_count":")" + kiss +
         R"(","voice_dur":")" + std::to_string(mid % 2 * 7) + R"(","voice_contsign":"v1","district":"北京"})";
}
// Joins count elements, starting at first, with commas; for example, many(1, 3, person) gives
// persons 1, 2 and 3, ready to sit inside "[...]".
std::string many(int first, int count, std::string (*one)(int)) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + one(first + i);
  return out;
}
// picture has default arguments, which a plain function pointer cannot carry, so many gets this
// one-argument form instead.
std::string pictureOf(int mid) { return picture(mid); }

// The banner has four items, and "nothing" is dropped, leaving three. The list has a four-person
// strip, a twelve-tile picture strip with 300 x 200 tiles, a "list" strip with one city tile, and
// an empty category that the home leaves out.
std::string homeReply(const std::string& bannerType = "user") {
  std::string tiles;
  for (int i = 0; i < 12; ++i)
    tiles += std::string(i ? "," : "") + R"({"mid":")" + std::to_string(500 + i) +
             R"(","width":"300","height":"200","image_contsign":"t)" + std::to_string(i) + R"("})";
  return R"({"status":"0","banner":{"data":[)"
         R"({"type":")" + bannerType + R"(","name":"人气榜","reqtype":"pop","pic":[{"contsign":"b1","width":"620","height":"420"}],"data":[{"uid":"9","head":"h9"}]},)"
         R"({"type":"chatroom","pic":[{"contsign":"b2","width":"620","height":"420"}],"data":[{"uid":"31","nick_name":"主播","head":"h31"}]},)"
         R"({"type":"voting","tsid":"3","pic":{"contsign":"b3","width":"620","height":"1400"}},)"
         R"({"type":"nothing"}]},)"
         R"("list":[{"type":"user","name":"魅力榜","reqtype":"charm","icon":{"contsign":"i1","width":"150","height":"150"},"data":[)" +
         many(1, 4, person) +
         R"(]},{"type":"pic","name":"热图","reqtype":"hot","icon":{"contsign":"i2","width":"150","height":"150"},"data":[)" +
         tiles +
         R"(]},{"type":"list","name":"城市","icon":{"contsign":"i3"},"data":[{"name":"北京榜","type":"pic","reqtype":"bj","icon":{"contsign":"c1","width":"100","height":"100"}}]},)"
         R"({"type":"user","name":"空","data":[]}]})";
}

// first answers whether a tab switch is a first click. Once it is set to false, the next switch
// acts as a second tap and refreshes.
class Home : public QRVHomePage, public PictureWallHomePage {
 public:
  std::shared_ptr<pf::View> topBar() const override { return nullptr; }
  bool firstClick() const override { return first; }
  bool first = true;
};

class RankScreensTest : public apptest::AppTest {
 protected:
  // The empty-reply counters are shared by all screens of a class, so they are reset here;
  // otherwise a test could start with paging already half stopped.
  void SetUp() override {
    KLRankViewController::resetEmptyReplyCount();
    HotViewController::resetEmptyReplyCount();
    // Sign-in prompts are counted rather than shown.
    PictureWallController::setLoginAction([this] { ++logins; });
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    // Bodies are read under the mutex because the server answers on its own thread while the test
    // may change them.
    server.route("POST", kMainPath, [this](const kltest::RecordedRequest&) {
      std::lock_guard<std::mutex> lock(mutex);
      return reply(200, mainBody);
    });
    server.route("POST", kListPath, [this](const kltest::RecordedRequest& r) {
      std::lock_guard<std::mutex> lock(mutex);
      // Pages are keyed by startid. Any start that was not set gets an empty page, which is how
      // paging reaches its end.
      auto it = pages.find(r.queryValue("startid"));
      return reply(200, it == pages.end() ? R"({"status":0,"data":[]})" : it->second);
    });
    server.route("POST", kKissPath, reply(200, R"({"status":0})"));
    // Every resized picture is the same 150 x 150 PNG, so any tile or banner picture that is asked
    // for will load.
    server.route("*", "/resize.php", reply(200, apptest::pngOf(150, 150, pf::Color::fromRGBA(0.8, 0.4, 0.5, 1)), "image/png"));
    makeWindow();
  }
  void TearDown() override {
    AppTest::TearDown();
    // The login action captures this fixture, so it is cleared after the base teardown.
    PictureWallController::setLoginAction(nullptr);
  }
  void setMain(std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    mainBody = std::move(body);
  }
  void setPage(const std::string& start, std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    pages[start] = std::move(body);
  }
  // With first still true, switchTabBar makes the first home request.
  std::shared_ptr<RankViewController> openHome() {
    auto rank = RankViewController::init();
    rank->setHomeController(home);
    nav = KLNavigationController::initWithRootViewController(rank);
    window->setRootViewController(nav);
    run(0);
    rank->switchTabBar();
    return rank;
  }
  template <class T>
  std::shared_ptr<T> open(std::shared_ptr<T> screen) {
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    nav->pushViewController(screen, false);
    run(pf::NavigationController::kTransitionDuration);
    return screen;
  }
  std::shared_ptr<pf::ViewController> top() {
    run(pf::NavigationController::kTransitionDuration);
    return nav->topViewController();
  }
  void back() {
    nav->popViewControllerAnimated(false);
    run(pf::NavigationController::kTransitionDuration);
  }
  void scrollTo(const std::shared_ptr<pf::TableView>& table, int row) {
    // Scrolls the row's top into view so the table builds that row's cell.
    table->setContentOffset({0, table->rectForRowAtIndexPath({0, row}).y()});
    window->layoutIfNeeded();
    run(0);
  }
  void savePng(const std::string& name) {
    window->layoutIfNeeded();
    // Takes a snapshot at scale 2, writes it atomically under the app home and hands it to
    // keepSnapshot.
    auto png = window->snapshot(2.0)->encodePNG();
    ASSERT_FALSE(png.empty());
    ASSERT_TRUE(pf::files::writeAtomic(homePath() + "/" + name, png).ok());
    kltest::keepSnapshot(name, png);
  }

  std::shared_ptr<Home> home = std::make_shared<Home>();
  std::shared_ptr<KLNavigationController> nav;
  int logins = 0;
  std::mutex mutex;
  std::string mainBody = homeReply();
  std::map<std::string, std::string> pages;
};

TEST_F(RankScreensTest, TheHomeShowsBannerAndStripsAndLoadsTilePicturesAsTheStripMoves) {
  auto rank = openHome();
  // Three strips: the people, the pictures and the list tiles. The empty category makes none.
  ASSERT_TRUE(kltest::runUntil([&] { return rank->listControllers().size() == 3; }));
  auto r = requestsTo(kMainPath).at(0);
  // The home request carries ts=1 and the session's token.
  EXPECT_EQ(r.queryValue("ts"), "1");
  EXPECT_EQ(r.formValue("token"), "tok");
  // Three banner items kept ("nothing" is dropped); the empty category is left out.
  ASSERT_EQ(rank->topData().size(), 3u);
  ASSERT_TRUE(rank->banner());
  EXPECT_EQ(rank->banner()->frame().height(), 220);  // a 320 x 568 screen is tall
  // For a 620 x 420 picture the banner size is b620_420, with a cut at zero that covers the whole
  // picture. rfind at 0 checks only the beginning of the string.
  EXPECT_EQ(rank->bannerSize(*rank->topData()[0]).rfind("b620_420&cut_x=0.000000&cut_y=0.000000&cut_w=620.000000&cut_h=420.000000", 0), 0u);
  EXPECT_EQ(rank->listControllers()[1]->listData().size(), 12u);

  // Title tile and tiles 1 to 5 ask for their pictures at once, 150 x 150; the rest wait.
  auto strip = rank->listControllers()[1];
  EXPECT_NE(WebCache::wantedURL(strip->btnTitle().get()), "");
  // Of the twelve tiles, 1 to 5 ask for their picture at once, and 6 to 12 wait until the strip
  // moves.
  for (int tag = 1; tag <= 12; ++tag) EXPECT_EQ(WebCache::wantedURL(strip->tile(tag).get()).empty(), tag > 5) << tag;
  EXPECT_NE(WebCache::wantedURL(strip->tile(1).get()).find("size=b150_150&cut"), std::string::npos);
  EXPECT_NE(WebCache::wantedURL(rank->listControllers()[0]->tile(1).get()).find("size=b150_150&"), std::string::npos);
  strip->listView()->setContentOffset({100, 0});
  EXPECT_TRUE(WebCache::wantedURL(strip->tile(6).get()).empty());  // less than 155 points moved
  // At 155 points, tiles 6 to 11 ask for their pictures; tile 12 still waits.
  strip->listView()->setContentOffset({155, 0});
  for (int tag = 6; tag <= 11; ++tag) EXPECT_FALSE(WebCache::wantedURL(strip->tile(tag).get()).empty()) << tag;
  EXPECT_TRUE(WebCache::wantedURL(strip->tile(12).get()).empty());
  settle();

  // Switching back from another tab asks for nothing; a second tap on the tab refreshes.
  rank->switchTabBar();
  settle();
  EXPECT_EQ(requestsTo(kMainPath).size(), 1u);
  // Now the switch is a second tap on the tab, and it refreshes the home.
  home->first = false;
  rank->switchTabBar();
  ASSERT_TRUE(waitForRequests(kMainPath, 2));
  ASSERT_TRUE(kltest::runUntil([&] { return !rank->refresh(); }));

  run(3);
  window->layoutIfNeeded();
  rank->listView()->setContentOffset({0, 0});
  savePng("rank_home.png");
}

TEST_F(RankScreensTest, BannerTurnsOverSeenPicturesSendNoRequestAndDecodeNothingAgain) {
  // Four pages: two with a square, the contest, and a ranking list that names no picture.
  std::string body = homeReply();
  // The dropped "nothing" item becomes a list item with tsid 1, so the banner has four pages. Its
  // picture array leaves it with the "0,0" sign.
  const std::string nothing = R"({"type":"nothing"})";
  body.replace(body.find(nothing), nothing.size(),
               R"({"type":"list","tsid":"1","name":"城市榜","reqtype":"city","pic":[{"contsign":"b4"}],"data":[]})");
  setMain(body);
  auto rank = openHome();
  ASSERT_TRUE(kltest::runUntil([&] { return rank->listControllers().size() == 3; }));
  auto banner = rank->banner();
  ASSERT_TRUE(banner);
  ASSERT_EQ(banner->numberOfPages(), 4);
  // The banner's pictures, apart from the strips' tiles.
  auto pictures = [&] {
    std::size_t n = 0;
    for (const auto& r : requestsTo("/resize.php"))
      for (const char* id : {"u=b", "u=h9&", "u=h31&"}) n += r.target.find(id) != std::string::npos;
    return n;
  };
  // What the middle page shows: its picture and its square's.
  using Shown = std::pair<const pf::Image*, const pf::Image*>;
  // Index 1 of curViews is the page that is showing. The square's image counts only while the
  // square is visible.
  auto shown = [&] {
    auto page = banner->curViews().at(1);
    auto square = page->viewWithTag(NQCycleScrollView::kSquareTag);
    auto squareImage = std::static_pointer_cast<pf::Button>(square)->backgroundImageForState(pf::ControlState::Normal);
    return Shown{page->backgroundImageForState(pf::ControlState::Normal).get(),
                 square->isHidden() ? nullptr : squareImage.get()};
  };
  settle();
  std::map<int, Shown> firstRound;
  // Each six-second run turns one page, so four distinct pages in the map prove one full round.
  for (int turn = 0; turn < 4; ++turn) {
    run(6);
    settle();
    firstRound[banner->currentPage()] = shown();
  }
  ASSERT_EQ(firstRound.size(), 4u);
  // The user and chatroom pages show both a picture and a square; the contest page shows only its
  // picture.
  for (int i : {0, 1}) EXPECT_TRUE(firstRound[i].first && firstRound[i].second) << i;
  EXPECT_TRUE(firstRound[2].first);
  EXPECT_EQ(firstRound[3], Shown(nullptr, nullptr));  // grey, asked for nothing
  // No resize request carries the "0,0" sign, which appears percent-encoded in the target.
  for (const auto& r : requestsTo("/resize.php")) EXPECT_EQ(r.target.find("u=0%2C0"), std::string::npos) << r.target;
  const auto seen = pictures();
  EXPECT_EQ(seen, 5u);  // b1, h9, b2, h31, b3: each once

  // The second round over the same pictures: not one request, and the very pictures decoded the
  // first time.
  for (int turn = 0; turn < 8; ++turn) {
    run(6);
    settle();
    // Compared by pointer, so each page must show the very image objects decoded in the first
    // round.
    EXPECT_EQ(shown(), firstRound[banner->currentPage()]) << banner->currentPage();
  }
  EXPECT_EQ(pictures(), seen);
}

TEST_F(RankScreensTest, AfterAFailureTheStoredHomeShowsWithTheNetworkMessageAndARefusalChangesNothing) {
  {
    // A first home that loads stores its reply for the home opened next.
    auto first = openHome();
    ASSERT_TRUE(kltest::runUntil([&] { return first->listControllers().size() == 3; }));
    settle();
  }
  // The connection is dropped, so the second home falls back on the stored reply and shows the
  // network message.
  server.fault("POST", kMainPath, kltest::Fault{.drop = true});
  auto rank = openHome();
  ASSERT_TRUE(kltest::runUntil([&] { return rank->listControllers().size() == 3; }));
  EXPECT_EQ(rank->topData().size(), 3u);
  EXPECT_FALSE(hudText().empty());
  EXPECT_FALSE(rank->requesting());

  // A refusal: nothing of it is used, what is shown stays.
  server.fault("POST", kMainPath, {});
  // Status "1": nothing in this reply is used, so the strips, the banner object and its timer all
  // stay, and no message shows.
  setMain(R"({"status":"1","banner":{"data":[{"type":"user"}]},"list":[]})");
  auto strips = rank->listControllers();
  auto banner = rank->banner();
  // Three seconds let the earlier network message go before the refresh.
  run(3);
  rank->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(waitForRequests(kMainPath, 3));
  ASSERT_TRUE(kltest::runUntil([&] { return !rank->refresh(); }));
  EXPECT_EQ(rank->listControllers(), strips);
  EXPECT_EQ(rank->banner(), banner);
  EXPECT_TRUE(banner->isTimerRunning());
  EXPECT_EQ(hudText(), "");

  // With nothing shown, a refusal says so.
  auto empty = RankViewController::init();
  // A fresh home whose first answer is status 2 shows the empty-list message and no strips, even
  // though a stored reply exists. The stored home answers a failure, not a refusal.
  setMain(R"({"status":2})");
  empty->setHomeController(home);
  nav = KLNavigationController::initWithRootViewController(empty);
  window->setRootViewController(nav);
  run(0);
  empty->switchTabBar();
  ASSERT_TRUE(waitForRequests(kMainPath, 4));
  ASSERT_TRUE(kltest::runUntil([&] { return !empty->requesting(); }));
  EXPECT_EQ(hudText(), "没有找到美女呦，下拉刷新试试");
  EXPECT_TRUE(empty->listControllers().empty());
}

TEST_F(RankScreensTest, BannerPagesAndTilesOpenTheirScreensSignInIncluded) {
  // The ranking opened from a tile gets four people on its first page.
  setPage("-1", R"({"data":[)" + many(1, 4, person) + "]}");
  auto rank = openHome();
  ASSERT_TRUE(kltest::runUntil([&] { return rank->listControllers().size() == 3; }));
  window->layoutIfNeeded();

  // Any tile of a person strip opens the strip's ranking.
  auto people = rank->listControllers()[0];
  // Any person tile opens the strip's ranking, with the strip's reqtype "charm" and its name.
  ASSERT_TRUE(window->tapView(people->tile(2)));
  auto ranking = std::dynamic_pointer_cast<KLRankViewController>(top());
  ASSERT_TRUE(ranking);
  EXPECT_EQ(ranking->rankType(), "charm");
  EXPECT_EQ(ranking->title(), "魅力榜");
  back();
  // A "list" tile opens the list named on the tile.
  ASSERT_TRUE(window->tapView(rank->listControllers()[2]->tile(1)));
  // The city tile is typed "pic", so it opens the picture grid with the tile's own reqtype "bj".
  auto hot = std::dynamic_pointer_cast<HotViewController>(top());
  ASSERT_TRUE(hot);
  EXPECT_EQ(hot->rankType(), "bj");
  EXPECT_EQ(hot->hotName(), "北京榜");
  back();

  // The banner: a tapped page opens its item.
  ASSERT_TRUE(window->tapView(rank->banner()->curViews().at(1)));
  // The page that is showing is the first banner item, whose reqtype is "pop".
  ranking = std::dynamic_pointer_cast<KLRankViewController>(top());
  ASSERT_TRUE(ranking);
  EXPECT_EQ(ranking->rankType(), "pop");
  back();
  // Item 1 is the chatroom: the live room takes its anchor from the item's data.
  RankViewController::clickAction(rank->topData()[1]);
  auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(top());
  ASSERT_TRUE(room);
  EXPECT_EQ(room->anchorEntity()->uid, "31");
  EXPECT_EQ(room->anchorEntity()->nickname, "主播");
  back();
  // Item 2 is the contest with tsid 3.
  RankViewController::clickAction(rank->topData()[2]);
  EXPECT_TRUE(std::dynamic_pointer_cast<VotingController>(top()));
  back();
  auto detail = CycleEntity::create();
  // uid "7" is the signed-in user, so the profile opens as one's own.
  detail->materializationForCycle(pf::json::parse(R"({"type":"userdetail","data":[{"uid":"7"}]})").value());
  RankViewController::clickAction(detail);
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(top());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), "7");
  EXPECT_EQ(profile->profileType(), ProfileTypeOwn);
  back();

  // Signed out, live room and profile items ask for the sign-in and open nothing.
  LoginManage::instance()->clearSession();
  const auto depth = nav->viewControllers().size();
  RankViewController::clickAction(rank->topData()[1]);
  RankViewController::clickAction(detail);
  // Two prompts, one for each item, and the navigation stack keeps its depth.
  EXPECT_EQ(logins, 2);
  EXPECT_EQ(top(), nav->viewControllers().back());
  EXPECT_EQ(nav->viewControllers().size(), depth);
}

TEST_F(RankScreensTest, APersonRankingPagesByItsThresholdsUntilTwoEmptyPages) {
  // Sixty people come first, and start "60" gives person 61. Every later start gets an empty page
  // from the route.
  setPage("-1", R"({"data":[)" + many(1, 60, person) + "]}");
  setPage("60", R"({"data":[)" + person(61) + "]}");
  auto list = KLRankViewController::init();
  list->setRankType("charm");
  list->setRankName("魅力榜");
  open(list);
  ASSERT_TRUE(kltest::runUntil([&] { return list->listData().size() == 60; }));
  auto first = requestsTo(kListPath).at(0);
  EXPECT_EQ(first.queryValue("uid"), "7");
  EXPECT_EQ(first.queryValue("startid"), "-1");
  // reqno is the page size: 60 for people, and 40 for the hot grid.
  EXPECT_EQ(first.queryValue("reqno"), "60");
  EXPECT_EQ(first.queryValue("reqtype"), "charm");
  settle();
  // 60 people at 3 a row make 20 rows.
  EXPECT_EQ(list->getNumberOfRow(), 20);
  // The table asks for row 5 of 20: not near the end yet; row 6 asks from the last person.
  auto& table = *list->listView();
  list->tableView_cellForRowAtIndexPath(table, {0, 5});
  settle();
  EXPECT_EQ(requestsTo(kListPath).size(), 1u);
  // Row 6 passes 20 - 15, so the next page starts after the last person, uid 60.
  list->tableView_cellForRowAtIndexPath(table, {0, 6});
  ASSERT_TRUE(kltest::runUntil([&] { return list->listData().size() == 61; }));
  EXPECT_EQ(requestsTo(kListPath).at(1).queryValue("startid"), "60");
  EXPECT_EQ(list->getNumberOfRow(), 21);  // 61 people
  scrollTo(list->listView(), 20);
  // Row 20 holds only person 61: the first tile shows, and the other two are hidden and disabled.
  auto last = std::dynamic_pointer_cast<KLRankBaseCell>(list->listView()->cellForRowAtIndexPath({0, 20}));
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->btnFirst->isHidden());
  EXPECT_TRUE(last->btnSecond->isHidden() && !last->btnSecond->isEnabled());
  EXPECT_TRUE(last->btnThird->isHidden());

  // Empty pages: the first keeps paging alive, the second stops it.
  ASSERT_TRUE(waitForRequests(kListPath, 3));
  settle();
  // Building row 20 of 21 already passed 21 - 15, so a third request went out from "61" and got an
  // empty page. One empty page keeps paging on.
  EXPECT_EQ(requestsTo(kListPath).at(2).queryValue("startid"), "61");
  EXPECT_TRUE(list->more());
  // Row 7 passes 21 - 15 = 6, and the second empty page in a row stops paging.
  list->tableView_cellForRowAtIndexPath(table, {0, 7});
  ASSERT_TRUE(waitForRequests(kListPath, 4));
  settle();
  EXPECT_FALSE(list->more());
  // Scrolling to the end again sends nothing, so the request count stays at four.
  scrollTo(list->listView(), 10);
  scrollTo(list->listView(), 20);
  settle();
  EXPECT_EQ(requestsTo(kListPath).size(), 4u);

  // Tiles: the top three, badges, and a tap opens the profile with its usage event.
  scrollTo(list->listView(), 0);
  auto topCell = std::dynamic_pointer_cast<KLRankBaseCell>(list->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(topCell && topCell->isTop());
  // The top tile shows the glowing nickname, the server's ranking "1" and the kiss count 12.
  EXPECT_EQ(topCell->btnFirst->fluoresce->text(), "美1");
  EXPECT_EQ(topCell->btnFirst->rankView->currentTitle(), "1");
  EXPECT_FALSE(topCell->btnFirst->btnSt->isHidden());   // title 1: the gold badge
  EXPECT_FALSE(topCell->btnSecond->btnSt->isHidden());
  EXPECT_FALSE(topCell->btnFirst->btnGift->isHidden());
  EXPECT_EQ(topCell->btnFirst->favoriteCountLabel->text(), "12");
  // The second tile is uid 2, not the signed-in 7, so the profile opens as someone else's.
  ASSERT_TRUE(window->tapView(topCell->btnSecond));
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(top());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), "2");
  EXPECT_EQ(profile->profileType(), ProfileTypeOther);
  back();
  scrollTo(list->listView(), 0);
  savePng("rank_person.png");
}

// 2147483647 shows as "214748w", which is 2147483647 / 10000 with the remainder dropped. A kiss
// makes it 2147483648, so the count is kept as text past the int range.
TEST_F(RankScreensTest, AHotKissCountPastTheLargestIntCountsOn) {
  setPage("-1", R"({"data":[)" + picture(1, "2147483647") + "]}");
  auto hot = HotViewController::init();
  hot->setRankType("hot");
  hot->setHotName("热图");
  open(hot);
  ASSERT_TRUE(kltest::runUntil([&] { return hot->listData().size() == 1; }));
  window->layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<HotPhotoCell>(hot->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->btnFirst->lbCount->text(), "214748w");
  ASSERT_TRUE(window->tapView(cell->btnFirst->btnKiss));
  ASSERT_TRUE(kltest::runUntil([&] { return hot->listData()[0]->kisscount != "2147483647"; }));
  EXPECT_EQ(hot->listData()[0]->kisscount, "2147483648");
  // 3000000000 / 10000 = 300000, which gives "300000w".
  EXPECT_EQ(KLRankEntity::kissCountText("3000000000"), "300000w");
  settle();
}

TEST_F(RankScreensTest, HotKissesCountOnTheNumberAndFindTheirPictureAfterARefresh) {
  // Picture 3 belongs to uid 7, the signed-in user. At two pictures a row, it lands as the first
  // tile of row 1.
  setPage("-1", R"({"data":[)" + picture(1, "41") + "," + picture(2, "9999") + "," + picture(3, "3", "7") + "]}");
  auto hot = HotViewController::init();
  hot->setRankType("hot");
  hot->setHotName("热图");
  open(hot);
  ASSERT_TRUE(kltest::runUntil([&] { return hot->listData().size() == 3; }));
  // The hot grid asks for 40 pictures a page.
  EXPECT_EQ(requestsTo(kListPath).at(0).queryValue("reqno"), "40");
  window->layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<HotPhotoCell>(hot->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell);
  // Below 10000 a count shows in full.
  EXPECT_EQ(cell->btnSecond->lbCount->text(), "9999");
  // Voice and place: with a clip the place moves right of the play button.
  EXPECT_FALSE(cell->btnFirst->btnVoice->isHidden());
  EXPECT_EQ(cell->btnFirst->btnVoice->currentTitle(), "7\"");
  // Picture 1 has a clip of 7, so its place starts at x 50 and is 100 wide. Picture 2 has no clip,
  // so its place starts at x 5 and is 140 wide.
  EXPECT_EQ(cell->btnFirst->btnDistrict->frame(), (pf::Rect{50, 177, 100, 20}));
  EXPECT_TRUE(cell->btnSecond->btnVoice->isHidden());
  EXPECT_EQ(cell->btnSecond->btnDistrict->frame(), (pf::Rect{5, 177, 140, 20}));

  ASSERT_TRUE(window->tapView(cell->btnFirst->btnKiss));
  ASSERT_TRUE(window->tapView(cell->btnSecond->btnKiss));
  // Each kiss adds one: 41 becomes 42, and 9999 becomes 10000, which shows as "1w".
  ASSERT_TRUE(kltest::runUntil([&] { return hot->listData()[1]->kisscount == "10000"; }));
  ASSERT_TRUE(kltest::runUntil([&] { return hot->listData()[0]->kisscount == "42"; }));
  EXPECT_EQ(cell->btnFirst->lbCount->text(), "42");
  EXPECT_EQ(cell->btnSecond->lbCount->text(), "1w");
  // The two kisses may reach the server in either order.
  auto kisses = requestsTo(kKissPath);
  ASSERT_EQ(kisses.size(), 2u);
  // mid is the picture, muid is its owner "100", and uid is the signed-in "7".
  auto kiss = kisses[0].queryValue("mid") == "1" ? kisses[0] : kisses[1];
  EXPECT_EQ(kiss.queryValue("mid"), "1");
  EXPECT_EQ(kiss.queryValue("muid"), "100");
  EXPECT_EQ(kiss.queryValue("uid"), "7");
  // One's own picture sends nothing.
  auto own = std::dynamic_pointer_cast<HotPhotoCell>(hot->listView()->cellForRowAtIndexPath({0, 1}));
  ASSERT_TRUE(own);
  ASSERT_TRUE(window->tapView(own->btnFirst->btnKiss));
  EXPECT_EQ(hudText(), "不要太自恋啦...");
  settle();
  EXPECT_EQ(requestsTo(kKissPath).size(), 2u);

  // A refresh lands between a kiss and its answer: a new picture now takes the first tile.
  auto release = std::make_shared<std::atomic<bool>>(false);
  // The kiss handler holds its answer until release, for at most 2000 x 5 ms = 10 s. Release sets
  // the flag at scope exit, so a failed assertion does not leave the server thread waiting.
  struct Release {
    std::shared_ptr<std::atomic<bool>> flag;
    ~Release() { *flag = true; }
  } guard{release};
  server.route("POST", kKissPath, [release](const kltest::RecordedRequest&) {
    for (int i = 0; i < 2000 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return reply(200, R"({"status":0})");
  });
  run(3);  // the heads-up goes
  ASSERT_TRUE(window->tapView(cell->btnFirst->btnKiss));  // picture 1, showing 42
  ASSERT_TRUE(waitForRequests(kKissPath, 3));
  // The refresh moves picture 1 to index 1 with the server's count of 42, and puts picture 9
  // first.
  setPage("-1", R"({"data":[)" + picture(9, "100") + "," + picture(1, "42") + "," + picture(2, "10000") + "]}");
  hot->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return hot->listData().size() == 3 && hot->listData()[0]->mid == "9"; }));
  *release = true;
  settle();
  run(0);
  EXPECT_EQ(hot->listData()[0]->kisscount, "100");  // the new first picture is not bumped
  EXPECT_EQ(hot->listData()[1]->kisscount, "42");   // the refreshed record came from the server
  window->layoutIfNeeded();
  EXPECT_EQ(cell->btnFirst->lbCount->text(), "100");

  // Refusals: -5 offers the sign-in, others show their text.
  struct Case {
    // Status 1 shows its desc and changes nothing. -5 shows an alert whose button 1 calls the
    // sign-in.
    const char* body;
    std::string hud;
    bool alert;
  } cases[] = {{R"({"status":1,"desc":"今天已经亲过了"})", "今天已经亲过了", false}, {R"({"status":-5})", "", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Three seconds for the last heads-up to go before the next tap.
    run(3);
    server.route("POST", kKissPath, reply(200, c.body));
    const auto before = requestsTo(kKissPath).size();
    ASSERT_TRUE(window->tapView(cell->btnFirst->btnKiss));
    ASSERT_TRUE(waitForRequests(kKissPath, before + 1));
    settle();
    EXPECT_EQ(hot->listData()[0]->kisscount, "100");
    EXPECT_EQ(hudText(), c.hud);
    ASSERT_EQ(pf::AlertView::visibleAlerts().size(), c.alert ? 1u : 0u);
    if (c.alert) {
      pf::AlertView::visibleAlerts()[0]->tapButtonAtIndex(1);
      EXPECT_EQ(logins, 1);
    }
  }
  run(3);
  savePng("rank_hot.png");
}

TEST_F(RankScreensTest, TheHotPagerPagesOnAndGetsAnAnswerWhenPagingHasStopped) {
  std::string first;
  // Forty pictures fill the first page, and start "40" gives picture 41.
  for (int i = 0; i < 40; ++i) first += (i ? "," : "") + picture(i + 1);
  setPage("-1", R"({"data":[)" + first + "]}");
  setPage("40", R"({"data":[)" + picture(41) + "]}");
  auto hot = HotViewController::init();
  open(hot);
  ASSERT_TRUE(kltest::runUntil([&] { return hot->listData().size() == 40; }));
  settle();
  window->layoutIfNeeded();
  // At two a row, tile 1 of row 1 is item 1 + 2 x 1 = 3, which is picture 4.
  auto cell = std::dynamic_pointer_cast<HotPhotoCell>(hot->listView()->cellForRowAtIndexPath({0, 1}));
  ASSERT_TRUE(window->tapView(cell->btnSecond));
  auto pager = std::dynamic_pointer_cast<ImagesBrowser>(top());
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->currentPageIndex(), 3);
  EXPECT_EQ(pager->datasource().size(), 40u);
  EXPECT_EQ(pager->datasource()[3]->mid, "4");
  EXPECT_EQ(pager->datasource()[3]->portraitId, "p4");
  // The grid serves as the pager's delegate, which the pager asks for more pictures.
  EXPECT_EQ(hot->cycleDelgate(), pager);

  // Page 36 is near the end of 40, so the pager waits for the grid's next page and gets picture
  // 41.
  pager->showPage(36);
  ASSERT_TRUE(kltest::runUntil([&] { return !pager->isWaitingForMore(); }));
  EXPECT_EQ(pager->datasource().size(), 41u);
  // Two empty pages; then the request for more is answered at once.
  pager->showPage(40);
  ASSERT_TRUE(kltest::runUntil([&] { return !pager->isWaitingForMore(); }));
  pager->showPage(39);
  ASSERT_TRUE(kltest::runUntil([&] { return !pager->isWaitingForMore(); }));
  // Pages 40 and 39 each brought an empty page from the grid, and the second one in a row stopped
  // paging.
  EXPECT_FALSE(hot->more());
  const auto asked = requestsTo(kListPath).size();
  // With paging stopped, the pager's ask is answered at once and no request is sent.
  pager->showPage(38);
  EXPECT_FALSE(pager->isWaitingForMore());
  EXPECT_EQ(requestsTo(kListPath).size(), asked);

  // The grid does not keep the pager; going back drops the link.
  std::weak_ptr<ImagesBrowser> weak = pager;
  // The weak pointer shows that nothing else keeps the pager alive once it is popped.
  pager.reset();
  back();
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(hot->cycleDelgate());

  // Signed out, a picture asks for the sign-in and opens no pager.
  LoginManage::instance()->clearSession();
  // The pager's pages asked this server for their comments and showed its refusals: gone first.
  pf::Hud::hideAllInView(window, false);
  window->layoutIfNeeded();
  cell = std::dynamic_pointer_cast<HotPhotoCell>(hot->listView()->cellForRowAtIndexPath({0, 0}));
  // The pager's pages found no detail on this server; their network messages go first.
  pf::Hud::hideAllInView(window, false);
  // Signed out, tapping a picture prompts the sign-in, and the grid stays on top.
  ASSERT_TRUE(window->tapView(cell->btnFirst));
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(top(), hot);
}

TEST_F(RankScreensTest, FaultsKeepEachListAndItsPaging) {
  setPage("-1", R"({"data":[)" + many(1, 6, person) + "]}");
  auto rank = openHome();
  ASSERT_TRUE(kltest::runUntil([&] { return rank->listControllers().size() == 3; }));
  auto people = KLRankViewController::init();
  auto hot = HotViewController::init();
  // The first four faults make the refresh fail. gzip and chunked bodies decode to the same six
  // items, so the count holds either way.
  struct Fault {
    const char* name;
    kltest::Fault fault;
    std::string body;
    bool fails;
  } faults[] = {
      {"cut off", kltest::Fault{.drop = true}, "", true},
      {"server error", kltest::Fault{.status500 = true}, "", true},
      {"half a body", kltest::Fault{.truncate = true}, "", true},
      {"not JSON", {}, "<html>maintenance</html>", true},
      {"gzip", kltest::Fault{.gzip = true}, "", false},
      {"chunked", kltest::Fault{.chunked = true}, "", false},
  };
  // The person ranking, then the hot grid: six people or pictures, a refresh per fault.
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which ? "hot" : "people");
    std::shared_ptr<QRVViewController> screen;
    std::function<std::size_t()> count;
    std::function<bool()> more;
    if (which == 0) {
      screen = open(people);
      count = [&] { return people->listData().size(); };
      more = [&] { return people->more(); };
    } else {
      // The hot grid needs pictures under "-1" in place of the people.
      setPage("-1", R"({"data":[)" + many(1, 6, pictureOf) + "]}");
      screen = open(hot);
      count = [&] { return hot->listData().size(); };
      more = [&] { return hot->more(); };
    }
    ASSERT_TRUE(kltest::runUntil([&] { return count() == 6; }));
    settle();
    for (const auto& f : faults) {
      SCOPED_TRACE(f.name);
      pf::Hud::hideAllInView(window, false);
      server.fault("POST", kListPath, f.fault);
      std::string keep;
      // The non-JSON case replaces the body of "-1", and the old body is put back after the case.
      if (!f.body.empty()) {
        std::lock_guard<std::mutex> lock(mutex);
        keep = pages["-1"];
        pages["-1"] = f.body;
      }
      const auto before = requestsTo(kListPath).size();
      screen->reloadTableViewHeaderDataSource();
      ASSERT_TRUE(waitForRequests(kListPath, before + 1));
      // The refresh state clears once the answer, good or bad, has been handled.
      ASSERT_TRUE(kltest::runUntil([&] { return !screen->refresh(); }));
      settle();
      EXPECT_EQ(count(), 6u);
      // A failure leaves paging possible (a good short page may legitimately end it).
      if (f.fails) {
        EXPECT_TRUE(more());
      }
      if (!f.body.empty()) setPage("-1", keep);
    }
    // Faults are cleared before the next screen opens.
    server.fault("POST", kListPath, {});
  }
  // The home: a fault keeps banner and strips (the stored reply stands in for a cut-off one).
  back();
  auto strips = rank->listControllers();
  // Each fault against the home keeps its three strips and three banner items. The non-JSON home
  // body is reset afterwards.
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    server.fault("POST", kMainPath, f.fault);
    if (!f.body.empty()) setMain(f.body);
    const auto before = requestsTo(kMainPath).size();
    rank->reloadTableViewHeaderDataSource();
    ASSERT_TRUE(waitForRequests(kMainPath, before + 1));
    ASSERT_TRUE(kltest::runUntil([&] { return !rank->refresh() && !rank->requesting(); }));
    settle();
    EXPECT_EQ(rank->listControllers().size(), 3u);
    EXPECT_EQ(rank->topData().size(), 3u);
    if (!f.body.empty()) setMain(homeReply());
  }
}

// How a list reads a reply, whatever its HTTP status: -5 offers the sign-in and keeps the list,
// a reply that is no JSON object is a bad reply, and otherwise the status is not read. The home
// reads -5 the same way and says when it has nothing to show; a bad reply says only that.
TEST_F(RankScreensTest, RepliesAreReadTheSameOnEveryRankingScreen) {
  // A reply that is no JSON object shows the network message for the unreadable code.
  const std::string badReply = HTTPConnection::networkMessage(ResponseEnvelope::kUnreadableCode);
  // The first page is answered with `body`, later ones with an empty page.
  auto firstPage = [this](int http, std::string body) {
    // Routes the first page to the given status and body, and later pages to an empty page, so
    // paging after a case adds nothing.
    server.route("POST", kListPath, [http, body](const kltest::RecordedRequest& r) {
      return r.queryValue("startid") == "-1" ? reply(http, body) : reply(200, R"({"status":0,"data":[]})");
    });
  };
  auto people = KLRankViewController::init();
  auto hot = HotViewController::init();
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which ? "hot" : "people");
    auto items = [&](int n) { return which ? many(1, n, pictureOf) : many(1, n, person); };
    // Each case refreshes a six-item list. -5 keeps the list and shows the alert, and non-JSON
    // keeps it with the bad-reply message. Any other JSON object is a page whatever its status, so
    // its 4, 5, 2 or 3 items replace the six.
    struct Case {
      const char* name;
      int http;
      std::string body;
      std::string hud;
      bool alert;
      std::size_t count;
    } cases[] = {
        {"-5 with a 500", 500, R"({"status":-5})", "", true, 6},
        {"-5", 200, R"({"status":"-5","data":[)" + items(2) + "]}", "", true, 6},
        {"not JSON with a 500", 500, "<html>busy</html>", badReply, false, 6},
        {"a page with a 500", 503, R"({"data":[)" + items(4) + "]}", "", false, 4},
        {"another status", 200, R"({"status":3,"desc":"榜单维护中","data":[)" + items(5) + "]}", "", false, 5},
        {"no status", 200, R"({"data":[)" + items(2) + "]}", "", false, 2},
        {"a status that is no number", 200, R"({"status":"fail","data":[)" + items(3) + "]}", "", false, 3},
    };
    // Six items come first, so every case starts from a filled list.
    firstPage(200, R"({"data":[)" + items(6) + "]}");
    // Both screens are passed as QRVViewController, so one variable can hold either.
    std::shared_ptr<QRVViewController> screen = which ? open<QRVViewController>(hot) : open<QRVViewController>(people);
    auto count = [&] { return which ? hot->listData().size() : people->listData().size(); };
    ASSERT_TRUE(kltest::runUntil([&] { return count() == 6; }));
    settle();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      pf::Hud::hideAllInView(window, false);
      firstPage(c.http, c.body);
      const auto before = requestsTo(kListPath).size();
      const int signIns = logins;
      screen->reloadTableViewHeaderDataSource();
      ASSERT_TRUE(waitForRequests(kListPath, before + 1));
      ASSERT_TRUE(kltest::runUntil([&] { return !screen->refresh(); }));
      settle();
      EXPECT_EQ(count(), c.count);
      // A refusal leaves paging possible.
      if (c.count == 6) {
        EXPECT_TRUE(which ? hot->more() : people->more());
      }
      EXPECT_EQ(hudText(), c.hud);
      ASSERT_EQ(pf::AlertView::visibleAlerts().size(), c.alert ? 1u : 0u);
      // Button 1 of the alert calls the sign-in once.
      if (c.alert) {
        pf::AlertView::visibleAlerts()[0]->tapButtonAtIndex(1);
        EXPECT_EQ(logins, signIns + 1);
      }
    }
  }

  // A home with nothing shown: -5 with a 500 or a 200 shows the empty-home message plus the alert,
  // while non-JSON shows only the bad-reply message.
  struct HomeCase {
    int http;
    const char* body;
    std::string hud;
    bool alert;
  } homeCases[] = {{500, R"({"status":-5})", FeedSupport::kRankEmptyListMessage, true},
                   {200, R"({"status":-5})", FeedSupport::kRankEmptyListMessage, true},
                   {500, "<html>busy</html>", badReply, false}};
  for (const auto& c : homeCases) {
    SCOPED_TRACE(c.http);
    pf::Hud::hideAllInView(window, false);
    server.route("POST", kMainPath, reply(c.http, c.body));
    auto rank = openHome();
    ASSERT_TRUE(kltest::runUntil([&] { return !rank->requesting(); }));
    settle();
    EXPECT_TRUE(rank->listControllers().empty());
    EXPECT_EQ(hudText(), c.hud);
    ASSERT_EQ(pf::AlertView::visibleAlerts().size(), c.alert ? 1u : 0u);
    // Alerts are dismissed so the next case counts only its own.
    pf::AlertView::dismissAll();
  }
  // A home that shows rankings keeps them under the -5 alert, without the empty-home message.
  server.route("POST", kMainPath, reply(200, homeReply()));
  auto rank = openHome();
  ASSERT_TRUE(kltest::runUntil([&] { return rank->listControllers().size() == 3; }));
  settle();
  pf::Hud::hideAllInView(window, false);
  // -5 with a 500, this time on a home that already shows rankings.
  server.route("POST", kMainPath, reply(500, R"({"status":-5})"));
  rank->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return !rank->refresh() && !rank->requesting(); }));
  settle();
  EXPECT_EQ(rank->listControllers().size(), 3u);
  EXPECT_EQ(hudText(), "");
  EXPECT_EQ(pf::AlertView::visibleAlerts().size(), 1u);
  pf::AlertView::dismissAll();
}

// Title badges: gold, silver and bronze by title 1, 2, 3, none otherwise; the badge sits after
// the glowing nickname of the first place, and after a second place's name up to the tile's 70
// points.
TEST_F(RankScreensTest, TitleBadgesShowTheirMetalAndSitAfterTheNickname) {
  // In bold 12 these names measure 40 and 80 points, as asserted below; short3 is narrower.
  const std::string forty = "美1111", eighty = "美美11111111", short3 = "美i";
  auto one = [](int uid, const std::string& name, int title) {
    return R"({"uid":")" + std::to_string(uid) + R"(","head":"h","nick_name":")" + name +
           R"(","photo_count":"3","kiss_count":"12","title":")" + std::to_string(title) + R"(","ranking":"1"})";
  };
  // Titles 1, 2 and 3 go on the top row, and 0, 1 and 7 on the next, so only the title 1 tile
  // there gets a badge.
  setPage("-1", R"({"data":[)" + one(1, forty, 1) + "," + one(2, eighty, 2) + "," + one(3, short3, 3) + "," +
                    one(4, "四", 0) + "," + one(5, "五", 1) + "," + one(6, "六", 7) + "]}");
  auto list = KLRankViewController::init();
  open(list);
  ASSERT_TRUE(kltest::runUntil([&] { return list->listData().size() == 6; }));
  window->layoutIfNeeded();
  auto topCell = std::dynamic_pointer_cast<KLRankBaseCell>(list->listView()->cellForRowAtIndexPath({0, 0}));
  auto smallCell = std::dynamic_pointer_cast<KLRankBaseCell>(list->listView()->cellForRowAtIndexPath({0, 1}));
  ASSERT_TRUE(topCell && smallCell);
  pf::ParagraphStyle oneLine;
  oneLine.numberOfLines = 1;
  auto width = [&](const std::string& t) { return pf::measureText(t, pf::Font::boldSystem(12), {200, 20}, oneLine).width; };
  ASSERT_EQ(width(forty), 40);
  ASSERT_EQ(width(eighty), 80);

  // The three badges must differ; otherwise a wrong metal would still match.
  const auto gold = AppImages::named("zqmalljin.png"), silver = AppImages::named("zqconsyin.png"),
             bronze = AppImages::named("zqsmalltong.png");
  ASSERT_FALSE(apptest::samePicture(gold, silver));
  ASSERT_FALSE(apptest::samePicture(silver, bronze));
  ASSERT_FALSE(apptest::samePicture(gold, bronze));
  struct Tile {
    const char* name;
    std::shared_ptr<RankButton> tile;
    std::shared_ptr<const pf::Image> badge;  // null: no badge
  } tiles[] = {{"first", topCell->btnFirst, gold},    {"second", topCell->btnSecond, silver},
               {"third", topCell->btnThird, bronze},  {"title 0", smallCell->btnFirst, nullptr},
               {"small, gold", smallCell->btnSecond, gold}, {"title 7", smallCell->btnThird, nullptr}};
  for (const auto& t : tiles) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.tile->btnSt->isHidden(), !t.badge);
    if (t.badge) {
      EXPECT_TRUE(apptest::samePicture(t.tile->btnSt->currentBackgroundImage(), t.badge));
    }
  }

  // Places: a 40-point first-place name glows 50 wide and the badge follows at 50; an 80-point
  // second-place name puts the badge at 68; a short one right after it; small tiles at 3.
  const double topH = topCell->btnFirst->bounds().height();
  // The 40-point first-place name glows 50 wide from x 0, and its badge follows at x 50.
  EXPECT_EQ(topCell->btnFirst->fluoresce->frame(), (pf::Rect{0, topH - 33, 50, 40}));
  EXPECT_EQ(topCell->btnFirst->btnSt->frame(), (pf::Rect{50, topH - 22, 20, 20}));
  const double sideH = topCell->btnSecond->bounds().height();
  // The 80-point name puts the second place's badge at x 68, not at 80 or beyond.
  EXPECT_EQ(topCell->btnSecond->btnSt->frame(), (pf::Rect{68, sideH - 22, 20, 20}));
  // A short name's badge sits 7 points after the name.
  EXPECT_EQ(topCell->btnThird->btnSt->frame(), (pf::Rect{width(short3) + 7, sideH - 22, 20, 20}));
  const double smallH = smallCell->btnSecond->bounds().height();
  // On a small tile the badge sits at x 3, whatever the name.
  EXPECT_EQ(smallCell->btnSecond->btnSt->frame(), (pf::Rect{3, smallH - 22, 20, 20}));
}

}  // namespace
