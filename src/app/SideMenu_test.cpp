// The side menu on a launched app: its header, counters, badges and menu rows; the header
// pieces; the profile-request helpers.
#include <gtest/gtest.h>

#include "app/AppLaunchTestFixture.h"
#include "app/GBCardStackController.h"
#include "app/HomeController.h"
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/MainControl.h"
#include "app/MyPageFirstHead.h"
#include "app/PubFun.h"
#include "common/KLConstants.h"
#include "messages/KLMessageViewController.h"
#include "platform/core/notification_center.h"

namespace {

using apptest::LaunchTest;
using apptest::reply;

// Each test launches the app against LaunchTest's fake server. Tests that need the signed-in side
// menu call launchSignedIn first and then read menu.
class SideMenuTest : public LaunchTest {
 protected:
  // The session is set before launch so the app starts signed in as uid 10001 and builds the menu
  // header, which requests that profile. menu keeps the home controller for the later checks.
  std::shared_ptr<HomeController> launchSignedIn() {
    LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
    auto app = launch();
    menu = app->homeController();
    return menu;
  }
  void postCounters(const std::shared_ptr<NotificationEntity>& c) {
    pf::NotificationCenter::shared().post(kShowNotification, nullptr,
                                          pf::Value::dict({{kNotificationObject, pf::Value(c)}}));
  }
  std::shared_ptr<HomeController> menu;
};

// Expected results: 7 gives width 21 and font 12, 42 gives width 22, and 512 gives width 26 with
// font 11. Anything past 999, such as 1234, shows "999+" at width 29 with font 10. A count of 0
// returns false and hides the bubble, while width, text and font stay as the previous case left
// them.
TEST(CountBubbleTest, WidthTextAndFontByCount) {
  struct Case {
    long long n;
    bool shown;
    double width;
    const char* text;
    double font;
  };
  std::shared_ptr<pf::Label> label;
  // The bubble is made once and reused, so each case starts from the state of the case before it;
  // label receives the bubble's text label through the out pointer.
  auto bubble = CountBubble::make(pf::Rect(81, 10, 18, 15), &label);
  for (const Case& c : {Case{7, true, 21, "7", 12}, Case{42, true, 22, "42", 12}, Case{512, true, 26, "512", 11},
                        Case{1234, true, 29, "999+", 10}, Case{0, false, 29, "999+", 10}}) {
    EXPECT_EQ(CountBubble::apply(*bubble, *label, c.n), c.shown) << c.n;
    EXPECT_EQ(bubble->isHidden(), !c.shown) << c.n;
    EXPECT_EQ(bubble->frame().width(), c.width) << c.n;
    EXPECT_EQ(bubble->frame().x(), 81) << "origin kept";
    EXPECT_EQ(label->text(), c.text) << "a hidden bubble keeps its last text";
    EXPECT_EQ(label->font().size, c.font) << c.n;
  }
}

// Signed out, the menu has no header, the list keeps its height of 288 and no profile request is
// sent.
TEST_F(SideMenuTest, SignedOutHasNoHeader) {
  auto app = launch();
  EXPECT_FALSE(app->homeController()->headerView());
  EXPECT_EQ(app->homeController()->listView()->frame().height(), 288);
  EXPECT_EQ(countOf("/photos/LOGIC/user/get_detail.php"), 0u);
}

TEST_F(SideMenuTest, HeaderShowsTheRequestedProfile) {
  launchSignedIn();
  auto header = menu->headerView();
  ASSERT_TRUE(header);
  // The request asks for the session's own profile: uid and tuid are both 10001.
  auto detail = server.requests();
  auto it = std::find_if(detail.begin(), detail.end(),
                         [](const auto& r) { return r.path == "/photos/LOGIC/user/get_detail.php"; });
  ASSERT_NE(it, detail.end());
  EXPECT_EQ(it->queryValue("uid"), "10001");
  EXPECT_EQ(it->queryValue("tuid"), "10001");
  EXPECT_EQ(header->nickNameLabel->text(), "小茉");
  EXPECT_EQ(header->signatureLabel->text(), "你好");
  EXPECT_EQ(header->giftRecordLabel->text(), "你今日还可以送出5朵玫瑰");
  // The record button is selected while roses are left to send today.
  EXPECT_TRUE(header->giftRecordButton->isSelected());
  EXPECT_FALSE(header->giftButton->isHidden()) << "a woman sees four counter buttons";
  EXPECT_EQ(header->commentButton->frame().x(), 20);
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->nick_name, "小茉") << "the profile is cached";
  // The counters of the poll arrived too: 3 replies, 1 like, 7 new followers.
  EXPECT_EQ(header->commentButton->promptLabel()->text(), "3");
  // A counter button is selected while its count is non-zero: 3 replies select the comment button,
  // and with no private messages that button stays plain.
  EXPECT_TRUE(header->commentButton->isSelected());
  EXPECT_FALSE(header->privateMsgButton->isSelected());
  // New followers show as the bubble on the fans row, not in the header.
  auto fans = menu->listView()->cellForRowAtIndexPath(pf::IndexPath{0, HomeController::kFansRow});
  ASSERT_TRUE(fans);
  auto bubble = fans->viewWithTag(HomeController::kBubbleTag);
  ASSERT_TRUE(bubble);
  EXPECT_FALSE(bubble->isHidden());
  // Title 2, role 1, no real name: one badge, in the middle.
  EXPECT_FALSE(header->titleImageView->isHidden());
  EXPECT_EQ(header->titleImageView->frame().x(), 122);
  EXPECT_TRUE(header->roleImageView->isHidden());
}

