// The blacklist and the blocked user's conversation, driven as a user would against the fixture
// server.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLLoadingMoreView.h"
#include "app/KLNavigationController.h"
#include "messages/KLForbidDetailViewController.h"
#include "messages/KLForbidViewController.h"
#include "messages/KLMessageListCell.h"
#include "profile/ProfileViewController.h"
#include "model/FansEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/window.h"
#include "tests/support/platform_test.h"
#include "tests/support/reply_gate.h"

namespace {

// The three endpoints the screens post to; the tests route each one and read back the requests
// sent to it, matched by path.
constexpr char kList[] = "/photos/LOGIC/privatemessage/get_blacklist.php";
constexpr char kUnblock[] = "/photos/LOGIC/privatemessage/del_blacklist.php";
constexpr char kGetPm[] = "/photos/LOGIC/privatemessage/get_pm.php";

// One conversation record as the list endpoint sends it, with every id as text: row(101) gives
// user uid "101", nick "黑名单101", and a last message with rid "1010" from uid "101".
std::string row(int uid) {
  return R"({"user":{"uid":")" + std::to_string(uid) + R"(","nick_name":"黑名单)" + std::to_string(uid) +
         R"(","head":"0"},"last_pm":{"rid":")" + std::to_string(uid * 10) + R"(","uid":")" + std::to_string(uid) +
         R"(","content":"打扰了","create_time":"2026-12-12 10:00:00","class":"0"}})";
}

// A reply of `count` rows for uids from..from+count-1, with return_num equal to count: page(101,
// 20) holds uids 101 to 120, so the page after it is asked with startid "120"; page(x, 0) ends
// paging.
std::string page(int from, int count) {
  std::string data;
  for (int i = 0; i < count; ++i) data += (i ? "," : "") + row(from + i);
  return R"({"status":0,"return_num":)" + std::to_string(count) + R"(,"data":[)" + data + "]}";
}

class BlacklistTest : public apptest::AppTest {
 protected:
  // Signs a user in and routes the list endpoint through `pages`, keyed by the startid query
  // value; a startid with no page set gets an empty page with return_num 0, which ends paging.
  void SetUp() override {
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    server.route("POST", kList, [this](const kltest::RecordedRequest& r) {
      // The server answers on its own thread while the test body calls setPage, so both take
      // `lock`.
      std::lock_guard<std::mutex> hold(lock);
      auto at = pages.find(r.queryValue("startid"));
      return apptest::reply(200, at == pages.end() ? R"({"status":0,"return_num":0,"data":[]})" : at->second);
    });
    server.route("POST", kUnblock, apptest::reply(200, R"({"status":0})"));
    server.route("POST", kGetPm, apptest::reply(200, R"({"status":0,"return_num":0,"data":[]})"));
    makeWindow();
    // A blank root controller, so the blacklist is pushed above it and the conversation screen has
    // a screen to pop back to.
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    run(0);
  }
  void TearDown() override {
    // Alerts are dismissed before the base tear-down so none stays up into the next test.
    pf::AlertView::dismissAll();
    AppTest::TearDown();
  }
  void setPage(const std::string& start, std::string body) {
    std::lock_guard<std::mutex> hold(lock);
    pages[start] = std::move(body);
  }
  // Pushes a new blacklist screen for tab 52, the only kind its rows are filled for, and runs the
  // transition; the screen's first request, with startid "-1", follows from this push.
  std::shared_ptr<KLForbidViewController> open() {
    auto list = KLForbidViewController::init();
    list->setFlagTabSelected(52);
    nav->pushViewController(list, true);
    run(pf::NavigationController::kTransitionDuration);
    return list;
  }

  std::mutex lock;
  std::map<std::string, std::string> pages;
  std::shared_ptr<KLNavigationController> nav;
};

