// The received and sent gift pages and the level rules as a user meets them, against the fixture
// server: paging by the last gtid and its edges, answers that belong to a list the page has left,
// following a giver from a row, the count header, the sent page's tabs, the rules page, and the
// server's faults.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/AppTestFixture.h"
#include "app/KLLoadingMoreView.h"
#include "app/KLNavigationController.h"
#include "detail/RQAttributedLabel.h"
#include "gifts/KLGiftListCell.h"
#include "gifts/KLGiftReceivedViewController.h"
#include "gifts/KLGiftSentViewController.h"
#include "gifts/KLMutableGiftHeadView.h"
#include "gifts/KLRuleViewController.h"
#include "model/FansEntity.h"
#include "model/GiftListEntity.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/notification_center.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/web_view.h"
#include "profile/ProfileViewController.h"
#include "tests/support/platform_test.h"
#include "tests/support/reply_gate.h"

namespace {

using apptest::reply;

// The fixture server answers these paths, and tests count and inspect requests by the same
// strings.
constexpr char kReceivedPath[] = "/photos/LOGIC/gift/get_gift2.php";
constexpr char kSentPath[] = "/photos/LOGIC/gift/get2.php";
constexpr char kFollowPath[] = "/photos/LOGIC/follow/add.php";
constexpr char kUnfollowPath[] = "/photos/LOGIC/follow/delete.php";
constexpr char kRulePath[] = "//photos/LOGIC/misc/get_prompt.php";

// Nicknames are picked by uid % 5. Row 0 of rowsFrom(1000, …) gets uid 300, so it shows kNames[0].
const char* const kNames[] = {"小鹿", "阿晴", "Momo", "糖糖", "夏天"};

// One gift row, brace-initialised as {gtid}, {gtid, uid} or {gtid, uid, extra, followed}.
struct Row {
  long long gtid;
  int uid = 0;  // 0: 300 + gtid % 5
  std::string extra = "";  // more "gift" keys, each starting with a comma
  std::string followed = "0";
};

// Builds one data element as JSON text. The actor carries uid, name, followed flag and fixed
// levels (contribution 3, exp 120); the gift's rank is gtid % 7 + 1, so gtid 50 gives rank 2.
// Numbers are written as quoted strings.
std::string giftRow(const Row& r) {
  // A derived uid follows gtid: gtid 1000 gives 300 and gtid 981 gives 301.
  const int uid = r.uid ? r.uid : 300 + static_cast<int>(r.gtid % 5);
  const std::string name = kNames[uid % 5];
  return R"({"actor":{"uid":")" + std::to_string(uid) + R"(","nick_name":")" + name +
         R"(","head":"h)" + std::to_string(uid) + R"(","followed":")" + r.followed +
         R"(","pm_enable":"1","contribution_level":"3",)"
         R"("contribution_exp":"120","wealth_level":"2","wealth":"88"},"gift":{"gtid":")" + std::to_string(r.gtid) +
         R"(","time":"2024-05-01 12:00:00","type":"rose","uid":")" + std::to_string(uid) +
         R"(","tuid":"7","content":"送你一朵玫瑰","rank":")" + std::to_string(r.gtid % 7 + 1) + "\"" + r.extra + "}}";
}

// Wraps rows in a status-0 envelope. return_num defaults to the row count but can be set apart
// from it, and top is spliced in right after return_num, so it must start with a comma, as kCounts
// does.
std::string page(const std::vector<Row>& rows, int returnNum = -1, const std::string& top = "") {
  std::string data;
  // Commas go only between elements, so an empty vector yields "data":[].
  for (const auto& r : rows) data += (data.empty() ? "" : ",") + giftRow(r);
  return R"({"status":0,"desc":"","return_num":)" + std::to_string(returnNum < 0 ? rows.size() : returnNum) +
         top + R"(,"data":[)" + data + "]}";
}

// Builds descending gtids from first. rowsFrom(1000, 20) gives 1000 down to 981, so the next page
// is asked with startid 981.
std::vector<Row> rowsFrom(long long first, int count) {
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) rows.push_back({first - i});
  return rows;
}

// Per-kind counts spliced in as top, mixing quoted and bare numbers (diamond's 12 is bare). The
// count test still expects the car tile at 0 although a yacht count is listed.
constexpr char kCounts[] =
    R"(,"gift_list":[{"type":"rose","receive_num":"25800"},{"type":"diamond","receive_num":12},)"
    R"({"type":"house","receive_num":"3"},{"type":"yacht","receive_num":"9"}])";

