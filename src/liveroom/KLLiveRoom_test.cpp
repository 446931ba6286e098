// The live room as a user meets it: opened on the app's navigation controller against a room the
// fixture server keeps, driven by taps and the manual clock; and its merge rules as tables.
#include <algorithm>
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/HeadView.h"
#include "app/KLNavigationController.h"
#include "camera/VoicePlayer.h"
#include "common/FileOperation.h"
#include "liveroom/FakeLumoraKit.h"
#include "liveroom/KLLiveRoomAnchorCell.h"
#include "liveroom/KLLiveRoomAudienceCell.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "liveroom/KLPhotoBrowser.h"
#include "model/CommentEntity.h"
#include "model/FansEntity.h"
#include "model/ImageDetailEntity.h"
#include "model/LiveRoomMsgEntity.h"
#include "net/UTCSync.h"
#include "platform/device/reachability.h"
#include "platform/net/request.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "profile/ProfileViewController.h"
#include "tests/support/platform_test.h"

namespace {

using apptest::reply;

// Tests the live room screen through its public members and its static merge rules. Room holds the
// server's side of one room (two columns of rows, the muted set and raw replies that take over
// from them) and turns it into JSON pages, guarded by its own mutex. LiveRoomTest routes each chat
// and video script under kLogic to a Room handler, pushes the controller onto the app's navigation
// controller, and moves the manual clock with run, poll and settle. Tests change the room under
// its lock while the screen is open, then poll and check the controller. The merge tests build
// rows by hand and need no fixture.
constexpr char kMe[] = "7";
// Sender of every seeded anchor row and default room to open; signing in as this uid makes the
// user the room's host.
constexpr char kAnchor[] = "70001";
// Prefix joined to every routed script and to every requestsTo look-up, so both must use it.
const std::string kLogic = "//photos/LOGIC/";

// Tests build rows positionally as {lmid, type, uid, nick, content, lstatus, voice, voiceId,
// picture}, so this field order is relied on; a brace list that stops before wealthy leaves it
// false.
struct Row {
  long long lmid = 0;
  // Kept as a string because it is copied into the JSON as is; json() adds the voice fields only
  // for "4", and added() files "1" into the anchor column.
  std::string type = "0";
  std::string uid, nick, content;
  // Sent as a string; the tests give 0 for a complete row and 1, 2 or 3 otherwise.
  int lstatus = 0;
  int voice = 0;
  std::string voiceId, picture;
  bool wealthy = false;
};

// The room on the server's side: the columns, the muted members and what the next replies carry.
struct Room {
  // Held by every handler; tests take it before changing rows while the screen is open.
  std::mutex lock;
  std::vector<Row> anchor, audience;
  std::set<std::string> muted;
  // A raw fragment, trailing comma included, spliced into the audience reply before "limit"; an
  // empty string leaves the field out.
  std::string interval = R"("refresh_interval":5,)";
  // When one is not empty its handler returns it verbatim with status 200, so no rows are read
  // and, for added(), nothing is stored and nextAudience does not advance.
  std::string anchorOverride, audienceOverride, addOverride;  // a raw body instead of the room's
  // Given to each accepted added() row and then incremented; 5000 puts sent rows after the seeded
  // audience lmids 20 to 22.
  long long nextAudience = 5000;

  // The "1"/"0" flags are strings in the reply; head and wealth level are fixed for every sender.
  static std::string user(const std::string& uid, const std::string& nick, bool wealthy, bool muted) {
    return R"({"uid":")" + uid + R"(","nick_name":")" + nick + R"(","head":"4001","is_wealthed":")" + (wealthy ? "1" : "0") +
           R"(","wealth_level":"3","is_dedouce":")" + (muted ? "1" : "0") + R"(","online":"1"})";
  }
  // The sender's muted flag is read from the muted set when the reply is built, so a mute or
  // unmute changes later pages of old rows too. Callers hold the lock, which guards muted.
  std::string json(const Row& r) const {
    std::string out = R"({"lmid":")" + std::to_string(r.lmid) + R"(","type":")" + r.type + R"(","uid":")" + r.uid +
                      R"(","content":")" + r.content + R"(","lstatus":")" + std::to_string(r.lstatus) +
                      R"(","create_time":"2026-12-13 10:00:00")";
    // Only a clip row carries its length and clip id.
    if (r.type == "4") out += R"(,"voice_dur":")" + std::to_string(r.voice) + R"(","voice_contsign":")" + r.voiceId + "\"";
    // A picture row always gets a 600 by 400 size whatever picture it names.
    if (!r.picture.empty()) out += R"(,"image_contsign":")" + r.picture + R"(","width":"600","height":"400")";
    return out + R"(,"sender":)" + user(r.uid, r.nick, r.wealthy, muted.count(r.uid) > 0) +
           R"(,"receiver":{"uid":"-1","nick_name":""}})";
  }
  // Keeps the column's stored order rather than sorting, so a page can arrive out of numeric
  // order. A negative lastid selects every row, as the controller asks when it re-reads the latest
  // page.
  std::string rows(const std::vector<Row>& column, long long lastid, std::size_t& n) const {
    std::vector<const Row*> picked;
    for (const auto& r : column)
      if (lastid < 0 || r.lmid > lastid) picked.push_back(&r);
    // At most the 30 newest picked rows are sent: 35 picked rows drop the first 5.
    if (picked.size() > 30) picked.erase(picked.begin(), picked.end() - 30);
    std::string out;
    for (const auto* r : picked) out += (out.empty() ? "" : ",") + json(*r);
    n = picked.size();
    return out;
  }
  // The lastid query is read as a number; the anchor object in the page is always kAnchor.
  kltest::Reply anchorPage(const kltest::RecordedRequest& q) {
    std::lock_guard<std::mutex> hold(lock);
    if (!anchorOverride.empty()) return reply(200, anchorOverride);
    std::size_t n = 0;
    // The count written through n becomes return_num, so it always matches the rows listed.
    std::string data = rows(anchor, std::stoll(q.queryValue("lastid")), n);
    return reply(200, R"({"status":0,"return_num":)" + std::to_string(n) + R"(,"anchor":)" +
                          user(kAnchor, "小鹿主播", false, false) + R"(,"data":[)" + data + "]}");
  }
  kltest::Reply audiencePage(const kltest::RecordedRequest& q) {
    std::lock_guard<std::mutex> hold(lock);
    if (!audienceOverride.empty()) return reply(200, audienceOverride);
    std::size_t n = 0;
    std::string data = rows(audience, std::stoll(q.queryValue("lastid")), n);
    // "limit" 50 and "cur_online" 17 are the values the video test reads back as the audience
    // counts; the gift list is always empty.
    return reply(200, R"({"status":0,)" + interval + R"("limit":"50","cur_online":"17","data":{"message_return_num":)" +
                          std::to_string(n) + R"(,"message_list":[)" + data + R"(],"gift_return_num":0,"gift_list":[]}})");
  }
  kltest::Reply added(const kltest::RecordedRequest& q) {
    std::lock_guard<std::mutex> hold(lock);
    if (!addOverride.empty()) return reply(200, addOverride);
    // The nick is fixed and type, uid and content come from the query; lstatus and voice are 0.
    Row r{nextAudience++, q.queryValue("type"), q.queryValue("uid"), "我", q.queryValue("content"), 0, 0, "", ""};
    (r.type == "1" ? anchor : audience).push_back(r);
    return reply(200, R"({"status":0,"data":)" + json(r) + "}");
  }
  kltest::Reply mute(const kltest::RecordedRequest& q) {
    std::lock_guard<std::mutex> hold(lock);
    // Any action other than "add" unmutes; erasing a uid that is not muted changes nothing.
    if (q.queryValue("action") == "add") muted.insert(q.queryValue("tuid"));
    else muted.erase(q.queryValue("tuid"));
    return reply(200, R"({"status":0})");
  }
};

