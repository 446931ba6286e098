// The private conversation as a user meets it: opened on the app's navigation controller against
// the fixture server, driven by taps, presses and the manual clock.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "camera/CameraTestSupport.h"
#include "camera/CameraViewController.h"
#include "camera/IF.h"
#include "common/WebCache.h"
#include "messages/KLMessageData.h"
#include "messages/KLPrivateCell.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "model/CommentEntity.h"
#include "model/FansEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "platform/core/files.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/hud.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"
#include "profile/ProfileViewController.h"
#include "tests/support/platform_test.h"
#include "tests/support/reply_gate.h"

namespace {

// Each endpoint the fixture server can answer for this screen. SetUp routes only get_pm and
// add_pm; every test that reaches upload, burn, del_pms, deleteall or add_blacklist routes or
// faults that endpoint itself before use.
constexpr char kGetPm[] = "/photos/LOGIC/privatemessage/get_pm.php";
constexpr char kAddPm[] = "/photos/LOGIC/privatemessage/add_pm.php";
constexpr char kUpload[] = "/photos/LOGIC/privatemessage/upload.php";
constexpr char kBurn[] = "/photos/LOGIC/privatemessage/burn.php";
constexpr char kDelPms[] = "/photos/LOGIC/privatemessage/del_pms.php";
constexpr char kDeleteAll[] = "/photos/LOGIC/privatemessage/deleteall.php";
constexpr char kAddBlack[] = "/photos/LOGIC/privatemessage/add_blacklist.php";
// The signed-in account and the peer. These uids match the two entries of the "user" array that
// Talk::page returns, which give heads "11" and "12".
constexpr char kMe[] = "7";
constexpr char kPeer[] = "42";

// One server-side message. `kind` goes out as "class" and `picture` as "image_contsign". `rid` is
// a long long so that ids wider than 32 bits survive the trip into JSON.
struct Msg {
  long long rid;
  std::string uid;
  std::string content;
  std::string time;
  int kind = 0;
  std::string pid;
  std::string picture;
};

// Builds one message object by plain concatenation with no escaping, so every value used in these
// tests is plain text without quotes or backslashes. rid and class always go out as strings.
std::string json(const Msg& m) {
  std::string out = R"({"rid":")" + std::to_string(m.rid) + R"(","uid":")" + m.uid + R"(","content":")" + m.content +
                    R"(","create_time":")" + m.time + R"(","class":")" + std::to_string(m.kind) + "\"";
  // pid and image_contsign are left out when empty, so a text message carries neither key, and a
  // photo with no loaded picture has only a pid.
  if (!m.pid.empty()) out += R"(,"pid":")" + m.pid + "\"";
  if (!m.picture.empty()) out += R"(,"image_contsign":")" + m.picture + "\"";
  return out + "}";
}

// The conversation on the server's side: get_pm pages by startid, add_pm appends.
struct Talk {
  // Held by add, page and added, and by the test when it pushes onto `messages` directly, so a
  // request never reads the list halfway through a change.
  std::mutex lock;
  std::vector<Msg> messages;  // oldest first
  // Rids that add_pm hands out start well above the rids the tests seed by hand, so sent messages
  // sort after them. For example, the first send gets 1000 and the next gets 1001.
  long long nextRid = 1000;
  // The pid that add_pm gives a photo message. Tests change it between sends to steer what the
  // upload will use.
  std::string nextPid = "801";

  void add(long long rid, const std::string& uid, const std::string& content = "hi", int kind = 0,
           const std::string& pid = "", const std::string& picture = "") {
    std::lock_guard<std::mutex> hold(lock);
    // The minute cycles from 10 to 49 with the message count, so neighbouring messages get
    // distinct times. With 3 stored messages, the next one gets ":13:00".
    messages.push_back({rid, uid, content, "2026-12-13 10:" + std::to_string(10 + messages.size() % 40) + ":00", kind, pid, picture});
  }
  kltest::Reply page(const kltest::RecordedRequest& r) {
    std::lock_guard<std::mutex> hold(lock);
    // startid -1 means "the newest page". Any value of 0 or more asks only for rids strictly below
    // it.
    const long long start = std::stoll(r.queryValue("startid"));
    std::string data;
    int n = 0;
    // Walks newest first and stops at 20. With rids 1..25 and startid -1, it returns 25 down to 6.
    // With startid 6, it returns 5 down to 1, and return_num is then 5.
    for (auto it = messages.rbegin(); it != messages.rend() && n < 20; ++it) {
      if (start >= 0 && it->rid >= start) continue;
      data += (data.empty() ? "" : ",") + json(*it);
      ++n;
    }
    // return_num is the count actually sent, which can fall below 20. The user array is fixed, so
    // it always names both parties whatever the page holds.
    return apptest::reply(200, R"({"status":0,"return_num":)" + std::to_string(n) + R"(,"data":[)" + data +
                                   R"(],"user":[{"uid":"7","nick_name":"我","head":"11"},{"uid":"42","nick_name":"小鹿","head":"12"}]})");
  }
  kltest::Reply added(const kltest::RecordedRequest& r) {
    std::lock_guard<std::mutex> hold(lock);
    // Each send takes the next rid. The reply echoes the stored message back under "data", in the
    // same shape get_pm uses.
    Msg m{nextRid++, kMe, r.queryValue("content"), "2026-12-13 11:00:00", 0, "", ""};
    // type "1" is a photo message. It takes nextPid and drops any text, so the stored row has
    // class 1 and empty content.
    if (r.queryValue("type") == "1") {
      m.kind = 1;
      m.pid = nextPid;
      m.content.clear();
    }
    messages.push_back(m);
    return apptest::reply(200, R"({"status":0,"data":)" + json(m) + "}");
  }
};

// Records every call the screen makes to its opener, so tests can check what the opener was told
// and in what order.
class Delegate : public KLPrivateMsgDetailViewControllerDelegate {
 public:
  void refreshTable() override { ++refreshes; }
  void replaceEntityAtIndexPath_entity_isTop(const std::optional<pf::IndexPath>& ip,
                                             const std::shared_ptr<CommentEntity>& entity, bool isTop) override {
    // A null entity is recorded as the rid "nil", so a missing entity still shows up in the
    // record.
    replaced.push_back({ip, entity ? entity->rid : "nil", isTop});
  }
  void deletePrivateSuccessWithIndex(const std::shared_ptr<PrivateMsgListEntity>& conversation) override {
    deleted.push_back(conversation);
  }
  struct Replace {
    std::optional<pf::IndexPath> ip;
    std::string rid;
    bool isTop;
  };
  int refreshes = 0;
  std::vector<Replace> replaced;
  std::vector<std::shared_ptr<PrivateMsgListEntity>> deleted;
};

class PrivateConversationTest : public apptest::AppTest {
 protected:
  // The session must exist before the screen asks for pages, because the screen sends the
  // account's uid. A plain root controller sits under the chat so that the chat can be pushed and
  // later popped back off.
  void SetUp() override {
    LoginManage::instance()->setSession(kMe, "me", "tok", "tolvan");
    server.route("POST", kGetPm, [this](const kltest::RecordedRequest& r) { return talk.page(r); });
    server.route("POST", kAddPm, [this](const kltest::RecordedRequest& r) { return talk.added(r); });
    makeWindow();
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    // Runs the clock by zero so that work queued by setting the root controller happens before the
    // test starts.
    run(0);
  }
  void TearDown() override {
    // Alerts are dismissed before the base teardown, so an alert left by one test cannot reach the
    // next.
    pf::AlertView::dismissAll();
    AppTest::TearDown();
  }

