// The profile page driven as a user meets it: opened on a navigation controller against the
// fixture server, tapped, its replies held back or broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "detail/ImagesBrowser.h"
#include "gifts/KLGiftReceivedOthersViewController.h"
#include "gifts/KLGiftReceivedViewController.h"
#include "gifts/KLRuleViewController.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "model/ImageDetailEntity.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/notification_center.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/window.h"
#include "profile/MyDetail.h"
#include "profile/PersonalInfoView.h"
#include "profile/PersonalPhotoEntity.h"
#include "profile/ProfileViewController.h"
#include "profile/SingleRelationViewController.h"
#include "tests/support/platform_test.h"
#include "tests/support/reply_gate.h"

namespace {

// Paths the fixture server answers. Each test can replace a route or give it a fault.
constexpr char kDetail[] = "/photos/LOGIC/user/get_detail.php";
constexpr char kWall[] = "/photos/LOGIC/message/get_wall.php";
constexpr char kFollow[] = "/photos/LOGIC/follow/add.php";
constexpr char kUnfollow[] = "/photos/LOGIC/follow/delete.php";
constexpr char kReport[] = "/photos/LOGIC/misc/report.php";

// Builds a wall reply of count photos with mids from, from + 1 and so on, each 300 × 200, with
// extra appended to every item. photos(100, 7) holds mids 100 to 106, so the next page is asked
// with startid "106".
std::string photos(int from, int count, const std::string& extra = "") {
  std::string data;
  for (int i = 0; i < count; ++i)
    data += std::string(i ? "," : "") + R"({"mid":")" + std::to_string(from + i) +
            R"(","uid":"42","image_contsign":")" + std::to_string(from + i) + R"(","width":"300","height":"200")" + extra + "}";
  return R"({"status":0,"return_num":)" + std::to_string(count) + R"(,"data":[)" + data + "]}";
}

// Builds a detail reply for user 42, appending fields after the base keys. Fields may repeat a
// base key such as follower_count, and the tests expect the appended value to be the one shown.
std::string person(const std::string& fields) {
  return R"({"status":0,"desc":"","uid":"42","nick_name":"阿晴","head":"4002","signature":"周末在路上",)"
         R"("follower_count":"128","goddes_count":"3","view_count":"9","followed":"0","pm_enable":"1")" +
         (fields.empty() ? "" : "," + fields) + "}";
}

// The screen's own parameters: those before the ones every request carries (from "uuid" on).
kltest::Pairs profileOwnParameters(const kltest::Pairs& query) {
  // With no "uuid" key, find_if returns end and the whole query is kept.
  auto end = std::find_if(query.begin(), query.end(), [](const auto& p) { return p.first == "uuid"; });
  return {query.begin(), end};
}

