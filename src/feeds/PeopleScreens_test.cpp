// The city picker, the stars grid, the nearby list and the shake screen as a user meets them,
// against the fixture server: what they show first, what they send, paging and its end, follows,
// the shake's animation against its reply, and the server's faults.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "common/FileOperation.h"
#include "feeds/PictureWallController.h"
#include "feeds/TownEntity.h"
#include "feeds/TownViewController.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/notification_center.h"
#include "platform/device/location.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/hud.h"
#include "tests/support/reply_gate.h"

namespace {

using apptest::reply;

constexpr char kCityListPath[] = "/photos/LOGIC/message/get_pid.php";
constexpr char kLocatePath[] = "/photos/LOGIC/misc/locate.php";
constexpr char kWallPath[] = "/photos/LOGIC/message/get_wall.php";

constexpr char kCityList[] = R"({"status":0,"sections":[
  {"name":"热门城市","item":[{"pid":"110","name":"北京"},{"pid":"310","name":"上海"}]},
  {"name":"没有城市","item":[]},
  {"name":"广东","item":[{"pid":"4401","name":"广州"},{"pid":null,"name":"深圳"}]}]})";

std::string located(const std::string& pid, const std::string& name) {
  return R"({"status":0,"desc":"","pid":")" + pid + R"(","provincename":")" + name + R"("})";
}

class PeopleScreensTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    provider = std::make_shared<pf::device::FixedLocationProvider>(pf::device::Coordinate{31.2304, 121.4737});
    pf::device::LocationProvider::install(provider);
    app = KalimoraAppDelegate::create();
    pf::Application::shared().setDelegate(app);
    PictureWallController::setLoginAction([this] { ++logins; });
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    server.route("POST", kCityListPath, reply(200, kCityList));
    server.route("POST", kLocatePath, reply(200, located("310", "上海")));
    server.route("POST", kWallPath, reply(200, R"({"status":0,"data":[]})"));
    makeWindow();
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    run(0);
  }
  void TearDown() override {
    pf::AlertView::dismissAll();
    server.stop();
    PictureWallController::setLoginAction(nullptr);
    pf::Application::shared().setDelegate(nullptr);
  }

  std::vector<kltest::RecordedRequest> requestsTo(const std::string& path) const {
    std::vector<kltest::RecordedRequest> out;
    for (auto& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  bool waitForRequests(const std::string& path, std::size_t n) {
    return kltest::runUntil([&] { return requestsTo(path).size() >= n; });
  }
  std::string hudText() {
    auto hud = pf::Hud::hudForView(window);
    return hud && hud->isShowing() ? hud->text() : "";
  }
  std::string alertMessage() {
    auto alerts = pf::AlertView::visibleAlerts();
    return alerts.empty() ? "" : alerts.back()->message();
  }
  std::shared_ptr<pf::ViewController> top() {
    run(pf::NavigationController::kTransitionDuration);
    return nav->topViewController();
  }
  // The hall's city button: the wall pushes the picker on the window's navigation controller.
  std::shared_ptr<TownViewController> openPicker() {
    if (!wall) {
      wall = PictureWallController::init();
      wall->view();
    }
    wall->pushTownList();
    auto picker = std::dynamic_pointer_cast<TownViewController>(top());
    EXPECT_TRUE(picker);
    return picker;
  }
  void savePng(const std::string& name) {
    window->layoutIfNeeded();
    auto png = window->snapshot(2.0)->encodePNG();
    ASSERT_FALSE(png.empty());
    kltest::keepSnapshot(name, png);
  }

  std::shared_ptr<pf::device::FixedLocationProvider> provider;
  std::shared_ptr<KalimoraAppDelegate> app;
  std::shared_ptr<KLNavigationController> nav;
  std::shared_ptr<PictureWallController> wall;
  int logins = 0;
};

// ---- The city picker.

TEST(TownEntityTest, GroupsKeepTheirCitiesInOrderAndNullIdsReadEmpty) {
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
  EXPECT_FALSE(empty->materialization(pf::json::parse(R"({"name":"空"})").value()));
  EXPECT_FALSE(empty->materialization(pf::Value("text")));
  empty->currentCity_cityID("上海", "310");
  EXPECT_EQ(empty->category, "当前定位城市");
  EXPECT_EQ(empty->listCity.at(0)->cityID, "310");
}

TEST_F(PeopleScreensTest, APickerOpenedFirstWithoutAuthorisationLocatesNothingAndHandsBackNoCity) {
  provider->setAuthorizationStatus(pf::device::AuthorizationStatus::Denied);
  auto picker = openPicker();
  EXPECT_EQ(picker->btnCity()->currentTitle(), "未定位城市");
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
  ASSERT_TRUE(window->tapView(picker->listView()->cellForRowAtIndexPath({0, 1})));
  EXPECT_EQ(top(), nav->viewControllers().front());
  EXPECT_EQ(wall->cityID(), "310");
  EXPECT_EQ(wall->cityName(), "上海");
  ASSERT_TRUE(waitForRequests(kWallPath, 1));
  EXPECT_EQ(requestsTo(kWallPath)[0].queryValue("pid"), "310");
}

TEST_F(PeopleScreensTest, TheStoredCityShowsAtOnceAndOnlyAReplyThatNamesACityReplacesIt) {
  FileOperation::setUserDefaults_forKey(pf::Value::dict({{"110", "北京"}}), TownViewController::kStoreKey);
  kltest::ReplyGate gate;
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
  EXPECT_EQ(r.queryValue("latitude").substr(0, 7), "31.2304");
  EXPECT_EQ(r.queryValue("longitude").substr(0, 8), "121.4737");
  EXPECT_EQ(picker->btnCity()->currentTitle(), "北京");
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return !picker->actityView(); }));
  EXPECT_EQ(picker->btnCity()->currentTitle(), "上海");
  EXPECT_TRUE(picker->btnCity()->isEnabled());
  EXPECT_EQ(FileOperation::getUserDefaultsForKey(TownViewController::kStoreKey), pf::Value::dict({{"310", "上海"}}));

  // Replies that name no city, refusals and faults leave the located city and its stored copy.
  struct Case {
    const char* name;
    std::string body;
    kltest::Fault fault;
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
  app->finishLocation = true;
  app->latitude = 39.9f;
  app->longitude = 116.4f;
  kltest::ReplyGate gate;
  auto held = gate.holding(reply(200, ""));
  auto asked = std::make_shared<std::atomic<int>>(0);
  server.route("POST", kLocatePath, [held, asked](const kltest::RecordedRequest& r) {
    const int n = ++*asked;
    held(r);
    // The first request's answer names another city; it must not land.
    return reply(200, n == 1 ? located("110", "北京") : located("4401", "广州"));
  });
  auto picker = openPicker();
  ASSERT_TRUE(gate.waitForHeld(1));
  ASSERT_TRUE(window->tapView(picker->btnRefresh()));
  ASSERT_TRUE(window->tapView(picker->btnRefresh()));
  int spinners = 0;
  for (const auto& v : picker->btnRefresh()->subviews())
    if (std::dynamic_pointer_cast<pf::ActivityIndicator>(v)) ++spinners;
  EXPECT_EQ(spinners, 1);
  ASSERT_TRUE(gate.waitForHeld(2));
  gate.open();
  settle();
  ASSERT_TRUE(kltest::runUntil([&] { return !picker->actityView(); }));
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
  provider->setAuthorizationStatus(pf::device::AuthorizationStatus::Denied);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pf::Hud::hideAllInView(window, false);
    server.route("POST", kCityListPath, reply(200, c.body));
    server.fault("POST", kCityListPath, c.fault);
    auto picker = openPicker();
    ASSERT_TRUE(kltest::runUntil([&] { return !picker->requesting(); }));
    EXPECT_EQ(picker->listData().size(), c.fills ? 2u : 0u);
    EXPECT_EQ(hudText().empty(), c.fills);
    if (c.name == std::string("no cities")) {
      EXPECT_EQ(hudText(), "没有相关数据，下拉刷新试试");
    }
    nav->popViewControllerAnimated(false);
    run(pf::NavigationController::kTransitionDuration);
  }
}

}  // namespace
