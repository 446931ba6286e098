// The picture detail page as a user meets it, against the fixture server: what it asks for and in
// which order, the detail fields, the reply-status rules, the visitors strip, and the comments
// merged by rid with their paging.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLLoadingMoreView.h"
#include "app/KLNavigationController.h"
#include "common/KLConstants.h"
#include "common/KLCommon.h"
#include "detail/ImagesBrowser.h"
#include "detail/KLEmojiView.h"
#include "detail/KLImageCommentCell.h"
#include "detail/KLImageReplyViewController.h"
#include "detail/KLVisitorViewController.h"
#include "profile/ProfileViewController.h"
#include "platform/gfx/text.h"
#include "platform/ui/image_view.h"
#include "platform/ui/action_sheet.h"
#include "detail/KLPictureInfoBarView.h"
#include "model/ImageDetailEntity.h"
#include "model/KLImageReplyEntity.h"
#include "net/HTTPConnection.h"
#include "platform/net/request_queue.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/text_view.h"
#include "platform/core/clock.h"
#include "platform/core/notification_center.h"
#include "messages/KLCommentBarView.h"
#include "tests/support/reply_gate.h"

namespace {

using apptest::reply;

constexpr char kReplyPath[] = "/photos/LOGIC/reply/get.php";
constexpr char kDetailPath[] = "/photos/LOGIC/message/get_detail.php";
constexpr char kVisitorPath[] = "/photos/LOGIC/visitor/get.php";
constexpr char kCountPath[] = "/photos/LOGIC/gift/get_remain.php";

std::string comment(const std::string& rid, const std::string& role = "0") {
  return R"({"rid":")" + rid + R"(","uid":"98765432)" + rid + R"(","role":")" + role +
         R"(","content":"好看[微笑])" + rid + R"(","nick_name":"小)" + rid + R"(","create_time":"2013-12-13 10:00:00"})";
}
std::string commentsPage(const std::vector<std::string>& rids, int returnNum = -1) {
  std::string rows;
  for (const auto& r : rids) rows += (rows.empty() ? "" : ",") + comment(r);
  return R"({"status":0,"return_num":")" + std::to_string(returnNum < 0 ? static_cast<int>(rids.size()) : returnNum) +
         R"(","data":[)" + rows + "]}";
}
std::vector<std::string> ridRange(long long first, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(std::to_string(first - i));
  return out;
}
std::string visitors(int n) {
  std::string rows;
  for (int i = 0; i < n; ++i)
    rows += std::string(i ? "," : "") + R"({"uid":"9876543210)" + std::to_string(i) + R"(","nick_name":"v","head":"h"})";
  return R"({"status":0,"data":[)" + rows + "]}";
}
constexpr char kDetail[] =
    R"({"status":"0","desc":"","kiss_count":"25000","reply_count":"3","view_count":"88","msg_create_time":"1386900000",)"
    R"("owner_head":"oh","owner_nick_name":"小鹿","owner_uid":"4294967301","district":"北京","gift_enable":"1",)"
    R"("content":"今天","voice_dur":"7","voice_contsign":"v9"})";

class ImageReplyTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    // One request at a time, so the server sees them in the order the page sent them.
    HTTPConnection::sharedInstance()->COMMONQueue()->setMaxConcurrent(1);
    server.route("*", kReplyPath, [this](const kltest::RecordedRequest& r) {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = pages.find(r.queryValue("startid"));
      return reply(200, it == pages.end() ? R"({"status":0,"return_num":"0","data":[]})" : it->second);
    });
    server.route("*", kDetailPath, [this](const kltest::RecordedRequest&) {
      std::lock_guard<std::mutex> lock(mutex);
      return reply(200, detail);
    });
    server.route("*", kVisitorPath, [this](const kltest::RecordedRequest&) {
      std::lock_guard<std::mutex> lock(mutex);
      return reply(200, visitorBody);
    });
    server.route("*", kCountPath, reply(200, R"({"status":0,"remain":"3"})"));
    makeWindow();
  }
  void setPage(const std::string& startid, std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    pages[startid] = std::move(body);
  }
  std::shared_ptr<KLImageReplyViewController> openPage(const std::string& height = "400",
                                                       const std::string& width = "300", int flagFrom = 2) {
    auto e = ImageDetailEntity::create();
    e->mid = "m5";
    e->uid = "100";
    e->width = width;
    e->height = height;
    e->pictureId = "p5";
    auto page = KLImageReplyViewController::init();
    page->setImageDetailEntity(e);
    page->setFlagFrom(flagFrom);
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    nav->pushViewController(page, false);
    run(pf::NavigationController::kTransitionDuration);
    return page;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    // The page's own requests; its pictures load beside them.
    for (auto& r : server.requests())
      if (r.path.rfind("/photos/", 0) == 0) out.push_back(r.path);
    return out;
  }

  std::mutex mutex;
  std::map<std::string, std::string> pages;
  std::string detail = kDetail;
  std::string visitorBody = visitors(7);
  std::shared_ptr<pf::NavigationController> nav;
};

TEST(ImageReplyDisplay, HeightsAndKissTitles) {
  EXPECT_DOUBLE_EQ(KLImageReplyViewController::displayHeight("300", "150"), 350);
  EXPECT_DOUBLE_EQ(KLImageReplyViewController::displayHeight("300", "400"), 400);
  EXPECT_DOUBLE_EQ(KLImageReplyViewController::displayHeight("600", "400"), 200);
  EXPECT_EQ(KLImageReplyViewController::kissTitle("9999"), "9999");
  EXPECT_EQ(KLImageReplyViewController::kissTitle("10000"), "1w");
  EXPECT_EQ(KLImageReplyViewController::kissTitle("19999"), "1w");
}