class ProfileTest : public apptest::AppTest {
 protected:
  // Signs in as user 7 and caches that user's own info with a following count of 4, which the
  // follow tests expect to become 5. Routes are set before any page opens.
  void SetUp() override {
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    auto cached = PersonInfoEntity::create();
    cached->uid = "7";
    cached->nick_name = "我";
    cached->followingCount = "4";
    LoginManage::instance()->savePersonInfo(cached);
    setDetail(person(""));
    setWall("-1", photos(100, 7));
    // detail and walls are shared with the route handlers, so both the handlers and the setters
    // take the lock.
    server.route("POST", kDetail, [this](const kltest::RecordedRequest&) {
      std::lock_guard<std::mutex> hold(lock);
      return apptest::reply(200, detail);
    });
    server.route("POST", kWall, [this](const kltest::RecordedRequest& r) {
      std::lock_guard<std::mutex> hold(lock);
      // Pages are chosen by startid. An unknown startid gets an empty batch, which is what ends
      // the grid's paging.
      auto at = walls.find(r.queryValue("startid"));
      return apptest::reply(200, at == walls.end() ? R"({"status":0,"return_num":0,"data":[]})" : at->second);
    });
    server.route("POST", kFollow, apptest::reply(200, R"({"status":0})"));
    server.route("POST", kUnfollow, apptest::reply(200, R"({"status":0})"));
    server.route("POST", kReport, apptest::reply(200, R"({"status":0})"));
    makeWindow();
    // A plain root controller lies under each profile, so the tests can push and pop the profile.
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    run(0);
  }
  void TearDown() override {
    // Leaves no alert or sheet for the next test, whose sheet() looks only at the last visible
    // one.
    pf::AlertView::dismissAll();
    pf::ActionSheet::dismissAll();
    // The observer's handler captures this, so it must be gone before the fixture is.
    if (followToken) pf::NotificationCenter::shared().removeObserver(followToken);
    AppTest::TearDown();
  }
  // Opens another user's page with that many followers, keeping each "NotificationFollow" posted.
  std::shared_ptr<ProfileViewController> openToFollow(const std::string& followers) {
    setDetail(person(R"("follower_count":")" + followers + "\""));
    auto profile = open("42", ProfileTypeOther);
    // Observes only after the page has opened, so notices collect only what the test itself
    // triggers.
    followToken = pf::NotificationCenter::shared().addObserver(
        ProfileViewController::kNotificationFollow, [this](const pf::Notification& n) { notices.push_back(n.userInfo); });
    return profile;
  }
  // One follow of a user who had no followers: followed, counted and told once.
  void expectFollowedOnce(ProfileViewController& profile) {
    // Followers go from 0 to 1, and the cached following count from the 4 set in SetUp to 5.
    EXPECT_TRUE(profile.isFollowed());
    EXPECT_EQ(profile.personInfoEntity()->followed, "1");
    EXPECT_EQ(profile.personalInfoView()->followerBtn->currentTitle(), "1");
    EXPECT_EQ(LoginManage::instance()->getPersonInfo()->followingCount, "5");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].get("IsFollowed").asBool());
    EXPECT_EQ(notices[0].get("FollowedUid").asText(), "42");
  }
  void setDetail(std::string body) {
    std::lock_guard<std::mutex> hold(lock);
    detail = std::move(body);
  }
  void setWall(const std::string& start, std::string body) {
    std::lock_guard<std::mutex> hold(lock);
    walls[start] = std::move(body);
  }
  std::shared_ptr<ProfileViewController> open(const std::string& uid, int type) {
    auto profile = ProfileViewController::init();
    profile->setUid(uid);
    profile->setProfileType(type);
    nav->pushViewController(profile, true);
    // Waits out the push animation, then settle() lets the first detail and wall replies land.
    run(pf::NavigationController::kTransitionDuration);
    settle();
    return profile;
  }
  // Asks the person info again and waits for the header to take it.
  void reload(ProfileViewController& profile, std::string body) {
    setDetail(std::move(body));
    // Asks the person info again and waits until the new reply has reached the header.
    profile.refreshProfile();
    settle();
  }
  static std::shared_ptr<pf::ActionSheet> sheet() {
    auto all = pf::ActionSheet::visibleSheets();
    return all.empty() ? nullptr : all.back();
  }
  std::shared_ptr<pf::ViewController> top() const { return nav->topViewController(); }

  std::mutex lock;
  std::string detail;
  std::map<std::string, std::string> walls;
  std::shared_ptr<KLNavigationController> nav;
  std::vector<pf::Value> notices;
  pf::ObserverToken followToken = 0;
};

TEST_F(ProfileTest, AnotherUsersPageAsksForItsUserAndPhotosAndOffersFollowAndReport) {
  setDetail(person(R"("prompt1":"魅力四射")"));
  auto profile = open("42", ProfileTypeOther);
  // uid is the signed-in user and tuid the page's user.
  auto info = requestsTo(kDetail).at(0);
  EXPECT_EQ(info.queryValue("uid"), "7");
  EXPECT_EQ(info.queryValue("tuid"), "42");
  auto wall = requestsTo(kWall).at(0);
  // The first wall ask starts at "-1" and asks 40 photos of this user.
  EXPECT_EQ(wall.queryValue("reqtype"), "private");
  EXPECT_EQ(wall.queryValue("uid"), "42");
  EXPECT_EQ(wall.queryValue("startid"), "-1");
  EXPECT_EQ(wall.queryValue("reqno"), "40");
  auto& panel = *profile->personalInfoView();
  EXPECT_EQ(panel.nicknameLabel->text(), "阿晴");
  EXPECT_EQ(profile->title(), "阿晴");
  EXPECT_FALSE(panel.followBtn->isHidden());
  EXPECT_TRUE(panel.detailBtn->isHidden());
  EXPECT_FALSE(panel.privateMsgBtn->isHidden());
  EXPECT_TRUE(panel.giftRecordBtn->isHidden());
  // The other-page panel height; the own page's is checked in the next test.
  EXPECT_DOUBLE_EQ(panel.frame().height(), 430);
  EXPECT_TRUE(profile->navigationItem().rightBarButtonItem()) << "the report button";
  ASSERT_TRUE(profile->btnTips());
  EXPECT_FALSE(profile->btnTips()->isHidden());
  // 4 × 10 + 35 from the character-counted prompt.
  EXPECT_DOUBLE_EQ(profile->btnTips()->frame().width(), 75) << "four characters";
  EXPECT_EQ(profile->listData().size(), 7u);
  // Three photos per row: seven photos give 3 rows.
  EXPECT_EQ(profile->listView()->numberOfRowsInSection(0), 3);
  window->layoutIfNeeded();
  kltest::keepSnapshot("profile_other.png", window->snapshot(2.0)->encodePNG());

  // A second appearance asks the person info again but not the photos.
  nav->pushViewController(pf::ViewController::create(), false);
  nav->popViewControllerAnimated(false);
  settle();
  EXPECT_EQ(requestsTo(kDetail).size(), 2u);
  int firstBatches = 0;
  for (const auto& r : requestsTo(kWall)) firstBatches += r.queryValue("startid") == "-1";
  EXPECT_EQ(firstBatches, 1);
}

