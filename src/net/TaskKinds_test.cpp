// The task kinds on the wire: settings, query parameters, form fields, the reply cache, the
// photo task's crops and retries, and the fixture's faults.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "common/FileOperation.h"
#include "feeds/PictureWallEntity.h"
#include "net/AlipayTask.h"
#include "net/CommonTask.h"
#include "net/DownloadTask.h"
#include "net/LiveRoomTask.h"
#include "net/LogTask.h"
#include "net/NewDataTask.h"
#include "net/PhotoTask.h"
#include "net/TaskTestFixture.h"
#include "net/UploadTask.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/operation_queue.h"
#include "platform/core/value.h"
#include "platform/gfx/image.h"
#include "platform/net/request_queue.h"

namespace {

using kltest::Fault;
using kltest::Pairs;
using kltest::Recorder;
using kltest::reply;

// Base of every URL in these tests; the Host header check below expects its host name.
constexpr char kBase[] = "http://app.kalimora.example";
// The identifier query that the app-server kinds append after the URL's own query, in this order.
// Other kinds append only cuid, only cuid and appname, or nothing.
const std::string kIds = "uuid=U-1&channelid=ch7&appname=rovavozove&version=3.2&cuid=cu9";

// Returns the first header with exactly this name, or "" when there is none, so a kind without a
// Referer compares equal to "".
std::string header(const pf::net::Headers& headers, const std::string& name) {
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  return {};
}

// Encodes a black w×h PNG at scale 1; the photo tests check crops and refusals against these
// sizes.
std::string png(int w, int h) { return pf::Image::create(w, h, 1.0, pf::Color::black())->encodePNG(); }

// Turns a byte value back into text, so stored reply bodies can be compared with the strings that
// were sent.
std::string text(const pf::Value& bytes) { return std::string(bytes.bytes().begin(), bytes.bytes().end()); }

class TaskKindsTest : public kltest::TaskTest {
 protected:
  // settle() is asserted, so a test stops at once if the queues do not settle.
  void settleQueues() { ASSERT_TRUE(settle()); }
};

TEST_F(TaskKindsTest, EachKindIsBuiltWithItsSettings) {
  struct Row {
    std::shared_ptr<pf::net::Request> task;
    const char* method;
    double timeout;
    bool cookies, keepAlive, background;
    const char* referer;
  };
  // A fresh record for each task, so no task sees keys that another one set.
  auto info = [] {
    return pf::Value::dict({{"code", "c"}, {"url", std::string(kBase) + "/x.php?a=1"}});
  };
  const char* ref = TaskSupport::kReferer;
  // The tasks are only built, with a null recorder, and never queued. The app-server kinds POST
  // with 15 s; downloads and photos GET with 10 s and the Referer; upload and payment keep cookies
  // and keep-alive and go on in the background; the log kind gets 120 s.
  Row rows[] = {
      {CommonTask::initCallback_withInfo(nullptr, info()), "POST", 15, false, false, false, ""},
      {NewDataTask::initCallback_withInfo(nullptr, info()), "POST", 15, false, false, false, ""},
      {LiveRoomTask::initCallback_withInfo(nullptr, info()), "POST", 15, false, false, false, ""},
      {DownloadTask::initCallback_withInfo(nullptr, info()), "GET", 10, false, false, false, ref},
      {PhotoTask::initCallback_withInfo(nullptr, info()), "GET", 10, false, false, false, ref},
      {UploadTask::initCallback_withInfo(nullptr, info()), "POST", 180, true, true, true, ref},
      {AlipayTask::initCallback_withInfo(nullptr, info()), "POST", 20, true, true, true, ""},
      {LogTask::initCallback_withInfo(nullptr, info()), "POST", 120, false, false, false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.task->url());
    EXPECT_EQ(row.task->method(), row.method);
    EXPECT_EQ(row.task->timeout(), row.timeout);
    EXPECT_EQ(row.task->useCookies(), row.cookies);
    EXPECT_EQ(row.task->keepAlive(), row.keepAlive);
    EXPECT_EQ(row.task->continueInBackground(), row.background);
    EXPECT_EQ(header(row.task->headers(), "Referer"), row.referer);
  }
}

TEST_F(TaskKindsTest, CommonRequestOnTheWireAndTheSameRecordComesBack) {
  server.route("POST", "/photos/LOGIC/a.php", reply(200, R"({"status":0,"data":[]})"));
  auto r = Recorder::create();
  RequestInfo info = pf::Value::dict({{"code", "LISTDATA"},
                                      {"url", std::string(kBase) + "/photos/LOGIC/a.php?uid=7"},
                                      {"content", "hello"},
                                      {"index", 3}});
  http()->requestData_withInfo(r, info);
  ASSERT_TRUE(waitFor(r));
  auto req = server.requests().at(0);
  EXPECT_EQ(req.method, "POST");
  // The record's own query comes first, then the identifiers. The form carries the token before
  // the record's content, and no Cookie header is sent.
  EXPECT_EQ(req.target, "/photos/LOGIC/a.php?uid=7&" + kIds);
  EXPECT_EQ(req.header("Host"), "app.kalimora.example");
  EXPECT_EQ(req.form, (Pairs{{"token", "tok en"}, {"content", "hello"}}));
  EXPECT_EQ(req.header("Cookie"), "");
  ASSERT_EQ(r->answers.size(), 1u);
  EXPECT_TRUE(r->answers[0].success);
  EXPECT_TRUE(r->allOnMain);
  // The answer hands back the very record that was sent (sameRef). The reply is written into it as
  // data, and keys the caller set, such as index, stay.
  EXPECT_TRUE(r->answers[0].info.sameRef(info));
  EXPECT_EQ(text(info.get("data")), R"({"status":0,"data":[]})");
  EXPECT_EQ(info.get("index").asInt(), 3);
  // A successful answer leaves no REQUESTERROR in the record.
  EXPECT_FALSE(info.has("REQUESTERROR"));
}

TEST_F(TaskKindsTest, QueryParametersAndTokenByKind) {
  server.route("*", "/r.php", reply(200, R"({"status":0})"));
  server.route("GET", "/pic", reply(200, png(40, 30), "image/png"));
  struct Row {
    std::function<void(const std::shared_ptr<Recorder>&)> send;
    std::string target;
    bool token;
  };
  std::string url = std::string(kBase) + "/r.php?a=1";
  auto rec = [](const std::string& u) { return pf::Value::dict({{"code", "c"}, {"url", u}}); };
  std::string tmp = pf::files::join(homePath(), "clip.m4a");
  // One row per dispatcher entry: target is the path and query the server must see, and token says
  // whether a token field must arrive in the form fields or the multipart parts.
  Row rows[] = {
      {[&](auto r) { http()->requestData_withInfo(r, rec(url)); }, "/r.php?a=1&" + kIds, true},
      {[&](auto r) { http()->requestWallData_withInfo(r, rec(url)); }, "/r.php?a=1&" + kIds, true},
      {[&](auto r) { http()->requestLiveRoomData_withInfo(r, rec(url)); }, "/r.php?a=1&" + kIds, true},
      {[&](auto r) {
         auto i = rec(url);
         // uploadItem_withInfo gets an uploadInfo dictionary, empty here.
         i.set("uploadInfo", pf::Value::dict());
         http()->uploadItem_withInfo(r, i);
       },
       "/r.php?a=1&" + kIds, true},
      {[&](auto r) {
         auto i = rec(url);
         // The audio download writes to filePath; its query gains only cuid, and no token is sent.
         i.set("filePath", tmp);
         http()->downloadAudio_withInfo(r, i);
       },
       "/r.php?a=1&cuid=cu9", false},
      {[&](auto r) { http()->alipay_withInfo(r, rec(url)); }, "/r.php?a=1&cuid=cu9", true},
      {[&](auto r) {
         auto i = rec(url);
         // The raw-body post sends the body as given and appends cuid and appname, without a
         // token.
         i.set("body", pf::Bytes{'x'});
         http()->postData_withInfo(r, i);
       },
       "/r.php?a=1&cuid=cu9&appname=rovavozove", false},
      {[&](auto r) { http()->requestPhoto_withInfo(r, rec(std::string(kBase) + "/pic?u=1")); }, "/pic?u=1", false},
      {[&](auto r) {
         auto i = rec(url);
         // The log upload appends no identifiers at all and carries no token.
         i.set("logData", pf::Bytes{1, 2});
         http()->uploadLog_withInfo(r, i);
       },
       "/r.php?a=1", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    // Requests are cleared for each row, so requestCount counts only this row's request.
    server.clearRequests();
    auto r = Recorder::create();
    row.send(r);
    ASSERT_TRUE(waitFor(r));
    EXPECT_TRUE(r->answers[0].success);
    ASSERT_EQ(server.requestCount(), 1u);
    auto req = server.requests()[0];
    EXPECT_EQ(req.target, row.target);
    bool hasToken = false;
    // A token counts whether it arrives as a form field or as a multipart part, so the row does
    // not depend on which of the two encodings a kind uses.
    for (const auto& [k, v] : req.form) hasToken |= k == "token" && v == "tok en";
    for (const auto& p : req.parts) hasToken |= p.name == "token" && p.data == "tok en";
    EXPECT_EQ(hasToken, row.token);
  }
}

// Without "encode" the URL is escaped: "a b中" reaches the server as "a%20b%E4%B8%AD", while the
// %41 already in it is left alone. With encode "1" the URL is sent as given.
TEST_F(TaskKindsTest, EncodeKeyDecidesWhetherTheUrlIsEscaped) {
  server.route("POST", "/q.php", reply(200, "{}"));
  auto r = Recorder::create();
  http()->requestData_withInfo(r, pf::Value::dict({{"code", "a"}, {"url", std::string(kBase) + "/q.php?k=a b中&e=%41"}}));
  http()->requestData_withInfo(
      r, pf::Value::dict({{"code", "b"}, {"url", std::string(kBase) + "/q.php?k=a%20b"}, {"encode", "1"}}));
  ASSERT_TRUE(waitFor(r, 2));
  // The targets go into a set because the two requests may reach the server in either order.
  std::set<std::string> targets;
  for (const auto& req : server.requests()) targets.insert(req.target);
  EXPECT_TRUE(targets.count("/q.php?k=a%20b%E4%B8%AD&e=%41&" + kIds)) << *targets.begin();
  EXPECT_TRUE(targets.count("/q.php?k=a%20b&" + kIds));
}

TEST_F(TaskKindsTest, ReplyCacheServesTheLastGoodReplyAndKeepsItOnErrors) {
  std::string url = std::string(kBase) + "/photos/LOGIC/rank.php?type=1";
  // The cache file is named by the MD5 of the URL as the caller gave it, inside caches/Message.
  std::string path = CommonTask::cachePathForUrl(url);
  EXPECT_EQ(path, pf::files::join(pf::files::join(pf::AppHome::caches(), "Message"), FileOperation::MD5(url)));
  auto send = [&] {
    auto r = Recorder::create();
    RequestInfo info = pf::Value::dict({{"code", "rank"}, {"url", url}, {"cache", "1"}});
    http()->requestData_withInfo(r, info);
    EXPECT_TRUE(waitFor(r));
    return r->answers.at(0);
  };

  // An error page is the answer, but never cached.
  server.route("POST", "/photos/LOGIC/rank.php", reply(500, "oops", "text/plain"));
  // A 500 still answers successfully, with its body and httpStatus 500, but nothing is written to
  // the cache.
  auto first = send();
  EXPECT_TRUE(first.success);
  EXPECT_EQ(text(first.info.get("data")), "oops");
  EXPECT_EQ(first.info.get("httpStatus").asInt(), 500);
  EXPECT_FALSE(pf::files::exists(path));

  server.route("POST", "/photos/LOGIC/rank.php", reply(200, R"({"status":0,"v":1})"));
  EXPECT_TRUE(send().success);
  // Only the 2xx JSON reply is stored, byte for byte.
  EXPECT_EQ(pf::files::read(path).value(), R"({"status":0,"v":1})");

  // Replies that are not a 2xx JSON reply reach the caller as they are and leave the cache alone.
  for (const kltest::Reply& bad : {reply(500, R"({"status":-5,"v":2})"), reply(200, "<html>busy</html>", "text/html"),
                                   reply(404, R"({"status":1,"desc":"gone"})")}) {
    SCOPED_TRACE(bad.body);
    server.route("POST", "/photos/LOGIC/rank.php", bad);
    auto answer = send();
    EXPECT_TRUE(answer.success);
    EXPECT_FALSE(answer.info.has("REQUESTERROR"));
    EXPECT_EQ(text(answer.info.get("data")), bad.body);
    EXPECT_EQ(answer.info.get("httpStatus").asInt(), bad.status);
    EXPECT_EQ(pf::files::read(path).value(), R"({"status":0,"v":1})");
  }

  // A transport failure answers from the cache, whatever the identifiers appended to the URL are
  // now.
  LoggerManager::sharedLoggerManager()->setCuid("other");
  server.fault("POST", "/photos/LOGIC/rank.php", Fault{.truncate = true});
  auto cached = send();
  EXPECT_TRUE(cached.success);
  // The cached answer still carries REQUESTERROR and has no httpStatus, so a caller can tell it
  // came from the cache after a transport failure.
  EXPECT_TRUE(cached.info.has("REQUESTERROR"));
  EXPECT_FALSE(cached.info.has("httpStatus"));
  EXPECT_EQ(text(cached.info.get("data")), R"({"status":0,"v":1})");
}

TEST_F(TaskKindsTest, EveryFaultEndsInOneAnswer) {
  const std::string body = R"({"status":0,"data":"x"})";
  struct Row {
    const char* name;
    Fault fault;
    std::string reply;
    bool success;
  };
  // Drop and truncate leave no reply and answer wrong with a nonzero REQUESTERROR code. The 500,
  // gzip and chunked replies arrive whole, and a cut-short JSON body still succeeds because the
  // common kind hands the bytes over without parsing them.
  Row rows[] = {
      {"drop", Fault{.drop = true}, body, false},
      {"500", Fault{.status500 = true}, body, true},
      {"truncated", Fault{.truncate = true}, body, false},
      {"gzip", Fault{.gzip = true}, body, true},
      {"chunked", Fault{.chunked = true}, body, true},
      {"malformed", Fault{}, R"({"status":0,"data":)", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string path = std::string("/f/") + row.name;
    server.route("POST", path, reply(200, row.reply));
    server.fault("POST", path, row.fault);
    auto r = Recorder::create();
    http()->requestData_withInfo(r, pf::Value::dict({{"code", "f"}, {"url", std::string(kBase) + path + "?"}, {"encode", "1"}}));
    ASSERT_TRUE(waitFor(r));
    // Settling the queues after the first answer lets any later second answer show up in the count
    // check.
    settleQueues();
    ASSERT_EQ(r->answers.size(), 1u);
    EXPECT_EQ(r->answers[0].success, row.success);
    if (row.success) EXPECT_EQ(text(r->answers[0].info.get("data")), row.reply);
    else EXPECT_NE(r->answers[0].info.get("REQUESTERROR").get("code").asInt(), 0);
  }
}

// Every kind against every fault: one answer and no crash. A reply of any HTTP status is an
// answer with its bytes; only the wall insists on JSON, and only pictures and voice clips on a
// 2xx reply (they are stored as files). A cached reply stands in for every transport failure of a
// cached request.
TEST_F(TaskKindsTest, EveryKindMeetsEveryFault) {
  const std::string json = R"({"status":0,"data":[]})";
  const std::string malformed = R"({"status":0,"data":)";
  const std::string picture = png(40, 30);
  std::string photoFile = pf::files::join(homePath(), "up.jpg");
  ASSERT_TRUE(pf::files::writeAtomic(photoFile, "JPEG").ok());
  // Sends the dead host to port 9 on the loopback address, so requests to it fail to connect, as
  // the "refused" fault needs.
  pf::net::HostMap::shared().map("dead.kalimora.example", 0, "127.0.0.1:9");
  using Make = std::function<std::shared_ptr<pf::net::Request>(std::shared_ptr<Recorder>, RequestInfo)>;
  // What a kind needs from a reply to count it a success: any bytes, JSON, a reply good enough to
  // store as a file, or a picture good enough to store.
  enum Takes { AnyReply, JsonReply, GoodFile, GoodPicture };
  struct Kind {
    const char* name;
    const char* method;
    Make make;  // none: sent through the dispatcher (the raw-body POST)
    std::shared_ptr<pf::net::RequestQueue> queue;
    const std::string* body;
    Takes takes;
    bool setsError;  // failures carry REQUESTERROR
    // For a cached kind a cache file is written before sending, and it must answer every transport
    // failure.
    bool cached;
  };
  auto h = http();
  Kind kinds[] = {
      {"common", "POST", [](auto r, auto i) { return CommonTask::initCallback_withInfo(r, i); }, h->COMMONQueue(), &json, AnyReply, true, false},
      {"cached", "POST", [](auto r, auto i) { i.set("cache", "1"); return CommonTask::initCallback_withInfo(r, i); }, h->COMMONQueue(), &json, AnyReply, true, true},
      {"wall", "POST", [](auto r, auto i) { return NewDataTask::initCallback_withInfo(r, i); }, h->DataQueue(), &json, JsonReply, true, false},
      {"room", "POST", [](auto r, auto i) { return LiveRoomTask::initCallback_withInfo(r, i); }, h->LiveRoomQueue(), &json, AnyReply, true, false},
      {"upload", "POST",
       [&](auto r, auto i) {
         i.set("uploadInfo", pf::Value::dict({{"photoPath", photoFile}}));
         return UploadTask::initCallback_withInfo(r, i);
       },
       h->UploadQueue(), &json, AnyReply, true, false},
      {"pay", "POST", [](auto r, auto i) { return AlipayTask::initCallback_withInfo(r, i); }, h->AlipayQueue(), &json, AnyReply, true, false},
      {"log", "POST",
       [](auto r, auto i) {
         i.set("logData", pf::Bytes{1, 2, 3});
         return LogTask::initCallback_withInfo(r, i);
       },
       h->UploadLogQueue(), &json, AnyReply, true, false},
      {"download", "GET",
       [&](auto r, auto i) {
         i.set("filePath", pf::files::join(homePath(), "clip.m4a"));
         return DownloadTask::initCallback_withInfo(r, i);
       },
       h->DownloadQueue(), &json, GoodFile, false, false},
      {"photo", "GET", [](auto r, auto i) { return PhotoTask::initCallback_withInfo(r, i); }, h->PHOTOQueue(), &picture, GoodPicture, false, false},
      {"post", "POST", nullptr, nullptr, &json, AnyReply, true, false},
  };
  struct FaultRow {
    const char* name;
    Fault fault;
    // transport marks faults that leave no HTTP reply (refused, time-out, drop, truncated); 500,
    // gzip and malformed still deliver one.
    bool malformed, refused, timesOut, transport;
  };
  FaultRow faults[] = {
      {"refused", Fault{}, false, true, false, true},
      {"time-out", Fault{.delay = 3}, false, false, true, true},
      {"drop", Fault{.drop = true}, false, false, false, true},
      {"500", Fault{.status500 = true}, false, false, false, false},
      {"truncated", Fault{.truncate = true}, false, false, false, true},
      {"gzip", Fault{.gzip = true}, false, false, false, false},
      {"malformed", Fault{}, true, false, false, false},
  };
  for (const auto& kind : kinds) {
    for (const auto& f : faults) {
      // The raw-body POST keeps its own 240 s, and a photo's retries their 10 s.
      if (f.timesOut && (!kind.make || std::string(kind.name) == "photo")) continue;
      SCOPED_TRACE(std::string(kind.name) + " / " + f.name);
      std::string path = std::string("/k/") + kind.name + "/" + f.name;
      // Only the refused fault aims at the dead host; every other fault is served by the fixture
      // under kBase.
      std::string url = (f.refused ? std::string("http://dead.kalimora.example") : std::string(kBase)) + path + "?";
      // The malformed fault sends the cut-short JSON whatever the kind; otherwise each kind gets
      // its own body, a PNG for photos.
      const std::string& sent = f.malformed ? malformed : *kind.body;
      server.route(kind.method, path, reply(200, sent));
      server.fault(kind.method, path, f.fault);
      if (kind.cached) {
        std::string cache = CommonTask::cachePathForUrl(url);
        pf::files::makeDirs(pf::files::join(pf::AppHome::caches(), "Message"));
        // The seeded cache body differs from every live body, so an answer from the cache can be
        // told apart.
        EXPECT_TRUE(pf::files::writeAtomic(cache, R"({"status":0,"cached":1})").ok());
      }
      auto r = Recorder::create();
      RequestInfo info = pf::Value::dict({{"code", "k"}, {"url", url}, {"body", pf::Bytes{'x'}}});
      if (kind.make) {
        auto task = kind.make(r, info);
        // The 0.3 s timeout runs out well before the fixture's 3 s delay, so the time-out row ends
        // in a timeout.
        if (f.timesOut) task->setTimeout(0.3);
        kind.queue->add(task);
      } else {
        h->postData_withInfo(r, info);
      }
      ASSERT_TRUE(waitFor(r, 1, 20));
      // The queues, the raw-body POST queue and the main loop are all drained before counting, so
      // a late duplicate answer would be seen.
      if (kind.queue) settleQueues();
      if (!kind.make) h->POSTQueue().waitUntilAllDone();
      while (pf::RunLoop::main().runOnce()) {
      }
      ASSERT_EQ(r->answers.size(), 1u);
      const auto& answer = r->answers[0];
      // Expected success is worked out step by step. photo/500: not a transport fault, so it
      // passes, then a 500 fails a picture. wall/malformed fails because it needs JSON.
      // cached/drop is a transport failure, yet the cache makes it pass.
      bool is500 = f.fault.status500;
      bool passes = !f.transport;
      if (is500 && (kind.takes == GoodFile || kind.takes == GoodPicture)) passes = false;
      if (f.malformed && (kind.takes == JsonReply || kind.takes == GoodPicture)) passes = false;
      if (f.transport && kind.cached) passes = true;
      EXPECT_EQ(answer.success, passes);
      // AnyReply kinds get the body byte for byte with its real HTTP status and no error, a 500
      // included.
      if (kind.takes == AnyReply && !f.transport) {
        EXPECT_EQ(text(answer.info.get("data")), sent);
        EXPECT_EQ(answer.info.get("httpStatus").asInt(), is500 ? 500 : 200);
        EXPECT_FALSE(answer.info.has("REQUESTERROR"));
      }
      if (kind.cached && f.transport) {
        EXPECT_EQ(text(answer.info.get("data")), R"({"status":0,"cached":1})");
      }
      if (!passes) {
        // Only kinds marked setsError put a nonzero REQUESTERROR code on a failure; downloads and
        // photos fail without one.
        EXPECT_EQ(answer.info.get("REQUESTERROR").get("code").asInt() != 0, kind.setsError);
      }
    }
  }
}

TEST_F(TaskKindsTest, RefusedAndTimedOutRequestsAnswerWrong) {
  pf::net::HostMap::shared().map("dead.kalimora.example", 0, "127.0.0.1:9");
  auto r = Recorder::create();
  http()->requestData_withInfo(r, pf::Value::dict({{"code", "a"}, {"url", "http://dead.kalimora.example/a.php?"}}));
  ASSERT_TRUE(waitFor(r));
  EXPECT_FALSE(r->answers[0].success);
  // A refused connection answers wrong with kConnectionFailed.
  EXPECT_EQ(r->answers[0].info.get("REQUESTERROR").get("code").asInt(), pf::net::kConnectionFailed);

  // The kind's own 15 s, shortened so the test does not wait for it.
  server.route("POST", "/slow.php", reply(200, "{}"));
  server.fault("POST", "/slow.php", Fault{.delay = 3});
  auto slow = Recorder::create();
  auto task = CommonTask::initCallback_withInfo(slow, pf::Value::dict({{"code", "s"}, {"url", std::string(kBase) + "/slow.php?"}}));
  // The 0.3 s timeout against the 3 s delay makes the common kind answer wrong with kTimedOut.
  task->setTimeout(0.3);
  http()->COMMONQueue()->add(task);
  ASSERT_TRUE(waitFor(slow));
  EXPECT_FALSE(slow->answers[0].success);
  EXPECT_EQ(slow->answers[0].info.get("REQUESTERROR").get("code").asInt(), pf::net::kTimedOut);
}

TEST_F(TaskKindsTest, WallReplyIsParsedIntoEntitiesOffTheMainThread) {
  struct Row {
    const char* body;
    bool success;
    std::size_t count;
    int http = 200;
  };
  Row rows[] = {
      {R"({"status":0,"refresh_count":"3","pid":"12","provincename":"上海","data":[{"uid":"5","mid":"77"},{"uid":"6","mid":"78"}]})", true, 2},
      {R"({"status":0,"data":[]})", true, 0},
      {R"({"status":-5,"desc":"elsewhere"})", true, 0, 500},  // a refusal is an answer
      {"<html>busy</html>", false, 0},
      {"<html>down</html>", false, 0, 503},
      {"[1,2]", false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    server.route("POST", "/photos/LOGIC/wall.php", reply(row.http, row.body));
    auto r = Recorder::create();
    http()->requestWallData_withInfo(r, pf::Value::dict({{"code", "LISTDATA"}, {"url", std::string(kBase) + "/photos/LOGIC/wall.php?uid=1"}}));
    ASSERT_TRUE(waitFor(r));
    const auto& answer = r->answers[0];
    ASSERT_EQ(answer.success, row.success);
    EXPECT_EQ(answer.info.get("httpStatus").asInt(), row.http);
    if (row.success && row.http != 200) {
      // For the wall, data holds the parsed object rather than the reply bytes.
      EXPECT_EQ(answer.info.get("data").get("status").asInt(), -5);
    }
    if (!row.success) {
      EXPECT_EQ(answer.info.get("REQUESTERROR").get("code").asInt(), pf::net::kBadReply);
      continue;
    }
    // data gets a list of PictureWallEntity objects and a location entity. The location takes
    // refresh_count as refreshCount and provincename as cityName, and each item's mid becomes its
    // pictureID.
    pf::Value list = answer.info.get("data").get("list");
    ASSERT_EQ(list.size(), row.count);
    auto location = answer.info.get("data").get("location").objectAs<PictureWallEntity>();
    // A location entity is there even when the list is empty.
    ASSERT_TRUE(location);
    if (row.count == 2) {
      EXPECT_EQ(list.at(1).objectAs<PictureWallEntity>()->pictureID, "78");
      EXPECT_EQ(location->refreshCount, "3");
      EXPECT_EQ(location->cityName, "上海");
    }
  }
  // The wall's form carries only the token.
  EXPECT_EQ(server.requests().at(0).form, (Pairs{{"token", "tok en"}}));
}

TEST_F(TaskKindsTest, DownloadWritesTheFileAndReplacedDownloadsFail) {
  server.route("GET", "/voice/a.m4a", reply(200, "CLIP", "audio/mp4"));
  server.route("GET", "/voice/slow.m4a", reply(200, "SLOW", "audio/mp4"));
  server.fault("GET", "/voice/slow.m4a", Fault{.delay = 1});
  std::string file = pf::files::join(homePath(), "a.m4a");
  auto r = Recorder::create();
  RequestInfo first = pf::Value::dict({{"url", std::string(kBase) + "/voice/slow.m4a?"}, {"filePath", file}});
  RequestInfo second = pf::Value::dict({{"url", std::string(kBase) + "/voice/a.m4a?x=1"}, {"filePath", file}});
  // Both downloads write the same filePath. The first, slowed by 1 s, answers wrong without
  // REQUESTERROR; the second writes CLIP to the file and leaves no data in its record.
  http()->downloadAudio_withInfo(r, first);
  http()->downloadAudio_withInfo(r, second);
  ASSERT_TRUE(waitFor(r, 2));
  settleQueues();
  ASSERT_EQ(r->answers.size(), 2u);
  EXPECT_TRUE(r->answers[0].info.sameRef(first));
  EXPECT_FALSE(r->answers[0].success);
  EXPECT_FALSE(first.has("REQUESTERROR"));
  EXPECT_TRUE(r->answers[1].success);
  EXPECT_FALSE(second.has("data"));
  EXPECT_EQ(pf::files::read(file).value(), "CLIP");
  auto req = server.requests().back();
  EXPECT_EQ(req.method, "GET");
  // The download went out as a GET with the shared Referer.
  EXPECT_EQ(req.header("Referer"), TaskSupport::kReferer);

  // An error page is not a voice clip.
  server.route("GET", "/voice/gone.m4a", reply(404, "not found", "text/plain"));
  std::string gone = pf::files::join(homePath(), "gone.m4a");
  auto r2 = Recorder::create();
  http()->downloadAudio_withInfo(r2, pf::Value::dict({{"url", std::string(kBase) + "/voice/gone.m4a?"}, {"filePath", gone}}));
  ASSERT_TRUE(waitFor(r2));
  // A 404 page fails and nothing is written at the caller's path.
  EXPECT_FALSE(r2->answers[0].success);
  EXPECT_FALSE(pf::files::exists(gone));
}

TEST_F(TaskKindsTest, PhotoCropsByRankType) {
  struct Row {
    int w, h;
    const char* rankType;
    int cw, ch;
  };
  // With rankType "0", 310×400 is cut to 310×200; with "1", 190×300 is cut to 190×150. An empty
  // rankType keeps the size, including a narrow 11×40.
  Row rows[] = {{310, 400, "0", 310, 200}, {190, 300, "1", 190, 150}, {100, 80, "", 100, 80}, {11, 40, "", 11, 40}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.w) + row.rankType);
    std::string path = "/p/" + std::to_string(row.w);
    server.route("GET", path, reply(200, png(row.w, row.h), "image/png"));
    std::string file = pf::files::join(homePath(), "pic" + std::to_string(row.w));
    auto r = Recorder::create();
    http()->requestPhoto_withInfo(r, pf::Value::dict({{"url", std::string(kBase) + path}, {"filePath", file}, {"rankType", row.rankType}}));
    ASSERT_TRUE(waitFor(r));
    ASSERT_TRUE(r->answers[0].success);
    auto picture = r->answers[0].info.get("data").objectAs<PhotoImage>();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image->pixelWidth(), row.cw);
    EXPECT_EQ(picture->image->pixelHeight(), row.ch);
    auto stored = pf::Image::load(file);
    ASSERT_TRUE(stored);
    // The file on disk has the cropped height, not the downloaded one.
    EXPECT_EQ(stored->pixelHeight(), row.ch);
  }
}

TEST_F(TaskKindsTest, PhotoThatKeepsFailingIsTriedFourTimesThenReported) {
  server.route("GET", "/p/narrow", reply(200, png(10, 40), "image/png"));
  auto r = Recorder::create();
  RequestInfo info = pf::Value::dict({{"url", std::string(kBase) + "/p/narrow"}});
  http()->requestPhoto_withInfo(r, info);
  ASSERT_TRUE(waitFor(r));
  settleQueues();
  // The 10×40 picture is refused on every try: four requests and one answer, the record's invalid
  // set to "3", and no REQUESTERROR.
  EXPECT_EQ(server.requestCount(), 4u);
  ASSERT_EQ(r->answers.size(), 1u);
  EXPECT_FALSE(r->answers[0].success);
  EXPECT_EQ(info.get("invalid").asText(), "3");
  EXPECT_FALSE(info.has("REQUESTERROR"));
  // The monitor is waited on before its file is read, so its single line with result=2 is already
  // written.
  PVCMonitorManager::sharedInstance()->waitUntilIdle();
  EXPECT_EQ(PVCMonitorManager::readFile().value_or(""), "module=op&op_key=DowloadImageFailure&cost=0&result=2\n");
}

// Fetching a picture bomb again would cost the same and fail the same: one request, one
// answer, nothing stored.
TEST_F(TaskKindsTest, PictureBombsAndOversizedPicturesAreNotFetchedAgainNorStored) {
  std::string file = pf::files::join(homePath(), "bomb.png");
  struct Row {
    const char* name;
    std::function<void()> setUp;
  };
  Row rows[] = {
      {"png bomb", [&] { server.route("GET", "/p/bomb", reply(200, kltest::FixtureServer::pictureBomb(30000, 30000), "image/png")); }},
      {"jpeg bomb", [&] { server.route("GET", "/p/bomb", reply(200, kltest::FixtureServer::jpegBomb(20000, 20000), "image/jpeg")); }},
      {"past the size cap", [&] {
         server.route("GET", "/p/bomb", reply(200, "x", "image/png"));
         // The compressed body expands to one byte past kMaxPictureBytes.
         server.fault("GET", "/p/bomb", Fault{.gzipBomb = TaskSupport::kMaxPictureBytes + 1});
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    server.clearRequests();
    row.setUp();
    auto r = Recorder::create();
    http()->requestPhoto_withInfo(r, pf::Value::dict({{"url", std::string(kBase) + "/p/bomb"}, {"filePath", file}}));
    ASSERT_TRUE(waitFor(r));
    settleQueues();
    // In each case there is exactly one request, one failed answer, and no file at the caller's
    // path.
    EXPECT_EQ(server.requestCount(), 1u);
    ASSERT_EQ(r->answers.size(), 1u);
    EXPECT_FALSE(r->answers[0].success);
    EXPECT_FALSE(pf::files::exists(file));
    // The fault is cleared so the next row starts without it.
    server.fault("GET", "/p/bomb", Fault{});
  }
}

// Each kind caps its reply: more than that fails with the client's "reply too large" error.
TEST_F(TaskKindsTest, RepliesPastTheirKindsCapFail) {
  server.route("POST", "/big.php", reply(200, "{}"));
  // The common kind and the wall share kMaxJsonReplyBytes; one byte past it fails both with
  // kReplyTooLarge.
  server.fault("POST", "/big.php", Fault{.gzipBomb = TaskSupport::kMaxJsonReplyBytes + 1});
  auto common = Recorder::create();
  http()->requestData_withInfo(common, pf::Value::dict({{"code", "C"}, {"url", std::string(kBase) + "/big.php?a=1"}}));
  auto wall = Recorder::create();
  http()->requestWallData_withInfo(wall, pf::Value::dict({{"code", "W"}, {"url", std::string(kBase) + "/big.php?a=1"}}));
  ASSERT_TRUE(waitFor(common));
  ASSERT_TRUE(waitFor(wall));
  for (const auto& r : {common, wall}) {
    ASSERT_FALSE(r->answers[0].success);
    EXPECT_EQ(r->answers[0].info.get("REQUESTERROR").get("code").asInt(), pf::net::kReplyTooLarge);
  }
  // Just under the cap is an answer.
  server.fault("POST", "/big.php", Fault{.gzipBomb = TaskSupport::kMaxJsonReplyBytes});
  auto under = Recorder::create();
  http()->requestData_withInfo(under, pf::Value::dict({{"code", "C"}, {"url", std::string(kBase) + "/big.php?a=1"}}));
  ASSERT_TRUE(waitFor(under));
  EXPECT_TRUE(under->answers[0].success);
  // At kMaxJsonReplyBytes exactly, the answer succeeds and data holds that many bytes.
  EXPECT_EQ(under->answers[0].info.get("data").bytes().size(), TaskSupport::kMaxJsonReplyBytes);
}

// A long wall page is parsed off the network thread: other transfers go on meanwhile, and a
// cancelled wall request stops parsing and hears nothing.
TEST_F(TaskKindsTest, ALongWallPageHoldsNoOtherTransferAndACancelSilencesIt) {
  std::string item = R"({"uid":"5","mid":"77","content":"[smile] hello","reply":[{"uid":"6","content":"hi"}]})";
  server.route("POST", "/photos/LOGIC/wall.php",
               reply(200, R"({"status":0,"data":)" + kltest::FixtureServer::jsonArray(20000, item) + "}"));
  server.route("POST", "/small.php", reply(200, R"({"status":0})"));
  auto wall = Recorder::create();
  http()->requestWallData_withInfo(wall, pf::Value::dict({{"code", "W"}, {"url", std::string(kBase) + "/photos/LOGIC/wall.php?uid=1"}}));
  // The wall's transfer has ended once its queue lets go of it; the page is then being parsed.
  ASSERT_TRUE(kltest::runUntil([&] { return http()->DataQueue()->operationCount() == 0; }));
  auto small = Recorder::create();
  // This request is answered while the wall page is still being parsed, so parsing holds up no
  // other transfer.
  http()->requestData_withInfo(small, pf::Value::dict({{"code", "S"}, {"url", std::string(kBase) + "/small.php?a=1"}}));
  ASSERT_TRUE(waitFor(small));
  EXPECT_TRUE(small->answers[0].success);
  EXPECT_TRUE(wall->answers.empty()) << "the page was still being parsed";
  // After the cancel, the global operation queue and the main loop are drained, and the wall
  // recorder still has no answer.
  http()->cancleData(wall);
  pf::OperationQueue::global().waitUntilAllDone();
  while (pf::RunLoop::main().runOnce()) {
  }
  EXPECT_TRUE(wall->answers.empty());
}

// A picture that cannot be stored where the caller looks for it is a failure, retried like one.
TEST_F(TaskKindsTest, PhotoThatCannotBeWrittenFails) {
  server.route("GET", "/p/ok", reply(200, png(40, 30), "image/png"));
  std::string blocker = pf::files::join(homePath(), "blocker");
  // A plain file where a folder is needed, so nothing can be written beneath it.
  ASSERT_TRUE(pf::files::writeAtomic(blocker, "a file, not a folder").ok());
  // Both the plain path and the cropped path ("0") must fail to write.
  for (const char* rankType : {"", "0"}) {
    SCOPED_TRACE(rankType);
    server.clearRequests();
    auto r = Recorder::create();
    http()->requestPhoto_withInfo(r, pf::Value::dict({{"url", std::string(kBase) + "/p/ok"},
                                                      {"filePath", pf::files::join(blocker, "pic.jpg")},
                                                      {"rankType", rankType}}));
    ASSERT_TRUE(waitFor(r));
    settleQueues();
    // A picture that cannot be written is retried like a refused one: four requests, then one
    // failed answer without data.
    EXPECT_EQ(server.requestCount(), 4u);
    ASSERT_EQ(r->answers.size(), 1u);
    EXPECT_FALSE(r->answers[0].success);
    EXPECT_FALSE(r->answers[0].info.has("data"));
  }
}

TEST_F(TaskKindsTest, RawBodyPostCarriesOnlyCuidAndAppName) {
  server.route("POST", "/login.php", reply(200, R"({"status":0})"));
  auto r = Recorder::create();
  RequestInfo info = pf::Value::dict({{"code", "login"}, {"url", std::string(kBase) + "/login.php?u=1"}, {"body", pf::Bytes{'{', '}'}}});
  // The app name is changed before sending, yet the query below still carries rovavozove.
  LoggerManager::sharedLoggerManager()->setAppName("changed");
  http()->postData_withInfo(r, info);
  ASSERT_TRUE(waitFor(r));
  auto req = server.requests().at(0);
  EXPECT_EQ(req.target, "/login.php?u=1&cuid=cu9&appname=rovavozove");
  EXPECT_EQ(req.body, "{}");  // the body alone: no token
  EXPECT_TRUE(r->answers[0].success);
  EXPECT_EQ(text(info.get("data")), R"({"status":0})");

  // A refusal sent with an error status is still the server's answer.
  server.route("POST", "/login.php", reply(500, R"({"status":-5})"));
  auto r2 = Recorder::create();
  http()->postData_withInfo(r2, pf::Value::dict({{"url", std::string(kBase) + "/login.php?u=1"}, {"body", pf::Bytes{'x'}}}));
  ASSERT_TRUE(waitFor(r2));
  EXPECT_TRUE(r2->answers[0].success);
  EXPECT_EQ(text(r2->answers[0].info.get("data")), R"({"status":-5})");
  EXPECT_EQ(r2->answers[0].info.get("httpStatus").asInt(), 500);
}

TEST_F(TaskKindsTest, LiveRoomPostsItsQueryAgainAsFormFields) {
  server.route("POST", "/photos/LOGIC/chatroom/get.php", reply(200, R"({"status":0})"));
  auto r = Recorder::create();
  http()->requestLiveRoomData_withInfo(
      r, pf::Value::dict({{"code", "room"}, {"url", std::string(kBase) + "/photos/LOGIC/chatroom/get.php?uid=7&word=%E4%BD%A0"}, {"encode", "1"}}));
  ASSERT_TRUE(waitFor(r));
  auto req = server.requests().at(0);
  // The target keeps its query escaped as given, followed by the identifiers.
  EXPECT_EQ(req.target, "/photos/LOGIC/chatroom/get.php?uid=7&word=%E4%BD%A0&" + kIds);
  // The form repeats the query after the token, with its values unescaped (%E4%BD%A0 arrives as
  // 你), followed by the identifiers as separate fields.
  EXPECT_EQ(req.form, (Pairs{{"token", "tok en"}, {"uid", "7"}, {"word", "你"}, {"uuid", "U-1"}, {"channelid", "ch7"},
                             {"appname", "rovavozove"}, {"version", "3.2"}, {"cuid", "cu9"}}));
}

TEST_F(TaskKindsTest, PaymentFieldsDependOnTheRecord) {
  server.route("POST", "/pay.php", reply(200, R"({"status":0})"));
  struct Row {
    RequestInfo info;
    Pairs form;
  };
  std::string url = std::string(kBase) + "/pay.php?x=1";
  // The form is the token followed by the record's fields in record order, without url. A number
  // is sent as text (num 3 arrives as "3"), and the target appends only cuid.
  Row rows[] = {
      {pf::Value::dict({{"url", url}, {"uid", "1001"}, {"status", "9000"}, {"trade_no", "T1"}}),
       {{"token", "tok en"}, {"uid", "1001"}, {"status", "9000"}, {"trade_no", "T1"}}},
      {pf::Value::dict({{"url", url}, {"uid", "1001"}, {"tuid", "5"}, {"type", "rose"}, {"num", 3}}),
       {{"token", "tok en"}, {"uid", "1001"}, {"tuid", "5"}, {"type", "rose"}, {"num", "3"}}},
  };
  for (const auto& row : rows) {
    server.clearRequests();
    auto r = Recorder::create();
    http()->alipay_withInfo(r, row.info);
    ASSERT_TRUE(waitFor(r));
    EXPECT_EQ(server.requests().at(0).form, row.form);
    EXPECT_EQ(server.requests().at(0).target, "/pay.php?x=1&cuid=cu9");
  }
}

}  // namespace
