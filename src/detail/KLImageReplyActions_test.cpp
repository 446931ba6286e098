// The picture detail page's actions as a user meets them, against the fixture server: commenting
// (escaping, limits, one submission at a time), deleting and reporting comments by the button's
// comment, kissing, voting, the more sheet, saving to the album, and the share board's roads.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "ShareKit/ShareKits.h"
#include "ShareKit/ShareManager.h"
#include "ShareKit/ShareTestSupport.h"
#include "ShareKit/ShareViewController.h"
#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "app/KLLoadingMoreView.h"
#include "app/KalimoraAppDelegate.h"
#include "common/FileOperation.h"
#include "common/KLCommon.h"
#include "common/KLConstants.h"
#include "detail/KLImageReplyViewController.h"
#include "feeds/VotingBanner.h"
#include "messages/KLCommentBarView.h"
#include "model/ImageDetailEntity.h"
#include "model/KLImageReplyEntity.h"
#include "net/Command.h"
#include "net/RequestInfo.h"
#include "platform/core/files.h"
#include "platform/core/notification_center.h"
#include "platform/device/reachability.h"
#include "platform/media/photo_album.h"
#include "platform/social/wechat_client.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/mail_composer.h"
#include "platform/ui/text_view.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"
#include "stats/StatEventId.h"
#include "stats/kit/TolvanMobStat.h"
#include "stats/kit/TolvanMobStatLogManager.h"
#include "tests/support/reply_gate.h"

namespace {

using apptest::reply;

// These are the endpoints the fixture server answers in SetUp; tests inspect what the page sent to
// each through requestsTo.
constexpr char kReplyPath[] = "/photos/LOGIC/reply/get.php";
constexpr char kDetailPath[] = "/photos/LOGIC/message/get_detail.php";
constexpr char kVisitorPath[] = "/photos/LOGIC/visitor/get.php";
constexpr char kAddPath[] = "/photos/LOGIC/reply/add.php";
constexpr char kDeleteCommentPath[] = "/photos/LOGIC/reply/delete.php";
constexpr char kReportPath[] = "/photos/LOGIC/misc/report.php";
constexpr char kDeletePicturePath[] = "/photos/LOGIC/message/delete.php";
constexpr char kKissPath[] = "/photos/LOGIC/message/add_kiss.php";
constexpr char kVotePath[] = "/photos/LOGIC/talentshow/vote.php";
constexpr char kCreditPath[] = "/photos/LOGIC/misc/share_credit.php";

// Builds one comment row in the reply-list JSON. Content and nick name embed the rid, so every row
// is distinct and can be told apart.
std::string comment(const std::string& rid, const std::string& uid) {
  return R"({"rid":")" + rid + R"(","uid":")" + uid + R"(","role":"0","content":"好)" + rid + R"(","nick_name":"小)" +
         rid + R"(","addtime":"1386900000"})";
}

// Records the page's delegate callbacks so tests can check how often the opener was told of kiss
// and comment changes, and by how much.
struct Recorder : KLImageReplyDelegate {
  void countKissEntity_num(const std::shared_ptr<pf::Object>& e, int num) override { kisses.push_back({e, num}); }
  void countCommentEntity_num(const std::shared_ptr<pf::Object>&, int num) override { comments.push_back(num); }
  std::vector<std::pair<std::shared_ptr<pf::Object>, int>> kisses;
  std::vector<int> comments;
};

class ImageActionsTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    app = KalimoraAppDelegate::create();
    pf::Application::shared().setDelegate(app);
    // Signs in as uid "7", so openPage("7") shows the user's own picture and new comments come
    // back from uid "7".
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    pf::device::Reachability::shared().reset();
    // Only the first page, startid "-1", carries the two comments; any later page is empty, which
    // ends the paging.
    server.route("*", kReplyPath, [](const kltest::RecordedRequest& r) {
      if (r.queryValue("startid") != "-1") return reply(200, R"({"status":0,"return_num":"0","data":[]})");
      return reply(200, R"({"status":0,"return_num":"2","data":[)" + comment("900000000001", "8") + "," +
                            comment("900000000002", "9") + "]}");
    });
    server.route("*", kDetailPath, [](const kltest::RecordedRequest& r) {
      // Echoes the muid the page sends as owner_uid. The kiss count of 9999 is one below the point
      // where the title switches to the w form.
      return reply(200, R"({"status":0,"kiss_count":"9999","reply_count":"2","owner_uid":")" + r.queryValue("muid") + "\"}");
    });
    server.route("*", kVisitorPath, reply(200, R"({"status":0,"data":[]})"));
    server.route("*", "/photos/LOGIC/gift/get_remain.php", reply(200, R"({"status":0,"remain":"3"})"));
    server.route("*", kAddPath, [](const kltest::RecordedRequest& r) {
      return reply(200, R"({"status":0,"data":)" + comment("900000000003", "7") + "}");
      (void)r;
    });
    // These actions only need a plain success status from the server.
    for (const char* path : {kDeleteCommentPath, kReportPath, kDeletePicturePath, kKissPath, kVotePath, kCreditPath})
      server.route("*", path, reply(200, R"({"status":0})"));
    makeWindow();
  }
  void TearDown() override {
    pf::device::Reachability::shared().reset();
    AppTest::TearDown();
  }

  // Pushes a picture page from opener "1" with the recorder as delegate, without animation, then
  // waits out the transition and all pending requests. After that, the first comment page and the
  // detail are loaded.
  std::shared_ptr<KLImageReplyViewController> openPage(const std::string& owner = "100") {
    auto e = ImageDetailEntity::create();
    e->mid = "m5";
    e->uid = owner;
    e->width = "300";
    e->height = "300";
    e->pictureId = "p5";
    entity = e;
    auto page = KLImageReplyViewController::init();
    page->setImageDetailEntity(e);
    page->setFlagFrom(1);
    page->setDelegate(recorder);
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    nav->pushViewController(page, false);
    run(pf::NavigationController::kTransitionDuration);
    EXPECT_TRUE(settle());
    return page;
  }
  // Puts the big picture into the image cache, where a finished load leaves it.
  void cachePicture() {
    // Derives the same cache path the page reads: the big-picture URL for "b300_300", stripped of
    // dynamic parameters, MD5-hashed, in folder type 2. A 60×40 red JPEG is written there, which
    // later tests measure and sample.
    const std::string url = Command::getImageUrlWithID_imageSize_isEdit_isHead(
        entity->pictureId, "b" + entity->width + "_" + entity->height, true, false);
    const std::string path =
        FileOperation::getImagePath_folderType(FileOperation::MD5(KLCommon::removeDynamicParameterWithUrl(url)), 2);
    ASSERT_TRUE(pf::files::makeDirs(path.substr(0, path.rfind('/'))));
    ASSERT_TRUE(pf::files::writeAtomic(path, pf::Image::create(60, 40, 1.0, pf::Color::red())->encodeJPEG(0.9)).ok());
  }
  // Returns the topmost visible action sheet, or null when none is showing.
  std::shared_ptr<pf::ActionSheet> sheet() const {
    auto sheets = pf::ActionSheet::visibleSheets();
    return sheets.empty() ? nullptr : sheets.back();
  }
  // Goes through the same path as the send button: the text in the bar, then submitClick.
  void submit(const std::shared_ptr<KLImageReplyViewController>& page, const std::string& text) {
    page->commentBarView()->tvComment()->setText(text);
    page->submitClick(nullptr);
  }

  std::shared_ptr<KalimoraAppDelegate> app;
  std::shared_ptr<ImageDetailEntity> entity;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::shared_ptr<pf::NavigationController> nav;
};

TEST_F(ImageActionsTest, ACommentIsEscapedOnceKeptToItsLimitsAndSentOnce) {
  auto page = openPage();
  // The two rows come from the first page of the reply route.
  ASSERT_EQ(page->arrayReply().size(), 2u);
  // 140 is the accepted limit; at140 + "y" is one character too many.
  const std::string at140(140, 'x');
  std::string wide(70, 'a');
  for (int i = 0; i < 71; ++i) wide += "好";  // 141 UTF-16 units
  struct Row {
    std::string text;
    std::string hud;
  } rows[] = {{at140 + "y", "评论内容不能超过140个"},
              {" \n\u3000 \n", "评论内容不能为空"},
              {"\u00a0\u2028\u00a0", "评论内容不能为空"},
              {wide, "评论内容不能超过140个"}};
  // Each rejected input must show its own HUD message and send nothing.
  for (const auto& r : rows) {
    submit(page, r.text);
    EXPECT_EQ(hudText(), r.hud);
  }
  // Waits three seconds so that a request sent late would still be seen.
  run(3);
  EXPECT_TRUE(requestsTo(kAddPath).empty());

  // Exactly 140 after trimming goes out; a second tap before the answer sends nothing more.
  submit(page, "  " + at140 + "\n");
  submit(page, at140);
  ASSERT_TRUE(settle());
  ASSERT_EQ(requestsTo(kAddPath).size(), 1u);
  EXPECT_EQ(requestsTo(kAddPath)[0].queryValue("content"), at140);

  submit(page, "你好 [微笑] a&b");
  ASSERT_TRUE(settle());
  ASSERT_EQ(requestsTo(kAddPath).size(), 2u);
  const auto sent = requestsTo(kAddPath)[1];
  EXPECT_EQ(sent.queryValue("content"), "你好 [微笑] a&b");
  // The UTF-8 bytes, the space and the ampersand are percent-encoded once.
  EXPECT_NE(sent.target.find("content=%E4%BD%A0%E5%A5%BD%20%5B%E5%BE%AE%E7%AC%91%5D%20a%26b"), std::string::npos)
      << sent.target;
  // No %25 appears, which shows that no percent sign was encoded a second time.
  EXPECT_EQ(sent.target.find("%25"), std::string::npos);
  // A comment that is not an answer leaves both target fields empty.
  EXPECT_EQ(sent.queryValue("touid"), "");
  EXPECT_EQ(sent.queryValue("torid"), "");
  // The new comment comes first and the count goes up; the bar is empty again.
  EXPECT_EQ(page->arrayReply().front()->rid, "900000000003");
  // Two comments have been added since the page opened, so the change counter is 2.
  EXPECT_EQ(page->flagCoutChanges(), 2);
  // The detail's reply_count of 2 plus the two added comments gives 4.
  EXPECT_EQ(page->lReplyCount()->text(), "4 条评论");
  EXPECT_EQ(page->commentBarView()->tvComment()->text(), "");

  // An answer names the comment by its uid and rid as texts.
  page->reply("900000000002");
  EXPECT_EQ(page->commentBarView()->labelTips()->tag(), 1);
  submit(page, "谢谢");
  ASSERT_TRUE(settle());
  EXPECT_EQ(requestsTo(kAddPath).back().queryValue("touid"), "9");
  EXPECT_EQ(requestsTo(kAddPath).back().queryValue("torid"), "900000000002");
  // Sending the answer leaves answer mode.
  EXPECT_EQ(page->commentBarView()->labelTips()->tag(), 0);
}

