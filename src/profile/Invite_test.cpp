// The invite page, the Sina friend list and the editors' picks as a user meets them: the menu and
// where it leads, WeChat, friend pages with cursors and repeats, invitations and their answers,
// and the picks' paging against a service that always answers from the start.
#include <gtest/gtest.h>

#include <mutex>

#include "ShareKit/ShareManager.h"
#include "account/Log.h"
#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLLoadingMoreView.h"
#include "app/KLNavigationController.h"
#include "feeds/ShakeViewController.h"
#include "model/FansEntity.h"
#include "platform/core/notification_center.h"
#include "platform/social/sina_weibo.h"
#include "platform/social/sina_weibo_answers.h"
#include "platform/social/wechat_client.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "profile/CompilerRecommendController.h"
#include "profile/InviteViewController.h"
#include "profile/KLFollowListCell.h"
#include "profile/ProfileViewController.h"
#include "profile/SNInviteViewController.h"

namespace {

using apptest::reply;

// Path the test server answers for the editors' picks; each request to it gets the current
// picksReply.
constexpr char kRecommendPath[] = "/photos/LOGIC/misc/recommend.php";
// Waiting one navigation transition lets a push or pop finish before the test inspects the stack.
const double kPush = pf::NavigationController::kTransitionDuration;

// One pick in the service's JSON shape, with every field derived from uid. For uid 101: nick_name
// 推荐101 and sex 1 (101 % 2). title is sent as the number 2, which the entity keeps as the text
// "2".
std::string pick(int uid) {
  return R"({"uid":)" + std::to_string(uid) + R"(,"head":"h)" + std::to_string(uid) + R"(","nick_name":"推荐)" +
         std::to_string(uid) + R"(","sex":)" + std::to_string(uid % 2) + R"(,"signature":"签名","role":1,"title":2,"is_realname":"1"})";
}
// picks(100, 20) gives uids 100 to 119. status 0 is a normal reply; the test passes 2 to get a
// refusal.
std::string picks(int first, int count, int status = 0) {
  std::string out = R"({"status":)" + std::to_string(status) + R"(,"data":[)";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + pick(first + i);
  return out + "]}";
}

// A Sina friends page: the total, the cursor of the next page (0 at the end) and users built from
// ids. Because the ids are given, a user can be repeated across pages.
pf::Value friendPage(int total, int next, std::vector<int> ids) {
  auto users = pf::Value::array();
  for (int id : ids)
    users.push(pf::Value::dict({{"idstr", std::to_string(id)},
                                  {"screen_name", "微博" + std::to_string(id)},
                                  {"profile_image_url", "http://img.weibo.example/" + std::to_string(id) + ".jpg"},
                                  {"description", "简介"}}));
  return pf::Value::dict({{"total_number", total}, {"next_cursor", next}, {"users", users}});
}

class InviteTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // The session uid 7 is what later makes a pick with uid 7 open as the own profile.
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    // picksReply is read under the mutex here and written under it in setPicks, so a test can
    // change the reply between requests.
    server.route("POST", kRecommendPath, [this](const kltest::RecordedRequest&) {
      std::lock_guard<std::mutex> lock(mutex);
      return reply(200, picksReply);
    });
    makeWindow();
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    run(kPush);
  }
  void setPicks(std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    picksReply = std::move(body);
  }
  // If the row has no visible cell, the ASSERT ends only this helper. Otherwise the tap is
  // followed by one transition's wait, so any push it starts has finished.
  void tapRow(const std::shared_ptr<pf::TableView>& table, int row) {
    auto cell = table->cellForRowAtIndexPath({0, row});
    ASSERT_TRUE(cell);
    window->tapView(cell);
    run(kPush);
  }

  std::mutex mutex;
  // The default reply is 20 picks, so the first load fills exactly one page.
  std::string picksReply = picks(100, 20);
  std::shared_ptr<KLNavigationController> nav;
};

