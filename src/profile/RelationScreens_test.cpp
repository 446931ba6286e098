// The relation lists, the follow page and the user row, driven against the fixture server.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/HeadView.h"
#include "app/KLNavigationController.h"
#include "model/FansEntity.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/notification_center.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/hud.h"
#include "platform/ui/window.h"
#include "profile/FollowViewController.h"
#include "profile/KLFollowListCell.h"
#include "profile/ProfileViewController.h"
#include "profile/SingleRelationViewController.h"
#include "tests/support/platform_test.h"
#include "tests/support/reply_gate.h"

namespace {

// Each path is routed in SetUp, and tests count the requests sent to it through requestsTo and
// waitForRequests.
constexpr char kList[] = "/photos/LOGIC/follow/get.php";
constexpr char kVisitors[] = "/photos/LOGIC/visitor/get.php";
constexpr char kFollow[] = "/photos/LOGIC/follow/add.php";
constexpr char kUnfollow[] = "/photos/LOGIC/follow/delete.php";
constexpr char kSearch[] = "/photos/LOGIC/misc/search.php";

// Builds a list reply of count rows numbered from `from`. A non-empty uid gives every row that
// same uid. Sex alternates 0,1 starting at 0, and a row is followed when its index is a multiple
// of 3. Example: page(6,4) gives uids 6,7,8,9, with 6 and 9 followed.
std::string page(int from, int count, int returned = -1, const std::string& uid = "") {
  std::string data;
  for (int i = 0; i < count; ++i)
    data += std::string(i ? "," : "") + R"({"uid":")" + (uid.empty() ? std::to_string(from + i) : uid) +
            R"(","nick_name":"用户)" + std::to_string(from + i) + R"(","signature":"你好","sex":")" +
            (i % 2 ? "1" : "0") + R"(","followed":")" + (i % 3 == 0 ? "1" : "0") + R"(","head":"4001"})";
  // return_num equals count unless `returned` is zero or more, so a test can claim a different
  // total than the rows it sends.
  return R"({"status":0,"return_num":)" + std::to_string(returned < 0 ? count : returned) + R"(,"data":[)" + data + "]}";
}

// Counts followCountChaged calls. The tests expect one call only when leaving a list after a net
// nonzero follow change.
struct Delegate : SingleRelationViewControllerDelegate {
  int calls = 0;
  void followCountChaged() override { ++calls; }
};

class RelationTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // The signed-in uid "7" is what requests must carry as login_uid, and the cached following
    // count "4" is the base the follow test sees grow to "5".
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    auto cached = PersonInfoEntity::create();
    cached->uid = "7";
    cached->followingCount = "4";
    LoginManage::instance()->savePersonInfo(cached);
    // Answers list, visitor and search posts from `replies`, keyed "reqtype@start". A key with no
    // stored body gets an empty page. The map is shared with set(), so both sides take `lock`.
    auto pages = [this](const kltest::RecordedRequest& r) {
      std::lock_guard<std::mutex> hold(lock);
      auto at = replies.find(r.queryValue("reqtype") + "@" + r.queryValue("start"));
      return apptest::reply(200, at == replies.end() ? R"({"status":0,"return_num":0,"data":[]})" : at->second);
    };
    server.route("POST", kList, pages);
    server.route("POST", kVisitors, pages);
    server.route("POST", kSearch, pages);
    server.route("POST", kFollow, apptest::reply(200, R"({"status":0})"));
    server.route("POST", kUnfollow, apptest::reply(200, R"({"status":0})"));
    makeWindow();
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    // run(0) lets the work queued by building the window and navigation stack happen before a test
    // begins.
    run(0);
  }
  void TearDown() override {
    // Sheets and alerts left open by a test are closed here so they cannot show up in
    // visibleSheets() in the next test.
    pf::ActionSheet::dismissAll();
    pf::AlertView::dismissAll();
    AppTest::TearDown();
  }
  void set(const std::string& key, std::string body) {
    std::lock_guard<std::mutex> hold(lock);
    replies[key] = std::move(body);
  }
  // Pushes a relation list of the given type for uid and waits out the push and the first reply.
  // In these tests type 1 asks reqtype "follower", type 0 "godess" and type 2 the visitor path
  // with "usr".
  std::shared_ptr<SingleRelationViewController> open(int type, const std::string& uid) {
    auto list = SingleRelationViewController::initWithNibName_bundle_RelationType("SingleRelationViewController", "", type);
    list->setUid(uid);
    list->setDelegate(delegate);
    nav->pushViewController(list, true);
    run(pf::NavigationController::kTransitionDuration);
    settle();
    return list;
  }
  std::shared_ptr<KLFollowListCell> cellAt(SingleRelationViewController& list, int row) {
    // Calls the data source directly. Asking for the last loaded row is what makes a list fetch
    // its next page.
    return std::dynamic_pointer_cast<KLFollowListCell>(list.tableView_cellForRowAtIndexPath(*list.listView(), {0, row}));
  }

  std::mutex lock;
  std::map<std::string, std::string> replies;
  std::shared_ptr<KLNavigationController> nav;
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