// The count shown keeps the comments added before the page was covered: the opener is told each
// change once, and the page goes on counting from what it showed.
TEST_F(ImageActionsTest, TheCommentCountKeepsWhatWasAddedBeforeAnotherScreenCoveredThePage) {
  // The detail now reports 3, and it answers the same after the page comes back.
  server.route("*", kDetailPath, reply(200, R"({"status":0,"reply_count":"3","owner_uid":"100"})"));
  auto page = openPage();
  EXPECT_EQ(page->lReplyCount()->text(), "3 条评论");
  submit(page, "一");
  ASSERT_TRUE(settle());
  EXPECT_EQ(page->lReplyCount()->text(), "4 条评论");
  page->goUserInfo("9");
  run(pf::NavigationController::kTransitionDuration);
  // goUserInfo pushes a profile screen, which covers the page.
  ASSERT_TRUE(std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController()));
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  ASSERT_TRUE(settle());
  // The page keeps the count it showed instead of taking the detail's 3 again.
  EXPECT_EQ(page->lReplyCount()->text(), "4 条评论");
  submit(page, "二");
  ASSERT_TRUE(settle());
  EXPECT_EQ(page->lReplyCount()->text(), "5 条评论");
  nav->popViewControllerAnimated(false);
  run(pf::NavigationController::kTransitionDuration);
  // Two submissions were reported as two changes of 1 each, not as a single total or a repeated
  // report.
  EXPECT_EQ(recorder->comments, (std::vector<int>{1, 1})) << "each change told once";
}

// Only the submission's own answer ends it: a comments page answering while the comment is on
// its way lets no second comment out.
TEST_F(ImageActionsTest, AnotherAnswerDuringASubmissionLetsNoSecondOneOut) {
  // The second comments page waits for the test.
  kltest::ReplyGate pageGate;
  // The gate holds any later comments page until pageGate.open().
  auto later = pageGate.holding(reply(200, R"({"status":0,"return_num":"0","data":[]})"));
  server.route("*", kReplyPath, [later](const kltest::RecordedRequest& r) {
    if (r.queryValue("startid") != "-1") return later(r);
    return reply(200, R"({"status":0,"return_num":"2","data":[)" + comment("900000000001", "8") + "," +
                          comment("900000000002", "9") + "]}");
  });
  auto e = ImageDetailEntity::create();
  e->mid = "m5";
  e->uid = "100";
  e->width = e->height = "300";
  auto page = KLImageReplyViewController::init();
  page->setImageDetailEntity(e);
  nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
  window->setRootViewController(nav);
  nav->pushViewController(page, false);
  run(pf::NavigationController::kTransitionDuration);
  // The second page is asked for once the first rows are shown, and the gate holds it.
  ASSERT_TRUE(kltest::runUntil([&] { return pageGate.held() == 1; }));  // asked for once the rows show
  ASSERT_TRUE(kltest::runUntil([&] { return page->commentBarView() && page->arrayReply().size() == 2; }));

  kltest::ReplyGate addGate;
  server.route("*", kAddPath, addGate.holding(reply(200, R"({"status":0,"data":)" + comment("900000000003", "7") + "}")));
  submit(page, "第一条");
  // The add request is held too, so the submission stays open.
  ASSERT_TRUE(addGate.waitForHeld(1));
  // The comments page answers first.
  pageGate.open();
  // The empty page's return_num of "0" shows up as a replyCount of 0.
  ASSERT_TRUE(kltest::runUntil([&] { return page->replyCount() == 0; }));
  // The comments page's answer does not end the submission.
  EXPECT_TRUE(page->isSubmiting());
  // This tap comes during the open submission and must be dropped.
  submit(page, "第二条");
  addGate.open();
  ASSERT_TRUE(settle());
  // Only the first text reached the server, so the dropped tap did not queue a send either.
  ASSERT_EQ(requestsTo(kAddPath).size(), 1u);
  EXPECT_EQ(requestsTo(kAddPath)[0].queryValue("content"), "第一条");
  EXPECT_FALSE(page->isSubmiting());
  // Its own answer ends it: the next one goes out.
  submit(page, "第三条");
  ASSERT_TRUE(settle());
  EXPECT_EQ(requestsTo(kAddPath).size(), 2u);
}