  // A fresh list entry for the peer, whose last message time is earlier than every message the
  // tests seed. Each call makes a new object, so tests compare the delegate's conversation against
  // the one stored in `entity`.
  std::shared_ptr<PrivateMsgListEntity> conversation() {
    auto e = PrivateMsgListEntity::create();
    e->userEntity->uid = kPeer;
    e->userEntity->nickname = "小鹿";
    e->toUid = kPeer;
    e->msgEntity->addtime = "2026-12-13 09:00:00";
    return e;
  }
  template <class Screen = KLPrivateMsgDetailViewController>
  std::shared_ptr<Screen> open() {
    auto chat = Screen::init();
    entity = conversation();
    chat->setPrivateMsgListEntity(entity);
    // The row the opener will be told about on leaving. The first test expects {0, 3} back in
    // replaceEntityAtIndexPath.
    chat->setIndexPathParent(pf::IndexPath{0, 3});
    chat->setDelegate(delegate);
    nav->pushViewController(chat, true);
    run(pf::NavigationController::kTransitionDuration);
    settle();
    window->layoutIfNeeded();
    return std::static_pointer_cast<Screen>(chat);
  }
  // The rids of the screen's rows, in row order.
  std::vector<std::string> rids(const KLPrivateMsgDetailViewController& chat) {
    std::vector<std::string> out;
    for (const auto& m : chat.arrayData()) out.push_back(m->rid);
    return out;
  }
  std::shared_ptr<KLPrivateCell> cellAt(KLPrivateMsgDetailViewController& chat, int row) {
    // Scrolls the row to the middle first and lays out again, so that the row has a cell before it
    // is asked for. Without this, rows off screen would come back null.
    chat.tableView()->scrollToRowAtIndexPath({0, row}, pf::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<KLPrivateCell>(chat.tableView()->cellForRowAtIndexPath({0, row}));
  }
  std::string statusText(const std::shared_ptr<KLPrivateCell>& cell) {
    // The status label is the picture button's subview with PhotoStatusLabelTag. An empty string
    // means the button has no such label.
    for (const auto& sub : cell->btnPicture()->subviews())
      if (sub->tag() == PhotoStatusLabelTag) return std::static_pointer_cast<pf::Label>(sub)->text();
    return "";
  }
  void type(KLPrivateMsgDetailViewController& chat, const std::string& text) {
    chat.inputToolBar()->textView()->setText(text);
  }
  bool tapSend(KLPrivateMsgDetailViewController& chat) { return window->tapView(chat.inputToolBar()->btnSubmit()); }
  // Holds a finger on the row's picture for a second, then lifts it.
  void pressPicture(KLPrivateMsgDetailViewController& chat, int row, bool lift = true) {
    auto cell = cellAt(chat, row);
    ASSERT_TRUE(cell);
    // Converts the button's bounds to window coordinates (a null view stands for the window), so
    // the touch lands on the centre of the picture.
    const pf::Rect r = cell->btnPicture()->convertRectTo(cell->btnPicture()->bounds(), nullptr);
    const pf::Point at{r.x() + r.width() / 2, r.y() + r.height() / 2};
    // Touch id 1 is used everywhere, so a later touchUp or touchCancel with id 1 ends this press
    // wherever it lands. The test uses this when it lifts at {0, 0}.
    window->touchDown(at, 1);
    run(1.0);
    if (lift) window->touchUp(at, 1);
  }

  Talk talk;
  std::shared_ptr<KLNavigationController> nav;
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
  std::shared_ptr<PrivateMsgListEntity> entity;
};

// 25 messages alternate senders: odd rids come from the peer and even rids from the account.
TEST_F(PrivateConversationTest, OpeningLoadsTwoPagesEndsAtTheBottomAndPollsEveryFiveSecondsExceptWhileEditing) {
  for (long long rid = 1; rid <= 25; ++rid) talk.add(rid, rid % 2 ? kPeer : kMe, "m" + std::to_string(rid));
  auto chat = open();
  ASSERT_EQ(chat->arrayData().size(), 25u);
  EXPECT_EQ(chat->arrayData().front()->rid, "1");
  EXPECT_EQ(chat->arrayData().back()->rid, "25");
  // The first page, the poll, then the page before rid 6: two pages and one poll.
  auto gets = requestsTo(kGetPm);
  // The first page covers rids 25..6. Its oldest rid, 6, is the startid of the older page, which
  // returns rids 5..1. The first poll also asks with -1. Only the multiset of startids is
  // compared, because the order of the poll and the older page can vary.
  ASSERT_EQ(gets.size(), 3u);
  std::multiset<std::string> starts;
  for (const auto& g : gets) starts.insert(g.queryValue("startid"));
  EXPECT_EQ(starts, (std::multiset<std::string>{"-1", "-1", "6"}));
  EXPECT_EQ(gets[0].queryValue("reqno"), "20");
  EXPECT_EQ(gets[0].queryValue("tuid"), kPeer);
  EXPECT_EQ(chat->title(), "小鹿");
  // Scrolled to the bottom: the newest row is on screen.
  auto visible = chat->tableView()->indexPathsForVisibleRows();
  ASSERT_FALSE(visible.empty());
  // Row 24 is rid 25, the newest. flagOffset then holds the oldest rid loaded, "1".
  EXPECT_EQ(visible.back().row, 24);
  EXPECT_EQ(chat->flagOffset(), "1");
  // The user rows give each message its sender's head.
  EXPECT_EQ(chat->arrayData()[0]->portraitId, "12");
  EXPECT_EQ(chat->arrayData()[1]->portraitId, "11");

  // Five seconds of clock give exactly one more poll. Ten seconds in edit mode give none, and five
  // seconds after cancelling give one more.
  run(5.0);
  settle();
  EXPECT_EQ(requestsTo(kGetPm).size(), 4u);
  chat->editAction();
  run(10.0);
  settle();
  EXPECT_EQ(requestsTo(kGetPm).size(), 4u) << "no poll while editing";
  chat->cancelAction();
  run(5.0);
  settle();
  EXPECT_EQ(requestsTo(kGetPm).size(), 5u);

  // After editing the standard back button is back: leaving by it tells the delegate the newest
  // message but not to refresh; the poll stops for good.
  auto left = chat->navigationItem().leftBarButtonItem();
  // While editing, the left item is the screen's own backButton. After cancel, the left item must
  // be a different control.
  ASSERT_TRUE(left);
  EXPECT_NE(left->customView(), chat->backButton());
  ASSERT_TRUE(window->tapView(left->customView()));
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(delegate->refreshes, 0);
  // The opener learns the newest message, rid 25, for its row {0, 3}. isTop is true because that
  // message is newer than the list entry's time.
  ASSERT_FALSE(delegate->replaced.empty());
  EXPECT_EQ(delegate->replaced.back().rid, "25");
  EXPECT_EQ(delegate->replaced.back().ip, (pf::IndexPath{0, 3}));
  EXPECT_TRUE(delegate->replaced.back().isTop) << "messages newer than the list's last one";
  // After the screen has left, further clock time must bring no get_pm, so the poll timer cannot
  // outlive the screen.
  run(10.0);
  settle();
  EXPECT_EQ(requestsTo(kGetPm).size(), 5u);
}

// Rids and uids beyond 32 bits: the older page starts at the exact rid, and a head opens its
// own sender.
TEST_F(PrivateConversationTest, IdsWiderThan32BitsPageAndOpenTheSender) {
  // This value is 2^53 + 1, which a double cannot hold exactly, so any rid or uid passed through
  // floating point would come out changed. The rids run base..base+24, and only the newest message
  // comes from the wide uid.
  const long long base = 9007199254740993LL;
  for (long long i = 0; i < 25; ++i) talk.add(base + i, i == 24 ? "9007199254740999" : kPeer, "m" + std::to_string(i));
  auto chat = open();
  ASSERT_EQ(chat->arrayData().size(), 25u);
  std::multiset<std::string> starts;
  for (const auto& g : requestsTo(kGetPm)) starts.insert(g.queryValue("startid"));
  // The first page covers base+24 down to base+5, so the older page must start at exactly base+5.
  // The oldest rid loaded, base, becomes flagOffset.
  EXPECT_EQ(starts.count("9007199254740998"), 1u) << "the page before the oldest rid shown";
  EXPECT_EQ(chat->flagOffset(), "9007199254740993");
  auto cell = cellAt(*chat, 24);
  ASSERT_TRUE(cell);
  // Row 24 is the newest message, sent by the wide uid. Tapping its head must push that sender's
  // profile with the uid unchanged.
  cell->btnHeadView()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  run(pf::NavigationController::kTransitionDuration);
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), "9007199254740999");
}