TEST_F(ImageReplyTest, LoadsInWireOrderAndShowsTheDetailFromTheTopLevel) {
  setPage("-1", commentsPage({"30", "29", "28"}));
  auto page = openPage();
  ASSERT_TRUE(settle());
  // The first four in this order (the comments near the end then ask for the next page).
  auto sent = paths();
  sent.resize(4);
  EXPECT_EQ(sent, (std::vector<std::string>{kCountPath, kReplyPath, kDetailPath, kVisitorPath}));
  auto c = requestsTo(kReplyPath).at(0);
  EXPECT_EQ(c.queryValue("mid"), "m5");
  EXPECT_EQ(c.queryValue("uid"), "7");
  EXPECT_EQ(c.queryValue("startid"), "-1");
  EXPECT_EQ(c.queryValue("reqno"), "20");
  auto d = requestsTo(kDetailPath).at(0);
  EXPECT_EQ(d.queryValue("muid"), "100");
  auto v = requestsTo(kVisitorPath).at(0);
  EXPECT_EQ(v.queryValue("start"), "0");
  EXPECT_EQ(v.queryValue("reqno"), "20");
  EXPECT_EQ(v.queryValue("login_uid"), "7");
  EXPECT_EQ(requestsTo(kCountPath).at(0).queryValue("type"), "vote");

  const auto& e = *page->imageDetailEntity();
  EXPECT_EQ(e.uid, "4294967301");
  EXPECT_EQ(e.nickname, "小鹿");
  EXPECT_EQ(e.sign, "今天");
  EXPECT_TRUE(e.showAudio);
  EXPECT_EQ(page->lReplyCount()->text(), "3 条评论");
  EXPECT_EQ(page->btnKiss()->currentTitle(), "2w");
  EXPECT_EQ(page->pictureInfoBarView()->lVisitCount()->text(), "  88次查看");
  EXPECT_FALSE(page->btnAddGift()->isHidden());
  EXPECT_EQ(page->arrayReply().size(), 3u);
  EXPECT_EQ(page->flagOffset(), "28");
  // Seven visitors: six avatars and the more button, each avatar with its uid as sent.
  ASSERT_EQ(page->visitorButtons().size(), 6u);
  EXPECT_TRUE(page->btnVisitorMore());
  EXPECT_EQ(page->visitorButtons()[5]->frame().x(), 10 + 45 * 5);
  EXPECT_EQ(page->visitorUids()[0], "98765432100");
}

TEST_F(ImageReplyTest, SignedOutSendsNoCountAndSixVisitorsHaveNoMoreButton) {
  LoginManage::instance()->clearSession();
  visitorBody = visitors(6);
  auto page = openPage();
  ASSERT_TRUE(settle());
  EXPECT_EQ(paths(), (std::vector<std::string>{kReplyPath, kDetailPath, kVisitorPath}));
  EXPECT_EQ(requestsTo(kReplyPath).at(0).queryValue("uid"), "-1");
  EXPECT_EQ(page->visitorButtons().size(), 6u);
  EXPECT_FALSE(page->btnVisitorMore());
}

TEST_F(ImageReplyTest, ADetailReplyLackingAKeyKeepsThatField) {
  detail = R"({"status":0,"kiss_count":"5","reply_count":"0","view_count":"1"})";
  auto page = openPage();
  ASSERT_TRUE(settle());
  EXPECT_EQ(page->imageDetailEntity()->uid, "100");
  EXPECT_EQ(page->btnKiss()->currentTitle(), "5");
  ASSERT_TRUE(page->lNoCommentTips());
  EXPECT_TRUE(page->lNoCommentTips()->superview());
  // Later requests still name the owner.
  EXPECT_EQ(requestsTo(kDetailPath).at(0).queryValue("muid"), "100");
}