TEST_F(BlacklistTest, OpeningRefreshesOnePageAndTheLastRowsAskForTheNext) {
  // The page after the first: five rows after uid 120, served once the last rows of the first page
  // show.
  setPage("120", page(121, 5));
  kltest::ReplyGate gate;
  // Only the first request, startid "-1", is held, so the loading state can be checked before any
  // rows arrive; every other request reads `pages` as the fixture's route does.
  server.route("POST", kList, [&, held = gate.holding(apptest::reply(200, page(101, 20)))](const kltest::RecordedRequest& r) {
    if (r.queryValue("startid") == "-1") return held(r);
    std::lock_guard<std::mutex> hold(lock);
    auto at = pages.find(r.queryValue("startid"));
    return apptest::reply(200, at == pages.end() ? R"({"status":0,"return_num":0,"data":[]})" : at->second);
  });
  auto list = open();
  ASSERT_TRUE(gate.waitForHeld(1));
  EXPECT_TRUE(list->reloading());
  EXPECT_EQ(list->refreshTableHeaderView()->state(), pf::RefreshState::Loading) << "the header shows its loading state";
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().size() == 20; }));
  settle();
  ASSERT_EQ(list->arrayGift().size(), 20u);
  auto first = requestsTo(kList).at(0);
  EXPECT_EQ(first.queryValue("startid"), "-1");
  // reqno carries the page size, 20, and the cursor afterwards is the 20th row's uid.
  EXPECT_EQ(first.queryValue("reqno"), "20");
  EXPECT_EQ(list->nextStartId(), "120");
  EXPECT_FALSE(list->reloading());
  // The 18th row shows: the next page after the 20th row's user.
  list->tableView_cellForRowAtIndexPath(*list->tableView(), {0, 17});
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().size() == 25; }));
  // The second request starts after uid 120; the 25 rows are now uids 101 to 125.
  EXPECT_EQ(requestsTo(kList).at(1).queryValue("startid"), "120");
  // A page with return_num 0 ends paging: no more requests, even at the bottom.
  list->tableView_cellForRowAtIndexPath(*list->tableView(), {0, 24});
  // Row 24 is the last of 25; its page, startid "125", is not set, so the empty reply sets
  // moreRows to 0 and disables the footer.
  ASSERT_TRUE(waitForRequests(kList, 3));
  settle();
  EXPECT_EQ(list->moreRows(), 0);
  EXPECT_FALSE(list->loadingMoreView()->enabled());
  // Showing the last row again sends nothing: the request count stays at three.
  list->tableView_cellForRowAtIndexPath(*list->tableView(), {0, 24});
  settle();
  EXPECT_EQ(requestsTo(kList).size(), 3u);
  window->layoutIfNeeded();
  kltest::keepSnapshot("blacklist.png", window->snapshot(2.0)->encodePNG());
}

// A uid beyond 32 bits: the next page starts after it, and its head opens its profile on the
// app's own navigation controller. The rows are the conversation list's.
TEST_F(BlacklistTest, AWideUidPagesAndOpensItsProfileOnTheAppsNavigation) {
  const std::string wide = "9007199254740993";
  std::string body = page(101, 2);
  // row(0) is spliced in as a third row before the closing "]}", then every "uid":"0" (nine
  // characters) becomes the wide uid, in the user and in its last message; the nick stays "黑名单0",
  // which identifies the row's cell below.
  body.replace(body.rfind("]}"), 2, "," + row(0) + "]}");
  for (std::size_t at; (at = body.find(R"("uid":"0")")) != std::string::npos;) body.replace(at, 9, R"("uid":")" + wide + "\"");
  setPage("-1", body);
  // The page after the wide uid holds one row, uid 201, so the cursor must move to "201".
  setPage(wide, page(201, 1));
  auto list = open();
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().size() == 3; }));
  settle();
  // Row 2 is the last of three, so showing it asks for the next page from the wide uid.
  list->tableView_cellForRowAtIndexPath(*list->tableView(), {0, 2});
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().size() == 4; }));
  settle();
  // The wide uid must reach the request unchanged, character for character.
  EXPECT_EQ(requestsTo(kList).at(1).queryValue("startid"), wide);
  EXPECT_EQ(list->nextStartId(), "201");
  auto cell = std::dynamic_pointer_cast<KLPrivateListCell>(list->tableView()->cellForRowAtIndexPath({0, 2}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->lNickName()->text(), "黑名单0");
  // Tapping the row's head, not the row itself, opens the profile pushed on `nav`, for the wide
  // uid and profile type 1.
  cell->btnHeadView()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  run(pf::NavigationController::kTransitionDuration);
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), wide);
  EXPECT_EQ(profile->profileType(), 1);
}

