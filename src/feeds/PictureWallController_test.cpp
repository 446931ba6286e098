// The hall as a user meets it, against the fixture server: the first page by location, paging by
// city to the end, pull-to-refresh, choosing a city, kisses, the server's faults, and the queue of
// pending posts across a restart. Every request's wire format is asserted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "detail/ImagesBrowser.h"
#include "feeds/HeadForCell.h"
#include "feeds/PictureWallCell.h"
#include "feeds/PictureWallController.h"
#include "feeds/PictureWallEntity.h"
#include "feeds/UploadItemStore.h"
#include "feeds/UploadingCell.h"
#include "model/ImageDetailEntity.h"
#include "platform/core/files.h"
#include "platform/core/notification_center.h"
#include "platform/core/plist.h"
#include "platform/ui/hud.h"
#include "profile/ProfileViewController.h"

namespace {

using apptest::reply;

constexpr char kWallPath[] = "/photos/LOGIC/message/get_wall.php";
constexpr char kKissPath[] = "/photos/LOGIC/message/add_kiss.php";
constexpr char kUploadPath[] = "/photos/LOGIC/message/add.php";

std::string item(int mid, const std::string& uid = "100", const std::string& kiss = "5") {
  return R"({"mid":")" + std::to_string(mid) + R"(","uid":")" + uid + R"(","nick_name":"小鹿","content":"你好","kiss_count":")" +
         kiss + R"(","width":"300","height":"300","head":"4001","image_contsign":")" + std::to_string(mid) +
         R"(","create_time":"2024-01-01 10:00:00","reply_count":"0"})";
}

// A page of `count` pictures from `first` on (newest first means nothing to the test).
std::string page(int first, int count, const std::string& refreshCount = "0", const std::string& pid = "110000",
                 const std::string& city = "北京") {
  std::string items;
  for (int i = 0; i < count; ++i) items += (i ? "," : "") + item(first + i);
  return R"({"status":0,"refresh_count":")" + refreshCount + R"(","pid":")" + pid + R"(","provincename":")" + city +
         R"(","data":[)" + items + "]}";
}

class Home : public QRVHomePage, public PictureWallHomePage {
 public:
  std::shared_ptr<pf::View> topBar() const override { return nullptr; }
  void refreshCityName(const std::string& name) override { cityNames.push_back(name); }
  void refreshTopBarItem(bool withCity) override { topBars.push_back(withCity); }
  bool firstClick() const override { return first; }
  std::vector<std::string> cityNames;
  std::vector<bool> topBars;
  bool first = true;
};

// The following feed reuses the wall but owns none of the hall's extras.
class FollowFeed : public PictureWallController {
 public:
  static std::shared_ptr<FollowFeed> make() { return std::shared_ptr<FollowFeed>(new FollowFeed()); }
};

class PictureWallTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    PictureWallController::resetEmptyReplyCount();
    PictureWallController::setAppLocation({});
    PictureWallController::setLoginAction([this] { ++logins; });
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    // The wall's pages: by start id; a refresh (lastid set) brings new pictures.
    server.route("POST", kWallPath, [this](const kltest::RecordedRequest& r) {
      std::string start = r.queryValue("startid"), last = r.queryValue("lastid");
      std::lock_guard<std::mutex> lock(pagesMutex);
      if (!wallBody.empty()) return reply(200, start == "-1" ? wallBody : laterBody);
      if (start == "-1" && last != "-1") return reply(200, page(2000, 20, refreshCount));
      if (start == "-1") return reply(200, page(1000, 20));
      if (start == "1019") return reply(200, page(1020, 20));
      return reply(200, R"({"status":0,"data":[]})");
    });
    server.route("POST", kUploadPath, reply(200, R"({"status":0})"));
    server.route("*", "/resize.php", reply(200, apptest::pngOf(480, 360, pf::Color::fromRGBA(0.2, 0.5, 0.8, 1)), "image/png"));
    makeWindow();
  }

  std::shared_ptr<PictureWallController> open(std::shared_ptr<PictureWallController> wall = nullptr) {
    if (!wall) wall = PictureWallController::init();
    wall->setHomeController(home);
    nav = KLNavigationController::initWithRootViewController(wall);
    window->setRootViewController(nav);
    run(0);
    return wall;
  }
  static void settleWall() { ASSERT_TRUE(settle()); }
  void scrollToRow(const std::shared_ptr<PictureWallController>& wall, int row) {
    wall->listView()->setContentOffset({0, wall->listView()->rectForRowAtIndexPath({1, row}).y()});
    window->layoutIfNeeded();
    run(0);
  }
  std::shared_ptr<PictureWallCell> visibleCell(const std::shared_ptr<PictureWallController>& wall, int row) {
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<PictureWallCell>(wall->listView()->cellForRowAtIndexPath({1, row}));
  }
  static pf::Value post(const std::string& message, const std::string& photo) {
    return pf::Value::dict({{"timeStamp", "1700000000"}, {"voiceDuration", 0}, {"message", message},
                            {"latitude", 39.9}, {"longitude", 116.4}, {"fromGallery", false}, {"photoPath", photo}});
  }
  std::string photoFile() {
    std::string path = homePath() + "/post.jpg";
    EXPECT_TRUE(pf::files::writeAtomic(path, pf::Image::create(30, 40, 1.0, pf::Color::red())->encodeJPEG(0.8)).ok());
    return path;
  }

  std::shared_ptr<Home> home = std::make_shared<Home>();
  std::shared_ptr<KLNavigationController> nav;
  int logins = 0;
  std::mutex pagesMutex;
  std::string wallBody;  // when set, the first page (and a refresh) gets it, later pages laterBody
  std::string laterBody = R"({"status":0,"data":[]})";
  std::string refreshCount = "3";
};

