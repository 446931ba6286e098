// The message centre as a user meets it, against the fixture server: opening on the stored
// replies and refreshing them, the tab-tap rules and paging until "return_num" 0 on each list,
// the failures of each list, the row actions (answering, deleting by the reply's rid,
// blacklisting, deleting a conversation only after the server agreed, the -5 alert), the rows'
// geometry, and a picture of each tab.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLLoadingMoreView.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "messages/KLAttrLabelRef.h"
#include "messages/KLCommentBarView.h"
#include "messages/KLMessageData.h"
#include "messages/KLMessageListCell.h"
#include "messages/KLMessageViewController.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "model/CommentEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "model/ImageDetailEntity.h"
#include "detail/KLImageReplyViewController.h"
#include "profile/ProfileViewController.h"
#include "net/HTTPConnection.h"
#include "net/RequestInfo.h"
#include "common/KLConstants.h"
#include <chrono>
#include <thread>
#include "platform/core/json.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_view.h"
#include "tests/support/platform_test.h"
#include "tests/support/reply_gate.h"

namespace {

using apptest::reply;
using Centre = KLMessageViewController;

constexpr char kListPath[] = "/photos/LOGIC/notification/get.php";
constexpr char kTalkerPath[] = "/photos/LOGIC/privatemessage/get_talker.php";
constexpr char kAddPath[] = "/photos/LOGIC/reply/add.php";
constexpr char kDeletePath[] = "/photos/LOGIC/reply/delete.php";
constexpr char kForbidPath[] = "/photos/LOGIC/privatemessage/add_blacklist.php";
constexpr char kDeleteAllPath[] = "/photos/LOGIC/privatemessage/deleteall.php";

std::string replyRow(int n, const std::string& extra = "") {
  const std::string id = std::to_string(n);
  return R"({"rid":")" + std::to_string(5000 + n) + R"(","uid":")" + std::to_string(300 + n) + R"(","mid":")" +
         std::to_string(7000 + n) + R"(","nick_name":"友)" + id + R"(","content":"好看[微笑])" + id +
         R"(","create_time":"2024-05-01 10:00:00","head":"4001","role":"0","title":"0","image_contsign":"9)" + id +
         R"(","width":"600","height":"400")" + extra + "}";
}

std::string page(int first, int count) {
  std::string rows;
  for (int n = first; n < first + count; ++n) rows += (rows.empty() ? "" : ",") + replyRow(n);
  return R"({"status":0,"return_num":")" + std::to_string(count) + R"(","data":[)" + rows + "]}";
}

std::string talker(int n, bool mine) {
  const std::string peer = std::to_string(400 + n);
  return R"({"user":{"uid":")" + peer + R"(","nick_name":"聊)" + std::to_string(n) + R"(","head":"4002"},"last_pm":{"rid":")" +
         std::to_string(6000 + n) + R"(","uid":")" + (mine ? std::string("7") : peer) +
         R"(","content":"在吗[微笑]","create_time":"2024-05-02 09:00:00","class":"0"}})";
}

std::string talkers(int first, int count) {
  std::string rows;
  for (int n = first; n < first + count; ++n) rows += (rows.empty() ? "" : ",") + talker(n, n % 2 == 0);
  return R"({"status":0,"return_num":")" + std::to_string(count) + R"(","data":[)" + rows + "]}";
}

const std::string kEnd = R"({"status":0,"return_num":"0","data":[]})";

class MessageCentreTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    app = KalimoraAppDelegate::create();
    pf::Application::shared().setDelegate(app);
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    // The replies and likes by reqtype and start, the conversations by startid; "" ends paging.
    setPage("reply@0", page(0, 3));
    setPage("kiss@0", page(20, 2));
    setPage("talker@-1", talkers(0, 3));
    server.route("*", kListPath, listRoute());
    server.route("*", kTalkerPath, [state = state](const kltest::RecordedRequest& r) {
      return state->answer("talker@" + r.queryValue("startid"));
    });
    for (const char* path : {kAddPath, kDeletePath, kForbidPath, kDeleteAllPath})
      server.route("*", path, reply(200, R"({"status":0})"));
    makeWindow();
  }

  // The pages the routes answer; shared with the server's threads, which may outlive the test.
  struct Pages {
    std::mutex mutex;
    std::map<std::string, std::string> pages;
    kltest::Reply answer(const std::string& key) {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = pages.find(key);
      return reply(200, it == pages.end() ? kEnd : it->second);
    }
  };
  void setPage(const std::string& key, const std::string& body) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->pages[key] = body;
  }
  std::string pageOf(const std::string& key) {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->pages[key];
  }
  kltest::FixtureServer::Handler listRoute() {
    return [state = state](const kltest::RecordedRequest& r) {
      return state->answer(r.queryValue("reqtype") + "@" + r.queryValue("start"));
    };
  }

  std::shared_ptr<Centre> open(int tab) {
    auto centre = Centre::init();
    centre->setFlagTabSelected(tab);
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    nav->pushViewController(centre, false);
    run(pf::NavigationController::kTransitionDuration);
    return centre;
  }
  // Until the answers are in, the refresh has wound down and what that started is answered too.
  void quiet() {
    for (int i = 0; i < 3; ++i) {
      settle();
      run(Centre::kReloadingGrace + 0.05);
    }
    settle();
  }
  std::vector<std::string> starts(const std::string& reqtype) const {
    std::vector<std::string> out;
    for (const auto& r : requestsTo(kListPath))
      if (r.queryValue("reqtype") == reqtype) out.push_back(r.queryValue("start"));
    return out;
  }
  std::vector<std::string> startIds() const {
    std::vector<std::string> out;
    for (const auto& r : requestsTo(kTalkerPath)) out.push_back(r.queryValue("startid"));
    return out;
  }
  static std::vector<std::string> rids(const Centre::Comments& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e->rid);
    return out;
  }
  std::shared_ptr<pf::ActionSheet> sheet() const {
    auto sheets = pf::ActionSheet::visibleSheets();
    return sheets.empty() ? nullptr : sheets.back();
  }
  void tapTab(const std::shared_ptr<Centre>& centre, int tab) {
    ASSERT_TRUE(window->tapView(centre->tabButton(tab)));
  }
  // Opens a conversation row's screen, as touching the row does.
  std::shared_ptr<KLPrivateMsgDetailViewController> openConversation(const std::shared_ptr<Centre>& centre, int row) {
    centre->tableView_didSelectRowAtIndexPath(*centre->tableView(Centre::kTabPrivate), {0, row});
    run(1);
    return std::dynamic_pointer_cast<KLPrivateMsgDetailViewController>(nav->topViewController());
  }

  std::shared_ptr<KalimoraAppDelegate> app;
  std::shared_ptr<pf::NavigationController> nav;
  std::shared_ptr<Pages> state = std::make_shared<Pages>();
};

