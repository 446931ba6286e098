// The city picker, the stars grid, the nearby list and the shake screen as a user meets them,
// against the fixture server: what they show first, what they send, paging and its end, follows,
// the shake's animation against its reply, and the server's faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "common/FileOperation.h"
#include "common/WebCache.h"
#include "feeds/NearbyInfoView.h"
#include "feeds/NearbyViewController.h"
#include "feeds/PictureWallController.h"
#include "feeds/ShakeViewController.h"
#include "feeds/StarEntity.h"
#include "feeds/StarViewController.h"
#include "feeds/TownEntity.h"
#include "feeds/TownViewController.h"
#include "net/Command.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/notification_center.h"
#include "platform/device/location.h"
#include "platform/device/motion.h"
#include "platform/gfx/text.h"
#include "platform/device/ui_bridge.h"
#include "net/ResponseEnvelope.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/hud.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "model/PersonInfoEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "platform/ui/action_sheet.h"
#include "profile/ProfileViewController.h"
#include "tests/support/reply_gate.h"

namespace {

using apptest::reply;

// Request paths the test server answers; each test reads what was sent to them through requestsTo.
constexpr char kCityListPath[] = "/photos/LOGIC/message/get_pid.php";
constexpr char kLocatePath[] = "/photos/LOGIC/misc/locate.php";
constexpr char kWallPath[] = "/photos/LOGIC/message/get_wall.php";
constexpr char kStarPath[] = "/photos/LOGIC/star/get.php";
constexpr char kNearbyPath[] = "/photos/LOGIC/misc/nearby.php";
constexpr char kFollowPath[] = "/photos/LOGIC/follow/add.php";
constexpr char kUnfollowPath[] = "/photos/LOGIC/follow/delete.php";
constexpr char kShakePath[] = "/photos/LOGIC/misc/rollitbaby.php";

// A shake reply for one person with status 0, head "h" plus the uid, and the given distance
// string, which the shake screen formats for display.
std::string match(const std::string& uid, const std::string& distance, const std::string& name = "夏天") {
  return R"({"status":0,"uid":")" + uid + R"(","nick_name":")" + name + R"(","head":"h)" + uid +
         R"(","signature":"摇到我了","distance":")" + distance + R"("})";
}

// One nearby person as the server sends it. The counters 12, 15000, 9999 and 123456 exercise the
// counter strip's shortening, and followed and pm_enable default to "0" and "1".
std::string neighbour(int uid, const std::string& distance = "1.2千米", const std::string& followed = "0",
                      const std::string& pm = "1") {
  return R"({"uid":")" + std::to_string(uid) + R"(","head":"n)" + std::to_string(uid) + R"(","nick_name":"邻居)" +
         std::to_string(uid) + R"(","signature":"你好","role":"0","title":"1","is_realname":"0","photo_count":"12",)"
         R"("kiss_count":"15000","follower_count":"9999","view_count":"123456","distance":")" + distance +
         R"(","followed":")" + followed + R"(","pm_enable":")" + pm + R"("})";
}
// A succeeded nearby page of count people with uids first to first + count - 1; neighbours(21, 5)
// gives 21 to 25, so the page after it is requested from "25".
std::string neighbours(int first, int count) {
  std::string out = R"({"status":0,"data":[)";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + neighbour(first + i);
  return out + "]}";
}

// A star whose role is uid % 3: uid 4 and uid 58 give role "1", and uid 61 gives "1" as well.
std::string star(int uid) {
  return R"({"uid":")" + std::to_string(uid) + R"(","head":"s)" + std::to_string(uid) + R"(","nick_name":"明星)" +
         std::to_string(uid) + R"(","signature":"签名)" + std::to_string(uid) + R"(","role":")" +
         std::to_string(uid % 3) + R"("})";
}
// A star page that carries its role table next to the data; the default table names roles "1" and
// "2" only.
std::string stars(int first, int count, const std::string& roles = R"({"1":"歌手","2":"演员"})") {
  std::string out = R"({"status":0,"role":)" + roles + R"(,"data":[)";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + star(first + i);
  return out + "]}";
}

// A page whose status says no.
std::string refused(std::string page) {
  // Replaces the first "status":0, which is 10 characters, with status 3 and a desc. The page must
  // contain that text: otherwise find yields npos and replace throws std::out_of_range.
  return page.replace(page.find(R"("status":0)"), 10, R"("status":3,"desc":"稍后再试")");
}

// The city list has a category with two cities, one with none, and one whose second city has a
// null pid.
constexpr char kCityList[] = R"({"status":0,"sections":[
  {"name":"热门城市","item":[{"pid":"110","name":"北京"},{"pid":"310","name":"上海"}]},
  {"name":"没有城市","item":[]},
  {"name":"广东","item":[{"pid":"4401","name":"广州"},{"pid":null,"name":"深圳"}]}]})";

// A locate reply that names a city id and its name.
std::string located(const std::string& pid, const std::string& name) {
  return R"({"status":0,"desc":"","pid":")" + pid + R"(","provincename":")" + name + R"("})";
}

// The screen's own parameters: those before the ones every request carries (from "uuid" on).
kltest::Pairs shakeOwnParameters(const kltest::Pairs& query) {
  // Returns every pair before the first "uuid"; with no such pair, the whole query comes back.
  auto end = std::find_if(query.begin(), query.end(), [](const auto& p) { return p.first == "uuid"; });
  return {query.begin(), end};
}