TEST_F(PictureWallTest, FirstPageByLocationThenPagesByCityUntilThreeEmptyReplies) {
  PictureWallController::setAppLocation({true, 39.9042, 116.4074});
  auto wall = open();
  wall->switchTabBar();
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().size() == 20; }));

  auto first = requestsTo(kWallPath).at(0);
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.queryValue("reqtype"), "common");
  EXPECT_EQ(first.queryValue("uid"), "-1");
  EXPECT_EQ(first.queryValue("startid"), "-1");
  EXPECT_EQ(first.queryValue("lastid"), "-1");
  EXPECT_EQ(first.queryValue("latitude"), "39.904200");
  EXPECT_EQ(first.queryValue("reqno"), "20");
  EXPECT_EQ(first.queryValue("pid"), "");
  EXPECT_EQ(first.formValue("token"), "tok");
  EXPECT_EQ(first.queryValue("appname"), LoggerManager::kAppName);
  EXPECT_EQ(wall->cityID(), "110000");
  EXPECT_EQ(home->cityNames, std::vector<std::string>{"北京"});
  EXPECT_FALSE(wall->locationed());

  // Rows up to 5 ask for nothing; row 6 asks for the next page, by city, from the last picture.
  scrollToRow(wall, 4);
  EXPECT_EQ(requestsTo(kWallPath).size(), 1u);
  scrollToRow(wall, 6);
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().size() == 40; }));
  auto second = requestsTo(kWallPath).at(1);
  EXPECT_EQ(second.queryValue("pid"), "110000");
  EXPECT_EQ(second.queryValue("startid"), "1019");
  EXPECT_EQ(second.queryValue("lastid"), "-1");
  EXPECT_EQ(second.queryValue("latitude"), "");
  EXPECT_EQ(wall->lbFootView()->text(), "");  // the footer showed while it loaded, then cleared

  // Three empty replies in a row, then scrolling asks for nothing more.
  for (int n = 0, row = 26; n < 3; ++n, row += 3) {
    scrollToRow(wall, row);
    ASSERT_TRUE(waitForRequests(kWallPath, 3 + n)) << n;
    settleWall();
  }
  EXPECT_FALSE(wall->more());
  scrollToRow(wall, 38);
  settleWall();
  EXPECT_EQ(requestsTo(kWallPath).size(), 5u);
  EXPECT_EQ(wall->listData().size(), 40u);

  // Pulling down starts over: the first picture's id as lastid, the reply replaces the list.
  wall->listView()->setContentOffset({0, 0});
  window->pan(wall->listView(), {160, 60}, {160, 220}, 20, 0.5);
  ASSERT_TRUE(waitForRequests(kWallPath, 6));
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().front()->pictureID == "2000"; }));
  auto refresh = requestsTo(kWallPath).at(5);
  EXPECT_EQ(refresh.queryValue("startid"), "-1");
  EXPECT_EQ(refresh.queryValue("lastid"), "1000");
  EXPECT_EQ(wall->listData().size(), 20u);
  EXPECT_EQ(hudText(), "大厅更新了3个美女呦");
  EXPECT_TRUE(wall->more());
  EXPECT_FALSE(wall->refresh());

  // Each row's picture and avatar come from the resizing service, signed, sized for the row,
  // with the picture host's URL last; the row then shows what was served.
  scrollToRow(wall, 0);
  auto shown = visibleCell(wall, 0);
  ASSERT_TRUE(shown);
  ASSERT_TRUE(kltest::runUntil([&] {
    auto image = shown->headView()->btnEnlarge()->currentImage();
    return image && image->pixelWidth() == 480 && image->pixelHeight() == 360;
  }));
  EXPECT_EQ(shown->headView()->btnEnlarge()->imageView()->frame(), shown->headView()->btnEnlarge()->bounds());
  const auto& firstPicture = *wall->listData().front();
  std::vector<kltest::RecordedRequest> pictures = requestsTo("/resize.php");
  auto find = [&](const std::string& kind, const std::string& id) -> const kltest::RecordedRequest* {
    for (const auto& r : pictures)
      if (r.target.find(kind) != std::string::npos &&
          r.target.ends_with("&src=http://img.kalimora.example/it//u=" + id + "&fm=17"))
        return &r;
    return nullptr;
  };
  const auto* picture = find("&rovavozove_image&", firstPicture.enlargeID);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->header("Host"), "imgcomp.kalimora.example");
  EXPECT_NE(picture->target.find("&size=" + firstPicture.enlargeSize + "&quality=90&sec="), std::string::npos);
  EXPECT_EQ(picture->queryValue("di").size(), 32u);
  const auto* avatar = find("&fottrelaios_head&", firstPicture.thumbnailID);
  ASSERT_TRUE(avatar);
  EXPECT_NE(avatar->target.find("&size=" + firstPicture.thumbnailSize + "&"), std::string::npos);

  // The loaded wall as a picture, for a look (once the heads-up has gone).
  run(PictureWallController::kHudSeconds + 1);
  wall->listView()->setContentOffset({0, 0});
  window->layoutIfNeeded();
  auto png = window->snapshot()->encodePNG();
  ASSERT_FALSE(png.empty());
  EXPECT_TRUE(pf::files::writeAtomic(homePath() + "/wall.png", png).ok());
  kltest::keepSnapshot("picture_wall.png", png);
}