class GiftPagesTest : public apptest::AppTest {
 protected:
  // Logs in as uid 7, sends both list endpoints through the pages table, answers follow and
  // unfollow with success, and shows an empty root so each test pushes its page on top.
  void SetUp() override {
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    // Makes a handler keyed on the given query name: received lists use ordertype, sent lists use
    // type.
    auto route = [this](const char* kindKey) {
      return [this, kindKey](const kltest::RecordedRequest& r) {
        std::function<kltest::Reply()> answer;
        {
          // Lookups and edits of pages share mutex. The answer is called after the lock is
          // released, so a gate holding a reply does not keep setPage or holdPage waiting.
          std::lock_guard<std::mutex> lock(mutex);
          // The key is kind@startid, for example time@-1 for a first page and time@981 for the
          // page after gtid 981.
          auto it = pages.find(r.queryValue(kindKey) + "@" + r.queryValue("startid"));
          if (it != pages.end()) answer = it->second;
        }
        // A page nobody registered answers an empty success with return_num 0.
        return answer ? answer() : reply(200, R"({"status":0,"return_num":0,"data":[]})");
      };
    };
    server.route("POST", kReceivedPath, route("ordertype"));
    server.route("POST", kSentPath, route("type"));
    server.route("POST", kFollowPath, reply(200, R"({"status":0,"desc":""})"));
    server.route("POST", kUnfollowPath, reply(200, R"({"status":0,"desc":""})"));
    makeWindow();
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    // run(0) lets the window and root settle before a test pushes its page.
    run(0);
  }
  void setPage(const std::string& kind, const std::string& start, std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    // A later call for the same key replaces the answer, which lets a test change what the next
    // refresh receives.
    pages[kind + "@" + start] = [r = reply(200, std::move(body))] { return r; };
  }
  void holdPage(const std::string& kind, const std::string& start, kltest::ReplyGate& gate, std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    // The gate keeps this reply back until it is opened. Tests wait for held() to reach 1 to know
    // the request went out before they act.
    auto held = gate.holding(reply(200, std::move(body)));
    pages[kind + "@" + start] = [held] { return held(kltest::RecordedRequest{}); };
  }
  template <class T>
  std::shared_ptr<T> open(std::shared_ptr<T> screen) {
    nav->pushViewController(screen, false);
    run(pf::NavigationController::kTransitionDuration);
    return screen;
  }
  // Opens the received page for uid 7 with type 0 (GiftListTypeReceivedLatest), whose requests
  // carry ordertype time.
  std::shared_ptr<KLGiftReceivedViewController> openReceived() {
    auto page = KLGiftReceivedViewController::init();
    page->setType(0);
    page->setUid("7");
    return open(page);
  }
  // Returns the startid of each request to path, in the order sent, which is the trail of the
  // paging cursor.
  std::vector<std::string> startsOf(const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& r : requestsTo(path)) out.push_back(r.queryValue("startid"));
    return out;
  }
  std::vector<std::string> gtids(const KLGiftBaseViewController& p) const {
    std::vector<std::string> out;
    for (const auto& g : p.listData()) out.push_back(g->gtid);
    return out;
  }
  // Lays out first so the table holds real cells. The dynamic cast gives null for any other cell
  // kind, and callers assert against that.
  std::shared_ptr<KLGiftListCell> cellAt(const KLGiftBaseViewController& p, int row) {
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<KLGiftListCell>(p.listView()->cellForRowAtIndexPath({0, row}));
  }

  std::mutex mutex;
  // Maps kind@startid to a reply maker and is guarded by mutex.
  std::map<std::string, std::function<kltest::Reply()>> pages;
  std::shared_ptr<KLNavigationController> nav;
};

