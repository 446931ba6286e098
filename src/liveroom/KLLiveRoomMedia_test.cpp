// The live room's media as a user meets them: texts sent from the bar, clips recorded with the
// hold-to-speak button from a tone, the host's two-step picture and clip posts, the audience
// hearing the anchor's unheard clips in turn, and gift pictures growing and fading.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "camera/CameraViewController.h"
#include "camera/RecordingVoiceView.h"
#include "camera/VoicePlayer.h"
#include "camera/VoiceTestSupport.h"
#include "common/FileOperation.h"
#include "gifts/KLGiftReceivedOthersViewController.h"
#include "liveroom/KLLiveRoomAnchorCell.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "model/CommentEntity.h"
#include "model/FansEntity.h"
#include "model/GiftListEntity.h"
#include "model/LiveRoomMsgEntity.h"
#include "model/PersonInfoEntity.h"
#include "net/UTCSync.h"
#include "platform/core/files.h"
#include "platform/device/device_info.h"
#include "platform/gfx/image.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/audio_session.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/hud.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/window.h"
#include "tests/support/platform_test.h"
#include "tests/support/reply_gate.h"

namespace {

using apptest::reply;

// The signed-in user's id; opening a room with it makes the user that room's host.
constexpr char kMe[] = "7";
// The anchor the audience tests visit; Room::row also writes this id as every listed row's sender.
constexpr char kAnchor[] = "70001";
// Base path of the app scripts that tests route: the two list scripts, text adds and the system
// send.
const std::string kLogic = "//photos/LOGIC/chatroom/";
// The two upload steps' scripts, built by the app server's catalogue (one slash).
const std::string kMedia = "/photos/LOGIC/chatroom/";

// The room on the server's side: anchor rows (texts and clips), gifts for the audience replies,
// and the two upload steps.
struct Room {
  // One clip the room lists. lmid orders it among the anchor's rows, voiceId keys its bytes in
  // clipBodies, and seconds becomes the row's voice_dur.
  struct Clip {
    long long lmid;
    std::string voiceId;
    int seconds;
  };
  // Guards the room's fields. Handlers on the fixture server read them while test code writes
  // them.
  std::mutex lock;
  std::vector<Clip> clips;
  std::string gifts;  // the next audience reply's gift_list elements
  // The first lmid the add script hands out, so the nth add of a test gets 2000 + n.
  long long nextLmid = 2001;
  // When set, every add answers with exactly this body and no lmid is assigned.
  std::string addOverride;
  std::map<std::string, std::string> uploadedType;  // lmid -> "3" or "4"

  // Builds one anchor row as JSON. `more` holds extra fields, each ending in a comma, spliced in
  // before create_time; the sender is always the anchor and the receiver is -1.
  static std::string row(long long lmid, const std::string& type, const std::string& more) {
    return R"({"lmid":")" + std::to_string(lmid) + R"(","type":")" + type + R"(","uid":"70001","content":"",)" + more +
           R"("create_time":"2026-12-13 10:00:00","sender":{"uid":"70001","nick_name":"小鹿主播","head":"4001"},)"
           R"("receiver":{"uid":"-1","nick_name":""}})";
  }
  // Answers an anchor page with the rows newer than lastid: text row 990, then every clip with a
  // greater lmid. With clips 991 and 992, lastid 0 gives return_num 3 and rows 990, 991, 992;
  // lastid 991 gives return_num 1 and only 992.
  kltest::Reply anchorPage(const kltest::RecordedRequest& q) {
    std::lock_guard<std::mutex> hold(lock);
    const long long lastid = std::stoll(q.queryValue("lastid"));
    std::string data = row(990, "1", R"("lstatus":"0",)");
    // n starts at 1 only when the text row is newer than lastid. Otherwise data is emptied, so the
    // first clip row gets no leading comma.
    std::size_t n = lastid < 990 ? 1 : 0;
    if (n == 0) data.clear();
    for (const auto& c : clips) {
      if (c.lmid <= lastid) continue;
      data += (data.empty() ? "" : ",") +
              row(c.lmid, "4", R"("lstatus":"0","voice_dur":")" + std::to_string(c.seconds) + R"(","voice_contsign":")" +
                                   c.voiceId + R"(",)");
      ++n;
    }
    // The anchor's record is the one asked about: the host's own room stays the host's.
    return reply(200, R"({"status":0,"return_num":)" + std::to_string(n) + R"(,"anchor":{"uid":")" +
                          q.queryValue("anchor_id") + R"(","nick_name":"小鹿主播","online":"1"},"data":[)" + data + "]}");
  }
  // Hands the queued gifts to a single poll. The list is taken and cleared under the lock, so
  // later polls carry no gifts until a test queues more.
  kltest::Reply audiencePage(const kltest::RecordedRequest&) {
    std::lock_guard<std::mutex> hold(lock);
    std::string list = gifts;
    gifts.clear();
    const int n = list.empty() ? 0 : 1;
    return reply(200, R"({"status":0,"refresh_interval":5,"data":{"message_return_num":0,"message_list":[],)"
                      R"("gift_return_num":)" + std::to_string(n) + R"(,"gift_list":[)" + list + "]}}");
  }
  // Assigns the next lmid to each add. Pictures (3) and clips (4) come back with lstatus 1, a row
  // still waiting for its upload; every other type comes back finished with lstatus 0.
  kltest::Reply added(const kltest::RecordedRequest& q) {
    std::lock_guard<std::mutex> hold(lock);
    if (!addOverride.empty()) return reply(200, addOverride);
    const std::string type = q.queryValue("type");
    const long long lmid = nextLmid++;
    if (type == "3" || type == "4")
      return reply(200, R"({"status":0,"data":)" + row(lmid, type, R"("lstatus":"1",)") + "}");
    return reply(200, R"({"status":0,"data":)" + row(lmid, type, R"("lstatus":"0",)") + "}");
  }
  // Answers the second step with the finished row for the lmid sent. A clip gets the uploaded len
  // as its duration and "v" plus the lmid as its id; a picture gets "p" plus the lmid at 600 by
  // 400. It reads no room state, so it takes no lock.
  kltest::Reply uploaded(const kltest::RecordedRequest& q) {
    const long long lmid = std::stoll(q.queryValue("lmid"));
    if (q.queryValue("type") == "voice")
      return reply(200, R"({"status":0,"data":)" +
                            row(lmid, "4", R"("lstatus":"0","voice_dur":")" + q.queryValue("len") +
                                               R"(","voice_contsign":"v)" + q.queryValue("lmid") + R"(",)") + "}");
    return reply(200, R"({"status":0,"data":)" +
                          row(lmid, "3", R"("lstatus":"0","image_contsign":"p)" + q.queryValue("lmid") +
                                             R"(","width":"600","height":"400",)") + "}");
  }
};