TEST_F(InviteTest, TheMenuLeadsToItsFourScreensAndWeChatNeedsTheApp) {
  auto invite = InviteViewController::init();
  nav->pushViewController(invite, true);
  run(kPush);
  kltest::keepSnapshot("invite_page.png", window->snapshot()->encodePNG());
  ASSERT_EQ(invite->tableView()->numberOfRowsInSection(0), 4);

  // Rows 3 and 2 are checked by the type of screen they push, and each is popped before the next
  // tap.
  tapRow(invite->tableView(), 3);
  EXPECT_TRUE(std::dynamic_pointer_cast<CompilerRecommendController>(nav->topViewController()));
  nav->popViewControllerAnimated(true);
  run(kPush);
  tapRow(invite->tableView(), 2);
  EXPECT_TRUE(std::dynamic_pointer_cast<ShakeViewController>(nav->topViewController()));
  nav->popViewControllerAnimated(true);
  run(kPush);

  auto& wechat = pf::social::WeChatClient::shared();
  // WeChat is tried first as not installed. Cancelling the sheet must raise nothing, while button
  // 1 must raise the install alert and record no share.
  wechat.setInstalled(false);
  tapRow(invite->tableView(), 1);
  ASSERT_EQ(pf::ActionSheet::visibleSheets().size(), 1u);
  auto sheet = pf::ActionSheet::visibleSheets()[0];
  sheet->tapButtonAtIndex(sheet->cancelButtonIndex());
  EXPECT_TRUE(pf::AlertView::visibleAlerts().empty()) << "the sheet's cancel does nothing";
  tapRow(invite->tableView(), 1);
  pf::ActionSheet::visibleSheets()[0]->tapButtonAtIndex(1);
  ASSERT_EQ(pf::AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(pf::AlertView::visibleAlerts()[0]->message(), "请安装微信客户端");
  EXPECT_TRUE(wechat.shares().empty());
  pf::AlertView::dismissAll();

  wechat.setInstalled(true);
  tapRow(invite->tableView(), 1);
  pf::ActionSheet::visibleSheets()[0]->tapButtonAtIndex(1);
  ASSERT_EQ(wechat.shares().size(), 1u);
  // Button 1 reaches shareToWeixin as scene 1, which the client records as Timeline.
  EXPECT_EQ(wechat.shares()[0].scene, pf::social::WeChatScene::Timeline);
  // The WeChat client is shared, so it is reset to keep this test's state from carrying on to
  // others.
  wechat.reset();
}

TEST_F(InviteTest, PicksSkipUsersAlreadyListedAndStopWhenAPageAddsNobody) {
  auto list = CompilerRecommendController::init();
  nav->pushViewController(list, true);
  run(kPush);
  ASSERT_TRUE(waitForRequests(kRecommendPath, 1));
  settle();
  ASSERT_EQ(list->listData().size(), 20u);
  EXPECT_EQ(list->listData()[0]->nick, "推荐100");
  // The numeric title 2 from pick() arrives as the text "2", and is_realname "1" becomes true.
  EXPECT_EQ(list->listData()[0]->title, "2");
  EXPECT_TRUE(list->listData()[0]->isRealName);
  {
    // The shared user row, with its nickname and signature, and no follow button.
    auto row = std::dynamic_pointer_cast<KLFollowListCell>(list->listView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->reuseIdentifier(), "recommendCellIdentifier");
    EXPECT_EQ(row->lNickName->text(), "推荐101");
    EXPECT_EQ(row->lSign->text(), "签名");
    EXPECT_FALSE(row->btnFollow);
    EXPECT_FALSE(row->btnHeadView->isUserInteractionEnabled());
  }
  kltest::keepSnapshot("invite_picks.png", window->snapshot()->encodePNG());

  // Near the end the list asks again: the service sends the same users, which adds nobody.
  list->listView()->scrollToRowAtIndexPath({0, 19}, pf::TableViewScrollPosition::Bottom, false);
  run(0.5);
  settle();
  ASSERT_GE(requestsTo(kRecommendPath).size(), 2u);
  for (auto& r : requestsTo(kRecommendPath)) {
    EXPECT_EQ(r.queryValue("start"), "0");
    EXPECT_EQ(r.queryValue("reqno"), "20");
  }
  EXPECT_EQ(list->listData().size(), 20u) << "no user twice";
  EXPECT_FALSE(list->more());
  const auto sent = requestsTo(kRecommendPath).size();
  // Showing the last rows again after paging has ended must send no further request.
  list->listView()->scrollToRowAtIndexPath({0, 0}, pf::TableViewScrollPosition::Top, false);
  list->listView()->reloadData();
  list->listView()->scrollToRowAtIndexPath({0, 19}, pf::TableViewScrollPosition::Bottom, false);
  run(0.5);
  settle();
  EXPECT_EQ(requestsTo(kRecommendPath).size(), sent) << "paging has ended";

  // A refusal is a failure: the list stays, the gate opens.
  setPicks(picks(300, 5, 2));
  list->reloadTableViewHeaderDataSource();
  settle();
  EXPECT_EQ(list->listData().size(), 20u);
  EXPECT_TRUE(list->more());
  // A pull replaces the list with the reply's users.
  setPicks(picks(200, 3));
  list->reloadTableViewHeaderDataSource();
  settle();
  ASSERT_EQ(list->listData().size(), 3u);
  EXPECT_EQ(list->listData()[0]->uid, "200");
  // An empty reply leaves the list and ends paging.
  setPicks(R"({"status":0,"data":[]})");
  list->reloadTableViewHeaderDataSource();
  settle();
  EXPECT_EQ(list->listData().size(), 3u);
  EXPECT_FALSE(list->more());

  // A tap opens the profile; the own row as the own profile.
  setPicks(picks(6, 2));
  list->reloadTableViewHeaderDataSource();
  settle();
  run(3);  // the refusal's message goes
  ASSERT_EQ(list->listData().size(), 2u);
  tapRow(list->listView(), 1);
  auto own = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  ASSERT_TRUE(own);
  EXPECT_EQ(own->uid(), "7");
  EXPECT_EQ(own->profileType(), ProfileTypeOwn);
  nav->popViewControllerAnimated(true);
  run(kPush);
  tapRow(list->listView(), 0);
  auto other = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->profileType(), ProfileTypeOther);
  nav->popViewControllerAnimated(true);
  run(kPush);
  // Without a session, a tap asks for a login once and pushes nothing, so the list stays on top.
  LoginManage::instance()->clearSession();
  const int before = LoginManage::instance()->loginRequests();
  tapRow(list->listView(), 0);
  EXPECT_EQ(LoginManage::instance()->loginRequests(), before + 1);
  EXPECT_EQ(nav->topViewController(), list);
}