TEST_F(ImageReplyTest, StatusRules) {
  struct Case {
    std::string body;
    std::string hud;
    bool alert;
    bool gone;
  };
  const Case cases[] = {
      {"<html>no</html>", KLImageReplyViewController::kBadReplyMessage, false, false},
      {R"({"status":"-5","desc":"x"})", "", true, false},
      {R"({"status":"-3","desc":"请稍后"})", "请稍后", false, false},
      {R"({"status":-30,"desc":"照片没了"})", "照片没了", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server.clearRequests();
    detail = c.body;
    // The answer waits until the page is up, so the pop's 1.5 s count from a known moment.
    kltest::ReplyGate gate;
    if (c.gone) server.route("*", kDetailPath, gate.holding(reply(200, c.body)));
    auto page = openPage();
    gate.open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(hudText(), c.hud);
    EXPECT_EQ(pf::AlertView::visibleAlerts().size(), c.alert ? 1u : 0u);
    EXPECT_EQ(page->noSuchMessage(), c.gone);
    if (c.gone) {
      EXPECT_FALSE(page->view()->isUserInteractionEnabled());
      run(1.4);
      EXPECT_EQ(nav->topViewController(), page);
      run(0.2 + pf::NavigationController::kTransitionDuration);
      EXPECT_NE(nav->topViewController(), page);
    } else {
      EXPECT_EQ(nav->topViewController(), page);
    }
    pf::AlertView::dismissAll();
    pf::Hud::hideAllInView(window, false);
  }
}

TEST_F(ImageReplyTest, APagerPageNotOnScreenHoldsThePictureGoneMessageBack) {
  detail = R"({"status":-30,"desc":"照片没了"})";
  auto e = ImageDetailEntity::create();
  e->mid = "m5";
  e->width = e->height = "300";
  auto page = KLImageReplyViewController::init();
  page->setImageDetailEntity(e);
  page->setIsHorizonScroll(true);
  page->setViewFrame({0, 0, 320, 480});
  window->addSubview(page->view());
  ASSERT_TRUE(settle());
  EXPECT_EQ(hudText(), "");
  EXPECT_TRUE(page->noSuchMessage());
  page->displayNoSuchMessage();
  EXPECT_EQ(hudText(), KLImageReplyViewController::kNoSuchMessage);
}

TEST_F(ImageReplyTest, CommentsMergeByRidAndPageByTheirTriggers) {
  // A first page of 20 with a rid repeated inside it: 19 rows.
  auto first = ridRange(98765432120, 20);
  first[3] = first[2];
  setPage("-1", commentsPage(first));
  auto page = openPage();
  ASSERT_TRUE(settle());
  ASSERT_EQ(page->arrayReply().size(), 19u);
  EXPECT_EQ(page->flagOffset(), "98765432101");
  auto& table = *page->tableView();
  // 19 rows listed: row 3 + 16 = 19 asks nothing, row 4 asks for the next page.
  page->tableView_cellForRowAtIndexPath(table, {0, 3});
  ASSERT_TRUE(settle());
  EXPECT_EQ(requestsTo(kReplyPath).size(), 1u);
  // The next page repeats two comments already listed.
  setPage("98765432101", commentsPage({"98765432102", "98765432101", "98765432100", "98765432099"}));
  page->tableView_cellForRowAtIndexPath(table, {0, 4});
  ASSERT_TRUE(settle());
  ASSERT_EQ(requestsTo(kReplyPath).size(), 2u);
  EXPECT_EQ(requestsTo(kReplyPath).at(1).queryValue("startid"), "98765432101");
  EXPECT_EQ(page->arrayReply().size(), 21u);
  EXPECT_EQ(page->arrayReply().back()->rid, "98765432099");
  EXPECT_EQ(page->flagOffset(), "98765432099");

  // A page that says it has rows but brings none keeps the cursor.
  setPage("98765432099", R"({"status":0,"return_num":"5","data":[]})");
  page->getMore();
  ASSERT_TRUE(settle());
  EXPECT_EQ(page->flagOffset(), "98765432099");
  EXPECT_EQ(page->arrayReply().size(), 21u);

  // A drag of 29 points at the bottom asks for nothing, one of 30 does. The drags are told on a
  // scroll view of the table's geometry, since the table itself asks for its last rows (and so
  // for the next page) as soon as it shows them; only tag 0 (the table's) counts.
  setPage("98765432099", commentsPage({}, 0));
  auto drag = [&](double by, int tag = 0) {
    auto sv = pf::ScrollView::create({0, 0, 320, 400});
    sv->setTag(tag);
    sv->setContentSize({320, 2000});
    sv->setContentOffset({0, 1600 - by});
    page->scrollViewWillBeginDragging(*sv);
    sv->setContentOffset({0, 1600});
    page->scrollViewDidEndDragging_willDecelerate(*sv, false);
    return page->loadingMoreView()->showActivityIndicator();
  };
  ASSERT_TRUE(settle());
  ASSERT_FALSE(page->loadingMoreView()->showActivityIndicator());
  EXPECT_FALSE(drag(29));
  EXPECT_FALSE(drag(40, 1));
  EXPECT_TRUE(drag(30));
  ASSERT_TRUE(settle());
  // return_num 0 ends paging for good.
  EXPECT_EQ(page->replyCount(), 0);
  EXPECT_FALSE(page->loadingMoreView()->enabled());
  const auto asked = requestsTo(kReplyPath).size();
  EXPECT_EQ(requestsTo(kReplyPath).back().queryValue("startid"), "98765432099");
  page->getMore();
  page->tableView_cellForRowAtIndexPath(table, {0, 20});
  EXPECT_FALSE(drag(30));
  ASSERT_TRUE(settle());
  EXPECT_EQ(requestsTo(kReplyPath).size(), asked);
}

TEST_F(ImageReplyTest, AFailedPageIsAskedForAgainFromTheSameCursor) {
  setPage("-1", commentsPage(ridRange(40, 20)));
  auto page = openPage();
  ASSERT_TRUE(settle());
  server.fault("*", kReplyPath, kltest::Fault{.drop = true});
  page->getMore();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(page->loadingMoreView()->showActivityIndicator());
  server.fault("*", kReplyPath, kltest::Fault{});
  page->getMore();
  ASSERT_TRUE(settle());
  auto sent = requestsTo(kReplyPath);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].queryValue("startid"), "21");
  EXPECT_EQ(sent[2].queryValue("startid"), "21");
  EXPECT_EQ(page->arrayReply().size(), 20u);
}

// Three comments below a short picture are on screen, so every reload builds the last rows again.
// A page that counts rows but brings none must not be asked for again by those rows, once per
// round trip, while the user only looks; the user's next drag asks once, also a fling that
// ends there.
// The later pages bring no rows, or only rows already listed: either way nothing new shows.
class ImageReplyEmptyPageTest : public ImageReplyTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(NoRowsOrOnlyListedOnes, ImageReplyEmptyPageTest, ::testing::Bool());

TEST_P(ImageReplyEmptyPageTest, APageWithoutRowsIsAskedAgainOnlyOnTheUsersNextDrag) {
  kltest::ReplyGate gate;
  const std::string later =
      GetParam() ? commentsPage({"29", "28"}, 5) : std::string(R"({"status":0,"return_num":"5","data":[]})");
  server.route("*", kReplyPath, [held = gate.holding(reply(200, later))](const kltest::RecordedRequest& r) {
    return r.queryValue("startid") == "-1" ? reply(200, commentsPage({"30", "29", "28"}, 5)) : held(r);
  });
  auto page = openPage("150", "300");
  ASSERT_TRUE(kltest::runUntil([&] { return page->arrayReply().size() == 3; }));
  auto table = page->tableView();
  table->setContentOffset({0, 300});
  table->layoutIfNeeded();
  // Lets the held pages go one by one, each once the page has taken the one before and gone
  // quiet, for as long as it asks again by itself (five round trips show a loop).
  auto answer = [&](std::size_t first) {
    for (std::size_t n = first; n < first + 5 && gate.held() >= n; ++n) {
      gate.release(n);
      waitUntilNetworkIdle(30, [&] { return gate.held() > n; });
    }
  };
  ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 1; }));
  answer(1);
  ASSERT_EQ(requestsTo(kReplyPath).size(), 2u) << "the page without rows is not asked for again by itself";
  EXPECT_EQ(page->arrayReply().size(), 3u);
  EXPECT_EQ(page->flagOffset(), "28");
  EXPECT_NE(page->replyCount(), 0) << "paging has not ended";
  EXPECT_FALSE(page->loadingMoreView()->showActivityIndicator());

  // Back at the top, a fling: the drag ends far from the end, the content runs on to it.
  const double h = table->bounds().height();
  table->setContentOffset({0, 0});
  window->pan(table, {160, h * 0.6}, {160, h * 0.4}, 5, 0.05);
  EXPECT_LT(table->contentOffset().y + h, table->contentSize().height);
  run(pf::ScrollView::kSettleDuration);
  ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 2; }));
  answer(2);
  ASSERT_EQ(requestsTo(kReplyPath).size(), 3u) << "one fling, one request";
  // A drag at the end.
  const double top = table->contentOffset().y;
  window->pan(table, {160, top + h * 0.7}, {160, top + h * 0.3});
  run(pf::ScrollView::kSettleDuration);
  ASSERT_TRUE(kltest::runUntil([&] { return gate.held() == 3; }));
  answer(3);
  auto sent = requestsTo(kReplyPath);
  ASSERT_EQ(sent.size(), 4u) << "one drag, one request";
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i].queryValue("startid"), "28") << "the cursor stays";
  EXPECT_FALSE(page->loadingMoreView()->showActivityIndicator());
}