// Joins one element per kind, separated by commas, for Room::gifts. gifts({"diamond", "car"})
// yields two elements, with gtype diamond and car.
std::string gifts(std::initializer_list<const char*> kinds) {
  std::string out;
  for (const char* k : kinds) out += std::string(out.empty() ? "" : ",") + R"({"gtid":"1","gtype":")" + k + R"(","number":"1"})";
  return out;
}

// Each test starts signed in as kMe, with a plain root under a KLNavigationController; rooms are
// pushed onto nav.
class LiveRoomMediaTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    LoginManage::instance()->setSession(kMe, "me", "tok", "tolvan");
    // The two list scripts are served from room; a test may later replace either one with route().
    route("get_anchor_chatting_list.php", [this](const kltest::RecordedRequest& q) { return room.anchorPage(q); });
    route("get_chatting_list.php", [this](const kltest::RecordedRequest& q) { return room.audiencePage(q); });
    // The add script is routed under both bases: texts go to kLogic, while clip and picture posts
    // go to kMedia.
    for (const auto& base : {kLogic, kMedia})
      server.route("*", base + "add.php", [this](const kltest::RecordedRequest& q) { return room.added(q); });
    server.route("*", kMedia + "upload.php", [this](const kltest::RecordedRequest& q) { return room.uploaded(q); });
    // A system send always succeeds.
    server.route("*", kLogic + "sys_send.php", reply(200, R"({"status":0})"));
    // Clips are fetched from the picture host: their ids become the query of one route.
    UTCSync::instance()->setImageUrl(url("/clip?"));
    // Serves the bytes that anchorClip stored; an id with no stored body answers 404.
    server.route("GET", "/clip", [this](const kltest::RecordedRequest& r) {
      std::lock_guard<std::mutex> hold(clipLock);
      auto it = clipBodies.find(r.queryValue("it//u"));
      return it == clipBodies.end() ? reply(404, "none", "text/plain") : reply(200, it->second, "audio/mp4");
    });
    // A steady tone gives recordings real sound. The system-seven test swaps in silence to get a
    // refused recording.
    pf::AudioRecorder::setInput(pf::AudioInput::tone(440, 0.5));
    makeWindow();
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    // Runs pending work once, so the root is in place before a test pushes a room.
    run(0);
  }
  void TearDown() override {
    // Leftover alerts, the recorder input and any installed device provider are reset, so the next
    // test starts from the defaults.
    pf::AlertView::dismissAll();
    pf::AudioRecorder::setInput(pf::AudioInput::silence());
    pf::device::DeviceProvider::reset();
    AppTest::TearDown();
  }
  // Routes a kLogic script for any method. Tests call it again to replace a handler that SetUp
  // installed.
  void route(const std::string& script, kltest::FixtureServer::Handler handler) {
    server.route("*", kLogic + script, std::move(handler));
  }
  // A clip of the anchor the room lists, served by the picture host.
  void anchorClip(long long lmid, const std::string& id, double seconds) {
    // Records a real clip of `seconds` under the home path and keeps its bytes for the /clip
    // route. The row gets whole seconds only, so 2.5 would list as 2.
    const std::string path = voicetest::recordClip(homePath() + "/served-" + id + ".m4a", seconds);
    {
      std::lock_guard<std::mutex> hold(clipLock);
      clipBodies[id] = *pf::files::read(path);
    }
    // clipLock is released before room.lock is taken, so the two locks are never held together.
    std::lock_guard<std::mutex> hold(room.lock);
    room.clips.push_back({lmid, id, static_cast<int>(seconds)});
  }
  // Pushes the room, lets every outstanding request answer, then lays out the window so that
  // visible cells exist.
  std::shared_ptr<KLLiveRoomViewController> open(const std::string& uid = kAnchor) {
    auto r = push(uid);
    settle();
    window->layoutIfNeeded();
    return r;
  }
  // The room on screen, its first requests still out.
  std::shared_ptr<KLLiveRoomViewController> push(const std::string& uid = kAnchor) {
    // Builds the room around an online anchor with `uid`; passing kMe makes it the host's own
    // room.
    auto r = KLLiveRoomViewController::init();
    auto anchor = FansEntity::create();
    anchor->uid = uid;
    anchor->nickname = "小鹿主播";
    anchor->isOnline = true;
    r->setAnchorEntity(anchor);
    nav->pushViewController(r, true);
    // Runs only the push transition, so the room's first requests are still unanswered when this
    // returns.
    run(pf::NavigationController::kTransitionDuration);
    return r;
  }
  // Holds the hold-to-speak button for `seconds`, released inside (or outside) it.
  void speak(const std::shared_ptr<KLLiveRoomViewController>& r, double seconds, bool outside = false,
             bool wait = true) {
    // Clears huds first, so that hudText afterwards shows only what this hold produced.
    pf::Hud::hideAllInView(window, false);
    auto bar = r->inputToolBar();
    // Switches the bar to hold-to-speak only when it isn't already there, because another tap on
    // btnSpeak would switch it back.
    if (!bar->getVoiceSpeakStatus()) window->tapView(bar->btnSpeak());
    // A point 20,10 inside the hold button, converted to window coordinates for the touches.
    const pf::Point p = bar->btnSpeakHold()->convertPointTo({20, 10}, nullptr);
    window->touchDown(p, 1);
    run(seconds);
    // Released outside, the touch ends 200 points above the button.
    window->touchUp(outside ? pf::Point{p.x, p.y - 200} : p, 1);
    // The 0.3 s covers the 0.2 s by which a release trails the clip's end.
    run(0.3);
    // With wait false, the add and upload requests are left outstanding for the caller.
    if (wait) settle();
  }
  std::string recordedPath(const std::string& fileName) {
    // The recorder's file for a clip named fileName, in the audio folder.
    return FileOperation::getImagePath_folderType(fileName + ".m4a", FolderTypeAudio);
  }
  // Runs the clock in small steps and lists each clip as it starts playing.
  std::vector<std::string> listen(double seconds) {
    std::vector<std::string> heard;
    // Samples the player every 0.1 s. An id is added only when it differs from the last one heard,
    // so a clip playing across many samples counts once.
    for (double t = 0; t < seconds; t += 0.1) {
      run(0.1);
      settle();
      auto player = VoicePlayer::instance();
      if (player->isPlaying() && (heard.empty() || heard.back() != player->audioID())) heard.push_back(player->audioID());
    }
    return heard;
  }
  // The gift picture on screen, by the kind whose picture it shows ("" when none).
  std::string giftOnScreen(KLLiveRoomViewController& r) {
    // The front view is the gift being shown. Once it is taken out of the room's view it reports
    // "off screen".
    if (r.giftImgViewArray().empty()) return "";
    auto front = r.giftImgViewArray().front();
    if (front->superview() != r.view()) return "off screen";
    // Matches by image identity against each kind's named picture; no match gives "?".
    for (const char* kind : {"diamond", "necklace", "crown", "car", "house"})
      if (front->image() == AppImages::named(KLLiveRoomViewController::giftPictureName(kind))) return kind;
    return "?";
  }
  // The gifts shown in turn over `seconds`, each as it comes on screen.
  std::vector<std::string> watchGifts(KLLiveRoomViewController& r, double seconds) {
    std::vector<std::string> shown;
    const pf::ImageView* last = nullptr;
    // Samples every 0.25 s and records a gift whenever the front view changes. The same view seen
    // twice in a row counts once.
    for (double t = 0; t < seconds; t += 0.25) {
      const auto* front = r.giftImgViewArray().empty() ? nullptr : r.giftImgViewArray().front().get();
      if (front && front != last) shown.push_back(giftOnScreen(r));
      last = front;
      run(0.25);
      settle();
    }
    return shown;
  }
  std::shared_ptr<KLLiveRoomAnchorCell> cellOfClip(KLLiveRoomViewController& r, const std::string& id) {
    for (std::size_t i = 0; i < r.arrayAnchor().size(); ++i) {
      // Scrolls the row to the middle and lays out, so the table has a cell to return. Returns
      // null when no row carries the id.
      if (r.arrayAnchor()[i]->msgEntity->voiceId != id) continue;
      r.tableViewAnchor()->scrollToRowAtIndexPath({0, static_cast<int>(i)}, pf::TableViewScrollPosition::Middle, false);
      window->layoutIfNeeded();
      return std::dynamic_pointer_cast<KLLiveRoomAnchorCell>(r.tableViewAnchor()->cellForRowAtIndexPath({0, static_cast<int>(i)}));
    }
    return nullptr;
  }

  // The server's side of the room, reached by the route handlers through `this`.
  Room room;
  // Guards clipBodies, which the /clip route reads on the server's side.
  std::mutex clipLock;
  std::map<std::string, std::string> clipBodies;
  std::shared_ptr<KLNavigationController> nav;
};