TEST_F(PrivateConversationTest, APollAppendsNewRidsInNumberOrderAndOnlyOnce) {
  // Nine messages, rids 90..98, so one page is enough.
  for (long long rid = 90; rid <= 98; ++rid) talk.add(rid, kPeer);
  auto chat = open();
  ASSERT_EQ(chat->arrayData().size(), 9u);
  // Stored as 100 and then 99, so the page returns 99 first. Rows must still end ...98, 99, 100 in
  // number order.
  talk.add(100, kPeer, "newest");
  talk.add(99, kMe, "older");
  run(5.0);
  settle();
  const auto got = rids(*chat);
  ASSERT_EQ(got.size(), 11u);
  EXPECT_EQ(got[9], "99");
  EXPECT_EQ(got[10], "100");
  // Known rids change nothing.
  run(5.0);
  settle();
  // Every poll asks with -1 and so gets rids the screen already holds again. These must not be
  // appended twice.
  EXPECT_EQ(chat->arrayData().size(), 11u);
}

TEST_F(PrivateConversationTest, TwoTapsSendOnceEvenWhenAPollAnswersMeanwhileAndTextLengthsAreChecked) {
  talk.add(1, kPeer);
  auto chat = open();
  // The gate holds the add_pm answer so that the test can act while the send is in flight. Its
  // canned reply stands for the stored message with rid 2.
  kltest::ReplyGate gate;
  server.route("POST", kAddPm, gate.holding(apptest::reply(
                                   200, R"({"status":0,"data":{"rid":"2","uid":"7","content":"你好","create_time":"2026-12-13 11:00:00","class":"0"}})")));
  // Surrounding spaces and the newline are trimmed, so the request carries only the two
  // characters.
  type(*chat, "  你好\n");
  ASSERT_TRUE(tapSend(*chat));
  ASSERT_TRUE(gate.waitForHeld(1));
  run(5.0);  // a poll comes and goes while the send waits
  // A poll answer has to arrive while the send is still unanswered. The check is that this answer
  // does not release the send guard early.
  ASSERT_TRUE(kltest::runUntil([&] { return requestsTo(kGetPm).size() >= 3; }));
  drain();
  // The second tap, made while the first send is still held, must not send again. Only one add_pm
  // is ever recorded.
  ASSERT_TRUE(tapSend(*chat));
  EXPECT_EQ(requestsTo(kAddPm).size(), 1u);
  EXPECT_EQ(requestsTo(kAddPm)[0].queryValue("content"), "你好");
  EXPECT_EQ(requestsTo(kAddPm)[0].queryValue("type"), "0");
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return chat->arrayData().size() == 2; }));
  settle();
  EXPECT_FALSE(chat->isSubmiting());
  EXPECT_EQ(chat->inputToolBar()->textView()->text(), "");
  EXPECT_EQ(chat->arrayData().back()->rid, "2");

  // 140 characters go; 141 are refused by one; only blanks are refused as empty.
  server.route("POST", kAddPm, [this](const kltest::RecordedRequest& r) { return talk.added(r); });
  const std::string x140(140, 'x');
  // x140 plus one character is over by one. U+3000, U+00A0 and U+2028 count as blank, like spaces
  // and newlines. The last case is 140 characters once trimmed, so it goes.
  struct Case {
    std::string text;
    std::string hud;
    bool sent;
  } cases[] = {{x140 + "y", "私信内容已超出1字", false}, {" \n \u3000", "私信内容不能为空", false},
               {"\u00a0\u2028\u00a0", "私信内容不能为空", false}, {"  " + x140 + "\n", "", true}};
  for (const auto& c : cases) {
    const auto before = requestsTo(kAddPm).size();
    type(*chat, c.text);
    ASSERT_TRUE(tapSend(*chat));
    settle();
    EXPECT_EQ(requestsTo(kAddPm).size(), before + (c.sent ? 1 : 0)) << c.text;
    if (!c.sent) {
      EXPECT_EQ(hudText(), c.hud);
    }
    run(3);
  }
}

TEST_F(PrivateConversationTest, ASendIsNeverRefusedForTheRowLastTapped) {
  for (long long rid = 1; rid <= 4; ++rid) talk.add(rid, kPeer);
  auto chat = open();
  // Selecting the last of four rows makes indexPath {0, 3}. After three rows are deleted, only row
  // 0 remains, so the stored row number points past the list.
  chat->tableView_didSelectRowAtIndexPath(*chat->tableView(), {0, 3});
  ASSERT_EQ(chat->indexPath(), (pf::IndexPath{0, 3}));
  // The rows go; the tapped row number now lies beyond the list.
  chat->editAction();
  for (int row = 0; row < 3; ++row) chat->tableView()->selectRowAtIndexPath(pf::IndexPath{0, row}, false, pf::TableViewScrollPosition::None);
  server.route("POST", kDelPms, apptest::reply(200, R"({"status":0})"));
  chat->deleteSelectedRowsAction();
  // The deletion is finished only when the rows are gone from arrayData, not when del_pms is
  // merely sent.
  ASSERT_TRUE(kltest::runUntil([&] { return chat->arrayData().size() == 1; }));
  type(*chat, "still here");
  // The send must go even though the remembered row no longer exists.
  ASSERT_TRUE(tapSend(*chat));
  settle();
  EXPECT_EQ(requestsTo(kAddPm).size(), 1u);
}

