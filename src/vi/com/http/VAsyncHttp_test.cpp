#include "vi/com/http/VAsyncHttp.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/host_map.h"
#include "tests/support/fixture_server.h"
#include "tests/support/raw_tcp_server.h"
#include "vi/vos/vsi/VInit.h"

using namespace _tolvan_vi;
using kltest::RawStep;
using kltest::RawTcpServer;

namespace {

struct Outcome {
  unsigned result;
  int status;
  void* context;
  std::string body;
};

class Recorder : public IVAsyncHttpCallback {
 public:
  void OnResult(unsigned result, int status, void* context, const unsigned char* body, int length) override {
    std::lock_guard<std::mutex> l(mutex_);
    results_.push_back({result, status, context, body && length > 0 ? std::string(reinterpret_cast<const char*>(body), static_cast<size_t>(length)) : ""});
    cv_.notify_all();
  }
  void OnProgress(int percent, void*) override {
    std::lock_guard<std::mutex> l(mutex_);
    progress_.push_back(percent);
    cv_.notify_all();
  }
  // The one result, waited for with a deadline; also checks that no second one follows soon.
  Outcome Wait() {
    std::unique_lock<std::mutex> l(mutex_);
    EXPECT_TRUE(cv_.wait_for(l, std::chrono::seconds(30), [&] { return !results_.empty(); })) << "no result";
    if (results_.empty()) return {1, -1, nullptr, ""};
    EXPECT_FALSE(cv_.wait_for(l, std::chrono::milliseconds(300), [&] { return results_.size() > 1; })) << "two results";
    return results_.front();
  }
  std::vector<int> Progress() {
    std::lock_guard<std::mutex> l(mutex_);
    return progress_;
  }
  bool WaitProgress(size_t calls) {
    std::unique_lock<std::mutex> l(mutex_);
    return cv_.wait_for(l, std::chrono::seconds(30), [&] { return progress_.size() >= calls; });
  }
  // True when no result arrives within the time (a wait on the condition, not a sleep).
  bool NoResultWithin(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> l(mutex_);
    return !cv_.wait_for(l, time, [&] { return !results_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Outcome> results_;
  std::vector<int> progress_;
};

class EventLog : public CVHttpEventObserver {
 public:
  int OnHttpEvent(CVHttpClient*, int code, const unsigned char*, int length, const HttpEventInfo&) override {
    std::lock_guard<std::mutex> l(mutex_);
    if (code == kHttpNetwork) return 0;
    events_.push_back(code == kHttpProgress ? 2000 + length : code);
    if (code == kHttpComplete || code == kHttpFailed || code == kHttpUnusable || code == kHttpRedirect) cv_.notify_all();
    return 0;
  }
  std::vector<int> WaitEnd() {
    std::unique_lock<std::mutex> l(mutex_);
    auto ended = [&] {
      for (int e : events_)
        if (e == kHttpComplete || e == kHttpFailed || e == kHttpUnusable || e == kHttpRedirect) return true;
      return false;
    };
    EXPECT_TRUE(cv_.wait_for(l, std::chrono::seconds(30), ended));
    return events_;
  }
  std::vector<int> Events() {
    std::lock_guard<std::mutex> l(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int> events_;
};

std::string Gzip(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string Reply(const std::string& head, const std::string& body) {
  return "HTTP/1.1 " + head + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class AsyncHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VInit(), 1);
    pf::net::HostMap::shared().clear();
    pf::net::HostMap::shared().setLocalOnly(true);
    http_ = new CVAsyncHttp;
    http_->AddRef();
    ASSERT_EQ(http_->Init(), V_OK);
    http_->SetCallback(&recorder_);
    http_->SetTimeout(2000);
  }
  void TearDown() override {
    http_->Release();
    pf::net::HostMap::shared().clear();
    VUnInit();
  }
  CVString Url(const RawTcpServer& s, const char* path = "/p") {
    std::string u = "http://127.0.0.1:" + std::to_string(s.port()) + path;
    return CVString(u.c_str());
  }
  CVAsyncHttp* http_ = nullptr;
  Recorder recorder_;
  int context_ = 0;
};

TEST_F(AsyncHttp, GetSendsTheHeadersInOrderAndReportsProgressThenOneResult) {
  std::string body(100, 'b');
  RawTcpServer server({{RawStep::read(), RawStep::send(Reply("200 OK", body)), RawStep::close()}});
  http_->RequestGet(Url(server, "/a?b=1"), &context_);
  Outcome o = recorder_.Wait();
  EXPECT_EQ(o.result, V_OK);
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(o.context, &context_);
  EXPECT_EQ(o.body, body);
  EXPECT_EQ(recorder_.Progress(), (std::vector<int>{100, 100}));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0], "GET /a?b=1 HTTP/1.1\r\nCache-Control: no-cache\r\nHost: 127.0.0.1:" +
                                      std::to_string(server.port()) +
                                      "\r\nAccept: */*\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows CE)\r\n\r\n");
}

TEST_F(AsyncHttp, MappedHostKeepsItsNameAndUnmappedHostsFailWithoutLookup) {
  RawTcpServer server({{RawStep::read(), RawStep::send(Reply("200 OK", "ok")), RawStep::close()}});
  pf::net::HostMap::shared().map("passport.test", 0, "127.0.0.1:" + std::to_string(server.port()));
  http_->SetCookie(CVString(u"sid=1"));
  http_->RequestGet(CVString(u"http://passport.test/login"), &context_);
  Outcome o = recorder_.Wait();
  EXPECT_EQ(o.result, V_OK);
  EXPECT_EQ(o.body, "ok");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].find("\r\nCookie: sid=1\r\nHost: passport.test\r\n"), std::string::npos);