TEST_F(MessageCentreTest, OpeningShowsTheStoredRepliesAtOnceThenTheRefreshAndTheSecondPage) {
  auto store = KLMessageData::shared();
  for (int n : {90, 91}) store->addComment(store->commentWithDictionary_fontSize(*pf::json::parse(replyRow(n)), 14));
  kltest::ReplyGate gate;
  server.route("*", kListPath, gate.holding(reply(200, page(0, 3))));
  auto centre = open(Centre::kTabReplies);
  EXPECT_EQ(rids(centre->arrayComment()), (std::vector<std::string>{"5090", "5091"})) << "the stored copy at once";
  EXPECT_EQ(centre->tableView(Centre::kTabReplies)->numberOfRowsInSection(0), 2);
  EXPECT_TRUE(centre->reloading(Centre::kTabReplies));
  ASSERT_TRUE(gate.waitForHeld(1));
  server.route("*", kListPath, listRoute());
  gate.open();
  quiet();
  EXPECT_EQ(rids(centre->arrayComment()), (std::vector<std::string>{"5000", "5001", "5002"})) << "replaced by the page";
  EXPECT_EQ(rids(store->arrayComment().value_or(Centre::Comments{})), rids(centre->arrayComment()));
  EXPECT_EQ(starts("reply"), (std::vector<std::string>{"0", "20"})) << "the second page straight away";
  EXPECT_EQ(centre->moreAvailable(Centre::kTabReplies), 0);
  EXPECT_FALSE(centre->loadingMoreView(Centre::kTabReplies)->enabled()) << "the footer collapses for good";
  EXPECT_FALSE(centre->loadingMoreView(Centre::kTabReplies)->showActivityIndicator());
  EXPECT_FALSE(centre->reloading(Centre::kTabReplies));
  EXPECT_NE(centre->refreshHeaderView(Centre::kTabReplies)->lastUpdatedLabel()->text().find("最后更新"),
            std::string::npos);
  // A drag to the end after "return_num" 0 sends nothing.
  centre->getMore();
  settle();
  EXPECT_EQ(starts("reply").size(), 2u);
  // The reply rows grow with their text: never below 70, else the text's height plus 50.
  auto* table = centre->tableView(Centre::kTabReplies).get();
  for (const auto& [textHeight, rowHeight] : {std::pair{10.0, 70.0}, std::pair{60.0, 110.0}}) {
    centre->arrayComment()[0]->attLabelSize = pf::Value::dict({{"width", 100.0}, {"height", textHeight}});
    EXPECT_EQ(centre->tableView_heightForRowAtIndexPath(*table, {0, 0}), rowHeight);
  }
}