TEST_F(GiftPagesTest, PagesFollowTheLastGtidWithTheirEdges) {
  // A first page of 20 asks for the next one at once, after the last gtid; a page that repeats
  // gtids (listed ones, and one twice) adds each once.
  setPage("time", "-1", page(rowsFrom(1000, 20), 20, kCounts));
  // 981 was on the first page and 980 comes twice, so only 980 and 979 are new. That makes 20 + 2
  // = 22 rows, and the cursor moves to 979.
  setPage("time", "981", page({{981}, {980}, {980}, {979}}, 4));
  auto gifts = openReceived();
  ASSERT_TRUE(kltest::runUntil([&] { return gifts->listData().size() == 22; }));
  settle();
  // Only two requests go out, because the second page of 4 rows does not set off another on its
  // own.
  EXPECT_EQ(startsOf(kReceivedPath), (std::vector<std::string>{"-1", "981"}));
  const auto first = requestsTo(kReceivedPath).front();
  // Compares up to &uuid=, so the rest of the query, which the test does not fix, is ignored.
  EXPECT_EQ(first.target.substr(0, first.target.find("&uuid=")),
            std::string(kReceivedPath) + "?uid=7&tuid=7&startid=-1&reqno=20&ordertype=time");
  EXPECT_EQ(gifts->flagOffset(), 979);
  EXPECT_EQ(gifts->listData()[0]->userEntity->nickname, kNames[0]);

  // A page with return_num 0 keeps the rows and ends paging.
  setPage("time", "979", page({}, 0));
  // getMore by hand sends startid 979, which the empty page above answers.
  gifts->getMore();
  ASSERT_TRUE(waitForRequests(kReceivedPath, 3));
  settle();
  EXPECT_EQ(gifts->listData().size(), 22u);
  // giftCount reads 0 after the empty page, while all 22 rows stay.
  EXPECT_EQ(gifts->giftCount(), 0);
  EXPECT_FALSE(gifts->loadingMoreView()->enabled());
  // No empty-list tip appears, since rows remain.
  EXPECT_EQ(gifts->btnNoGiftTips(), nullptr);
  // With paging ended, another getMore sends nothing.
  gifts->getMore();
  settle();
  EXPECT_EQ(requestsTo(kReceivedPath).size(), 3u);

  // Twenty rows and more to come: configuring row 17 asks for the next page, row 16 does not;
  // nor does a drag of 29 points at the bottom, while one of 30 does.
  setPage("time", "-1", page(rowsFrom(500, 20), 20));
  // Its only row, 481, is already on the refreshed first page, so loading it adds nothing. Its
  // return_num of 20 keeps more expected, so the size stays at 20.
  setPage("time", "481", page({{481}}, 20));
  gifts->reloadTableViewDataSource();
  // Two more requests go out: the refresh at -1, then the next page it sets off.
  ASSERT_TRUE(waitForRequests(kReceivedPath, 5));
  settle();
  ASSERT_EQ(gifts->listData().size(), 20u);
  ASSERT_EQ(gifts->giftCount(), 20);
  ASSERT_FALSE(gifts->loadingMoreView()->showActivityIndicator());
  auto table = gifts->listView();
  const std::size_t before = requestsTo(kReceivedPath).size();
  // Calls the data source method directly, not through layout, so only this row's rule is tested.
  // With 20 rows, row 16 is too early and row 17 asks, again at 481.
  gifts->tableView_cellForRowAtIndexPath(*table, {0, 16});
  EXPECT_EQ(requestsTo(kReceivedPath).size(), before);
  gifts->tableView_cellForRowAtIndexPath(*table, {0, 17});
  ASSERT_TRUE(waitForRequests(kReceivedPath, before + 1));
  EXPECT_EQ(startsOf(kReceivedPath).back(), "481");
  settle();
  // The drag rule alone, on a scroll view of the table's size whose end is reached.
  auto dragged = pf::ScrollView::create(table->bounds());
  dragged->setContentSize({320, 1500});
  // bottom is the greatest offset: content height minus view height.
  const double bottom = 1500 - dragged->bounds().height();
  for (double drag : {29.0, 30.0}) {
    SCOPED_TRACE(drag);
    const std::size_t n = requestsTo(kReceivedPath).size();
    // The page sees a drag from bottom - drag to bottom. Only the 30-point drag sends a request.
    dragged->setContentOffset({0, bottom - drag});
    gifts->scrollViewWillBeginDragging(*dragged);
    dragged->setContentOffset({0, bottom});
    gifts->scrollViewDidEndDragging_willDecelerate(*dragged, false);
    settle();
    EXPECT_EQ(requestsTo(kReceivedPath).size(), n + (drag >= 30 ? 1 : 0));
  }

  // A refresh that fails while more was known asks the first page once more, and no further.
  server.fault("POST", kReceivedPath, kltest::Fault{.drop = true});
  const std::size_t n = requestsTo(kReceivedPath).size();
  gifts->reloadTableViewDataSource();
  // Waits for two requests, which the next checks show are both at startid -1.
  ASSERT_TRUE(waitForRequests(kReceivedPath, n + 2));
  settle();
  // run(1) leaves time for any further retry, to show that none comes.
  run(1);
  settle();
  EXPECT_EQ(requestsTo(kReceivedPath).size(), n + 2);
  EXPECT_EQ(startsOf(kReceivedPath)[n], "-1");
  EXPECT_EQ(startsOf(kReceivedPath)[n + 1], "-1");
  // The failed refresh keeps the 20 rows shown and leaves reloading false.
  EXPECT_EQ(gifts->listData().size(), 20u);
  EXPECT_FALSE(gifts->reloading());
  kltest::keepSnapshot("gifts_received.png", window->snapshot(2.0)->encodePNG());
}