// A text row with nothing pending; defaults give an audience text "hi" of type "0".
Row text(long long lmid, const std::string& uid, const std::string& nick, const std::string& content = "hi",
         const std::string& type = "0") {
  return {lmid, type, uid, nick, content, 0, 0, "", ""};
}

class LiveRoomTest : public apptest::AppTest {
 protected:
  // Signs in as kMe so the user is a member of the audience; tests that need the host change the
  // session before open().
  void SetUp() override {
    LoginManage::instance()->setSession(kMe, "me", "tok", "tolvan");
    // The fake kit is installed before any room opens, so a video room never plays a real stream.
    videoKit = FakeLumoraKit::install();  // a video room's stream is not played here
    route("chatroom/get_anchor_chatting_list.php", [this](const kltest::RecordedRequest& q) { return room.anchorPage(q); });
    // Chat and video rooms use different script names; both reach the same Room, so one fixture
    // serves either kind.
    for (const char* p : {"chatroom/get_chatting_list.php", "liveroom/get_chat.php"})
      route(p, [this](const kltest::RecordedRequest& q) { return room.audiencePage(q); });
    for (const char* p : {"chatroom/add.php", "liveroom/add_message.php"})
      route(p, [this](const kltest::RecordedRequest& q) { return room.added(q); });
    for (const char* p : {"chatroom/dedouce.php", "liveroom/dedouce.php"})
      route(p, [this](const kltest::RecordedRequest& q) { return room.mute(q); });
    // The entry notice is answered but not stored; tests count it through requestsTo.
    for (const char* p : {"chatroom/sys_send.php", "liveroom/sys_send.php"}) server.route("*", kLogic + p, reply(200, R"({"status":0})"));
    // The uri is percent-encoded; the video test expects the decoded form from videoUrl().
    server.route("*", kLogic + "liveroom/get_playback_url.php",
                 reply(200, R"({"status":0,"data":{"uri":"http%3A%2F%2Flive.example%2Fs.m3u8"}})"));
    // Served as 998, 1000, 999: compared as strings "999" would be the latest, compared as numbers
    // 1000 is, which flagOffsetAnchor must report.
    room.anchor = {text(998, kAnchor, "小鹿主播", "大家好", "1"), text(1000, kAnchor, "小鹿主播", "[微笑]", "1"),
                   text(999, kAnchor, "小鹿主播", "今晚聊拍照", "1")};
    room.audience = {text(20, "4001", "晴天小猪"), text(21, "4002", "糖果屋", "来了"), text(22, "4001", "晴天小猪", "[偷笑]")};
    // Index 1 is uid 4002; the mute test mutes this member before the room opens.
    room.audience[1].wealthy = true;
    makeWindow();
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    // Lets the root controller appear before any test pushes the room.
    run(0);
  }
  void TearDown() override {
    // Sheets, alerts and reachability are shared across tests; they are cleared before the base
    // teardown so the next test starts with none and with the network reachable.
    pf::AlertView::dismissAll();
    pf::ActionSheet::dismissAll();
    pf::device::Reachability::shared().reset();
    AppTest::TearDown();
  }
  // Matches any method on kLogic plus the script path.
  void route(const std::string& path, kltest::FixtureServer::Handler handler) { server.route("*", kLogic + path, std::move(handler)); }