TEST_F(ProfileTest, TheOwnPageShowsTheCachedProfileAndFollowsNoticesThatOthersIgnore) {
  // The prompt here must not show, because the own page never shows the bubble.
  setDetail(person(R"("uid":"7","nick_name":"我","prompt1":"不该出现")"));
  auto own = open("7", ProfileTypeOwn);
  auto other = open("42", ProfileTypeOther);
  auto& panel = *own->personalInfoView();
  EXPECT_TRUE(panel.followBtn->isHidden());
  EXPECT_FALSE(panel.detailBtn->isHidden());
  EXPECT_FALSE(panel.giftRecordBtn->isHidden());
  EXPECT_DOUBLE_EQ(panel.frame().height(), 453);
  EXPECT_TRUE(!own->btnTips() || own->btnTips()->isHidden());
  EXPECT_FALSE(own->navigationItem().rightBarButtonItem());

  // A follow elsewhere: the own page reloads from the cache; another user's page does not.
  auto cached = LoginManage::instance()->getPersonInfo();
  cached->followingCount = "12";
  LoginManage::instance()->savePersonInfo(cached);
  pf::NotificationCenter::shared().post(ProfileViewController::kNotificationFollow, nullptr,
                                        pf::Value::dict({{"IsFollowed", true}, {"FollowedUid", "9"}}));
  EXPECT_EQ(panel.followingBtn->currentTitle(), "12");
  // The other page keeps the count from its own detail reply.
  EXPECT_EQ(other->personalInfoView()->followingBtn->currentTitle(), "3");
  // Roses given: subtracted, never below 0.
  own->personInfoEntity()->rose_can_be_sent = "5";
  // 5 - 2 leaves 3, and the next 9 would go below zero, so it stops at 0.
  pf::NotificationCenter::shared().post("GiftCountChange", nullptr, pf::Value::dict({{"GiftCount", "2"}}));
  EXPECT_EQ(own->personInfoEntity()->rose_can_be_sent, "3");
  pf::NotificationCenter::shared().post("GiftCountChange", nullptr, pf::Value::dict({{"GiftCount", "9"}}));
  EXPECT_EQ(own->personInfoEntity()->rose_can_be_sent, "0");
  // The other page ignores the gift notice and keeps the entity's default.
  EXPECT_EQ(other->personInfoEntity()->rose_can_be_sent, "0") << "untouched default";
  nav->popViewControllerAnimated(false);
  run(0);
  window->layoutIfNeeded();
  kltest::keepSnapshot("profile_own.png", window->snapshot(2.0)->encodePNG());
}