// Starts every test signed in as uid 7 at a fixed device position, counts sign-in requests in
// logins, and serves each path from routes that tests replace or break as they go.
class PeopleScreensTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // The provider answers every location request with these coordinates; tests change its
    // authorisation, service state or failure instead of touching a real device.
    provider = std::make_shared<pf::device::FixedLocationProvider>(pf::device::Coordinate{31.2304, 121.4737});
    pf::device::LocationProvider::install(provider);
    app = KalimoraAppDelegate::create();
    pf::Application::shared().setDelegate(app);
    // A sign-in request only increments logins, so tests can count them and stay on the current
    // screen.
    PictureWallController::setLoginAction([this] { ++logins; });
    // Both lists keep their empty-reply count in a class-wide static, so it is zeroed here;
    // otherwise one test's empty pages would stop the next test's paging.
    StarViewController::resetEmptyReplyCount();
    NearbyViewController::resetEmptyReplyCount();
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    server.route("POST", kCityListPath, reply(200, kCityList));
    server.route("POST", kLocatePath, reply(200, located("310", "上海")));
    // As the server does, a city's wall names its city: a page naming none would blank the
    // city the wall shows (the wall takes the page's city as it comes).
    server.route("POST", kWallPath, [](const kltest::RecordedRequest& r) {
      static const std::map<std::string, std::string> names{{"110", "北京"}, {"310", "上海"}, {"4401", "广州"}};
      auto it = names.find(r.queryValue("pid"));
      // An unknown pid, the empty one included, gets an empty page that names no city.
      if (it == names.end()) return reply(200, R"({"status":0,"data":[]})");
      return reply(200, R"({"status":0,"pid":")" + it->first + R"(","provincename":")" + it->second +
                            R"(","data":[]})");
    });
    // Star and nearby pages are looked up by the request's startid. A startid with no page set
    // gets an empty succeeded page, which is what ends paging in these tests. The mutex is the
    // same one setPage and setNearby hold while writing.
    server.route("POST", kStarPath, [this](const kltest::RecordedRequest& r) {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = pages.find(r.queryValue("startid"));
      return reply(200, it == pages.end() ? R"({"status":0,"data":[]})" : it->second);
    });
    server.route("POST", kNearbyPath, [this](const kltest::RecordedRequest& r) {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = nearbyPages.find(r.queryValue("startid"));
      return reply(200, it == nearbyPages.end() ? R"({"status":0,"data":[]})" : it->second);
    });
    server.route("POST", kFollowPath, reply(200, R"({"status":0,"desc":""})"));
    server.route("POST", kShakePath, reply(200, match("42", "2500")));
    pf::device::Motion::shared().reset();
    pf::device::connectApplication();
    server.route("POST", kUnfollowPath, reply(200, R"({"status":0,"desc":""})"));
    makeWindow();
    // A blank root view controller, so pushed screens sit above it and top() can be compared with
    // viewControllers().front().
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    // Lets the window and navigation setup finish before the test body starts.
    run(0);
  }
  void TearDown() override {
    // Alerts are dismissed before the base teardown, and the login action and app delegate are
    // cleared, so nothing from this test reaches the next one.
    pf::AlertView::dismissAll();
    AppTest::TearDown();
    PictureWallController::setLoginAction(nullptr);
    pf::Application::shared().setDelegate(nullptr);
    pf::device::Motion::shared().reset();
  }

  // The newest visible alert's message, or empty text when there is none.
  std::string alertMessage() {
    auto alerts = pf::AlertView::visibleAlerts();
    return alerts.empty() ? "" : alerts.back()->message();
  }
  // Runs the navigation transition first, so a push or pop made just before has finished.
  std::shared_ptr<pf::ViewController> top() {
    run(pf::NavigationController::kTransitionDuration);
    return nav->topViewController();
  }
  // The hall's city button: the wall pushes the picker on the window's navigation controller.
  std::shared_ptr<TownViewController> openPicker() {
    // The wall is created once and its view loaded; later calls reuse it, so its city carries
    // across pickers within one test.
    if (!wall) {
      wall = PictureWallController::init();
      wall->view();
    }
    wall->pushTownList();
    auto picker = std::dynamic_pointer_cast<TownViewController>(top());
    EXPECT_TRUE(picker);
    return picker;
  }
  // Lays out and snapshots the window at scale 2 and keeps the PNG under the given name; an empty
  // encoding fails the test.
  void savePng(const std::string& name) {
    window->layoutIfNeeded();
    auto png = window->snapshot(2.0)->encodePNG();
    ASSERT_FALSE(png.empty());
    kltest::keepSnapshot(name, png);
  }

  // Serves body for any star request whose startid equals start.
  void setPage(const std::string& start, std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    pages[start] = std::move(body);
  }
  // Pushes the screen without animation and waits out the transition, so its view is loaded and on
  // the window.
  template <class T>
  std::shared_ptr<T> open(std::shared_ptr<T> screen) {
    nav->pushViewController(screen, false);
    run(pf::NavigationController::kTransitionDuration);
    return screen;
  }
  // Scrolls the row's top to the top of the table, then lays out and runs the loop, so the table
  // asks for the newly shown cells.
  void scrollTo(const std::shared_ptr<pf::TableView>& table, int row) {
    table->setContentOffset({0, table->rectForRowAtIndexPath({0, row}).y()});
    window->layoutIfNeeded();
    run(0);
  }

  // A refresh of a list of six rows meets each fault in turn: the rows stay and paging stays
  // possible. `setFirstPage` serves the first page's body.
  template <class List>
  void expectFaultsKeepTheRows(const std::shared_ptr<List>& list, const char* path,
                               const std::function<void(const std::string&)>& setFirstPage, const std::string& good,
                               const std::function<std::size_t()>& rows) {
    struct Fault {
      const char* name;
      kltest::Fault fault;
      std::string body;
    } faults[] = {
        {"cut off", kltest::Fault{.drop = true}, ""},
        {"server error", kltest::Fault{.status500 = true}, "Internal Server Error"},
        {"half a body", kltest::Fault{.truncate = true}, ""},
        {"not JSON", {}, "<html>maintenance</html>"},
        {"gzip", kltest::Fault{.gzip = true}, ""},
        {"chunked", kltest::Fault{.chunked = true}, ""},
    };
    for (const auto& f : faults) {
      SCOPED_TRACE(f.name);
      pf::Hud::hideAllInView(window, false);
      server.fault("POST", path, f.fault);
      // For drop, truncate, gzip and chunked, the good page is served and the fault changes how it
      // arrives; server error and not JSON serve their own body.
      setFirstPage(f.body.empty() ? good : f.body);
      // Counting requests first lets the wait below see exactly the refresh's request.
      const auto before = requestsTo(path).size();
      list->reloadTableViewHeaderDataSource();
      ASSERT_TRUE(waitForRequests(path, before + 1));
      // The refresh flag clears once the reply, good or bad, has been handled; settle then lets
      // the remaining main-thread work run.
      ASSERT_TRUE(kltest::runUntil([&] { return !list->refresh(); }));
      settle();
      // gzip and chunked pages are read like plain ones and replace the six rows with the same
      // six; every other case leaves the rows untouched.
      EXPECT_EQ(rows(), 6u);
      EXPECT_TRUE(list->more());
    }
    // Clears the fault so later steps of the test get normal replies.
    server.fault("POST", path, {});
  }

  // -5 on a list, with a 200 or a 500: the signed-in-elsewhere alert (确定 signs in); the rows
  // stay.
  template <class List>
  void expectSignedInElsewhereKeepsTheRows(const std::shared_ptr<List>& list, const char* path,
                                           const std::function<void(const std::string&)>& setFirstPage,
                                           const std::function<std::size_t()>& rows) {
    // Checks -5 both in a 200 reply and in a 500 body, so the status must be read even when HTTP
    // reports an error.
    for (bool http500 : {false, true}) {
      SCOPED_TRACE(http500 ? "-5 with a 500" : "-5");
      pf::AlertView::dismissAll();
      server.fault("POST", path, kltest::Fault{.status500 = http500});
      setFirstPage(R"({"status":-5,"desc":"","data":[]})");
      const auto before = requestsTo(path).size();
      const int signIns = logins;
      list->reloadTableViewHeaderDataSource();
      ASSERT_TRUE(waitForRequests(path, before + 1));
      ASSERT_TRUE(kltest::runUntil([&] { return !list->refresh(); }));
      settle();
      EXPECT_EQ(rows(), 6u);
      ASSERT_EQ(pf::AlertView::visibleAlerts().size(), 1u);
      EXPECT_EQ(pf::AlertView::visibleAlerts()[0]->message(), ResponseEnvelope::kSignedInElsewhereMessage);
      // The alert's button 1 is the sign-in, which the fixture counts in logins.
      pf::AlertView::visibleAlerts()[0]->tapButtonAtIndex(1);
      EXPECT_EQ(logins, signIns + 1);
    }
    server.fault("POST", path, {});
  }

  void setNearby(const std::string& start, std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    nearbyPages[start] = std::move(body);
  }
  // The nearby tab as the home page shows it.
  std::shared_ptr<NearbyViewController> openNearby() {
    // The Home stub lets switchTabBar read firstClick; calling switchTabBar after the push is what
    // starts locating and loading.
    auto list = NearbyViewController::init();
    list->setHomeController(home);
    open(list);
    list->switchTabBar();
    return list;
  }
  // The shake screen as the main card's toolbar opens it: presented in a navigation controller.
  std::shared_ptr<ShakeViewController> openShake() {
    auto shake = ShakeViewController::init();
    shakeNav = KLNavigationController::initWithRootViewController(shake);
    nav->presentViewController(shakeNav, true);
    // Waits for the presentation to finish before the screen is used.
    run(pf::ViewController::kModalDuration);
    run(0);  // the screen's own location fix
    return shake;
  }
  // Shakes the device and waits for the reply (the clock stands still meanwhile).
  void shakeAndAnswer(const std::shared_ptr<ShakeViewController>& shake) {
    // The shake must be accepted. The loop then runs with the clock standing still until the
    // screen says its request finished, so the animation timings that follow start from this
    // moment.
    ASSERT_TRUE(pf::device::Motion::shared().shake());
    ASSERT_TRUE(kltest::runUntil([&] { return shake->isRequestFinish(); }));
  }
  std::shared_ptr<KLNavigationController> shakeNav;

  // Lays out first so the row's cell exists; a row off screen yields a null cell.
  std::shared_ptr<NearbyCell> nearbyCell(const std::shared_ptr<NearbyViewController>& list, int row) {
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<NearbyCell>(list->listView()->cellForRowAtIndexPath({0, row}));
  }

  // A home-page stub whose first field is what firstClick reports to switchTabBar.
  class Home : public QRVHomePage, public PictureWallHomePage {
   public:
    std::shared_ptr<pf::View> topBar() const override { return nullptr; }
    bool firstClick() const override { return first; }
    bool first = true;
  };
  std::shared_ptr<Home> home = std::make_shared<Home>();
  // Guards pages and nearbyPages between the test body and the server's route handlers.
  std::mutex mutex;
  std::map<std::string, std::string> pages;
  std::map<std::string, std::string> nearbyPages;
  std::shared_ptr<pf::device::FixedLocationProvider> provider;
  std::shared_ptr<KalimoraAppDelegate> app;
  std::shared_ptr<KLNavigationController> nav;
  std::shared_ptr<PictureWallController> wall;
  int logins = 0;
};