  // Opens the room as a user would: the anchor entity is set before the push, and the run covers
  // the transition before settle reads the first replies.
  std::shared_ptr<KLLiveRoomViewController> open(bool video = false, const std::string& uid = kAnchor,
                                                 bool animated = true) {
    auto r = KLLiveRoomViewController::init();
    auto anchor = FansEntity::create();
    anchor->uid = uid;
    anchor->nickname = "小鹿主播";
    anchor->isVideoAnchor = video;
    anchor->isOnline = true;
    r->setAnchorEntity(anchor);
    nav->pushViewController(r, animated);
    // The clock must pass the whole transition for the room to appear and send its first requests.
    run(pf::NavigationController::kTransitionDuration);
    settle();
    window->layoutIfNeeded();
    return r;
  }
  // One poll of each column: the clock runs to the timers' next tick and stops there. The answers
  // may reach the main loop before the run ends; they are then read at the tick, as in settle(),
  // and what they show is still there afterwards (a run past the tick let a message go).
  void poll(const std::shared_ptr<KLLiveRoomViewController>& r) {
    // nextPollTime is an absolute monotonic time; when it is not positive, no tick is waiting and
    // the run simply takes 5 s.
    const double next = r->nextPollTime();
    run(next > 0 ? next - clock().monotonic() : 5);
    settle();
    window->layoutIfNeeded();
  }
  // In the order the server recorded them, so back() is the latest poll's lastid.
  std::vector<std::string> lastids(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& q : requestsTo(kLogic + path)) out.push_back(q.queryValue("lastid"));
    return out;
  }
  static std::vector<std::string> lmids(const KLLiveRoomViewController::Rows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r->msgEntity->lmid);
    return out;
  }
  // Goes to another screen and back: a disappearance and an appearance.
  void leaveAndReturn() {
    auto profile = ProfileViewController::init();
    nav->pushViewController(profile, true);
    run(pf::NavigationController::kTransitionDuration);
    nav->popViewControllerAnimated(true);
    run(pf::NavigationController::kTransitionDuration);
    settle();
  }
  std::shared_ptr<pf::ActionSheet> sheet() {
    auto sheets = pf::ActionSheet::visibleSheets();
    // The latest visible sheet, or null when none is up.
    return sheets.empty() ? nullptr : sheets.back();
  }
  std::shared_ptr<KLLiveRoomAudienceCell> audienceCell(KLLiveRoomViewController& r, int row) {
    // Cells exist only for rows on screen, so the row is scrolled to and laid out before it is
    // looked up; the cast gives null for any other cell type.
    r.tableViewAudience()->scrollToRowAtIndexPath({0, row}, pf::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<KLLiveRoomAudienceCell>(r.tableViewAudience()->cellForRowAtIndexPath({0, row}));
  }
  std::shared_ptr<KLLiveRoomAnchorCell> anchorCell(KLLiveRoomViewController& r, int row) {
    r.tableViewAnchor()->scrollToRowAtIndexPath({0, row}, pf::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<KLLiveRoomAnchorCell>(r.tableViewAnchor()->cellForRowAtIndexPath({0, row}));
  }

  // One room per test; the routed handlers capture this fixture and reach it through this member.
  Room room;
  std::shared_ptr<KLNavigationController> nav;
  // Kept for the test's life alongside the installed fake kit.
  std::shared_ptr<FakeLumoraKitLog> videoKit;
};

// A bare entity for the static rules; voice is the clip length as a string, with "0" for none.
std::shared_ptr<LiveRoomMsgEntity> row(const std::string& lmid, const std::string& type = "0", int lstatus = 0,
                                       const std::string& voice = "0") {
  auto r = LiveRoomMsgEntity::create();
  r->msgEntity->lmid = lmid;
  r->msgEntity->type = type;
  r->msgEntity->lstatus = lstatus;
  r->msgEntity->voiceLength = voice;
  return r;
}

// Inclusive at both ends: rowsFrom(1, 95) gives 95 rows.
KLLiveRoomViewController::Rows rowsFrom(long long first, long long last) {
  KLLiveRoomViewController::Rows out;
  for (long long i = first; i <= last; ++i) out.push_back(row(std::to_string(i)));
  return out;
}

// ---- Merge rules.

TEST(LiveRoomMergeTest, NewRowsGoInNumericOrderAndTheColumnStaysUnderAHundred) {
  // fresh is the count compareMergeRows returns; size, first and last describe the column after
  // the merge.
  struct Case {
    const char* name;
    KLLiveRoomViewController::Rows held, incoming;
    int fresh;
    std::size_t size;
    std::string first, last;
  } cases[] = {
      {"crossing 1000", {}, {row("998"), row("1000"), row("999")}, 3, 3, "998", "1000"},
      {"95 + 10 drops the 10 oldest", rowsFrom(1, 95), rowsFrom(96, 105), 10, 95, "11", "105"},
      {"85 + 10 keeps all", rowsFrom(1, 85), rowsFrom(86, 95), 10, 95, "1", "95"},
      {"held and repeated rows once", rowsFrom(5, 6), {row("6"), row("7"), row("7"), row("")}, 1, 3, "5", "7"},
      {"beyond 32 bits", {row("4294967296")}, {row("4294967297"), row("4294967295")}, 2, 3, "4294967296", "4294967297"},
      {"ids that are not numbers stay apart", {row("a1")}, {row("b2"), row("c3"), row("a1"), row("0")}, 3, 4, "a1", "0"},
      {"a text id never meets a number", {row("0")}, {row("x"), row("00")}, 1, 2, "0", "x"},
  };
  // Each case merges into a copy, so held stays as declared. In "95 + 10" the 105 rows are cut to
  // 95 by dropping 1 to 10, while "85 + 10" stays at 95; a held id, a repeated id and an empty id
  // add nothing. The last two cases expect text ids kept in arrival order and "00" counted as the
  // held "0".
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto column = c.held;
    // The column is changed in place; the return is the number of rows it gained.
    EXPECT_EQ(KLLiveRoomViewController::compareMergeRows(column, c.incoming), c.fresh);
    ASSERT_EQ(column.size(), c.size);
    EXPECT_EQ(column.front()->msgEntity->lmid, c.first);
    EXPECT_EQ(column.back()->msgEntity->lmid, c.last);
  }
  EXPECT_EQ(KLLiveRoomViewController::lmidNumber("4294967297"), 4294967297LL);
  // The whole id must be a number: a trailing letter gives 0.
  EXPECT_EQ(KLLiveRoomViewController::lmidNumber("12a"), 0);
  // The insert rule and the look-up go by the same meeting.
  KLLiveRoomViewController::Rows column{row("m-1")};
  // m-2 is added, the held m-1 is skipped and m-3 goes last, giving m-1, m-2, m-3.
  KLLiveRoomViewController::insertLiveRoomMsgEntityToArray_oriArray(column, {row("m-2"), row("m-1"), row("m-3")});
  ASSERT_EQ(column.size(), 3u);
  EXPECT_EQ(column[2]->msgEntity->lmid, "m-3");
  // The look-up returns the very entity held at index 1, not a copy with the same lmid.
  EXPECT_EQ(KLLiveRoomViewController::liveRoomMsgEntityWithLmid_inArray("m-2", column), column[1]);
  EXPECT_FALSE(KLLiveRoomViewController::liveRoomMsgEntityWithLmid_inArray("m-4", column));
}

TEST(LiveRoomMergeTest, OnePendingRuleWhereAFailedPictureIsFinal) {
  struct Case {
    const char* type;
    int lstatus;
    const char* voice;
    bool pending;
  } cases[] = {{"1", 0, "0", false}, {"3", 1, "0", true}, {"3", 2, "0", false}, {"4", 0, "0", true},
               {"4", 0, "12", false}, {"4", 1, "12", true}, {"4", 2, "0", false}};
  // By the table, a clip of lstatus 0 waits only while its length is "0", lstatus 1 waits for a
  // picture or a clip, lstatus 2 never waits, and an anchor text never does.
  for (const auto& c : cases)
    EXPECT_EQ(KLLiveRoomViewController::isPendingRow(*row("1", c.type, c.lstatus, c.voice)), c.pending)
        << c.type << " " << c.lstatus << " " << c.voice;
}

// ---- The room.