TEST_F(ProfileTest, HeaderCountsPanelsAndBadgesFollowTheProfile) {
  auto profile = open("42", ProfileTypeOther);
  auto& p = *profile->personalInfoView();
  struct Count {
    const char* followers;
    const char* shown;
  } counts[] = {{"9999", "9999"}, {"10000", "1万"}, {"25000", "2万"}, {"0", "0"}};
  for (const auto& c : counts) {
    reload(*profile, person(std::string(R"("follower_count":")") + c.followers + "\""));
    EXPECT_EQ(p.followerBtn->currentTitle(), c.shown) << c.followers;
  }
  // A man: wealth and fans panels, never gifts, stars or anchors.
  reload(*profile, person(R"("sex":"1","gift_enable":"1","gfdiamond_enabled":"1","anchor_role":"3","contribution_level":"12")"));
  EXPECT_FALSE(p.wealthRankBtn->isHidden());
  EXPECT_FALSE(p.fansRankIvBtn->isHidden());
  for (const auto& v : {p.giftBtn, p.starRankBtn, p.anchorRankBtn}) EXPECT_TRUE(v->isHidden());
  EXPECT_TRUE(p.diamondLabel->isHidden());
  EXPECT_DOUBLE_EQ(p.fansRankIvBtn->frame().x(), 64) << "a two-digit level takes the wide badge";
  EXPECT_DOUBLE_EQ(p.fansRankIvBtn->frame().width(), 29);
  // A woman with gifts: her gift button sits after the private-message button.
  reload(*profile, person(R"("sex":"0","gift_enable":"1","gfdiamond_enabled":"1","received_rose":"17","credit_level":"4","anchor_role":"2","anchor_title":"新星")"));
  EXPECT_TRUE(p.wealthRankBtn->isHidden());
  EXPECT_FALSE(p.starRankBtn->isHidden());
  EXPECT_FALSE(p.anchorRankBtn->isHidden());
  EXPECT_EQ(p.anchorTitleLabel->text(), "主播头衔:新星");
  EXPECT_EQ(p.giftBtn->currentTitle(), "送礼物");
  EXPECT_DOUBLE_EQ(p.giftBtn->frame().x(), 140);
  EXPECT_EQ(p.giftLabel->text(), "17");
  EXPECT_FALSE(p.diamondLabel->isHidden());
  // Level 4 is one digit, so the narrow badge.
  EXPECT_DOUBLE_EQ(p.starRankIvBtn->frame().width(), 24);
  // Shown because the sex flag is false and the anchor role is above 0.
  EXPECT_FALSE(profile->anchorImageView()->isHidden());
  // A film star without an anchor role: the plain badge instead of the popularity panel.
  reload(*profile, person(R"("sex":"0","anchor_role":"0","role":"2")"));
  EXPECT_FALSE(p.movieStarBtn->isHidden());
  EXPECT_TRUE(p.starRankBtn->isHidden());
  EXPECT_TRUE(p.anchorRankBtn->isHidden());
  // Title 2 and real name only: packed from the first slot after the nickname.
  reload(*profile, person(R"("title":"2","is_realname":"1","role":"0","sex":"1")"));
  const double w = pf::measureText("阿晴", pf::Font::boldSystem(15), {0, 0}).width;
  const double x = p.nicknameLabel->frame().x();
  EXPECT_FALSE(profile->titleImageView()->isHidden());
  EXPECT_TRUE(profile->roleImageView()->isHidden());
  // Offsets are measured from the nickname label's x plus the measured text width.
  EXPECT_DOUBLE_EQ(profile->titleImageView()->frame().x(), x + w + 10);
  EXPECT_DOUBLE_EQ(profile->isRealNameImageView()->frame().x(), x + w + 31);
  EXPECT_DOUBLE_EQ(profile->isRealNameImageView()->frame().y(), p.nicknameLabel->frame().y() + 1);
}

TEST_F(ProfileTest, TheLiveRoomBannerFollowsTheAnchorAndGoesWhenItNoLongerApplies) {
  // Both the video and chat-room conditions hold; the video banner wins.
  setDetail(person(R"("is_video_anchor":"1","video_online":"1","cur_online":"58","limit":"200",)"
                   R"("is_anchor":"1","chat_room_enble":"1","online":"1","prompt1":"第一句")"));
  auto profile = open("42", ProfileTypeOther);
  ASSERT_TRUE(profile->bannerView());
  EXPECT_EQ(profile->bannerTitle()->text(), "主人正在视频直播");
  EXPECT_EQ(profile->bannerCount()->text(), "58/200在线");
  EXPECT_DOUBLE_EQ(profile->personalInfoView()->frame().y(), 65);
  // The other page's 430 panel plus the 65 the banner adds.
  EXPECT_DOUBLE_EQ(profile->headerView()->frame().height(), 430 + 65);
  // Only the chat-room condition holds now. 25000 viewers show as 2 units of 10000.
  reload(*profile, person(R"("is_anchor":"1","chat_room_enble":"1","online":"0","total_online":"25000","prompt1":"第二句")"));
  EXPECT_EQ(profile->bannerTitle()->text(), "主播不在线");
  EXPECT_EQ(profile->bannerCount()->text(), "2万人观看");
  EXPECT_EQ(profile->btnTips()->currentTitle(), "第二句") << "the bubble shows the latest prompt";
  // No longer an anchor: the banner goes and the panel moves back up.
  reload(*profile, person(""));
  EXPECT_FALSE(profile->bannerView()->superview());
  EXPECT_DOUBLE_EQ(profile->personalInfoView()->frame().y(), 0);
  EXPECT_DOUBLE_EQ(profile->headerView()->frame().height(), 430);
  // The banner's button opens the anchor's room, which reports back on leaving.
  reload(*profile, person(R"("is_anchor":"1","chat_room_enble":"1","online":"1")"));
  ASSERT_TRUE(window->tapView(profile->bannerButton()));
  run(pf::NavigationController::kTransitionDuration);
  auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(top());
  ASSERT_TRUE(room);
  EXPECT_EQ(room->anchorEntity()->uid, "42");
  EXPECT_TRUE(room->anchorEntity()->isOnline);
  room->anchorEntity()->isOnline = false;
  // The room reports the changed status through its delegate, which updates the banner.
  room->delegate()->updateOnlineStatus(room->anchorEntity());
  EXPECT_EQ(profile->bannerTitle()->text(), "主播不在线");
}