TEST_F(PrivateConversationTest, PhotoClassesShowTheirStateAndAPressBurnsOnlyTheReceiversCachedPhoto) {
  // The photo classes as the table below reads them. Class 1 means sending for one's own photo and
  // receiving for the peer's. Class 2 means delivered, class 3 means burnt, and class 4 means a
  // retry for one's own photo and a failed receive for the peer's.
  talk.add(1, kMe, "", 1, "11");
  talk.add(2, kPeer, "", 1, "12");
  talk.add(3, kMe, "", 2, "13", "5013");
  talk.add(4, kPeer, "", 2, "14", "5014");
  talk.add(5, kMe, "", 3, "15");
  talk.add(6, kMe, "", 4, "16");
  talk.add(7, kPeer, "", 4, "17");
  // Row 7 is a delivered photo whose picture is never written to the cache. It is used to check
  // that a press on it does nothing.
  talk.add(8, kPeer, "", 2, "18", "5018");  // its picture never arrives
  server.route("POST", kBurn, apptest::reply(200, R"({"status":0})"));
  auto chat = open();
  ASSERT_EQ(chat->arrayData().size(), 8u);
  // The two delivered pictures that loaded are in the picture cache.
  for (int row : {2, 3}) {
    // Writes a real PNG where the web cache would keep each photo's picture, so rows 2 and 3 count
    // as loaded.
    const std::string path = WebCache::cacheFilePath(KLPrivateMsgDetailViewController::photoURL(*chat->arrayData()[row]));
    ASSERT_TRUE(pf::files::writeAtomic(path, apptest::pngOf(40, 30, pf::Color(0xFF3366CCu))));
  }
  struct Row {
    int row;
    std::string status;
    bool hidden;
    bool touchable;
  } table[] = {{0, "照片\n发送中...", false, false}, {1, "照片\n接收中...", false, false}, {2, "", false, true},
               {3, "", false, true},               {4, "照片\n已销毁", false, false},  {5, "点击重传", false, true},
               {6, "照片\n接收失败", false, false}};
  // Only delivered photos and one's own failed photo (shown as a retry) accept touches. Every
  // photo row keeps its text label hidden.
  for (const auto& r : table) {
    auto cell = cellAt(*chat, r.row);
    ASSERT_TRUE(cell);
    EXPECT_EQ(statusText(cell), r.status) << r.row;
    EXPECT_EQ(cell->btnPicture()->isHidden(), r.hidden) << r.row;
    EXPECT_EQ(cell->btnPicture()->isUserInteractionEnabled(), r.touchable) << r.row;
    EXPECT_TRUE(cell->attLabel()->isHidden()) << r.row;
  }

  // The sender's own photo: shown while pressed, no burn, and again.
  for (int again = 0; again < 2; ++again) {
    // The press is held without lifting, so the overlay can be checked while the finger is still
    // down.
    pressPicture(*chat, 2, false);
    EXPECT_TRUE(chat->ivPhotoBg());
    // Lifting anywhere with touch id 1 ends the press. One second later the overlay is gone. Doing
    // it twice shows that one's own photo survives being viewed.
    window->touchUp({0, 0}, 1);
    run(1);
    EXPECT_FALSE(chat->ivPhotoBg());
  }
  settle();
  EXPECT_TRUE(requestsTo(kBurn).empty());

  // A photo whose picture is not cached: nothing shows, nothing burns.
  pressPicture(*chat, 7);
  // With no cached picture, a press shows nothing and sends no burn.
  EXPECT_FALSE(chat->ivPhotoBg());
  settle();
  EXPECT_TRUE(requestsTo(kBurn).empty());

  // The receiver's photo: shown, burnt on the server, then it bursts; the row reads burnt and
  // the picture leaves the cache.
  const std::string url = KLPrivateMsgDetailViewController::photoURL(*chat->arrayData()[3]);
  // The URL is read before the press, because the burn changes the row's class and the cache file
  // must still be found afterwards.
  pressPicture(*chat, 3, false);
  auto overlay = chat->ivPhotoBg();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->superview(), window);
  ASSERT_TRUE(waitForRequests(kBurn, 1));
  EXPECT_EQ(requestsTo(kBurn)[0].queryValue("pid"), "14");
  // The lift takes the overlay off the window at once. The row's new class and the cache removal
  // are checked only after the clock runs.
  window->touchUp({0, 0}, 1);
  EXPECT_FALSE(chat->ivPhotoBg());
  EXPECT_FALSE(overlay->superview()) << "taken apart";
  settle();
  run(1);
  // A burnt photo of the peer's becomes class 3. Its picture is deleted from the cache, and the
  // cell reads as burnt.
  EXPECT_EQ(chat->arrayData()[3]->classType, "3");
  EXPECT_FALSE(pf::files::exists(WebCache::cacheFilePath(url)));
  EXPECT_EQ(statusText(cellAt(*chat, 3)), "照片\n已销毁");
}

// A viewed photo leaves the cache when the viewing ends, whether the burn is answered or not, and
// the burn is asked again until it is; a photo that arrives burnt leaves the cache too.
TEST_F(PrivateConversationTest, AViewedPhotoIsGoneWhateverTheBurnAnswersAndTheBurnIsAskedAgain) {
  talk.add(1, kPeer, "", 2, "31", "5031");
  talk.add(2, kPeer, "", 2, "32", "5032");
  talk.add(3, kPeer, "", 3, "33", "5033");
  // A bare entity with only targetId set is enough to get the photo's URL, so the cache path can
  // be built before the screen exists.
  auto cached = [](const std::string& picture) {
    auto m = CommentEntity::create();
    m->targetId = picture;
    return WebCache::cacheFilePath(KLPrivateMsgDetailViewController::photoURL(*m));
  };
  for (const char* picture : {"5031", "5032", "5033"})
    ASSERT_TRUE(pf::files::writeAtomic(cached(picture), apptest::pngOf(40, 30, pf::Color(0xFF3366CCu))));
  // Every burn is dropped, so the server never answers one.
  server.fault("POST", kBurn, kltest::Fault{.drop = true});
  auto chat = open();
  ASSERT_EQ(chat->arrayData().size(), 3u);
  // Row 2 arrives already at class 3. Loading it alone deletes its cached picture.
  EXPECT_FALSE(pf::files::exists(cached("5033"))) << "arrived burnt";

  // Offline: the burn fails, the picture goes all the same and cannot be viewed again.
  pressPicture(*chat, 0);
  // The burn goes out and fails. The first failure shows a HUD, but the picture is removed all the
  // same and the row becomes burnt, so a second press shows nothing.
  ASSERT_TRUE(waitForRequests(kBurn, 1));
  settle();
  EXPECT_FALSE(hudText().empty()) << "the first failure says so";
  run(1);
  EXPECT_FALSE(pf::files::exists(cached("5031")));
  EXPECT_EQ(chat->arrayData()[0]->classType, "3");
  EXPECT_EQ(statusText(cellAt(*chat, 0)), "照片\n已销毁");
  pressPicture(*chat, 0);
  EXPECT_FALSE(chat->ivPhotoBg());

  // A press cut short by the system ends the viewing too.
  pf::Hud::hideAllInView(window, false);
  // The HUD from the failed burn is hidden first, so the press on row 1 is not blocked by it.
  auto cell = cellAt(*chat, 1);
  ASSERT_TRUE(cell);
  const pf::Rect r = cell->btnPicture()->convertRectTo(cell->btnPicture()->bounds(), nullptr);
  window->touchDown({r.x() + r.width() / 2, r.y() + r.height() / 2}, 1);
  run(1.0);
  ASSERT_TRUE(chat->ivPhotoBg());
  // A system cancel with touch id 1 must end the viewing just as a lift does: the overlay goes,
  // the picture is removed and the class becomes 3.
  window->touchCancel(1);
  run(1);
  EXPECT_FALSE(chat->ivPhotoBg());
  EXPECT_FALSE(pf::files::exists(cached("5032")));
  EXPECT_EQ(chat->arrayData()[1]->classType, "3");
  settle();

  // Each poll asks again, quietly, until the server answers; then no more.
  const auto failed = requestsTo(kBurn).size();
  // With the fault still in place, the next poll sends the unanswered burns again, so the burn
  // count grows.
  run(KLPrivateMsgDetailViewController::kPollInterval);
  settle();
  EXPECT_GT(requestsTo(kBurn).size(), failed);
  // Clearing the fault and routing a success lets the next poll's burns for pids 31 and 32 be
  // answered. Those pids then leave the unanswered set, and later polls send no burns.
  server.fault("POST", kBurn, {});
  server.route("POST", kBurn, apptest::reply(200, R"({"status":0})"));
  run(KLPrivateMsgDetailViewController::kPollInterval);
  settle();
  std::set<std::string> burnt;
  for (const auto& b : requestsTo(kBurn)) burnt.insert(b.queryValue("pid"));
  EXPECT_EQ(burnt, (std::set<std::string>{"31", "32"}));
  EXPECT_TRUE(KLPrivateMsgDetailViewController::unansweredBurns().empty());
  const auto answered = requestsTo(kBurn).size();
  run(KLPrivateMsgDetailViewController::kPollInterval);
  settle();
  EXPECT_EQ(requestsTo(kBurn).size(), answered);
}