TEST_F(MessageCentreTest, TheShownTabRefreshesOnItsSecondTapAndEachListPagesUntilReturnNumZero) {
  setPage("reply@0", page(0, 20));
  setPage("reply@20", page(20, 5));
  auto centre = open(Centre::kTabReplies);
  quiet();
  EXPECT_EQ(starts("reply"), (std::vector<std::string>{"0", "20"}));
  // Rows near the end ask for the next page, until "return_num" 0.
  centre->tableView(Centre::kTabReplies)->scrollToRowAtIndexPath({0, 24}, pf::TableViewScrollPosition::Bottom, false);
  quiet();
  EXPECT_EQ(starts("reply"), (std::vector<std::string>{"0", "20", "40"}));
  EXPECT_EQ(centre->arrayComment().size(), 25u);
  EXPECT_EQ(centre->nextStart(Centre::kTabReplies), "40");
  kltest::keepSnapshot("msgcentre_replies.png", window->snapshot(2.0)->encodePNG());

  // The first tap on the shown tab only arms it; the second refreshes; a third while that
  // refresh runs does nothing.
  tapTab(centre, Centre::kTabReplies);
  settle();
  EXPECT_EQ(starts("reply").size(), 3u);
  kltest::ReplyGate gate;
  server.route("*", kListPath, gate.holding(reply(200, page(0, 2))));
  tapTab(centre, Centre::kTabReplies);
  ASSERT_TRUE(gate.waitForHeld(1));
  EXPECT_TRUE(centre->reloading(Centre::kTabReplies));
  tapTab(centre, Centre::kTabReplies);
  run(0.5);
  EXPECT_EQ(requestsTo(kListPath).size(), 4u);

  // Another tab cancels the refresh; the conversations start empty, then page by the last toUid.
  setPage("talker@402", talkers(3, 2));
  tapTab(centre, Centre::kTabPrivate);
  EXPECT_FALSE(centre->reloading(Centre::kTabReplies));
  EXPECT_FALSE(centre->arrayPrivateMsg().has_value());
  gate.open();
  server.route("*", kListPath, listRoute());
  quiet();
  EXPECT_EQ(centre->arrayComment().size(), 25u) << "the cancelled refresh changed nothing";
  EXPECT_EQ(startIds(), (std::vector<std::string>{"-1", "402"}));
  // A drag that ends at the bottom asks for the next page.
  window->pan(centre->tableView(Centre::kTabPrivate), {160, 300}, {160, 150});
  quiet();
  EXPECT_EQ(startIds(), (std::vector<std::string>{"-1", "402", "404"}));
  ASSERT_TRUE(centre->arrayPrivateMsg());
  EXPECT_EQ(centre->arrayPrivateMsg()->size(), 5u);
  EXPECT_EQ(centre->moreAvailable(Centre::kTabPrivate), 0);
  kltest::keepSnapshot("msgcentre_private.png", window->snapshot(2.0)->encodePNG());

  // The likes: the stored copy, a refresh, then the end.
  tapTab(centre, Centre::kTabLikes);
  quiet();
  EXPECT_EQ(starts("kiss"), (std::vector<std::string>{"0", "20"}));
  EXPECT_EQ(rids(centre->arrayGift()), (std::vector<std::string>{"5020", "5021"}));
  kltest::keepSnapshot("msgcentre_likes.png", window->snapshot(2.0)->encodePNG());
  // Back on the replies: shown from the list, no new request.
  const auto before = requestsTo(kListPath).size();
  tapTab(centre, Centre::kTabReplies);
  settle();
  EXPECT_EQ(requestsTo(kListPath).size(), before);
  EXPECT_EQ(centre->scrollView()->contentOffset().x, 0);
}

// Three rows fill less than the screen, so every reload builds the last rows again. A page that
// counts rows but brings none is asked for again only by the user's next drag or pull, not by
// those rows once per round trip while the user only looks: the same page again for the
// conversations (their cursor stays), the next 20 for the replies and the likes.
TEST_F(MessageCentreTest, APageWithoutRowsIsAskedAgainOnlyOnTheUsersNextDragOrPull) {
  struct List {
    int tab;
    const char* name;
    std::function<std::vector<std::string>()> asked;
    std::vector<std::string> loaded, dragged;
  } lists[] = {
      {Centre::kTabPrivate, "conversations", [&] { return startIds(); }, {"-1", "402"}, {"-1", "402", "402"}},
      {Centre::kTabReplies, "replies", [&] { return starts("reply"); }, {"0", "20"}, {"0", "20", "40"}},
      {Centre::kTabLikes, "likes", [&] { return starts("kiss"); }, {"0", "20"}, {"0", "20", "40"}},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.name);
    // The first page brings three rows; every later one counts rows and brings none, and waits
    // at the gate until the test lets it go.
    kltest::ReplyGate gate;
    auto held = gate.holding(reply(200, R"({"status":0,"return_num":"5","data":[]})"));
    server.route("*", kTalkerPath, [=](const kltest::RecordedRequest& r) {
      return r.queryValue("startid") == "-1" ? reply(200, talkers(0, 3)) : held(r);
    });
    server.route("*", kListPath, [=](const kltest::RecordedRequest& r) {
      return r.queryValue("start") == "0" ? reply(200, page(r.queryValue("reqtype") == "reply" ? 0 : 20, 3)) : held(r);
    });
    // Lets the held pages go one by one, each once the refresh has wound down and the screen has
    // taken the page before and gone quiet, for as long as it asks again by itself (five round
    // trips show a loop).
    auto answer = [&](std::size_t first) {
      for (std::size_t n = first; n < first + 5 && gate.held() >= n; ++n) {
        run(Centre::kReloadingGrace + 0.05);
        gate.release(n);
        waitUntilNetworkIdle(30, [&] { return gate.held() > n; });
      }
    };
    auto centre = open(list.tab);
    auto table = centre->tableView(list.tab);
    ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 1; }));
    answer(1);
    ASSERT_EQ(gate.held(), 1u) << "the page without rows is not asked for again by itself";
    EXPECT_EQ(list.asked(), list.loaded);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_NE(centre->moreAvailable(list.tab), 0) << "paging has not ended";
    EXPECT_FALSE(centre->loadingMoreView(list.tab)->showActivityIndicator());
    if (list.tab == Centre::kTabPrivate)
      kltest::keepSnapshot("msgcentre_private_empty_page.png", window->snapshot(2.0)->encodePNG());
    // A drag asks once.
    window->pan(table, {160, 300}, {160, 150});
    run(pf::ScrollView::kSettleDuration);
    ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 2; }));
    answer(2);
    ASSERT_EQ(gate.held(), 2u);
    EXPECT_EQ(list.asked(), list.dragged);
    // A pull refreshes, and the refresh asks for its next page once.
    table->setContentOffset({0, 0});
    window->pan(table, {160, 60}, {160, 220}, 20, 0.5);
    ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 3; }));
    answer(3);
    EXPECT_EQ(gate.held(), 3u);
    auto all = list.dragged;
    all.insert(all.end(), list.loaded.begin(), list.loaded.end());
    EXPECT_EQ(list.asked(), all);
  }
}