// ---- The city picker.

TEST(TownEntityTest, GroupsKeepTheirCitiesInOrderAndNullIdsReadEmpty) {
  // A category with a null pid reads its cities in order, and the null id comes out as empty text.
  auto group = pf::json::parse(R"({"name":"广东","item":[{"pid":"4401","name":"广州"},{"pid":null,"name":"深圳"}]})").value();
  auto town = TownEntity::init();
  EXPECT_TRUE(town->materialization(group));
  ASSERT_EQ(town->listCity.size(), 2u);
  EXPECT_EQ(town->category, "广东");
  EXPECT_EQ(town->listCity[0]->cityID, "4401");
  EXPECT_EQ(town->listCity[1]->cityID, "");
  EXPECT_EQ(town->listCity[1]->cityName, "深圳");
  EXPECT_TRUE(town->materialization(group));  // a second reading appends
  EXPECT_EQ(town->listCity.size(), 4u);
  auto empty = TownEntity::init();
  // A group without items, and a value that is not a dictionary, both fail to read.
  EXPECT_FALSE(empty->materialization(pf::json::parse(R"({"name":"空"})").value()));
  EXPECT_FALSE(empty->materialization(pf::Value("text")));
  // Builds the located-city category holding only that one city.
  empty->currentCity_cityID("上海", "310");
  EXPECT_EQ(empty->category, "当前定位城市");
  EXPECT_EQ(empty->listCity.at(0)->cityID, "310");
}

TEST_F(PeopleScreensTest, APickerOpenedFirstWithoutAuthorisationLocatesNothingAndHandsBackNoCity) {
  // With authorisation denied, the picker never calls the locate path and shows its no-city title.
  provider->setAuthorizationStatus(pf::device::AuthorizationStatus::Denied);
  auto picker = openPicker();
  EXPECT_EQ(picker->btnCity()->currentTitle(), "未定位城市");
  // requesting covers the city-list request; no locate request follows it.
  ASSERT_TRUE(kltest::runUntil([&] { return !picker->requesting(); }));
  settle();
  EXPECT_TRUE(requestsTo(kLocatePath).empty());
  EXPECT_TRUE(pf::AlertView::visibleAlerts().empty()) << "silent on opening";
  EXPECT_FALSE(picker->actityView());
  // Two categories with cities; the empty one is left out; a null id reads empty.
  ASSERT_EQ(picker->listData().size(), 2u);
  EXPECT_EQ(picker->numberOfSectionsInTableView(*picker->listView()), 2);
  EXPECT_EQ(picker->listData()[1]->category, "广东");
  window->layoutIfNeeded();
  auto cell = picker->listView()->cellForRowAtIndexPath({1, 0});
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->textLabel()->text(), "广州");
  savePng("city_picker.png");

  // Asking to locate again now says location is off.
  ASSERT_TRUE(window->tapView(picker->btnRefresh()));
  EXPECT_EQ(alertMessage(), "请打开设备的定位功能");
  pf::AlertView::dismissAll();

  // The located-city block hands back no city: the wall ignores it, the picker goes.
  ASSERT_TRUE(window->tapView(picker->btnCity()));
  EXPECT_EQ(top(), nav->viewControllers().front());
  EXPECT_EQ(wall->cityID(), "");
  settle();
  EXPECT_TRUE(requestsTo(kWallPath).empty());

  // A city of the list: the wall pages for it.
  picker = openPicker();
  ASSERT_TRUE(kltest::runUntil([&] { return picker->listData().size() == 2; }));
  window->layoutIfNeeded();
  // Section 0, row 1 is the second hot city, pid 310.
  ASSERT_TRUE(window->tapView(picker->listView()->cellForRowAtIndexPath({0, 1})));
  EXPECT_EQ(top(), nav->viewControllers().front());
  ASSERT_TRUE(waitForRequests(kWallPath, 1));
  EXPECT_EQ(requestsTo(kWallPath)[0].queryValue("pid"), "310");
  // Asked once its page is in: the page's city is what the wall keeps.
  settle();
  EXPECT_EQ(wall->cityID(), "310");
  EXPECT_EQ(wall->cityName(), "上海");
}

TEST_F(PeopleScreensTest, TheStoredCityShowsAtOnceAndOnlyAReplyThatNamesACityReplacesIt) {
  // A stored dictionary of one city id and its name, which the picker shows before any reply
  // arrives.
  FileOperation::setUserDefaults_forKey(pf::Value::dict({{"110", "北京"}}), TownViewController::kStoreKey);
  kltest::ReplyGate gate;
  // Holding the locate reply lets the test inspect the picker between the request and its answer.
  server.route("POST", kLocatePath, gate.holding(reply(200, located("310", "上海"))));
  auto picker = openPicker();
  // Before any reply: the stored city, a spinner, the block not choosable.
  EXPECT_EQ(picker->btnCity()->currentTitle(), "北京");
  EXPECT_EQ(picker->cityID().value_or(""), "110");
  ASSERT_TRUE(picker->actityView());
  EXPECT_FALSE(picker->btnCity()->isEnabled());
  // The app's own fix ends with "kLocaiton"; the picker then asks the server.
  ASSERT_TRUE(gate.waitForHeld(1));
  auto r = requestsTo(kLocatePath).at(0);
  EXPECT_EQ(r.queryValue("uid"), "7");
  // Coordinates are compared by prefix, so the number of decimals in the request does not matter.
  EXPECT_EQ(r.queryValue("latitude").substr(0, 7), "31.2304");
  EXPECT_EQ(r.queryValue("longitude").substr(0, 8), "121.4737");
  EXPECT_EQ(picker->btnCity()->currentTitle(), "北京");
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return !picker->actityView(); }));
  EXPECT_EQ(picker->btnCity()->currentTitle(), "上海");
  EXPECT_TRUE(picker->btnCity()->isEnabled());
  // A reply naming a city replaces the stored dictionary with that single city.
  EXPECT_EQ(FileOperation::getUserDefaultsForKey(TownViewController::kStoreKey), pf::Value::dict({{"310", "上海"}}));

  // Replies that name no city, refusals and faults leave the located city and its stored copy.
  struct Case {
    const char* name;
    std::string body;
    kltest::Fault fault;
    // The HUD text expected for the case, or "?" to accept any non-empty text; the no-name case
    // also sends its status as a string.
    std::string hud;
  } cases[] = {
      {"no pid", R"({"status":0,"provincename":"杭州"})", {}, ""},
      {"no name", R"({"status":"0","pid":"330"})", {}, ""},
      {"null pid", R"({"status":0,"pid":null,"provincename":"杭州"})", {}, ""},
      {"refused", R"({"status":3,"desc":"定位服务忙"})", {}, "定位服务忙"},
      {"not JSON", "<html>", {}, "?"},
      {"cut off", "", kltest::Fault{.drop = true}, "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pf::Hud::hideAllInView(window, false);
    server.route("POST", kLocatePath, reply(200, c.body));
    server.fault("POST", kLocatePath, c.fault);
    const auto before = requestsTo(kLocatePath).size();
    // Each case goes through the refresh button, then waits for its own request and for the
    // spinner to end.
    ASSERT_TRUE(window->tapView(picker->btnRefresh()));
    ASSERT_TRUE(waitForRequests(kLocatePath, before + 1));
    ASSERT_TRUE(kltest::runUntil([&] { return !picker->actityView(); }));
    EXPECT_EQ(picker->btnCity()->currentTitle(), "上海");
    EXPECT_EQ(picker->cityID().value_or(""), "310");
    EXPECT_EQ(FileOperation::getUserDefaultsForKey(TownViewController::kStoreKey), pf::Value::dict({{"310", "上海"}}));
    if (c.hud == "?") {
      EXPECT_NE(hudText(), "");
    } else {
      EXPECT_EQ(hudText(), c.hud);
    }
  }
  server.fault("POST", kLocatePath, {});
}