TEST_F(LiveRoomTest, AChatRoomLoadsBothColumnsInNumericOrderAndPollsFromTheLatestLmid) {
  auto r = open();
  // The three start together; the server may take their connections in any order.
  const auto all = server.requests();
  ASSERT_GE(all.size(), 3u);
  std::vector<std::string> firstThree;
  for (std::size_t i = 0; i < 3; ++i) firstThree.push_back(all[i].path);
  // Sorted because only the set of the first three is fixed, not their order.
  std::sort(firstThree.begin(), firstThree.end());
  EXPECT_EQ(firstThree, (std::vector<std::string>{kLogic + "chatroom/get_anchor_chatting_list.php",
                                                  kLogic + "chatroom/get_chatting_list.php",
                                                  kLogic + "chatroom/sys_send.php"}));
  // The first request to a script, or an empty one when it never came.
  auto first = [&](const std::string& script) {
    for (const auto& q : all)
      if (q.path == kLogic + script) return q;
    return kltest::RecordedRequest{};
  };
  // 30 is also the most rows Room::rows serves in one page.
  EXPECT_EQ(first("chatroom/get_chatting_list.php").queryValue("reqno"), "30");
  EXPECT_EQ(first("chatroom/get_anchor_chatting_list.php").queryValue("anchor_id"), kAnchor);
  EXPECT_EQ(first("chatroom/sys_send.php").queryValue("action"), "enter");
  // The first page keeps the served order; only the offset takes the numeric maximum.
  EXPECT_EQ(lmids(r->arrayAnchor()), (std::vector<std::string>{"998", "1000", "999"})) << "the first page as served";
  EXPECT_EQ(r->arrayAudience().size(), 3u);
  EXPECT_TRUE(r->defaultTipLabel()->isHidden());
  EXPECT_EQ(r->flagOffsetAnchor(), 1000);
  EXPECT_EQ(r->title(), "小鹿主播-正在直播");

  {
    std::lock_guard<std::mutex> hold(room.lock);
    room.anchor.push_back(text(1002, kAnchor, "小鹿主播", "二", "1"));
    room.anchor.push_back(text(1001, kAnchor, "小鹿主播", "一", "1"));
    room.audience.push_back(text(23, "4003", "阿狸", "新来的"));
  }
  poll(r);
  // Each column polls from the latest lmid it holds.
  EXPECT_EQ(lastids("chatroom/get_anchor_chatting_list.php").back(), "1000");
  EXPECT_EQ(lastids("chatroom/get_chatting_list.php").back(), "22");
  // Rows of a later page are added in numeric order, so 1001 comes before 1002 although it was
  // stored after it.
  EXPECT_EQ(lmids(r->arrayAnchor()), (std::vector<std::string>{"998", "1000", "999", "1001", "1002"}));
  EXPECT_EQ(r->arrayAudience().back()->msgEntity->content, "新来的");
  // Equals the two new anchor rows.
  EXPECT_EQ(r->newMsgCount(), 2);
  poll(r);
  // The second poll asks from 1002, the numeric maximum, not from the last row added.
  EXPECT_EQ(lastids("chatroom/get_anchor_chatting_list.php").back(), "1002");
  EXPECT_EQ(lastids("chatroom/get_chatting_list.php").back(), "23");
  EXPECT_EQ(r->tableViewAnchor()->numberOfRowsInSection(0), 5);
  // Rendered at scale 2 and kept for inspection; nothing is compared.
  kltest::keepSnapshot("liveroom_chat.png", window->snapshot(2.0)->encodePNG());
}

TEST_F(LiveRoomTest, PendingAnchorRowsAskForTheLatestPageAndAreReplacedOnePerPoll) {
  {
    std::lock_guard<std::mutex> hold(room.lock);
    // A picture of lstatus 1, a clip of lstatus 1, then a picture of lstatus 2, which the rule
    // treats as final.
    room.anchor.push_back({1001, "3", kAnchor, "小鹿主播", "", 1, 0, "", ""});
    room.anchor.push_back({1002, "4", kAnchor, "小鹿主播", "", 1, 0, "", ""});
    room.anchor.push_back({1003, "3", kAnchor, "小鹿主播", "", 2, 0, "", ""});
  }
  auto r = open();
  // A pending row keeps the column asking for the whole latest page, which -1 stands for.
  EXPECT_EQ(r->flagOffsetAnchor(), -1);
  {
    std::lock_guard<std::mutex> hold(room.lock);
    // Both rows are completed on the server after the first page was read.
    room.anchor[3].lstatus = 0, room.anchor[3].picture = "3004";
    room.anchor[4].lstatus = 0, room.anchor[4].voice = 12, room.anchor[4].voiceId = "5001";
  }
  poll(r);
  // The whole page comes back but only the first pending row is taken from it.
  EXPECT_EQ(lastids("chatroom/get_anchor_chatting_list.php").back(), "-1");
  EXPECT_EQ(r->arrayAnchor()[3]->msgEntity->lstatus, 0) << "the first pending row, replaced";
  EXPECT_EQ(r->arrayAnchor()[4]->msgEntity->lstatus, 1) << "one replacement a poll";
  poll(r);
  EXPECT_EQ(r->arrayAnchor()[4]->msgEntity->voiceLength, "12");
  // Replacements do not add rows: still the three seeded and three added.
  EXPECT_EQ(r->arrayAnchor().size(), 6u);
  EXPECT_EQ(r->flagOffsetAnchor(), 1003) << "nothing waits: a failed picture is final";
  poll(r);
  EXPECT_EQ(lastids("chatroom/get_anchor_chatting_list.php").back(), "1003");
  // Row 5 is lmid 1003, the failed picture.
  auto failed = anchorCell(*r, 5);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->btnPicture()->isHidden());
  EXPECT_EQ(failed->btnPicture()->targetCount(pf::ControlEvent::TouchUpInside), 0u) << "a failed picture does not open";
}