// ---- Texts.

TEST_F(LiveRoomMediaTest, TextsCountUtf16UnitsAfterTrimmingAndTwoTapsSendOnce) {
  auto r = open();
  auto bar = r->inputToolBar();
  ASSERT_TRUE(bar);
  // 140 x's pass once two spaces and a newline are trimmed; 141 is one over; 139 plus an emoji
  // count 141 UTF-16 units; 138 plus an emoji count 140; blanks, including the ideographic space,
  // trim to nothing.
  struct Case {
    std::string typed;
    std::string hud;  // "" when it goes out
  } cases[] = {
      {"  " + std::string(140, 'x') + "\n", ""},
      {std::string(141, 'x'), "内容已超出1字"},
      {std::string(139, 'x') + "😀", "内容已超出1字"},  // the emoji is two units
      {std::string(138, 'x') + "😀", ""},
      {" \n\u3000\t", "内容不能为空"},
  };
  // Messages that have gone out so far in this loop.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.size());
    pf::Hud::hideAllInView(window, false);
    bar->textView()->setText(c.typed);
    // Lets the button follow the text that setText placed, before it is tapped.
    bar->refreshButtonSubmitStatus();
    ASSERT_TRUE(window->tapView(bar->btnSubmit()));
    if (c.hud.empty()) {
      ASSERT_TRUE(window->tapView(bar->btnSubmit())) << "a second tap before the answer";
    }
    settle();
    auto adds = requestsTo(kLogic + "add.php");
    if (c.hud.empty()) {
      ASSERT_EQ(adds.size(), ++sent) << "two taps, one message";
      EXPECT_EQ(adds.back().queryValue("type"), "0");
      // Trimming drops the two leading spaces and the newline, 3 bytes in all. The emoji cases
      // have no leading space, so their content is the whole typed text.
      EXPECT_EQ(adds.back().queryValue("content").size(), c.typed.size() - (c.typed[0] == ' ' ? 3 : 0));
      EXPECT_EQ(bar->textView()->text(), "");
    } else {
      EXPECT_EQ(hudText(), c.hud);
      EXPECT_EQ(adds.size(), sent);
      EXPECT_EQ(bar->textView()->text(), c.typed) << "the text stays";
    }
  }
}