// A submission that fails in transport ends it; a weak network says so in the footer, and a
// time-out, an unknown host or an unreadable answer while submitting counts the unusual event.
TEST_F(ImageActionsTest, ASubmissionsTransportFailureEndsItAndSaysSo) {
  auto page = openPage();
  // Drops the connection for add requests, so the submission ends through the transport-failure
  // path.
  server.fault("*", kAddPath, kltest::Fault{.drop = true});
  submit(page, "断了");
  ASSERT_TRUE(page->isSubmiting());
  ASSERT_TRUE(kltest::runUntil([&] { return !page->isSubmiting(); }));
  // The footer shows the weak-network tips without a spinner.
  EXPECT_EQ(page->loadingMoreView()->stoppingTips(), KLImageReplyViewController::kWeakNetworkTips);
  EXPECT_FALSE(page->loadingMoreView()->showActivityIndicator());
  server.fault("*", kAddPath, {});
  submit(page, "再来");
  ASSERT_TRUE(settle());
  // The dropped attempt was recorded as well, so the retry makes two.
  EXPECT_EQ(requestsTo(kAddPath).size(), 2u);

  // The system's codes for those failures (as the dispatcher hands them over).
  TolvanMobStat::defaultStat()->setLogStrategy(SendDaily);
  TolvanMobStat::defaultStat()->startWithAppId(LoggerManager::kStatAppKey);
  auto stats = TolvanMobStatLogManager::sharedManager();
  // Sums the "c" counts of every logged event whose id is the unusual-comment event, after the log
  // has gone idle.
  auto unusual = [&] {
    stats->waitUntilIdle();
    int n = 0;
    const pf::Value events = stats->log().get("ev");
    for (const auto& e : events.items())
      if (e.get("i").asText() == StatEventId::Action_PublishComment_Unusual) n += static_cast<int>(e.get("c").asInt());
    return n;
  };
  const int before = unusual();
  // Builds the userInfo the dispatcher hands over on failure: the request code of a comment
  // submission and an error dict with the system code.
  auto failed = [](int code) {
    return pf::Value::dict({{kRequestInfoCode, kSubmitImageReplyNotification},
                            {kRequestInfoError, pf::Value::dict({{kRequestErrorCode, code}})}});
  };
  // Each failure is injected by hand while the gated add keeps the submission open. Opening the
  // gate and settling afterwards drains the held request before the next round.
  for (int code : {-1001, -1004, -1011, -1005}) {
    SCOPED_TRACE(code);
    page->commentBarView()->tvComment()->setText("x");
    kltest::ReplyGate gate;
    server.route("*", kAddPath, gate.holding(reply(200, R"({"status":0})")));
    submit(page, "x");
    ASSERT_TRUE(page->isSubmiting());
    // The injected failure ends the submission whatever its code.
    page->requestWrong(failed(code));
    EXPECT_FALSE(page->isSubmiting());
    gate.open();
    ASSERT_TRUE(settle());
  }
  // Not submitting: nothing counted.
  page->requestWrong(failed(-1001));
  // Three of the four codes counted one event each; the fourth code and the call made while not
  // submitting added none.
  EXPECT_EQ(unusual(), before + 3);
}