// Twenty rows fill a whole request of reqno 20, so the list cannot tell it ended and asks again at
// start 20. The empty reply from the default route then ends it.
TEST_F(RelationTest, ExactlyTwentyRowsAskForOneMorePageThatEndsTheList) {
  set("follower@0", page(100, 20));
  auto list = open(1, "42");
  EXPECT_EQ(list->title(), "粉丝");
  auto first = requestsTo(kList).at(0);
  EXPECT_EQ(first.queryValue("login_uid"), "7");
  EXPECT_EQ(first.queryValue("uid"), "42");
  EXPECT_EQ(first.queryValue("start"), "0");
  EXPECT_EQ(first.queryValue("reqno"), "20");
  ASSERT_EQ(list->listData().size(), 20u);
  EXPECT_TRUE(list->hasMoreData());
  // Asking for row 19, the last one, starts the second request.
  cellAt(*list, 19);
  ASSERT_TRUE(waitForRequests(kList, 2));
  settle();
  EXPECT_EQ(requestsTo(kList).at(1).queryValue("start"), "20");
  EXPECT_FALSE(list->hasMoreData());
  // Once hasMoreData is false, asking for the last row again must send no third request.
  cellAt(*list, 19);
  settle();
  EXPECT_EQ(requestsTo(kList).size(), 2u);
  window->layoutIfNeeded();
  // Keeps a scale-2 snapshot of the filled follower list.
  kltest::keepSnapshot("relation_followers.png", window->snapshot(2.0)->encodePNG());
}

TEST_F(RelationTest, EmptyListsShowTheirPictureAndDoNotScroll) {
  struct Case {
    int type;
    const char* uid;
    const char* path;
  } cases[] = {{1, "42", kList}, {1, "7", kList}, {0, "42", kList}, {2, "42", kVisitors}};
  for (const auto& c : cases) {
    auto list = open(c.type, c.uid);
    EXPECT_TRUE(list->listData().empty());
    // Type and uid are streamed so a failure names its case.
    EXPECT_FALSE(list->listView()->isScrollEnabled()) << c.type << c.uid;
    EXPECT_TRUE(list->listView()->backgroundPatternImage()) << c.type << c.uid;
    nav->popViewControllerAnimated(false);
    settle();
  }
  EXPECT_EQ(requestsTo(kVisitors).at(0).queryValue("reqtype"), "usr");
}