class CountReceiver : public KLImageReplyDelegate {
 public:
  void countCommentEntity_num(const std::shared_ptr<pf::Object>&, int num) override { told.push_back(num); }
  std::vector<int> told;
};

TEST_F(ImageReplyTest, TheOpenerIsToldTheCommentCountOnEveryDisappearance) {
  auto receiver = std::make_shared<CountReceiver>();
  auto page = openPage();
  page->setDelegate(receiver);
  ASSERT_TRUE(settle());
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(receiver->told, std::vector<int>{0});
}

}  // namespace

namespace {

TEST_F(ImageReplyTest, TheBarFollowsTheScrollBelowATallPicture) {
  auto page = openPage("600", "300");  // shown 600 high: less than the bar's 50 points left below
  ASSERT_TRUE(settle());
  auto bar = page->commentBarView();
  ASSERT_TRUE(bar);
  const double H = page->view()->frame().height();
  auto& table = *page->tableView();
  EXPECT_EQ(bar->frame().y(), H);
  struct Case {
    double y;
    double barY;
  };
  for (const Case& c : {Case{75, H - 25}, Case{-10, H}, Case{400, H - 50}, Case{150, H - 50}}) {
    SCOPED_TRACE(c.y);
    table.setContentOffset({0, c.y});
    page->scrollViewDidScroll(table);
    EXPECT_DOUBLE_EQ(bar->frame().y(), c.barY);
    EXPECT_DOUBLE_EQ(table.frame().height(), std::min(H, c.barY));
  }
  // Raised by the keyboard, the bar stays where typing put it while the table scrolls.
  bar->tvComment()->becomeFirstResponder();
  run(0.3);
  ASSERT_TRUE(bar->isRaisedReplyBar());
  const double raised = bar->frame().y();
  table.setContentOffset({0, 75});
  page->scrollViewDidScroll(table);
  EXPECT_DOUBLE_EQ(bar->frame().y(), raised);
  // The first drag lowers it.
  page->scrollViewWillBeginDragging(table);
  run(0.3);
  EXPECT_FALSE(bar->isRaisedReplyBar());
}

TEST_F(ImageReplyTest, TheTableMakesRoomForEachKeyboard) {
  auto page = openPage("300", "300");
  ASSERT_TRUE(settle());
  auto bar = page->commentBarView();
  ASSERT_TRUE(bar);
  const double B = page->view()->bounds().height();
  EXPECT_DOUBLE_EQ(bar->frame().y(), B - 50);  // a short picture leaves room: the bar is up at once
  auto& table = *page->tableView();
  bar->tvComment()->becomeFirstResponder();
  run(0.3);
  EXPECT_DOUBLE_EQ(table.frame().height(), B - pf::Keyboard::kHeight - 50);
  EXPECT_TRUE(bar->isRaisedReplyBar());
  bar->setInputStatusNormal();
  run(0.3);
  EXPECT_DOUBLE_EQ(table.frame().height(), B - 50);
  // A system keyboard of another height (a larger one, with suggestions): the table follows it,
  // and the emoji keyboard keeps its own height.
  const double tall = 260;
  const pf::Rect shown{0, B - tall, 320, tall}, hidden{0, B, 320, tall};
  pf::NotificationCenter::shared().post(
      pf::kKeyboardWillShowNotification, nullptr,
      pf::Value::dict({{pf::kKeyboardFrameBeginUserInfoKey, pf::Keyboard::rectValue(hidden)},
                       {pf::kKeyboardFrameEndUserInfoKey, pf::Keyboard::rectValue(shown)},
                       {pf::kKeyboardAnimationDurationUserInfoKey, pf::Keyboard::kDuration},
                       {pf::kKeyboardAnimationCurveUserInfoKey, pf::Keyboard::kCurve}}));
  run(0.3);
  EXPECT_DOUBLE_EQ(table.frame().height(), B - tall - 50);
  bar->setInputStatusNormal();
  run(0.3);
  EXPECT_DOUBLE_EQ(table.frame().height(), B - 50);
  pf::NotificationCenter::shared().post(kEmojiViewWillShowNotification);
  EXPECT_DOUBLE_EQ(table.frame().height(), B - KLEmojiView::kHeight - 50);
  pf::NotificationCenter::shared().post(kEmojiViewWillHideNotification);
  EXPECT_DOUBLE_EQ(table.frame().height(), B - 50);
  // From the emoji button: the table stands above the emoji view as it is.
  bar->clickEmojiBtn();
  run(0.3);
  ASSERT_TRUE(bar->emojiView() && bar->emojiView()->isShowedEmoji());
  EXPECT_DOUBLE_EQ(table.frame().height(), B - bar->emojiView()->frame().height() - 50);
  EXPECT_NE(bar->emojiView()->frame().height(), tall);
  bar->setInputStatusNormal();
  run(0.3);
  // A taller status bar shortens the page: the table gives up the height, its top stays.
  auto f = page->view()->frame();
  page->view()->setFrame({f.x(), f.y() + 20, f.width(), f.height() - 20});
  EXPECT_DOUBLE_EQ(table.frame().y(), 0);
  EXPECT_DOUBLE_EQ(table.frame().height(), B - 50 - 20);
}

}  // namespace