TEST_F(PeopleScreensTest, TwoQuickRefreshesLeaveOneSpinnerAndOnlyTheNewestReplyCounts) {
  // The app's own location is marked finished with these coordinates, so the picker asks the
  // server as soon as it opens.
  app->finishLocation = true;
  app->latitude = 39.9f;
  app->longitude = 116.4f;
  kltest::ReplyGate gate;
  auto held = gate.holding(reply(200, ""));
  auto asked = std::make_shared<std::atomic<int>>(0);
  // Every locate request is held until the gate opens; the first answer names a different city
  // from all the later ones.
  server.route("POST", kLocatePath, [held, asked](const kltest::RecordedRequest& r) {
    const int n = ++*asked;
    held(r);
    // The first request's answer names another city; it must not land.
    return reply(200, n == 1 ? located("110", "北京") : located("4401", "广州"));
  });
  auto picker = openPicker();
  // The opening request is held, and two quick taps follow before any answer.
  ASSERT_TRUE(gate.waitForHeld(1));
  ASSERT_TRUE(window->tapView(picker->btnRefresh()));
  ASSERT_TRUE(window->tapView(picker->btnRefresh()));
  int spinners = 0;
  // Counts the activity indicators on the refresh button; a second tap must not add another.
  for (const auto& v : picker->btnRefresh()->subviews())
    if (std::dynamic_pointer_cast<pf::ActivityIndicator>(v)) ++spinners;
  EXPECT_EQ(spinners, 1);
  // A second locate request is held as well before the gate opens and every answer goes out.
  ASSERT_TRUE(gate.waitForHeld(2));
  gate.open();
  settle();
  ASSERT_TRUE(kltest::runUntil([&] { return !picker->actityView(); }));
  // Only the newest reply lands, both in the title and in the stored city.
  EXPECT_EQ(picker->btnCity()->currentTitle(), "广州");
  EXPECT_EQ(FileOperation::getUserDefaultsForKey(TownViewController::kStoreKey), pf::Value::dict({{"4401", "广州"}}));

  // A fix that fails elsewhere still reaches the open picker.
  app->finishLocation = false;
  pf::NotificationCenter::shared().post(TownViewController::kLocationNotification, nullptr);
  EXPECT_EQ(alertMessage(), "囧，定位失败啦...");
}

TEST_F(PeopleScreensTest, CityListFaultsKeepAnEmptyPickerUsableAndSaySo) {
  struct Case {
    const char* name;
    kltest::Fault fault;
    std::string body;
    bool fills;
  } cases[] = {
      {"cut off", kltest::Fault{.drop = true}, kCityList, false},
      {"server error", kltest::Fault{.status500 = true}, "Internal Server Error", false},
      {"half a body", kltest::Fault{.truncate = true}, kCityList, false},
      {"not JSON", {}, "<html>maintenance</html>", false},
      {"refused", {}, R"({"status":1,"sections":[]})", false},
      {"no cities", {}, R"({"status":0,"sections":[{"name":"空","item":[]}]})", false},
      {"gzip", kltest::Fault{.gzip = true}, kCityList, true},
      {"chunked", kltest::Fault{.chunked = true}, kCityList, true},
  };
  // Authorisation is denied, so only the city list is requested.
  provider->setAuthorizationStatus(pf::device::AuthorizationStatus::Denied);
  // Each case opens a new picker and pops it afterwards, so the list is requested afresh every
  // time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pf::Hud::hideAllInView(window, false);
    server.route("POST", kCityListPath, reply(200, c.body));
    server.fault("POST", kCityListPath, c.fault);
    auto picker = openPicker();
    ASSERT_TRUE(kltest::runUntil([&] { return !picker->requesting(); }));
    // Only gzip and chunked deliver the list, filling its two non-empty categories; every other
    // case leaves the picker empty, with a HUD saying why.
    EXPECT_EQ(picker->listData().size(), c.fills ? 2u : 0u);
    EXPECT_EQ(hudText().empty(), c.fills);
    if (c.name == std::string("no cities")) {
      EXPECT_EQ(hudText(), "没有相关数据，下拉刷新试试");
    }
    nav->popViewControllerAnimated(false);
    run(pf::NavigationController::kTransitionDuration);
  }
}

// ---- Stars.

TEST(StarEntityTest, ThePicturePathDoesNotWaitForTheRoleTable) {
  auto user = pf::json::parse(star(4)).value();
  // The same star is read with a role table, with no value and with a text value. The picture path
  // is the same each time, while the role text comes only from the dictionary (star 4 has role 1).
  for (const auto& roles : {pf::json::parse(R"({"1":"歌手"})").value(), pf::Value(), pf::Value("x")}) {
    auto s = StarEntity::init();
    s->materialization_roleDic_withSize(user, roles, "b190_190");
    EXPECT_EQ(s->filePath, Command::getFilePathForPhoto_imageSize("s4", "b190_190"));
    EXPECT_EQ(s->roleText, roles.isDict() ? "歌手" : "");
  }
  auto s = StarEntity::init();
  // A null role name reads as empty text.
  s->materialization_roleDic_withSize(user, pf::json::parse(R"({"1":null})").value(), "b190_190");
  EXPECT_EQ(s->roleText, "");
}

TEST_F(PeopleScreensTest, TheStarGridPagesByItsThresholdsUntilTwoEmptyPagesAndTilesOpenProfiles) {
  // Sixty stars on the first page and a single one after uid 60; any later page is empty.
  setPage("-1", stars(1, 60));
  setPage("60", stars(61, 1, R"({"2":"演员"})"));
  auto grid = open(StarViewController::init());
  ASSERT_TRUE(kltest::runUntil([&] { return grid->listData().size() == 60; }));
  auto first = requestsTo(kStarPath).at(0);
  EXPECT_EQ(first.queryValue("startid"), "-1");
  // The grid asks for 60 at a time and shows three stars per row: 60 stars make 20 rows, and 61
  // make 21.
  EXPECT_EQ(first.queryValue("reqno"), "60");
  settle();
  EXPECT_EQ(grid->getNumberOfRow(), 20);
  // Row 5 of 20 is not near the end yet; row 6 asks from the last star.
  auto& table = *grid->listView();
  grid->tableView_cellForRowAtIndexPath(table, {0, 5});
  settle();
  EXPECT_EQ(requestsTo(kStarPath).size(), 1u);
  grid->tableView_cellForRowAtIndexPath(table, {0, 6});
  ASSERT_TRUE(kltest::runUntil([&] { return grid->listData().size() == 61; }));
  EXPECT_EQ(requestsTo(kStarPath).at(1).queryValue("startid"), "60");
  EXPECT_EQ(grid->getNumberOfRow(), 21);
  // The 61st star: a role the page's table lacks reads empty; its picture path is known.
  EXPECT_EQ(grid->listData()[60]->roleText, "");
  EXPECT_EQ(grid->listData()[57]->roleText, "歌手");  // uid 58
  scrollTo(grid->listView(), 20);
  auto last = std::dynamic_pointer_cast<StarCell>(grid->listView()->cellForRowAtIndexPath({0, 20}));
  ASSERT_TRUE(last);
  // Row 20 holds only star 61, so its second and third tiles are hidden, and the second is also
  // disabled.
  EXPECT_FALSE(last->firstEnlarge->isHidden());
  EXPECT_TRUE(last->secondEnlarge->isHidden() && !last->secondEnlarge->isEnabled());
  EXPECT_TRUE(last->thirdEnlarge->isHidden());
  EXPECT_EQ(last->firstEnlarge->roleImageView->frame().x(), 95 - 15);
  // The tile's picture is requested at size b190_190.
  EXPECT_NE(WebCache::wantedURL(last->firstEnlarge->btnEnlarge.get()).find("b190_190"), std::string::npos);

  // Two empty pages stop paging; a pull-to-refresh pages afresh from "-1" and replaces the grid.
  ASSERT_TRUE(waitForRequests(kStarPath, 3));
  settle();
  // The page after star 61 is requested with startid 61 and is empty; one empty page leaves paging
  // open.
  EXPECT_EQ(requestsTo(kStarPath).at(2).queryValue("startid"), "61");
  EXPECT_TRUE(grid->more());
  // Row 7 asks again and gets a second empty page, which stops paging; scrolling to row 10
  // afterwards asks for nothing.
  grid->tableView_cellForRowAtIndexPath(table, {0, 7});
  ASSERT_TRUE(waitForRequests(kStarPath, 4));
  settle();
  EXPECT_FALSE(grid->more());
  scrollTo(grid->listView(), 10);
  settle();
  EXPECT_EQ(requestsTo(kStarPath).size(), 4u);
  // The refresh page of stars 101 to 104 replaces all 61.
  setPage("-1", stars(101, 4));
  grid->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return grid->listData().size() == 4; }));
  EXPECT_EQ(requestsTo(kStarPath).at(4).queryValue("startid"), "-1");
  EXPECT_EQ(grid->listData()[0]->uid, "101");
  settle();

  // A tile opens the star's profile with its usage event; signed out it asks for the sign-in.
  scrollTo(grid->listView(), 0);
  auto cell = std::dynamic_pointer_cast<StarCell>(grid->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell);
  savePng("stars_grid.png");
  // The second tile of row 0 is star 102.
  ASSERT_TRUE(window->tapView(cell->secondEnlarge));
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(top());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), "102");
  EXPECT_EQ(profile->profileType(), ProfileTypeOther);
  nav->popViewControllerAnimated(false);
  EXPECT_EQ(top(), grid);
  // Once signed out, a tile starts the sign-in and no profile is pushed.
  LoginManage::instance()->clearSession();
  ASSERT_TRUE(window->tapView(cell->firstEnlarge));
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(top(), grid);
}