TEST_F(LiveRoomTest, TheHostMutesAndUnmutesAndTheQueuedMembersRowsAreRefreshedByOnePoll) {
  // Signed in as the anchor, so the user is the room's host.
  LoginManage::instance()->setSession(kAnchor, "anchor", "tok", "tolvan");
  // Muted before the room opens, so its rows already carry the muted flag.
  room.muted.insert("4002");
  auto r = open();
  EXPECT_TRUE(requestsTo(kLogic + "chatroom/sys_send.php").empty()) << "the host sends no entry notice";
  auto first = audienceCell(*r, 0);
  ASSERT_TRUE(first);
  // Row 0 is uid 4001, who is not muted.
  ASSERT_TRUE(window->tapView(first->btnHeadView()));
  auto s = sheet();
  ASSERT_TRUE(s);
  // The third button after the first other button is the mute action; its title is checked before
  // it is tapped.
  EXPECT_EQ(s->buttonTitleAtIndex(s->firstOtherButtonIndex() + 2), "禁言");
  s->tapButtonAtIndex(s->firstOtherButtonIndex() + 2);
  // Gives the confirmation sheet time to appear.
  run(1);
  auto confirm = sheet();
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->title(), "TA将不能再发布任何信息");
  confirm->tapButtonAtIndex(confirm->destructiveButtonIndex());
  settle();
  auto muteRequest = requestsTo(kLogic + "chatroom/dedouce.php").at(0);
  EXPECT_EQ(muteRequest.queryValue("tuid"), "4001");
  EXPECT_EQ(muteRequest.queryValue("action"), "add");
  EXPECT_EQ(hudText(), "已将TA禁言");
  // The muted uid waits in arrayForbid until a poll re-reads the rows.
  EXPECT_EQ(r->arrayForbid(), (std::vector<std::string>{"4001"}));

  // The wealthy member is muted already: "解除禁言" unmutes at once and queues a second member.
  // (The heads-up covers the window: the portrait is sent its tap.)
  auto second = audienceCell(*r, 1);
  // A tap on the window would land on the heads-up, so the portrait's action is sent directly.
  second->btnHeadView()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  s = sheet();
  ASSERT_TRUE(s);
  // The button shows the unmute title because the server sent 4002 as muted.
  EXPECT_EQ(s->buttonTitleAtIndex(s->firstOtherButtonIndex() + 2), "解除禁言");
  s->tapButtonAtIndex(s->firstOtherButtonIndex() + 2);
  settle();
  // An unmute asks for no confirmation.
  EXPECT_EQ(requestsTo(kLogic + "chatroom/dedouce.php").at(1).queryValue("action"), "delete");
  EXPECT_EQ(r->arrayForbid(), (std::vector<std::string>{"4001", "4002"}));
  // A queued member makes the next audience poll ask for the whole latest page.
  EXPECT_EQ(r->flagOffsetAudience(), -1);

  poll(r);
  EXPECT_EQ(lastids("chatroom/get_chatting_list.php").back(), "-1");
  // Re-reading the page empties the queue.
  EXPECT_TRUE(r->arrayForbid().empty());
  EXPECT_TRUE(r->arrayAudience()[0]->senderEntity->isForbid);
  // Rows 0 and 2 are both from 4001, so every row of a muted sender is refreshed.
  EXPECT_TRUE(r->arrayAudience()[2]->senderEntity->isForbid);
  EXPECT_FALSE(r->arrayAudience()[1]->senderEntity->isForbid);
  // With nothing queued the offset goes back to the column's latest lmid.
  EXPECT_EQ(r->flagOffsetAudience(), 22) << "nothing queued: back to the latest lmid";
}