// An empty uid keeps the default "-1", and a missing head keeps "0,0". A dict without title yields
// an empty title, while a non-object input leaves title at its default "-1".
TEST(CompilerRecommendEntityTest, MissingKeysKeepTheirDefaults) {
  auto e = CompilerRecommendEntity::init();
  e->materialization(pf::Value::dict({{"nick_name", "x"}, {"uid", ""}, {"is_realname", "0"}}));
  EXPECT_EQ(e->uid, "-1");
  EXPECT_EQ(e->head, "0,0");
  EXPECT_EQ(e->title, "");
  EXPECT_EQ(e->ranking, "-1");
  EXPECT_FALSE(e->isRealName);
  auto untouched = CompilerRecommendEntity::init();
  untouched->materialization(pf::Value("not an object"));
  EXPECT_EQ(untouched->title, "-1");
}

class SinaInviteTest : public InviteTest {
 protected:
  std::shared_ptr<SNInviteViewController> open() {
    // Sina credentials kept from an earlier share sign-in: the list loads at once.
    Log::replaceShareLog("7", "2.00tok", "1900000001", "", "sina", "2099-01-01 00:00:00 +0000");
    auto screen = SNInviteViewController::init();
    nav->pushViewController(screen, true);
    run(kPush);
    return screen;
  }
  // Five rounds of running the loop briefly and draining pending work let replies that start
  // further requests settle.
  void answerFriends() {
    for (int i = 0; i < 5; ++i) {
      run(0.05);
      drain();
    }
  }
};