TEST_F(GiftPagesTest, AnswersForAListThePageLeftAreDroppedAndBigGtidsKeepTheirDigits) {
  // A load-more answered after a pull-refresh: the refreshed list and its cursor stand.
  setPage("time", "-1", page(rowsFrom(100, 20), 20));
  kltest::ReplyGate late;
  // The automatic next page after gtid 81 is held, so its answer arrives only after the refresh
  // below.
  holdPage("time", "81", late, page(rowsFrom(80, 20), 20));
  auto gifts = openReceived();
  // Refreshes only once the load-more is out and held.
  ASSERT_TRUE(kltest::runUntil([&] { return late.held() >= 1; }));
  // The refresh returns gtids above 2^31 - 1 with return_num 2. The empty page after the last row
  // stops further loading.
  setPage("time", "-1", page({{3000000000LL}, {2999999999LL}}, 2));
  setPage("time", "2999999999", page({}, 0));
  gifts->reloadTableViewDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return gifts->listData().size() == 2 && !gifts->reloading(); }));
  // Releases the stale answer. Its 20 rows from 80 must not join the list or move the cursor.
  late.open();
  settle();
  // run(0.5) between the settles gives the late reply time to be handled fully before the checks.
  run(0.5);
  settle();
  EXPECT_EQ(gtids(*gifts), (std::vector<std::string>{"3000000000", "2999999999"}));
  EXPECT_EQ(gifts->flagOffset(), 2999999999LL);
  // The cursor goes back with all its digits.
  EXPECT_EQ(startsOf(kReceivedPath).back(), "2999999999");
  // No error hud either, since the stale reply is dropped silently.
  EXPECT_EQ(hudText(), "");

  // An old tab's late first page: the free list is what shows.
  kltest::ReplyGate oldTab;
  // This time the time list's first page is held while the tab changes.
  holdPage("time", "-1", oldTab, page(rowsFrom(700, 3), 3));
  setPage("free", "-1", page({{50, 301}, {49, 302}}, 2));
  gifts->reloadTableViewDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return oldTab.held() >= 1; }));
  // Tab index 1 switches to the free list, which loads at once from free@-1.
  window->tapView(gifts->subTabView()->tabArray()[1]);
  EXPECT_EQ(gifts->type(), GiftListTypeReceivedFree);
  ASSERT_TRUE(kltest::runUntil([&] { return gifts->listData().size() == 2; }));
  oldTab.open();
  settle();
  run(0.5);
  settle();
  EXPECT_EQ(gtids(*gifts), (std::vector<std::string>{"50", "49"}));
  // The last request is the free list's; the late time answer set off nothing further.
  EXPECT_EQ(requestsTo(kReceivedPath).back().queryValue("ordertype"), "free");
  EXPECT_EQ(hudText(), "");
  // The free tab shows the givers' levels and ranks, the first three in red.
  auto cell = cellAt(*gifts, 0);
  ASSERT_TRUE(cell);
  // The levels come from the actor's contribution_level 3 and contribution_exp 120, as giftRow
  // writes them.
  EXPECT_EQ(cell->lTime->text(), "粉丝等级LV3   贡献值120");
  EXPECT_FALSE(cell->lRank->isHidden());
  // gtid 50 gives rank 2.
  EXPECT_EQ(cell->lRank->text(), std::to_string(50 % 7 + 1));
}