TEST_F(ProfileTest, TheGridCropsShowsBadgesAndRowsAndPagesUntilAnEmptyBatch) {
  // Forty photos, each with a voice length and a district, fill the grid's first page and leave
  // more to ask.
  setWall("-1", photos(100, 40, R"(,"voice_dur":"12","district":"杭州")"));
  auto profile = open("42", ProfileTypeOther);
  ASSERT_EQ(profile->listData().size(), 40u);
  EXPECT_TRUE(profile->hasMorePhotos());
  auto cell = std::dynamic_pointer_cast<MainPageCell>(profile->listView()->dataSource()->tableView_cellForRowAtIndexPath(
      *profile->listView(), {0, 0}));
  ASSERT_TRUE(cell);
  // Tag 100 is the voice badge showing the length with a trailing quote, and tag 101 shows when a
  // district is given.
  auto badge = std::dynamic_pointer_cast<pf::Button>(cell->btnFirst()->viewWithTag(100));
  EXPECT_FALSE(badge->isHidden());
  EXPECT_EQ(badge->currentTitle(), "12\"");
  EXPECT_FALSE(cell->btnFirst()->viewWithTag(101)->isHidden());
  settle();
  bool cropAsked = false;
  for (const auto& r : server.requests())
    cropAsked |= r.target.find("cut_x=50.000000&cut_y=0.000000&cut_w=200.000000&cut_h=200.000000") != std::string::npos;
  EXPECT_TRUE(cropAsked) << "300 x 200 is cut to its centred square";

  // A late row asks for the next batch after the last photo held.
  setWall("139", photos(200, 5));
  // Row 12 of the 14 rows that 40 photos fill counts as late enough to ask for more.
  profile->tableView_willDisplayCell_forRowAtIndexPath(*profile->listView(), *cell, {0, 12});
  ASSERT_TRUE(waitForRequests(kWall, 2));
  settle();
  EXPECT_EQ(requestsTo(kWall).at(1).queryValue("startid"), "139");
  EXPECT_EQ(profile->listData().size(), 45u);
  // An empty batch ends the grid's paging and keeps the list.
  profile->tableView_willDisplayCell_forRowAtIndexPath(*profile->listView(), *cell, {0, 14});
  ASSERT_TRUE(waitForRequests(kWall, 3));
  settle();
  EXPECT_FALSE(profile->hasMorePhotos());
  EXPECT_EQ(profile->listData().size(), 45u);
  // After an empty batch, showing a late row sends nothing.
  profile->tableView_willDisplayCell_forRowAtIndexPath(*profile->listView(), *cell, {0, 14});
  settle();
  EXPECT_EQ(requestsTo(kWall).size(), 3u);

  // Seven photos: three rows, the last with one photo; no voice badge for "0".
  setWall("-1", photos(100, 7, R"(,"voice_dur":"0")"));
  // The flag makes the next appearance reload the first page from "-1".
  profile->setIsNeedRefreshData(true);
  nav->pushViewController(pf::ViewController::create(), false);
  nav->popViewControllerAnimated(false);
  settle();
  ASSERT_EQ(profile->listData().size(), 7u);
  EXPECT_EQ(profile->listView()->numberOfRowsInSection(0), 3);
  cell = std::dynamic_pointer_cast<MainPageCell>(
      profile->listView()->dataSource()->tableView_cellForRowAtIndexPath(*profile->listView(), {0, 2}));
  EXPECT_FALSE(cell->btnFirst()->isHidden());
  EXPECT_TRUE(cell->btnSecond()->isHidden());
  // Row 2 holds only the seventh photo: the second slot is hidden and the third disabled.
  EXPECT_FALSE(cell->btnThird()->isEnabled());
  EXPECT_TRUE(cell->btnFirst()->viewWithTag(100)->isHidden());
  EXPECT_TRUE(cell->btnFirst()->viewWithTag(101)->isHidden()) << "no place, no strip";
  const auto pushed = nav->viewControllers().size();
  // Row 2, index 1 is the eighth position, but only seven photos are held.
  profile->clickAction_withIndex(*cell, 1);
  EXPECT_EQ(nav->viewControllers().size(), pushed) << "past the end of the list";
}