// The notice goes out when the stored anchor differs or the stored time is more than 1800 s old,
// and never from the host; exactly 1800 s still counts as recent.
TEST_F(LiveRoomTest, TheEntryNoticeGoesOutOnceIn1800SecondsPerAnchor) {
  struct Case {
    const char* name;
    const char* latest;
    double ago;
    const char* me;
    bool sent;
  } cases[] = {
      {"same room just now", kAnchor, 100, kMe, false},
      {"same room at 1800 s", kAnchor, 1800, kMe, false},
      {"same room later", kAnchor, 1801, kMe, true},
      {"another room", "70002", 100, kMe, true},
      {"the host", "", 5000, kAnchor, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoginManage::instance()->setSession(c.me, "me", "tok", "tolvan");
    // The stored time is set relative to the synced clock, as the room reads it.
    const double now = UTCSync::getCurrentDate();
    FileOperation::setUserDefaults_forKey(pf::Value(std::string(c.latest)), KLLiveRoomViewController::kLatestAnchorId);
    FileOperation::setUserDefaults_forKey(pf::Value::date(now - c.ago), KLLiveRoomViewController::kLastEnterLiveRoomTime);
    const std::size_t before = requestsTo(kLogic + "chatroom/sys_send.php").size();
    auto r = open();
    // Counted as a difference, since each case opens a new room in the same fixture.
    EXPECT_EQ(requestsTo(kLogic + "chatroom/sys_send.php").size() - before, c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(FileOperation::getUserDefaultsForKey(KLLiveRoomViewController::kLatestAnchorId).asText(), kAnchor);
      // After a notice both keys are rewritten: this anchor and about now, within 5 s.
      EXPECT_NEAR(FileOperation::getUserDefaultsForKey(KLLiveRoomViewController::kLastEnterLiveRoomTime).asReal(), now, 5);
    }
    // Popped without animation, with a run, so the next case opens a room of its own.
    nav->popViewControllerAnimated(false);
    run(1);
  }
}

TEST_F(LiveRoomTest, TheServersIntervalTakesOverFromTheNextAppearanceAndABadOneKeepsFiveSeconds) {
  struct Case {
    const char* field;
    double interval;
  } cases[] = {{R"("refresh_interval":3,)", 3}, {"", 5}, {R"("refresh_interval":-5,)", 5}, {R"("refresh_interval":"0",)", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    room.interval = c.field;
    // Pushed without animation the room appears before its first reply can be read; animated, a
    // slow machine could read the reply first and the test would depend on which came first.
    auto r = open(false, kAnchor, false);
    // The first reply does not change the interval of the room that is already showing.
    EXPECT_EQ(r->audiencePollInterval(), 5);
    leaveAndReturn();
    // The new interval is in force from the reappearance.
    EXPECT_EQ(r->audiencePollInterval(), c.interval);
    EXPECT_TRUE(r->isPollingAnchor());
    nav->popViewControllerAnimated(false);
    run(1);
    // Leaving the screen stops the audience timer.
    EXPECT_FALSE(r->isPollingAudience()) << "gone with the screen";
  }
}

TEST_F(LiveRoomTest, ATextWithAnEmojiIsSentOnceAndItsRowShowsOnce) {
  auto r = open();
  auto bar = r->inputToolBar();
  ASSERT_TRUE(bar);
  ASSERT_TRUE(window->tapView(bar->textView()));
  bar->textView()->insertText("主播好");
  // The emoji code is appended after the typed text.
  bar->emojiSelected("[微笑]");
  EXPECT_EQ(bar->textView()->text(), "主播好[微笑]");
  ASSERT_TRUE(window->tapView(bar->btnSubmit()));
  // The second tap comes while the first send is still unanswered.
  ASSERT_TRUE(window->tapView(bar->btnSubmit()));
  settle();
  auto sent = requestsTo(kLogic + "chatroom/add.php");
  ASSERT_EQ(sent.size(), 1u) << "the second tap waits for the first answer";
  EXPECT_EQ(sent[0].queryValue("content"), "主播好[微笑]");
  EXPECT_EQ(sent[0].queryValue("type"), "0");
  // A text send carries -1 for its picture.
  EXPECT_EQ(sent[0].queryValue("img_file"), "-1");
  EXPECT_EQ(bar->textView()->text(), "");
  EXPECT_FALSE(r->isSubmiting());
  // The add reply's row shows at once: the three seeded rows plus this one.
  ASSERT_EQ(r->arrayAudience().size(), 4u);
  // The sent row has lmid 5000 on the server; a poll that still serves it must not add it again.
  poll(r);
  EXPECT_EQ(r->arrayAudience().size(), 4u) << "the poll that brings it too does not show it twice";
  EXPECT_EQ(r->arrayAudience().back()->msgEntity->content, "主播好[微笑]");

  struct Case {
    std::string typed;
    std::string hud;
  } cases[] = {{std::string(141, 'x'), "内容已超出1字"}, {"  \n\u3000 ", "内容不能为空"}, {"\u00a0\u2028", "内容不能为空"}};
  for (const auto& c : cases) {
    bar->textView()->setText(c.typed);
    ASSERT_TRUE(window->tapView(bar->btnSubmit()));
    EXPECT_EQ(hudText(), c.hud);
    run(3);
  }
  // No case reached the server: the only add is still the first one.
  EXPECT_EQ(requestsTo(kLogic + "chatroom/add.php").size(), 1u);
}

TEST_F(LiveRoomTest, AnAudiencePortraitOffersTheProfileAndAMention) {
  auto r = open();
  auto cell = audienceCell(*r, 0);
  ASSERT_TRUE(window->tapView(cell->btnHeadView()));
  auto s = sheet();
  ASSERT_TRUE(s);
  // The sheet shows three buttons, cancel counted.
  EXPECT_EQ(s->numberOfButtons(), 3);
  // Text already in the field, so the mention is shown to be appended after it with a space.
  r->inputToolBar()->textView()->setText("你好");
  s->tapButtonAtIndex(s->firstOtherButtonIndex() + 1);
  run(1);
  EXPECT_EQ(r->inputToolBar()->textView()->text(), "你好 @晴天小猪 ");
  EXPECT_TRUE(r->inputToolBar()->textView()->isFirstResponder());
  // Lowers the bar so the next portrait tap reaches the table.
  r->inputToolBar()->setInputStatusNormal();
  run(1);
  ASSERT_TRUE(window->tapView(audienceCell(*r, 1)->btnHeadView()));
  // The first other button opens the member's profile.
  sheet()->tapButtonAtIndex(sheet()->firstOtherButtonIndex());
  run(pf::NavigationController::kTransitionDuration);
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->uid(), "4002");
  EXPECT_EQ(profile->profileType(), ProfileTypeOther);
  // The room is covered by the profile, so its audience timer has stopped.
  EXPECT_FALSE(r->isPollingAudience()) << "polls stop while covered";
}

TEST_F(LiveRoomTest, AnAnchorPictureOpensTheViewerAndAVoiceBubblePlaysItsClip) {
  {
    std::lock_guard<std::mutex> hold(room.lock);
    // A complete picture (lmid 1001, row 3) and a complete 60 s clip (lmid 1002, row 4).
    room.anchor.push_back({1001, "3", kAnchor, "小鹿主播", "", 0, 0, "", "3004"});
    room.anchor.push_back({1002, "4", kAnchor, "小鹿主播", "", 0, 60, "5001", ""});
  }
  auto r = open();
  auto voice = anchorCell(*r, 4);
  ASSERT_TRUE(voice);
  // A 60 s clip is shown in the 110 wide bubble.
  EXPECT_EQ(voice->ivBackground()->frame().width(), 110);
  EXPECT_FALSE(voice->ivVoiceHadPlayed()->isHidden());
  EXPECT_EQ(voice->lVoiceLength()->text(), "60\"");
  ASSERT_TRUE(window->tapView(voice->ivBackgroundBtn()));
  // Tapping the bubble hands the clip's id to the shared player.
  EXPECT_EQ(VoicePlayer::instance()->audioID(), "5001");

  auto picture = anchorCell(*r, 3);
  ASSERT_TRUE(picture);
  ASSERT_TRUE(window->tapView(picture->btnPicture()));
  run(pf::NavigationController::kTransitionDuration);
  auto viewer = std::dynamic_pointer_cast<KLPhotoBrowser>(nav->topViewController());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->entityImageDetail()->pictureId, "3004");
  // The viewer is given the picture's served 600 by 400 size; 200 is the height it shows it at.
  EXPECT_EQ(viewer->imageHeightDisplay(), 200);
  EXPECT_EQ(viewer->title(), "小鹿主播");
  kltest::keepSnapshot("liveroom_viewer.png", window->snapshot(2.0)->encodePNG());
  ASSERT_TRUE(viewer->backButton());
  ASSERT_TRUE(window->tapView(viewer->backButton()));
  run(pf::NavigationController::kTransitionDuration);
  // Back from the viewer returns to the same room controller.
  EXPECT_EQ(nav->topViewController(), r);
}