namespace {

// The fixture server's faults on each of the three loads: a reply that arrives whole however it
// travels is used; one that breaks shows the network message, stops the footer and changes
// nothing on the page.
TEST_F(ImageReplyTest, TheServersFaultsOnEachLoad) {
  struct Case {
    const char* name;
    kltest::Fault fault;
    bool arrives;
  };
  const Case faults[] = {
      {"drop", kltest::Fault{.drop = true}, false},
      {"500 with the body", kltest::Fault{.status500 = true}, true},
      {"truncate", kltest::Fault{.truncate = true}, false},
      {"gzip", kltest::Fault{.gzip = true}, true},
      {"chunked", kltest::Fault{.chunked = true}, true},
  };
  setPage("-1", commentsPage({"30", "29"}, 2));
  for (const char* path : {kReplyPath, kDetailPath, kVisitorPath}) {
    for (const auto& f : faults) {
      SCOPED_TRACE(std::string(path) + " " + f.name);
      server.fault("*", path, f.fault);
      auto page = openPage();
      ASSERT_TRUE(settle());
      const bool broke = !f.arrives;
      EXPECT_FALSE(page->loadingMoreView()->showActivityIndicator());
      EXPECT_EQ(page->arrayReply().size(), broke && path == kReplyPath ? 0u : 2u);
      EXPECT_EQ(page->imageDetailEntity()->nickname, broke && path == kDetailPath ? "" : "小鹿");
      EXPECT_EQ(page->visitorButtons().size(), broke && path == kVisitorPath ? 0u : 6u);
      EXPECT_EQ(hudText().empty(), !broke);
      server.fault("*", path, kltest::Fault{});
      pf::Hud::hideAllInView(window, false);
    }
  }
}

TEST_F(ImageReplyTest, TheVoteStripComesOnlyWithAValidVote) {
  for (const char* vote : {"", R"("votevalible":"false",)", R"("votevalible":"true","ts_prom":"第3名",)"}) {
    SCOPED_TRACE(vote);
    detail = std::string(R"({"status":0,)") + vote + R"("reply_count":"0"})";
    auto page = openPage();
    ASSERT_TRUE(settle());
    const bool shown = std::string(vote).find("true") != std::string::npos;
    auto header = page->tableView()->tableHeaderView();
    ASSERT_TRUE(page->lNoCommentTips());
    const double D = page->imageHeightDisplay();
    if (!shown) {
      EXPECT_FALSE(page->bgVotingView());
      EXPECT_DOUBLE_EQ(header->frame().height(), D + 94);
      EXPECT_DOUBLE_EQ(page->lNoCommentTips()->frame().y(), D + 94);
      continue;
    }
    ASSERT_TRUE(page->bgVotingView());
    EXPECT_DOUBLE_EQ(header->frame().height(), D + 94 + 40);
    EXPECT_DOUBLE_EQ(page->viewVisitor()->superview()->frame().y(), 40);  // the old header moved down
    EXPECT_DOUBLE_EQ(page->lNoCommentTips()->frame().y(), D + 134);
    bool text = false, button = false, icon = false;
    double textEnd = 0;
    for (auto& sub : page->bgVotingView()->subviews()) {
      if (auto l = std::dynamic_pointer_cast<pf::Label>(sub)) {
        text = l->text() == "第3名";
        textEnd = pf::measureText(l->text(), l->font(), {210, 1000}, pf::LineBreakMode::TruncateTail).width;
      }
      if (auto b = std::dynamic_pointer_cast<pf::Button>(sub)) button = b->currentTitle() == "为我投票";
      // The pointer after the text has its picture.
      if (auto i = std::dynamic_pointer_cast<pf::ImageView>(sub)) {
        icon = i->image() != nullptr;
        EXPECT_DOUBLE_EQ(i->frame().x(), textEnd + 12);
      }
    }
    EXPECT_TRUE(text);
    EXPECT_TRUE(button);
    EXPECT_TRUE(icon);
  }
}

// The place ends at x 305 and takes at most 190 points; the pin sits 9 points before it.
TEST_F(ImageReplyTest, ThePlaceEndsAt305AndTakesAtMost190Points) {
  const std::string shortPlace = "北京", longPlace = "内蒙古自治区呼和浩特市赛罕区大学西街一百二十三号院内";
  for (const std::string& place : {shortPlace, longPlace, std::string()}) {
    SCOPED_TRACE(place);
    detail = std::string(kDetail).replace(std::string(kDetail).find("北京"), std::string("北京").size(), place);
    auto page = openPage();
    ASSERT_TRUE(settle());
    auto label = page->pictureInfoBarView()->lLocation();
    auto pin = page->pictureInfoBarView()->locationImageView();
    if (place.empty()) {
      EXPECT_EQ(label->text(), "");
      EXPECT_TRUE(pin->isHidden());
      continue;
    }
    const double measured = pf::measureText(place, pf::Font::system(11), {1000, 100}).width;
    const double width = place == longPlace ? 190 : measured;
    if (place == longPlace) {
      ASSERT_GT(measured, 190);
    } else {
      ASSERT_LT(measured, 190);
    }
    EXPECT_EQ(label->text(), place);
    EXPECT_DOUBLE_EQ(label->frame().width(), width);
    EXPECT_DOUBLE_EQ(label->frame().maxX(), 305);
    EXPECT_FALSE(pin->isHidden());
    EXPECT_DOUBLE_EQ(pin->frame().x(), 305 - width - 9);
  }
}

// Opened from the wall (origin 1), the title takes the owner's nickname half a second after the
// detail answers; from elsewhere it keeps the opener's.
TEST_F(ImageReplyTest, FromTheWallTheTitleFollowsTheDetailHalfASecondLater) {
  for (int from : {1, 2}) {
    SCOPED_TRACE(from);
    // The detail answers once the page is on screen.
    kltest::ReplyGate gate;
    server.route("*", kDetailPath, gate.holding(reply(200, kDetail)));
    auto page = openPage("400", "300", from);
    ASSERT_TRUE(gate.waitForHeld(1));
    gate.open();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(page->titleLabel());
    ASSERT_EQ(page->imageDetailEntity()->nickname, "小鹿");
    EXPECT_EQ(page->titleLabel()->text(), "");
    run(KLImageReplyViewController::kTitleDelay - 0.05);
    EXPECT_EQ(page->titleLabel()->text(), "");
    run(0.1);
    EXPECT_EQ(page->titleLabel()->text(), from == 1 ? "小鹿" : "");
  }
}

TEST_F(ImageReplyTest, TheBigPictureIsAskedAgainAfterTwoSecondsAndReadFromTheCache) {
  // The picture service fails until the test lets it answer.
  std::atomic<bool> serve{false};
  const std::string png = apptest::pngOf(300, 400, pf::Color::fromRGBA(0.2, 0.5, 0.8, 1));
  server.route("*", "/resize.php", [&](const kltest::RecordedRequest& r) {
    if (serve && r.target.find("u=p5") != std::string::npos) return reply(200, png, "image/png");
    return reply(404, "");
  });
  const double loaded = pf::Clock::current().monotonic();
  auto page = openPage();
  ASSERT_TRUE(settle());
  EXPECT_NE(page->bigPictureURL().find("size=b300_400"), std::string::npos);
  EXPECT_EQ(page->getDetailImage(), nullptr);
  const auto placeholder = page->btnBigPic()->image();
  // The download's own tries are spent well before the second load.
  run(loaded + 1.9 - pf::Clock::current().monotonic());
  ASSERT_TRUE(settle());
  EXPECT_EQ(page->getDetailImage(), nullptr);
  EXPECT_EQ(page->btnBigPic()->image(), placeholder);
  serve = true;
  run(0.2);
  ASSERT_TRUE(settle());
  auto cached = page->getDetailImage();
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->pixelWidth(), 300);
  EXPECT_NE(page->btnBigPic()->image(), placeholder);
}

}  // namespace