TEST_F(ImageActionsTest, DeleteAndReportActOnTheCommentWhoseButtonWasTapped) {
  auto page = openPage("7");  // the own picture: every comment can be deleted
  const std::string a = page->arrayReply()[0]->rid, b = page->arrayReply()[1]->rid;
  // The sheet is bound to comment a when it opens.
  page->showDeleteActionSheet(a);
  auto s = sheet();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->buttonTitleAtIndex(0), "删除");
  // The answer sets a different comment on the page while the sheet is still up, which must not
  // retarget the deletion.
  page->reply(b);  // row B is answered while A's sheet is open
  ASSERT_TRUE(s->tapButtonAtIndex(0));
  ASSERT_TRUE(settle());
  ASSERT_EQ(requestsTo(kDeleteCommentPath).size(), 1u);
  const auto del = requestsTo(kDeleteCommentPath)[0];
  EXPECT_EQ(del.queryValue("rid"), a);
  // The deletion carries the signed-in uid and the picture's mid along with the comment's rid.
  EXPECT_EQ(del.queryValue("uid"), "7");
  EXPECT_EQ(del.queryValue("mid"), "m5");
  ASSERT_EQ(page->arrayReply().size(), 1u);
  EXPECT_EQ(page->arrayReply()[0]->rid, b);
  // Deleting one comment with no additions leaves the change counter at -1, and the count label
  // goes from 2 to 1.
  EXPECT_EQ(page->flagCoutChanges(), -1);
  EXPECT_EQ(page->lReplyCount()->text(), "1 条评论");

  page->showReportActionSheet(b);
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->buttonTitleAtIndex(0), "举报不良评论");
  sheet()->tapButtonAtIndex(0);
  ASSERT_TRUE(settle());
  // A comment report sends type "reply" with the comment's rid as tid.
  const auto report = requestsTo(kReportPath).at(0);
  EXPECT_EQ(report.queryValue("tid"), b);
  EXPECT_EQ(report.queryValue("type"), "reply");
  EXPECT_EQ(hudText(), "举报成功，我们会尽快处理");

  // The last comment gone brings the no-comment label back.
  page->showDeleteActionSheet(b);
  sheet()->tapButtonAtIndex(0);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(page->arrayReply().empty());
  // The count falls to 0, and the no-comment label is put back into the view tree.
  EXPECT_EQ(page->lReplyCount()->text(), "0 条评论");
  ASSERT_TRUE(page->lNoCommentTips());
  EXPECT_TRUE(page->lNoCommentTips()->superview());
}

TEST_F(ImageActionsTest, KissVoteAndThePictureSheets) {
  auto page = openPage();
  page->setCallBackEntity(entity);
  // Fires the button's action, just as a tap would.
  page->btnKiss()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  ASSERT_TRUE(settle());
  const auto kiss = requestsTo(kKissPath).at(0);
  // The kiss carries the signed-in uid as uid and the owner as muid.
  EXPECT_EQ(kiss.queryValue("uid"), "7");
  EXPECT_EQ(kiss.queryValue("muid"), "100");
  EXPECT_EQ(page->imageDetailEntity()->kissCount, "10000");
  // 9999 + 1 = 10000, shown as 10000 / 10000 = "1w".
  EXPECT_EQ(page->btnKiss()->currentTitle(), "1w");
  ASSERT_EQ(recorder->kisses.size(), 1u);
  EXPECT_EQ(recorder->kisses[0].second, 1);

  // Votes: the id wrapped in a digit each side; the count left goes down while above 0.
  VoteIdPadding::setRandomSource([] { return 13u; });
  struct Row {
    int before, after;
    const char* hud;
  } rows[] = {{2, 1, "投票成功，今天剩余1票"}, {0, 0, "投票成功，今天剩余0票"}, {-1, -1, "投票成功，今天剩余0票"}};
  for (const auto& r : rows) {
    app->intCount = r.before;
    page->touPiao();
    ASSERT_TRUE(settle());
    EXPECT_EQ(app->intCount, r.after);
    EXPECT_EQ(hudText(), r.hud);
  }
  // The first vote sent the mid "m5" with a padding digit on each side.
  EXPECT_EQ(requestsTo(kVotePath).at(0).queryValue("mid"), "3m53");
  EXPECT_EQ(requestsTo(kVotePath).at(0).queryValue("appname"), "rovavozove");

  // Someone else's picture: save or report, the report after a confirmation.
  page->rightButtonItemClick(nullptr);
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->buttonTitleAtIndex(1), "举报该照片");
  sheet()->tapButtonAtIndex(1);
  // Waits out the first sheet's dismissal before the confirmation sheet is read.
  run(pf::ActionSheet::kDuration);
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->title(), "是否举报该照片");
  sheet()->tapButtonAtIndex(0);
  ASSERT_TRUE(settle());
  // A picture report sends type "msg" with the picture's mid as tid.
  EXPECT_EQ(requestsTo(kReportPath).at(0).queryValue("type"), "msg");
  EXPECT_EQ(requestsTo(kReportPath).at(0).queryValue("tid"), "m5");
}

TEST_F(ImageActionsTest, AKissCountPastTheLargestIntCountsOn) {
  server.route("*", kDetailPath, reply(200, R"({"status":0,"kiss_count":"2147483647","reply_count":"0","owner_uid":"100"})"));
  auto page = openPage();
  // The title drops the remainder after dividing by 10000: 2147483647 / 10000 gives 214748.
  EXPECT_EQ(page->btnKiss()->currentTitle(), "214748w");
  page->btnKiss()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  ASSERT_TRUE(settle());
  // The kiss adds 1 past the largest 32-bit int without wrapping.
  EXPECT_EQ(page->imageDetailEntity()->kissCount, "2147483648");
  // Values past that range are also titled by dividing by 10000, which gives 300000.
  EXPECT_EQ(KLImageReplyViewController::kissTitle("3000000000"), "300000w");
}