// ---- Recording and the two-step clip post (the host in the own chat room).

TEST_F(LiveRoomMediaTest, ClipsOfTwoSecondsAndMoreGoOutInTwoStepsShorterOnesDoNot) {
  auto r = open(kMe);
  ASSERT_TRUE(r->isHostAnchor());
  auto bar = r->inputToolBar();
  ASSERT_EQ(bar->inputToolBarType(), KLInputToolBarTypeChatAnchor);

  // While the button is held the overlay shows in the middle and the bar above is inert.
  window->tapView(bar->btnSpeak());
  const pf::Point p = bar->btnSpeakHold()->convertPointTo({20, 10}, nullptr);
  // The touch is held for a full second before release.
  window->touchDown(p, 1);
  run(1.0);
  ASSERT_TRUE(r->isRecording());
  ASSERT_TRUE(r->recordingVoiceView()->superview());
  EXPECT_EQ(r->recordingVoiceView()->center(), (pf::Point{r->view()->bounds().width() / 2, r->view()->bounds().height() / 2}));
  EXPECT_NEAR(r->recordingVoiceView()->currentTime(), 1.0, 0.06);
  EXPECT_FALSE(nav->navigationBar()->isUserInteractionEnabled());
  window->touchUp(p, 1);
  run(0.1);
  EXPECT_TRUE(r->isRecording()) << "the release ends the clip 0.2 s later";
  run(0.2);
  settle();
  EXPECT_FALSE(r->isRecording());
  EXPECT_FALSE(r->recordingVoiceView()->superview());
  EXPECT_TRUE(nav->navigationBar()->isUserInteractionEnabled());
  // The 1.2 s clip is refused with the too-short hud, and nothing is added.
  EXPECT_EQ(hudText(), "录音时间太短");
  EXPECT_TRUE(requestsTo(kMedia + "add.php").empty());

  struct Case {
    double held;  // the clip is 0.2 s longer
    bool outside;
    int len;  // 0: nothing goes out
  } cases[] = {{1.7, false, 0}, {1.8, false, 2}, {2.8, true, 3}};
  // Each clip runs the hold plus 0.2 s. 1.7 gives 1.9 s, reports 1 and is refused; 1.8 gives 2.0 s
  // and sends len 2; 2.8 released outside gives 3.0 s and still sends len 3.
  std::size_t adds = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    speak(r, c.held, c.outside);
    EXPECT_EQ(r->duration(), c.len ? c.len : 1);
    if (!c.len) {
      EXPECT_EQ(hudText(), "录音时间太短");
      EXPECT_EQ(requestsTo(kMedia + "add.php").size(), adds);
      continue;
    }
    auto add = requestsTo(kMedia + "add.php");
    ASSERT_EQ(add.size(), ++adds);
    EXPECT_EQ(add.back().queryValue("type"), "4");
    EXPECT_EQ(add.back().queryValue("uid"), kMe);
    EXPECT_EQ(add.back().queryValue("tuid"), "-1");
    EXPECT_EQ(add.back().queryValue("anchor_id"), kMe);
    EXPECT_EQ(add.back().queryValue("content"), "");
    auto up = requestsTo(kMedia + "upload.php");
    ASSERT_EQ(up.size(), adds);
    EXPECT_EQ(up.back().queryValue("uid"), kMe);
    EXPECT_EQ(up.back().queryValue("client_id"), "-1");
    // The nth add gets lmid 2000 + n from Room::nextLmid, and the upload names it.
    EXPECT_EQ(up.back().queryValue("lmid"), std::to_string(2000 + adds));
    EXPECT_EQ(up.back().queryValue("len"), std::to_string(c.len));
    EXPECT_EQ(up.back().queryValue("type"), "voice");
    ASSERT_TRUE(up.back().part("data"));
    // The clip's file name starts with live_, the user's id and an underscore.
    EXPECT_EQ(r->fileName().rfind(std::string("live_") + kMe + "_", 0), 0u);
    // The upload carries the bytes of the very file just recorded.
    EXPECT_EQ(up.back().part("data")->data, *pf::files::read(recordedPath(r->fileName())));
    // The upload's answer is the finished row.
    auto held = KLLiveRoomViewController::liveRoomMsgEntityWithLmid_inArray(std::to_string(2000 + adds), r->arrayAnchor());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->msgEntity->voiceLength, std::to_string(c.len));
  }
}