TEST_F(RelationTest, FollowsMadeHereReachTheCachedCountOnLeaving) {
  set("follower@0", page(6, 4));  // rows 6 (followed), 7 (me), 8, 9 (followed)
  auto list = open(1, "7");
  ASSERT_EQ(list->listData().size(), 4u);
  auto me = cellAt(*list, 1);
  EXPECT_EQ(list->listData()[1]->uid, "7");
  EXPECT_EQ(me->btnFollow->currentTitle(), "这是你");
  EXPECT_TRUE(me->btnFollow->isSelected());
  EXPECT_FALSE(me->btnFollow->isEnabled());
  auto other = cellAt(*list, 2);
  EXPECT_EQ(other->btnFollow->currentTitle(), "关注TA");
  EXPECT_EQ(cellAt(*list, 0)->btnFollow->currentTitle(), "已关注");

  // Follow then unfollow the same user: nothing to tell.
  list->follow(2);
  ASSERT_TRUE(waitForRequests(kFollow, 1));
  settle();
  // tuid is the row's uid, 8 for row 2.
  EXPECT_EQ(requestsTo(kFollow).at(0).queryValue("tuid"), "8");
  EXPECT_EQ(list->listData()[2]->isFollowed, 1);
  // Row 2 is now followed, so follow() asks for confirmation with a sheet instead of sending an
  // unfollow.
  list->follow(2);
  auto sheets = pf::ActionSheet::visibleSheets();
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0]->title(), "真的要取消关注TA吗?");
  EXPECT_EQ(sheets[0]->actionSheetStyle(), pf::ActionSheetStyle::BlackOpaque);
  // The cancel button must close the sheet without a request.
  sheets[0]->tapButtonAtIndex(sheets[0]->cancelButtonIndex());
  run(pf::ActionSheet::kDuration);
  settle();
  EXPECT_TRUE(requestsTo(kUnfollow).empty()) << "取消 sends nothing";
  list->follow(2);
  // Button 0 confirms the unfollow.
  pf::ActionSheet::visibleSheets()[0]->tapButtonAtIndex(0);
  ASSERT_TRUE(waitForRequests(kUnfollow, 1));
  settle();
  // A follow and an unfollow of the same user net to zero.
  EXPECT_EQ(list->followCount(), 0);
  // Covering the list counts as leaving it. With a net change of zero, the delegate stays uncalled
  // and the cached count stays "4".
  nav->pushViewController(pf::ViewController::create(), false);
  EXPECT_EQ(delegate->calls, 0);
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->followingCount, "4");
  nav->popViewControllerAnimated(false);

  // One follow, then leaving: the cached count grows and the own page is told.
  list->follow(3 - 1);
  // follow(3 - 1) hits row 2 again, now unfollowed, so it posts straight away as the second follow
  // request.
  ASSERT_TRUE(waitForRequests(kFollow, 2));
  settle();
  nav->popViewControllerAnimated(false);
  EXPECT_EQ(delegate->calls, 1);
  // Leaving after a net +1 calls the delegate once and raises the cached count from 4 to 5.
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->followingCount, "5");
}

TEST_F(RelationTest, UnfollowsNeverTakeTheCachedCountBelowZero) {
  set("godess@0", page(9, 3));  // 9 is followed
  auto cached = LoginManage::instance()->getPersonInfo();
  cached->followingCount = "0";
  LoginManage::instance()->savePersonInfo(cached);
  auto list = open(0, "7");
  list->follow(0);
  pf::ActionSheet::visibleSheets()[0]->tapButtonAtIndex(0);
  ASSERT_TRUE(waitForRequests(kUnfollow, 1));
  settle();
  nav->popViewControllerAnimated(false);
  // A net -1 against a cached count of 0 must leave "0", not "-1".
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->followingCount, "0");
}

TEST_F(RelationTest, AFollowNoticeUpdatesEveryRowOfThatUserAndSignedOutTapsSignIn) {
  set("usr@0", page(1, 3, -1, "55"));
  auto list = open(2, "42");
  ASSERT_EQ(list->listData().size(), 3u);
  pf::NotificationCenter::shared().post(ProfileViewController::kNotificationFollow, nullptr,
                                        pf::Value::dict({{"IsFollowed", false}, {"FollowedUid", "55"}}));
  // The notice must reach every row with FollowedUid 55, not only the first.
  for (const auto& row : list->listData()) EXPECT_EQ(row->isFollowed, 0);
  // A change learned from the notice does not count as a follow made on this list.
  EXPECT_EQ(list->followCount(), 0);
  // A profile from a row's picture.
  list->goUserInfo(1);
  run(pf::NavigationController::kTransitionDuration);
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), "55");
  // A row's picture opens that row's user as another person's profile.
  EXPECT_EQ(profile->profileType(), ProfileTypeOther);
  nav->popViewControllerAnimated(false);
  settle();

  LoginManage::instance()->clearSession();
  // With the session cleared, follow() and goUserInfo() must each ask for sign-in once, giving
  // asked + 2, and send no follow request.
  const int asked = LoginManage::instance()->loginRequests();
  list->follow(0);
  list->goUserInfo(0);
  settle();
  EXPECT_TRUE(requestsTo(kFollow).empty());
  EXPECT_EQ(LoginManage::instance()->loginRequests(), asked + 2);
}