// Neither a reply that is no object nor a refusal (signed in elsewhere), whatever its HTTP
// status, replaces the cached profile.
class SideMenuBadReplyTest : public SideMenuTest, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

// Each parameter is an HTTP status and a body. The cached profile saved before launch must survive
// every one of them, and that includes the 404 reply whose body carries status 1 and a different
// nick_name.
TEST_P(SideMenuBadReplyTest, KeepsTheCachedProfile) {
  server.route("*", "/photos/LOGIC/user/get_detail.php", reply(GetParam().first, GetParam().second));
  auto cached = PersonInfoEntity::create();
  cached->uid = "10001";
  cached->nick_name = "旧";
  // It is saved before launch so the header first shows the cached nick and a failed request has
  // something to keep.
  LoginManage::instance()->savePersonInfo(cached);
  launchSignedIn();
  EXPECT_EQ(menu->headerView()->nickNameLabel->text(), "旧");
  EXPECT_EQ(menu->personInfo()->nick_name, "旧");
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->nick_name, "旧");
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->uid, "10001");
}

INSTANTIATE_TEST_SUITE_P(Replies, SideMenuBadReplyTest,
                         ::testing::Values(std::pair{200, "[]"}, std::pair{200, R"({"status":-5,"desc":"操作失败"})"},
                                           std::pair{200, R"({"status":"1"})"}, std::pair{500, R"({"status":-5})"},
                                           std::pair{404, R"({"status":1,"desc":"没有这个人","nick_name":"新"})"},
                                           std::pair{200, "<html>busy</html>"}));