TEST_F(PictureWallTest, ChoosingACityStartsItsWallAndAnEmptyIdChangesNothing) {
  auto wall = open();
  wall->switchTabBar();
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().size() == 20; }));
  wall->didSelectCity_cityName("", "无");
  settle();
  EXPECT_EQ(requestsTo(kWallPath).size(), 1u);
  EXPECT_EQ(wall->cityID(), "110000");

  {
    std::lock_guard<std::mutex> lock(pagesMutex);
    wallBody = page(3000, 5, "0", "310000", "上海");
  }
  wall->didSelectCity_cityName("310000", "上海");
  EXPECT_TRUE(wall->listData().empty());
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().size() == 5; }));
  auto r = requestsTo(kWallPath).at(1);
  EXPECT_EQ(r.queryValue("pid"), "310000");
  EXPECT_EQ(r.queryValue("startid"), "-1");
  EXPECT_EQ(home->cityNames.back(), "上海");

  // Coming back from another tab with pictures shown asks for nothing; tapping the hall's tab
  // while it is shown pulls down by itself.
  // Five pictures do not fill a page: the next one is asked for, and is empty.
  ASSERT_TRUE(waitForRequests(kWallPath, 3));
  settleWall();
  const std::size_t before = requestsTo(kWallPath).size();
  wall->switchTabBar();
  settleWall();
  EXPECT_EQ(requestsTo(kWallPath).size(), before);
  home->first = false;
  wall->switchTabBar();
  ASSERT_TRUE(waitForRequests(kWallPath, before + 1));
  EXPECT_EQ(requestsTo(kWallPath).at(before).queryValue("lastid"), "3000");
  EXPECT_EQ(requestsTo(kWallPath).at(before).queryValue("startid"), "-1");

  // The header's city is taken as it comes, also when the reply names none: the top bar follows
  // it and later pages go without a city.
  settleWall();
  {
    std::lock_guard<std::mutex> lock(pagesMutex);
    wallBody = R"({"status":0,"data":[)" + item(4000, "100") + "]}";
  }
  wall->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return !wall->refresh(); }));
  settleWall();
  EXPECT_EQ(wall->cityID(), "");
  EXPECT_EQ(home->cityNames.back(), "");
  wall->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return !wall->refresh(); }));
  auto last = requestsTo(kWallPath).back();
  for (const auto& [name, value] : last.query) EXPECT_NE(name, "pid");
}

TEST_F(PictureWallTest, APageAnsweredJustBeforeACityChangeDoesNotComeBack) {
  auto wall = open();
  wall->switchTabBar();
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().size() == 20; }));
  settleWall();

  // The next page of the old city is answered and handed to the main thread, but not yet run,
  // when the user picks another city.
  wall->isRequestData();
  auto h = HTTPConnection::sharedInstance();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (h->DataQueue()->operationCount() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_EQ(h->DataQueue()->operationCount(), 0u);
  pf::OperationQueue::global().waitUntilAllDone();
  {
    std::lock_guard<std::mutex> lock(pagesMutex);
    wallBody = page(3000, 5, "0", "310000", "上海");
    // Five rows leave room for more: the next page comes back empty, of the same city (a page
    // without one would clear the city, and whether it ran before the checks was up to timing).
    laterBody = page(0, 0, "0", "310000", "上海");
  }
  wall->didSelectCity_cityName("310000", "上海");

  ASSERT_TRUE(waitForRequests(kWallPath, 3));
  settleWall();
  ASSERT_EQ(wall->listData().size(), 5u);
  EXPECT_EQ(wall->listData().front()->pictureID, "3000");
  EXPECT_EQ(wall->cityID(), "310000");
  EXPECT_EQ(home->cityNames.back(), "上海");
}