TEST_F(GiftPagesTest, FollowingAGiverFlipsEveryRowOfTheirsAndCountsOnce) {
  // Caches a profile with a following count of 5, so leaving after one follow should write 6.
  auto cached = PersonInfoEntity::create();
  cached->uid = "7";
  cached->followingCount = "5";
  LoginManage::instance()->savePersonInfo(cached);
  // uid 301 sits on rows 0, 2 and 4; row 5 is the session's own uid 7.
  setPage("time", "-1", page({{10, 301}, {9, 302}, {8, 301}, {7, 303}, {6, 301}, {5, 7}}, 6));
  auto gifts = openReceived();
  ASSERT_TRUE(kltest::runUntil([&] { return gifts->listData().size() == 6; }));
  settle();
  // The user's own row cannot be followed.
  auto own = std::dynamic_pointer_cast<KLGiftListCell>(gifts->tableView_cellForRowAtIndexPath(*gifts->listView(), {0, 5}));
  ASSERT_TRUE(own);
  EXPECT_FALSE(own->btnAddFollow->isEnabled());

  auto cell = cellAt(*gifts, 0);
  ASSERT_TRUE(cell);
  ASSERT_TRUE(window->tapView(cell->btnAddFollow));
  ASSERT_TRUE(waitForRequests(kFollowPath, 1));
  settle();
  // The follow sends the giver's uid as tuid.
  EXPECT_EQ(requestsTo(kFollowPath)[0].queryValue("tuid"), "301");
  for (int row : {0, 2, 4}) EXPECT_EQ(gifts->listData()[static_cast<std::size_t>(row)]->userEntity->isFollowed, 1) << row;
  for (int row : {1, 3}) EXPECT_EQ(gifts->listData()[static_cast<std::size_t>(row)]->userEntity->isFollowed, 0) << row;
  // followCount rises by one per follow, not per row flipped: three rows, count 1.
  EXPECT_EQ(gifts->followCount(), 1);
  EXPECT_TRUE(cellAt(*gifts, 2)->btnAddFollow->isSelected());

  // A followed giver asks first; "取消" sends nothing.
  ASSERT_TRUE(window->tapView(cellAt(*gifts, 2)->btnAddFollow));
  auto sheets = pf::ActionSheet::visibleSheets();
  ASSERT_FALSE(sheets.empty());
  EXPECT_EQ(sheets.back()->title(), "真的要取消关注TA吗?");
  // Index 1 is the choice that sends nothing; index 0, used in the next test, sends the unfollow.
  sheets.back()->tapButtonAtIndex(1);
  settle();
  EXPECT_TRUE(requestsTo(kUnfollowPath).empty());

  // The profile page's notice reaches every row of that user.
  pf::NotificationCenter::shared().post(ProfileViewController::kNotificationFollow, nullptr,
                                        pf::Value::dict({{"IsFollowed", true}, {"FollowedUid", "302"}}));
  EXPECT_EQ(gifts->listData()[1]->userEntity->isFollowed, 1);

  // Leaving writes the follow once.
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->followingCount, "6");
  EXPECT_EQ(gifts->followCount(), 0);
  // Pushing and popping again must not add the same follow a second time.
  open(gifts);
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->followingCount, "6");
}

// A follow state other than 0 and 1 counts as followed when tapped (asks first, unfollows), and
// the row shows the plus pictures until it is 1.
TEST_F(GiftPagesTest, AnyFollowStateButZeroAsksBeforeUnfollowing) {
  // Follow states 2, -1 and 1 for uids 301, 302 and 303.
  setPage("time", "-1", page({{10, 301, "", "2"}, {9, 302, "", "-1"}, {8, 303, "", "1"}}, 3));
  auto gifts = openReceived();
  ASSERT_TRUE(kltest::runUntil([&] { return gifts->listData().size() == 3; }));
  settle();
  // Plus marks not followed and minus marks followed; states 2 and -1 still show plus.
  const auto plus = AppImages::named("zq_vicinity_button_+_nomarl");
  const auto minus = AppImages::named("zq_vicinity_button_-_nomarl");
  auto picture = [&](int row) { return cellAt(*gifts, row)->btnAddFollow->imageForState(pf::ControlState::Normal); };
  EXPECT_TRUE(apptest::samePicture(picture(0), plus));
  EXPECT_TRUE(apptest::samePicture(picture(1), plus));
  EXPECT_TRUE(apptest::samePicture(picture(2), minus));
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    const auto unfollows = requestsTo(kUnfollowPath).size();
    ASSERT_TRUE(window->tapView(cellAt(*gifts, row)->btnAddFollow));
    auto sheets = pf::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets.back()->title(), "真的要取消关注TA吗?");
    // Index 0 confirms, sending the unfollow.
    sheets.back()->tapButtonAtIndex(0);
    ASSERT_TRUE(waitForRequests(kUnfollowPath, unfollows + 1));
    settle();
    EXPECT_EQ(gifts->listData()[static_cast<std::size_t>(row)]->userEntity->isFollowed, 0);
    EXPECT_TRUE(apptest::samePicture(picture(row), plus));
  }
  EXPECT_TRUE(requestsTo(kFollowPath).empty());
  // Each unfollow takes one from followCount: 0 - 2 = -2.
  EXPECT_EQ(gifts->followCount(), -2);
}