TEST_F(SideMenuTest, BadgesAndSexLayout) {
  launchSignedIn();
  auto h = menu->headerView();
  // With all three badges they sit 34 points apart, starting at x 88. With no title (0), the other
  // two move to 108 and 136, 28 points apart.
  h->refreshTitleImageView_roleCount_isRealName(3, 4, 1);
  EXPECT_EQ(h->titleImageView->frame().x(), 88);
  EXPECT_EQ(h->roleImageView->frame().x(), 122);
  EXPECT_EQ(h->isRealNameImageView->frame().x(), 156);
  h->refreshTitleImageView_roleCount_isRealName(0, 2, 1);
  EXPECT_TRUE(h->titleImageView->isHidden());
  EXPECT_EQ(h->roleImageView->frame().x(), 108);
  EXPECT_EQ(h->isRealNameImageView->frame().x(), 136);
  // An empty nick name hides every badge, whatever the counts.
  h->nickNameLabel->setText("");
  h->refreshTitleImageView_roleCount_isRealName(3, 4, 1);
  EXPECT_TRUE(h->titleImageView->isHidden() && h->roleImageView->isHidden() && h->isRealNameImageView->isHidden());

  auto man = PersonInfoEntity::create();
  // Sex "1" gets three counter buttons: the gift button hides and the rest spread to x 26, 116 and
  // 202, against x 20 for the first of four.
  man->sex = "1";
  man->nick_name = "阿明";
  h->UpdateHeadView_notificationData(man, NotificationEntity::create());
  EXPECT_TRUE(h->giftButton->isHidden());
  EXPECT_EQ(h->commentButton->frame().x(), 26);
  EXPECT_EQ(h->privateMsgButton->frame().x(), 116);
  EXPECT_EQ(h->kissButton->frame().x(), 202);
}

TEST_F(SideMenuTest, ClearingRepliesKeepsTheMarkWhileALikeIsNew) {
  launchSignedIn();
  auto app = delegate;
  auto side = app->mainController()->toolBarButton(MenuBarTagSideMenu);
  auto before = app->navigationController()->viewControllers().size();
  int dismissed = 0;
  // Counts how often kFirstLaunchDismissGuideView is posted; tapping the comment button must post
  // it exactly once.
  pf::NotificationCenter::shared().addObserver(kFirstLaunchDismissGuideView,
                                               [&](const pf::Notification&) { ++dismissed; });
  menu->headerView()->handleCommentButtonAction();
  auto stored = KLMessageData::shared()->notificationData();
  EXPECT_EQ(stored->replyCount, "0");
  EXPECT_EQ(stored->kissCount, "1") << "only the tapped counter is cleared";
  EXPECT_FALSE(menu->headerView()->commentButton->isSelected());
  // The side-menu toolbar button keeps its mark image while a reply, message or like is left; here
  // it is the like.
  EXPECT_TRUE(side->imageForState(pf::ControlState::Normal)) << "the like keeps the mark";
  EXPECT_EQ(app->navigationController()->viewControllers().size(), before + 1);
  auto centre = std::dynamic_pointer_cast<KLMessageViewController>(app->navigationController()->topViewController());
  ASSERT_TRUE(centre);
  // The message centre opens on its replies tab.
  EXPECT_EQ(centre->flagTabSelected(), KLMessageViewController::kTabReplies);
  EXPECT_EQ(dismissed, 1);
}

TEST_F(SideMenuTest, FansRowClearsFollowersAndOpensTheFollowLists) {
  launchSignedIn();
  auto main = delegate->mainController();
  auto c = KLMessageData::shared()->notificationData();
  // Only roses (4) and followers are left. After followers are cleared the mark must be gone, so
  // roses do not count toward it.
  c->replyCount = "0", c->kissCount = "0", c->privateMsgCount = "0", c->notify_rose = "4";
  KLMessageData::shared()->addNotification(c);
  menu->tableView_didSelectRowAtIndexPath(*menu->listView(), pf::IndexPath{0, HomeController::kFansRow});
  EXPECT_EQ(KLMessageData::shared()->notificationData()->followedCount, "0");
  EXPECT_FALSE(main->toolBarButton(MenuBarTagSideMenu)->imageForState(pf::ControlState::Normal))
      << "the mark follows replies, messages and likes only";
  auto bubble = menu->listView()->cellForRowAtIndexPath(pf::IndexPath{0, 4})->viewWithTag(HomeController::kBubbleTag);
  EXPECT_TRUE(bubble->isHidden());
  // Selecting the fans row switches the main screen to the follow tab.
  EXPECT_EQ(main->currentController(), main->controllers()[MainTabFollow]);
}