TEST_F(PictureWallTest, KissesCountUpAndEveryReplyIsChecked) {
  {
    std::lock_guard<std::mutex> lock(pagesMutex);
    wallBody = R"({"status":0,"pid":"1","provincename":"北京","data":[)" + item(1, "100", "9999") + "," + item(2, "7") + "]}";
  }
  auto wall = open();
  wall->switchTabBar();
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().size() == 2; }));
  auto cell = visibleCell(wall, 0);
  ASSERT_TRUE(cell);

  server.route("POST", kKissPath, reply(200, R"({"status":0})"));
  ASSERT_TRUE(window->tapView(cell->headView()->btnFavorite()));
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData()[0]->kissCount == "10000"; }));
  auto kiss = requestsTo(kKissPath).at(0);
  EXPECT_EQ(kiss.queryValue("uid"), "7");
  EXPECT_EQ(kiss.queryValue("mid"), "1");
  EXPECT_EQ(kiss.queryValue("muid"), "100");
  EXPECT_EQ(kiss.formValue("token"), "tok");
  EXPECT_EQ(cell->headView()->favorite()->text(), "1w");

  // One's own picture sends nothing.
  wall->kissAction(*visibleCell(wall, 1));
  EXPECT_EQ(hudText(), "不要太自恋啦...");

  struct Case {
    kltest::Reply answer;
    std::string hud;
    bool alert;
  } cases[] = {
      {reply(200, R"({"status":1,"desc":"今天已经亲过了"})"), "今天已经亲过了", false},
      {reply(200, R"({"status":-5})"), "", true},
      {reply(200, R"({"desc":"no status"})"), "服务器返回数据异常，请稍后再试", false},
      {reply(200, "<html>busy</html>", "text/html"), "服务器返回数据异常，请稍后再试", false},
      {reply(500, "{}"), "服务器返回数据异常，请稍后再试", false},
      // A refusal sent with an error status is read like any other.
      {reply(500, R"({"status":-5})"), "", true},
      {reply(404, R"({"status":1,"desc":"图片已删除"})"), "图片已删除", false},
      {reply(503, "<html>down</html>", "text/html"), "服务器返回数据异常，请稍后再试", false},
  };
  int signIns = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.body);
    pf::Hud::hideAllInView(window, false);
    pf::AlertView::dismissAll();
    server.route("POST", kKissPath, c.answer);
    std::size_t before = requestsTo(kKissPath).size();
    ASSERT_TRUE(window->tapView(cell->headView()->btnFavorite()));
    ASSERT_TRUE(waitForRequests(kKissPath, before + 1));
    settle();
    // The answer's heads-up can reach the main loop just after the settle on a busy machine.
    kltest::runUntil([&] { return hudText() == c.hud; });
    EXPECT_EQ(wall->listData()[0]->kissCount, "10000");
    EXPECT_EQ(hudText(), c.hud);
    auto alerts = pf::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
    if (c.alert) {
      EXPECT_EQ(alerts[0]->message(), PictureWallController::kAccountOccupiedMessage);
      EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "取消");
      alerts[0]->tapButtonAtIndex(1);  // "确定" signs in
      EXPECT_EQ(logins, ++signIns);
    }
  }
  EXPECT_EQ(requestsTo(kKissPath).size(), 9u);

  // Signed out, a kiss asks for the sign-in and sends nothing (once the last message has gone).
  run(PictureWallController::kHudSeconds + 1);
  LoginManage::instance()->clearSession();
  ASSERT_TRUE(window->tapView(cell->headView()->btnFavorite()));
  settle();
  EXPECT_EQ(logins, 3);
  EXPECT_EQ(requestsTo(kKissPath).size(), 9u);
}