TEST_F(ImageActionsTest, TheOwnPictureIsNotKissedAndItsDeletionTellsTheLists) {
  auto page = openPage("7");
  // Kissing one's own picture stops at a HUD and sends nothing.
  page->doKiss();
  EXPECT_EQ(hudText(), "不要太自恋啦");
  std::vector<pf::Value> told;
  auto token = pf::NotificationCenter::shared().addObserver(kDeleteImageSuccessNotification,
                                                            [&](const pf::Notification& n) { told.push_back(n.userInfo); });
  page->rightButtonItemClick(nullptr);
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->buttonTitleAtIndex(0), "删除");
  sheet()->tapButtonAtIndex(0);
  // The top-right button is disabled as soon as the deletion is chosen, before the server answers.
  EXPECT_FALSE(page->enableTopRightBtn());
  ASSERT_TRUE(settle());
  pf::NotificationCenter::shared().removeObserver(token);
  EXPECT_TRUE(requestsTo(kKissPath).empty());
  EXPECT_EQ(requestsTo(kDeletePicturePath).at(0).queryValue("uid"), "7");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].get("mid").asText(), "m5");
  // No callBackEntity was set on this page, so the notification carries none.
  EXPECT_FALSE(told[0].has("callBackEntity"));
  run(pf::NavigationController::kTransitionDuration);
  // After the deletion the page leaves the navigation stack.
  EXPECT_NE(nav->topViewController(), page);
}

TEST_F(ImageActionsTest, SavingSaysSavedOnlyOnceTheAlbumHasThePicture) {
  auto page = openPage();
  page->savePicture();
  // Nothing is cached yet, so saving only asks the user to wait.
  EXPECT_EQ(hudText(), "图片加载中，请稍后");
  cachePicture();
  // The album is set to fail its next save with the reason "full".
  pf::PhotoAlbum::shared().setFailure("full");
  page->savePicture();
  // The album answers asynchronously, so the HUD is only checked after the run loop turns.
  run(0.01);
  EXPECT_EQ(hudText(), "保存失败");
  EXPECT_TRUE(pf::PhotoAlbum::shared().savedFiles().empty());
  pf::PhotoAlbum::shared().setFailure("");
  page->savePicture();
  EXPECT_NE(hudText(), "保存成功");  // not before the album answers
  run(0.01);
  EXPECT_EQ(hudText(), "保存成功");
  ASSERT_EQ(pf::PhotoAlbum::shared().savedFiles().size(), 1u);
  EXPECT_TRUE(pf::files::exists(pf::PhotoAlbum::shared().savedFiles()[0]));
}

