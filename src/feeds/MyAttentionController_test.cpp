// The following feed as a user meets it, against the fixture server: its own pages of the follow
// wall, the title bar that a drag hides and shows, a deleted picture leaving the list, the
// server's faults, and none of the hall's extras.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "detail/ImagesBrowser.h"
#include "feeds/HeadForCell.h"
#include "feeds/MyAttentionController.h"
#include "feeds/PictureWallCell.h"
#include "feeds/PictureWallEntity.h"
#include "feeds/UploadItemStore.h"
#include "model/ImageDetailEntity.h"
#include "platform/core/files.h"
#include "platform/core/notification_center.h"
#include "platform/ui/hud.h"
#include "tests/support/platform_test.h"

namespace {

using apptest::reply;

// Every test routes, faults and counts requests by this path, so the request tallies cover only
// the feed's own wall calls.
constexpr char kWallPath[] = "/photos/LOGIC/message/get_wall.php";

// Every field is a string. mid and image_contsign both carry the number, so item(5002) is the
// picture the tests later read back as pictureID "5002".
std::string item(int mid) {
  return R"({"mid":")" + std::to_string(mid) +
         R"(","uid":"300","nick_name":"小鹿","content":"你好","kiss_count":"5","width":"300","height":"300",)"
         R"("head":"4001","image_contsign":")" + std::to_string(mid) +
         R"(","create_time":"2024-01-01 10:00:00","reply_count":"0"})";
}

// page(5000, 20) holds 5000..5019, so its last id is 5019, the startid at which the route serves
// the second page. Its pid and provincename must not be taken up by the feed.
std::string page(int first, int count) {
  std::string items;
  // Commas go only between items, so a count of 0 gives an empty data array.
  for (int i = 0; i < count; ++i) items += (i ? "," : "") + item(first + i);
  return R"({"status":0,"pid":"110000","provincename":"北京","data":[)" + items + "]}";
}

// The home page handed to the feed. Its bar lets the bar test check that the feed moves only its
// own bar, and cityNames records every city name pushed to it.
class Home : public QRVHomePage, public PictureWallHomePage {
 public:
  std::shared_ptr<pf::View> topBar() const override { return bar; }
  void refreshCityName(const std::string& name) override { cityNames.push_back(name); }
  std::shared_ptr<pf::View> bar = pf::View::create({0, 0, 320, 47});
  std::vector<std::string> cityNames;
};

class MyAttentionTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // The empty-reply count lives in PictureWallController's statics, so each test starts from
    // zero.
    PictureWallController::resetEmptyReplyCount();
    // Signed in as uid 7, the value the first request's uid must carry.
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    // The follow wall: 20 pictures from 5000, the next 20 after 5019, then nothing.
    server.route("POST", kWallPath, [this](const kltest::RecordedRequest& r) {
      std::lock_guard<std::mutex> lock(mutex);
      // A set body overrides paging, so each fault case gets the same content whatever its
      // startid.
      if (!body.empty()) return reply(200, body);
      const std::string start = r.queryValue("startid");
      // The first page starts at firstPage, so setting it to 6000 lets a refreshed list be told
      // apart from the old one.
      if (start == "-1") return reply(200, page(firstPage, 20));
      if (start == "5019") return reply(200, page(5020, 20));
      // Any other start id ends paging with an empty data array.
      return reply(200, R"({"status":0,"data":[]})");
    });
    // Every resize request gets a 300x300 PNG, so the cells have pictures to draw.
    server.route("*", "/resize.php", reply(200, apptest::pngOf(300, 300, pf::Color::fromRGBA(0.8, 0.4, 0.5, 1)), "image/png"));
    makeWindow();
  }

  std::shared_ptr<MyAttentionController> open() {
    auto feed = MyAttentionController::init();
    // The home page is set before the feed becomes the navigation root and loads.
    feed->setHomeController(home);
    nav = KLNavigationController::initWithRootViewController(feed);
    window->setRootViewController(nav);
    run(0);
    return feed;
  }
  std::shared_ptr<MyAttentionController> openLoaded() {
    auto feed = open();
    // The test waits for all 20 first-page pictures, then settles before anything is checked.
    EXPECT_TRUE(kltest::runUntil([&] { return feed->listData().size() == 20; }));
    settle();
    return feed;
  }
  void setBody(std::string text) {
    // The route handler reads body under the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    body = std::move(text);
  }
  // A drag that moves the list's content by `dy` points, as the table reports it to the screen.
  void drag(const std::shared_ptr<MyAttentionController>& feed, double from, double dy) {
    auto table = feed->listView();
    table->setContentOffset({0, from});
    // The drag callbacks are called directly around the offset change. From 400 with dy 5, the
    // list ends at 405, a 5-point move up.
    feed->scrollViewWillBeginDragging(*table);
    table->setContentOffset({0, from + dy});
    feed->scrollViewDidEndDragging_willDecelerate(*table, false);
    // kHideDuration (0.3 s) is longer than kShowDuration, so either slide has finished before the
    // next check.
    run(MyAttentionController::kHideDuration);
  }

  std::shared_ptr<Home> home = std::make_shared<Home>();
  std::shared_ptr<KLNavigationController> nav;
  std::mutex mutex;
  std::string body;  // when set, every page gets it
  int firstPage = 5000;
};