TEST_F(PeopleScreensTest, TheStarBarSlidesAwayWhenTheGridIsPushedUpAndComesBack) {
  setPage("-1", stars(1, 30));
  auto grid = open(StarViewController::init());
  ASSERT_TRUE(kltest::runUntil([&] { return grid->listData().size() == 30; }));
  settle();
  // Dragging up moves the bar 44 points above the view and the list to the top. Dragging down
  // brings both back, and the bar's tag records which state it is in.
  window->pan(grid->view(), {160, 400}, {160, 200});
  run(1);
  EXPECT_EQ(grid->subTabView()->tag(), 0);
  EXPECT_EQ(grid->subTabView()->frame().y(), -44);
  EXPECT_EQ(grid->listView()->frame().y(), 0);
  window->pan(grid->view(), {160, 200}, {160, 300});
  run(1);
  EXPECT_EQ(grid->subTabView()->tag(), 1);
  EXPECT_EQ(grid->subTabView()->frame().y(), 0);
  EXPECT_EQ(grid->listView()->frame().y(), 44);
}

TEST_F(PeopleScreensTest, StarFaultsKeepTheGridAndItsPaging) {
  setPage("-1", stars(1, 6));
  auto grid = open(StarViewController::init());
  ASSERT_TRUE(kltest::runUntil([&] { return grid->listData().size() == 6; }));
  settle();
  expectFaultsKeepTheRows(grid, kStarPath, [&](const std::string& body) { setPage("-1", body); }, stars(1, 6),
                          [&] { return grid->listData().size(); });
  expectSignedInElsewhereKeepsTheRows(grid, kStarPath, [&](const std::string& body) { setPage("-1", body); },
                                      [&] { return grid->listData().size(); });
  // Another status is not read: the stars it carries are the page.
  pf::Hud::hideAllInView(window, false);
  setPage("-1", refused(stars(7, 2)));
  grid->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return !grid->refresh(); }));
  settle();
  // Stars 7 and 8 replace the six.
  ASSERT_EQ(grid->listData().size(), 2u);
  EXPECT_EQ(grid->listData()[0]->uid, "7");
  EXPECT_EQ(hudText(), "");
  // With nothing shown, a failure says so.
  setPage("-1", "<html>");
  auto empty = open(StarViewController::init());
  // The current count is already reached, so this wait returns at once; the HUD wait that follows
  // is what waits for the new grid's reply.
  ASSERT_TRUE(waitForRequests(kStarPath, requestsTo(kStarPath).size()));
  ASSERT_TRUE(kltest::runUntil([&] { return !hudText().empty(); }));
  setPage("-1", R"({"status":0,"data":[]})");
  pf::Hud::hideAllInView(window, false);
  empty->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return hudText() == "没有找到明星呦，下拉刷新试试"; }));
}

// ---- Nearby people.

TEST(NearbyInfoViewTest, CountsAreTruncatedAndLaidOutCloseBehindEachOther) {
  struct Case {
    const char* value;
    const char* text;
  } cases[] = {{"9999.9", "9999"}, {"10000", "1万"}, {"15000", "1万"}, {"123456", "12万"}, {"x", "0"},
               {"1e30", "2147483647万"}};
  // Values below 10000 keep their integer part, and from 10000 on they show whole ten-thousands
  // with the 万 suffix. Unreadable text gives 0, and 1e30 stops at the largest int.
  for (const auto& c : cases) EXPECT_EQ(NearbyInfoView::countText(c.value), c.text) << c.value;
  auto strip = NearbyInfoView::initWithFrame({70, 58, 140, 25});
  strip->refreshView_likeNum_fansNum_visitorNum("12", "15000", "9999", "123456");
  EXPECT_EQ(strip->_picNumLabel->text(), "12");
  EXPECT_EQ(strip->_visitorNumLabel->text(), "12万");
  const auto end = [](const pf::View& v) { return v.frame().x() + v.frame().width(); };
  // Each item starts right after the one before it: the like icon 3 points after the photo count,
  // the like label 1 point after its icon, and the visitor label 2 points after its icon.
  EXPECT_EQ(strip->_likeNumImageView->frame().x(), end(*strip->_picNumLabel) + 3);
  EXPECT_EQ(strip->_likeNumLabel->frame().x(), end(*strip->_likeNumImageView) + 1);
  EXPECT_EQ(strip->_visitorNumLabel->frame().x(), end(*strip->_visitorNumImageView) + 2);
  // Forty nines and sixty nines still keep the photo label within 70 points and the visitor label
  // within 100.
  strip->refreshView_likeNum_fansNum_visitorNum(std::string(40, '9'), "1", "1", std::string(60, '9'));
  EXPECT_LE(strip->_picNumLabel->frame().width(), 70);
  EXPECT_LE(strip->_visitorNumLabel->frame().width(), 100);
}

TEST_F(PeopleScreensTest, SignedOutTheNearbyTabIsAPictureAndSigningInLocatesAndLoads) {
  LoginManage::instance()->clearSession();
  setNearby("-1", neighbours(1, 3));
  auto list = openNearby();
  // When signed out, the picture is on the view and no page is requested.
  EXPECT_EQ(list->btnPicture()->superview(), list->view());
  settle();
  EXPECT_TRUE(requestsTo(kNearbyPath).empty());

  LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
  // The sign-in notice runs refreshListData, which locates and loads. The request carries uid 7,
  // the fixed coordinates, 20 per page and startid -1.
  pf::NotificationCenter::shared().post("SUCCESFORLOGIN", nullptr);
  ASSERT_TRUE(kltest::runUntil([&] { return list->topData().size() == 3; }));
  auto r = requestsTo(kNearbyPath).at(0);
  EXPECT_EQ(r.queryValue("uid"), "7");
  EXPECT_EQ(r.queryValue("latitude").substr(0, 7), "31.2304");
  EXPECT_EQ(r.queryValue("longitude").substr(0, 8), "121.4737");
  EXPECT_EQ(r.queryValue("reqno"), "20");
  EXPECT_EQ(r.queryValue("startid"), "-1");
  // Arriving rows remove the picture, and having a position means there is no header.
  EXPECT_FALSE(list->btnPicture()->superview());
  EXPECT_TRUE(list->openLocation());
  EXPECT_FALSE(list->listView()->tableHeaderView()) << "a fix: no location-off picture";
}