TEST_F(SideMenuTest, TappingARowSwitchesTheMainScreen) {
  launchSignedIn();
  auto app = delegate;
  run(3);  // the heads-up messages of the launch go away
  // The side-menu card slides in without animation so the row is on screen for the tap.
  app->rootController()->slideCard_animated(CardIdLeft, false);
  auto cell = menu->listView()->cellForRowAtIndexPath(pf::IndexPath{0, MainTabSettings});
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->textLabel()->text(), "设置");
  // The settings row has no count bubble.
  EXPECT_FALSE(cell->viewWithTag(HomeController::kBubbleTag));
  EXPECT_TRUE(app->window()->tapView(cell));
  run(1);
  EXPECT_EQ(app->mainController()->currentController(), app->mainController()->controllers()[MainTabSettings]);
  // Tapping a row switches the main controller, slides back to the main card and leaves the row
  // selected.
  EXPECT_EQ(app->rootController()->currentCardId(), CardIdMain);
  EXPECT_EQ(menu->listView()->indexPathForSelectedRow(), (pf::IndexPath{0, MainTabSettings}));
}

TEST_F(SideMenuTest, RosesLeftAndSignOut) {
  launchSignedIn();
  // A GiftCount of 3 against the 5 left today leaves 2. The later GiftCount of 5 brings the stored
  // count to "0" and deselects the record button.
  pf::NotificationCenter::shared().post("GiftCountChange", nullptr, pf::Value::dict({{"GiftCount", "3"}}));
  EXPECT_EQ(menu->headerView()->giftRecordLabel->text(), "你今日还可以送出2朵玫瑰");
  pf::NotificationCenter::shared().post("GiftCountChange", nullptr, pf::Value::dict({{"GiftCount", "5"}}));
  EXPECT_EQ(menu->personInfo()->rose_can_be_sent, "0");
  EXPECT_FALSE(menu->headerView()->giftRecordButton->isSelected());

  // The header is kept here to check that logout takes it out of the view tree, not only out of
  // the menu.
  auto header = menu->headerView();
  pf::NotificationCenter::shared().post(kSuccesForLogout);
  EXPECT_FALSE(menu->headerView());
  EXPECT_FALSE(header->superview());
  // Cleared so that the count below holds only the requests from the new sign-in: exactly one.
  server.clearRequests();
  pf::NotificationCenter::shared().post(kSuccesForLogin);
  ASSERT_TRUE(menu->headerView());
  settleAll();
  EXPECT_EQ(countOf("/photos/LOGIC/user/get_detail.php"), 1u);
}

TEST_F(SideMenuTest, AvatarTapOpensTheOwnProfile) {
  launchSignedIn();
  auto header = menu->headerView();
  ASSERT_FALSE(header->avartaImageView->gestureRecognizers().empty());
  // The avatar's first recognizer is passed straight to the menu's handler, which selects the
  // profile tab and its row.
  menu->handleTapGes(*header->avartaImageView->gestureRecognizers().front());
  auto main = delegate->mainController();
  EXPECT_EQ(main->currentController(), main->controllers()[MainTabProfile]);
  EXPECT_EQ(menu->listView()->indexPathForSelectedRow(), (pf::IndexPath{0, MainTabProfile}));
}

TEST_F(SideMenuTest, HeaderTileTapsAndTipBubbles) {
  launchSignedIn();
  // A separate header with the menu as both of its delegates; addTapGesClick adds the tile
  // recognizers used below.
  auto head = MyPageFirstHead::initCustomFrame_ida(pf::Rect(0, 0, 264, 160),
                                                   std::static_pointer_cast<MyPageFirstHeadDelegate>(menu));
  head->setPageHeadViewDelegate(std::static_pointer_cast<MyPageHeadViewDelegate>(menu));
  head->addTapGesClick();
  // Counts up to 98 show as they are, 99 and above show as "99+", and "0" or an empty string hide
  // the tip while keeping "0" or "" as its title.
  for (auto [n, text, hidden] : {std::tuple{"5", "5", false}, std::tuple{"98", "98", false},
                                 std::tuple{"99", "99+", false}, std::tuple{"150", "99+", false},
                                 std::tuple{"0", "0", true}, std::tuple{"", "", true}}) {
    head->CommentView->ShowTipNUm(n);
    EXPECT_EQ(head->CommentView->m_RightTip->currentTitle(), text) << n;
    EXPECT_EQ(head->CommentView->m_RightTip->isHidden(), hidden) << n;
  }
  auto before = delegate->navigationController()->viewControllers().size();
  // The followers tile's handler pushes nothing, while the comment tile pushes one controller.
  auto followers = head->AttentionView->gestureRecognizers().front();
  head->handleTapGesture(*followers);
  EXPECT_EQ(delegate->navigationController()->viewControllers().size(), before) << "the followers tile opens nothing";
  head->handleTapGesture(*head->CommentView->gestureRecognizers().front());
  EXPECT_EQ(delegate->navigationController()->viewControllers().size(), before + 1);
}