namespace {

// A page whose three comments are on screen: the others' (rid 30, role 1; rid 28) and the own
// (rid 29).
class ImageReplyRowsTest : public ImageReplyTest {
 protected:
  std::shared_ptr<KLImageReplyViewController> openWithRows() {
    setPage("-1", R"({"status":0,"return_num":"3","data":[)" + comment("30", "1") + "," +
                      R"({"rid":"29","uid":"7","content":"我的","nick_name":"我","create_time":"2013-12-13 10:00:00"},)" +
                      comment("28") + "]}");
    server.route("*", "/photos/LOGIC/reply/delete.php", reply(200, R"({"status":0})"));
    server.route("*", "/photos/LOGIC/misc/report.php", reply(200, R"({"status":0})"));
    detail = R"({"status":0,"reply_count":"3","owner_uid":"100","owner_nick_name":"小鹿"})";
    auto page = openPage("150", "300");  // shown 350 high: the header ends at 444
    EXPECT_TRUE(settle());
    page->tableView()->setContentOffset({0, 300});
    page->tableView()->layoutIfNeeded();
    return page;
  }
  std::shared_ptr<KLImageCommentCell> cellAt(KLImageReplyViewController& page, int row) {
    return std::dynamic_pointer_cast<KLImageCommentCell>(page.tableView()->cellForRowAtIndexPath({0, row}));
  }
  void tapRow(KLImageReplyViewController& page, int row) {
    page.tableView_didSelectRowAtIndexPath(*page.tableView(), {0, row});
    run(0.25);
  }
  std::shared_ptr<pf::ViewController> top() const { return nav->topViewController(); }
};

TEST_F(ImageReplyRowsTest, ARowOpensWithItsButtonAndClosesAgain) {
  auto page = openWithRows();
  ASSERT_EQ(page->arrayReply().size(), 3u);
  auto row0 = cellAt(*page, 0);
  ASSERT_TRUE(row0);
  const pf::Rect closed = row0->frame();
  // Someone else's comment on someone else's picture: the report button.
  tapRow(*page, 0);
  EXPECT_EQ(page->tempIndexPath(), 0);
  ASSERT_TRUE(page->btnReport());
  EXPECT_FALSE(page->btnDelete());
  EXPECT_DOUBLE_EQ(row0->frame().x(), closed.x() - 50);
  EXPECT_DOUBLE_EQ(row0->frame().width(), closed.width() + 50);
  EXPECT_EQ(page->btnReport()->frame(), (pf::Rect{270, closed.y() + 6, 50, 50}));
  EXPECT_EQ(page->btnReport()->superview(), page->tableView());
  // Tapped again it closes.
  tapRow(*page, 0);
  EXPECT_FALSE(page->tempIndexPath());
  EXPECT_FALSE(page->btnReport());
  EXPECT_EQ(row0->frame(), closed);
  // The own comment gets the delete button; opening another row closes it.
  tapRow(*page, 1);
  ASSERT_TRUE(page->btnDelete());
  tapRow(*page, 2);
  EXPECT_EQ(page->tempIndexPath(), 2);
  EXPECT_FALSE(page->btnDelete());
  EXPECT_TRUE(page->btnReport());
  EXPECT_EQ(cellAt(*page, 1)->frame().x(), closed.x());
  EXPECT_EQ(page->indexPath(), 2);
  // Role 1 has no reply button; the time is shown relative, not as the raw seconds.
  EXPECT_TRUE(row0->btnReply()->isHidden());
  EXPECT_FALSE(cellAt(*page, 2)->btnReply()->isHidden());
  EXPECT_EQ(row0->lTime()->text(), KLCommon::dateTransform_afterCheckingUTC("2013-12-13 10:00:00", true));
  EXPECT_NE(row0->lTime()->text(), "");
  EXPECT_NE(row0->lTime()->text(), "2013-12-13 10:00:00");
}

TEST_F(ImageReplyRowsTest, ThePictureOwnerMayDeleteAnyCommentAndASignedOutUserOnlyReport) {
  detail = R"({"status":0,"owner_uid":"7"})";
  setPage("-1", commentsPage({"30"}));
  auto page = openPage("150", "300");
  ASSERT_TRUE(settle());
  page->tableView()->setContentOffset({0, 300});
  page->tableView()->layoutIfNeeded();
  tapRow(*page, 0);
  EXPECT_TRUE(page->btnDelete());
  tapRow(*page, 0);
  LoginManage::instance()->clearSession();
  tapRow(*page, 0);
  EXPECT_TRUE(page->btnReport());
  EXPECT_FALSE(page->btnDelete());
}

TEST_F(ImageReplyRowsTest, TheRowButtonsDeleteAndReportTheComment) {
  auto page = openWithRows();
  tapRow(*page, 1);
  ASSERT_TRUE(page->btnDelete());
  page->btnDelete()->sendActionsForControlEvents(pf::ControlEvent::TouchDown);
  auto sheets = pf::ActionSheet::visibleSheets();
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0]->buttonTitleAtIndex(0), "删除");
  sheets[0]->tapButtonAtIndex(0);
  ASSERT_TRUE(settle());
  auto sent = requestsTo("/photos/LOGIC/reply/delete.php");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].queryValue("uid"), "7");
  EXPECT_EQ(sent[0].queryValue("mid"), "m5");
  EXPECT_EQ(sent[0].queryValue("rid"), "29");
  EXPECT_EQ(hudText(), KLImageReplyViewController::kDeletedMessage);
  ASSERT_EQ(page->arrayReply().size(), 2u);
  EXPECT_EQ(page->arrayReply()[1]->rid, "28");
  EXPECT_EQ(page->flagCoutChanges(), -1);
  EXPECT_EQ(page->lReplyCount()->text(), "2 条评论");
  EXPECT_FALSE(page->tempIndexPath());
  EXPECT_FALSE(page->btnDelete());
  run(pf::ActionSheet::kDuration);

  tapRow(*page, 0);
  ASSERT_TRUE(page->btnReport());
  page->btnReport()->sendActionsForControlEvents(pf::ControlEvent::TouchDown);
  sheets = pf::ActionSheet::visibleSheets();
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0]->buttonTitleAtIndex(0), "举报不良评论");
  sheets[0]->tapButtonAtIndex(0);
  EXPECT_FALSE(page->tempIndexPath());
  ASSERT_TRUE(settle());
  auto reported = requestsTo("/photos/LOGIC/misc/report.php");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].queryValue("tid"), "30");
  EXPECT_EQ(reported[0].queryValue("type"), "reply");
  EXPECT_EQ(hudText(), KLImageReplyViewController::kReportedMessage);
}