TEST_F(PeopleScreensTest, NearbyRowsShowThePersonAndPageOnlyNearTheEndOfAFullList) {
  // The first person is 350 m away and followed; the second has distance -1 and messaging off;
  // people 3 to 20 use the defaults.
  std::string rows = R"({"status":0,"data":[)" + neighbour(1, "350米", "1") + "," + neighbour(2, "-1", "0", "0");
  for (int i = 3; i <= 20; ++i) rows += "," + neighbour(i);
  setNearby("-1", rows + "]}");
  // The page after uid 20 holds five more people, 21 to 25.
  setNearby("20", neighbours(21, 5));
  auto list = openNearby();
  ASSERT_TRUE(kltest::runUntil([&] { return list->topData().size() == 20; }));
  settle();
  const auto asked = requestsTo(kNearbyPath).size();
  ASSERT_EQ(asked, 1u) << "the rows shown are far from the end";

  auto first = nearbyCell(list, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->nameLabel->text(), "邻居1");
  EXPECT_FALSE(first->distanceBgImageView->isHidden());
  EXPECT_EQ(first->distanceLabel->text(), "350米");
  EXPECT_FALSE(first->privateMsgButton->isHidden());
  // A kiss_count of 15000 shows in the likes label as one ten-thousand.
  EXPECT_EQ(first->nearbyInfoView->_likeNumLabel->text(), "1万");
  EXPECT_NE(WebCache::wantedURL(first->headImageView.get()).find("b160_160"), std::string::npos);
  auto second = nearbyCell(list, 1);
  EXPECT_TRUE(second->distanceBgImageView->isHidden() && second->distanceLabel->isHidden());
  EXPECT_TRUE(second->privateMsgButton->isHidden());
  savePng("nearby_list.png");

  // Row 10 of 20 is not past the mark; row 11 asks from the last person.
  auto& table = *list->listView();
  list->tableView_cellForRowAtIndexPath(table, {0, 10});
  settle();
  EXPECT_EQ(requestsTo(kNearbyPath).size(), 1u);
  list->tableView_cellForRowAtIndexPath(table, {0, 11});
  ASSERT_TRUE(kltest::runUntil([&] { return list->topData().size() == 25; }));
  EXPECT_EQ(requestsTo(kNearbyPath).at(1).queryValue("startid"), "20");
  // Two empty pages stop paging.
  list->tableView_cellForRowAtIndexPath(table, {0, 24});
  // Row 24 of 25 is past the mark (24 > 15), so a page from startid 25 is requested; it is empty,
  // and the first empty reply leaves paging open.
  ASSERT_TRUE(waitForRequests(kNearbyPath, 3));
  settle();
  EXPECT_TRUE(list->more());
  // A second empty page ends paging, and the call after it sends nothing.
  list->tableView_cellForRowAtIndexPath(table, {0, 24});
  ASSERT_TRUE(waitForRequests(kNearbyPath, 4));
  settle();
  EXPECT_FALSE(list->more());
  list->tableView_cellForRowAtIndexPath(table, {0, 24});
  settle();
  EXPECT_EQ(requestsTo(kNearbyPath).size(), 4u);

  // A pull-to-refresh locates again, starts from "-1" and replaces the rows; a short list never
  // asks for more, whichever row shows.
  setNearby("-1", neighbours(101, 6));
  list->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return list->topData().size() == 6; }));
  EXPECT_EQ(requestsTo(kNearbyPath).at(4).queryValue("startid"), "-1");
  settle();
  // Six rows are fewer than kLoadMoreRows, so no row asks for more.
  for (int row = 0; row < 6; ++row) list->tableView_cellForRowAtIndexPath(table, {0, row});
  settle();
  EXPECT_EQ(requestsTo(kNearbyPath).size(), 5u);

  // A row opens the profile; the message button the conversation, titled with the nickname.
  window->layoutIfNeeded();
  // Row 1 of the refreshed list is uid 102.
  list->tableView_didSelectRowAtIndexPath(table, {0, 1});
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(top());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), "102");
  nav->popViewControllerAnimated(false);
  ASSERT_TRUE(window->tapView(nearbyCell(list, 0)->privateMsgButton));
  auto chat = std::dynamic_pointer_cast<KLPrivateMsgDetailViewController>(top());
  ASSERT_TRUE(chat);
  // Row 0 is uid 101, so the conversation goes to 101 and carries its nickname as the title.
  EXPECT_EQ(chat->privateMsgListEntity()->toUid, "101");
  EXPECT_EQ(chat->title(), "邻居101");
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
}

TEST_F(PeopleScreensTest, AFollowFlipsThePersonItWasSentForAndUnfollowingAsksFirst) {
  setNearby("-1", R"({"status":0,"data":[)" + neighbour(1) + "," + neighbour(2, "1千米", "1") + "]}");
  auto list = openNearby();
  ASSERT_TRUE(kltest::runUntil([&] { return list->topData().size() == 2; }));
  // a starts unfollowed and b followed.
  auto a = list->topData()[0], b = list->topData()[1];

  // Follow: at once; the reply is held while the row is reused for another person.
  kltest::ReplyGate gate;
  // The follow reply is held, so the cell can be handed to b before the reply arrives.
  server.route("POST", kFollowPath, gate.holding(reply(200, R"({"status":0})")));
  auto cell = nearbyCell(list, 0);
  ASSERT_TRUE(window->tapView(cell->attentionButton));
  ASSERT_TRUE(gate.waitForHeld(1));
  EXPECT_EQ(requestsTo(kFollowPath).at(0).queryValue("tuid"), "1");
  EXPECT_EQ(requestsTo(kFollowPath).at(0).queryValue("uid"), "7");
  // The cell now shows b, who is followed, so its button has b's pictures; the held reply must
  // change only a.
  cell->setPersonInfoEntity(b);
  cell->updateTableCell();
  const auto bPicture = cell->attentionButton->currentBackgroundImage();
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return a->followed == "1"; }));
  EXPECT_EQ(b->followed, "1") << "b was followed before and stays so";
  EXPECT_EQ(cell->attentionButton->currentBackgroundImage(), bPicture);

  // Unfollow asks first; 取消 sends nothing, 确定 sends the unfollow.
  cell->setPersonInfoEntity(a);
  cell->updateTableCell();
  ASSERT_TRUE(window->tapView(cell->attentionButton));
  ASSERT_EQ(pf::ActionSheet::visibleSheets().size(), 1u);
  EXPECT_EQ(pf::ActionSheet::visibleSheets()[0]->title(), "真的要取消关注TA吗?");
  pf::ActionSheet::visibleSheets()[0]->tapButtonAtIndex(1);
  settle();
  EXPECT_TRUE(requestsTo(kUnfollowPath).empty());
  ASSERT_TRUE(window->tapView(cell->attentionButton));
  pf::ActionSheet::visibleSheets().at(0)->tapButtonAtIndex(0);
  ASSERT_TRUE(kltest::runUntil([&] { return a->followed == "0"; }));
  EXPECT_EQ(requestsTo(kUnfollowPath).at(0).queryValue("tuid"), "1");

  // Refusals change nothing; -5 offers the sign-in.
  server.route("POST", kFollowPath, reply(200, R"({"status":-5})"));
  ASSERT_TRUE(window->tapView(cell->attentionButton));
  ASSERT_TRUE(kltest::runUntil([&] { return !pf::AlertView::visibleAlerts().empty(); }));
  EXPECT_EQ(a->followed, "0");
  pf::AlertView::visibleAlerts()[0]->tapButtonAtIndex(1);
  EXPECT_EQ(logins, 1);

  // The profile page's follow notice flips the row of that uid.
  pf::NotificationCenter::shared().post(
      ProfileViewController::kNotificationFollow, nullptr,
      pf::Value::dict({{ProfileViewController::kIsFollowed, true}, {ProfileViewController::kFollowedUid, "1"}}));
  EXPECT_EQ(a->followed, "1");

  // Signed out, follow asks for the sign-in and sends nothing.
  LoginManage::instance()->clearSession();
  const auto sent = requestsTo(kFollowPath).size();
  ASSERT_TRUE(window->tapView(nearbyCell(list, 1)->attentionButton));
  settle();
  EXPECT_EQ(logins, 2);
  EXPECT_EQ(requestsTo(kFollowPath).size(), sent);
}