TEST_F(ProfileTest, FaultsKeepTheShownProfileAndThePhotoPaging) {
  // Seven photos and ten more fill enough rows that showing the first ones asks for no more.
  setWall("106", photos(200, 10));
  auto profile = open("42", ProfileTypeOther);
  ASSERT_EQ(profile->personalInfoView()->nicknameLabel->text(), "阿晴");
  ASSERT_EQ(profile->listData().size(), 17u);
  ASSERT_TRUE(profile->hasMorePhotos());
  struct Case {
    const char* name;
    kltest::Fault fault;
    std::string body;
  } cases[] = {
      {"refusal", {}, R"({"status":-3,"desc":"稍后再试"})"},
      {"not JSON", {}, "<html>busy</html>"},
      {"server error", kltest::Fault{.status500 = true}, ""},
      {"cut off", kltest::Fault{.truncate = true}, ""},
      {"dropped", kltest::Fault{.drop = true}, ""},
  };
  // Each case breaks the detail reply and then the wall reply the same way, and checks that both
  // leave the page as it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.body.empty()) setDetail(c.body);
    else setDetail(person(R"("nick_name":"坏的")"));
    server.fault("POST", kDetail, c.fault);
    profile->refreshProfile();
    settle();
    EXPECT_EQ(profile->personalInfoView()->nicknameLabel->text(), "阿晴");
    server.fault("POST", kDetail, {});

    // For transport faults the wall body is valid photos, so only the fault can stop them from
    // landing.
    setWall("209", c.body.empty() ? photos(300, 3) : c.body);
    server.fault("POST", kWall, c.fault);
    profile->requestMoreImages();
    settle();
    EXPECT_EQ(profile->listData().size(), 17u);
    EXPECT_TRUE(profile->hasMorePhotos()) << "paging stays possible";
    EXPECT_FALSE(profile->requesting());
    EXPECT_FALSE(profile->footerSpinner()->isAnimating());
    server.fault("POST", kWall, {});
    // Clears any message left by the failure before the next case.
    pf::Hud::hideAllInView(window, false);
  }
}

TEST_F(ProfileTest, FollowAndUnfollowCountAndTellTheAppOnlyWhenSignedIn) {
  auto profile = openToFollow("0");
  auto& p = *profile->personalInfoView();
  ASSERT_TRUE(window->tapView(p.followBtn));
  ASSERT_TRUE(waitForRequests(kFollow, 1));
  settle();
  auto sent = requestsTo(kFollow).at(0);
  // uid is the signed-in user and tuid the page's user.
  EXPECT_EQ(sent.queryValue("uid"), "7");
  EXPECT_EQ(sent.queryValue("tuid"), "42");
  expectFollowedOnce(*profile);

  // Unfollowing asks first; 取消 sends nothing.
  ASSERT_TRUE(window->tapView(p.followBtn));
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->title(), "真的要取消关注TA吗?");
  EXPECT_EQ(sheet()->actionSheetStyle(), pf::ActionSheetStyle::BlackTranslucent);
  // Cancel must send no unfollow request.
  sheet()->tapButtonAtIndex(sheet()->cancelButtonIndex());
  run(pf::ActionSheet::kDuration);
  settle();
  EXPECT_TRUE(requestsTo(kUnfollow).empty());
  // A cache older than the server's: the following count stops at 0.
  auto cached = LoginManage::instance()->getPersonInfo();
  // Both counts are 0 before the unfollow, so both would go below zero; the page keeps them at 0.
  cached->followingCount = "0";
  LoginManage::instance()->savePersonInfo(cached);
  profile->personInfoEntity()->followedcount = "0";
  ASSERT_TRUE(window->tapView(p.followBtn));
  sheet()->tapButtonAtIndex(0);
  ASSERT_TRUE(waitForRequests(kUnfollow, 1));
  settle();
  EXPECT_FALSE(profile->isFollowed());
  EXPECT_EQ(p.followerBtn->currentTitle(), "0");
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->followingCount, "0");
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_FALSE(notices[1].get("IsFollowed").asBool());

  // Signed in elsewhere: the alert, whose 确定 starts the sign-in.
  server.route("POST", kFollow, apptest::reply(200, R"({"status":-5,"desc":""})"));
  ASSERT_TRUE(window->tapView(p.followBtn));
  ASSERT_TRUE(waitForRequests(kFollow, 2));
  settle();
  auto alerts = pf::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "操作失败，该帐号已在别处登录，如需继续，请重新登录");
  const int before = LoginManage::instance()->loginRequests();
  // Button 1 on the alert asks for a sign-in once.
  alerts[0]->tapButtonAtIndex(1);
  EXPECT_EQ(LoginManage::instance()->loginRequests(), before + 1);
  EXPECT_EQ(notices.size(), 2u);
  pf::AlertView::dismissAll();

  // Signed out: sign in first, send nothing.
  LoginManage::instance()->clearSession();
  const int asked = LoginManage::instance()->loginRequests();
  ASSERT_TRUE(window->tapView(p.followBtn));
  settle();
  EXPECT_EQ(requestsTo(kFollow).size(), 2u);
  EXPECT_EQ(LoginManage::instance()->loginRequests(), asked + 1);
}