// After a page without rows, a fling that ends at the bottom of a long list asks once: the drag
// ends far from the end, the last rows built on the way there ask.
TEST_F(MessageCentreTest, AFlingToTheEndAsksAgainAfterAPageWithoutRows) {
  kltest::ReplyGate gate;
  server.route("*", kTalkerPath, [held = gate.holding(reply(200, R"({"status":0,"return_num":"5","data":[]})"))](
                                     const kltest::RecordedRequest& r) {
    return r.queryValue("startid") == "-1" ? reply(200, talkers(0, 20)) : held(r);
  });
  auto centre = open(Centre::kTabPrivate);
  auto table = centre->tableView(Centre::kTabPrivate);
  ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 1; })) << "the refresh asks for its next page";
  run(Centre::kReloadingGrace + 0.05);
  gate.release(1);
  waitUntilNetworkIdle(30, [&] { return gate.held() > 1; });
  ASSERT_EQ(gate.held(), 1u);
  window->pan(table, {160, 400}, {160, 100}, 5, 0.05);
  EXPECT_LT(table->contentOffset().y + table->bounds().height(), table->contentSize().height);
  run(pf::ScrollView::kSettleDuration);
  ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 2; }));
  gate.release(2);
  waitUntilNetworkIdle(30, [&] { return gate.held() > 2; });
  EXPECT_EQ(gate.held(), 2u);
  EXPECT_EQ(startIds(), (std::vector<std::string>{"-1", "419", "419"}));
}

TEST_F(MessageCentreTest, AnEmptyConversationListShowsItsPictureAndEveryFailureKeepsTheLists) {
  setPage("talker@-1", kEnd);
  auto centre = open(Centre::kTabPrivate);
  quiet();
  EXPECT_TRUE(centre->noTipsButton(Centre::kTabPrivate)) << "bg_no_msg_tips";
  EXPECT_FALSE(centre->arrayPrivateMsg().has_value());
  kltest::keepSnapshot("msgcentre_private_empty.png", window->snapshot(2.0)->encodePNG());

  setPage("talker@-1", talkers(0, 3));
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
  struct List {
    int tab;
    const char* path;
    const char* key;
    std::function<std::size_t()> count;
  } lists[] = {
      {Centre::kTabReplies, kListPath, "reply@0", [&] { return centre->arrayComment().size(); }},
      {Centre::kTabPrivate, kTalkerPath, "talker@-1",
       [&] { return centre->arrayPrivateMsg() ? centre->arrayPrivateMsg()->size() : 0; }},
      {Centre::kTabLikes, kListPath, "kiss@0", [&] { return centre->arrayGift().size(); }},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.key);
    tapTab(centre, list.tab);
    quiet();
    // Armed, so that a tap refreshes.
    tapTab(centre, list.tab);
    quiet();
    const std::size_t shown = list.count();
    ASSERT_GT(shown, 0u);
    for (const auto& f : faults) {
      SCOPED_TRACE(f.name);
      pf::Hud::hideAllInView(window, false);
      server.fault("*", list.path, f.fault);
      std::string keep;
      if (!f.body.empty()) {
        keep = pageOf(list.key);
        setPage(list.key, f.body);
      }
      const auto before = requestsTo(list.path).size();
      tapTab(centre, list.tab);
      ASSERT_TRUE(waitForRequests(list.path, before + 1));
      settle();
      EXPECT_EQ(list.count(), shown);
      EXPECT_FALSE(centre->loadingMoreView(list.tab)->showActivityIndicator());
      if (f.fails) {
        EXPECT_FALSE(hudText().empty()) << "a message says what went wrong";
        if (!f.body.empty() || f.fault.status500) {
          EXPECT_EQ(hudText(), Centre::kBadReplyMessage);
        }
      }
      if (!f.body.empty()) setPage(list.key, keep);
      server.fault("*", list.path, {});
      // Ends the refresh a failure left running (a tab change ends every refresh).
      centre->doneLoadingAllTableViewData();
      quiet();
    }
  }
}

TEST_F(MessageCentreTest, ADeleteRemovesTheReplyItWasSentForWhateverRowIsTouchedMeanwhile) {
  auto centre = open(Centre::kTabReplies);
  quiet();
  ASSERT_EQ(centre->arrayComment().size(), 3u);
  auto table = centre->tableView(Centre::kTabReplies);
  kltest::ReplyGate gate;
  server.route("*", kDeletePath, gate.holding(reply(200, R"({"status":0})")));
  centre->tableView_didSelectRowAtIndexPath(*table, {0, 0});
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->numberOfButtons(), 4) << "删除, 回复, 加入黑名单, 取消";
  EXPECT_TRUE(sheet()->tapButtonAtIndex(0));
  ASSERT_TRUE(gate.waitForHeld(1));
  EXPECT_EQ(requestsTo(kDeletePath)[0].queryValue("rid"), "5000");
  EXPECT_EQ(requestsTo(kDeletePath)[0].queryValue("mid"), "7000");
  // Another row touched before the answer: the answer still removes the reply it was sent for.
  centre->tableView_didSelectRowAtIndexPath(*table, {0, 2});
  pf::ActionSheet::dismissAll();
  gate.open();
  settle();
  EXPECT_EQ(rids(centre->arrayComment()), (std::vector<std::string>{"5001", "5002"}));
  EXPECT_EQ(rids(KLMessageData::shared()->arrayComment().value_or(Centre::Comments{})), rids(centre->arrayComment()));
  EXPECT_EQ(hudText(), "删除成功");
  EXPECT_EQ(table->numberOfRowsInSection(0), 2);

  // Blacklisting the author of the row touched: the list stays.
  centre->tableView_didSelectRowAtIndexPath(*table, {0, 1});
  ASSERT_TRUE(sheet());
  EXPECT_TRUE(sheet()->tapButtonAtIndex(2));
  settle();
  ASSERT_EQ(requestsTo(kForbidPath).size(), 1u);
  EXPECT_EQ(requestsTo(kForbidPath)[0].queryValue("tuid"), "302");
  EXPECT_EQ(hudText(), "已将TA加入黑名单");
  EXPECT_EQ(centre->arrayComment().size(), 2u);
}