  Recorder second;
  http_->SetCallback(&second);
  http_->RequestGet(CVString(u"http://unmapped.test/x"), &context_);
  EXPECT_EQ(second.Wait().result, V_E_FAIL);
}

TEST_F(AsyncHttp, PostSendsItsBodyAndReportsItsOwnStatus) {
  RawTcpServer server({{RawStep::read(), RawStep::send(Reply("201 Created", "{}")), RawStep::close()}});
  http_->AddPostField(CVString(u"a"), CVString(u"1"));
  http_->AddPostField(CVString(u"b"), CVString(u"x y"));
  http_->RequestPost(Url(server), &context_);
  Outcome o = recorder_.Wait();
  EXPECT_EQ(o.result, V_OK);
  EXPECT_EQ(o.status, 201);
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string req = server.requests()[0];
  EXPECT_EQ(req.substr(0, req.find("\r\n")), "POST /p HTTP/1.1");
  EXPECT_NE(req.find("\r\nContent-Length: 11\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
  EXPECT_EQ(req.substr(req.size() - 11), "a=1&b=x%20y");
}

TEST_F(AsyncHttp, ClientEventOrder) {
  RawTcpServer server({{RawStep::read(), RawStep::send(Reply("200 OK", "hello")), RawStep::close()},
                       {RawStep::read(), RawStep::send(Reply("200 OK", "")), RawStep::close()}});
  EventLog log;
  CVHttpClient client;
  ASSERT_EQ(client.Init(1, 20480), 1);
  client.AttachObserver(&log);
  CVHttpClient::StartSocketProc();
  client.RequestGet(Url(server), 0, 1);
  // 2005 is progress code 5 (connected), 2007 code 7.
  EXPECT_EQ(log.WaitEnd(), (std::vector<int>{2005, 1000, 2007, 1001, 2007, 2007, 1002, 1003}));
  EventLog plain;
  CVHttpClient client2;
  client2.Init(1, 20480);
  client2.AttachObserver(&plain);
  client2.RequestGet(Url(server), 0, 0);
  EXPECT_EQ(plain.WaitEnd(), (std::vector<int>{1000, 1001, 1003}));  // no body: no 1002
}

TEST_F(AsyncHttp, TwoSilentRetriesThenSuccess) {
  RawTcpServer server({{RawStep::read(), RawStep::reset()},
                       {RawStep::read(), RawStep::close()},
                       {RawStep::read(), RawStep::send(Reply("200 OK", "third")), RawStep::close()}});
  http_->RequestGet(Url(server), &context_);
  Outcome o = recorder_.Wait();
  EXPECT_EQ(o.result, V_OK);
  EXPECT_EQ(o.body, "third");
  EXPECT_EQ(server.connections(), 3);
}

TEST_F(AsyncHttp, RefusedThreeTimesIsOneFailure) {
  int port = RawTcpServer::closedPort();
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  http_->RequestGet(CVString(url.c_str()), &context_);
  Outcome o = recorder_.Wait();
  EXPECT_EQ(o.result, V_E_FAIL);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.body, "");
}

TEST_F(AsyncHttp, FaultTableEndsInExactlyOneResult) {
  std::string gz = Gzip("decoded body");
  std::string badGz = gz;
  badGz[badGz.size() - 6] ^= 0x55;
  struct Case {
    const char* what;
    kltest::RawScript script;
    unsigned result;
    std::string body;
  } cases[] = {
      {"close-delimited body", {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\n\r\nuntil close"), RawStep::close()}, V_OK, "until close"},
      {"split response",
       {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\nTransfer-Enc"), RawStep::pause(30),
        RawStep::send("oding: chunked\r\n\r\n3\r\nab"), RawStep::pause(30), RawStep::send("c\r\n0\r\n\r\n"), RawStep::silent()},
       V_OK, "abc"},
      {"gzip body decoded",
       {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                       std::to_string(gz.size()) + "\r\n\r\n" + gz), RawStep::silent()},
       V_OK, "decoded body"},
      {"302 without Location completes", {RawStep::read(), RawStep::send(Reply("302 Found", "")), RawStep::silent()}, V_OK, ""},
      {"302 to an error page", {RawStep::read(), RawStep::send("HTTP/1.1 302 Found\r\nLocation: http://x/error.html\r\nContent-Length: 0\r\n\r\n"), RawStep::silent()}, V_E_FAIL, ""},
      {"302 elsewhere", {RawStep::read(), RawStep::send("HTTP/1.1 302 Found\r\nLocation: http://x/next\r\nContent-Length: 0\r\n\r\n"), RawStep::silent()}, V_E_FAIL, ""},
      {"reset mid-body", {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst"), RawStep::pause(50), RawStep::reset()}, V_E_FAIL, "first"},
      {"reset mid close-delimited body", {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\n\r\nfirst"), RawStep::pause(50), RawStep::reset()}, V_E_FAIL, "first"},
      {"stall mid close-delimited body", {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\n\r\nfirst"), RawStep::silent()}, V_E_FAIL, "first"},
      {"truncated body", {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst"), RawStep::pause(50), RawStep::close()}, V_E_FAIL, "first"},
      {"bad chunk size", {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"), RawStep::silent()}, V_E_FAIL, ""},
      {"17-digit chunk size", {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n00000000000000001\r\n"), RawStep::silent()}, V_E_FAIL, ""},
      {"negative length", {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"), RawStep::silent()}, V_E_FAIL, ""},
      {"huge headers", {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\nX: " + std::string(80000, 'h')), RawStep::silent()}, V_E_FAIL, ""},
      {"damaged gzip",
       {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                       std::to_string(badGz.size()) + "\r\n\r\n" + badGz), RawStep::silent()},
       V_E_FAIL, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawTcpServer server({c.script});
    Recorder r;
    http_->SetCallback(&r);
    http_->RequestGet(Url(server), &context_);
    Outcome o = r.Wait();
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.body, c.body);
    EXPECT_EQ(server.connections(), 1);  // failures after a reply are not repeated
    http_->Cancel();
  }
}

TEST_F(AsyncHttp, SilentPeerTimesOutOnEachAttempt) {
  http_->SetTimeout(300);
  RawTcpServer server({{RawStep::read(), RawStep::silent()}});
  http_->RequestGet(Url(server), &context_);
  Outcome o = recorder_.Wait();
  EXPECT_EQ(o.result, V_E_FAIL);
  EXPECT_EQ(server.connections(), 3);
}

// A server that trickles a byte at a time resets the idle time-out with each: only the request's
// deadline ends it. Left alone, this one would finish after about 3 s with a success.
TEST_F(AsyncHttp, ATricklingServerFailsAtTheDeadline) {
  http_->SetTimeout(300);
  kltest::RawScript trickle{RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n")};
  for (char c : std::string("a slow trickle.")) {
    trickle.push_back(RawStep::pause(200));
    trickle.push_back(RawStep::send(std::string(1, c)));
  }
  trickle.push_back(RawStep::close());
  RawTcpServer server({trickle});
  http_->RequestGet(Url(server), &context_);
  Outcome o = recorder_.Wait();
  EXPECT_EQ(o.result, V_E_FAIL);
  EXPECT_EQ(server.connections(), 1);
}

// Collected bodies are capped: a long close-delimited answer ends as "out of memory" once it
// passes the limit, and the buffer never grows beyond it.
TEST_F(AsyncHttp, ABodyBeyondTheLimitFailsWithoutGrowingPastIt) {
  struct Watcher : Recorder {
    CVAsyncHttp* http = nullptr;
    int largest = 0;  // worker only
    void OnProgress(int percent, void* context) override {
      largest = std::max(largest, http->GetBufferCapacity());
      Recorder::OnProgress(percent, context);
    }
  } watcher;
  watcher.http = http_;
  http_->SetCallback(&watcher);
  RawTcpServer server({{RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\n\r\n" + std::string(64 << 20, 'x')), RawStep::close()}});
  http_->RequestGet(Url(server), &context_);
  Outcome o = watcher.Wait();
  EXPECT_EQ(o.result, V_E_OUTOFMEMORY);
  EXPECT_EQ(o.body, "");
  EXPECT_GT(watcher.largest, CVAsyncHttp::kMaxBody / 2);  // it did collect up to the limit
  EXPECT_LE(watcher.largest, CVAsyncHttp::kMaxBody + 1);
}

// Text from a caller or a server must not end the request line or a header early.
TEST_F(AsyncHttp, LineBreaksInThePathOrAHeaderRefuseTheRequest) {
  RawTcpServer server({{RawStep::read(), RawStep::send(Reply("200 OK", "ok")), RawStep::close()}});
  std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  for (std::string path : {"/a HTTP/1.1\r\nX-Injected: yes\r\nX-Rest:", "/a\nb", "/a\rb"}) {
    Recorder r;
    http_->SetCallback(&r);
    http_->RequestGet(CVString((base + path).c_str()), &context_);
    EXPECT_EQ(r.Wait().result, V_E_FAIL) << path;
  }
  Recorder cookie;
  http_->SetCallback(&cookie);
  http_->SetCookie(CVString(u"sid=1\r\nX-Injected: yes"));
  http_->RequestGet(Url(server), &context_);
  EXPECT_EQ(cookie.Wait().result, V_E_FAIL);
  EXPECT_EQ(server.connections(), 0);

  Recorder clean;  // the same client goes on once the text is clean
  http_->SetCallback(&clean);
  http_->SetCookie(CVString(u"sid=1"));
  http_->RequestGet(Url(server), &context_);
  EXPECT_EQ(clean.Wait().body, "ok");
}

TEST_F(AsyncHttp, HttpsFailsAtOnceWithoutAConnection) {
  RawTcpServer server({{RawStep::read(), RawStep::close()}});
  std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  http_->RequestGet(CVString(url.c_str()), &context_);
  EXPECT_EQ(recorder_.Wait().result, V_E_FAIL);
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(AsyncHttp, LargeBodyGrowsTheBufferAndTheNextRequestStartsSmall) {
  std::string body(70000, 'z');
  RawTcpServer server({{RawStep::read(), RawStep::send(Reply("200 OK", body)), RawStep::close()},
                       {RawStep::read(), RawStep::send(Reply("200 OK", "small")), RawStep::close()}});
  http_->RequestGet(Url(server), &context_);
  Outcome o = recorder_.Wait();
  EXPECT_EQ(o.result, V_OK);
  EXPECT_EQ(o.body, body);
  EXPECT_EQ(http_->GetBufferCapacity(), CVAsyncHttp::kSmallBuffer);  // reset after the result
  std::vector<int> p = recorder_.Progress();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.back(), 100);
}

// Acts from inside the n-th progress call, on the worker. A 100-byte body in one read makes two:
// one for the bytes and one for the completion, just before the result.
class ActingRecorder : public Recorder {
 public:
  ActingRecorder(int call, std::function<void()> act) : call_(call), act_(std::move(act)) {}
  void OnProgress(int percent, void* context) override {
    if (++calls_ == call_) act_();
    Recorder::OnProgress(percent, context);
  }

 private:
  int call_;
  int calls_ = 0;  // worker only
  std::function<void()> act_;
};

TEST_F(AsyncHttp, ACallbackThatCancelsOrRestartsGetsNoResultOfTheOldRequest) {
  std::string body(100, 'b');
  RawTcpServer server({{RawStep::read(), RawStep::send(Reply("200 OK", body)), RawStep::close()},
                       {RawStep::read(), RawStep::send(Reply("200 OK", body)), RawStep::close()},
                       {RawStep::read(), RawStep::send(Reply("200 OK", "second")), RawStep::close()}});

  ActingRecorder cancels(2, [&] { http_->Cancel(); });
  http_->SetCallback(&cancels);
  http_->RequestGet(Url(server), &context_);
  ASSERT_TRUE(cancels.WaitProgress(2));
  EXPECT_TRUE(cancels.NoResultWithin(std::chrono::milliseconds(300)));

  int other = 0;
  ActingRecorder restarts(2, [&] { http_->RequestGet(Url(server, "/again"), &other); });
  http_->SetCallback(&restarts);
  http_->RequestGet(Url(server), &context_);
  Outcome o = restarts.Wait();
  EXPECT_EQ(o.body, "second");
  EXPECT_EQ(o.context, &other);
  http_->Cancel();
}

TEST_F(AsyncHttp, CancelOnAnotherThreadWaitsForARunningCallbackAndNothingFollows) {
  std::string body(100, 'b');
  RawTcpServer server({{RawStep::read(), RawStep::send(Reply("200 OK", body)), RawStep::close()}});
  std::mutex m;
  std::condition_variable cv;
  bool inside = false, cancelReturned = false, sawReturn = false;
  ActingRecorder holds(1, [&] {
    std::unique_lock<std::mutex> l(m);
    inside = true;
    cv.notify_all();
    // A Cancel that did not wait would return while this call still runs.
    sawReturn = cv.wait_for(l, std::chrono::milliseconds(300), [&] { return cancelReturned; });
  });
  http_->SetCallback(&holds);
  http_->RequestGet(Url(server), &context_);
  {
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(30), [&] { return inside; }));
  }
  http_->Cancel();
  {
    std::lock_guard<std::mutex> l(m);
    cancelReturned = true;
    cv.notify_all();
    EXPECT_FALSE(sawReturn);
  }
  EXPECT_TRUE(holds.NoResultWithin(std::chrono::milliseconds(300)));
}

// Each object's result starts or cancels the other's request on the worker: with a lock held
// around callbacks, ThreadSanitizer sees the two objects' locks taken in both orders.
TEST_F(AsyncHttp, CallbacksStartAndCancelEachOthersRequests) {
  RawTcpServer server({{RawStep::read(), RawStep::send(Reply("200 OK", "x")), RawStep::close()}});
  auto* other = new CVAsyncHttp;
  other->AddRef();
  ASSERT_EQ(other->Init(), V_OK);
  Recorder done;
  struct Chain : IVAsyncHttpCallback {
    std::function<void()> next;
    void OnResult(unsigned, int, void*, const unsigned char*, int) override { next(); }
    void OnProgress(int, void*) override {}
  } first, second;
  int round = 0;  // worker only
  first.next = [&] { other->RequestGet(Url(server), &context_); };
  second.next = [&] {
    http_->Cancel();
    if (++round < 3) http_->RequestGet(Url(server), &context_);
    else done.OnResult(V_OK, 200, &context_, nullptr, 0);
  };
  http_->SetCallback(&first);
  other->SetCallback(&second);
  http_->RequestGet(Url(server), &context_);
  EXPECT_EQ(done.Wait().result, V_OK);
  EXPECT_EQ(server.connections(), 6);
  other->Release();
}

// Acts from inside the progress call of the reply's last bytes (the first at 100 %), which the
// client makes while it ends the request.
class ActingAtTheEnd : public Recorder {
 public:
  explicit ActingAtTheEnd(std::function<void()> act) : act_(std::move(act)) {}
  void OnProgress(int percent, void* context) override {
    if (percent == 100 && !acted_) {
      acted_ = true;
      act_();
    }
    Recorder::OnProgress(percent, context);
  }

 private:
  std::function<void()> act_;
  bool acted_ = false;  // worker only
};

// A request made while the client ends the one before, from that request's last callback or from
// another thread, is the next request: nothing may drop it.
TEST_F(AsyncHttp, ARequestMadeAsTheLastOneEndsIsSent) {
  for (bool fromCallback : {true, false}) {
    SCOPED_TRACE(fromCallback ? "from the callback" : "from another thread");
    RawTcpServer server({{RawStep::read(), RawStep::send(Reply("200 OK", std::string(100, 'b'))), RawStep::close()},
                         {RawStep::read(), RawStep::send(Reply("200 OK", "second")), RawStep::close()}});
    int next = 0;
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, asked = false;
    ActingAtTheEnd recorder([&] {
      if (fromCallback) {
        http_->RequestGet(Url(server, "/again"), &next);
        return;
      }
      std::unique_lock<std::mutex> l(m);
      inside = true;
      cv.notify_all();
      cv.wait(l, [&] { return asked; });
    });
    http_->SetCallback(&recorder);
    http_->RequestGet(Url(server), &context_);
    if (!fromCallback) {
      std::unique_lock<std::mutex> l(m);
      ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(30), [&] { return inside; }));
      http_->RequestGet(Url(server, "/again"), &next);
      asked = true;
      cv.notify_all();
    }
    Outcome o = recorder.Wait();
    EXPECT_EQ(o.body, "second");
    EXPECT_EQ(o.context, &next);
    http_->Cancel();
  }
}

// A thread that Cancel makes wait for a running callback, for the test to act on.
struct CancelWaits {
  static inline std::mutex mutex;
  static inline std::condition_variable cv;
  static inline bool waiting = false;
  static void OnWaiting(CVAsyncHttp*) {
    std::lock_guard<std::mutex> l(mutex);
    waiting = true;
    cv.notify_all();
  }
  static bool Wait() {
    std::unique_lock<std::mutex> l(mutex);
    return cv.wait_for(l, std::chrono::seconds(30), [] { return waiting; });
  }
};

// The result being handed over when Cancel comes starts the next request (as a resend to the next
// host does) while Cancel waits for it: once Cancel returns, that request is gone too.
TEST_F(AsyncHttp, CancelEndsTheRequestThatTheCallbackItWaitedForStarted) {
  CancelWaits::waiting = false;
  VAsyncHttpHooks hooks;
  hooks.waiting = &CancelWaits::OnWaiting;
  VAsyncHttpSetHooks(hooks);
  RawTcpServer server({{RawStep::read(), RawStep::send(Reply("200 OK", "first")), RawStep::close()},
                       {RawStep::read(), RawStep::silent()}});
  http_->SetTimeout(60000);  // the silent second request stays busy for the whole test
  std::mutex m;
  std::condition_variable cv;
  bool inside = false;
  struct Resends : IVAsyncHttpCallback {
    std::function<void()> onResult;
    void OnResult(unsigned, int, void*, const unsigned char*, int) override { onResult(); }
    void OnProgress(int, void*) override {}
  } resends;
  resends.onResult = [&] {
    {
      std::lock_guard<std::mutex> l(m);
      inside = true;
      cv.notify_all();
    }
    EXPECT_TRUE(CancelWaits::Wait());
    http_->RequestGet(Url(server, "/next"), &context_);
  };
  http_->SetCallback(&resends);
  http_->RequestGet(Url(server), &context_);
  {
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(30), [&] { return inside; }));
  }
  std::thread canceller([&] { http_->Cancel(); });
  canceller.join();
  EXPECT_EQ(http_->IsBusy(), 0);
  VAsyncHttpSetHooks({});
}

// An observer that holds the worker at the progress event of the status line (spinning on a
// relaxed flag, which orders nothing) while the test makes the next request on another thread.
class HoldsAtTheStatusLine : public EventLog {
 public:
  int OnHttpEvent(CVHttpClient* client, int code, const unsigned char* data, int length,
                  const HttpEventInfo& info) override {
    if (code == kHttpProgress && ++progress_ == 2) {
      held.store(true, std::memory_order_relaxed);
      while (!go.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    return EventLog::OnHttpEvent(client, code, data, length, info);
  }
  std::atomic<bool> held{false}, go{false};

 private:
  int progress_ = 0;  // worker only
};

// The request in flight keeps the settings it was asked with: a request call made meanwhile on
// another thread (the next request's progress flag and gzip) is the next request's. The worker
// read the flags that callers write, without their lock: ThreadSanitizer reports it here.
TEST_F(AsyncHttp, ARequestCallOnAnotherThreadLeavesTheRequestInFlightAsItWas) {
  RawTcpServer server({{RawStep::read(), RawStep::send(Reply("200 OK", "hello")), RawStep::close()},
                       {RawStep::read(), RawStep::send(Reply("200 OK", "")), RawStep::close()}});
  HoldsAtTheStatusLine log;
  CVHttpClient client;
  ASSERT_EQ(client.Init(1, 20480), 1);
  client.AttachObserver(&log);
  CVHttpClient::StartSocketProc();
  client.RequestGet(Url(server), 0, 1);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!log.held.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  bool held = log.held.load(std::memory_order_relaxed);
  client.RequestGet(Url(server, "/next"), 0, 0);
  client.SetGzip(1);
  log.go.store(true, std::memory_order_relaxed);
  ASSERT_TRUE(held);
  std::vector<int> events = log.WaitEnd();
  auto end = std::find(events.begin(), events.end(), kHttpComplete);
  if (end != events.end()) events.erase(end + 1, events.end());  // the first request's alone
  EXPECT_EQ(events, (std::vector<int>{2005, 1000, 2007, 1001, 2007, 2007, 1002, 1003}));
  ASSERT_TRUE(server.waitFinished(2, 30));
  EXPECT_NE(server.requests().at(1).find("\r\nAccept-Encoding: gzip\r\n"), std::string::npos);
}

TEST(AsyncHttpInterface, QueryInterfaceAndReferences) {
  auto* http = new CVAsyncHttp;
  EXPECT_EQ(http->AddRef(), 1);
  void* out = &out;
  EXPECT_EQ(http->QueryInterface(CVString(u"other"), &out), V_E_NOTIMPL);
  EXPECT_EQ(out, &out);
  EXPECT_EQ(http->QueryInterface(CVString(u"tolvan_com_iid_iunknown"), &out), V_OK);
  EXPECT_EQ(out, static_cast<IVInterface*>(http));
  CVString url(u"http://h/");
  EXPECT_EQ(static_cast<IVAsyncHttpInterface*>(http)->RequestGet(url, nullptr), V_E_NOTIMPL);
  CVArray<CVNameValuePair, CVNameValuePair&> none;
  EXPECT_EQ(http->SetPostFields(none), V_E_FAIL);
  EXPECT_EQ(http->Release(), 1);
  EXPECT_EQ(http->Release(), 0);
}

}  // namespace

// Sets a cancel against the worker's hand-over of a request it took just before the cancel
// began: the cancel either straddles the hand-over (it is counted before it and retires the
// connections after it) or runs whole, and returns, before it. Records whether the client said
// busy at the moment a connection got the request after the cancel had returned.
struct HandOver {
  static inline std::mutex mutex;
  static inline std::condition_variable cv;
  static inline std::atomic<CVHttpClient*> client{nullptr};
  static inline bool straddle = false;
  static inline bool taken = false, parked = false, returned = false, handed = false;
  static inline int busyAfterReturn = 0;
  static bool WaitFor(const bool& flag) {
    std::unique_lock<std::mutex> l(mutex);
    return cv.wait_for(l, std::chrono::seconds(30), [&] { return flag; });
  }
  static void Set(bool& flag) {
    std::lock_guard<std::mutex> l(mutex);
    flag = true;
    cv.notify_all();
  }
  static void Reset(CVHttpClient* c, bool straddles) {
    client = c;
    straddle = straddles;
    taken = parked = returned = handed = false;
    busyAfterReturn = 0;
  }
  static void OnHanding(CVHttpClient* c, bool done) {
    if (c != client) return;
    if (done) {
      Set(handed);
      return;
    }
    Set(taken);
    EXPECT_TRUE(WaitFor(straddle ? parked : returned));
  }
  static void OnGiven(CVHttpClient* c) {
    if (c != client) return;
    bool after;
    {
      std::lock_guard<std::mutex> l(mutex);
      after = returned;
    }
    if (after && c->IsBusy()) busyAfterReturn = 1;
  }
  static void OnCancelling(CVHttpClient* c) {
    if (c != client || !straddle) return;
    Set(parked);
    EXPECT_TRUE(WaitFor(handed));
  }
};

// Whichever way the cancel meets the worker's hand-over, the cancelled request (a second SMS or
// login) never reaches the server, and once the cancel has returned no connection holds it: the
// client is not busy, not even for a moment.
TEST_F(AsyncHttp, ACancelAroundTheHandOverSendsNothing) {
  for (bool straddle : {true, false}) {
    SCOPED_TRACE(straddle ? "the cancel straddles the hand-over" : "the cancel returns before the hand-over");
    kltest::FixtureServer server;
    server.route("GET", "/cancelled", kltest::reply(200, "cancelled"));
    server.route("GET", "/next", kltest::reply(200, "next"));
    ASSERT_TRUE(server.start());
    EventLog log;
    CVHttpClient client;
    ASSERT_EQ(client.Init(1, 20480), 1);
    client.AttachObserver(&log);
    CVHttpClient::StartSocketProc();
    HandOver::Reset(&client, straddle);
    VHttpClientHooks hooks;
    hooks.cancelling = &HandOver::OnCancelling;
    hooks.handing = &HandOver::OnHanding;
    hooks.given = &HandOver::OnGiven;
    VHttpClientSetHooks(hooks);
    client.RequestGet(CVString(server.url("/cancelled").c_str()), 1, 0);
    ASSERT_TRUE(HandOver::WaitFor(HandOver::taken));
    client.CancelRequest();
    HandOver::Set(HandOver::returned);
    EXPECT_TRUE(HandOver::WaitFor(HandOver::handed));
    EXPECT_EQ(client.IsBusy(), 0);
    VHttpClientSetHooks({});
    HandOver::client = nullptr;
    EXPECT_EQ(HandOver::busyAfterReturn, 0);
    // A request that slipped through is in flight: it goes out, is answered and ends.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (client.IsBusy() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(server.requestCount(), 0u);
    // The server hears the client's next request, and that one alone.
    client.RequestGet(CVString(server.url("/next").c_str()), 2, 0);
    log.WaitEnd();
    std::vector<std::string> paths;
    for (const auto& r : server.requests()) paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/next"}));
  }
}

// On the worker, in one turn: the first client's hand-over makes the second client's request, and
// the second's hand-over cancels the first client's request, which its connection has just taken
// and whose connect is queued but not yet run.
struct CancelAfterTheConnectionTookIt {
  static inline std::atomic<CVHttpClient*> first{nullptr}, second{nullptr};
  static inline CVString secondUrl;
  static void OnHanding(CVHttpClient* c, bool done) {
    if (done && c == first) {
      if (CVHttpClient* s = second.exchange(nullptr)) s->RequestGet(secondUrl, 2, 0);
    } else if (!done && c != first) {
      if (CVHttpClient* f = first.exchange(nullptr)) f->CancelRequest();
    }
  }
};

// Nothing of a cancelled request follows once the cancel has returned, even when the connection
// had already queued its connect: no event, no byte to the server, and the client is not busy.
TEST_F(AsyncHttp, ACancelAfterTheConnectionTookTheRequestSendsNothing) {
  kltest::FixtureServer server;
  server.route("GET", "/cancelled", kltest::reply(200, "cancelled"));
  server.route("GET", "/next", kltest::reply(200, "next"));
  ASSERT_TRUE(server.start());
  EventLog firstLog, secondLog;
  CVHttpClient first, second;  // in this order on the worker: the first's turn comes first
  ASSERT_EQ(first.Init(1, 20480), 1);
  ASSERT_EQ(second.Init(1, 20480), 1);
  first.AttachObserver(&firstLog);
  second.AttachObserver(&secondLog);
  CVHttpClient::StartSocketProc();
  CancelAfterTheConnectionTookIt::secondUrl = CVString(server.url("/next").c_str());
  CancelAfterTheConnectionTookIt::second = &second;
  CancelAfterTheConnectionTookIt::first = &first;
  VHttpClientHooks hooks;
  hooks.handing = &CancelAfterTheConnectionTookIt::OnHanding;
  VHttpClientSetHooks(hooks);
  first.RequestGet(CVString(server.url("/cancelled").c_str()), 1, 0);
  secondLog.WaitEnd();  // the worker's turns for the first client's request came before
  VHttpClientSetHooks({});
  EXPECT_EQ(CancelAfterTheConnectionTookIt::first.load(), nullptr);  // the cancel was made
  EXPECT_EQ(firstLog.Events(), std::vector<int>{});
  EXPECT_EQ(first.IsBusy(), 0);
  std::vector<std::string> paths;
  for (const auto& r : server.requests()) paths.push_back(r.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/next"}));
}

namespace {

// Cancels on another thread when the connection reports that it is connected, and waits for the
// cancel to return: a second tap on "get SMS code" as the first request connects.
class CancelsWhenConnected : public EventLog {
 public:
  int OnHttpEvent(CVHttpClient* client, int code, const unsigned char* data, int length,
                  const HttpEventInfo& info) override {
    if (code == kHttpConnected) std::thread([client] { client->CancelRequest(); }).join();
    return EventLog::OnHttpEvent(client, code, data, length, info);
  }
};

}  // namespace

// A cancel that returned while the observers of the connect ran leaves nothing to send: the
// server sees the connection and not one byte of the request.
TEST_F(AsyncHttp, ACancelAsTheConnectionOpensSendsNothing) {
  RawTcpServer server({{RawStep::read(), RawStep::send(Reply("200 OK", "sent")), RawStep::close()}});
  CancelsWhenConnected log;
  CVHttpClient client;
  ASSERT_EQ(client.Init(1, 20480), 1);
  client.AttachObserver(&log);
  CVHttpClient::StartSocketProc();
  client.RequestGet(Url(server), 0, 1);
  ASSERT_TRUE(server.waitFinished(1, 30));
  EXPECT_EQ(server.requests().at(0), "");
  EXPECT_EQ(client.IsBusy(), 0);
}