TEST_F(BlacklistTest, ARefreshThatFindsNobodyEmptiesTheListAndDropsAnOlderPage) {
  setPage("-1", page(101, 20));
  auto list = open();
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().size() == 20; }));
  settle();
  // A next page is asked and held; a refresh finds nobody; the held page then answers.
  kltest::ReplyGate gate;
  // From here, a request from uid 120 is held with three rows, and every other request, the
  // refresh's among them, gets an empty page.
  server.route("POST", kList, [&, held = gate.holding(apptest::reply(200, page(121, 3)))](const kltest::RecordedRequest& r) {
    if (r.queryValue("startid") == "120") return held(r);
    return apptest::reply(200, R"({"status":0,"return_num":0,"data":[]})");
  });
  // getMore asks from "120", the 20th row's uid, and stays held.
  list->getMore();
  ASSERT_TRUE(gate.waitForHeld(1));
  // The refresh asks from "-1" and is answered while the older page is still held.
  list->reloadTableViewDataSource();
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().empty(); })) << "nobody is blocked any more";
  // An emptied list shows the tips button and dims the edit button to alpha 0.5 and disables it.
  EXPECT_TRUE(list->btnNoKissTips());
  EXPECT_FALSE(list->btnEdit()->isEnabled());
  EXPECT_EQ(list->btnEdit()->alpha(), 0.5);
  // The older page now answers; it was asked before the refresh, so none of its three rows may
  // appear.
  gate.open();
  settle();
  EXPECT_TRUE(list->arrayGift().empty()) << "the page asked before the refresh is dropped";
}

// A page that counts rows but brings none (or none that are records) moves no cursor: the next
// page is asked after the last row shown, not from the start again.
TEST_F(BlacklistTest, APageWithoutRowsKeepsTheCursorAndTheRowsDoNotRepeat) {
  setPage("-1", page(101, 20));
  // return_num says 3, but data holds a null and a text, neither of them a record, so the page
  // brings no rows.
  setPage("120", R"({"status":0,"return_num":3,"data":[null,"x"]})");
  auto list = open();
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().size() == 20; }));
  settle();
  // Row 19, the last, asks for the page after "120".
  list->tableView_cellForRowAtIndexPath(*list->tableView(), {0, 19});
  ASSERT_TRUE(waitForRequests(kList, 2));
  settle();
  // A page without rows leaves the cursor where it was.
  EXPECT_EQ(list->nextStartId(), "120");
  // The page after "120" now has rows 121 and 122, so a request from the right cursor adds exactly
  // two.
  setPage("120", page(121, 2));
  setPage("0", page(101, 2));  // from the start again: the first rows once more
  // After a page without rows the user's drag at the end asks again.
  auto table = list->tableView();
  // Scrolls to the last row, then drags up by 150 from 300 below the offset, a drag that starts
  // and ends at the end of the list.
  table->scrollToRowAtIndexPath({0, 19}, pf::TableViewScrollPosition::Bottom, false);
  const double top = table->contentOffset().y;
  window->pan(table, {160, top + 300}, {160, top + 150});
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().size() == 22; }));
  settle();
  // The third request starts after "120" again, not from "0" or "-1".
  EXPECT_EQ(requestsTo(kList).at(2).queryValue("startid"), "120");
  std::set<std::string> users;
  // Every uid appears once: nothing was added twice.
  for (const auto& r : list->arrayGift()) EXPECT_TRUE(users.insert(r->userEntity->uid).second) << r->userEntity->uid;
  EXPECT_EQ(list->arrayGift().back()->userEntity->uid, "122");
}