TEST_F(MessageCentreTest, AReplyIsAnsweredThroughTheBarEscapedOnceAndKeptToItsLimits) {
  setPage("reply@0", R"({"status":0,"return_num":"2","data":[)" + replyRow(0) + "," + replyRow(1, R"(,"role":"1")") + "]}");
  auto centre = open(Centre::kTabReplies);
  quiet();
  auto table = centre->tableView(Centre::kTabReplies);
  // An official reply offers only deleting.
  centre->tableView_didSelectRowAtIndexPath(*table, {0, 1});
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->numberOfButtons(), 2);
  pf::ActionSheet::dismissAll();

  centre->tableView_didSelectRowAtIndexPath(*table, {0, 0});
  ASSERT_TRUE(sheet());
  EXPECT_TRUE(sheet()->tapButtonAtIndex(1));
  run(1);
  auto bar = centre->commentBarView();
  ASSERT_TRUE(bar);
  EXPECT_FALSE(bar->isHidden());
  EXPECT_NE(bar->labelTips()->text().find("友0"), std::string::npos);
  struct Row {
    std::string text;
    std::string hud;
  } rows[] = {{std::string(141, 'x'), "评论内容不能超过140个"},
              {" \n\u3000 ", "评论内容不能为空"},
              {"\u00a0\u2028\u00a0", "评论内容不能为空"}};
  for (const auto& r : rows) {
    bar->tvComment()->setText(r.text);
    centre->submitClick(nullptr);
    EXPECT_EQ(hudText(), r.hud);
  }
  settle();
  EXPECT_TRUE(requestsTo(kAddPath).empty());
  bar->tvComment()->setText("  谢谢 & 你[微笑]  ");
  centre->submitClick(nullptr);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(bar->tvComment()->text(), "");
  ASSERT_TRUE(waitForRequests(kAddPath, 1));
  settle();
  const auto sent = requestsTo(kAddPath)[0];
  EXPECT_EQ(sent.queryValue("content"), "谢谢 & 你[微笑]") << "escaped once, decoded once";
  EXPECT_EQ(sent.queryValue("touid"), "300");
  EXPECT_EQ(sent.queryValue("torid"), "5000");
  EXPECT_EQ(sent.queryValue("mid"), "7000");
  EXPECT_EQ(hudText(), "回复成功");
  EXPECT_EQ(starts("reply").size(), 2u) << "the replies are not asked again";
}

TEST_F(MessageCentreTest, ASwipedConversationGoesOnlyAfterStatusZeroAndMinusFiveShowsTheAlert) {
  auto centre = open(Centre::kTabPrivate);
  quiet();
  ASSERT_TRUE(centre->arrayPrivateMsg());
  ASSERT_EQ(centre->arrayPrivateMsg()->size(), 3u);
  auto table = centre->tableView(Centre::kTabPrivate);
  EXPECT_FALSE(centre->tableView(Centre::kTabReplies)->showDeleteConfirmationForRow({0, 0})) << "only conversations";

  kltest::ReplyGate gate;
  server.route("*", kDeleteAllPath, gate.holding(reply(200, R"({"status":0})")));
  ASSERT_TRUE(table->showDeleteConfirmationForRow({0, 1}));
  auto cell = std::dynamic_pointer_cast<KLPrivateListCell>(table->cellForRowAtIndexPath({0, 1}));
  ASSERT_TRUE(cell && cell->deleteConfirmationButton());
  EXPECT_TRUE(cell->lTime()->isHidden());
  EXPECT_TRUE(window->tapView(cell->deleteConfirmationButton()));
  ASSERT_TRUE(gate.waitForHeld(1));
  EXPECT_EQ(requestsTo(kDeleteAllPath)[0].queryValue("tuid"), "401");
  run(0.5);
  EXPECT_EQ(centre->arrayPrivateMsg()->size(), 3u) << "nothing goes before the server agreed";
  gate.open();
  settle();
  ASSERT_EQ(centre->arrayPrivateMsg()->size(), 2u);
  EXPECT_EQ((*centre->arrayPrivateMsg())[1]->userEntity->uid, "402");

  // Refused as signed in elsewhere: the alert, and the row stays; 取消 changes nothing.
  server.route("*", kDeleteAllPath, reply(200, R"({"status":-5,"desc":"x"})"));
  centre->deletePrivateActionWithIndex({0, 0});
  settle();
  auto alerts = pf::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "操作失败，该帐号已在别处登录，如需继续，请重新登录");
  EXPECT_EQ(alerts[0]->numberOfButtons(), 2);
  alerts[0]->tapButtonAtIndex(0);
  EXPECT_EQ(centre->arrayPrivateMsg()->size(), 2u);

  // Opening a row pushes the conversation with this screen as its delegate; it reports back the
  // row's last message, moved to the top.
  auto detail = openConversation(centre, 1);
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->delegate(), std::static_pointer_cast<KLPrivateMsgDetailViewControllerDelegate>(centre));
  EXPECT_EQ(detail->indexPathParent()->row, 1);
  auto picture = CommentEntity::create();
  picture->uid = "7";
  picture->classType = "2";
  picture->pid = "88";
  centre->replaceEntityAtIndexPath_entity_isTop(detail->indexPathParent(), picture, true);
  EXPECT_EQ((*centre->arrayPrivateMsg())[0]->userEntity->uid, "402");
  EXPECT_EQ((*centre->arrayPrivateMsg())[0]->msgEntity->content, "[图片]");
}