TEST_F(MyAttentionTest, PagesStartAtMinusOneThenAtTheLastPictureAndARefreshStartsOver) {
  auto feed = openLoaded();
  auto first = requestsTo(kWallPath).at(0);
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.queryValue("reqtype"), "follow");
  EXPECT_EQ(first.queryValue("startid"), "-1");
  EXPECT_EQ(first.queryValue("reqno"), "20");
  EXPECT_EQ(first.queryValue("uid"), "7");
  // The following feed sends no last id and no city.
  EXPECT_EQ(first.queryValue("lastid"), "");
  EXPECT_EQ(first.queryValue("pid"), "");

  // Near the end of the list the next page is asked for, from the last picture shown.
  auto table = feed->listView();
  // Row 8 of the picture section is near enough to the end of 20 rows to ask for the next page.
  table->setContentOffset({0, table->rectForRowAtIndexPath({1, 8}).y()});
  window->layoutIfNeeded();
  ASSERT_TRUE(kltest::runUntil([&] { return feed->listData().size() == 40; }));
  // 5019 is the last picture of the first page.
  EXPECT_EQ(requestsTo(kWallPath).at(1).queryValue("startid"), "5019");
  EXPECT_EQ(feed->listData().back()->pictureID, "5039");
  // A later page comes without the hall's loading line under the list.
  EXPECT_FALSE(feed->lbFootView());
  EXPECT_FALSE(table->tableFooterView());

  // A pull asks for the first page again, and its pictures replace the list.
  firstPage = 6000;
  // Back at the top before the pull.
  table->setContentOffset({0, 0});
  feed->reloadTableViewHeaderDataSource();
  // The test waits for the refresh to end with 6000 in front, so the size check below shows a
  // replaced list of 20, not an appended one of 40.
  ASSERT_TRUE(kltest::runUntil([&] { return !feed->refresh() && feed->listData().front()->pictureID == "6000"; }));
  EXPECT_EQ(requestsTo(kWallPath).back().queryValue("startid"), "-1");
  EXPECT_EQ(feed->listData().size(), 20u);
}

TEST_F(MyAttentionTest, TheTitleBarHidesAfterADragOfFivePointsUpAndComesBackAfterFiveDown) {
  auto feed = openLoaded();
  auto bar = feed->subTabView();
  const pf::Rect b = feed->view()->bounds();
  ASSERT_EQ(bar->tag(), 1);
  EXPECT_EQ(bar->frame(), pf::Rect(0, 0, b.width(), 44));
  EXPECT_EQ(feed->listView()->frame(), pf::Rect(0, 44, b.width(), b.height() - 44));
  // The feed's view is 44 points shorter than the window.
  EXPECT_EQ(feed->view()->frame().height(), window->bounds().height() - 44);

  struct Step {
    double dy;
    int tag;  // the bar's state after the drag
  } steps[] = {
      {4, 1},    // too short: nothing
      {-5, 1},   // down while shown: nothing
      {5, 0},    // hides
      {12, 0},   // up again while hidden: nothing
      {-4, 0},   // too short
      {-5, 1},   // shows
      {5, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.dy);
    // Every step starts at offset 400, so only dy decides the outcome against the 5-point
    // threshold.
    drag(feed, 400, s.dy);
    EXPECT_EQ(bar->tag(), s.tag);
    if (s.tag == 1) {
      EXPECT_EQ(bar->frame().y(), 0);
      EXPECT_EQ(feed->listView()->frame(), pf::Rect(0, 44, b.width(), b.height() - 44));
    } else {
      // The hidden bar sits one bar height above the top, and the list takes the whole bounds.
      EXPECT_EQ(bar->frame().y(), -44);
      EXPECT_EQ(feed->listView()->frame(), b);
    }
  }
  // The bar belongs to the screen: the home page's bar never moved.
  EXPECT_EQ(home->bar->frame(), pf::Rect(0, 0, 320, 47));

  // A finger's drag up the list hides the bar as well.
  drag(feed, 300, -5);
  // The downward drag first brings the bar back, so the finger's pan below starts from a shown
  // bar.
  ASSERT_EQ(bar->tag(), 1);
  feed->listView()->setContentOffset({0, 200});
  // The finger moves from y 400 up to 200, which the table reports as an upward drag; run(1)
  // covers both the gesture and the slide.
  window->pan(feed->listView(), {160, 400}, {160, 200});
  run(1);
  EXPECT_EQ(bar->tag(), 0);
  EXPECT_EQ(bar->frame().y(), -44);
  window->layoutIfNeeded();
  kltest::keepSnapshot("following-bar-hidden.png", window->snapshot(2.0)->encodePNG());
}

