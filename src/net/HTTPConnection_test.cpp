// The dispatcher: exactly one answer per request under load and random cancels, the cancel
// operations, releasing callbacks on the main thread, and the network messages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "net/TaskTestFixture.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/operation_queue.h"
#include "platform/core/plist.h"
#include "platform/gfx/image.h"
#include "platform/net/request.h"
#include "platform/net/request_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/window.h"
#include "tests/support/reply_gate.h"

namespace {

using kltest::Fault;
using kltest::Recorder;
using kltest::reply;

// Every request URL below is this base followed by a path that starts with "/".
constexpr char kBase[] = "http://app.kalimora.example";

// A real 20x20 PNG is used so that photo requests to ".png" routes decode and succeed. Without it
// they would be retried as non-pictures.
std::string png() { return pf::Image::create(20, 20, 1.0, pf::Color::black())->encodePNG(); }

class HTTPConnectionTest : public kltest::TaskTest {
 protected:
  // settle() must report that everything pending has finished before a test goes on to read the
  // answers.
  void settleAll() { ASSERT_TRUE(settle()); }
};

// Counts answers per request number.
class Counter : public RequestCallback {
 public:
  // Both outcomes are counted the same way, because the test checks how many answers arrive, not
  // which kind.
  void requestSucces(RequestInfo info) override { count(info); }
  void requestWrong(RequestInfo info) override { count(info); }
  // Keyed by the "n" each request carries in its info. A count above 1 means a request was
  // answered twice.
  std::map<std::int64_t, int> answers;
  // Once any answer arrives off the main thread, the && keeps this false for good.
  bool allOnMain = true;