// The page's back button pops it and hides the bar.
TEST_F(GiftPagesTest, BackPopsThePageAndHidesTheBar) {
  setPage("time", "-1", page(rowsFrom(10, 2), 2));
  auto gifts = openReceived();
  settle();
  // The bar shows while the gift page is on top.
  ASSERT_FALSE(nav->isNavigationBarHidden());
  auto item = gifts->navigationItem().leftBarButtonItem();
  ASSERT_TRUE(item);
  // The back control is the custom view of the left bar item.
  auto back = std::dynamic_pointer_cast<pf::Button>(item->customView());
  ASSERT_TRUE(back);
  ASSERT_TRUE(window->tapView(back));
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_NE(nav->topViewController(), gifts);
  EXPECT_TRUE(nav->isNavigationBarHidden());
}

TEST_F(GiftPagesTest, TheCountHeaderShowsEachKindAndZeroForMissingCounts) {
  struct Case {
    long long count;
    const char* caption;
  } cases[] = {{-1, "玫瑰    "}, {0, "玫瑰 0 "}, {9999, "玫瑰 9999 "}, {10000, "玫瑰 1万 "}, {25800, "玫瑰 2万 "}};
  for (const auto& c : cases) EXPECT_EQ(KLMutableGiftButton::captionText("玫瑰", c.count), c.caption) << c.count;

  setPage("time", "-1", page(rowsFrom(30, 3), 3, kCounts));
  auto gifts = openReceived();
  ASSERT_TRUE(kltest::runUntil([&] { return gifts->listData().size() == 3; }));
  settle();
  auto header = gifts->viewMutableGift();
  auto caption = [](const std::shared_ptr<KLMutableGiftButton>& tile) { return tile->lTitle()->attributedText().string(); };
  // 25800 arrives as a quoted string and still reads as 2万.
  EXPECT_EQ(caption(header->btnRose), "玫瑰 2万 ");
  // Diamond's bare 12 reads the same as a quoted count.
  EXPECT_EQ(caption(header->btnDiamond), "钻石 12 ");
  EXPECT_EQ(caption(header->btnVilla), "别墅 3 ");
  EXPECT_EQ(caption(header->btnCar), "豪车 0 ");
  // Character 3 of "玫瑰 2万 " is the count's first digit, and it carries this colour.
  EXPECT_EQ(header->btnRose->lTitle()->attributedText().colorAt(3), pf::Color(0xFFB63624u));
  // The tiles are for display only and take no touches.
  EXPECT_FALSE(header->btnRose->isUserInteractionEnabled());
  kltest::keepSnapshot("gifts_received_counts.png", window->snapshot(2.0)->encodePNG());

  // A refresh whose reply has no counts: every tile 0.
  setPage("time", "-1", page(rowsFrom(30, 3), 3));
  gifts->reloadTableViewDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return !gifts->reloading(); }));
  settle();
  // Checks all six tiles, including necklace and crown, which kCounts never named.
  for (const auto& tile : {header->btnRose, header->btnDiamond, header->btnNecklace, header->btnCrown, header->btnCar,
                           header->btnVilla})
    EXPECT_NE(caption(tile).find(" 0 "), std::string::npos) << caption(tile);
}