// Ids beyond 32 bits, as the store keeps them: the conversation cursor, the rows' users and
// pictures found by the row tapped.
TEST_F(MessageCentreTest, IdsWiderThan32BitsPageAndOpenTheRowTapped) {
  const std::string wide = "9007199254740993";
  setPage("reply@0", R"({"status":0,"return_num":"1","data":[)" +
                         replyRow(0, R"(,"uid":")" + wide + R"(","rid":")" + wide + R"(","mid":"9007199254740995")") +
                         "]}");
  std::string rows = talker(0, false) + "," +
                     R"({"user":{"uid":")" + wide + R"(","nick_name":"远","head":"4002"},"last_pm":{"rid":"9007199254740997","uid":")" +
                     wide + R"(","content":"你好","create_time":"2024-05-02 09:00:00","class":"0"}})";
  setPage("talker@-1", R"({"status":0,"return_num":"2","data":[)" + rows + "]}");
  setPage("talker@" + wide, talkers(5, 1));
  auto centre = open(Centre::kTabReplies);
  quiet();
  ASSERT_EQ(centre->arrayComment().size(), 1u);
  auto replies = centre->tableView(Centre::kTabReplies);
  auto cell = std::dynamic_pointer_cast<KLMessageListCell>(replies->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell);
  cell->btnHeadView()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  run(1);
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), wide);
  EXPECT_EQ(profile->profileType(), 1);
  nav->popViewControllerAnimated(true);
  run(1);
  cell->btnTarget()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  run(1);
  auto picture = std::dynamic_pointer_cast<KLImageReplyViewController>(nav->topViewController());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->imageDetailEntity()->mid, "9007199254740995");
  nav->popViewControllerAnimated(true);
  run(1);
  ASSERT_EQ(nav->topViewController(), centre);

  centre->getTabContent(*centre->tabButton(Centre::kTabPrivate));
  quiet();
  EXPECT_EQ(startIds(), (std::vector<std::string>{"-1", wide})) << "the next page starts after the last peer";
  ASSERT_TRUE(centre->arrayPrivateMsg());
  ASSERT_EQ(centre->arrayPrivateMsg()->size(), 3u);
  auto conversation = std::dynamic_pointer_cast<KLPrivateListCell>(
      centre->tableView(Centre::kTabPrivate)->cellForRowAtIndexPath({0, 1}));
  ASSERT_TRUE(conversation);
  conversation->btnHeadView()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  run(1);
  profile = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), wide);
}

// The conversation screen reports on its own peer's row, wherever a refresh meanwhile put it.
TEST_F(MessageCentreTest, AConversationReportsIntoItsPeersRowAfterARefreshReorderedTheList) {
  auto centre = open(Centre::kTabPrivate);
  quiet();
  ASSERT_EQ(centre->arrayPrivateMsg()->size(), 3u);
  auto detail = openConversation(centre, 1);
  ASSERT_TRUE(detail);
  // Meanwhile a refresh brings two new peers before the opened one.
  setPage("talker@-1", talkers(10, 2).substr(0, talkers(10, 2).size() - 2) + "," + talker(1, false) + "]}");
  centre->reloadTableViewDataSource();
  quiet();
  ASSERT_EQ(centre->arrayPrivateMsg()->size(), 3u);
  ASSERT_EQ((*centre->arrayPrivateMsg())[1]->userEntity->uid, "411");
  auto last = CommentEntity::create();
  last->uid = "7";
  last->content = "到了";
  centre->replaceEntityAtIndexPath_entity_isTop(detail->indexPathParent(), last, false);
  EXPECT_EQ((*centre->arrayPrivateMsg())[1]->msgEntity->content, "在吗[微笑]") << "another peer's row";
  EXPECT_EQ((*centre->arrayPrivateMsg())[2]->userEntity->uid, "401");
  EXPECT_EQ((*centre->arrayPrivateMsg())[2]->msgEntity->content, "到了");
}

// A page parsed before a reply was deleted on the main thread does not bring it back.
TEST_F(MessageCentreTest, ALaterPageDoesNotBringBackAReplyDeletedWhileItWasParsed) {
  setPage("reply@0", page(0, 20));
  kltest::ReplyGate gate;
  server.route("*", kListPath, [held = gate.holding(reply(200, page(20, 5))), list = listRoute()](const kltest::RecordedRequest& r) {
    return r.queryValue("start") == "20" ? held(r) : list(r);
  });
  auto centre = open(Centre::kTabReplies);
  ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 1; }));
  ASSERT_EQ(centre->arrayComment().size(), 20u);
  // The parse runs to its end, but its result waits for the main thread...
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return centre->moreAvailable(Centre::kTabReplies) == 5; }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (KLMessageData::shared()->arrayComment().value_or(Centre::Comments{}).size() != 25 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_EQ(KLMessageData::shared()->arrayComment().value_or(Centre::Comments{}).size(), 25u);
  // ... where the delete of the first reply is answered first.
  RequestInfo info = pf::Value::dict({{kRequestInfoCode, kDeleteCommentNotification},
                                      {"rid", "5000"},
                                      {kRequestInfoHTTPStatus, 200},
                                      {kRequestInfoData, pf::Value(pf::Bytes{'{', '"', 's', 't', 'a', 't', 'u', 's', '"', ':', '0', '}'})}});
  centre->requestSucces(info);
  EXPECT_EQ(centre->arrayComment().size(), 19u);
  quiet();
  EXPECT_EQ(centre->arrayComment().size(), 24u);
  for (const auto& e : centre->arrayComment()) EXPECT_NE(e->rid, "5000");
}