// The user has scrolled to the end of the list and looks: a page that counts rows but brings
// none must not be asked for again by the last rows, which every reload builds again, once per
// round trip. The user's next drag asks once, also a fling that ends there.
TEST_F(BlacklistTest, APageWithoutRowsIsAskedAgainOnlyOnTheUsersNextDrag) {
  kltest::ReplyGate gate;
  // Every request but the first gets a held page that counts five rows and brings none.
  server.route("POST", kList, [held = gate.holding(apptest::reply(200, R"({"status":0,"return_num":5,"data":[]})"))](
                                  const kltest::RecordedRequest& r) {
    return r.queryValue("startid") == "-1" ? apptest::reply(200, page(101, 20)) : held(r);
  });
  auto list = open();
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().size() == 20; }));
  settle();
  auto table = list->tableView();
  // Lets the held pages go one by one, each once the screen has taken the one before and gone
  // quiet, for as long as it asks again by itself (five round trips show a loop).
  auto answer = [&](std::size_t first) {
    for (std::size_t n = first; n < first + 5 && gate.held() >= n; ++n) {
      gate.release(n);
      waitUntilNetworkIdle(30, [&] { return gate.held() > n; });
    }
  };
  // Scrolling to the last row builds it, which asks once for the page after "120".
  table->scrollToRowAtIndexPath({0, 19}, pf::TableViewScrollPosition::Bottom, false);
  ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 1; }));
  answer(1);
  ASSERT_EQ(gate.held(), 1u) << "the page without rows is not asked for again by itself";
  EXPECT_EQ(requestsTo(kList).back().queryValue("startid"), "120");
  EXPECT_EQ(list->arrayGift().size(), 20u);
  EXPECT_NE(list->moreRows(), 0) << "paging has not ended";
  // The footer shows no spinner while paging waits for the user.
  EXPECT_FALSE(list->loadingMoreView()->showActivityIndicator());
  window->layoutIfNeeded();
  kltest::keepSnapshot("blacklist_empty_page.png", window->snapshot(2.0)->encodePNG());

  // Back at the top, a fling: the drag ends far from the end, the content runs on to it.
  table->setContentOffset({0, 0});
  // A quick pan from the top in five steps ends with the list still short of its end; its momentum
  // then carries the list there.
  window->pan(table, {160, 400}, {160, 100}, 5, 0.05);
  EXPECT_LT(table->contentOffset().y + table->bounds().height(), table->contentSize().height);
  // Lets the scrolling settle at the end, which must ask exactly once.
  run(pf::ScrollView::kSettleDuration);
  ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 2; }));
  answer(2);
  ASSERT_EQ(gate.held(), 2u) << "one fling, one request";
  // A drag at the end.
  const double top = table->contentOffset().y;
  // A drag that starts and ends at the end asks exactly once more.
  window->pan(table, {160, top + 300}, {160, top + 150});
  run(pf::ScrollView::kSettleDuration);
  ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 3; }));
  answer(3);
  EXPECT_EQ(gate.held(), 3u) << "one drag, one request";
  for (const auto& r : requestsTo(kList)) EXPECT_NE(r.queryValue("startid"), "0") << "never from the start again";
}

TEST_F(BlacklistTest, SwipingUnblocksARowOnceTheServerConfirmsAndTheLastOneEndsEditing) {
  setPage("-1", page(101, 2));
  setPage("102", R"({"status":0,"return_num":0,"data":[]})");
  auto list = open();
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().size() == 2; }));
  settle();
  window->layoutIfNeeded();
  auto table = list->tableView();
  kltest::ReplyGate gate;
  // Unblock replies are held so the row can be checked while the request is still pending.
  server.route("POST", kUnblock, gate.holding(apptest::reply(200, R"({"status":0})")));
  // Swipes row 0 open; its button carries the screen's own title.
  ASSERT_TRUE(table->showDeleteConfirmationForRow({0, 0}));
  EXPECT_EQ(list->tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(*table, {0, 0}), "解除");
  list->tableView_commitEditingStyle_forRowAtIndexPath(*table, pf::TableViewCellEditingStyle::Delete, {0, 0});
  ASSERT_TRUE(gate.waitForHeld(1));
  // The unblock names the row's user, uid 101, as tuid.
  EXPECT_EQ(requestsTo(kUnblock)[0].queryValue("tuid"), "101");
  EXPECT_EQ(list->arrayGift().size(), 2u) << "the row stays until the server confirms";
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().size() == 1; }));
  // The row left is uid 102's.
  EXPECT_EQ(list->arrayGift()[0]->toUid, "102");

  // In edit mode the last row goes: edit mode ends and "解除" is disabled.
  server.route("POST", kUnblock, apptest::reply(200, R"({"status":0})"));
  // The edit button puts every row in edit mode; unblocking the only row left ends edit mode and
  // disables the button.
  ASSERT_TRUE(window->tapView(list->btnEdit()));
  EXPECT_TRUE(list->editing());
  list->tableView_commitEditingStyle_forRowAtIndexPath(*table, pf::TableViewCellEditingStyle::Delete, {0, 0});
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().empty(); }));
  EXPECT_FALSE(list->editing());
  EXPECT_FALSE(list->btnEdit()->isEnabled());
}