// Kiss counts outgrow an int: a kiss, and one reported from the picture's page, count on.
TEST_F(PictureWallTest, AKissCountPastTheLargestIntCountsOn) {
  {
    std::lock_guard<std::mutex> lock(pagesMutex);
    wallBody = R"({"status":0,"pid":"1","provincename":"北京","data":[)" + item(1, "100", "2147483647") + "]}";
  }
  auto wall = open();
  wall->switchTabBar();
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().size() == 1; }));
  auto cell = visibleCell(wall, 0);
  ASSERT_TRUE(cell);
  server.route("POST", kKissPath, reply(200, R"({"status":0})"));
  ASSERT_TRUE(window->tapView(cell->headView()->btnFavorite()));
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData()[0]->kissCount != "2147483647"; }));
  EXPECT_EQ(wall->listData()[0]->kissCount, "2147483648");
  EXPECT_EQ(cell->headView()->favorite()->text(), "214748w");
  wall->countKissEntity_num(wall->listData()[0], 1);
  EXPECT_EQ(wall->listData()[0]->kissCount, "2147483649");
  settle();
}

TEST_F(PictureWallTest, FaultsKeepTheListShownAndPagingAlive) {
  refreshCount = "0";
  auto wall = open();
  wall->switchTabBar();
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().size() == 20; }));

  struct Case {
    const char* name;
    kltest::Fault fault;
    std::string body;
    bool fails;
  } cases[] = {
      {"cut off", kltest::Fault{.drop = true}, "", true},
      {"server refusal", kltest::Fault{.status500 = true}, R"({"status":-1,"desc":"服务器忙"})", true},
      {"server error page", kltest::Fault{.status500 = true}, "<html>oops</html>", true},
      {"half a body", kltest::Fault{.truncate = true}, "", true},
      {"not JSON", {}, "<html>maintenance</html>", true},
      {"gzip", kltest::Fault{.gzip = true}, "", false},
      {"chunked", kltest::Fault{.chunked = true}, "", false},
      {"slow but live", kltest::Fault{.delay = 0.2, .chunked = true, .pace = 0.0005}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pf::Hud::hideAllInView(window, false);
    server.fault("POST", kWallPath, c.fault);
    {
      std::lock_guard<std::mutex> lock(pagesMutex);
      wallBody = c.body;
    }
    std::size_t before = requestsTo(kWallPath).size();
    wall->reloadTableViewHeaderDataSource();
    ASSERT_TRUE(waitForRequests(kWallPath, before + 1));
    ASSERT_TRUE(kltest::runUntil([&] { return !wall->refresh(); }));
    settle();
    EXPECT_EQ(wall->listData().size(), 20u);
    EXPECT_TRUE(wall->more());
    EXPECT_EQ(hudText().empty(), !c.fails) << hudText();
  }
}

TEST_F(PictureWallTest, AnEmptyWallSaysSoAndAnEmptyRefreshKeepsWhatIsShown) {
  {
    std::lock_guard<std::mutex> lock(pagesMutex);
    wallBody = R"({"status":0,"pid":"110000","provincename":"北京","data":[]})";
  }
  auto wall = open();
  wall->switchTabBar();
  ASSERT_TRUE(waitForRequests(kWallPath, 1));
  settleWall();
  EXPECT_TRUE(wall->listData().empty());
  EXPECT_EQ(hudText(), "没有找到美女呦，下拉刷新试试");
  EXPECT_TRUE(wall->more());  // one empty reply is not the end yet

  {
    std::lock_guard<std::mutex> lock(pagesMutex);
    wallBody.clear();
  }
  wall->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().size() == 20; }));
  {
    std::lock_guard<std::mutex> lock(pagesMutex);
    wallBody = R"({"status":0,"data":[]})";
  }
  pf::Hud::hideAllInView(window, false);
  wall->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(waitForRequests(kWallPath, 3));
  ASSERT_TRUE(kltest::runUntil([&] { return !wall->refresh(); }));
  settleWall();
  EXPECT_EQ(wall->listData().size(), 20u);
  EXPECT_EQ(hudText(), "");
}

TEST_F(PictureWallTest, AServerRefusalOfTheWallIsShownAndTheListKept) {
  auto wall = open();
  wall->switchTabBar();
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().size() == 20; }));
  {
    std::lock_guard<std::mutex> lock(pagesMutex);
    wallBody = R"({"status":-5,"desc":"elsewhere"})";
  }
  wall->reloadTableViewHeaderDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return !wall->refresh(); }));
  settle();
  EXPECT_EQ(wall->listData().size(), 20u);
  ASSERT_EQ(pf::AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(pf::AlertView::visibleAlerts()[0]->message(), PictureWallController::kAccountOccupiedMessage);
}