// A clip still on its way waits in the narrow bubble with the spinner, as a picture does, whatever
// length the server already gives it; a complete clip gets its length's width and its play button.
TEST_F(LiveRoomTest, AClipOnItsWayWaitsWithTheSpinnerWhateverItsLength) {
  {
    std::lock_guard<std::mutex> hold(room.lock);
    // Rows 3 to 6 hold lmids 1001 to 1004: lstatus 1, lstatus 3, complete 60 s and complete with
    // no length.
    room.anchor.push_back({1001, "4", kAnchor, "小鹿主播", "", 1, 60, "5001", ""});
    room.anchor.push_back({1002, "4", kAnchor, "小鹿主播", "", 3, 12, "5002", ""});
    room.anchor.push_back({1003, "4", kAnchor, "小鹿主播", "", 0, 60, "5003", ""});
    room.anchor.push_back({1004, "4", kAnchor, "小鹿主播", "", 0, 0, "5004", ""});
  }
  auto r = open();
  ASSERT_EQ(lmids(r->arrayAnchor()).back(), "1004");
  struct Case {
    int row;
    const char* name;
    bool waiting;
    double width;
  } cases[] = {
      {3, "lstatus 1, 60 s", true, 55},
      {4, "lstatus 3, 12 s", true, 55},
      {5, "complete, 60 s", false, 110},
      {6, "complete, no length yet", true, 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = anchorCell(*r, c.row);
    ASSERT_TRUE(cell);
    const pf::Rect bubble = cell->ivBackground()->frame();
    EXPECT_EQ(bubble.width(), c.width);
    EXPECT_EQ(cell->activityView()->isAnimating(), c.waiting);
    EXPECT_EQ(cell->btnVoicePlayer()->isHidden(), c.waiting);
    EXPECT_EQ(cell->lVoiceLength()->isHidden(), c.waiting);
    if (c.waiting) {
      EXPECT_FALSE(cell->activityView()->isHidden());
      EXPECT_TRUE(bubble.contains(cell->activityView()->center())) << "the spinner turns in the bubble";
    } else {
      EXPECT_EQ(cell->lVoiceLength()->text(), "60\"");
      EXPECT_EQ(cell->lVoiceLength()->frame().x(), bubble.maxX() + 5);
    }
    // Every bubble must end within the height the controller gives its row.
    EXPECT_LE(bubble.maxY(), *r->tableView_heightForRowAtIndexPath(*r->tableViewAnchor(), {0, c.row}))
        << "the bubble fits its row";
  }
  // Scrolled so the last clip is in the snapshot.
  r->tableViewAnchor()->scrollToRowAtIndexPath({0, 6}, pf::TableViewScrollPosition::Bottom, false);
  window->layoutIfNeeded();
  kltest::keepSnapshot("liveroom_pending_clips.png", window->snapshot(2.0)->encodePNG());
}

TEST_F(LiveRoomTest, TheHalvesFollowTheKeyboardsForTheAudienceOfAChatRoomOnly) {
  auto r = open();
  // The height of a table half before anything rises.
  const double h = r->tableViewHeight();
  auto bar = r->inputToolBar();
  ASSERT_TRUE(window->tapView(bar->textView()));
  run(1);
  const double k = pf::Keyboard::shared().frame().height();
  ASSERT_GT(k, 0);
  // For a member of a chat room's audience, both halves rise by the keyboard's height k.
  EXPECT_EQ(r->tableViewAnchor()->frame().y(), -k);
  EXPECT_EQ(r->tableViewAudience()->frame().y(), h - k);
  bar->btnEmojiAction(bar->btnEmoji().get());
  run(1);
  // The emoji keyboard is 216 high, and the bar sits 44 above it.
  EXPECT_EQ(r->tableViewAnchor()->frame().y(), -216);
  EXPECT_EQ(r->tableViewAudience()->frame().y(), h - 216);
  EXPECT_EQ(bar->frame().y(), r->view()->bounds().height() - 44 - 216);
  kltest::keepSnapshot("liveroom_emoji.png", window->snapshot(2.0)->encodePNG());
  // While the bar is up, the first tap on a table only lowers it.
  ASSERT_TRUE(window->tapView(r->tableViewAudience()));
  run(1);
  EXPECT_EQ(r->tableViewAnchor()->frame().y(), 0);
  EXPECT_EQ(r->tableViewAudience()->frame().y(), h);
  EXPECT_FALSE(bar->isInputBarRose());
  nav->popViewControllerAnimated(false);
  run(1);

  // The same taps as the host: the anchor toolbar type, and the tables do not move.
  LoginManage::instance()->setSession(kAnchor, "anchor", "tok", "tolvan");
  auto host = open();
  EXPECT_EQ(host->inputToolBar()->inputToolBarType(), KLInputToolBarTypeChatAnchor);
  ASSERT_TRUE(window->tapView(host->inputToolBar()->textView()));
  run(1);
  EXPECT_EQ(host->tableViewAnchor()->frame().y(), 0) << "the host's tables stay";
}

TEST_F(LiveRoomTest, RowHeightsFollowTheirText) {
  {
    std::lock_guard<std::mutex> hold(room.lock);
    // Anchor rows: a complete picture, a failed picture, a short text and a picture of lstatus 3;
    // audience rows: a short text and a type "2" row.
    room.anchor = {{1, "3", kAnchor, "小鹿主播", "", 0, 0, "", "3004"}, {2, "3", kAnchor, "小鹿主播", "", 2, 0, "", ""},
                   text(3, kAnchor, "小鹿主播", "短", "1"), {4, "3", kAnchor, "小鹿主播", "", 3, 0, "", ""}};
    room.audience = {text(1, "4001", "晴天小猪", "短"), {2, "2", "4002", "糖果屋", "进入了秀场", 0, 0, "", ""}};
  }
  auto r = open();
  auto& a = *r->tableViewAnchor();
  auto& b = *r->tableViewAudience();
  // The laid-out height of the anchor text's label, computed by the controller.
  const double t = r->arrayAnchor()[2]->msgEntity->attLabelSize.get("height").asReal();
  // A complete picture and a failed one both take 125.
  EXPECT_EQ(r->tableView_heightForRowAtIndexPath(a, {0, 0}), 125.0);
  EXPECT_EQ(r->tableView_heightForRowAtIndexPath(a, {0, 1}), 125.0);
  // A text row is its label height plus 40, at least 60: a label of 15 gives 60, one of 30 gives
  // 70.
  EXPECT_EQ(r->tableView_heightForRowAtIndexPath(a, {0, 2}), std::max(t + 40, 60.0));
  // Row 9 is beyond the four rows; the anchor table then gives 60.
  EXPECT_EQ(r->tableView_heightForRowAtIndexPath(a, {0, 9}), 60.0);
  // A picture of another lstatus still waits: its row and its bubble are the waiting ones.
  const double waiting = *r->tableView_heightForRowAtIndexPath(a, {0, 3});
  auto cell = anchorCell(*r, 3);
  ASSERT_TRUE(cell);
  // The waiting picture gets an 85 by 42 bubble with the spinner and no picture button.
  EXPECT_EQ(cell->ivBackground()->frame().size, (pf::Size{85, 42}));
  EXPECT_TRUE(cell->activityView()->isAnimating());
  EXPECT_TRUE(cell->btnPicture()->isHidden());
  EXPECT_LE(cell->ivBackground()->frame().maxY(), waiting) << "the bubble fits its row";
  EXPECT_EQ(r->tableView_heightForRowAtIndexPath(b, {0, 0}), 40.0);
  // The type "2" row is 30 high; an audience text row and a row beyond the column are 40.
  EXPECT_EQ(r->tableView_heightForRowAtIndexPath(b, {0, 1}), 30.0);
  EXPECT_EQ(r->tableView_heightForRowAtIndexPath(b, {0, 7}), 40.0);
}

TEST_F(LiveRoomTest, FailedRepliesKeepTheRoomAndOnlySendsAndPagesSpeak) {
  auto r = open();
  // An unreadable poll is silent; an unreadable answer to a send frees the next send.
  room.anchorOverride = "not json";
  room.audienceOverride = "{";
  poll(r);
  EXPECT_EQ(hudText(), "");
  // The three seeded anchor rows stay.
  EXPECT_EQ(r->arrayAnchor().size(), 3u);
  room.addOverride = "nope";
  r->inputToolBar()->textView()->setText("在吗");
  ASSERT_TRUE(window->tapView(r->inputToolBar()->btnSubmit()));
  settle();
  // An unreadable add answer shows a heads-up and clears isSubmiting, so the next send can go.
  EXPECT_EQ(hudText(), "服务器返回异常");
  EXPECT_FALSE(r->isSubmiting());
  // Moves the clock on before the next heads-up is checked.
  run(3);

  // Faults on the wire: polls go on silently, rows stay.
  for (const auto& fault : {kltest::Fault{.drop = true}, kltest::Fault{.status500 = true}, kltest::Fault{.truncate = true}}) {
    server.fault("*", kLogic + "chatroom/get_chatting_list.php", fault);
    poll(r);
    EXPECT_EQ(r->arrayAudience().size(), 3u);
    EXPECT_TRUE(r->isPollingAudience());
  }
  // An empty fault turns the earlier ones off for this path.
  server.fault("*", kLogic + "chatroom/get_chatting_list.php", kltest::Fault{});

  // Another status: the server's words, polls included.
  room.anchorOverride = R"({"status":3,"desc":"房间已关闭"})";
  poll(r);
  EXPECT_EQ(hudText(), "房间已关闭");
  run(3);

  // Signed in elsewhere: both polls stop and one alert asks to sign in; they start again with the
  // next appearance.
  room.anchorOverride = R"({"status":-5})";
  poll(r);
  EXPECT_FALSE(r->isPollingAnchor());
  EXPECT_FALSE(r->isPollingAudience());
  auto alerts = pf::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->tag(), KLLiveRoomViewController::kMultiLoginAlertTag);
  EXPECT_EQ(alerts[0]->message(), "操作失败，该帐号已在别处登录，如需继续，请重新登录");
  pf::AlertView::dismissAll();
  // Replies are readable again before the room reappears, so the restarted polls succeed.
  room.anchorOverride.clear();
  room.audienceOverride.clear();
  leaveAndReturn();
  EXPECT_TRUE(r->isPollingAnchor());
  EXPECT_TRUE(r->isPollingAudience());

  // No network: ticks send nothing.
  const std::size_t before = requestsTo(kLogic + "chatroom/get_chatting_list.php").size();
  // With the network marked unreachable a tick sends no request; TearDown resets it.
  pf::device::Reachability::shared().set(pf::device::NetworkStatus::NotReachable);
  poll(r);
  EXPECT_EQ(requestsTo(kLogic + "chatroom/get_chatting_list.php").size(), before);
}