TEST_F(LiveRoomMediaTest, AClipHeldPastTwoMinutesEndsAt120SecondsAndTheReleaseOnlyTakesTheOverlay) {
  auto r = open(kMe);
  auto bar = r->inputToolBar();
  window->tapView(bar->btnSpeak());
  const pf::Point p = bar->btnSpeakHold()->convertPointTo({20, 10}, nullptr);
  window->touchDown(p, 1);
  // Held for 121 s: the recording stops by itself at 120 s and is posted while the finger is still
  // down.
  run(121);
  settle();
  EXPECT_FALSE(r->isRecording());
  EXPECT_EQ(r->duration(), 120);
  auto up = requestsTo(kMedia + "upload.php");
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].queryValue("len"), "120");
  // Five more seconds held, then the release only removes the overlay and adds no second post.
  run(5);
  window->touchUp(p, 1);
  run(0.3);
  settle();
  EXPECT_FALSE(r->recordingVoiceView()->superview());
  EXPECT_EQ(requestsTo(kMedia + "add.php").size(), 1u);
}

TEST_F(LiveRoomMediaTest, OnSystemSevenAMutedSourceIsRefusedWithAnAlert) {
  // A device reporting system 7.0, with a silent input. The 10 s clip (9.8 s held plus 0.2 s) is
  // refused with an alert rather than the too-short hud.
  pf::device::DeviceFacts facts;
  facts.systemVersion = "7.0";
  pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(facts));
  pf::AudioRecorder::setInput(pf::AudioInput::silence());
  auto r = open(kMe);
  speak(r, 9.8);
  EXPECT_EQ(r->duration(), 10);
  auto alerts = pf::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "录音失败");
  EXPECT_EQ(alerts[0]->message(), "录音时间太短，或者您关闭了麦克风");
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确 定");
  EXPECT_TRUE(requestsTo(kMedia + "add.php").empty());
}

TEST_F(LiveRoomMediaTest, EachClipUploadsItsOwnFileAndLengthWhenAnswersComeLate) {
  // The gate holds each add answer until it is opened, so the second clip is recorded before the
  // first add is answered.
  kltest::ReplyGate gate;
  auto held = gate.holding(reply(200, "{}"));
  server.route("*", kMedia + "add.php", [this, held](const kltest::RecordedRequest& q) {
    held(q);
    return room.added(q);
  });
  auto r = open(kMe);
  speak(r, 1.8, false, false);
  ASSERT_TRUE(gate.waitForHeld(1));
  const std::string first = r->fileName();
  run(1);
  speak(r, 2.8, false, false);
  ASSERT_TRUE(gate.waitForHeld(2));
  const std::string second = r->fileName();
  // Each clip is recorded to its own file.
  ASSERT_NE(first, second);
  gate.open();
  settle();
  auto up = requestsTo(kMedia + "upload.php");
  ASSERT_EQ(up.size(), 2u);
  // Keyed by len: 2 for the 1.8 s hold and 3 for the 2.8 s hold, each paired with its lmid and
  // uploaded bytes.
  std::map<std::string, std::pair<std::string, std::string>> byLen;
  for (const auto& u : up) byLen[u.queryValue("len")] = {u.queryValue("lmid"), u.part("data") ? u.part("data")->data : ""};
  ASSERT_EQ(byLen.size(), 2u) << "one upload of each length";
  EXPECT_EQ(byLen["2"].second, *pf::files::read(recordedPath(first)));
  EXPECT_EQ(byLen["3"].second, *pf::files::read(recordedPath(second)));
  EXPECT_NE(byLen["2"].second, byLen["3"].second);
}