TEST_F(GiftPagesTest, TheSentPageKeepsItsTabAcrossAVisitAndShowsPaidGifts) {
  // Rose is the sent page's first tab and paid its second.
  setPage("rose", "-1", page(rowsFrom(60, 2), 2));
  // The trade fields come in through extra. Row 90 has trade_status 1 and row 89 has 2; only row
  // 90 shows the sending text.
  setPage("paid", "-1",
          page({{90, 301, R"(,"trade_price":"6","trade_wealth":"60","trade_status":"1")"},
                {89, 302, R"(,"trade_price":"30","trade_wealth":"300","trade_status":"2")"}},
               20));
  auto sent = KLGiftSentViewController::init();
  sent->setUid("7");
  open(sent);
  ASSERT_TRUE(kltest::runUntil([&] { return sent->listData().size() == 2; }));
  settle();
  EXPECT_EQ(requestsTo(kSentPath)[0].target.substr(0, requestsTo(kSentPath)[0].target.find("&uuid=")),
            std::string(kSentPath) + "?uid=7&tuid=7&startid=-1&reqno=20&type=rose&role=sender");
  ASSERT_TRUE(sent->subTabView());
  // The tab strip stands as the navigation title view.
  EXPECT_EQ(sent->navigationItem().titleView(), sent->subTabView());
  ASSERT_TRUE(window->tapView(sent->subTabView()->tabArray()[1]));
  ASSERT_TRUE(kltest::runUntil([&] { return sent->listData().size() == 2 && sent->listData()[0]->gtid == "90"; }));
  settle();
  EXPECT_EQ(sent->type(), GiftListTypeSentPaid);
  auto cell = cellAt(*sent, 0);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->lTimeTop->text(), KLGiftSentViewController::kSendingText);
  // The text shows the price 6 and wealth 60 from the row's trade fields.
  EXPECT_EQ(cell->lTime->text(), "你花费6元  获得60点财富值");
  EXPECT_FALSE(cell->btnGift->isHidden());
  EXPECT_NE(cellAt(*sent, 1)->lTimeTop->text(), KLGiftSentViewController::kSendingText);
  kltest::keepSnapshot("gifts_sent_paid.png", window->snapshot(2.0)->encodePNG());

  // Off to a profile and back: still the paid list, the paid tab shown, the next page paid.
  auto tabs = sent->subTabView();
  // With another page on top, the strip leaves the bar and the gift page drops its reference.
  open(ProfileViewController::init());
  EXPECT_FALSE(sent->subTabView());
  EXPECT_FALSE(tabs->superview());
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(sent->type(), GiftListTypeSentPaid);
  ASSERT_TRUE(sent->subTabView());
  // Coming back rebuilds the strip with the paid tab selected.
  EXPECT_EQ(sent->subTabView()->selectedIndex(), 1);
  const std::size_t before = requestsTo(kSentPath).size();
  // A refresh asks for the paid list from the start.
  sent->reloadTableViewDataSource();
  ASSERT_TRUE(waitForRequests(kSentPath, before + 1));
  EXPECT_EQ(requestsTo(kSentPath)[before].queryValue("type"), "paid");
  EXPECT_EQ(requestsTo(kSentPath)[before].queryValue("startid"), "-1");
  settle();
}

TEST_F(GiftPagesTest, FaultsKeepTheList) {
  setPage("time", "-1", page(rowsFrom(40, 6), 6));
  auto gifts = openReceived();
  ASSERT_TRUE(kltest::runUntil([&] { return gifts->listData().size() == 6; }));
  settle();
  // Each case gives how the reply breaks, a body to serve at -1 if any, and the hud text to check
  // if any.
  struct Fault {
    const char* name;
    kltest::Fault fault;
    std::string body;
    const char* hud;
  } faults[] = {
      {"cut off", kltest::Fault{.drop = true}, "", nullptr},
      {"server error", kltest::Fault{.status500 = true}, "", nullptr},
      {"half a body", kltest::Fault{.truncate = true}, "", nullptr},
      {"not JSON", {}, "<html>maintenance</html>", "服务器返回异常"},
      {"refused", {}, R"({"status":-1,"desc":"稍后再试"})", "稍后再试"},
      {"gzip", kltest::Fault{.gzip = true}, "", nullptr},
      {"chunked", kltest::Fault{.chunked = true}, "", nullptr},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    // Clears any hud left from the previous case, so hudText reads this one.
    pf::Hud::hideAllInView(window, false);
    server.fault("POST", kReceivedPath, f.fault);
    // Body cases replace the first page; transport cases keep it and spoil the reply.
    if (!f.body.empty()) setPage("time", "-1", f.body);
    gifts->reloadTableViewDataSource();
    ASSERT_TRUE(kltest::runUntil([&] { return !gifts->reloading(); }));
    settle();
    // Whatever the fault, the six rows stay.
    EXPECT_EQ(gifts->listData().size(), 6u);
    if (f.hud) {
      EXPECT_EQ(hudText(), f.hud);
    }
    // Resets both the fault and the page before the next case.
    server.fault("POST", kReceivedPath, {});
    setPage("time", "-1", page(rowsFrom(40, 6), 6));
  }
}