// The burns still to be confirmed belong to the account that viewed the photos: another account
// signed in sends none of them, sign-out forgets them, and a burn the server refuses is not asked
// again.
TEST_F(PrivateConversationTest, UnansweredBurnsStayWithTheirAccount) {
  talk.add(1, kPeer, "", 2, "31", "5031");
  auto m = CommentEntity::create();
  m->targetId = "5031";
  ASSERT_TRUE(pf::files::writeAtomic(WebCache::cacheFilePath(KLPrivateMsgDetailViewController::photoURL(*m)),
                                     apptest::pngOf(40, 30, pf::Color(0xFF3366CCu))));
  server.fault("POST", kBurn, kltest::Fault{.drop = true});
  auto chat = open();
  pressPicture(*chat, 0);
  ASSERT_TRUE(waitForRequests(kBurn, 1));
  settle();
  run(1);
  // Pops the current chat, signs in as the given uid, clears recorded requests and opens a new
  // chat. It then lets two polls pass and returns each burn as "uid:pid". Requests are cleared
  // first, so only this round's burns are counted.
  auto pollTwice = [&](const std::string& uid) {
    nav->popViewControllerAnimated(false);
    run(1);
    LoginManage::instance()->setSession(uid, "u" + uid, "tok" + uid, "tolvan");
    server.clearRequests();
    open();
    for (int poll = 0; poll < 2; ++poll) {
      run(KLPrivateMsgDetailViewController::kPollInterval);
      settle();
    }
    std::vector<std::string> burns;
    for (const auto& b : requestsTo(kBurn)) burns.push_back(b.queryValue("uid") + ":" + b.queryValue("pid"));
    return burns;
  };
  // The burn for pid 31 belongs to account 7, so account 8's polls must send nothing.
  EXPECT_EQ(pollTwice("8"), std::vector<std::string>{}) << "another account";
  EXPECT_FALSE(pollTwice(kMe).empty()) << "its own account asks again";

  // Signing out drops the pending burns. pollTwice then signs account 7 back in, and still nothing
  // is sent.
  LoginManage::instance()->logoutAction();
  EXPECT_EQ(pollTwice(kMe), std::vector<std::string>{}) << "signed out: forgotten";

  // Refused by the server: asked no more.
  server.fault("POST", kBurn, {});
  server.route("POST", kBurn, apptest::reply(200, R"({"status":1,"desc":"照片已不存在"})"));
  // Adds the burn back by hand. The refusal (status 1) must remove it, so the two polls send
  // exactly one burn between them.
  KLMessageData::shared()->addUnansweredBurn(kMe, "31");
  EXPECT_EQ(pollTwice(kMe), std::vector<std::string>{"7:31"});
}

TEST_F(PrivateConversationTest, APictureIsSentAsAPhotoMessageThenUploadedUnderItsPid) {
  talk.add(1, kPeer);
  // The upload answer names pid 801 and the loaded picture "6001", and sets class 2.
  server.route("POST", kUpload, apptest::reply(200, R"({"status":0,"pid":"801","uid":"7","image_contsign":"6001","class":"2"})"));
  auto chat = open();
  auto picture = pf::Image::create(64, 48, 1.0, pf::Color(0xFF22AA44u));
  type(*chat, "写了一半");
  // The picture is first sent through add_pm as a type "1" message. Only after add_pm gives it pid
  // 801 does the upload go out.
  chat->uploadImage(picture);
  ASSERT_TRUE(waitForRequests(kUpload, 1));
  settle();
  auto add = requestsTo(kAddPm).at(0);
  EXPECT_EQ(add.queryValue("type"), "1");
  // Half-typed text is neither sent with the photo nor kept in the field.
  EXPECT_EQ(add.queryValue("content"), "") << "the typed text does not go with the photo";
  EXPECT_EQ(chat->inputToolBar()->textView()->text(), "") << "a sent photo clears the typed text too";
  auto up = requestsTo(kUpload).at(0);
  EXPECT_EQ(up.queryValue("pid"), "801");
  EXPECT_EQ(up.queryValue("type"), "pic");
  ASSERT_TRUE(up.part("data"));
  EXPECT_EQ(up.part("data")->data, IF::compressedDataFromImage(picture));
  // The compressed picture is also kept on disk under the pid, for a later re-send.
  EXPECT_TRUE(pf::files::exists(KLPrivateMsgDetailViewController::localPhotoPath("801")));
  ASSERT_EQ(chat->arrayData().size(), 2u);
  EXPECT_EQ(chat->arrayData().back()->classType, "2");
  EXPECT_EQ(chat->arrayData().back()->targetId, "6001");

  // A pid that is no plain number names no file and starts no upload.
  talk.nextPid = "../7";
  // add_pm now answers with the pid "../7". The screen makes no local file and no upload for it,
  // so the new row stays at class 1.
  chat->uploadImage(picture);
  ASSERT_TRUE(kltest::runUntil([&] { return chat->arrayData().size() == 3; }));
  settle();
  EXPECT_EQ(requestsTo(kUpload).size(), 1u);
  EXPECT_EQ(chat->arrayData().back()->classType, "1");

  // A failed photo of one's own is sent again from its local copy, under the same pid.
  talk.nextPid = "801";
  {
    // Puts a failed photo of one's own (class 4, pid 801) straight into the server's list, under
    // the lock that Talk's members use.
    std::lock_guard<std::mutex> hold(talk.lock);
    talk.messages.push_back({2000, kMe, "", "2026-12-13 11:30:00", 4, "801", ""});
  }
  run(5);
  settle();
  // The poll leaves the photo without a usable pid pending in its place: the text message, whose
  // pid reads "0" as well, does not take it.
  EXPECT_EQ(rids(*chat), (std::vector<std::string>{"1", "1000", "1001", "2000"}));
  // Row 2 is rid 1001, the photo with the unusable pid. It stays a class 1 photo. Row 0 is the
  // text message rid 1, which keeps class 0 after the poll.
  EXPECT_TRUE(chat->arrayData()[2]->isPhoto);
  EXPECT_EQ(chat->arrayData()[2]->classType, "1");
  // The failed photo, rid 2000, is the last row.
  const int failed = static_cast<int>(chat->arrayData().size()) - 1;
  ASSERT_EQ(chat->arrayData()[failed]->classType, "4");
  // Tapping a failed photo while its local copy exists re-uploads that copy under pid 801 without
  // opening the camera.
  ASSERT_TRUE(window->tapView(cellAt(*chat, failed)->btnPicture()));
  ASSERT_TRUE(waitForRequests(kUpload, 2));
  EXPECT_EQ(requestsTo(kUpload)[1].queryValue("pid"), "801");
  EXPECT_EQ(chat->cameraRequests(), 0);
  // Without the local copy the camera is asked for instead.
  pf::files::remove(KLPrivateMsgDetailViewController::localPhotoPath("801"));
  settle();
  // The re-upload changed the row, so it is set back to class 4 and the table reloaded. The next
  // tap then meets a failed photo again.
  chat->arrayData()[failed]->classType = "4";
  chat->tableView()->reloadData();
  ASSERT_TRUE(window->tapView(cellAt(*chat, failed)->btnPicture()));
  // With no local copy, the tap asks for the camera once and marks the screen as re-uploading.
  EXPECT_EQ(chat->cameraRequests(), 1);
  EXPECT_TRUE(chat->shouldReUploadPhoto());

  // The camera's picture comes back to the conversation, which sends it again under its pid.
  const std::string still = homePath() + "/still.jpg";
  ASSERT_TRUE(pf::files::writeAtomic(still, pf::Image::create(60, 80, 1.0, pf::Color(0xFF3366CCu))->encodeJPEG(0.9)).ok());
  // Points the camera at a fixed JPEG, so takePhotos produces that still.
  CameraViewController::setStillPath(still);
  // The camera is presented wrapped in its own navigation controller, in the mode that returns the
  // picture to the caller.
  auto wrap = std::dynamic_pointer_cast<pf::NavigationController>(nav->presentedViewController());
  ASSERT_TRUE(wrap);
  auto camera = std::dynamic_pointer_cast<CameraViewController>(wrap->topViewController());
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->cameraType(), CameraTypeReturn);
  run(1);  // the camera slides up
  camera->takePhotos();
  ASSERT_TRUE(camtest::waitForReview(camera));
  // Finishing the camera's processing hands the picture back, and the upload goes out under the
  // same pid, 801. Then the camera is dismissed.
  camera->didFinishedProcessImage();
  ASSERT_TRUE(waitForRequests(kUpload, 3));
  EXPECT_EQ(requestsTo(kUpload)[2].queryValue("pid"), "801");
  run(1);
  EXPECT_FALSE(nav->presentedViewController()) << "the camera closes";
  CameraViewController::setStillPath("");
}