TEST_F(MyAttentionTest, ADeletedPictureLeavesTheListAndThePagerOpensFromAPicture) {
  auto feed = openLoaded();
  window->layoutIfNeeded();
  kltest::keepSnapshot("following.png", window->snapshot(2.0)->encodePNG());
  // Row 0 of section 1 is the first picture, 5000.
  auto cell = std::dynamic_pointer_cast<PictureWallCell>(feed->listView()->cellForRowAtIndexPath({1, 0}));
  ASSERT_TRUE(cell);
  ASSERT_TRUE(window->tapView(cell->headView()->btnEnlarge()));
  run(pf::NavigationController::kTransitionDuration);
  auto pager = std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController());
  ASSERT_TRUE(pager);
  // The pager opens on all 20 pictures, with the tapped one first.
  EXPECT_EQ(pager->datasource().size(), 20u);
  EXPECT_EQ(pager->datasource()[0]->mid, "5000");

  auto victim = feed->listData()[2];
  // The notification names the picture both by mid and by its entity.
  pf::NotificationCenter::shared().post("kDeleteImageSuccessNotification", nullptr,
                                        pf::Value::dict({{"mid", "5002"}, {"callBackEntity", pf::Value(victim)}}));
  EXPECT_EQ(feed->listData().size(), 19u);
  // The picture after the deleted one moves up into its slot.
  EXPECT_EQ(feed->listData()[2]->pictureID, "5003");
  // The open pager loses the picture as well.
  EXPECT_EQ(pager->datasource().size(), 19u);
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), feed);
}

TEST_F(MyAttentionTest, KeepsNoneOfTheHallsState) {
  // A stored upload queue with one entry; the feed must neither load it nor send it.
  ASSERT_TRUE(UploadItemStore::save(UploadItemStore::defaultPath(),
                                    pf::Value::array({pf::Value::dict({{"message", "old"}, {"photoPath", "/nope.jpg"}})})));
  auto feed = openLoaded();
  EXPECT_FALSE(feed->slideTopItem());
  EXPECT_EQ(feed->cityID(), "");
  EXPECT_TRUE(home->cityNames.empty()) << "the reply's city is the hall's";
  EXPECT_TRUE(feed->uploadList().empty());
  // Section 0 stays empty, as the upload list is.
  EXPECT_EQ(feed->listView()->numberOfRowsInSection(0), 0);
  // A sign-in or sign-out neither reloads it nor touches the stored queue.
  pf::NotificationCenter::shared().post("SUCCESFORLOGIN");
  pf::NotificationCenter::shared().post("SUCCESFORLOGOUT");
  settle();
  // Only the opening request was made: neither notification reloaded the feed.
  EXPECT_EQ(requestsTo(kWallPath).size(), 1u);
  EXPECT_TRUE(requestsTo("/photos/LOGIC/message/add.php").empty());
  // The stored queue file is left where it was.
  EXPECT_TRUE(pf::files::exists(UploadItemStore::defaultPath()));
}

TEST_F(MyAttentionTest, FaultsKeepTheListShownAndPagingAlive) {
  auto feed = openLoaded();
  struct Case {
    const char* name;
    kltest::Fault fault;
    std::string body;
    // Whether the case should leave a message on the HUD.
    bool fails;
  } cases[] = {
      {"cut off", kltest::Fault{.drop = true}, "", true},
      {"server refusal", kltest::Fault{.status500 = true}, R"({"status":-1,"desc":"服务器忙"})", true},
      {"half a body", kltest::Fault{.truncate = true}, "", true},
      {"not JSON", {}, "<html>maintenance</html>", true},
      {"refused in the envelope", {}, R"({"status":-1,"desc":"服务器忙"})", true},
      {"empty page", {}, R"({"status":0,"data":[]})", false},
      {"gzip", kltest::Fault{.gzip = true}, "", false},
      {"chunked", kltest::Fault{.chunked = true}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset so that the empty-page case does not carry its count into the next case.
    PictureWallController::resetEmptyReplyCount();
    // Cleared so hudText shows only this case's message.
    pf::Hud::hideAllInView(window, false);
    server.fault("POST", kWallPath, c.fault);
    setBody(c.body);
    // The count before the reload lets the test wait for exactly this case's request.
    const std::size_t before = requestsTo(kWallPath).size();
    feed->reloadTableViewHeaderDataSource();
    ASSERT_TRUE(waitForRequests(kWallPath, before + 1));
    ASSERT_TRUE(kltest::runUntil([&] { return !feed->refresh(); }));
    settle();
    // No case, not even the empty page, clears the 20 pictures already shown.
    EXPECT_EQ(feed->listData().size(), 20u);
    // Paging stays possible after every case.
    EXPECT_TRUE(feed->more());
    EXPECT_EQ(hudText().empty(), !c.fails) << hudText();
  }
}

}  // namespace