TEST_F(ImageActionsTest, ShareRoads) {
  auto page = openPage();
  auto top = [&] { return nav->topViewController(); };

  // No network: every target only says so.
  pf::device::Reachability::shared().set(pf::device::NetworkStatus::NotReachable);
  // Target numbers as this test uses them: 11 is Sina Weibo, 13 WeChat, 14 Tencent Weibo and 15
  // mail.
  for (int target : {11, 13, 14, 15}) {
    page->shareKitSelected(target);
    EXPECT_EQ(hudText(), "当前网络不可用");
  }
  EXPECT_EQ(top(), page);
  EXPECT_FALSE(sheet());
  pf::device::Reachability::shared().reset();

  // WeChat: not installed, then the scene sheet; the picture must have loaded.
  page->shareKitSelected(13);
  EXPECT_EQ(hudText(), "您还没有安装微信");
  pf::social::WeChatClient::shared().setInstalled(true);
  page->shareKitSelected(13);
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->buttonTitleAtIndex(0), "分享给其他人");
  // Button 1 of the scene sheet picks the timeline, as the check on the finished share shows.
  sheet()->tapButtonAtIndex(1);
  EXPECT_EQ(hudText(), "图片加载中，请稍后");
  EXPECT_TRUE(pf::social::WeChatClient::shared().shares().empty());
  cachePicture();
  // Waits out the sheet's dismissal before it is opened again.
  run(pf::ActionSheet::kDuration);
  page->shareKitSelected(13);
  sheet()->tapButtonAtIndex(1);
  ASSERT_EQ(pf::social::WeChatClient::shared().shares().size(), 1u);
  const auto& shared = pf::social::WeChatClient::shared().shares()[0];
  EXPECT_EQ(shared.scene, pf::social::WeChatScene::Timeline);
  // The shared text must begin with the intro.
  EXPECT_EQ(shared.text.rfind(KLImageReplyViewController::kShareIntro, 0), 0u);
  EXPECT_EQ(shared.title, WeChatShareKit::kTitle);
  EXPECT_FALSE(shared.thumbnailJPEG.empty());
  // The thumbnail is a non-empty JPEG within the kit's byte limit.
  EXPECT_LE(shared.thumbnailJPEG.size(), WeChatShareKit::kThumbnailBytes);
  run(pf::ActionSheet::kDuration);
  page->shareKitSelected(13);
  // Cancelling the scene sheet shares nothing.
  sheet()->tapButtonAtIndex(sheet()->cancelButtonIndex());
  EXPECT_EQ(pf::social::WeChatClient::shared().shares().size(), 1u);

  // Sina Weibo without a token: the share-only sign-in; only its "sina" end opens the screen.
  page->shareKitSelected(11);
  // Without a Sina token the page starts the share-only sign-in, which does not save the login.
  EXPECT_EQ(LoginManage::instance()->shareLoginType(), "sina");
  EXPECT_FALSE(LoginManage::instance()->isSave());
  // A sign-in success for another type does not open the share screen.
  pf::NotificationCenter::shared().post(kShareLoginSucces, nullptr, pf::Value::dict({{"type", "qq"}}));
  EXPECT_EQ(top(), page);
  auto sina = ShareManager::sharedShareManager()->getShareKitByType(11);
  // Stores the token the sign-in would leave, so the kit can read user u2 once told of the
  // success.
  sharetest::storeShareSignIn("sina", "tok2", 3600, "u2");
  pf::NotificationCenter::shared().post(kShareLoginSucces, nullptr, pf::Value::dict({{"type", "sina"}}));
  run(pf::NavigationController::kTransitionDuration);
  auto screen = std::dynamic_pointer_cast<ShareViewController>(top());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->shareType(), 11);
  EXPECT_TRUE(sina->synchronizingEnble());
  EXPECT_EQ(std::static_pointer_cast<SinaShareKit>(sina)->sinaweibo()->userID(), "u2");
  nav->popViewControllerAnimated(false);

  // Tencent Weibo: its own sign-in; a failure switches the kit off and opens nothing.
  auto tencent = std::static_pointer_cast<TCWBShareKit>(ShareManager::sharedShareManager()->getShareKitByType(14));
  pf::social::TencentWeiboScript::shared().signIn = pf::social::TencentWeiboScript::SignIn::Fail;
  page->shareKitSelected(14);
  // Sign-in answers asynchronously, so the run loop turns before the kit's state is checked.
  run(0.01);
  EXPECT_FALSE(tencent->shareEnable());
  EXPECT_EQ(top(), page);
  pf::social::TencentWeiboScript::shared().signIn = pf::social::TencentWeiboScript::SignIn::Succeed;
  page->shareKitSelected(14);
  run(0.01);
  run(pf::NavigationController::kTransitionDuration);
  ASSERT_TRUE(std::dynamic_pointer_cast<ShareViewController>(top()));
  EXPECT_TRUE(tencent->shareEnable());
  // After a successful sign-in the kit has no delegate left.
  EXPECT_FALSE(tencent->delegate());
}

TEST_F(ImageActionsTest, MailCarriesTheLoadedPictureAndItsResultIsReported) {
  auto page = openPage();
  pf::MailComposer::setCanSendMail(false);
  page->shareKitSelected(15);
  ASSERT_EQ(pf::AlertView::visibleAlerts().size(), 1u);
  // A device that cannot send mail gets an alert instead of a composer.
  EXPECT_EQ(pf::AlertView::visibleAlerts()[0]->message(), "请先设置邮件账户");
  pf::AlertView::dismissAll();
  pf::MailComposer::setCanSendMail(true);
  page->shareKitSelected(15);
  // A picture that is not loaded yet gives the wait HUD and opens no composer.
  EXPECT_EQ(hudText(), "图片加载中，请稍后");
  EXPECT_FALSE(pf::MailComposer::current());
  cachePicture();

  // Each row maps a composer result and error code to the expected HUD text, whether an alert
  // shows, and whether the share credit was requested.
  struct Row {
    pf::MailComposeResult result;
    int code;
    std::string hud;
    bool alert;
    bool credit;
  } rows[] = {{pf::MailComposeResult::Cancelled, 0, "", false, false},
              {pf::MailComposeResult::Saved, 0, "草稿保存成功", false, false},
              {pf::MailComposeResult::Failed, 0, "草稿保存失败", false, false},
              {pf::MailComposeResult::Failed, 3, "", true, false},
              {pf::MailComposeResult::Sent, 0, "邮件分享成功", false, true}};
  for (const auto& r : rows) {
    // Clears the previous row's HUD so hudText reflects only this row.
    pf::Hud::hideAllInView(window, false);
    page->shareKitSelected(15);
    run(pf::NavigationController::kTransitionDuration);
    auto composer = pf::MailComposer::current();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->subject(), KLImageReplyViewController::kShareInvite);
    EXPECT_NE(composer->body().find("<a href=\""), std::string::npos);
    ASSERT_EQ(composer->attachments().size(), 1u);
    EXPECT_EQ(composer->attachments()[0].fileName, "image.jpg");
    EXPECT_EQ(composer->attachments()[0].mimeType, "image/jpeg");
    EXPECT_TRUE(pf::Image::decode(composer->attachments()[0].data));
    composer->finish(r.result, r.code);
    ASSERT_TRUE(settle());
    run(pf::NavigationController::kTransitionDuration);
    EXPECT_EQ(hudText(), r.hud);
    // A failure with a non-zero code shows an alert instead of the draft-failure HUD.
    EXPECT_EQ(pf::AlertView::visibleAlerts().size(), r.alert ? 1u : 0u);
    if (r.alert) {
      EXPECT_EQ(pf::AlertView::visibleAlerts()[0]->buttonTitleAtIndex(0), "邮件发送失败");
    }
    pf::AlertView::dismissAll();
    // Only a sent mail asks for share credit.
    EXPECT_EQ(requestsTo(kCreditPath).size(), r.credit ? 1u : 0u);
    EXPECT_FALSE(page->presentedViewController());
  }
  const auto credit = requestsTo(kCreditPath).at(0);
  EXPECT_EQ(credit.queryValue("channel[]"), "Email");
}