TEST_F(MessageCentreTest, AnAnswerStopsTheSpinnerOfTheTabThatAsked) {
  setPage("reply@0", page(0, 20));
  kltest::ReplyGate gate;
  server.route("*", kListPath, [held = gate.holding(reply(500, "x")), list = listRoute()](const kltest::RecordedRequest& r) {
    return r.queryValue("start") == "20" ? held(r) : list(r);
  });
  auto centre = open(Centre::kTabReplies);
  // The second page of the replies, held.
  ASSERT_TRUE(kltest::runUntil([&] { return starts("reply").size() == 2; }));
  ASSERT_TRUE(gate.waitForHeld(1));
  ASSERT_TRUE(centre->loadingMoreView(Centre::kTabReplies)->showActivityIndicator());
  // The conversations shown meanwhile, without a tap (nothing cancelled), and busy themselves.
  centre->loadData(Centre::kTabPrivate);
  centre->loadingMoreView(Centre::kTabPrivate)->setShowActivityIndicator(true);
  server.fault("*", kListPath, kltest::Fault{.drop = true});
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return !centre->loadingMoreView(Centre::kTabReplies)->showActivityIndicator(); }));
  EXPECT_TRUE(centre->loadingMoreView(Centre::kTabPrivate)->showActivityIndicator());
  EXPECT_EQ(centre->arrayComment().size(), 20u);
}

// A load-more still out when a refresh starts belongs to the old list: landing before the
// refresh's own page, it neither joins the list nor moves the next page's start.
TEST_F(MessageCentreTest, ARefreshDropsTheLoadMoreItOvertookAndPagesOnFromItsOwnFirstPage) {
  setPage("reply@0", page(0, 20));
  setPage("reply@20", page(20, 20));
  setPage("reply@40", page(40, 5));
  kltest::ReplyGate oldMore, refresh;
  auto firstPages = std::make_shared<std::atomic<int>>(0);
  server.route("*", kListPath,
               [list = listRoute(), more = oldMore.holding(reply(200, page(20, 20))),
                again = refresh.holding(reply(200, page(0, 20))), firstPages](const kltest::RecordedRequest& r) {
                 const std::string start = r.queryValue("start");
                 if (start == "0" && ++*firstPages == 2) return again(r);
                 if (start == "20" && *firstPages == 1) return more(r);
                 return list(r);
               });
  auto centre = open(Centre::kTabReplies);
  ASSERT_TRUE(kltest::runUntil([&] { return oldMore.held() == 1; })) << "the second page, asked after the first refresh";
  ASSERT_TRUE(kltest::runUntil([&] { return centre->arrayComment().size() == 20; }));
  run(Centre::kReloadingGrace + 0.05);
  // Tapped twice, the shown tab refreshes.
  tapTab(centre, Centre::kTabReplies);
  tapTab(centre, Centre::kTabReplies);
  ASSERT_TRUE(refresh.waitForHeld(1));
  // The old page lands first, and is handled to its end while the refresh's page is held.
  oldMore.open();
  auto http = HTTPConnection::sharedInstance();
  ASSERT_TRUE(kltest::runUntil([&] { return http->COMMONQueue()->operationCount() == 1; }));
  drain();
  drain();
  refresh.open();
  quiet();
  EXPECT_EQ(starts("reply"), (std::vector<std::string>{"0", "20", "0", "20"}));
  std::vector<std::string> expected;
  for (int n = 0; n < 40; ++n) expected.push_back(std::to_string(5000 + n));
  EXPECT_EQ(rids(centre->arrayComment()), expected) << "replies 20 to 39 show, once";
  EXPECT_EQ(centre->nextStart(Centre::kTabReplies), "40");
}

// After the conversation emptied or blocked its peer, the peer's row goes, even from a list that a
// refresh rebuilt while the conversation was open; a conversation that was only covered keeps
// drawing its last message at its own size.
TEST_F(MessageCentreTest, AConversationsDeleteAllRemovesItsPeersRowAndCoveringItKeepsItsBubbles) {
  server.route("POST", "/photos/LOGIC/privatemessage/get_pm.php",
               reply(200, R"({"status":0,"return_num":1,"data":[{"rid":"9001","uid":"401","content":"今天的晚霞真好看，像橘子汽水一样[微笑]","create_time":"2026-12-13 10:00:00","class":"0"}],)"
                          R"("user":[{"uid":"7","nick_name":"我","head":"11"},{"uid":"401","nick_name":"聊1","head":"12"}]})"));
  auto centre = open(Centre::kTabPrivate);
  quiet();
  ASSERT_EQ(centre->arrayPrivateMsg()->size(), 3u);
  auto detail = openConversation(centre, 1);
  ASSERT_TRUE(detail);
  settle();
  ASSERT_EQ(detail->arrayData().size(), 1u);
  const auto message = detail->arrayData().back();
  const pf::Value drawn = message->attLabelSize;
  // Covered by another screen: the centre takes the newest message into its row...
  nav->pushViewController(pf::ViewController::create(), false);
  run(pf::NavigationController::kTransitionDuration);
  const auto& newest = (*centre->arrayPrivateMsg())[0];  // moved to the top: the conversation moved on
  ASSERT_EQ(newest->userEntity->uid, "401");
  ASSERT_EQ(newest->msgEntity->content, message->content);
  EXPECT_EQ(newest->msgEntity->attLabelSize.get("width").asReal(),
            KLAttrLabelRef::sizeDictionaryWithString_font_widthLimit(message->content, pf::Font::system(14), 180)
                .get("width")
                .asReal());
  // ... and the conversation, shown again, still lays its bubble out at its own size.
  EXPECT_EQ(message->attLabelSize.get("width").asReal(), drawn.get("width").asReal());
  EXPECT_EQ(message->attLabelSize.get("height").asReal(), drawn.get("height").asReal());
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  ASSERT_EQ(nav->topViewController(), detail);

  // Meanwhile a refresh rebuilds the list, the peer in a record of its own.
  centre->reloadTableViewDataSource();
  quiet();
  ASSERT_EQ(centre->arrayPrivateMsg()->size(), 3u);
  ASSERT_EQ((*centre->arrayPrivateMsg())[1]->userEntity->uid, "401");
  detail->deleteAllPrivateAction();
  settle();
  run(pf::NavigationController::kTransitionDuration);
  ASSERT_EQ(nav->topViewController(), centre);
  ASSERT_EQ(centre->arrayPrivateMsg()->size(), 2u);
  for (const auto& row : *centre->arrayPrivateMsg()) EXPECT_NE(row->userEntity->uid, "401");
  EXPECT_EQ(centre->tableView(Centre::kTabPrivate)->numberOfRowsInSection(0), 2);
}