 private:
  void count(const RequestInfo& info) {
    allOnMain = allOnMain && pf::isMainThread();
    ++answers[info.get("n").asInt()];
  }
};

// Downloads answer once even when cancelled (with notice); the other kinds answer once unless
// cancelled, and never twice.
TEST_F(HTTPConnectionTest, ExactlyOneAnswerUnderLoadWithRandomCancels) {
  // Each of the three paths gets a POST ".php" route for the JSON kinds and a GET ".png" route for
  // photos and downloads. "/bad" answers 500, so failed answers are exercised too.
  for (const char* p : {"/fast", "/slow", "/bad"}) {
    std::string path(p);
    server.route("POST", path + ".php", reply(p == std::string("/bad") ? 500 : 200, R"({"status":0,"data":[]})"));
    server.route("GET", path + ".png", reply(p == std::string("/bad") ? 500 : 200, png()));
  }
  // The 0.02 delay keeps some slow requests in flight when the random cancels arrive.
  server.fault("POST", "/slow.php", Fault{.delay = 0.02});
  server.fault("GET", "/slow.png", Fault{.delay = 0.02});
  // A fixed seed makes every run pick the same kinds, paths and cancels, so a failure can be
  // reproduced.
  std::mt19937 random(12345);
  std::vector<std::shared_ptr<Counter>> callbacks;
  // With 50 callbacks shared by 1000 requests, each callback has about 20 requests. A
  // callback-wide cancel therefore reaches several requests at once.
  for (int i = 0; i < 50; ++i) callbacks.push_back(std::make_shared<Counter>());
  const char* paths[] = {"/fast", "/slow", "/bad"};
  // kKinds counts the kinds (5), which makes random() % kKinds range from 0 to 4.
  enum Kind { Common, LiveRoom, Wall, Download, Photo, kKinds };
  // An entry's index in sent equals its request number n, and the final check relies on this.
  struct Sent {
    std::shared_ptr<Counter> callback;
    std::string code;
    int kind;
  };
  std::vector<Sent> sent;
  std::set<std::int64_t> cancelled;
  auto h = http();
  // Mirrors the cancels that act on a whole callback. Only requests already sent with the same
  // callback and kind are marked, so later ones must still get exactly one answer.
  auto cancelAllOf = [&](const Sent& s) {
    for (std::size_t i = 0; i < sent.size(); ++i)
      if (sent[i].callback == s.callback && sent[i].kind == s.kind) cancelled.insert(static_cast<std::int64_t>(i));
  };
  for (int n = 0; n < 1000; ++n) {
    auto cb = callbacks[random() % callbacks.size()];
    int kind = static_cast<int>(random() % kKinds);
    std::string code = "c" + std::to_string(n);
    std::string path = paths[random() % 3];
    // Downloads and photos go to the GET ".png" routes, and all other kinds to the POST ".php"
    // routes.
    bool get = kind == Download || kind == Photo;
    RequestInfo info = pf::Value::dict({{"code", code}, {"url", std::string(kBase) + path + (get ? ".png?" : ".php?")}, {"n", n}});
    if (kind == Common) h->requestData_withInfo(cb, info);
    else if (kind == LiveRoom) h->requestLiveRoomData_withInfo(cb, info);
    else if (kind == Wall) h->requestWallData_withInfo(cb, info);
    else if (kind == Photo) h->requestPhoto_withInfo(cb, info);
    else {
      // Each download gets its own file, so no two downloads write to the same path.
      info.set("filePath", pf::files::join(homePath(), "d" + std::to_string(n)));
      h->downloadAudio_withInfo(cb, info);
    }
    sent.push_back({cb, code, kind});
    // About one loop in four cancels a random earlier request, which may be the one just sent. The
    // victim may already have been answered, so a cancelled request expects at most one answer,
    // not zero.
    if (random() % 4 == 0) {
      auto victim = random() % sent.size();
      // s refers into sent, which does not grow again until the next loop.
      const auto& s = sent[victim];
      if (s.kind == Common) {
        h->cancleDataRequest_withCode(s.callback, s.code);
        cancelled.insert(static_cast<std::int64_t>(victim));
      } else if (s.kind == LiveRoom) {
        h->cancleLiveRoomData_withCode(s.callback, s.code);
        cancelled.insert(static_cast<std::int64_t>(victim));
      } else if (s.kind == Wall) {
        h->cancleData(s.callback);
        cancelAllOf(s);
      } else if (s.kind == Photo) {
        h->cancleImageRequest(s.callback);
        cancelAllOf(s);
      } else {
        // A download is never put into cancelled, because its cancel still gives exactly one
        // answer. The check therefore expects exactly 1 for it.
        h->cancelDownload(s.callback);  // with notice: still one answer
      }
    }
    // Running the main loop every 50 sends (starting with n = 0) delivers some answers along the
    // way. Later cancels then meet both answers already delivered and answers still queued.
    if (n % 50 == 0) pf::RunLoop::main().runOnce();
  }
  settleAll();
  std::size_t answered = 0;
  for (std::int64_t n = 0; n < 1000; ++n) {
    // count() is checked first so that no zero entry is added to the map for a request that got no
    // answer.
    int got = sent[n].callback->answers.count(n) ? sent[n].callback->answers[n] : 0;
    answered += got;
    if (cancelled.count(n)) EXPECT_LE(got, 1) << n;
    else EXPECT_EQ(got, 1) << n;
  }
  // For example, with 240 requests marked as cancelled, at least 760 answers must have arrived in
  // total.
  EXPECT_GE(answered, 1000 - cancelled.size());
  for (const auto& cb : callbacks) EXPECT_TRUE(cb->allOnMain);
}

// Notes the thread its last reference went on.
class Mortal : public RequestCallback {
 public:
  explicit Mortal(std::atomic<int>* where) : where_(where) {}
  // Records 1 if the last reference went on the main thread and 2 if not. The value stays 0 until
  // the object is destroyed.
  ~Mortal() override { where_->store(pf::isMainThread() ? 1 : 2); }