// Page one (cursor 0) holds 11 and 12 and points to cursor 2. Page two holds 12 again and 13, then
// ends with 0. The list must hold 11, 12 and 13 once each, asked for 50 at a time for the uid kept
// in the share log.
TEST_F(SinaInviteTest, FriendPagesFollowTheCursorSkipRepeatsAndEnd) {
  auto& answers = pf::social::SinaWeiboAnswers::shared();
  answers.results["friendships/friends.json?cursor=0"] = friendPage(3, 2, {11, 12});
  answers.results["friendships/friends.json?cursor=2"] = friendPage(3, 0, {12, 13});
  auto screen = open();
  answerFriends();
  ASSERT_EQ(screen->arrayFriend().size(), 2u);
  screen->tableView()->reloadData();  // the rows near the end show again: the next page
  answerFriends();
  ASSERT_EQ(screen->arrayFriend().size(), 3u) << "the second page's repeat is left out";
  EXPECT_EQ(screen->arrayFriend()[2]->uid, "13");
  const auto& requests = screen->sinaClient()->requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].params["cursor"].asText(), "0");
  EXPECT_EQ(requests[0].params["count"].asText(), "50");
  EXPECT_EQ(requests[0].params["uid"].asText(), "1900000001");
  EXPECT_EQ(requests[1].params["cursor"].asText(), "2");
  // With every friend loaded, showing row 2 again must leave no loading footer.
  screen->tableView()->reloadData();
  screen->tableView()->cellForRowAtIndexPath({0, 2});
  EXPECT_FALSE(screen->loadingMoreView()) << "every friend in: the footer goes";
  EXPECT_TRUE(pf::AlertView::visibleAlerts().empty());
  kltest::keepSnapshot("invite_sina_friends.png", window->snapshot()->encodePNG());
}