TEST_F(RelationTest, TheFollowPageReloadsItsFollowersAndDropsTheOtherTabsLatePage) {
  set("follower@0", page(100, 10));
  set("follower@10", page(110, 3));
  // With needRefresh set, the follow page loads its followers tab on appearing and clears the
  // flag. It asks 10 rows at a time for the session uid.
  auto screen = FollowViewController::init();
  screen->setNeedRefresh(true);
  nav->pushViewController(screen, true);
  run(pf::NavigationController::kTransitionDuration);
  settle();
  EXPECT_EQ(screen->selectedTab(), screen->followerBtn());
  EXPECT_FALSE(screen->needRefresh());
  ASSERT_EQ(screen->followList().size(), 10u);
  auto first = requestsTo(kList).at(0);
  EXPECT_EQ(first.queryValue("uid"), "7");
  EXPECT_EQ(first.queryValue("login_uid"), "7");
  EXPECT_EQ(first.queryValue("reqno"), "10");
  screen->tableView_cellForRowAtIndexPath(*screen->followListView(), {0, 9});
  // Row 9 is the last of the first page, so the list asks again at start 10. The 3-row reply is
  // short of 10, which ends the list.
  ASSERT_TRUE(kltest::runUntil([&] { return screen->followList().size() == 13; }));
  settle();
  EXPECT_FALSE(screen->followHasMoreData());
  window->layoutIfNeeded();
  kltest::keepSnapshot("follow_page.png", window->snapshot(2.0)->encodePNG());

  // The following tab's page is held; the user goes back to followers; it must not mix in.
  kltest::ReplyGate gate;
  // Replaces the list route. "godess" (following tab) replies are held until gate.open(), and
  // follower replies get two rows, uids 100 and 101.
  server.route("POST", kList, [&, held = gate.holding(apptest::reply(200, page(500, 4)))](const kltest::RecordedRequest& r) {
    if (r.queryValue("reqtype") == "godess") return held(r);
    return apptest::reply(200, page(100, 2));
  });
  screen->switchTab(screen->followingBtn());
  ASSERT_TRUE(gate.waitForHeld(1));
  screen->switchTab(screen->followerBtn());
  // The follower tab must fill from its own reply while the following tab's page is still held.
  ASSERT_TRUE(kltest::runUntil([&] { return screen->followList().size() == 2; }));
  gate.open();
  settle();
  EXPECT_EQ(screen->followList().size(), 2u);
  // The late following page has uids 500 to 503. Any uid starting with "5" would mean it was mixed
  // into the follower list.
  for (const auto& row : screen->followList()) EXPECT_NE(row->uid.substr(0, 1), "5");
}