TEST_F(BlacklistTest, TheConversationOfABlockedUserUnblocksAndTheListDropsItsRow) {
  setPage("-1", page(101, 3));
  setPage("103", R"({"status":0,"return_num":0,"data":[]})");
  auto list = open();
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().size() == 3; }));
  settle();
  window->layoutIfNeeded();
  // Selecting row 1, uid 102, pushes the conversation screen titled with that user's nick.
  list->tableView_didSelectRowAtIndexPath(*list->tableView(), {0, 1});
  run(pf::NavigationController::kTransitionDuration);
  settle();
  auto chat = std::dynamic_pointer_cast<KLForbidDetailViewController>(nav->topViewController());
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->title(), "黑名单102");
  // The input bar exists but is hidden, and the table takes the whole view's height in its place.
  ASSERT_TRUE(chat->inputToolBar());
  EXPECT_TRUE(chat->inputToolBar()->isHidden());
  EXPECT_EQ(chat->tableView()->frame().height(), chat->view()->bounds().height());
  // The conversation's own edit button unblocks its user; the HUD confirms, the screen pops back
  // to the list, and the list has dropped uid 102's row by itself.
  ASSERT_TRUE(window->tapView(chat->btnEdit()));
  ASSERT_TRUE(waitForRequests(kUnblock, 1));
  EXPECT_EQ(requestsTo(kUnblock)[0].queryValue("tuid"), "102");
  settle();
  EXPECT_EQ(hudText(), "已将TA从黑名单中删除");
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), list);
  ASSERT_EQ(list->arrayGift().size(), 2u);
  for (const auto& r : list->arrayGift()) EXPECT_NE(r->toUid, "102");
}

TEST_F(BlacklistTest, FailuresKeepTheRowsAndSayWhy) {
  setPage("-1", page(101, 2));
  auto list = open();
  ASSERT_TRUE(kltest::runUntil([&] { return list->arrayGift().size() == 2; }));
  settle();
  run(3);
  // Each case gives the unblock reply, the HUD text it should show, and whether an alert shows
  // instead of a HUD.
  struct Case {
    const char* name;
    kltest::Reply reply;
    std::string hud;
    bool alert;
  } cases[] = {
      {"not JSON", apptest::reply(200, "nope"), "服务器返回异常", false},
      {"refused", apptest::reply(200, R"({"status":2,"desc":"稍后再试"})"), "稍后再试", false},
      {"elsewhere", apptest::reply(500, R"({"status":-5})"), "", true},
  };
  // For every failure, row 0 stays: a reply that is not JSON shows the screen's bad-reply text, a
  // refusal with status 2 shows the server's desc, and an HTTP 500 shows an alert, which is
  // dismissed before the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.route("POST", kUnblock, c.reply);
    list->deletePrivateActionWithIndex({0, 0});
    settle();
    EXPECT_EQ(list->arrayGift().size(), 2u);
    if (c.alert) {
      EXPECT_FALSE(pf::AlertView::visibleAlerts().empty());
      pf::AlertView::dismissAll();
    } else {
      EXPECT_EQ(hudText(), c.hud);
    }
    run(3);
  }
}

}  // namespace