TEST_F(SinaInviteTest, NoFriendsAndALostNetworkAreShown) {
  auto& answers = pf::social::SinaWeiboAnswers::shared();
  // A page with no users brings an alert instead of an empty list. The key has no cursor and still
  // answers the first request.
  answers.results["friendships/friends.json"] = friendPage(0, 0, {});
  auto screen = open();
  answerFriends();
  EXPECT_TRUE(screen->arrayFriend().empty());
  ASSERT_EQ(pf::AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(pf::AlertView::visibleAlerts()[0]->title(), "没有找到微博好友");
  pf::AlertView::dismissAll();
  nav->popViewControllerAnimated(true);
  run(kPush);

  answers.results.clear();
  // A failed request brings the failure alert, and the footer stays to show the network tip.
  answers.failures["friendships/friends.json"] = pf::Error{-1009, "The Internet connection appears to be offline."};
  auto offline = open();
  answerFriends();
  ASSERT_EQ(pf::AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(pf::AlertView::visibleAlerts()[0]->title(), "请求失败");
  ASSERT_TRUE(offline->loadingMoreView());
  EXPECT_EQ(offline->loadingMoreView()->lTips()->text(), "网络不给力呀");
}

TEST_F(SinaInviteTest, AnInvitationMarksItsOwnRowOnSuccessOnly) {
  auto& answers = pf::social::SinaWeiboAnswers::shared();
  answers.results["friendships/friends.json"] = friendPage(3, 0, {21, 22, 23});
  // The failure is keyed on the exact status text for 微博22, so only row 1's post fails. The other
  // posts get the plain statuses/update.json success.
  answers.failures["statuses/update.json?status=" + SNInviteViewController::invitationText("微博22")] =
      pf::Error{-1001, "timed out"};
  answers.results["statuses/update.json"] = pf::Value::dict({{"id", 1}});
  auto screen = open();
  answerFriends();
  ASSERT_EQ(screen->arrayFriend().size(), 3u);
  auto button = [&](int row) {
    auto cell = std::dynamic_pointer_cast<SNInviteCell>(screen->tableView()->cellForRowAtIndexPath({0, row}));
    return cell ? cell->btnFollow : nullptr;
  };
  // Two posts under way; the one for row 0 answers after row 1 was tapped.
  ASSERT_TRUE(button(0) && button(1));
  window->tapView(button(0));
  window->tapView(button(1));
  EXPECT_TRUE(screen->isPosting(0));
  EXPECT_FALSE(button(0)->isEnabled()) << "no second post while one is under way";
  // Row 0's success arrives after row 1 was tapped, yet it must mark row 0 only, and its button
  // turns selected and stays disabled.
  answerFriends();
  EXPECT_TRUE(screen->isInvited(0)) << "the success marks the row it was sent for";
  EXPECT_FALSE(screen->isInvited(1)) << "a failed post marks nothing";
  EXPECT_TRUE(button(0)->isSelected());
  EXPECT_FALSE(button(0)->isEnabled());
  EXPECT_EQ(button(0)->titleForState(pf::ControlState::Selected).value_or(""), "已邀请");
  EXPECT_TRUE(button(1)->isEnabled()) << "free for another try";
  ASSERT_EQ(pf::AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(pf::AlertView::visibleAlerts()[0]->title(), "请求失败");
  const auto& requests = screen->sinaClient()->requests();
  // The invitation goes out as a POST whose status names the friend first, as the expected text
  // shows.
  EXPECT_EQ(requests.back().httpMethod, "POST");
  EXPECT_EQ(requests.back().params["status"].asText(),
            "@微博22 快来@TolvanVelisha ，上面有好多妹纸哇 下载地址：http://t.kalimora.example/app");
}

// No Sina credentials kept: the share-only sign-in runs first and the list follows its success,
// through the session's own client; the session stays as it was. A cancelled sign-in closes the
// list.
TEST_F(SinaInviteTest, WithoutCredentialsTheShareSignInComesFirstAndItsCancelCloses) {
  using pf::social::SinaWeiboScript;
  LoginManage::instance()->setSinaWeiboData();
  auto& script = SinaWeiboScript::shared();
  script.results["users/show.json"] = pf::Value::dict({{"screen_name", "微博名"}});
  pf::social::SinaWeiboAnswers::shared().results["friendships/friends.json"] = friendPage(2, 0, {31, 32});
  // No Sina login info is kept before the list opens, so the share sign-in must run first.
  ASSERT_FALSE(LoginManage::instance()->loginInfo(kLoginSourceSina).isDict());
  auto screen = SNInviteViewController::init();
  nav->pushViewController(screen, true);
  run(kPush);
  answerFriends();
  ASSERT_EQ(screen->arrayFriend().size(), 2u);
  // The friends request goes through the session's own Sina client, using the user id and token
  // that the sign-in script returned.
  EXPECT_EQ(screen->sinaClient(), LoginManage::instance()->getSinaWeibo());
  const auto& requests = screen->sinaClient()->requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().params["uid"].asText(), script.userID);
  EXPECT_EQ(requests.back().params["cursor"].asText(), "0");
  EXPECT_EQ(LoginManage::instance()->uid(), std::optional<std::string>("7")) << "a share sign-in keeps the session";
  EXPECT_EQ(LoginManage::instance()->loginInfo(kLoginSourceSina)["token"].asText(), script.accessToken);
  nav->popViewControllerAnimated(true);
  run(kPush);

  // With the share info cleared and the script set to cancel, the list closes itself and never
  // loads a friend.
  LoginManage::instance()->clearShareInfo(kLoginSourceSina);
  script.signIn = SinaWeiboScript::SignIn::Cancel;
  auto cancelled = SNInviteViewController::init();
  nav->pushViewController(cancelled, true);
  run(kPush);
  answerFriends();
  run(kPush);
  EXPECT_NE(nav->topViewController(), cancelled) << "a cancelled sign-in closes the list";
  EXPECT_TRUE(cancelled->arrayFriend().empty());
}

}  // namespace