TEST_F(LiveRoomMediaTest, AnAddAnswerWithoutAnLmidSaysSoAndUploadsNothing) {
  // The add answer carries no lmid.
  room.addOverride = R"({"status":0,"data":{"type":"4"}})";
  auto r = open(kMe);
  speak(r, 2.8);
  EXPECT_EQ(requestsTo(kMedia + "add.php").size(), 1u);
  EXPECT_EQ(hudText(), "服务器返回异常");
  pf::Hud::hideAllInView(window, false);
  // A picture post meets the same answer and is stopped the same way.
  r->uploadImage(pf::Image::create(40, 30, 1.0, pf::Color(0xFF3366CCu)));
  settle();
  EXPECT_EQ(requestsTo(kMedia + "add.php").size(), 2u);
  EXPECT_EQ(hudText(), "服务器返回异常");
  EXPECT_TRUE(requestsTo(kMedia + "upload.php").empty());
}

// ---- Pictures.

TEST_F(LiveRoomMediaTest, TheCameraOpensForConfirmationAndThePictureGoesOutInTwoSteps) {
  auto r = open(kMe);
  auto bar = r->inputToolBar();
  bar->btnCameraAction(nullptr);  // the "+" menu's camera
  run(pf::ViewController::kModalDuration);
  auto presented = std::dynamic_pointer_cast<pf::NavigationController>(nav->presentedViewController());
  ASSERT_TRUE(presented);
  auto camera = std::dynamic_pointer_cast<CameraViewController>(presented->topViewController());
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->cameraType(), CameraTypeConfirm);
  // The camera is dismissed unconfirmed; the test then hands the room its picture directly.
  nav->dismissViewControllerAnimated(false);
  run(1);

  // The confirmed picture comes back to the room.
  r->uploadImage(pf::Image::create(400, 300, 1.0, pf::Color(0xFF3366CCu)));
  settle();
  auto add = requestsTo(kMedia + "add.php");
  ASSERT_EQ(add.size(), 1u);
  EXPECT_EQ(add[0].queryValue("type"), "3");
  EXPECT_EQ(add[0].queryValue("anchor_id"), kMe);
  EXPECT_EQ(add[0].queryValue("tuid"), "-1");
  auto up = requestsTo(kMedia + "upload.php");
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].queryValue("lmid"), "2001");
  EXPECT_EQ(up[0].queryValue("type"), "pic");
  EXPECT_EQ(up[0].queryValue("client_id"), "-1");
  ASSERT_TRUE(up[0].part("data"));
  // The picture is stored in the image cache under live_ plus its lmid. The upload's len is that
  // file's byte count.
  const std::string stored = *pf::files::read(FileOperation::getImagePath_folderType("live_2001", FolderTypeImageCache));
  EXPECT_EQ(up[0].part("data")->data, stored);
  EXPECT_EQ(up[0].queryValue("len"), std::to_string(stored.size()));
  auto picture = pf::Image::decode(stored);
  ASSERT_TRUE(picture);
  // The stored picture keeps its 400-point width.
  EXPECT_EQ(picture->size().width, 400);
  auto row = KLLiveRoomViewController::liveRoomMsgEntityWithLmid_inArray("2001", r->arrayAnchor());
  ASSERT_TRUE(row);
  // The upload's answer replaced the pending row: lstatus 0, with picture id p2001.
  EXPECT_EQ(row->msgEntity->lstatus, 0);
  EXPECT_EQ(row->msgEntity->targetId, "p2001");
}

TEST_F(LiveRoomMediaTest, TheGiftButtonOpensTheAnchorsGiftPage) {
  auto r = open();
  auto bar = r->inputToolBar();
  ASSERT_EQ(bar->inputToolBarType(), KLInputToolBarTypeAudience);
  ASSERT_TRUE(window->tapView(bar->btnGift()));
  run(pf::NavigationController::kTransitionDuration);
  auto page = std::dynamic_pointer_cast<KLGiftReceivedOthersViewController>(nav->topViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->type(), 5);
  EXPECT_TRUE(page->diamondEnable());
  EXPECT_EQ(page->flagFrom(), 6) << "a gift given goes back to the room";
  EXPECT_EQ(page->uid(), kAnchor);
  ASSERT_TRUE(page->personInfoEntity());
  EXPECT_EQ(page->personInfoEntity()->uid, kAnchor);
  EXPECT_EQ(page->personInfoEntity()->nick_name, "小鹿主播");
  EXPECT_FALSE(r->isPollingAudience()) << "the room falls quiet under the page";
}

// ---- Hearing the anchor's clips.

