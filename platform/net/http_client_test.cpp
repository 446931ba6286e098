/*
 * Tests HttpClient and RequestQueue against a local FixtureServer. Each test maps made-up host
 * names to the fixture's address in the shared HostMap with local-only lookups, sends requests
 * through a client of its own, and then checks both what the Request reports (status, body,
 * headers, error code) and what the server recorded on the wire. Callbacks arrive on the network
 * thread, so Tally collects them under a mutex and lets the test thread wait for a count. The
 * queue tests use server faults, delays and a ReplyGate to pin down ordering, concurrency limits
 * and cancellation. TlsTest builds a throwaway CA and server certificate with the openssl command
 * line, so that verification can be checked without turning it off.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/net/host_map.h"
#include "platform/net/request.h"
#include "platform/net/request_queue.h"
#include "tests/support/fixture_server.h"
#include "tests/support/reply_gate.h"

namespace pf::net {
namespace {

using kltest::Fault;
using kltest::FixtureServer;
using kltest::Reply;
using kltest::ReplyGate;

// Copies the view's characters into pf::Bytes. Bodies and data parts use it, and they may hold NUL
// or high bytes that a C string could not carry.
pf::Bytes bytes(std::string_view s) { return pf::Bytes(s.begin(), s.end()); }

// Counts the callbacks of many requests, from the network thread.
struct Tally {
  // Guards finished, failed and errors. bump writes them on the network thread while the test
  // thread waits on cv in waitFor.
  std::mutex mutex;
  std::condition_variable cv;
  int finished = 0;
  int failed = 0;
  std::vector<int> errors;

  // Replaces both callbacks of the request. Tests that need an onFinished of their own set it
  // after watch and call bump themselves, so the tally still counts those requests.
  void watch(const std::shared_ptr<Request>& r) {
    r->setOnFinished([this](Request&) { bump(true, 0); });
    r->setOnFailed([this](Request& req) { bump(false, req.error().code); });
  }
  void bump(bool ok, int code) {
    std::lock_guard lock(mutex);  // notify under the lock: the test may destroy us once it sees the count
    (ok ? finished : failed)++;
    if (!ok) errors.push_back(code);
    cv.notify_all();
  }
  // Returns true once at least total callbacks have arrived, or false after the given seconds. The
  // predicate form rides out spurious wakeups, and a count that is already reached returns at
  // once.
  bool waitFor(int total, double seconds = 10) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return finished + failed >= total; });
  }
};

class HttpClientTest : public ::testing::Test {
 protected:
  // The server starts before the mapping because the map needs its address. Clearing first drops
  // mappings left by an earlier test. Local-only makes every unmapped name fail, as
  // LocalOnlyRefusesHostsThatAreNotMapped relies on.
  void SetUp() override {
    ASSERT_TRUE(server.start());
    HostMap::shared().clear();
    HostMap::shared().map("api.kalimora.test", 0, server.address());
    HostMap::shared().setLocalOnly(true);
    server.route("GET", "/hello", Reply{200, R"({"status":0})", "application/json", {{"X-Reply", "yes"}}});
  }
  // Shuts the client down first, so a request a test left running ends before the fixture's server
  // and host map go.
  void TearDown() override {
    client->shutdown();
    HostMap::shared().clear();
  }
  // perform's result is ignored here. Tests read failed(), status() and error() on the returned
  // request instead.
  std::shared_ptr<Request> run(std::shared_ptr<Request> r) {
    client->perform(r);
    return r;
  }

  FixtureServer server;
  // Each test gets its own client from create() rather than shared(), so cookies, CA files and
  // shutdown stay inside that test.
  std::shared_ptr<HttpClient> client = HttpClient::create();
};

// The connection goes to the mapped address, yet Host still carries the original name. The header
// list pins exactly three headers in this order, so a new default header breaks the test. A
// repeated query key keeps its order and both of its values.
TEST_F(HttpClientTest, MappedHostKeepsItsNameOnTheWire) {
  auto r = run(Request::create("http://api.kalimora.test/hello?b=2&a=1&b=3"));
  ASSERT_FALSE(r->failed()) << r->error().message;
  EXPECT_EQ(r->status(), 200);
  EXPECT_EQ(r->response().text(), R"({"status":0})");
  EXPECT_EQ(r->response().header("x-reply"), "yes");
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "GET");
  std::vector<std::string> names;
  for (const auto& h : seen.headers) names.push_back(h.first);
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Accept-Encoding", "Host"}));
  EXPECT_EQ(seen.header("Host"), "api.kalimora.test");
  EXPECT_EQ(seen.target, "/hello?b=2&a=1&b=3");
  EXPECT_EQ(seen.query, (kltest::Pairs{{"b", "2"}, {"a", "1"}, {"b", "3"}}));
}

// A 500 and an unrouted path both leave failed() false: failed() is about transport, not HTTP
// status. The fault then makes a routed path answer 500 too.
TEST_F(HttpClientTest, AnyHttpStatusCountsAsFinished) {
  server.route("GET", "/boom", Reply{500, "oops", "text/plain", {}});
  for (const char* path : {"/boom", "/missing"}) {
    auto r = run(Request::create(std::string("http://api.kalimora.test") + path));
    EXPECT_FALSE(r->failed()) << path;
  }
  server.fault("GET", "/hello", Fault{.status500 = true});
  EXPECT_EQ(run(Request::create("http://api.kalimora.test/hello"))->status(), 500);
}

// setField replaces the first "token" in place, so it stays first. Spaces become %20, not "+".
// "&", "=", "+" and "%" are percent-encoded, non-ASCII characters go as their UTF-8 bytes, and an
// empty value still sends "a=". A multipart type with no parts is swapped for the URL-encoded one.
TEST_F(HttpClientTest, UrlEncodedFieldsKeepTheirOrderAndEncoding) {
  server.route("POST", "/form", Reply{});
  auto r = Request::create("http://api.kalimora.test/form");
  r->setHeader("Content-Type", "multipart/form-data;");  // no parts: replaced by the URL-encoded type
  r->addField("token", "old");
  r->addField("z", "a b&c=d");
  r->addField("content", "你好 +%");
  r->addField("a", "");
  r->setField("token", "t0k");  // replaces in place
  EXPECT_EQ(r->method(), "POST");
  run(r);
  ASSERT_FALSE(r->failed()) << r->error().message;
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(seen.body, "token=t0k&z=a%20b%26c%3Dd&content=%E4%BD%A0%E5%A5%BD%20%2B%25&a=");
  EXPECT_EQ(seen.form, (kltest::Pairs{{"token", "t0k"}, {"z", "a b&c=d"}, {"content", "你好 +%"}, {"a", ""}}));
}

TEST_F(HttpClientTest, MultipartSendsFieldsThenPartsInOrder) {
  // Putting the process id in the directory name keeps parallel test processes from sharing files.
  auto dir = std::filesystem::temp_directory_path() / ("pf_net_mp_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The explicit length lets the string hold a NUL byte, which the C-string constructor would stop
  // at.
  std::string jpeg("\xFF\xD8\xFF\xE0 not really a picture \x00\x01\xFF", 27);
  // The file's base name becomes the part's file name, and the .jpg extension gives image/jpeg in
  // the expectations below.
  std::ofstream(dir / "1700000000.jpg", std::ios::binary) << jpeg;
  std::ofstream(dir / "clip.m4a", std::ios::binary) << "voice";

  server.route("POST", "/upload", Reply{200, "ok", "text/plain", {}});
  auto r = Request::create("http://api.kalimora.test/upload");
  r->setHeader("Content-Type", "multipart/form-data;");
  r->addField("token", "t");
  r->addField("content", "");
  r->addFile("voice_file", (dir / "clip.m4a").string());
  r->addFile("photo_file", (dir / "1700000000.jpg").string());
  // A data part has no file behind it, so it arrives with the file name "file" and
  // application/octet-stream. The explicit length keeps the embedded NUL.
  r->addData("monitor", bytes(std::string("\x1f\x8b\x00zz", 5)));
  r->addField("late", "field");  // fields still go first
  run(r);
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(r->failed()) << r->error().message;

  auto seen = server.requests().at(0);
  // rfind with position 0 only matches at the start, so this checks that the header begins with
  // the boundary prefix.
  EXPECT_EQ(seen.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u) << seen.header("Content-Type");
  // Six parts: the three fields in the order they were added, then the file and data parts in the
  // order they were added.
  ASSERT_EQ(seen.parts.size(), 6u);
  struct Want {
    const char *name, *file, *type;
    std::string data;
  } want[] = {
      {"token", "", "", "t"},
      {"content", "", "", ""},
      {"late", "", "", "field"},
      {"voice_file", "clip.m4a", "audio/mp4", "voice"},
      {"photo_file", "1700000000.jpg", "image/jpeg", jpeg},
      {"monitor", "file", "application/octet-stream", std::string("\x1f\x8b\x00zz", 5)},
  };
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(seen.parts[i].name, want[i].name);
    EXPECT_EQ(seen.parts[i].fileName, want[i].file) << want[i].name;
    EXPECT_EQ(seen.parts[i].contentType, want[i].type) << want[i].name;
    EXPECT_EQ(seen.parts[i].data, want[i].data) << want[i].name;
  }
}

// An unreadable file part fails the request with kFileUnreadable before any connection is made.
// The server counts no request, and onFailed runs exactly once.
TEST_F(HttpClientTest, MissingFilePartFailsWithoutSending) {
  auto r = Request::create("http://api.kalimora.test/upload");
  r->addField("token", "t");
  r->addFile("photo_file", "/nonexistent/dir/pic.jpg");
  Tally tally;
  tally.watch(r);
  run(r);
  EXPECT_EQ(r->error().code, kFileUnreadable);
  EXPECT_EQ(tally.failed, 1);
  EXPECT_EQ(server.requestCount(), 0u);
}

// Header names compare without case, so "x-token" replaces "X-Token" and the server sees only "2".
// The route echoes the raw body behind "echo:".
TEST_F(HttpClientTest, RawBodyMethodAndHeaders) {
  server.route("PUT", "/raw", [](const kltest::RecordedRequest& req) {
    return Reply{201, "echo:" + req.body, "application/octet-stream", {}};
  });
  auto r = Request::create("http://api.kalimora.test/raw");
  r->setMethod("PUT");
  r->setBody(bytes("{\"a\":1}"));
  r->setHeader("X-Token", "1");
  r->setHeader("x-token", "2");  // same header, replaced
  run(r);
  EXPECT_EQ(r->status(), 201);
  EXPECT_EQ(r->response().text(), "echo:{\"a\":1}");
  EXPECT_EQ(server.requests().at(0).header("X-Token"), "2");
}

TEST_F(HttpClientTest, RepliesOfEveryShapeArriveWhole) {
  // Every 97th byte becomes a letter, so a lost or reordered piece changes the text and not only
  // its length. For example, i=0 gives 'a' and i=97 gives 'a'+19, which is 't'.
  std::string big(5000, 'x');
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
  server.route("GET", "/body", Reply{200, big, "application/json", {}});
  struct Case {
    const char* name;
    Fault fault;
  } cases[] = {{"plain", {}}, {"gzip", {.gzip = true}}, {"chunked", {.chunked = true}},
               {"gzip+chunked", {.gzip = true, .chunked = true}}};
  for (const auto& c : cases) {
    server.fault("GET", "/body", c.fault);
    auto r = run(Request::create("http://api.kalimora.test/body"));
    ASSERT_FALSE(r->failed()) << c.name << ": " << r->error().message;
    EXPECT_EQ(r->response().text(), big) << c.name;
    // What came over the wire: compressed and chunked only when asked for.
    EXPECT_EQ(r->response().header("Content-Encoding"), c.fault.gzip ? "gzip" : "") << c.name;
    EXPECT_EQ(r->response().header("Transfer-Encoding"), c.fault.chunked ? "chunked" : "") << c.name;
  }
}

TEST_F(HttpClientTest, BrokenRepliesFailWithTheirCodes) {
  server.route("GET", "/body", Reply{200, std::string(4000, 'y'), "application/octet-stream", {}});
  // A dropped connection and a truncated body both map to kConnectionFailed, and neither leaves a
  // partial body in responseData.
  for (Fault f : {Fault{.drop = true}, Fault{.truncate = true}}) {
    server.fault("GET", "/body", f);
    auto r = run(Request::create("http://api.kalimora.test/body"));
    EXPECT_EQ(r->error().code, kConnectionFailed) << r->error().message;
    EXPECT_TRUE(r->responseData().empty());
  }
  // A gzip Content-Encoding over plain text cannot be decoded, so the request fails with kBadReply
  // rather than a connection error.
  server.route("GET", "/badzip", Reply{200, "not gzip at all", "text/plain", {{"Content-Encoding", "gzip"}}});
  EXPECT_EQ(run(Request::create("http://api.kalimora.test/badzip"))->error().code, kBadReply);
  // Starting and then stopping a second server yields a URL whose port no longer listens, so the
  // connection is refused.
  FixtureServer closed;  // a port nobody listens on any more
  ASSERT_TRUE(closed.start());
  std::string url = closed.url("/x");
  closed.stop();
  EXPECT_EQ(run(Request::create(url))->error().code, kConnectionFailed);
}

// setTimeout is an idle limit. With 0.3 s and no bytes for 30 s, the request ends with kTimedOut
// long before the reply.
TEST_F(HttpClientTest, TimeOutCountsFromTheLastProgress) {
  server.route("GET", "/slow", Reply{200, "late", "text/plain", {}});
  server.fault("GET", "/slow", Fault{.delay = 30});
  auto r = Request::create("http://api.kalimora.test/slow");
  r->setTimeout(0.3);
  run(r);
  EXPECT_EQ(r->error().code, kTimedOut);

  // A reply that keeps moving may take longer than the time-out in all.
  server.route("GET", "/trickle", Reply{200, std::string(56, 't'), "text/plain", {}});
  // Eight pieces, 1.75 s in all; each gap is a sixth of the time-out, so a loaded machine's
  // scheduling cannot stretch one past it.
  server.fault("GET", "/trickle", Fault{.chunked = true, .pace = 0.25});
  auto trickle = Request::create("http://api.kalimora.test/trickle");
  // The 1.5 s limit is below the 1.75 s total but six times the 0.25 s gap, so the request passes
  // only because the limit restarts with each piece.
  trickle->setTimeout(1.5);
  run(trickle);
  EXPECT_FALSE(trickle->failed()) << trickle->error().message;
  EXPECT_EQ(trickle->response().text(), std::string(56, 't'));
}

// A POST that gets a 302 is followed as a GET, and response().url reports where it ended. The
// self-redirecting /loop runs into the redirect limit and gives kTooManyRedirects.
TEST_F(HttpClientTest, RedirectsAsLibcurlFollowsThem) {
  server.route("POST", "/old", Reply{302, "", "text/plain", {{"Location", "/new"}}});
  server.route("GET", "/new", Reply{200, "moved here", "text/plain", {}});
  server.route("GET", "/loop", Reply{302, "", "text/plain", {{"Location", "/loop"}}});
  auto r = Request::create("http://api.kalimora.test/old");
  r->addField("k", "v");
  run(r);
  EXPECT_EQ(r->status(), 200);
  EXPECT_EQ(r->response().text(), "moved here");
  EXPECT_EQ(r->response().url, "http://api.kalimora.test/new");
  // at(1) is the second request the server recorded, the one made after following the redirect.
  EXPECT_EQ(server.requests().at(1).method, "GET");  // a 302 turns a POST into a GET
  EXPECT_EQ(run(Request::create("http://api.kalimora.test/loop"))->error().code, kTooManyRedirects);
}

TEST_F(HttpClientTest, ReplyBodiesStopAtTheirLimitAfterDecoding) {
  // A gzip bomb: well under a megabyte on the wire, more than the default limit inflated.
  server.route("GET", "/bomb", Reply{200, "", "application/json", {}});
  // Inflates to one byte past the default limit. The limit counts decoded bytes, so the reply is
  // refused with no partial data, even though it is small on the wire.
  server.fault("GET", "/bomb", Fault{.gzipBomb = kDefaultMaxBodyBytes + 1});
  auto bomb = run(Request::create("http://api.kalimora.test/bomb"));
  EXPECT_EQ(bomb->error().code, kReplyTooLarge) << bomb->error().message;
  EXPECT_TRUE(bomb->responseData().empty());

  // A huge list, compressed: whole under the default limit, refused under a tighter one.
  std::string list = FixtureServer::jsonArray(200000, R"({"id":1})");
  // 200000 items of 8 characters, 199999 commas and 2 brackets make 1,800,001 bytes, which is
  // 200000 × 9 + 1.
  ASSERT_EQ(list.size(), 200000u * 9 + 1);
  server.route("GET", "/list", Reply{200, list, "application/json", {}});
  server.fault("GET", "/list", Fault{.gzip = true});
  EXPECT_EQ(run(Request::create("http://api.kalimora.test/list"))->response().text(), list);
  auto tight = Request::create("http://api.kalimora.test/list");
  // 1 << 20 is 1,048,576 bytes, below the 1,800,001 decoded bytes, so the request is refused even
  // though the gzip stream is far smaller.
  tight->setMaxBodyBytes(1 << 20);
  EXPECT_EQ(run(tight)->error().code, kReplyTooLarge);

  server.route("GET", "/body", Reply{200, std::string(1000, 'b'), "text/plain", {}});
  struct Case {
    const char* name;
    Fault fault;
    std::size_t limit;
    bool passes;
  } cases[] = {
      {"plain at the limit", {}, 1000, true},
      {"plain one over", {}, 999, false},
      {"gzip at the limit", {.gzip = true}, 1000, true},
      {"gzip one over (small on the wire)", {.gzip = true}, 999, false},
      {"chunked one over", {.chunked = true}, 999, false},
  };
  // The limit is inclusive: a 1000-byte body passes a limit of 1000 and fails at 999, whether it
  // arrives plain, gzip or chunked.
  for (const auto& c : cases) {
    server.fault("GET", "/body", c.fault);
    auto r = Request::create("http://api.kalimora.test/body");
    r->setMaxBodyBytes(c.limit);
    run(r);
    if (c.passes) {
      EXPECT_FALSE(r->failed()) << c.name << ": " << r->error().message;
      EXPECT_EQ(r->responseData().size(), 1000u) << c.name;
    } else {
      EXPECT_EQ(r->error().code, kReplyTooLarge) << c.name;
      // The error message must name the limit that was exceeded, here 999.
      EXPECT_NE(r->error().message.find("999"), std::string::npos) << r->error().message;
    }
  }
}

// setMaxDuration caps the whole transfer however steadily bytes move. With 0.5 s against a reply
// that takes 5 s, it ends with kTimedOut. The 4 s bound leaves room for a slow machine while
// staying below the full 5 s.
TEST_F(HttpClientTest, ATrickleEndsAtTheRequestsLongestDuration) {
  server.route("GET", "/trickle", Reply{200, std::string(100, 't'), "text/plain", {}});
  server.fault("GET", "/trickle", Fault{.trickle = 0.05});  // a byte each 50 ms: 5 s in all
  auto r = Request::create("http://api.kalimora.test/trickle");
  r->setTimeout(1);  // never reached: a byte moves every 50 ms
  r->setMaxDuration(0.5);
  auto started = std::chrono::steady_clock::now();
  run(r);
  EXPECT_EQ(r->error().code, kTimedOut) << r->error().message;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_GT(kDefaultMaxDuration, 0);  // on unless a request turns it off

  // Under the default limits, a short trickle of 3 bytes still arrives whole.
  server.route("GET", "/short", Reply{200, "abc", "text/plain", {}});
  server.fault("GET", "/short", Fault{.trickle = 0.05});
  auto whole = run(Request::create("http://api.kalimora.test/short"));
  EXPECT_EQ(whole->response().text(), "abc") << whole->error().message;
}

// A redirect to another host is refused with kRedirectRefused when the request carries a body,
// before the other host sees anything. This holds for 302 too, which would have turned the POST
// into a GET. The same host passes even with its name in other case, and a request without a body
// may go to another host.
TEST_F(HttpClientTest, ABodyNeverFollowsARedirectToAnotherHost) {
  FixtureServer other;
  ASSERT_TRUE(other.start());
  HostMap::shared().map("other.kalimora.test", 0, other.address());
  other.route("*", "/steal", Reply{200, "got it", "text/plain", {}});
  server.route("POST", "/login", Reply{200, "welcome", "text/plain", {}});
  server.route("GET", "/page", Reply{200, "page", "text/plain", {}});
  struct Case {
    const char* name;
    std::string location;
    int status;
    bool withBody;
    bool refused;
  } cases[] = {
      {"307 form to another host", "http://other.kalimora.test/steal", 307, true, true},
      {"302 form to another host", "http://other.kalimora.test/steal", 302, true, true},
      {"308 raw body to another host", "http://other.kalimora.test/steal", 308, true, true},
      {"307 form, same host", "/login", 307, true, false},
      {"302 form, same host name in other case", "http://API.kalimora.test/page", 302, true, false},
      {"GET to another host", "http://other.kalimora.test/steal", 302, false, false},
  };
  for (const auto& c : cases) {
    // Clearing both recorders makes each case's request counts its own.
    server.clearRequests();
    other.clearRequests();
    // The fault makes /go answer with the case's redirect, and the route gives /go a reply for
    // that fault to apply to.
    server.fault("*", "/go", Fault{.redirectTo = c.location, .redirectStatus = c.status});
    server.route("*", "/go", Reply{200, "", "text/plain", {}});
    auto r = Request::create("http://api.kalimora.test/go");
    if (c.withBody) r->addField("token", "secret");
    run(r);
    if (c.refused) {
      EXPECT_EQ(r->error().code, kRedirectRefused) << c.name << ": " << r->error().message;
      EXPECT_EQ(other.requestCount(), 0u) << c.name;
    } else {
      EXPECT_FALSE(r->failed()) << c.name << ": " << r->error().message;
      EXPECT_EQ(r->status(), 200) << c.name;
    }
  }
  // A 307 on the same host carries the form as before.
  server.clearRequests();
  server.fault("*", "/go", Fault{.redirectTo = "/login", .redirectStatus = 307});
  auto r = Request::create("http://api.kalimora.test/go");
  r->addField("token", "secret");
  run(r);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests().at(1).formValue("token"), "secret");
  EXPECT_EQ(r->response().text(), "welcome");
}

TEST_F(HttpClientTest, SharedCookieStorageSetsASessionCookieAndDeletesAll) {
  HostMap::shared().map("www.kalimora.test", 0, server.address());
  server.route("GET", "/page", Reply{200, "", "text/plain", {}});
  ASSERT_TRUE(client->setCookie({"ZQUSS", "z-1", ".kalimora.test", "/"}));
  run(Request::create("http://api.kalimora.test/page"));
  run(Request::create("http://www.kalimora.test/page"));
  auto cookies = client->cookies();
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name, "ZQUSS");
  EXPECT_EQ(cookies[0].value, "z-1");
  EXPECT_EQ(cookies[0].domain, ".kalimora.test");

  // Bad cookies are refused, never half stored.
  for (const Cookie& bad : {Cookie{"", "v", ".kalimora.test", "/"}, Cookie{"A", "v;x=1", ".kalimora.test", "/"},
                            Cookie{"A", "v", "", "/"}, Cookie{"A", "v", ".kalimora.test", ""},
                            Cookie{"A", "line\nbreak", ".kalimora.test", "/"}})
    EXPECT_FALSE(client->setCookie(bad)) << bad.name << "=" << bad.value;
  EXPECT_EQ(client->cookies().size(), 1u);

  // After deleteAllCookies, the next request carries no Cookie header and cookies() comes back
  // empty.
  client->deleteAllCookies();
  run(Request::create("http://api.kalimora.test/page"));
  EXPECT_TRUE(client->cookies().empty());
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].header("Cookie"), "ZQUSS=z-1");
  EXPECT_EQ(seen[1].header("Cookie"), "ZQUSS=z-1") << "the dotted domain covers every host under it";
  EXPECT_EQ(seen[2].header("Cookie"), "");
}

// A cookie set by the server is stored and sent back, and setUseCookies(false) leaves it off. The
// fixture keeps connections alive, so the remote port shows whether the client reused a
// connection.
TEST_F(HttpClientTest, CookiesAndKeepAliveFollowTheirSwitches) {
  FixtureServer reuse;
  reuse.keepAlive(true);
  ASSERT_TRUE(reuse.start());
  HostMap::shared().map("keep.kalimora.test", 0, reuse.address());
  reuse.route("GET", "/set", Reply{200, "", "text/plain", {{"Set-Cookie", "sid=abc; Path=/"}}});
  reuse.route("GET", "/get", Reply{200, "", "text/plain", {}});

  run(Request::create("http://keep.kalimora.test/set"));
  auto plain = run(Request::create("http://keep.kalimora.test/get"));
  auto noCookies = Request::create("http://keep.kalimora.test/get");
  noCookies->setUseCookies(false);
  run(noCookies);
  auto seen = reuse.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].header("Cookie"), "sid=abc");
  EXPECT_EQ(seen[2].header("Cookie"), "");
  // remotePort is the client's source port as the server saw it, so equal ports mean one TCP
  // connection served both requests.
  EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);  // one connection, kept alive

  auto closing = Request::create("http://keep.kalimora.test/get");
  closing->setKeepAlive(false);
  run(closing);
  auto after = run(Request::create("http://keep.kalimora.test/get"));
  seen = reuse.requests();
  ASSERT_EQ(seen.size(), 5u);
  // Indices 3 and 4 are the no-keep-alive request and the one after it. Different ports show the
  // connection was not reused.
  EXPECT_NE(seen[3].remotePort, seen[4].remotePort);  // not reused after a no-keep-alive request
}

// Under local-only, an unmapped name fails with kHostNotFound. That includes a redirect target, so
// the server records only /away. The exact message is pinned. A non-HTTP scheme and text that is
// not a URL both give kBadUrl.
TEST_F(HttpClientTest, LocalOnlyRefusesHostsThatAreNotMapped) {
  auto r = run(Request::create("http://unmapped.kalimora.test/hello"));
  EXPECT_EQ(r->error().code, kHostNotFound);
  // Not even looked up when a redirect leads there.
  server.route("GET", "/away", Reply{302, "", "text/plain", {{"Location", "http://unmapped.kalimora.test/x"}}});
  auto away = run(Request::create("http://api.kalimora.test/away"));
  EXPECT_EQ(away->error().code, kHostNotFound);
  EXPECT_EQ(away->error().message, "host not mapped to this machine: unmapped.kalimora.test");
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(run(Request::create("ftp://api.kalimora.test/x"))->error().code, kBadUrl);
  EXPECT_EQ(run(Request::create("not a url"))->error().code, kBadUrl);
}

TEST_F(HttpClientTest, ProxySettingsOfTheEnvironmentDoNotBypassTheHostMap) {
  const char* names[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  // These variables point at another address. A request that honoured them would not reach the
  // fixture, so a 200 with exactly one recorded request shows the host map wins. They are unset at
  // once so later tests are unaffected.
  for (const char* name : names) ::setenv(name, "http://127.0.0.1:9", 1);
  auto r = run(Request::create("http://api.kalimora.test/hello"));
  for (const char* name : names) ::unsetenv(name);
  EXPECT_EQ(r->status(), 200) << r->error().message;
  EXPECT_EQ(server.requestCount(), 1u);
}

// cancel() and cancelSilently() both end the request with kCancelled. Only cancel() runs onFailed,
// and neither runs onFinished. A second cancel after the end adds no callback.
TEST_F(HttpClientTest, CancelWithNoticeAndSilently) {
  server.route("GET", "/slow", Reply{200, "late", "text/plain", {}});
  server.fault("GET", "/slow", Fault{.delay = 30});
  for (bool silent : {false, true}) {
    server.clearRequests();
    auto r = Request::create("http://api.kalimora.test/slow");
    Tally tally;
    tally.watch(r);
    ASSERT_TRUE(client->start(r));
    // Waiting for the server to record the request makes the cancel hit a running transfer rather
    // than one that has not begun.
    ASSERT_TRUE(server.waitForRequests(1));  // it is running
    silent ? r->cancelSilently() : r->cancel();
    ASSERT_TRUE(r->waitUntilDone(5));
    EXPECT_EQ(r->error().code, kCancelled);
    EXPECT_EQ(tally.failed, silent ? 0 : 1);
    EXPECT_EQ(tally.finished, 0);
    r->cancel();  // a second cancel changes nothing
    EXPECT_EQ(tally.failed, silent ? 0 : 1);
  }
}

// A request cancelled before start still gets its failure callback, with kCancelled, once started.
// The callback arrives on the network thread, hence waitFor, and nothing reaches the server.
TEST_F(HttpClientTest, CancelBeforeStartFailsAtStart) {
  auto r = Request::create("http://api.kalimora.test/hello");
  Tally tally;
  tally.watch(r);
  r->cancel();
  client->start(r);
  ASSERT_TRUE(tally.waitFor(1));
  EXPECT_EQ(tally.errors, std::vector<int>{kCancelled});
  EXPECT_EQ(server.requestCount(), 0u);
}

// add() only queues; start() releases the requests, at most three at a time. Each finished
// callback samples runningCount and keeps the highest value seen.
TEST_F(HttpClientTest, QueueWaitsForStartAndHoldsItsLimit) {
  server.route("GET", "/work", Reply{200, "done", "text/plain", {}});
  server.fault("GET", "/work", Fault{.delay = 0.05});
  auto queue = RequestQueue::create(client);
  queue->setMaxConcurrent(3);
  Tally tally;
  std::atomic<std::size_t> mostRunning{0};
  std::vector<std::shared_ptr<Request>> all;
  for (int i = 0; i < 12; ++i) {
    auto r = Request::create("http://api.kalimora.test/work?n=" + std::to_string(i));
    all.push_back(r);
    tally.watch(r);
    r->setOnFinished([&, q = queue.get()](Request&) {
      std::size_t now = q->runningCount();
      std::size_t seen = mostRunning.load();
      // On failure, compare_exchange_weak reloads seen, so the loop stops once mostRunning is at
      // least now. For example, seen 2 and now 3 store 3; if another callback stored 3 first, seen
      // becomes 3 and the loop ends.
      while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {}
      tally.bump(true, 0);
    });
    ASSERT_TRUE(queue->add(r));
    EXPECT_FALSE(queue->add(r));  // once only
  }
  EXPECT_EQ(queue->operationCount(), 12u);
  EXPECT_EQ(queue->runningCount(), 0u);  // nothing runs before start()
  EXPECT_EQ(server.requestCount(), 0u);
  queue->start();
  ASSERT_TRUE(tally.waitFor(12));
  EXPECT_EQ(tally.finished, 12);
  EXPECT_LE(mostRunning.load(), 3u);
  EXPECT_LE(server.maxInFlight(), 3);
  // With each reply delayed 50 ms, at least two requests in flight at once shows the queue really
  // runs them in parallel.
  EXPECT_GE(server.maxInFlight(), 2);
  auto seen = server.requests();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[i].queryValue("n").size(), 1u);  // the first ones went first
  for (auto& r : all) EXPECT_TRUE(r->waitUntilDone(5));
  // A request leaves the queue once it is done, so the count falls back to zero.
  EXPECT_EQ(queue->operationCount(), 0u);

  // Added to a started queue, a request runs at once.
  auto late = Request::create("http://api.kalimora.test/hello");
  queue->add(late);
  EXPECT_TRUE(late->waitUntilDone(5));
  EXPECT_EQ(late->status(), 200);
}

// With two slots, /slow and /bad run first and both /hello requests wait. With cancelAllOnFailure
// on, the failure of /bad cancels the held /slow and the waiting ones; with it off, they all
// finish with error code 0.
TEST_F(HttpClientTest, FailureCancelsTheRestOnlyWhenAsked) {
  server.route("GET", "/bad", Reply{200, "x", "text/plain", {}});
  server.fault("GET", "/bad", Fault{.drop = true});
  for (bool cancelRest : {true, false}) {
    // /slow is held until /bad has failed: the failure always comes first, whatever the load.
    ReplyGate gate;
    server.route("GET", "/slow", gate.holding(Reply{200, "late", "text/plain", {}}));
    auto queue = RequestQueue::create(client);
    queue->setMaxConcurrent(2);
    queue->setCancelAllOnFailure(cancelRest);
    Tally tally;
    std::vector<std::shared_ptr<Request>> all;
    for (const char* path : {"/slow", "/bad", "/hello", "/hello"}) {
      auto r = Request::create(std::string("http://api.kalimora.test") + path);
      tally.watch(r);
      queue->add(r);
      all.push_back(r);
    }
    queue->start();
    ASSERT_TRUE(all[1]->waitUntilDone(30));
    // The gate opens only after /bad is done, so /slow cannot finish before the failure is seen.
    gate.open();
    ASSERT_TRUE(tally.waitFor(4, 30));
    EXPECT_EQ(all[1]->error().code, kConnectionFailed);
    for (int i : {0, 2, 3}) EXPECT_EQ(all[i]->error().code, cancelRest ? kCancelled : 0) << i;
    EXPECT_EQ(tally.finished + tally.failed, 4);
  }
}

// With one slot, all[0] runs and the others wait. Cancelling waiting requests drops them from the
// queue, and cancelling the running one starts all[1]. After that, operations() holds only all[1],
// which cancelAll ends with notice.
TEST_F(HttpClientTest, CancellingWaitingRequestsOfAQueue) {
  server.route("GET", "/slow", Reply{200, "late", "text/plain", {}});
  server.fault("GET", "/slow", Fault{.delay = 30});
  auto queue = RequestQueue::create(client);
  queue->setMaxConcurrent(1);
  queue->setCancelAllOnFailure(false);
  Tally tally;
  std::vector<std::shared_ptr<Request>> all;
  for (int i = 0; i < 4; ++i) {
    auto r = Request::create("http://api.kalimora.test/slow");
    tally.watch(r);
    queue->add(r);
    all.push_back(r);
  }
  queue->start();
  ASSERT_TRUE(server.waitForRequests(1));
  all[2]->cancelSilently();  // waiting
  all[3]->cancel();          // waiting
  all[0]->cancelSilently();  // running: the next one starts
  ASSERT_TRUE(server.waitForRequests(2));
  EXPECT_EQ(queue->operations(), std::vector<std::shared_ptr<Request>>{all[1]});
  queue->cancelAll();
  ASSERT_TRUE(tally.waitFor(2));
  for (auto& r : all) EXPECT_TRUE(r->waitUntilDone(5));
  EXPECT_EQ(tally.finished, 0);
  EXPECT_EQ(tally.failed, 2);  // all[3] and all[1], with notice
  // Only all[0] and all[1] ever reached the server. The cancelled waiting requests never sent
  // anything.
  EXPECT_EQ(server.requestCount(), 2u);
}

// 1000 requests spread over four started queues. Each reply echoes the field i, so every callback
// can check it got its own body and counts how often it ran. Exactly one call per index shows that
// no request is answered twice or lost.
TEST_F(HttpClientTest, AThousandRequestsThroughQueuesOfFourAnswerOnceEach) {
  constexpr int kCount = 1000;
  server.route("POST", "/many", [](const kltest::RecordedRequest& req) {
    return Reply{200, req.formValue("i"), "text/plain", {}};
  });
  std::vector<std::shared_ptr<RequestQueue>> queues;
  for (int q = 0; q < 4; ++q) {
    queues.push_back(RequestQueue::create(client));
    queues.back()->setCancelAllOnFailure(false);
    queues.back()->start();
  }
  // Atomics cannot be copied, so the vector is sized at construction. Its elements are
  // value-initialized to zero.
  std::vector<std::atomic<int>> calls(kCount);
  std::atomic<int> wrongBodies{0};
  Tally tally;
  for (int i = 0; i < kCount; ++i) {
    auto r = Request::create("http://api.kalimora.test/many");
    r->addField("i", std::to_string(i));
    r->setOnFinished([&, i](Request& req) {
      if (req.response().text() != std::to_string(i)) ++wrongBodies;
      ++calls[i];
      tally.bump(true, 0);
    });
    r->setOnFailed([&, i](Request& req) {
      ++calls[i];
      tally.bump(false, req.error().code);
    });
    queues[i % 4]->add(r);
  }
  ASSERT_TRUE(tally.waitFor(kCount, 60));
  EXPECT_EQ(tally.finished, kCount);
  EXPECT_EQ(wrongBodies.load(), 0);
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(calls[i].load(), 1) << i;
  // The four queues together may never have had more than 16 requests at the server at once.
  EXPECT_LE(server.maxInFlight(), 16);
  EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(kCount));
}

// Shutting down while one request runs and two wait ends all three with no callback. A start
// afterwards returns false and leaves the request done at once.
TEST_F(HttpClientTest, ShutdownEndsEverythingSilentlyAndPromptly) {
  server.route("GET", "/slow", Reply{200, "late", "text/plain", {}});
  server.fault("GET", "/slow", Fault{.delay = 30});
  auto queue = RequestQueue::create(client);
  queue->setMaxConcurrent(1);
  queue->start();
  Tally tally;
  std::vector<std::shared_ptr<Request>> all;
  for (int i = 0; i < 3; ++i) {
    all.push_back(Request::create("http://api.kalimora.test/slow"));
    tally.watch(all.back());
    queue->add(all.back());
  }
  ASSERT_TRUE(server.waitForRequests(1));
  client->shutdown();
  for (auto& r : all) EXPECT_TRUE(r->waitUntilDone(5));
  EXPECT_EQ(tally.finished + tally.failed, 0);
  auto after = Request::create("http://api.kalimora.test/hello");
  EXPECT_FALSE(client->start(after));
  EXPECT_TRUE(after->isDone());
}

// Callbacks run on the network thread, not the test's thread, and may start further requests from
// inside.
TEST_F(HttpClientTest, CallbacksRunOnTheNetworkThreadAndMayStartMore) {
  std::thread::id callbackThread;
  bool onNetworkThread = false;
  auto second = Request::create("http://api.kalimora.test/hello");
  auto first = Request::create("http://api.kalimora.test/hello");
  first->setOnFinished([&](Request&) {
    callbackThread = std::this_thread::get_id();
    onNetworkThread = client->isNetworkThread();
    // The callback calls start, not perform: perform must not run on the network thread.
    client->start(second);  // from inside a callback
  });
  run(first);
  EXPECT_TRUE(second->waitUntilDone(5));
  EXPECT_TRUE(onNetworkThread);
  EXPECT_NE(callbackThread, std::this_thread::get_id());
  EXPECT_EQ(second->status(), 200);
}

// ---- TLS: verification stays on; a local server with its own CA.

class TlsTest : public ::testing::Test {
 protected:
  // Builds a CA and a server certificate for secure.kalimora.test, with the name in subjectAltName
  // through san.ext. Both are valid for two days and live in a per-process temp directory. openssl
  // output is silenced; a nonzero exit fails the setup.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("pf_net_tls_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string d = dir.string();
    std::ofstream(dir / "san.ext") << "subjectAltName=DNS:secure.kalimora.test\n";
    std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    std::string cmds =
        "cd '" + d + "' && openssl req -x509" + key + "-keyout ca.key -out ca.pem -days 2 -subj /CN=KalimoraTestCA" +
        " && openssl req" + key + "-keyout srv.key -out srv.csr -subj /CN=secure.kalimora.test" +
        " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2"
        " -extfile san.ext";
    ASSERT_EQ(std::system(("(" + cmds + ") >/dev/null 2>&1").c_str()), 0) << "openssl failed";
    ASSERT_TRUE(server.startTls((dir / "srv.pem").string(), (dir / "srv.key").string()));
    server.route("GET", "/ping", Reply{200, "pong", "text/plain", {}});
    HostMap::shared().clear();
    HostMap::shared().setLocalOnly(true);
    HostMap::shared().map("secure.kalimora.test", 0, server.address());
    // The second name reaches the same server, so the connection succeeds but the certificate does
    // not cover that name.
    HostMap::shared().map("other.kalimora.test", 0, server.address());
  }
  void TearDown() override {
    server.stop();
    HostMap::shared().clear();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  FixtureServer server;
};

// With the CA file, the good name gets "pong". The other name fails with kTlsFailed on a name
// mismatch, and a client trusting only the system's CAs fails with kTlsFailed on the unknown
// issuer. Only the good request ever reaches the server's HTTP layer.
TEST_F(TlsTest, TrustsItsCaAndRefusesAWrongCertificate) {
  auto client = HttpClient::create();
  client->setCaFile((dir / "ca.pem").string());
  auto good = Request::create("https://secure.kalimora.test/ping");
  client->perform(good);
  EXPECT_EQ(good->response().text(), "pong") << good->error().message;

  auto wrongName = Request::create("https://other.kalimora.test/ping");
  client->perform(wrongName);
  EXPECT_EQ(wrongName->error().code, kTlsFailed) << wrongName->error().message;

  auto untrusting = HttpClient::create();  // the system's CAs only
  auto unknownIssuer = Request::create("https://secure.kalimora.test/ping");
  untrusting->perform(unknownIssuer);
  EXPECT_EQ(unknownIssuer->error().code, kTlsFailed) << unknownIssuer->error().message;
  EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
}  // namespace pf::net