TEST_F(RelationTest, SearchAsksByNicknameAndSaysWhenNothingMatches) {
  auto screen = FollowViewController::init();
  nav->pushViewController(screen, true);
  run(pf::NavigationController::kTransitionDuration);
  settle();
  EXPECT_TRUE(window->tapView(screen->searchBox()));
  EXPECT_TRUE(screen->isSearching());
  // Entering search moves the whole view up 44 points, and cancelling moves it back to 0.
  EXPECT_DOUBLE_EQ(screen->view()->frame().y(), -44);
  // Return with an empty box shows a prompt and must send no search.
  screen->textFieldShouldReturn(*screen->searchBox());
  EXPECT_EQ(hudText(), "请输入TA的昵称");
  settle();
  EXPECT_TRUE(requestsTo(kSearch).empty());

  set("@0", page(700, 2));
  screen->searchBox()->setText("用户");
  screen->textFieldShouldReturn(*screen->searchBox());
  ASSERT_TRUE(waitForRequests(kSearch, 1));
  settle();
  auto sent = requestsTo(kSearch).at(0);
  EXPECT_EQ(sent.queryValue("keyword"), "用户");
  EXPECT_EQ(sent.queryValue("uid"), "7");
  // Search asks 10 rows, for the session uid, by the typed keyword.
  EXPECT_EQ(sent.queryValue("reqno"), "10");
  EXPECT_EQ(screen->searchList().size(), 2u);
  // Results are shown in place of the follow list, which is hidden.
  EXPECT_TRUE(screen->followListView()->isHidden());

  set("@0", R"({"status":0,"return_num":0,"data":[]})");
  screen->textFieldShouldReturn(*screen->searchBox());
  ASSERT_TRUE(waitForRequests(kSearch, 2));
  settle();
  EXPECT_TRUE(screen->searchList().empty());
  // An empty search result only reports that nobody matched.
  EXPECT_EQ(hudText(), "没有找到相关用户") << "a name nobody has is no blacklisting";
  kltest::keepSnapshot("relation_search_nobody.png", window->snapshot(2.0)->encodePNG());
  screen->cancelSearchAction();
  EXPECT_FALSE(screen->isSearching());
  // Cancelling removes the search list from the view tree.
  EXPECT_FALSE(screen->searchListView()->superview());
  EXPECT_DOUBLE_EQ(screen->view()->frame().y(), 0);
}

// A reply that is not JSON says what every other screen says of one, on both kinds of list.
TEST_F(RelationTest, AReplyThatIsNotJsonSaysTheServerAnsweredBadly) {
  set("follower@0", "<html>busy</html>");
  // A non-JSON body must leave the relation list empty and show the same server-error message.
  auto list = open(1, "42");
  EXPECT_TRUE(list->listData().empty());
  EXPECT_EQ(hudText(), "服务器返回异常");
  nav->popViewControllerAnimated(false);
  settle();

  // Hides the first screen's message so the check below sees the follow page's own.
  pf::Hud::hideAllInView(window, false);
  auto page = FollowViewController::init();
  page->setNeedRefresh(true);
  nav->pushViewController(page, true);
  run(pf::NavigationController::kTransitionDuration);
  settle();
  EXPECT_TRUE(page->followList().empty());
  EXPECT_EQ(hudText(), "服务器返回异常");
}

TEST_F(RelationTest, TheUserRowLaysOutItsNicknameAndGenderIcon) {
  auto cell = KLFollowListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, "x");
  // A new row has no follow button until generateFollowBtn, and its time label and fans-level
  // button start hidden.
  EXPECT_FALSE(cell->btnFollow);
  EXPECT_TRUE(cell->lTime->isHidden());
  EXPECT_TRUE(cell->btnFansLevel->isHidden());
  cell->setFrame({0, 0, 320, 55});
  cell->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(cell->ivGender->frame().x(), 60);
  // With no nickname set, the gender icon sits at (60, 9) in a 320 by 55 row.
  EXPECT_DOUBLE_EQ(cell->ivGender->frame().y(), 9);
  cell->lNickName->setText("一个非常非常非常非常非常非常非常长的昵称");
  cell->setNeedsLayout();
  cell->layoutIfNeeded();
  // A long nickname is held to at most 140 by 20, and the icon follows 5 points after its right
  // edge.
  EXPECT_LE(cell->lNickName->frame().width(), 140);
  EXPECT_LE(cell->lNickName->frame().height(), 20);
  EXPECT_DOUBLE_EQ(cell->ivGender->frame().x(), cell->lNickName->frame().maxX() + 5);
  // With selection disabled, setSelected(true) is ignored. Re-enabling it lets the next call
  // select the row.
  cell->setSelectionEnable(false);
  cell->setSelected(true);
  EXPECT_FALSE(cell->isSelected());
  cell->setSelectionEnable(true);
  cell->setSelected(true);
  EXPECT_TRUE(cell->isSelected());
  cell->generateFollowBtn();
  ASSERT_TRUE(cell->btnFollow);
  // The generated follow button sits at x 245 in a 320-wide row.
  EXPECT_DOUBLE_EQ(cell->btnFollow->frame().x(), 245);
}

}  // namespace