TEST_F(PictureWallTest, APendingPostIsStoredBeforeItIsSentAndLeavesOnlyWhenAccepted) {
  server.route("POST", kUploadPath, reply(200, R"({"status":1,"desc":"图片太小"})"));
  server.fault("POST", kUploadPath, kltest::Fault{.delay = 0.3});
  auto wall = open();
  std::string photo = photoFile();
  wall->beginUpload(post("第一条", photo));

  // On disk before any answer.
  auto stored = UploadItemStore::load(wall->uploadFilePath());
  ASSERT_EQ(stored.items.size(), 1u);
  EXPECT_EQ(stored.items.at(0).get("message").asText(), "第一条");
  ASSERT_TRUE(waitForRequests(kUploadPath, 1));
  auto up = requestsTo(kUploadPath).at(0);
  EXPECT_EQ(up.queryValue("uid"), "7");
  ASSERT_TRUE(up.part("photo_file"));
  EXPECT_EQ(up.part("photo_file")->fileName, "1700000000.jpg");
  ASSERT_TRUE(up.part("token"));
  EXPECT_EQ(up.part("token")->data, "tok");
  ASSERT_TRUE(up.part("content"));
  EXPECT_EQ(up.part("content")->data, "第一条");

  // Refused: it stays, marked and stored, its row failed, and the server's text shows.
  ASSERT_TRUE(kltest::runUntil([&] { return wall->uploadList().at(0).has("uploadError"); }));
  EXPECT_EQ(hudText(), "图片太小");
  window->layoutIfNeeded();
  auto row = std::dynamic_pointer_cast<UploadingCell>(wall->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->failedLabel()->isHidden());
  EXPECT_EQ(UploadItemStore::load(wall->uploadFilePath()).items.at(0).get("uploadError").asText(), "error");

  // The next launch sends it again, unmarked; accepted, it leaves the queue and the file.
  server.route("POST", kUploadPath, reply(200, R"({"status":0})"));
  settle();
  auto relaunched = open();
  ASSERT_EQ(relaunched->uploadList().size(), 1u);
  EXPECT_FALSE(relaunched->uploadList().at(0).has("uploadError"));
  ASSERT_TRUE(waitForRequests(kUploadPath, 2));
  ASSERT_TRUE(kltest::runUntil([&] { return relaunched->uploadList().empty(); }));
  EXPECT_EQ(hudText(), "上传的图片已经进入审核");
  EXPECT_FALSE(pf::files::exists(relaunched->uploadFilePath()));
}