// The composer the board's mail opens shows the mail as it will go: the address rows still empty,
// the subject, the body as text (no markup), the picture drawn; its send button sends it.
TEST_F(ImageActionsTest, TheMailComposerShowsTheMailItWillSend) {
  auto page = openPage();
  cachePicture();
  ASSERT_TRUE(window->tapView(page->shareBtn()));
  // Waits for the board's pop-up before tapping its mail button.
  run(0.5);
  ASSERT_TRUE(window->tapView(page->shareBoardView()->mailBtn()));
  run(pf::NavigationController::kTransitionDuration);
  auto composer = pf::MailComposer::current();
  ASSERT_TRUE(composer);
  EXPECT_EQ(composer->toLabel()->text(), "");
  EXPECT_EQ(composer->subjectLabel()->text(), KLImageReplyViewController::kShareInvite);
  EXPECT_EQ(composer->bodyLabel()->text(), std::string(KLImageReplyViewController::kShareIntro) + "\n" +
                                               KLImageReplyViewController::kShareInvite + " " +
                                               KLImageReplyViewController::kShareLink);
  ASSERT_EQ(composer->attachmentViews().size(), 1u);
  auto picture = std::dynamic_pointer_cast<pf::ImageView>(composer->attachmentViews()[0]);
  ASSERT_TRUE(picture);
  window->layoutIfNeeded();
  const pf::Rect at = picture->convertRectTo(picture->bounds(), nullptr);
  // The drawn picture keeps the cached picture's 60:40 ratio.
  EXPECT_EQ(at.width() / at.height(), 60.0 / 40) << "the picture keeps its shape";
  EXPECT_GT(at.y(), composer->bodyLabel()->convertRectTo(composer->bodyLabel()->bounds(), nullptr).maxY());
  auto shot = window->snapshot();
  const pf::Color middle = shot->pixel(static_cast<int>(at.midX()), static_cast<int>(at.midY()));
  // The centre pixel must be the cached red, which shows the picture is really drawn and not only
  // laid out.
  EXPECT_GT(middle.red8(), 200);
  EXPECT_LT(middle.green8(), 80) << "the attached red picture is drawn";
  kltest::keepSnapshot("detail_mail_composer.png", window->snapshot(2)->encodePNG());

  ASSERT_TRUE(window->tapView(composer->sendButton()));
  ASSERT_TRUE(settle());
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(hudText(), "邮件分享成功");
  EXPECT_FALSE(pf::MailComposer::current());
  EXPECT_FALSE(page->presentedViewController());
}

TEST_F(ImageActionsTest, TheShareBoardPopsUpOverThePageAndClosesAfterAChoice) {
  auto page = openPage();
  cachePicture();
  ASSERT_TRUE(window->tapView(page->shareBtn()));
  auto board = page->shareBoardView();
  ASSERT_TRUE(board->superview());
  run(0.5);
  window->layoutIfNeeded();
  kltest::keepSnapshot("detail_share_board.png", window->snapshot()->encodePNG());
  const pf::Rect inWindow = board->containerView()->convertRectTo(board->containerView()->bounds(), window.get());
  // The board's container sits 40 points from the window's left edge.
  EXPECT_DOUBLE_EQ(inWindow.x(), 40);
  // A touch on the board between the buttons leaves it; one outside closes it with no choice.
  window->tap({inWindow.x() + 60, inWindow.y() + 55});
  EXPECT_TRUE(board->superview());
  // This point lies 120 points below the container, outside the board.
  window->tap({inWindow.x() + 20, inWindow.maxY() + 120});
  EXPECT_FALSE(board->superview());
  // A target is delivered, then the board closes.
  window->tapView(page->shareBtn());
  run(0.5);
  pf::social::WeChatClient::shared().setInstalled(true);
  // With WeChat installed, the choice opens the scene sheet, as the last check shows.
  ASSERT_TRUE(window->tapView(board->weixinBtn()));
  EXPECT_FALSE(board->superview());
  EXPECT_TRUE(sheet());
}

}  // namespace