// Two quick taps send two follows; each answer sets the state its request asked for, so the page
// ends followed, as the server holds it, and counts and tells the follow once.
TEST_F(ProfileTest, TwoQuickFollowTapsEndFollowedAndCountOnce) {
  auto profile = openToFollow("0");
  kltest::ReplyGate gate;
  // The gate holds each follow reply until it is opened, so both taps are sent before either
  // answer arrives.
  server.route("POST", kFollow, gate.holding(apptest::reply(200, R"({"status":0})")));
  auto& p = *profile->personalInfoView();
  ASSERT_TRUE(window->tapView(p.followBtn));
  ASSERT_TRUE(window->tapView(p.followBtn));
  ASSERT_TRUE(gate.waitForHeld(2));
  gate.open();
  settle();
  expectFollowedOnce(*profile);
}

TEST_F(ProfileTest, ReportingAsksTwiceAndSendsTheUserInOrder) {
  auto profile = open("42", ProfileTypeOther);
  // The first sheet offers the report; the second asks to confirm, with the report as its
  // destructive button.
  profile->rightButtonItemClick(nullptr);
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->buttonTitleAtIndex(0), "举报该用户");
  sheet()->tapButtonAtIndex(0);
  run(pf::ActionSheet::kDuration);
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->title(), "是否举报该用户");
  EXPECT_EQ(sheet()->destructiveButtonIndex(), 0);
  sheet()->tapButtonAtIndex(0);
  ASSERT_TRUE(waitForRequests(kReport, 1));
  settle();
  const std::string target = requestsTo(kReport).at(0).target;
  // The parameters go in the order type, uid, tid.
  EXPECT_NE(target.find("report.php?type=user&uid=7&tid=42"), std::string::npos) << target;
  EXPECT_EQ(hudText(), "举报成功，我们会尽快处理");

  // Signed out, both sheets still show, but the confirm asks for a sign-in instead of sending.
  LoginManage::instance()->clearSession();
  const int asked = LoginManage::instance()->loginRequests();
  profile->rightButtonItemClick(nullptr);
  sheet()->tapButtonAtIndex(0);
  run(pf::ActionSheet::kDuration);
  sheet()->tapButtonAtIndex(0);
  settle();
  EXPECT_EQ(requestsTo(kReport).size(), 1u);
  EXPECT_EQ(LoginManage::instance()->loginRequests(), asked + 1);
}

// Ids come from the server and the session: whatever they hold, each reaches it as its own value.
TEST_F(ProfileTest, AReportCarriesOddIdsAsValuesOfTheirOwn) {
  const struct {
    const char* me;
    const char* them;
  } cases[] = {{"7", "1&x=2"}, {"7", "4#2"}, {"7", "a b"}, {"7", "阿晴"}, {"7", "50%41"}, {"7", "a+b"},
               {"7&tid=9", "42"}};
  for (const auto& c : cases) {
    LoginManage::instance()->setSession(c.me, "me", "tok", "tolvan");
    server.clearRequests();
    auto profile = open(c.them, ProfileTypeOther);
    profile->rightButtonItemClick(nullptr);
    ASSERT_TRUE(sheet()) << c.them;
    sheet()->tapButtonAtIndex(0);
    run(pf::ActionSheet::kDuration);
    ASSERT_TRUE(sheet()) << c.them;
    sheet()->tapButtonAtIndex(0);
    ASSERT_TRUE(waitForRequests(kReport, 1)) << c.them;
    settle();
    const auto sent = requestsTo(kReport).at(0);
    // Comparing the whole parameter list also catches an id that splits into extra parameters.
    EXPECT_EQ(profileOwnParameters(sent.query), (kltest::Pairs{{"type", "user"}, {"uid", c.me}, {"tid", c.them}})) << sent.target;
    EXPECT_EQ(hudText(), "举报成功，我们会尽快处理") << c.them;
    nav->popViewControllerAnimated(false);
    run(pf::ActionSheet::kDuration);
  }
}