TEST_F(SideMenuTest, FollowAndProfileUpdateRequests) {
  server.route("*", "/follow", reply(200, R"({"status":0})"));
  server.route("*", "/update", reply(200, R"({"status":0})"));
  launchSignedIn();
  // Success and failure are recorded alike, so the count only shows that each request finished;
  // REQUESTERROR tells the two apart.
  struct Sink : RequestCallback {
    std::vector<pf::Value> got;
    void requestSucces(RequestInfo info) override { got.push_back(info); }
    void requestWrong(RequestInfo info) override { got.push_back(info); }
  };
  auto sink = std::make_shared<Sink>();
  server.clearRequests();
  // Codes other than AddAttenInfo and UpdateUsrInfo send no request and never call back.
  PubFun::RequestMethodDic_Method_Ade(pf::Value::dict({{"url", url("/follow?uid=1")}, {"index", 3}}), "Other", sink);
  PubFun::RequstPostMethod_Method_Ade(pf::Value::dict({{"url", url("/update?uid=1")}}), "Other", sink);
  settle();
  EXPECT_EQ(countOf("/follow") + countOf("/update"), 0u) << "other codes send nothing";
  EXPECT_TRUE(sink->got.empty());

  // With a known code, each call sends one request and hands its fields back: index 3 for the
  // follow and requstType for the update, with code naming which request it was.
  PubFun::RequestMethodDic_Method_Ade(pf::Value::dict({{"url", url("/follow?uid=1")}, {"index", 3}, {"AttenAction", true}}),
                                      "AddAttenInfo", sink);
  PubFun::RequstPostMethod_Method_Ade(
      pf::Value::dict({{"url", url("/update?uid=1")}, {"databody", pf::Bytes{'n', '=', '1'}}, {"requstType", "nick_name"},
                       {"requstValue", "x"}}),
      "UpdateUsrInfo", sink);
  // Waits, up to the given limit, until both callbacks have arrived.
  EXPECT_TRUE(kltest::runUntil([&] { return sink->got.size() == 2; }, 10));
  ASSERT_EQ(sink->got.size(), 2u);
  for (const auto& info : sink->got) {
    EXPECT_TRUE(info["REQUESTERROR"].isNull()) << info["REQUESTERROR"].description();
    if (info["code"].asText() == "AddAttenInfo") EXPECT_EQ(info["index"].asInt(), 3);
    else EXPECT_EQ(info["requstType"].asText(), "nick_name");
  }
  EXPECT_EQ(countOf("/follow"), 1u);
  EXPECT_EQ(countOf("/update"), 1u);

  // Storing nullopt reads back as an empty string, and releasing the value clears it to nullopt.
  PubFun::SetStoreContentSig(std::nullopt);
  EXPECT_EQ(PubFun::GetStoreContentSig(), std::optional<std::string>(""));
  PubFun::SetStoreContentSig("签名");
  EXPECT_EQ(PubFun::GetStoreContentSig(), std::optional<std::string>("签名"));
  PubFun::ReleaseStoreContentSig();
  EXPECT_FALSE(PubFun::GetStoreContentSig());
}

}  // namespace