TEST_F(MessageCentreTest, RowsAreLaidOutAsTheCellsSay) {
  auto mineWide = PrivateMsgListEntity::create();
  mineWide->msgEntity->uid = "7";
  mineWide->msgEntity->attLabelSize = pf::Value::dict({{"width", 100.0}, {"height", 18.0}});
  auto theirs = PrivateMsgListEntity::create();
  theirs->msgEntity->uid = "400";
  theirs->msgEntity->attLabelSize = pf::Value::dict({{"width", 100.0}, {"height", 18.0}});
  const Centre::Conversations rows{mineWide, theirs};
  auto cell = KLPrivateListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, "c");
  cell->refreshCellWithEntity_isMine(*mineWide->msgEntity, true);
  EXPECT_EQ(cell->attLabel()->frame(), (pf::Rect{196, 30, 100, 18}));
  EXPECT_EQ(cell->ivBackground()->frame(), (pf::Rect{187, 25, 120, 28}));
  cell->reframeCellIndentWithArrayEntity_indexPath_myUid(rows, {0, 0}, "7");
  EXPECT_EQ(cell->attLabel()->frame().x(), 150);
  EXPECT_EQ(cell->ivBackground()->frame().x(), 140);
  EXPECT_TRUE(cell->lTime()->isHidden());
  cell->reframeCellNormalWithArrayEntity_indexPath_myUid(rows, {0, 0}, "7");
  EXPECT_EQ(cell->attLabel()->frame().x(), 197);
  EXPECT_FALSE(cell->lTime()->isHidden());
  cell->refreshCellWithEntity_isMine(*theirs->msgEntity, false);
  EXPECT_EQ(cell->ivBackground()->frame().x(), 50);
  EXPECT_EQ(cell->attLabel()->frame().x(), 61);
  cell->reframeCellIndentWithArrayEntity_indexPath_myUid(rows, {0, 1}, "7");
  EXPECT_EQ(cell->ivBackground()->frame().x(), 50);
  EXPECT_TRUE(cell->lTime()->isHidden());

  // A like row: the plain line, no rich text; a reply of a role-3 author in the rank colour.
  setPage("reply@0", R"({"status":0,"return_num":"2","data":[)" + replyRow(0, R"(,"role":"3")") + "," + replyRow(1) + "]}");
  auto centre = open(Centre::kTabLikes);
  quiet();
  auto likes = centre->tableView(Centre::kTabLikes);
  auto like = std::dynamic_pointer_cast<KLMessageListCell>(likes->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(like);
  EXPECT_EQ(like->lContent()->text(), centre->arrayGift()[0]->content);
  EXPECT_FALSE(like->attLabel()->hasAttributedText());
  EXPECT_EQ(like->btnTarget()->frame(), (pf::Rect{260, 7, 50, 50}));
  // The thumbnail is the picture's centred square: 600 x 400 cuts 100 from the left.
  bool cut = false;
  for (const auto& r : server.requests())
    cut = cut || r.target.find("cut_x%3D100.000000%26cut_y%3D0.000000%26cut_w%3D400.000000%26cut_h%3D400.000000") !=
                     std::string::npos ||
          r.target.find("cut_x=100.000000&cut_y=0.000000&cut_w=400.000000&cut_h=400.000000") != std::string::npos;
  EXPECT_TRUE(cut);
  tapTab(centre, Centre::kTabReplies);
  quiet();
  auto replies = centre->tableView(Centre::kTabReplies);
  auto ranked = std::dynamic_pointer_cast<KLMessageListCell>(replies->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(ranked && ranked->attLabel()->hasAttributedText());
  EXPECT_EQ(ranked->lContent()->text(), "");
  EXPECT_EQ(ranked->attLabel()->frame().origin, (pf::Point{55, 28}));
  EXPECT_EQ(ranked->attLabel()->attributedText().colorAt(0), pf::Color(KLMessageListCell::kRankColour));
  auto plain = std::dynamic_pointer_cast<KLMessageListCell>(replies->cellForRowAtIndexPath({0, 1}));
  ASSERT_TRUE(plain && plain->attLabel()->hasAttributedText());
  EXPECT_NE(plain->attLabel()->attributedText().colorAt(0), pf::Color(KLMessageListCell::kRankColour))
      << "an ordinary author's reply is not in the rank colour";
}

}  // namespace