TEST_F(ProfileTest, ThePagerGetsMorePhotosAndAnAnswerWhenItsAskIsDropped) {
  // Seventeen photos: enough rows that the grid itself asks for no more.
  setWall("106", photos(200, 10));
  auto profile = open("42", ProfileTypeOther);
  ASSERT_EQ(profile->listData().size(), 17u);
  auto cell = std::dynamic_pointer_cast<MainPageCell>(
      profile->listView()->dataSource()->tableView_cellForRowAtIndexPath(*profile->listView(), {0, 1}));
  // Row 1, index 2 is position 1 × 3 + 2 = 5, so the pager opens on page 5, mid 105.
  profile->clickAction_withIndex(*cell, 2);
  run(pf::NavigationController::kTransitionDuration);
  auto pager = std::dynamic_pointer_cast<ImagesBrowser>(top());
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->flagFrom(), 4);
  EXPECT_EQ(pager->currentPageIndex(), 5);
  ASSERT_EQ(pager->datasource().size(), 17u);
  EXPECT_EQ(pager->datasource()[5]->mid, "105");
  // The pager's items carry the page user's nickname and head id from the detail reply.
  EXPECT_EQ(pager->datasource()[5]->nickname, "阿晴");
  EXPECT_EQ(pager->datasource()[5]->portraitId, "4002");
  settle();
  // The pager asks while the grid's own request runs: it is told the ask failed.
  kltest::ReplyGate gate;
  auto held = gate.holding(apptest::reply(200, photos(300, 3)));
  // The 209 ask is held by the gate, 302 answers two more photos, and anything else gets an empty
  // batch.
  server.route("POST", kWall, [&, held](const kltest::RecordedRequest& r) {
    if (r.queryValue("startid") == "209") return held(r);
    if (r.queryValue("startid") == "302") return apptest::reply(200, photos(400, 2));
    return apptest::reply(200, R"({"status":0,"return_num":0,"data":[]})");
  });
  profile->requestPhotos(true);
  ASSERT_TRUE(gate.waitForHeld(1));
  // The pager asks for more while the grid's own request is held; it must get an answer rather
  // than keep waiting.
  pager->showPage(14);
  settle(0.2);
  EXPECT_FALSE(pager->isWaitingForMore()) << "the dropped ask was answered";
  gate.open();
  settle();
  // The held 3 photos land once the gate opens: 17 + 3 = 20.
  EXPECT_EQ(profile->listData().size(), 20u);
  // Asked when nothing runs: the pages are rebuilt from the longer list.
  pager->showPage(16);
  settle();
  EXPECT_FALSE(pager->isWaitingForMore());
  EXPECT_EQ(profile->listData().size(), 22u);
  EXPECT_EQ(pager->datasource().size(), 22u);
  // Closing on page 5 scrolls the grid to row 1.
  profile->refreshTableCellIndex(5);
  auto visible = profile->listView()->indexPathsForVisibleRows();
  ASSERT_FALSE(visible.empty());
  EXPECT_EQ(visible.front().row, 1);
}

TEST_F(ProfileTest, ButtonsOpenTheirScreens) {
  // The gift flags make the gift button visible, so it can be tapped.
  setDetail(person(R"("sex":"0","gift_enable":"1","gfdiamond_enabled":"1")"));
  auto profile = open("42", ProfileTypeOther);
  auto& p = *profile->personalInfoView();
  // Taps a view, returns the controller it pushed, and pops back to the profile so the next tap
  // starts from it.
  auto tapAndTop = [&](const std::shared_ptr<pf::View>& v) {
    EXPECT_TRUE(window->tapView(v));
    run(pf::NavigationController::kTransitionDuration);
    auto shown = top();
    nav->popToViewController(profile, false);
    settle();
    return shown;
  };
  auto others = std::dynamic_pointer_cast<KLGiftReceivedOthersViewController>(tapAndTop(p.giftBtn));
  ASSERT_TRUE(others);
  EXPECT_EQ(others->type(), 5);
  EXPECT_TRUE(others->diamondEnable());
  EXPECT_EQ(others->uid(), "42");
  auto rule = std::dynamic_pointer_cast<KLRuleViewController>(tapAndTop(p.starRankBtn));
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->type(), 1);
  auto detail = std::dynamic_pointer_cast<MyDetail>(tapAndTop(profile->headerImageView()));
  ASSERT_TRUE(detail);
  EXPECT_FALSE(detail->isModify());
  auto chat = std::dynamic_pointer_cast<KLPrivateMsgDetailViewController>(tapAndTop(p.privateMsgBtn));
  ASSERT_TRUE(chat);
  auto list = std::dynamic_pointer_cast<SingleRelationViewController>(tapAndTop(p.followerBtn));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->relationType(), 1);
  EXPECT_EQ(list->uid(), "42");

  // Another user's page that shows the signed-in user opens the own gift page, whatever its type.
  auto mine = open("7", ProfileTypeOther);
  auto received = std::dynamic_pointer_cast<KLGiftReceivedViewController>(tapAndTop(mine->personalInfoView()->giftBtn));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->type(), 0);
  EXPECT_EQ(received->uid(), "7");
}

TEST(PersonalPhotoEntityTest, MissingKeysKeepTheDefaults) {
  // Missing keys read "0", and a numeric width comes back as its text.
  auto photo = PersonalPhotoEntity::generateEntityWith(pf::Value::dict({{"mid", "88"}, {"width", 640}}));
  EXPECT_EQ(photo->mid, "88");
  EXPECT_EQ(photo->width, "640");
  EXPECT_EQ(photo->height, "0");
  EXPECT_EQ(photo->uid, "0");
  EXPECT_EQ(photo->voiceDur, "0");
  EXPECT_EQ(photo->voting, "0");
}

}  // namespace