// Same setup as the gift pages, plus an opener for the rules page.
class RulesTest : public GiftPagesTest {
 protected:
  std::shared_ptr<KLRuleViewController> openRules(int type) {
    auto rules = KLRuleViewController::init();
    rules->setType(type);
    return open(rules);
  }
};

TEST_F(RulesTest, TheRulesAskByKindAndShowTheTextAsText) {
  // Rule text with line breaks, a script tag, an ampersand and quotes, so the escaping can be
  // checked.
  server.route("POST", kRulePath, reply(200, R"({"status":0,"data":"第一行\n<script>alert(1)</script> & \"引号\"\n第三行\n"})"));
  struct Kind {
    int type;
    const char* reqtype;
  } kinds[] = {{0, "fan"}, {1, "star"}, {2, "wealth"}, {7, "wealth"}, {-1, "wealth"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.type);
    const std::size_t before = requestsTo(kRulePath).size();
    auto rules = openRules(k.type);
    ASSERT_TRUE(waitForRequests(kRulePath, before + 1));
    EXPECT_EQ(requestsTo(kRulePath).back().queryValue("reqtype"), k.reqtype);
    EXPECT_EQ(requestsTo(kRulePath).back().queryValue("uid"), "7");
    settle();
    // Pops each rules page before opening the next.
    nav->popViewControllerAnimated(false);
    run(pf::NavigationController::kTransitionDuration);
  }
  auto rules = openRules(2);
  ASSERT_TRUE(kltest::runUntil([&] { return !rules->webContent()->content().empty(); }));
  // Each line ends in <br/>, the special characters become entities, and the text sits between two
  // cells 5 wide.
  EXPECT_EQ(rules->webContent()->content(),
            "<table><tr><td width='5'></td><td><font size='3'><b>第一行<br/>&lt;script&gt;alert(1)&lt;/script&gt; "
            "&amp; &quot;引号&quot;<br/>第三行<br/></b></font></td><td width='5'></td></tr></table>");
  EXPECT_EQ(rules->webContent()->content().find('\n'), std::string::npos);
  EXPECT_EQ(KLRuleViewController::htmlOfText("一行"),
            "<table><tr><td width='5'></td><td><font size='3'><b>一行</b></font></td><td width='5'></td></tr></table>");
  EXPECT_EQ(nav->topViewController()->title(), "详情");
  // A link in the page goes nowhere.
  rules->webContent()->loadRequest("http://elsewhere.example/");
  EXPECT_TRUE(rules->webContent()->currentURL().empty());
  EXPECT_FALSE(rules->btnRequestError());
  run(0);
  kltest::keepSnapshot("gifts_rules.png", window->snapshot(2.0)->encodePNG());
}

TEST_F(RulesTest, FailuresShowOneErrorPicture) {
  server.route("POST", kRulePath, reply(200, R"({"status":0,"data":"x"})"));
  // Drops every reply so that the first load fails.
  server.fault("POST", kRulePath, kltest::Fault{.drop = true});
  auto rules = openRules(0);
  ASSERT_TRUE(kltest::runUntil([&] { return rules->btnRequestError() != nullptr; }));
  settle();
  auto picture = rules->btnRequestError();
  // A second failing load reuses the same picture instead of adding another.
  rules->loadData(0);
  ASSERT_TRUE(waitForRequests(kRulePath, 2));
  settle();
  EXPECT_EQ(rules->btnRequestError(), picture);
  int pictures = 0;
  // Counts the picture among the web view's scroll subviews; there must be exactly one.
  for (const auto& v : rules->webContent()->scrollView()->subviews()) pictures += v == picture;
  EXPECT_EQ(pictures, 1);
  EXPECT_TRUE(rules->webContent()->content().empty());
  server.fault("POST", kRulePath, {});
  // A reply that is not JSON shows the hud text and keeps the same picture.
  server.route("POST", kRulePath, reply(200, "<html>busy</html>"));
  rules->loadData(0);
  ASSERT_TRUE(waitForRequests(kRulePath, 3));
  settle();
  EXPECT_EQ(hudText(), "服务器返回异常");
  EXPECT_EQ(rules->btnRequestError(), picture);
}

}  // namespace