// On a loaded machine the main thread can lose the processor right after a tick has sent the
// polls, and their answers wait on the main loop before the run that fired the tick has ended.
// Forced here: the loop is held at the tick until the tick's requests are answered. A message the
// answer shows must still be there when the poll is over, however far off the beat the clock was.
TEST_F(LiveRoomTest, APollsAnswerThatWaitsOnTheLoopAtTheTickIsReadThere) {
  auto r = open();
  // Three seconds puts the next tick off the 5 s beat.
  run(3);  // off the polls' beat, as after a message let go
  // A reply that shows a heads-up, so whether the tick's answer was read can be seen.
  room.anchorOverride = R"({"status":3,"desc":"房间已关闭"})";
  // Requests heard on both columns, anchor and audience.
  const auto polled = [this] {
    return requestsTo(kLogic + "chatroom/get_anchor_chatting_list.php").size() +
           requestsTo(kLogic + "chatroom/get_chatting_list.php").size();
  };
  const std::size_t before = polled();
  // A poll answered before the hold ran has left the queue: what the server heard counts both.
  std::size_t answeredAtTick = 0;
  // A one-shot timer fired at the same time as the poll tick; it blocks until every queued
  // operation has finished, so the answers are waiting on the main loop before poll() ends.
  auto hold = pf::Timer::schedule(r->nextPollTime() - clock().monotonic(), false, [&](pf::Timer&) {
    for (const auto& q : HTTPConnection::sharedInstance()->COMMONQueue()->operations()) q->waitUntilDone();
    answeredAtTick = polled() - before;
  });
  poll(r);
  // The timer has fired and is no longer valid.
  EXPECT_FALSE(hold->isValid());
  // One anchor and one audience poll were answered while the loop was held.
  EXPECT_EQ(answeredAtTick, 2u) << "the loop held at the tick until both polls were answered";
  // The held answer was still read: its desc is on screen.
  EXPECT_EQ(hudText(), "房间已关闭");
}

TEST_F(LiveRoomTest, AVideoRoomKeepsItsKindAndCountsItsAudience) {
  auto r = open(true);
  EXPECT_TRUE(r->isVideoRoom());
  // A video room has no anchor table and never asks for the anchor list.
  EXPECT_FALSE(r->tableViewAnchor());
  EXPECT_TRUE(requestsTo(kLogic + "chatroom/get_anchor_chatting_list.php").empty());
  // A video room uses the liveroom scripts: one entry notice and one playback request.
  EXPECT_EQ(requestsTo(kLogic + "liveroom/sys_send.php").size(), 1u);
  EXPECT_EQ(requestsTo(kLogic + "liveroom/get_playback_url.php").size(), 1u);
  // The percent-encoded uri from the reply, decoded.
  EXPECT_EQ(r->videoUrl(), "http://live.example/s.m3u8");
  EXPECT_TRUE(nav->isNavigationBarHidden());
  ASSERT_TRUE(r->videoAnchorTitleLabel());
  EXPECT_EQ(r->videoAnchorTitleLabel()->text(), "小鹿主播-正在直播");
  poll(r);
  // Read from the audience reply: cur_online 17 and limit 50, kept as text.
  EXPECT_EQ(r->currentAudienceCount(), "17");
  EXPECT_EQ(r->allAudienceCount(), "50");
  // The audience table stays at the half height, and does not move when the keyboard rises.
  EXPECT_EQ(r->tableViewAudience()->frame().y(), r->tableViewHeight());
  ASSERT_TRUE(window->tapView(r->inputToolBar()->textView()));
  run(1);
  EXPECT_EQ(r->tableViewAudience()->frame().y(), r->tableViewHeight()) << "a video room's tables stay";
}

}  // namespace