TEST_F(LiveRoomMediaTest, TheAudienceHearsUnheardClipsInTurnStartingASecondAfterTheList) {
  // Three 2 s clips, all newer than text row 990.
  anchorClip(991, "A", 2);
  anchorClip(992, "B", 2);
  anchorClip(993, "C", 2);
  auto r = open();
  // Queued oldest first, each still showing its unheard mark.
  EXPECT_EQ(r->audioWaitingPlayArray(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(cellOfClip(*r, "A")->ivVoiceHadPlayed()->isHidden());
  // The list came within the push's 0.35 s: half a second later nothing has started.
  run(0.5);
  settle();
  EXPECT_TRUE(requestsTo("/clip").empty()) << "nothing before a second has passed";
  // Within 9 s each clip plays in turn: three 2 s clips after the start delay.
  EXPECT_EQ(listen(9), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(r->audioWaitingPlayArray().empty());
  EXPECT_FALSE(r->isAutoPlaying());
  for (const char* id : {"A", "B", "C"}) EXPECT_TRUE(cellOfClip(*r, id)->ivVoiceHadPlayed()->isHidden()) << id;

  // A new clip in a poll is heard too; those heard stay heard.
  anchorClip(994, "D", 2);
  // Only D is new. A, B and C stay heard and aren't queued again.
  EXPECT_EQ(listen(8), (std::vector<std::string>{"D"}));
  EXPECT_EQ(r->audioPlayedArray(), (std::vector<std::string>{"A", "B", "C", "D"}));
}

// The first anchor page and the first poll go out together and ask for the same rows. In
// whichever order they are answered, the unheard clips play from the oldest: a poll answered
// first used to pass for new messages and start the queue at the newest clip.
TEST_F(LiveRoomMediaTest, TheFirstPageAndTheFirstPollAnsweredInEitherOrderPlayFromTheOldestClip) {
  for (const bool laterFirst : {false, true}) {
    SCOPED_TRACE(laterFirst ? "the later request answered first" : "the earlier request answered first");
    // The tag keeps each pass's ids apart, so clips heard in the first pass don't count as heard
    // in the second.
    const std::string tag = laterFirst ? "2" : "1";
    {
      std::lock_guard<std::mutex> hold(room.lock);
      room.clips.clear();
    }
    anchorClip(991, "A" + tag, 2);
    anchorClip(992, "B" + tag, 2);
    anchorClip(993, "C" + tag, 2);
    kltest::ReplyGate gate;
    // Both the first page and the first poll are held at the server.
    route("get_anchor_chatting_list.php",
          gate.holding([this](const kltest::RecordedRequest& q) { return room.anchorPage(q); }));
    auto r = push();
    ASSERT_TRUE(gate.waitForHeld(2));
    // Release 2 answers the later request first; release 1 answers the earlier one first.
    gate.release(laterFirst ? 2 : 1);
    auto data = HTTPConnection::sharedInstance()->DataQueue();
    // Waits until at most one operation remains on the data queue, so the released answer is
    // handled before the other is let through.
    ASSERT_TRUE(kltest::runUntil([&] { return data->operationCount() <= 1; }));
    drain();
    gate.open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(listen(9), (std::vector<std::string>{"A" + tag, "B" + tag, "C" + tag}));
  }
}

TEST_F(LiveRoomMediaTest, ATapOnAnotherClipDuringTheQueueEndsItAfterThatClip) {
  // A lasts 3 s, so it is still playing at 1.6 s.
  anchorClip(991, "A", 3);
  anchorClip(992, "B", 2);
  anchorClip(993, "C", 2);
  auto r = open();
  EXPECT_EQ(listen(1.6), (std::vector<std::string>{"A"}));
  ASSERT_TRUE(r->isAutoPlaying());
  auto b = cellOfClip(*r, "B");
  ASSERT_TRUE(b);
  // A tap on B while the queue plays ends the auto play; only B follows.
  ASSERT_TRUE(window->tapView(b->ivBackgroundBtn()));
  EXPECT_FALSE(r->isAutoPlaying());
  EXPECT_EQ(listen(8), (std::vector<std::string>{"B"}));
  EXPECT_FALSE(VoicePlayer::instance()->isPlaying());
  // C stays queued and still shows its unheard mark.
  EXPECT_EQ(r->audioWaitingPlayArray(), (std::vector<std::string>{"C"}));
  EXPECT_FALSE(cellOfClip(*r, "C")->ivVoiceHadPlayed()->isHidden());
  EXPECT_TRUE(cellOfClip(*r, "B")->ivVoiceHadPlayed()->isHidden());

  // A tap on the unheard C starts the queue again from it.
  ASSERT_TRUE(window->tapView(cellOfClip(*r, "C")->ivBackgroundBtn()));
  EXPECT_TRUE(r->isAutoPlaying());
  EXPECT_EQ(listen(4), (std::vector<std::string>{"C"}));
}

TEST_F(LiveRoomMediaTest, TheHostHearsNothingByItselfAndSeesNoUnheardMarks) {
  // The host's own clip is neither fetched nor queued.
  anchorClip(991, "A", 2);
  auto r = open(kMe);
  EXPECT_TRUE(listen(4).empty());
  EXPECT_TRUE(requestsTo("/clip").empty());
  EXPECT_TRUE(cellOfClip(*r, "A")->ivVoiceHadPlayed()->isHidden());
}

TEST_F(LiveRoomMediaTest, CancellingStopsTheClipAndTheQueueUntilTheRoomShowsAgain) {
  anchorClip(991, "A", 3);
  anchorClip(992, "B", 2);
  auto r = open();
  EXPECT_EQ(listen(1.6), (std::vector<std::string>{"A"}));
  auto a = cellOfClip(*r, "A");
  EXPECT_TRUE(a->btnVoicePlayer()->playAnimationView()) << "the bubble of the clip playing speaks";
  // Cancelling stops A and sets the stop flag; B doesn't follow while the room stays on screen.
  r->cancelAudioAction();
  EXPECT_FALSE(VoicePlayer::instance()->isPlaying());
  EXPECT_TRUE(r->isStopPlaying());
  EXPECT_FALSE(a->btnVoicePlayer()->playAnimationView());
  EXPECT_TRUE(listen(5).empty());

  // The host's recording cut by an interruption goes silently.
  auto host = open(kMe);
  // The host's room, pushed on top, starts a recording.
  window->tapView(host->inputToolBar()->btnSpeak());
  const pf::Point p = host->inputToolBar()->btnSpeakHold()->convertPointTo({20, 10}, nullptr);
  window->touchDown(p, 1);
  run(3);
  // The interruption ends the recording at once and removes its overlay.
  pf::AudioSession::shared().raiseInterruption(pf::AudioSession::Interruption::Began);
  EXPECT_FALSE(host->isRecording());
  EXPECT_FALSE(host->recordingVoiceView()->superview());
  window->touchUp(p, 1);
  run(0.3);
  settle();
  // Nothing is posted and no hud shows.
  EXPECT_EQ(hudText(), "");
  EXPECT_TRUE(requestsTo(kMedia + "add.php").empty());
}

// ---- Gifts.

TEST_F(LiveRoomMediaTest, OfFiveGiftsTheFirstThreeGrowAndFadeOneAfterAnother) {
  // Five gifts arrive with the first poll; only the first three get picture views.
  room.gifts = gifts({"diamond", "necklace", "crown", "car", "house"});
  auto r = open();
  ASSERT_EQ(r->giftImgViewArray().size(), 3u);
  auto diamond = r->giftImgViewArray().front();
  // The first gift is centred in the room at 160 by 160.
  EXPECT_EQ(diamond->center(), (pf::Point{r->view()->frame().width() / 2, r->view()->frame().height() / 2}));
  EXPECT_EQ(diamond->bounds().size, (pf::Size{160, 160}));
  const auto* group = pf::Animation::animationForKey(diamond.get(), KLLiveRoomViewController::kGiftAnimationKey);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->duration, 4.0);
  EXPECT_EQ(group->timing, pf::TimingFunction::easeInEaseOut());
  EXPECT_FALSE(group->removedOnCompletion);
  EXPECT_EQ(group->fillMode, pf::FillMode::Forwards);

  // Half-way it is bigger and fainter; at its end it is held twice the size and invisible.
  run(2.0);
  auto mid = pf::Animation::presentation(*diamond);
  EXPECT_GT(mid.transform.a, 1.2);
  EXPECT_LT(mid.transform.a, 1.8);
  EXPECT_GT(mid.opacity, 0.2);
  EXPECT_LT(mid.opacity, 0.8);
  kltest::keepSnapshot("liveroom_gift.png", window->snapshot(2.0)->encodePNG());
  // Counting from 2 s in, the next 11 s show necklace and crown after the diamond, each taking
  // four seconds.
  EXPECT_EQ(watchGifts(*r, 11), (std::vector<std::string>{"diamond", "necklace", "crown"}));
  EXPECT_FALSE(diamond->superview());
  // Three seconds more and the last view is gone.
  run(3);
  EXPECT_TRUE(r->giftImgViewArray().empty());
}

TEST_F(LiveRoomMediaTest, RosesAndUnknownKindsShowNothingAndADiamondIsFollowedByTheCar) {
  auto r = open();
  auto gift = [](const char* kind) {
    auto g = GiftListEntity::create();
    g->gtype = kind;
    return g;
  };
  const auto before = r->view()->subviews().size();
  // Roses, an unknown kind and an empty list add no view at all.
  r->showGiftAnimation({gift("rose"), gift("rose"), gift("rose")});
  r->showGiftAnimation({gift("kiss")});
  r->showGiftAnimation({});
  EXPECT_TRUE(r->giftImgViewArray().empty());
  EXPECT_EQ(r->view()->subviews().size(), before);

  // The rose between them is skipped, so the car comes straight after the diamond.
  r->showGiftAnimation({gift("diamond"), gift("rose"), gift("car")});
  EXPECT_EQ(giftOnScreen(*r), "diamond");
  // At 3.9 s the diamond still shows; by 4.1 s the car has taken its place.
  run(3.9);
  EXPECT_EQ(giftOnScreen(*r), "diamond");
  run(0.2);
  EXPECT_EQ(giftOnScreen(*r), "car");
  run(4);
  EXPECT_TRUE(r->giftImgViewArray().empty());
}

TEST_F(LiveRoomMediaTest, GiftsArrivingMidAnimationWaitTheirTurnAndCutNothing) {
  room.gifts = gifts({"diamond", "car"});
  auto r = open();
  ASSERT_EQ(giftOnScreen(*r), "diamond");
  // The crown waits in the room for a later poll.
  room.gifts = gifts({"crown"});
  std::vector<std::string> shown = watchGifts(*r, 13);
  ASSERT_GE(requestsTo(kLogic + "get_chatting_list.php").size(), 3u) << "a poll brought the crown";
  EXPECT_EQ(shown, (std::vector<std::string>{"diamond", "car", "crown"}));
  // Each ran its full four seconds: three stops, every one finished.
  int stops = 0;
  for (const auto& a : pf::Animation::log())
    if (a.name == KLLiveRoomViewController::kGiftAnimationKey) stops += a.finished && !a.cancelled;
  EXPECT_EQ(stops, 3);
  EXPECT_TRUE(r->giftImgViewArray().empty());
}

}  // namespace