TEST_F(ImageReplyRowsTest, AvatarsOpenProfilesByTheirTextUidAndReplyAnswersTheComment) {
  auto page = openWithRows();
  // A comment's avatar: the commenter's uid as sent, not a number.
  ASSERT_TRUE(window->tapView(cellAt(*page, 2)->btnHeadView()));
  run(pf::NavigationController::kTransitionDuration);
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(top());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), "9876543228");
  EXPECT_EQ(profile->profileType(), ProfileTypeOther);
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);

  // A visitor's avatar, then the more button with the whole list.
  page->tableView()->setContentOffset({0, 0});
  page->tableView()->layoutIfNeeded();
  ASSERT_TRUE(window->tapView(page->visitorButtons()[1]));
  run(pf::NavigationController::kTransitionDuration);
  profile = std::dynamic_pointer_cast<ProfileViewController>(top());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), "98765432101");
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  ASSERT_TRUE(window->tapView(page->btnVisitorMore()));
  run(pf::NavigationController::kTransitionDuration);
  auto grid = std::dynamic_pointer_cast<KLVisitorViewController>(top());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->mid(), "m5");
  EXPECT_EQ(grid->arrayImageVisitor().size(), 7u);
  // The grid's back button goes back to the picture.
  auto back = grid->navigationItem().leftBarButtonItem();
  ASSERT_TRUE(back && back->customView());
  ASSERT_TRUE(window->tapView(back->customView()));
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(top(), page);

  // The owner's avatar on the info bar and the title's button open the owner.
  page->pictureInfoBarView()->btnHeadView()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  run(pf::NavigationController::kTransitionDuration);
  profile = std::dynamic_pointer_cast<ProfileViewController>(top());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), "100");
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);

  // Reply: the bar names the commenter and the row becomes the target.
  page->tableView()->setContentOffset({0, 300});
  page->tableView()->layoutIfNeeded();
  cellAt(*page, 2)->btnReply()->sendActionsForControlEvents(pf::ControlEvent::TouchDown);
  EXPECT_EQ(page->indexPath(), 2);
  EXPECT_TRUE(page->commentBarView()->shouldDisplayReplyTips());
  EXPECT_EQ(page->commentBarView()->labelTips()->text(), "回复 小28");

  // Signed out, an avatar asks for the sign-in and opens nothing.
  LoginManage::instance()->clearSession();
  const int logins = LoginManage::instance()->loginRequests();
  page->goUserInfo("9876543228");
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(LoginManage::instance()->loginRequests(), logins + 1);
  EXPECT_FALSE(std::dynamic_pointer_cast<ProfileViewController>(top()));
}

}  // namespace