TEST_F(PictureWallTest, AReplyFindsItsPostEvenAfterTheQueueMoved) {
  server.route("POST", kUploadPath, reply(200, R"({"status":1})"));
  auto wall = open();
  std::string photo = photoFile();
  wall->beginUpload(post("A", photo));
  ASSERT_TRUE(kltest::runUntil([&] { return wall->uploadList().at(0).has("uploadError"); }));

  // B goes out as row 1; while it is under way A is cancelled, so B moves to row 0. The server
  // holds B's answer until the cancel is done, however slow the build.
  auto answerB = std::make_shared<std::atomic<bool>>(false);
  struct Release {
    std::shared_ptr<std::atomic<bool>> flag;
    ~Release() { *flag = true; }
  } release{answerB};
  server.route("POST", kUploadPath, [answerB](const kltest::RecordedRequest&) {
    for (int i = 0; i < 2000 && !*answerB; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return reply(200, R"({"status":0})");
  });
  wall->beginUpload(post("B", photo));
  ASSERT_TRUE(waitForRequests(kUploadPath, 2));
  run(PictureWallController::kHudSeconds + 1);  // A's failure message goes
  auto rowA = std::dynamic_pointer_cast<UploadingCell>(wall->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(rowA);
  ASSERT_TRUE(window->tapView(rowA->cancelBtn()));
  ASSERT_EQ(wall->uploadList().size(), 1u);
  EXPECT_EQ(wall->uploadList().at(0).get("message").asText(), "B");
  EXPECT_EQ(UploadItemStore::load(wall->uploadFilePath()).items.size(), 1u);

  *answerB = true;
  ASSERT_TRUE(kltest::runUntil([&] { return wall->uploadList().empty(); }));
  EXPECT_FALSE(pf::files::exists(wall->uploadFilePath()));
}

TEST_F(PictureWallTest, UploadRefusedForTheAccountAsksToSignInAgain) {
  server.route("POST", kUploadPath, reply(200, R"({"status":-5})"));
  auto wall = open();
  wall->beginUpload(post("A", photoFile()));
  ASSERT_TRUE(kltest::runUntil([&] { return pf::AlertView::visibleAlerts().size() == 1; }));
  EXPECT_TRUE(wall->uploadList().at(0).has("uploadError"));
  pf::AlertView::visibleAlerts()[0]->tapButtonAtIndex(0);  // "取消" does nothing more
  EXPECT_EQ(logins, 0);

  // The failed row's retry sends it again, unmarked; accepted, it leaves the queue and the file.
  server.route("POST", kUploadPath, reply(200, R"({"status":0})"));
  window->layoutIfNeeded();
  auto row = std::dynamic_pointer_cast<UploadingCell>(wall->listView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(row);
  ASSERT_TRUE(window->tapView(row->reUploadBtn()));
  EXPECT_FALSE(wall->uploadList().at(0).has("uploadError"));
  ASSERT_TRUE(waitForRequests(kUploadPath, 2));
  ASSERT_TRUE(kltest::runUntil([&] { return wall->uploadList().empty(); }));
  EXPECT_FALSE(pf::files::exists(wall->uploadFilePath()));
}

// Whatever the HTTP status, the reply's own verdict decides; a reply nobody can read keeps the
// post, marked, for a retry.
TEST_F(PictureWallTest, UploadRepliesOfAnyStatusAreReadForTheirVerdict) {
  struct Case {
    kltest::Reply answer;
    std::string hud;
    bool alert, stays;
  } cases[] = {
      {reply(500, R"({"status":-5})"), "", true, true},
      {reply(404, R"({"status":1,"desc":"活动已结束"})"), "活动已结束", false, true},
      {reply(200, "<html>busy</html>", "text/html"), "服务器返回数据异常，请稍后再试", false, true},
      {reply(502, R"({"status":0})"), "上传的图片已经进入审核", false, false},
  };
  auto wall = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.body);
    pf::Hud::hideAllInView(window, false);
    pf::AlertView::dismissAll();
    server.route("POST", kUploadPath, c.answer);
    std::size_t before = requestsTo(kUploadPath).size();
    wall->beginUpload(post("A", photoFile()));
    ASSERT_TRUE(waitForRequests(kUploadPath, before + 1));
    ASSERT_TRUE(kltest::runUntil([&] {
      return wall->uploadList().empty() || wall->uploadList().at(0).has("uploadError");
    }));
    settle();
    EXPECT_EQ(hudText(), c.hud);
    EXPECT_EQ(pf::AlertView::visibleAlerts().size(), c.alert ? 1u : 0u);
    if (c.alert) {
      EXPECT_EQ(pf::AlertView::visibleAlerts()[0]->message(), PictureWallController::kAccountOccupiedMessage);
    }
    EXPECT_EQ(wall->uploadList().size(), c.stays ? 1u : 0u);
    EXPECT_EQ(UploadItemStore::load(wall->uploadFilePath()).items.size(), c.stays ? 1u : 0u);
    if (c.stays) {
      EXPECT_EQ(wall->uploadList().at(0).get("uploadError").asText(), "error");
      pf::AlertView::dismissAll();
      pf::Hud::hideAllInView(window, false);  // a message would take the tap
      window->layoutIfNeeded();
      auto row = std::dynamic_pointer_cast<UploadingCell>(wall->listView()->cellForRowAtIndexPath({0, 0}));
      ASSERT_TRUE(row);
      ASSERT_TRUE(window->tapView(row->cancelBtn()));
    }
    ASSERT_TRUE(wall->uploadList().empty());
  }
}

TEST_F(PictureWallTest, ADamagedQueueFileIsKeptAsideAndItsGoodPostsAreSent) {
  std::string photo = photoFile();
  std::string damaged = R"(<?xml version="1.0"?><plist version="1.0"><array><dict><key>message</key><string>留下</string>)"
                        R"(<key>photoPath</key><string>)" + photo + R"(</string></dict><integer>3</integer></array></plist>)";
  ASSERT_TRUE(pf::files::writeAtomic(UploadItemStore::defaultPath(), damaged).ok());
  server.fault("POST", kUploadPath, kltest::Fault{.delay = 0.3});  // look at the queue before the answer
  auto wall = open();
  ASSERT_EQ(wall->uploadList().size(), 1u);
  EXPECT_EQ(wall->uploadList().at(0).get("message").asText(), "留下");
  auto kept = pf::files::read(UploadItemStore::defaultPath() + ".damaged");
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept.value(), damaged);
  ASSERT_TRUE(waitForRequests(kUploadPath, 1));
  ASSERT_TRUE(kltest::runUntil([&] { return wall->uploadList().empty(); }));
  EXPECT_TRUE(pf::files::exists(UploadItemStore::defaultPath() + ".damaged"));
}