// The upload's answer finishes the photo it was sent for, even when it names no photo id; a text
// message (whose pid reads "0") never becomes a photo.
TEST_F(PrivateConversationTest, AnUploadAnswerWithoutAPidFinishesItsOwnPhoto) {
  talk.add(1, kPeer);
  // This upload answer has no "pid" key, yet it must still finish the photo that the upload was
  // sent for.
  server.route("POST", kUpload, apptest::reply(200, R"({"status":0,"uid":"7","image_contsign":"6002","class":"2"})"));
  auto chat = open();
  chat->uploadImage(pf::Image::create(64, 48, 1.0, pf::Color(0xFF22AA44u)));
  ASSERT_TRUE(waitForRequests(kUpload, 1));
  settle();
  ASSERT_EQ(chat->arrayData().size(), 2u);
  // Row 0 is the text message rid 1. Its pid reads "0" and it must not become a photo. Row 1 is
  // the new photo, rid 1000, now class 2 with picture "6002".
  EXPECT_FALSE(chat->arrayData()[0]->isPhoto);
  EXPECT_EQ(chat->arrayData()[0]->classType, "0");
  EXPECT_EQ(chat->arrayData()[1]->classType, "2");
  EXPECT_EQ(chat->arrayData()[1]->targetId, "6002");
}

TEST_F(PrivateConversationTest, DeletingSelectedMessagesRemovesTheRidsThatWereSent) {
  for (long long rid = 1; rid <= 5; ++rid) talk.add(rid, rid % 2 ? kPeer : kMe);
  auto chat = open();
  // The right bar button opens an action sheet. Its first button turns on edit mode.
  window->tapView(nav->topViewController()->navigationItem().rightBarButtonItem()->customView());
  ASSERT_EQ(pf::ActionSheet::visibleSheets().size(), 1u);
  pf::ActionSheet::visibleSheets()[0]->tapButtonAtIndex(0);  // 编辑
  ASSERT_TRUE(chat->tableView()->isEditing());
  run(1);
  // Tapping rows 1 and 3 in edit mode selects rids 2 and 4, and the delete button counts them.
  ASSERT_TRUE(window->tapView(cellAt(*chat, 1)));
  ASSERT_TRUE(window->tapView(cellAt(*chat, 3)));
  EXPECT_EQ(chat->deleteButton()->currentTitle(), "删除(2)");
  EXPECT_TRUE(chat->deleteButton()->isEnabled());
  kltest::ReplyGate gate;
  server.route("POST", kDelPms, gate.holding(apptest::reply(200, R"({"status":0})")));
  ASSERT_TRUE(window->tapView(chat->deleteButton()));
  // The confirming sheet's first button sends del_pms. The gate holds the answer.
  pf::ActionSheet::visibleSheets().at(0)->tapButtonAtIndex(0);  // 删除
  ASSERT_TRUE(gate.waitForHeld(1));
  // The rids go as a JSON array in row order.
  EXPECT_EQ(requestsTo(kDelPms)[0].queryValue("data"), "[2,4]");
  // The selection changes while the answer is on its way.
  chat->tableView()->deselectRowAtIndexPath({0, 1}, false);
  // The selection now covers rows 0 and 3. Deletion must still remove only rids 2 and 4, the ones
  // that were sent, and leave rid 1.
  chat->tableView()->selectRowAtIndexPath(pf::IndexPath{0, 0}, false, pf::TableViewScrollPosition::None);
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return chat->arrayData().size() == 3; }));
  EXPECT_EQ(rids(*chat), (std::vector<std::string>{"1", "3", "5"}));
  EXPECT_FALSE(chat->tableView()->isEditing());
  EXPECT_EQ(chat->deleteButton()->currentTitle(), "删除");

  // Every message chosen: the whole conversation goes, the screen closes and the opener drops
  // the conversation itself.
  server.route("POST", kDeleteAll, apptest::reply(200, R"({"status":0})"));
  chat->editAction();
  for (int row = 0; row < 3; ++row) chat->tableView()->selectRowAtIndexPath(pf::IndexPath{0, row}, false, pf::TableViewScrollPosition::None);
  chat->deleteSelectedRowsAction();
  ASSERT_TRUE(waitForRequests(kDeleteAll, 1));
  settle();
  run(pf::NavigationController::kTransitionDuration);
  // One del_pms in total, from the first deletion. The screen pops, and the opener is told to drop
  // its own entry and refresh once.
  EXPECT_EQ(requestsTo(kDelPms).size(), 1u);
  EXPECT_NE(nav->topViewController(), chat);
  ASSERT_EQ(delegate->deleted.size(), 1u);
  EXPECT_EQ(delegate->deleted[0], entity);
  EXPECT_EQ(delegate->refreshes, 1);
}

// Every row chosen while older pages are still on the server is not the whole conversation: the
// chosen rids go, the older messages and the screen stay.
TEST_F(PrivateConversationTest, ChoosingEveryLoadedRowLeavesThePagesNotYetLoaded) {
  // 45 messages load as rids 45..26 and then 25..6: two full pages, with rids 1..5 still on the
  // server.
  for (long long rid = 1; rid <= 45; ++rid) talk.add(rid, rid % 2 ? kPeer : kMe);
  server.route("POST", kDelPms, apptest::reply(200, R"({"status":0})"));
  server.route("POST", kDeleteAll, apptest::reply(200, R"({"status":0})"));
  auto chat = open();
  // Forty rows, all chosen. Because older pages remain, this must be sent as del_pms and not as
  // deleteall.
  ASSERT_EQ(chat->arrayData().size(), 40u) << "two pages of twenty";
  chat->editAction();
  for (int row = 0; row < 40; ++row)
    chat->tableView()->selectRowAtIndexPath(pf::IndexPath{0, row}, false, pf::TableViewScrollPosition::None);
  chat->deleteSelectedRowsAction();
  ASSERT_TRUE(waitForRequests(kDelPms, 1));
  settle();
  EXPECT_TRUE(requestsTo(kDeleteAll).empty());
  std::set<long long> sent;
  std::string data = requestsTo(kDelPms)[0].queryValue("data");
  ASSERT_GE(data.size(), 2u);
  // Reads the array "[a,b,...]" by hand. For "[2,4]": at=1 reads "2" up to the comma at 2, and
  // ++at moves to 3. There no comma is found, so end becomes the "]" at index 4, and "4" is read.
  for (std::size_t at = 1; at < data.size(); ++at) {
    const std::size_t end = std::min(data.find(',', at), data.size() - 1);
    sent.insert(std::stoll(data.substr(at, end - at)));
    at = end;
  }
  std::set<long long> loaded;
  // The sent rids must be exactly the forty loaded ones.
  for (long long rid = 6; rid <= 45; ++rid) loaded.insert(rid);
  EXPECT_EQ(sent, loaded);
  EXPECT_TRUE(chat->arrayData().empty());
  EXPECT_EQ(nav->topViewController(), chat) << "the conversation is still there";
  EXPECT_TRUE(delegate->deleted.empty());
}

TEST_F(PrivateConversationTest, AddingToTheBlacklistAsksFirstThenLeaves) {
  talk.add(1, kPeer);
  server.route("POST", kAddBlack, apptest::reply(200, R"({"status":0})"));
  auto chat = open();
  // Button 1 of the menu asks for the blacklist. A second sheet then has to confirm it.
  chat->rightButtonItemClick(nullptr);
  pf::ActionSheet::visibleSheets().at(0)->tapButtonAtIndex(1);  // 加入黑名单
  auto confirm = pf::ActionSheet::visibleSheets().at(0);
  EXPECT_EQ(confirm->title(), "他将不能给你发私信、不能关注你、不能评论你的图片");
  // Cancelling the confirmation sends nothing.
  confirm->tapButtonAtIndex(confirm->cancelButtonIndex());
  settle();
  EXPECT_TRUE(requestsTo(kAddBlack).empty());
  chat->rightButtonItemClick(nullptr);
  pf::ActionSheet::visibleSheets().at(0)->tapButtonAtIndex(1);
  // Button 0 of the confirmation adds the peer to the blacklist. After the HUD, the screen leaves,
  // and the opener is told to drop the conversation.
  pf::ActionSheet::visibleSheets().at(0)->tapButtonAtIndex(0);
  ASSERT_TRUE(waitForRequests(kAddBlack, 1));
  settle();
  EXPECT_EQ(requestsTo(kAddBlack)[0].queryValue("tuid"), kPeer);
  EXPECT_EQ(hudText(), "已将TA加入黑名单");
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_NE(nav->topViewController(), chat);
  ASSERT_EQ(delegate->deleted.size(), 1u);
  EXPECT_EQ(delegate->deleted[0], entity);
}