 private:
  // Points to an atomic owned by the test, which outlives every Mortal.
  std::atomic<int>* where_;
};

TEST_F(HTTPConnectionTest, CallbacksAreReleasedOnTheMainThread) {
  server.route("POST", "/a.php", reply(200, R"({"status":0})"));
  server.route("POST", "/slow.php", reply(200, R"({"status":0})"));
  // The 0.3 delay keeps b still pending when it is cancelled.
  server.fault("POST", "/slow.php", Fault{.delay = 0.3});
  std::atomic<int> answered{0}, cancelled{0}, upload{0};
  {
    auto a = std::make_shared<Mortal>(&answered);
    auto b = std::make_shared<Mortal>(&cancelled);
    auto c = std::make_shared<Mortal>(&upload);
    http()->requestData_withInfo(a, pf::Value::dict({{"url", std::string(kBase) + "/a.php?"}}));
    http()->requestData_withInfo(b, pf::Value::dict({{"url", std::string(kBase) + "/slow.php?"}}));
    // An empty uploadInfo is enough to send the upload.
    http()->uploadItem_withInfo(c, pf::Value::dict({{"url", std::string(kBase) + "/a.php?"}, {"uploadInfo", pf::Value::dict()}}));
    http()->cancleDataRequest(b);
  }
  // Waits, with a limit of 10, until all three callbacks have been destroyed.
  ASSERT_TRUE(kltest::runUntil([&] { return answered && cancelled && upload; }, 10));
  // A value of 1, not 2, shows the release happened on the main thread, for an answered request, a
  // cancelled one and an upload alike.
  EXPECT_EQ(answered.load(), 1);
  EXPECT_EQ(cancelled.load(), 1);
  EXPECT_EQ(upload.load(), 1);
}

TEST_F(HTTPConnectionTest, EachQueueRunsAtMostFourAtOnce) {
  // Replies are held until as many requests as may run at once have arrived, so the most in
  // flight is what the queues allow, not what the machine's load lets through.
  auto gate = std::make_unique<kltest::ReplyGate>();
  // The gate holds every reply on both paths until it is opened.
  for (const char* p : {"/s.php", "/w.php"}) server.route("POST", p, gate->holding(reply(200, R"({"status":0,"data":[]})")));
  auto r = Recorder::create();
  auto send = [&](int common, int wall) {
    for (int i = 0; i < common; ++i)
      http()->requestData_withInfo(r, pf::Value::dict({{"code", "c"}, {"url", std::string(kBase) + "/s.php?"}}));
    for (int i = 0; i < wall; ++i)
      http()->requestWallData_withInfo(r, pf::Value::dict({{"code", "w"}, {"url", std::string(kBase) + "/w.php?"}}));
  };
  // Sends six common requests. If the queue let more than four run, up to six would be held, and
  // maxInFlight would come out above 4.
  send(6, 0);
  ASSERT_TRUE(gate->waitForHeld(4));
  gate->open();
  // Waits for all six answers, with a limit of 30.
  ASSERT_TRUE(waitFor(r, 6, 30));
  // Equal to 4, not merely at most 4, which also shows that four did run at the same time.
  EXPECT_EQ(server.maxInFlight(), 4);
  server.clearRequests();
  // A fresh gate is installed and the routes are registered again, so the second round is held by
  // it.
  gate = std::make_unique<kltest::ReplyGate>();
  for (const char* p : {"/s.php", "/w.php"}) server.route("POST", p, gate->holding(reply(200, R"({"status":0,"data":[]})")));
  // Six common and six wall requests go to two queues that allow four each.
  send(6, 6);  // two queues, four each: more than four together
  ASSERT_TRUE(gate->waitForHeld(8));
  gate->open();
  // r still holds its six answers from the first round, so 6 + 12 = 18.
  ASSERT_TRUE(waitFor(r, 18, 30));
  // 8 is four from each of the two queues running at the same time.
  EXPECT_EQ(server.maxInFlight(), 8);
}

// A callback that is missing, or answers neither operation, simply hears nothing.
TEST_F(HTTPConnectionTest, CallbacksThatDoNotListenBreakNothing) {
  // "*" accepts any method, so the POST kinds and the GET kinds all reach this one reply.
  server.route("*", "/a.php", reply(200, R"({"status":0,"data":[]})"));
  auto url = std::string(kBase) + "/a.php?";
  // The base RequestCallback is instantiated without overriding anything, as a callback that
  // listens to nothing.
  auto deaf = std::make_shared<RequestCallback>();
  std::size_t expected = 0;
  // Two rounds: the first uses a null callback, the second the deaf one.
  for (const std::shared_ptr<RequestCallback>& cb : {std::shared_ptr<RequestCallback>(), deaf}) {
    // Builds a fresh record for each request, so no two requests share one.
    auto rec = [&] { return pf::Value::dict({{"code", "c"}, {"url", url}}); };
    auto h = http();
    h->requestData_withInfo(cb, rec());
    h->requestWallData_withInfo(cb, rec());
    h->requestLiveRoomData_withInfo(cb, rec());
    h->alipay_withInfo(cb, rec());
    h->uploadItem_withInfo(cb, pf::Value::dict({{"url", url}, {"uploadInfo", pf::Value::dict()}}));
    h->uploadLog_withInfo(cb, pf::Value::dict({{"url", url}, {"logData", pf::Bytes{1}}}));
    h->postData_withInfo(cb, pf::Value::dict({{"url", url}, {"body", pf::Bytes{'x'}}}));
    h->downloadAudio_withInfo(cb, pf::Value::dict({{"url", url}, {"filePath", pf::files::join(homePath(), "d")}}));
    h->requestPhoto_withInfo(cb, rec());  // not a picture: retried, then given up
    // Each round sends eight single requests plus four photo attempts, so 12 in all. The total is
    // cumulative: 12 after the first round, 24 after the second.
    expected += 12;  // the photo four times
    ASSERT_TRUE(kltest::runUntil([&] { return server.requestCount() >= expected; }, 10));
    settleAll();
    // POST queue work runs on its own threads, so it is waited for separately before the next
    // round.
    h->POSTQueue().waitUntilAllDone();
  }
  // Waits until the monitor has written its pending reports before the log file is read.
  PVCMonitorManager::sharedInstance()->waitUntilIdle();
  EXPECT_EQ(server.requestCount(), expected);
  std::string log = PVCMonitorManager::readFile().value_or("");
  std::size_t reports = 0;
  // Counts every occurrence. Searching again from at + 1 moves past the match just found.
  for (auto at = log.find("op_key=DowloadImageFailure"); at != std::string::npos;
       at = log.find("op_key=DowloadImageFailure", at + 1))
    ++reports;
  // One report per round, from each photo that was given up.
  EXPECT_EQ(reports, 2u);
  // After both rounds the dispatcher still serves an ordinary request with success.
  auto r = Recorder::create();
  http()->requestData_withInfo(r, pf::Value::dict({{"code", "c"}, {"url", url}}));
  ASSERT_TRUE(waitFor(r));
  EXPECT_TRUE(r->answers[0].success);
}

TEST_F(HTTPConnectionTest, CancelByCodeLeavesTheOthers) {
  server.route("POST", "/s.php", reply(200, R"({"status":0})"));
  // The 0.2 delay keeps both A and B pending when A is cancelled.
  server.fault("POST", "/s.php", Fault{.delay = 0.2});
  auto r = Recorder::create();
  auto other = Recorder::create();
  auto url = std::string(kBase) + "/s.php?";
  http()->requestData_withInfo(r, pf::Value::dict({{"code", "A"}, {"url", url}}));
  http()->requestData_withInfo(r, pf::Value::dict({{"code", "B"}, {"url", url}}));
  // Cancels for a callback with no requests must leave r's requests alone.
  http()->cancleDataRequest(other);  // nothing pending for it: nothing changes
  http()->cancleImageRequest(other);
  http()->cancleDataRequest_withCode(r, "A");
  settleAll();
  ASSERT_EQ(r->answers.size(), 1u);
  // Only B answers. The cancel by code removed A alone, although both have the same callback.
  EXPECT_EQ(r->answers[0].info.get("code").asText(), "B");
  EXPECT_TRUE(other->answers.empty());
}

TEST_F(HTTPConnectionTest, CancelAllRequestsSparesPaymentsAndLogUploads) {
  // The data path and the log path are both delayed, so every request is still running when the
  // cancel comes.
  for (const char* p : {"/s.php", "/or/api/get"}) {
    server.route("POST", p, reply(200, R"({"status":0})"));
    server.fault("POST", p, Fault{.delay = 0.3});
  }
  server.route("GET", "/v.m4a", reply(200, "x"));
  server.fault("GET", "/v.m4a", Fault{.delay = 0.3});
  auto url = std::string(kBase) + "/s.php?";
  auto common = Recorder::create(), download = Recorder::create(), post = Recorder::create(),
       upload = Recorder::create(), pay = Recorder::create(), log = Recorder::create(), wall = Recorder::create();
  auto h = http();
  h->requestData_withInfo(common, pf::Value::dict({{"url", url}}));
  h->requestWallData_withInfo(wall, pf::Value::dict({{"url", url}}));
  h->downloadAudio_withInfo(download, pf::Value::dict({{"url", std::string(kBase) + "/v.m4a?"},
                                                       {"filePath", pf::files::join(homePath(), "v")}}));
  h->postData_withInfo(post, pf::Value::dict({{"url", url}, {"body", pf::Bytes{'x'}}}));
  h->uploadItem_withInfo(upload, pf::Value::dict({{"url", url}, {"uploadInfo", pf::Value::dict()}}));
  h->alipay_withInfo(pay, pf::Value::dict({{"url", url}}));
  // The log upload goes to its own URL, which is the "/or/api/get" path routed above.
  h->uploadLog_withInfo(log, pf::Value::dict({{"url", "http://monitor.tolvan.example/or/api/get"}, {"logData", pf::Bytes{1}}}));
  // Waits until at least one request has reached the server, so the cancel meets running requests
  // and not only queued ones.
  ASSERT_TRUE(server.waitForRequests(1));
  h->cancelAllRequests();
  // The payment and the log upload still answer after cancelAllRequests.
  ASSERT_TRUE(kltest::runUntil([&] { return pay->answers.size() == 1 && log->answers.size() == 1; }, 10));
  settleAll();
  h->POSTQueue().waitUntilAllDone();
  // Runs the main loop until runOnce finds nothing more to do, so any late answer would show up
  // before the checks.
  while (pf::RunLoop::main().runOnce()) {
  }
  EXPECT_TRUE(pay->answers[0].success);
  EXPECT_TRUE(log->answers[0].success);
  for (const auto& silent : {common, download, post, upload, wall}) EXPECT_TRUE(silent->answers.empty());
}

// A cancel on the main thread is final even when the answer was already finished and handed to
// the main thread (queued behind the test's own work); a download's cancel still gives its one
// notice.
TEST_F(HTTPConnectionTest, CancelAfterTheAnswerWasQueuedIsHeardNoMore) {
  // Replies with 500 and status -5, so the common kinds fail but still produce an answer to
  // cancel.
  server.route("*", "/q.php", reply(500, R"({"status":-5})"));
  server.route("GET", "/q.png", reply(200, png()));
  server.route("GET", "/q.m4a", reply(200, "clip"));
  auto h = http();
  auto url = std::string(kBase) + "/q.php?";
  using Send = std::function<void(const std::shared_ptr<Recorder>&)>;
  using Cancel = std::function<void(const std::shared_ptr<Recorder>&)>;
  // Each row pairs a way of sending with the cancel that should silence it.
  struct Row {
    const char* name;
    Send send;
    Cancel cancel;
    bool notice;  // the cancel answers requestWrong, once
  };
  // The "cancel all" and "post" rows both use cancelAllRequests. Only download expects the single
  // notice.
  Row rows[] = {
      {"common", [&](auto r) { h->requestData_withInfo(r, pf::Value::dict({{"code", "c"}, {"url", url}})); },
       [&](auto r) { h->cancleDataRequest(r); }, false},
      {"common by code", [&](auto r) { h->requestData_withInfo(r, pf::Value::dict({{"code", "c"}, {"url", url}})); },
       [&](auto r) { h->cancleDataRequest_withCode(r, "c"); }, false},
      {"cancel all", [&](auto r) { h->requestData_withInfo(r, pf::Value::dict({{"code", "c"}, {"url", url}})); },
       [&](auto) { h->cancelAllRequests(); }, false},
      {"wall", [&](auto r) { h->requestWallData_withInfo(r, pf::Value::dict({{"code", "w"}, {"url", url}})); },
       [&](auto r) { h->cancleData(r); }, false},
      {"room", [&](auto r) { h->requestLiveRoomData_withInfo(r, pf::Value::dict({{"code", "l"}, {"url", url}})); },
       [&](auto r) { h->cancleLiveRoomData_withCode(r, "l"); }, false},
      {"upload", [&](auto r) { h->uploadItem_withInfo(r, pf::Value::dict({{"code", "u"}, {"url", url}, {"uploadInfo", pf::Value::dict()}})); },
       [&](auto) { h->cancelAllUpload(); }, false},
      {"photo", [&](auto r) { h->requestPhoto_withInfo(r, pf::Value::dict({{"url", std::string(kBase) + "/q.png"}})); },
       [&](auto r) { h->cancleImageRequest(r); }, false},
      {"post", [&](auto r) { h->postData_withInfo(r, pf::Value::dict({{"url", url}, {"body", pf::Bytes{'x'}}})); },
       [&](auto) { h->cancelAllRequests(); }, false},
      {"download",
       [&](auto r) {
         h->downloadAudio_withInfo(r, pf::Value::dict({{"url", std::string(kBase) + "/q.m4a?"}, {"filePath", pf::files::join(homePath(), "q")}}));
       },
       [&](auto r) { h->cancelDownload(r); }, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the server's record of the previous row, so waitForRequests(1) counts only this row's
    // request.
    server.clearRequests();
    auto r = Recorder::create();
    row.send(r);
    // Wait, without running the main thread, until the answer is on its way to it.
    ASSERT_TRUE(server.waitForRequests(1));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The sum covers every queue's operations plus the POST queue's pending and running work. Zero
    // means the task has finished and, since the main loop has not run, its answer is waiting on
    // the main thread.
    auto busy = [&] {
      return h->COMMONQueue()->operationCount() + h->DataQueue()->operationCount() + h->LiveRoomQueue()->operationCount() +
                 h->UploadQueue()->operationCount() + h->PHOTOQueue()->operationCount() +
                 h->DownloadQueue()->operationCount() + h->POSTQueue().pendingCount() + h->POSTQueue().runningCount() >
             0;
    };
    while (busy() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    // If the task is still busy after the 10 second limit, the row cannot test a cancel of a
    // queued answer.
    ASSERT_FALSE(busy());
    // No answer has arrived yet, because the main thread has not run since the send.
    ASSERT_TRUE(r->answers.empty());
    // The cancel comes after the answer was handed to the main thread but before it ran.
    row.cancel(r);
    settleAll();
    while (pf::RunLoop::main().runOnce()) {
    }
    // Only the download cancel answers, once, through requestWrong.
    if (row.notice) {
      ASSERT_EQ(r->answers.size(), 1u);
      EXPECT_FALSE(r->answers[0].success);
    } else {
      EXPECT_TRUE(r->answers.empty());
    }
  }
}

class NetworkMessageTest : public kltest::TaskTest {
 protected:
  NetworkMessageTest() {
    // Writes a NetworkType table with entries for codes "2" and "-5" only, and makes its directory
    // the resources directory.
    std::string res = pf::files::join(homePath(), "res");
    pf::files::makeDirs(res);
    pf::Value table = pf::Value::dict({{"2", "网络连接超时"}, {"-5", "帐号已在别处登录"}});
    EXPECT_TRUE(pf::files::writeAtomic(pf::files::join(res, "NetworkType.plist"), pf::plist::toXml(table).value()).ok());
    pf::AppHome::setResources(res);
    // A key window is needed for heads-up messages to appear in.
    window = pf::Window::create();
    window->makeKeyAndVisible();
    // Collects each usage event as "event/label", so the tests can compare the whole list.
    HTTPConnection::setUsageEventLogger([this](const std::string& e, const std::string& l) { events.push_back(e + "/" + l); });
  }
  // Resets the shared application so that the window and its heads-up do not carry over to the
  // next test.
  ~NetworkMessageTest() override { pf::Application::resetShared(); }
  // The text and style of the heads-up now showing, then clears it.
  std::pair<std::string, pf::HudStyle> shown() {
    auto hud = pf::Hud::hudForView(window);
    std::pair<std::string, pf::HudStyle> out{hud ? hud->text() : "<none>", hud ? hud->style() : pf::HudStyle::Spinner};
    // Hides the heads-up, so the next call sees only what was shown since.
    pf::Hud::hideAllInView(window, false);
    return out;
  }
  std::shared_ptr<pf::Window> window;
  std::vector<std::string> events;
};

TEST_F(NetworkMessageTest, MessagesByCode) {
  // Code 2 is in the table and is shown with the Error style.
  HTTPConnection::displayNetworkStatus(2);
  EXPECT_EQ(shown(), std::make_pair(std::string("网络连接超时"), pf::HudStyle::Error));
  // Code 7 has no table entry, so nothing is shown.
  HTTPConnection::displayNetworkStatus(7);
  EXPECT_EQ(shown().first, "<none>");
  // Returns true for a code that has an entry, and shows its text.
  EXPECT_TRUE(HTTPConnection::displayExistNetworkStatus(-5));
  EXPECT_EQ(shown().first, "帐号已在别处登录");
  // Code -28 has no entry, so the result is false and no event is logged.
  EXPECT_FALSE(HTTPConnection::displayExistNetworkStatus(-28));
  EXPECT_TRUE(events.empty());
  // displayNetworkStatus(-28) shows nothing but logs the single usage event below.
  HTTPConnection::displayNetworkStatus(-28);
  EXPECT_EQ(shown().first, "<none>");
  EXPECT_EQ(events, std::vector<std::string>{"Action_AccountBlackRoom_Remind/账号被关小黑屋提示"});
}

TEST_F(NetworkMessageTest, ServerTextOrTheMessageForItsCode) {
  struct Row {
    pf::Value text;
    std::pair<std::string, pf::HudStyle> expected;
  };
  // Server text is shown as is with the Text style. "<null>", an empty string and a null value all
  // fall back to the table text for code 2 with the Error style.
  Row rows[] = {
      {pf::Value("图片已删除"), {"图片已删除", pf::HudStyle::Text}},
      {pf::Value("<null>"), {"网络连接超时", pf::HudStyle::Error}},
      {pf::Value(""), {"网络连接超时", pf::HudStyle::Error}},
      {pf::Value(), {"网络连接超时", pf::HudStyle::Error}},
  };
  for (const auto& row : rows) {
    HTTPConnection::networkDescription_errorCode(row.text, 2);
    // description() names the failing row in the failure message.
    EXPECT_EQ(shown(), row.expected) << row.text.description();
  }
}

TEST(NetworkTypeResource, ListsTheClientsTransportCodes) {
  // TempHome provides a home directory in which the bundled NetworkType plist is looked up.
  kltest::TempHome home;
  auto table = pf::plist::readFile(pf::AppHome::pathForResource("NetworkType", "plist"));
  ASSERT_TRUE(table.ok());
  // Every code from 1 up to and including kRedirectRefused must have a text entry.
  for (int code = 1; code <= pf::net::kRedirectRefused; ++code) EXPECT_TRUE(table.value().get(std::to_string(code)).isText()) << code;
}

}  // namespace