TEST_F(PictureWallTest, SignedOutTheQueueWaitsForItsUserAndTheExplanationShows) {
  // One post of a user who never signed out, one of another user.
  pf::Value mine = post("old", photoFile());
  pf::Value theirs = post("theirs", photoFile());
  theirs.set(PhotoUploadKeys::kOwner, "8");
  ASSERT_TRUE(UploadItemStore::save(UploadItemStore::defaultPath(), pf::Value::array({mine, theirs})));
  LoginManage::instance()->clearSession();
  auto wall = open();
  EXPECT_TRUE(wall->uploadList().empty());
  EXPECT_TRUE(pf::files::exists(UploadItemStore::defaultPath())) << "no session is no sign-out";
  EXPECT_EQ(UploadItemStore::load(UploadItemStore::defaultPath()).items.size(), 2u);
  wall->switchTabBar();
  ASSERT_TRUE(wall->btnPicture());
  EXPECT_EQ(home->topBars, std::vector<bool>{false});
  settle();
  EXPECT_TRUE(requestsTo(kWallPath).empty());
  EXPECT_TRUE(requestsTo(kUploadPath).empty());

  // Signing in loads the wall, takes the explanation away and sends the user's stored post;
  // the other user's stays stored and unsent.
  LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
  pf::NotificationCenter::shared().post("SUCCESFORLOGIN");
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().size() == 20; }));
  EXPECT_FALSE(wall->btnPicture());
  EXPECT_EQ(home->topBars.back(), true);
  ASSERT_TRUE(waitForRequests(kUploadPath, 1));
  settleWall();
  EXPECT_EQ(requestsTo(kUploadPath).size(), 1u);
  EXPECT_EQ(UploadItemStore::load(UploadItemStore::defaultPath()).items.size(), 1u) << "the sent post left";
  EXPECT_EQ(UploadItemStore::load(UploadItemStore::defaultPath()).items.at(0).get("message").asText(), "theirs");

  // Signing out empties the queue; only the other user's post stays in the file.
  server.fault("POST", kUploadPath, kltest::Fault{.delay = 1});
  wall->beginUpload(post("A", photoFile()));
  EXPECT_EQ(UploadItemStore::load(UploadItemStore::defaultPath()).items.size(), 2u);
  EXPECT_EQ(wall->uploadList().at(0).get(PhotoUploadKeys::kOwner).asText(), "7");
  pf::NotificationCenter::shared().post("SUCCESFORLOGOUT");
  EXPECT_TRUE(wall->uploadList().empty());
  auto left = UploadItemStore::load(UploadItemStore::defaultPath()).items;
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.at(0).get("message").asText(), "theirs");
}

TEST_F(PictureWallTest, OpensProfileAndPagerAndFollowsThePagerBack) {
  auto wall = open();
  wall->switchTabBar();
  ASSERT_TRUE(kltest::runUntil([&] { return wall->listData().size() == 20; }));
  auto cell = visibleCell(wall, 0);
  ASSERT_TRUE(window->tapView(cell->headView()->btnThumbnail()));
  run(pf::NavigationController::kTransitionDuration);
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), "100");
  EXPECT_EQ(profile->profileType(), ProfileTypeOther);
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);

  ASSERT_TRUE(window->tapView(visibleCell(wall, 0)->headView()->btnEnlarge()));
  run(pf::NavigationController::kTransitionDuration);
  auto pager = std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController());
  ASSERT_TRUE(pager);
  EXPECT_EQ(wall->cycleDelgate(), pager);
  EXPECT_EQ(pager->datasource().size(), 20u);
  EXPECT_EQ(pager->flagFrom(), 2);
  EXPECT_EQ(pager->datasource()[0]->mid, "1000");

  // Near its end the pager asks for more; the wall's next page rebuilds it.
  pager->showPage(16);
  ASSERT_TRUE(kltest::runUntil([&] { return !pager->isWaitingForMore(); }));
  EXPECT_EQ(pager->datasource().size(), 40u);

  // A deleted picture leaves the list and the pager.
  pager->showPage(3);
  auto victim = wall->listData()[3];
  pf::NotificationCenter::shared().post("kDeleteImageSuccessNotification", nullptr,
                                        pf::Value::dict({{"mid", "1003"}, {"callBackEntity", pf::Value(victim)}}));
  EXPECT_EQ(wall->listData().size(), 39u);
  EXPECT_EQ(pager->datasource().size(), 39u);

  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_FALSE(wall->cycleDelgate());
}

TEST_F(PictureWallTest, TheFollowingFeedGetsNoneOfTheHallsExtras) {
  ASSERT_TRUE(UploadItemStore::save(UploadItemStore::defaultPath(), pf::Value::array({post("old", "/nope.jpg")})));
  auto feed = FollowFeed::make();
  open(feed);
  feed->switchTabBar();
  ASSERT_TRUE(kltest::runUntil([&] { return feed->listData().size() == 20; }));
  EXPECT_EQ(feed->cityID(), "");
  EXPECT_TRUE(home->cityNames.empty());
  EXPECT_TRUE(feed->uploadList().empty());
  pf::NotificationCenter::shared().post("SUCCESFORLOGIN");
  pf::NotificationCenter::shared().post("SUCCESFORLOGOUT");
  settle();
  EXPECT_EQ(feed->listData().size(), 20u);
  EXPECT_TRUE(requestsTo(kUploadPath).empty());
  EXPECT_TRUE(pf::files::exists(UploadItemStore::defaultPath()));
}

}  // namespace