// The list's own unfollow question stays with its person when a refresh changes the rows under it.
TEST_F(PeopleScreensTest, TheListsUnfollowQuestionUnfollowsThePersonItWasOpenedFor) {
  setNearby("-1", R"({"status":0,"data":[)" + neighbour(1, "1千米", "1") + "," + neighbour(2) + "]}");
  auto list = openNearby();
  ASSERT_TRUE(kltest::runUntil([&] { return list->topData().size() == 2; }));
  auto first = list->topData()[0];
  // The controller's own attentionAction is called, not a cell's, so this tests the controller's
  // sheet and its sheetPerson_.
  list->attentionAction(first);
  ASSERT_EQ(pf::ActionSheet::visibleSheets().size(), 1u);
  EXPECT_EQ(pf::ActionSheet::visibleSheets()[0]->title(), "真的要取消关注TA吗?");
  // Under the sheet, a refresh puts someone else, also followed, in the first row.
  setNearby("-1", R"({"status":0,"data":[)" + neighbour(3, "1千米", "1") + "]}");
  list->reloadTableViewHeaderDataSource();
  // Waits until the refresh is over and row 0 is uid 3, so the tap below comes after the rows have
  // changed.
  ASSERT_TRUE(kltest::runUntil([&] { return !list->refresh() && list->topData()[0]->uid == "3"; }));
  pf::ActionSheet::visibleSheets().at(0)->tapButtonAtIndex(0);
  ASSERT_TRUE(kltest::runUntil([&] { return requestsTo(kUnfollowPath).size() == 1; }));
  EXPECT_EQ(requestsTo(kUnfollowPath)[0].queryValue("tuid"), "1");
  // Only the person the sheet was opened for changes; uid 3 stays followed.
  ASSERT_TRUE(kltest::runUntil([&] { return first->followed == "0"; }));
  EXPECT_EQ(list->topData()[0]->followed, "1");
  // 取消 sends nothing.
  list->attentionAction(list->topData()[0]);
  pf::ActionSheet::visibleSheets().at(0)->tapButtonAtIndex(1);
  settle();
  EXPECT_EQ(requestsTo(kUnfollowPath).size(), 1u);
}

TEST_F(PeopleScreensTest, ASignInDropsThePreviousUsersPendingPage) {
  kltest::ReplyGate gate;
  auto held = gate.holding(reply(200, ""));
  auto asked = std::make_shared<std::atomic<int>>(0);
  // The first nearby request is held and would answer four people; every later request answers 501
  // and 502.
  server.route("POST", kNearbyPath, [held, asked](const kltest::RecordedRequest& r) {
    if (++*asked == 1) {
      held(r);
      return reply(200, neighbours(1, 4));
    }
    return reply(200, neighbours(501, 2));
  });
  auto list = openNearby();
  ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 1; }));  // the fix comes on the run loop
  // A different user signs in while the first page is held; the notice lets that page go and asks
  // again with uid 8.
  LoginManage::instance()->setSession("8", "other", "tok2", "tolvan");
  pf::NotificationCenter::shared().post("SUCCESFORLOGIN", nullptr);
  ASSERT_TRUE(kltest::runUntil([&] { return list->topData().size() == 2; }));
  EXPECT_EQ(requestsTo(kNearbyPath).at(1).queryValue("uid"), "8");
  // Letting the old answer through must leave the two new rows unchanged.
  gate.open();
  settle();
  ASSERT_EQ(list->topData().size(), 2u);
  EXPECT_EQ(list->topData()[0]->uid, "501");
}

TEST_F(PeopleScreensTest, WithoutAFixTheListIsAskedAtZeroAndShowsTheLocationOffPicture) {
  // With services off, located(false) runs at once and the request goes out at 0, 0.
  provider->setServicesEnabled(false);
  setNearby("-1", neighbours(1, 2));
  auto list = openNearby();
  ASSERT_TRUE(kltest::runUntil([&] { return list->topData().size() == 2; }));
  // The coordinate is printed with six decimals.
  EXPECT_EQ(requestsTo(kNearbyPath).at(0).queryValue("latitude"), "0.000000");
  EXPECT_FALSE(list->openLocation());
  ASSERT_TRUE(list->listView()->tableHeaderView());
  // The location-off picture is the header, 320 wide.
  EXPECT_EQ(list->listView()->tableHeaderView()->frame().width(), 320);

  provider->setServicesEnabled(true);
  // Services are on but the location request fails, so there is still no position and the header
  // stays.
  provider->setFailing(true);
  list->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(waitForRequests(kNearbyPath, 2));
  settle();
  EXPECT_FALSE(list->openLocation());
  EXPECT_TRUE(list->listView()->tableHeaderView());
}

TEST_F(PeopleScreensTest, NearbyFaultsKeepTheRowsAndPagingAndAnEmptyListSaysSo) {
  setNearby("-1", neighbours(1, 6));
  auto list = openNearby();
  ASSERT_TRUE(kltest::runUntil([&] { return list->topData().size() == 6; }));
  settle();
  expectFaultsKeepTheRows(list, kNearbyPath, [&](const std::string& body) { setNearby("-1", body); },
                          neighbours(1, 6), [&] { return list->topData().size(); });
  expectSignedInElsewhereKeepsTheRows(list, kNearbyPath, [&](const std::string& body) { setNearby("-1", body); },
                                      [&] { return list->topData().size(); });
  // After the -5 replies, paging stays stopped; a refusal does not reopen it.
  EXPECT_FALSE(list->more());
  // Another status shows nothing, takes none of the people and stops paging until a pull.
  pf::Hud::hideAllInView(window, false);
  // A status 3 page carrying two people. Unlike the star grid, the nearby list takes none of them.
  setNearby("-1", refused(neighbours(7, 2)));
  list->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return !list->refresh(); }));
  settle();
  EXPECT_EQ(list->topData().size(), 6u);
  EXPECT_EQ(list->topData()[0]->uid, "1");
  EXPECT_FALSE(list->more());
  EXPECT_EQ(hudText(), "");
  EXPECT_TRUE(pf::AlertView::visibleAlerts().empty());
  // A good refresh reopens paging.
  setNearby("-1", neighbours(1, 6));
  list->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return !list->refresh(); }));
  settle();
  EXPECT_TRUE(list->more());
  // A new list whose first page is empty shows the empty-list message as a HUD.
  auto empty = NearbyViewController::init();
  setNearby("-1", R"({"status":0,"data":[]})");
  pf::Hud::hideAllInView(window, false);
  empty->setHomeController(home);
  open(empty);
  empty->switchTabBar();
  ASSERT_TRUE(kltest::runUntil([&] { return hudText() == "没有找到美女呦，下拉刷新试试"; }));
}

// ---- Shake to meet.