// Each case sets the same reply, and the same fault, on both get_pm and add_pm. A default Fault
// means no fault.
TEST_F(PrivateConversationTest, FaultsShowTheirMessagesButThePollStaysSilent) {
  talk.add(1, kPeer);
  auto chat = open();
  struct Case {
    const char* name;
    kltest::Reply reply;
    kltest::Fault fault;
    std::string sendHud;   // what a failed send shows
    bool alert = false;
  } cases[] = {
      {"not JSON", apptest::reply(200, "<html>oops</html>"), {}, "服务器返回异常"},
      {"refused", apptest::reply(200, R"({"status":3,"desc":"对方已关闭私信"})"), {}, "对方已关闭私信"},
      {"elsewhere", apptest::reply(500, R"({"status":-5,"desc":""})"), {}, "", true},
      {"dropped", apptest::reply(200, "{}"), kltest::Fault{.drop = true}, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The poll meets the fault silently (no message, no alert) unless its status says more.
    server.route("POST", kGetPm, c.reply);
    // Routes set here replace Talk's handlers for the rest of the test.
    server.route("POST", kAddPm, c.reply);
    server.fault("POST", kGetPm, c.fault);
    server.fault("POST", kAddPm, c.fault);
    const auto before = chat->arrayData().size();
    // Polls directly, so the case does not wait on the timer.
    chat->pollPrivateAction();
    settle();
    // An unreadable or dropped poll shows nothing. A refusal shows its desc. A 500 with status -5
    // raises an alert and stops the poll.
    if (std::string(c.name) == "not JSON" || std::string(c.name) == "dropped") {
      EXPECT_EQ(hudText(), "");
    }
    if (std::string(c.name) == "refused") {
      EXPECT_EQ(hudText(), "对方已关闭私信") << "a refusal is shown, the poll's too";
    }
    // The alert from the poll is dismissed, so the send's own alert can be checked afterwards.
    if (c.alert) {
      EXPECT_FALSE(chat->isPolling());
      pf::AlertView::dismissAll();
    }
    run(3);
    type(*chat, "hello");
    ASSERT_TRUE(tapSend(*chat));
    settle();
    // A failed send clears the submitting flag, leaves the rows alone and keeps the typed text, so
    // the user can send again.
    EXPECT_FALSE(chat->isSubmiting()) << "a failed send can be repeated at once";
    EXPECT_EQ(chat->arrayData().size(), before);
    EXPECT_EQ(chat->inputToolBar()->textView()->text(), "hello");
    if (c.alert) {
      EXPECT_FALSE(chat->isPolling());
      EXPECT_FALSE(pf::AlertView::visibleAlerts().empty());
      pf::AlertView::dismissAll();
    } else if (!c.sendHud.empty()) {
      EXPECT_EQ(hudText(), c.sendHud);
    } else {
      EXPECT_FALSE(hudText().empty()) << "the network message";
    }
    run(3);
    // Faults are cleared at the end of each case. The next case then sets its own.
    server.fault("POST", kGetPm, {});
    server.fault("POST", kAddPm, {});
  }
}

TEST_F(PrivateConversationTest, TheTipsComeBackForAnotherPeerAndTheConversationLooksRight) {
  // Text with an emoji code, a long wrapping line, a delivered photo and a plain line, for the
  // snapshot.
  talk.add(1, kPeer, "你好呀[微笑]");
  talk.add(2, kMe, "你好，很高兴认识你，这是一段比较长的文字，看看气泡会不会换行");
  talk.add(3, kPeer, "", 2, "14", "5014");
  talk.add(4, kPeer, "这是我昨天拍的，按住看看吧");
  auto chat = open();
  ASSERT_TRUE(chat->ivTips());
  EXPECT_FALSE(chat->ivTips()->isHidden());
  // Kept as an image for looking at. Nothing in the test compares it.
  kltest::keepSnapshot("private_conversation.png", window->snapshot(2.0)->encodePNG());
  // Closing the tips removes the banner and stores kShouldHideTips.
  chat->closeAction();
  EXPECT_FALSE(chat->ivTips());
  EXPECT_TRUE(pf::UserDefaults::standard().boolForKey("kShouldHideTips"));
  nav->popViewControllerAnimated(false);
  run(1);

  // The same peer: no tips. Another peer: the tips again.
  auto again = open();
  // Opening the same peer again keeps the banner but hides it.
  EXPECT_TRUE(again->ivTips()->isHidden());
  nav->popViewControllerAnimated(false);
  run(1);
  auto other = KLPrivateMsgDetailViewController::init();
  auto e = conversation();
  // A different peer, 43, must show the tips again. The screen stores that peer under
  // kCurrentPrivateUser.
  e->toUid = e->userEntity->uid = "43";
  other->setPrivateMsgListEntity(e);
  nav->pushViewController(other, true);
  run(pf::NavigationController::kTransitionDuration);
  settle();
  EXPECT_FALSE(other->ivTips()->isHidden());
  EXPECT_EQ(pf::UserDefaults::standard().stringForKey("kCurrentPrivateUser"), "43");
}

// The tips banner lies over the top of the table (both at the screen's top) but covers no message:
// the first row starts under it, and moves up to the top once the banner is closed.
TEST_F(PrivateConversationTest, TheTipsBannerCoversNoMessageAndTheRowsMoveUpWhenItCloses) {
  talk.add(1, kPeer, "你好呀[微笑]");
  talk.add(2, kMe, "你好，很高兴认识你");
  talk.add(3, kPeer, "这是我昨天拍的，按住看看吧");
  auto chat = open();
  ASSERT_EQ(chat->arrayData().size(), 3u);
  ASSERT_TRUE(chat->ivTips());
  // The banner is 55 points tall across the view. The table also starts at the top, is 50 points
  // wider than the view and leaves 44 points below for the input bar.
  const double width = chat->view()->bounds().width();
  EXPECT_EQ(chat->ivTips()->frame(), pf::Rect(0, 0, width, 55));
  EXPECT_EQ(chat->tableView()->frame(), pf::Rect(0, 0, width + 50, chat->view()->bounds().height() - 44));
  auto firstRow = [&] {
    window->layoutIfNeeded();
    auto cell = chat->tableView()->cellForRowAtIndexPath({0, 0});
    // The first row in the view's coordinates. It returns an empty rect when the row has no cell.
    return cell ? cell->convertRectTo(cell->bounds(), chat->view().get()) : pf::Rect();
  };
  ASSERT_FALSE(firstRow().isEmpty()) << "the first message is on screen";
  // The rows start below the banner instead of being covered by it. After close, the first row
  // starts at the top.
  EXPECT_GE(firstRow().y(), chat->ivTips()->frame().maxY()) << "under the banner, not beneath it";
  kltest::keepSnapshot("private_conversation_tips.png", window->snapshot(2.0)->encodePNG());

  chat->closeAction();
  EXPECT_EQ(firstRow().y(), 0);
}

TEST_F(PrivateConversationTest, WithTwoMessagesOrFewerTheTableStaysWhenTheKeyboardOpens) {
  // Two messages only, so opening the keyboard must neither move the table nor install the tap
  // recognizer.
  talk.add(1, kPeer);
  talk.add(2, kMe);
  auto chat = open();
  chat->inputToolBar()->textView()->becomeFirstResponder();
  run(1);
  EXPECT_EQ(chat->tableView()->frame().y(), 0);
  EXPECT_FALSE(chat->tapRecognizerInstalled());
  chat->inputToolBar()->setInputStatusNormal();
  run(1);
  // A third message, arriving through the poll, crosses the limit.
  talk.add(3, kPeer);
  run(5);
  settle();
  ASSERT_EQ(chat->arrayData().size(), 3u);
  chat->inputToolBar()->clickEmojiBtn();
  run(1);
  // With three messages, the emoji panel lifts the table by kEmojiRise and installs the tap
  // recognizer. Returning to normal input undoes both.
  EXPECT_EQ(chat->tableView()->frame().y(), -KLPrivateMsgDetailViewController::kEmojiRise);
  EXPECT_TRUE(chat->tapRecognizerInstalled());
  chat->inputToolBar()->setInputStatusNormal();
  run(1);
  EXPECT_EQ(chat->tableView()->frame().y(), 0);
  EXPECT_FALSE(chat->tapRecognizerInstalled());
}

// ---- The bubble cell

std::shared_ptr<CommentEntity> message(const std::string& kind, double w, double h, bool showTime) {
  // A bare message for layout tests. The label size is given directly, so the cell and the row
  // height need no text measurement.
  auto m = CommentEntity::create();
  m->classType = kind;
  // String comparison: for a single digit, "1".."4" fall inside the range, while "0" is excluded
  // explicitly and "7" sorts after "4". So "7" is not a photo.
  m->isPhoto = kind != "0" && kind >= "1" && kind <= "4";
  // attLabelSize is a dictionary with width and height, read by the cell and by heightForMessage.
  m->attLabelSize = pf::Value::dict({{"width", w}, {"height", h}});
  m->showTime = showTime;
  m->content = "x";
  return m;
}

TEST(PrivateCellTest, BubblesStandByTheSenderAndMoveOnlyOneselfsWhileEditing) {
  // One cell is reused for every case, so each refresh must overwrite all frames set by the
  // previous one.
  auto cell = KLPrivateCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, "KLSimpleListCell");
  struct Case {
    std::string kind;
    double w, h;
    bool time, mine;
    pf::Rect head, bubble, label;
  } cases[] = {
      {"0", 100, 20, false, true, {270, 10, 40, 40}, {130, 10, 130, 42}, {140, 20, 100, 20}},
      {"0", 100, 20, true, false, {10, 40, 40, 40}, {60, 40, 135, 42}, {80, 50, 100, 20}},
      {"0", 180, 40, false, true, {270, 10, 40, 40}, {50, 10, 210, 62}, {60, 20, 180, 40}},
      {"2", 0, 0, true, true, {270, 40, 40, 40}, {180, 40, 78, 78}, {}},
      {"2", 0, 0, false, false, {10, 10, 40, 40}, {60, 10, 78, 78}, {}},
  };
  // Text bubbles are the label plus 30 for one's own and plus 35 for the peer's, and 22 taller.
  // For one's own with w=100, the bubble ends at 260, so x=130. A shown time moves everything down
  // 30, from y 10 to 40. Photo bubbles are 78 by 78.
  for (const auto& c : cases) {
    auto m = message(c.kind, c.w, c.h, c.time);
    cell->refreshCellWithEntity_isMine(*m, c.mine);
    EXPECT_EQ(cell->btnHeadView()->frame(), c.head) << c.kind << c.w;
    EXPECT_EQ(cell->ivBackground()->frame(), c.bubble) << c.kind << c.w;
    if (c.kind == "0") {
      EXPECT_EQ(cell->attLabel()->frame(), c.label);
    }
    EXPECT_EQ(cell->lTime()->isHidden(), !c.time);
    EXPECT_EQ(cell->ivTimeBg()->isHidden(), !c.time);
  }
  // Editing: one's own photo bubble moves 32 points left, the other's stays.
  auto photo = message("2", 0, 0, false);
  cell->refreshCellWithEntity_isMine(*photo, true);
  cell->reframeCellIndentWithEntity_isMine(*photo, true);
  // In edit mode, one's own photo bubble and head both move 32 points left: 180 to 148 and 270 to
  // 238. The normal reframe puts them back, and the peer's bubble stays at 60.
  EXPECT_EQ(cell->ivBackground()->frame().x(), 148);
  EXPECT_EQ(cell->btnHeadView()->frame().x(), 238);
  cell->reframeCellNormalWithEntity_isMine(*photo, true);
  EXPECT_EQ(cell->ivBackground()->frame().x(), 180);
  cell->refreshCellWithEntity_isMine(*photo, false);
  cell->reframeCellIndentWithEntity_isMine(*photo, false);
  EXPECT_EQ(cell->ivBackground()->frame().x(), 60);

  // A reused cell given a message of an unknown class shows nothing of the last one.
  cell->refreshCellWithEntity_isMine(*message("0", 100, 20, false), true);
  // Class "7" hides the bubble and the label left from the previous text message. A later class
  // "0" shows them again.
  cell->refreshCellWithEntity_isMine(*message("7", 100, 20, false), true);
  EXPECT_TRUE(cell->ivBackground()->isHidden());
  EXPECT_TRUE(cell->attLabel()->isHidden());
  cell->refreshCellWithEntity_isMine(*message("0", 100, 20, false), true);
  EXPECT_FALSE(cell->ivBackground()->isHidden());
  EXPECT_FALSE(cell->attLabel()->isHidden());
}