namespace {

class RaiseReceiver : public KLImageBrowseDelegate {
 public:
  void raiseReplyBarChange(bool raised) override { told.push_back(raised); }
  std::vector<bool> told;
};

TEST_F(ImageReplyTest, WithReplyTipsTheBarRisesHigherWithTheScroll) {
  auto page = openPage("600", "300");
  ASSERT_TRUE(settle());
  auto bar = page->commentBarView();
  const double H = page->view()->frame().height();
  auto& table = *page->tableView();
  bar->setReplyTipsWithNickName("小鹿");
  run(0.3);
  bar->setInputStatusNormal();  // the keyboard goes down, the reply target stays
  run(0.3);
  ASSERT_TRUE(bar->shouldDisplayReplyTips());
  for (auto [y, lift] : {std::pair{75.0, 37.5}, std::pair{170.0, 85.0}, std::pair{400.0, 85.0}}) {
    SCOPED_TRACE(y);
    table.setContentOffset({0, y});
    page->scrollViewDidScroll(table);
    EXPECT_DOUBLE_EQ(bar->frame().y(), H - lift);
    EXPECT_DOUBLE_EQ(table.frame().height(), H - lift);
  }
}

TEST_F(ImageReplyTest, PagerPagesOfDifferentHeightsKeepTheirOwnBarsAndTellThePager) {
  auto receiver = std::make_shared<RaiseReceiver>();
  std::vector<std::shared_ptr<KLImageReplyViewController>> pages;
  for (double height : {480.0, 380.0}) {
    auto e = ImageDetailEntity::create();
    e->mid = "m5";
    e->width = e->height = "100";  // shown 300 high: both leave the bar room
    auto page = KLImageReplyViewController::init();
    page->setImageDetailEntity(e);
    page->setIsHorizonScroll(true);
    page->setIsCurrentView(height == 480);
    page->setImageBrowseDelegate(receiver);
    page->setViewFrame({0, 0, 320, height});
    window->addSubview(page->view());
    pages.push_back(page);
  }
  ASSERT_TRUE(settle());
  run(0.4);
  EXPECT_DOUBLE_EQ(pages[0]->commentBarView()->frame().y(), 480 - 50);
  EXPECT_DOUBLE_EQ(pages[1]->commentBarView()->frame().y(), 380 - 50);
  // The page on screen takes the keyboard; its pager hears each change of its bar.
  pages[0]->commentBarView()->tvComment()->becomeFirstResponder();
  run(0.3);
  EXPECT_DOUBLE_EQ(pages[0]->commentBarView()->frame().y(), 480 - 50 - pf::Keyboard::kHeight);
  EXPECT_DOUBLE_EQ(pages[1]->commentBarView()->frame().y(), 380 - 50);
  pages[0]->resetCommentBarView();
  run(0.3);
  EXPECT_DOUBLE_EQ(pages[0]->commentBarView()->frame().y(), 480 - 50);
  EXPECT_EQ(receiver->told, (std::vector<bool>{true, false}));
  // Retired by the pager: the bar goes and tells nothing more.
  pages[0]->deallocCommentBarView();
  EXPECT_FALSE(pages[0]->commentBarView());
  EXPECT_FALSE(pages[0]->tapRecognizer());
}

TEST_F(ImageReplyTest, ATapOnTheTablePutsARaisedBarDown) {
  auto page = openPage("150", "300");
  ASSERT_TRUE(settle());
  auto bar = page->commentBarView();
  ASSERT_TRUE(page->tapRecognizer());
  // At rest the tap goes to the table as usual.
  window->tap({160, 100});
  EXPECT_FALSE(bar->isRaisedReplyBar());
  bar->tvComment()->becomeFirstResponder();
  run(0.3);
  ASSERT_TRUE(bar->isRaisedReplyBar());
  window->tap({160, 100});
  run(0.3);
  EXPECT_FALSE(bar->isRaisedReplyBar());
  EXPECT_FALSE(bar->tvComment()->isFirstResponder());
}

}  // namespace

namespace {

class OpenerScreen : public pf::ViewController, public KLImageReplyDelegate {};

TEST_F(ImageReplyTest, ThePagerShowsItsCurrentPictureAsADetailPage) {
  auto opener = std::make_shared<OpenerScreen>();
  std::vector<std::shared_ptr<ImageDetailEntity>> pictures;
  std::vector<std::shared_ptr<pf::Object>> items;
  for (const char* mid : {"m5", "m6"}) {
    auto e = ImageDetailEntity::create();
    e->mid = mid;
    e->width = e->height = "300";
    pictures.push_back(e);
    items.push_back(std::make_shared<pf::Object>());
  }
  auto pager = ImagesBrowser::init();
  pager->setPreController(std::static_pointer_cast<pf::ViewController>(opener));
  pager->setDatasource(pictures);
  pager->setInitialDatasource(items);
  pager->setFlagFrom(2);
  nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
  window->setRootViewController(nav);
  nav->pushViewController(pager, false);
  run(pf::NavigationController::kTransitionDuration);
  ASSERT_TRUE(settle());
  auto page = pager->currentPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->imageDetailEntity(), pictures[0]);
  EXPECT_EQ(page->flagFrom(), 2);
  EXPECT_EQ(page->callBackEntity(), items[0]);
  EXPECT_TRUE(page->isHorizonScroll());
  EXPECT_TRUE(page->isCurrentView());
  EXPECT_TRUE(page->view()->isDescendantOf(pager->view().get()));
  EXPECT_TRUE(page->commentBarView());  // a pager page makes its bar as it loads
  EXPECT_EQ(requestsTo(kDetailPath).at(0).queryValue("mid"), "m5");
  // Turning the page shows the next picture's page.
  pager->showPage(1);
  ASSERT_TRUE(settle());
  EXPECT_NE(pager->currentPage(), page);
  EXPECT_EQ(pager->currentPage()->imageDetailEntity()->mid, "m6");
  EXPECT_EQ(requestsTo(kDetailPath).back().queryValue("mid"), "m6");
}

}  // namespace

namespace {

// Pictures of the page with its emoji comments, and with the emoji keyboard raised under the bar.
TEST_F(ImageReplyRowsTest, PicturesOfThePageAndItsEmojiKeyboard) {
  auto page = openWithRows();
  auto rows = window->snapshot(2.0);
  ASSERT_TRUE(rows);
  kltest::keepSnapshot("detail_comments.png", rows->encodePNG());
  auto bar = page->commentBarView();
  ASSERT_TRUE(bar);
  bar->clickEmojiBtn();
  run(0.3);
  ASSERT_TRUE(bar->emojiView()->isShowedEmoji());
  EXPECT_DOUBLE_EQ(bar->frame().y(), page->view()->bounds().height() - 50 - bar->emojiView()->frame().height());
  auto emoji = window->snapshot(2.0);
  ASSERT_TRUE(emoji);
  kltest::keepSnapshot("detail_emoji_keyboard.png", emoji->encodePNG());
  EXPECT_NE(rows->encodePNG(), emoji->encodePNG());
}

}  // namespace