TEST_F(PeopleScreensTest, AnEarlyMatchWaitsForTheAnimationAndALateOneShowsAtOnce) {
  auto shake = openShake();
  // Once presented, the screen takes motion events as first responder.
  EXPECT_TRUE(shake->isFirstResponder());
  EXPECT_EQ(shakeNav->lTitle()->text(), "摇一摇");
  EXPECT_FALSE(shake->backLabel->isHidden());
  EXPECT_EQ(shake->backLabel->text(), "摇晃手机寻找心仪的TA");

  // One shake vibrates once and sends uid, latitude and longitude, the coordinates with six
  // decimals.
  shakeAndAnswer(shake);
  EXPECT_EQ(pf::device::Motion::shared().vibrationCount(), 1);
  auto r = requestsTo(kShakePath).at(0);
  EXPECT_EQ(r.queryValue("uid"), "7");
  EXPECT_EQ(r.queryValue("latitude"), "31.230400");
  EXPECT_EQ(r.queryValue("longitude"), "121.473700");
  // The answer is in; the phone is still open with the heart.
  EXPECT_TRUE(shake->profileButton->isHidden());
  EXPECT_FALSE(shake->heartImageView->isHidden());
  // The card appears between 1.0 and 1.11 seconds after the shake, when the animation ends, even
  // though the reply was already in.
  run(1.0);
  EXPECT_TRUE(shake->profileButton->isHidden());
  run(0.11);
  EXPECT_FALSE(shake->profileButton->isHidden());
  EXPECT_FALSE(shake->reShakeLabel->isHidden());
  EXPECT_FALSE(shake->backImageView->isHidden());
  EXPECT_TRUE(shake->heartImageView->isHidden());
  EXPECT_EQ(shake->nameLabel->text(), "夏天");
  // A distance of 2500 shows as 2.5 in kilometres.
  EXPECT_EQ(shake->positionLabel->text(), "2.5千米");
  // The profile picture is requested at size b100_100.
  EXPECT_NE(WebCache::wantedURL(shake->profileImageView.get()).find("b100_100"), std::string::npos);
  savePng("shake_result.png");

  // A late answer: the search text and spinner show until it comes, then the card at once.
  kltest::ReplyGate gate;
  server.route("POST", kShakePath, gate.holding(reply(200, match("43", "999", "阿晴"))));
  ASSERT_TRUE(pf::device::Motion::shared().shake());
  // 1.2 seconds is past the animation's end, and with the reply held, the search text and spinner
  // are showing.
  run(1.2);
  EXPECT_TRUE(shake->profileButton->isHidden());
  EXPECT_FALSE(shake->backLabel->isHidden());
  EXPECT_EQ(shake->backLabel->text(), "正在众里寻TA...");
  EXPECT_TRUE(shake->activityIndicator->isAnimating());
  gate.open();
  // The held reply brings up the card as soon as it arrives.
  ASSERT_TRUE(kltest::runUntil([&] { return !shake->profileButton->isHidden(); }));
  EXPECT_EQ(shake->nameLabel->text(), "阿晴");
  EXPECT_FALSE(shake->activityIndicator->isAnimating());
  EXPECT_TRUE(shake->backLabel->isHidden());

  // The card opens the profile on the shake screen's own stack.
  ASSERT_TRUE(window->tapView(shake->profileButton));
  run(pf::NavigationController::kTransitionDuration);
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(shakeNav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), "43");
  EXPECT_EQ(profile->profileType(), ProfileTypeOther);
  const int vibrations = pf::device::Motion::shared().vibrationCount();
  pf::device::Motion::shared().shake();
  EXPECT_EQ(pf::device::Motion::shared().vibrationCount(), vibrations) << "covered, the screen takes no shakes";
  shakeNav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);

  // Presented, the back button dismisses the whole navigation controller.
  auto back = shake->navigationItem().leftBarButtonItem();
  ASSERT_TRUE(back && back->customView());
  ASSERT_TRUE(window->tapView(back->customView()));
  run(pf::ViewController::kModalDuration);
  EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(PeopleScreensTest, OnlyTheNewestShakeCountsAndFailuresEndInTheNoResultView) {
  auto shake = openShake();
  // Shake 1's answer is held; shake 2 comes 0.6 s into shake 1's animation and is answered.
  kltest::ReplyGate gate;
  auto held = gate.holding(reply(200, ""));
  auto asked = std::make_shared<std::atomic<int>>(0);
  // The first shake's request is held; every later one answers a match 3000 away.
  server.route("POST", kShakePath, [held, asked](const kltest::RecordedRequest& r) {
    if (++*asked == 1) {
      held(r);
      return reply(200, match("41", "500", "Momo"));
    }
    return reply(200, match("44", "3000", "糖糖"));
  });
  ASSERT_TRUE(pf::device::Motion::shared().shake());
  ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 1; }));
  // Shake 2 comes 0.6 seconds after shake 1.
  run(0.6);
  shakeAndAnswer(shake);
  run(0.55);  // shake 1's animation would end now
  EXPECT_TRUE(shake->profileButton->isHidden()) << "no result in the middle of shake 2's animation";
  EXPECT_FALSE(shake->heartImageView->isHidden());
  // Shake 2's animation ends 1.15 seconds after it began, and only then does its card show.
  run(0.6);
  ASSERT_FALSE(shake->profileButton->isHidden());
  EXPECT_EQ(shake->nameLabel->text(), "糖糖");
  EXPECT_EQ(shake->positionLabel->text(), "3千米");
  // Shake 1's answer arrives after that and changes nothing.
  gate.open();
  settle();
  run(0);
  EXPECT_EQ(shake->nameLabel->text(), "糖糖");

  // Failures after a match: the no-result view, never the earlier person; early or late.
  struct Case {
    const char* name;
    std::string body;
    kltest::Fault fault;
    // late means the reply is held until after the animation has ended.
    bool late;
  } cases[] = {
      {"refused", R"({"status":3})", {}, false},
      {"not JSON, early", "<html>", {}, false},
      {"not JSON, late", "<html>", {}, true},
      {"empty", "", {}, false},
      {"no uid", R"({"status":0,"nick_name":"无名"})", {}, false},
      {"cut off, late", "", kltest::Fault{.drop = true}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.fault("POST", kShakePath, c.fault);
    if (c.late) {
      kltest::ReplyGate hold;
      server.route("POST", kShakePath, hold.holding(reply(200, c.body)));
      ASSERT_TRUE(pf::device::Motion::shared().shake());
      run(1.2);
      EXPECT_EQ(shake->backLabel->text(), "正在众里寻TA...");
      hold.open();
      ASSERT_TRUE(kltest::runUntil([&] { return shake->isRequestFinish(); }));
    } else {
      server.route("POST", kShakePath, reply(200, c.body));
      shakeAndAnswer(shake);
      run(1.2);
    }
    EXPECT_TRUE(shake->profileButton->isHidden());
    EXPECT_FALSE(shake->noneResultImageView->isHidden());
    EXPECT_FALSE(shake->noneResultLabel->isHidden());
    EXPECT_TRUE(shake->backImageView->isHidden()) << "only shaking the device searches again";
    EXPECT_TRUE(shake->backLabel->isHidden());
    EXPECT_FALSE(shake->activityIndicator->isAnimating());
    // The earlier match is dropped, not kept behind the no-result view.
    EXPECT_FALSE(shake->personInfo());
    pf::Hud::hideAllInView(window, false);
  }
  server.fault("POST", kShakePath, {});
}

// The uid comes from the session: whatever it holds, it reaches the server as its own value.
TEST_F(PeopleScreensTest, AShakeCarriesAnOddUidAsAValueOfItsOwn) {
  auto shake = openShake();
  // Each uid contains characters that mean something in a query: &, #, a space, non-ASCII text, %,
  // +, and a second parameter name.
  for (const char* uid : {"1&x=2", "4#2", "a b", "阿晴", "50%41", "a+b", "7&latitude=0"}) {
    SCOPED_TRACE(uid);
    LoginManage::instance()->setSession(uid, "me", "tok", "tolvan");
    // Requests are cleared, so at(0) below is this shake's request.
    server.clearRequests();
    shakeAndAnswer(shake);
    run(1.2);
    const auto sent = requestsTo(kShakePath).at(0);
    // The screen's own parameters come first and in this order, and each uid arrives whole as a
    // single value.
    EXPECT_EQ(shakeOwnParameters(sent.query), (kltest::Pairs{{"uid", uid}, {"latitude", "31.230400"}, {"longitude", "121.473700"}}))
        << sent.target;
    EXPECT_EQ(shake->nameLabel->text(), "夏天");
  }
}

TEST_F(PeopleScreensTest, TheDistanceTagReadsMetresOrKilometresAndHidesForNone) {
  struct Case {
    const char* distance;
    const char* text;  // "" when the tag is hidden
  } cases[] = {{"999", "999米"}, {"2500", "2.5千米"}, {"3000", "3千米"}, {"12500", "12千米"}, {"-1", ""}, {"", ""}};
  auto shake = openShake();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    server.route("POST", kShakePath, reply(200, match("42", c.distance)));
    shakeAndAnswer(shake);
    run(1.2);
    ASSERT_FALSE(shake->profileButton->isHidden());
    // *c.text == 0 is true for the empty expected text, meaning the tag is hidden.
    EXPECT_EQ(shake->positionLabel->isHidden(), *c.text == 0);
    EXPECT_EQ(shake->positionImageView->isHidden(), *c.text == 0);
    if (*c.text) {
      EXPECT_EQ(shake->positionLabel->text(), c.text);
    }
  }
  // The tag sits right of the nickname: a short name leaves 25 points, a long one 3 past the label.
  const pf::Rect name = shake->nameLabel->frame();
  server.route("POST", kShakePath, reply(200, match("42", "999", "A")));
  shakeAndAnswer(shake);
  run(1.2);
  // The width of the name's text in the label's font, measured within a 1000 by 30 box.
  const double w = pf::measureText("A", shake->nameLabel->font(), {1000, 30}).width;
  EXPECT_NEAR(shake->positionImageView->frame().x(), name.x() + w + 25, 0.01);
  // The label follows the 8-point icon with 3 points between them.
  EXPECT_EQ(shake->positionLabel->frame().x(), shake->positionImageView->frame().x() + 8 + 3);
  server.route("POST", kShakePath, reply(200, match("42", "999", "一个非常非常长的昵称呀")));
  shakeAndAnswer(shake);
  run(1.2);
  // A long name fills the label, so the tag sits 3 points past the label's right edge.
  EXPECT_EQ(shake->positionImageView->frame().x(), name.x() + name.width() + 3);
}

}  // namespace