TEST(PrivateRowHeightTest, RowsFollowTheirTextAndTime) {
  auto text = message("0", 100, 20, false);
  // A text row is its label height plus 40, so 20 gives 60 and 50 gives 90. A shown time adds 35,
  // giving 125.
  EXPECT_EQ(KLPrivateMsgDetailViewController::heightForMessage(text.get()), 60);
  text->attLabelSize = pf::Value::dict({{"width", 100}, {"height", 50}});
  EXPECT_EQ(KLPrivateMsgDetailViewController::heightForMessage(text.get()), 90);
  text->showTime = true;
  EXPECT_EQ(KLPrivateMsgDetailViewController::heightForMessage(text.get()), 125);
  auto photo = message("2", 0, 0, true);
  // A photo row is 85 without a time and 120 with one. A null message gets the plain text height,
  // 60.
  EXPECT_EQ(KLPrivateMsgDetailViewController::heightForMessage(photo.get()), 120);
  photo->showTime = false;
  EXPECT_EQ(KLPrivateMsgDetailViewController::heightForMessage(photo.get()), 85);
  EXPECT_EQ(KLPrivateMsgDetailViewController::heightForMessage(nullptr), 60);
}

TEST(ImageCompressionTest, JPEGDataShrinksUnderItsLimits) {
  // Noise does not compress: a large noisy picture needs lower qualities.
  std::vector<std::uint8_t> rgba(1200 * 900 * 4);
  // A fixed linear congruential generator, taking the top byte of each step, gives the same noise
  // on every run.
  std::uint32_t seed = 12345;
  for (auto& b : rgba) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  // Every fourth byte is alpha. It is set opaque so that only the colour channels are noise.
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  std::shared_ptr<const pf::Image> noisy = pf::Image::fromPixels(1200, 900, std::move(rgba));
  const auto full = noisy->encodeJPEG(0.9);
  const auto data = IF::compressedDataFromImage(noisy);
  // The quality 0.9 encode of the noise must exceed this size, and the default compression must
  // come out smaller and still decode.
  ASSERT_GT(full.size(), 501000u);
  EXPECT_LT(data.size(), full.size());
  EXPECT_TRUE(pf::Image::decode(data));
  // A 2000-byte limit at quality 0.9 cannot be met at full size, so the picture is also scaled
  // down. It decodes 100 pixels wide.
  const auto tiny = IF::compressedDataFromImage_maxFileSize_compressionQuality(noisy, 2000, 0.9);
  auto small = pf::Image::decode(tiny);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->pixelWidth(), 100);
  // Fitting 1200×900 into 320×568 keeps the 4:3 shape: 320/1200 of 900 is 240.
  auto fitted = IF::scaleWithSize(noisy, 320, 568);
  EXPECT_EQ(fitted->size().width, 320);
  EXPECT_EQ(fitted->size().height, 240);
  // A null image compresses to empty data.
  EXPECT_EQ(IF::compressedDataFromImage(nullptr), "");
}

}  // namespace
