#include "player/proto/HttpSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <netdb.h>

#include "platform/net/host_map.h"
#include "player/proto/NetConnection.h"
#include "player/proto/ProtoSettings.h"
#include "tests/support/raw_tcp_server.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace ovd::proto {
namespace {

using kltest::RawScript;
using kltest::RawStep;
using kltest::RawTcpServer;
using kltest::serve;

// Records every wait the client asks for, together with the connections made by then, and
// returns at once.
struct WaitLog {
  explicit WaitLog(const RawTcpServer* server = nullptr) : server_(server) {
    setWaitFunction([this](int ms) {
      std::lock_guard lock(mutex);
      waits.push_back({server_ ? server_->connections() : 0, ms});
    });
  }
  ~WaitLog() { setWaitFunction(nullptr); }
  // Total wait after each number of connections, in order.
  std::vector<std::pair<int, int>> grouped() {
    std::lock_guard lock(mutex);
    std::vector<std::pair<int, int>> out;
    for (auto [c, ms] : waits) {
      if (!out.empty() && out.back().first == c) {
        out.back().second += ms;
      } else {
        out.push_back({c, ms});
      }
    }
    return out;
  }
  std::mutex mutex;
  std::vector<std::pair<int, int>> waits;
  const RawTcpServer* server_;
};

std::string body(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return s;
}

std::string reply(const std::string& status, const std::string& headers, const std::string& content) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(content.size()) +
         "\r\n\r\n" + content;
}

std::string url(const RawTcpServer& s, const std::string& path = "/v.mp4") {
  return "http://127.0.0.1:" + std::to_string(s.port()) + path;
}

std::string readAll(HttpSource& src, const std::atomic<int>& abort, int chunk = 4096) {
  std::string out;
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(chunk));
  for (;;) {
    int n = src.read(buf.data(), chunk, abort);
    if (n <= 0) break;
    out.append(reinterpret_cast<char*>(buf.data()), static_cast<std::size_t>(n));
  }
  return out;
}

bool hasLine(const std::string& request, const std::string& line) {
  return request.find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST(HttpSource, RequestsCarryTheKitsHeadersAndRangeOnlyPastTheStart) {
  std::string data = body(5000);
  std::string ranged = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-4999/5000\r\n"
                       "Content-Length: 4000\r\n\r\n" + data.substr(1000);
  for (bool videoSite : {false, true}) {
    std::string whole = reply("200 OK", "Accept-Ranges: bytes\r\n", data);
    RawTcpServer server({serve(whole), serve(videoSite ? whole : ranged)});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src(url(server), videoSite);
    ASSERT_EQ(src.open(abort), 0);
    EXPECT_TRUE(src.seekable());
    EXPECT_EQ(src.fileSize(), 5000);
    std::int64_t at = src.seek(1000, SEEK_SET);
    auto reqs = server.requests();
    ASSERT_GE(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].rfind("GET /v.mp4 HTTP/1.1\r\n", 0), 0u);
    EXPECT_TRUE(hasLine(reqs[0], std::string("User-Agent: ") + kHttpUserAgent));
    EXPECT_TRUE(hasLine(reqs[0], "Accept: */*"));
    EXPECT_TRUE(hasLine(reqs[0], "Host: 127.0.0.1:" + std::to_string(server.port())));
    EXPECT_EQ(reqs[0].find("Range:"), std::string::npos) << "no Range at offset 0";
    if (!videoSite) {
      ASSERT_EQ(at, 1000);
      ASSERT_EQ(reqs.size(), 2u);
      EXPECT_TRUE(hasLine(reqs[1], "Range: bytes=1000-"));
      EXPECT_TRUE(readAll(src, abort) == data.substr(1000));
    } else {
      // The server is asked without a Range and answers from the start: the seek cannot land.
      EXPECT_EQ(at, -1);
      ASSERT_GE(reqs.size(), 2u);
      EXPECT_EQ(reqs[1].find("Range:"), std::string::npos);
    }
  }
}

TEST(HttpSource, AReplyWithoutRangeSupportIsAskedAgainAndIsNotSeekable) {
  std::string data = body(3000);
  RawTcpServer server({serve(reply("200 OK", "", data))});
  WaitLog waits;
  std::atomic<int> abort{0};
  HttpSource src(url(server), false);
  ASSERT_EQ(src.open(abort), 0);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].find("Range:"), std::string::npos);
  EXPECT_TRUE(hasLine(reqs[1], "Range: bytes=0-"));
  EXPECT_FALSE(src.seekable());
  EXPECT_EQ(src.seek(10, SEEK_SET), -1);
  EXPECT_TRUE(readAll(src, abort) == data);
}

// Open outcomes: the code the open returns, how many connections it took, and the waits
// between them.
TEST(HttpSource, OpenFailuresEndInTheirCodesAndOnlyServerFaultsAreRetried) {
  std::string ok = reply("200 OK", "Accept-Ranges: bytes\r\n", "abc");
  std::string refused403 = "HTTP/1.1 403 Forbidden\r\nDate: x\r\nUAS_VALIDATE_ERRCODE: 2\r\n"
                           "Content-Type: text/html\r\nServer: MULTI-MEDIA-FRONT\r\n\r\n";
  std::string front403 = "HTTP/1.1 403 Forbidden\r\nServer: MULTI-MEDIA-FRONT\r\n"
                         "UAS_VALIDATE_ERRCODE: 2\r\n\r\n";
  std::string plain403 = "HTTP/1.1 403 Forbidden\r\nServer: MULTI-MEDIA-FRONT\r\n\r\n";
  std::string s404 = reply("404 Not Found", "", "none");
  std::string s503 = reply("503 Busy", "", "");
  struct Case {
    const char* name;
    std::vector<RawScript> scripts;
    int result;
    int connections;
    std::vector<std::pair<int, int>> waits;  // (connections by then, total ms)
  };
  std::vector<Case> cases = {
      {"validation headers in order", {serve(front403)}, -512, 1, {}},
      {"validation headers anywhere", {serve(refused403)}, -512, 1, {}},
      {"403 without a validation code", {serve(plain403)}, AVERROR(EIO), 1, {}},
      {"404", {serve(s404)}, AVERROR(EIO), 1, {}},
      {"four 503s then 200", {serve(s503), serve(s503), serve(s503), serve(s503), serve(ok)}, 0, 5,
       {{2, 80}, {3, 160}, {4, 320}}},
      {"reset four times then 200",
       {{RawStep::reset()}, {RawStep::reset()}, {RawStep::reset()}, {RawStep::reset()}, serve(ok)}, 0, 5,
       {{2, 80}, {3, 160}, {4, 320}}},
      {"always 503", {serve(s503)}, AVERROR(EIO), 10,
       {{2, 80}, {3, 160}, {4, 320}, {5, 640}, {6, 1280}, {7, 2560}, {8, 5120}, {9, 10240}}},
  };
  for (auto& c : cases) {
    RawTcpServer server(c.scripts);
    WaitLog waits(&server);
    std::atomic<int> abort{0};
    HttpSource src(url(server), false);
    EXPECT_EQ(src.open(abort), c.result) << c.name;
    EXPECT_EQ(server.connections(), c.connections) << c.name;
    EXPECT_EQ(waits.grouped(), c.waits) << c.name;
  }
}

TEST(HttpSource, ARefusedConnectionIsRetriedWithDoublingWaits) {
  int port = RawTcpServer::closedPort();
  WaitLog waits;
  std::atomic<int> abort{0};
  HttpSource src("http://127.0.0.1:" + std::to_string(port) + "/v.mp4", false);
  EXPECT_EQ(src.open(abort), AVERROR(EIO));
  int total = 0;
  for (auto [c, ms] : waits.waits) total += ms;
  EXPECT_EQ(total, 80 + 160 + 320 + 640 + 1280 + 2560 + 5120 + 10240);
}

TEST(HttpSource, HostileRepliesFailCleanly) {
  std::string ok = reply("200 OK", "Accept-Ranges: bytes\r\n", "abc");
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"header line over 4096 bytes", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(5000, 'a') + "\r\n\r\n"},
      {"negative length", "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: -5\r\n\r\nabc"},
      {"huge length", "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 99999999999999999999\r\n\r\n"},
      {"long location", "HTTP/1.1 302 Found\r\nLocation: http://h/" + std::string(4090, 'b') + "\r\n\r\n"},
      {"garbage status", "SPDY nonsense\r\n\r\n"},
      {"endless header", "HTTP/1.1 200 OK\r\n" + [] {
         std::string s;
         for (int i = 0; i < 600; ++i) s += "X-A: b\r\n";
         return s;
       }() + "\r\n"},
  };
  for (auto& c : cases) {
    RawTcpServer server({serve(c.bytes)});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src(url(server), false);
    EXPECT_EQ(src.open(abort), AVERROR(EIO)) << c.name;
  }
}

// How a body ends: only a body without a length ends at the peer's close, and then only at an
// orderly one. The bytes that came before a failure are still handed on.
TEST(HttpSource, BodiesCutShortFailAndOnlyAnOrderlyCloseEndsAnUnsizedBody) {
  std::string part = body(300);
  std::string head = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n";
  struct Case {
    const char* name;
    RawScript script;
    int last;  // what the read after the partial bytes answers
  };
  std::vector<Case> cases = {
      {"close-delimited body, orderly close", serve(head + "\r\n" + part), 0},
      {"reset mid close-delimited body",
       {RawStep::read(), RawStep::send(head + "\r\n" + part), RawStep::reset()}, AVERROR(EIO)},
      {"close short of the Content-Length", serve(head + "Content-Length: 1000\r\n\r\n" + part), AVERROR(EIO)},
      {"close mid-chunk", serve(head + "Transfer-Encoding: chunked\r\n\r\n3e8\r\n" + part), AVERROR(EIO)},
  };
  for (auto& c : cases) {
    RawTcpServer server({c.script});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src(url(server), false);
    ASSERT_EQ(src.open(abort), 0) << c.name;
    // The whole reply, reset included, is on its way before the first read.
    ASSERT_TRUE(server.waitFinished(1, 10)) << c.name;
    std::string got;
    std::vector<std::uint8_t> buf(8192);
    int n = 0;
    for (int reads = 0; reads < 10; ++reads) {
      n = src.read(buf.data(), static_cast<int>(buf.size()), abort);
      if (n <= 0) break;
      got.append(reinterpret_cast<char*>(buf.data()), static_cast<std::size_t>(n));
    }
    EXPECT_TRUE(got == part) << c.name << ": " << got.size();
    EXPECT_EQ(n, c.last) << c.name;
  }
}

// Control bytes in a URL or a redirect would end the request line early and put headers of the
// server's choosing on the wire: such a request is refused and nothing of it is sent.
TEST(HttpSource, ControlBytesInAUrlOrRedirectNeverReachTheWire) {
  std::string ok = reply("200 OK", "Accept-Ranges: bytes\r\n", "abc");
  for (std::string bad : {std::string("/v.mp4\r\nX-Injected: yes"), std::string("/v.mp4\nX-Injected: yes"),
                          std::string("/v.mp4\0X-Injected: yes", 22), std::string("/v\r.mp4")}) {
    RawTcpServer server({serve(ok)});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src(url(server, bad), false);
    EXPECT_EQ(src.open(abort), AVERROR(EINVAL));
    EXPECT_EQ(server.connections(), 0) << "refused before any connection";
    EXPECT_TRUE(waits.waits.empty()) << "a bad request is not retried";
  }
  for (std::string location : {std::string("/next\rX-Injected: yes"), std::string("/next\0X-Injected: yes", 21)}) {
    RawTcpServer server({serve("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n")});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src(url(server), false);
    EXPECT_EQ(src.open(abort), AVERROR(EIO));
    for (const auto& r : server.requests()) {
      EXPECT_EQ(r.rfind("GET /v.mp4 HTTP/1.1\r\n", 0), 0u) << "only the first URL is asked for";
      EXPECT_EQ(r.find("X-Injected"), std::string::npos);
    }
  }
}

// A reply header that never ends (a silent server, or one that trickles a line now and then) fails
// at the deadline like any server fault, each retry with a deadline of its own.
TEST(HttpSource, AReplyHeaderThatNeverEndsFailsAtItsDeadline) {
  std::vector<RawStep> trickle = {RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\n")};
  for (int i = 0; i < 40; ++i) {
    trickle.push_back(RawStep::pause(30));
    trickle.push_back(RawStep::send("X-A: b\r\n"));
  }
  trickle.push_back(RawStep::silent());
  for (bool trickling : {false, true}) {
    RawScript script = trickling ? trickle
                                 : RawScript{RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\n"), RawStep::silent()};
    RawTcpServer server({script});
    WaitLog waits;
    // Every look at the clock moves it on 10 s: the 30 s deadline passes within a few polls.
    std::atomic<std::int64_t> clockUs{0};
    setClockFunction([&] { return clockUs += 10000000; });
    std::atomic<int> abort{0};
    HttpSource src(url(server), false);
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    int result = 1;
    std::thread opener([&] {
      int r = src.open(abort);
      std::lock_guard lock(mutex);
      result = r;
      done = true;
      cv.notify_all();
    });
    bool ended;
    {
      std::unique_lock lock(mutex);
      ended = cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    }
    abort = 1;
    opener.join();
    setClockFunction(nullptr);
    EXPECT_TRUE(ended) << (trickling ? "trickle" : "silent") << ": the open had to be stopped";
    EXPECT_EQ(result, AVERROR(EIO));
    EXPECT_EQ(server.connections(), 10) << "retried as a server fault";
  }
}

// getaddrinfo cannot be interrupted: a stop during a lookup that hangs returns at once and leaves
// the lookup to finish on its own.
TEST(HttpSource, AStopDuringAHangingNameLookupReturnsAtOnce) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false, released = false;
  };
  auto gate = std::make_shared<Gate>();
  setLookupFunction([gate](const char* host, const char* service, const addrinfo* hints, addrinfo** out) {
    std::unique_lock lock(gate->mutex);
    gate->entered = true;
    gate->cv.notify_all();
    gate->cv.wait(lock, [&] { return gate->released; });
    return getaddrinfo(host, service, hints, out);
  });
  auto& hosts = pf::net::HostMap::shared();
  ASSERT_TRUE(hosts.map("hang.example", 0, "localhost:" + std::to_string(RawTcpServer::closedPort())));
  WaitLog waits;
  std::atomic<int> abort{0};
  HttpSource src("http://hang.example/v.mp4", false);
  std::atomic<bool> done{false};
  int result = 1;
  std::thread opener([&] {
    result = src.open(abort);
    done = true;
    std::lock_guard lock(gate->mutex);
    gate->cv.notify_all();
  });
  bool entered, returned;
  {
    std::unique_lock lock(gate->mutex);
    entered = gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->entered; });
  }
  abort = 1;
  {
    std::unique_lock lock(gate->mutex);
    returned = gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return done.load(); });
    gate->released = true;
    gate->cv.notify_all();
  }
  opener.join();
  hosts.unmap("hang.example", 0);
  setLookupFunction(nullptr);
  EXPECT_TRUE(entered) << "the name went to the lookup";
  EXPECT_TRUE(returned) << "the stop waited for the resolver";
  EXPECT_EQ(result, AVERROR_EXIT);
}

TEST(HttpSource, ChunkedBodiesAreDecodedAndHostileChunkSizesFail) {
  std::string data = body(10000);
  std::string chunked = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nTransfer-Encoding: chunked\r\n\r\n";
  chunked += "1000\r\n" + data.substr(0, 4096) + "\r\n";
  chunked += "1710;ext=1\r\n" + data.substr(4096) + "\r\n0\r\n\r\n";
  {
    RawTcpServer server({serve(chunked)});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src(url(server), false);
    ASSERT_EQ(src.open(abort), 0);
    EXPECT_TRUE(readAll(src, abort, 3000) == data);
  }
  for (std::string size : {"-10", "fffffffffffffffff", "zz"}) {
    std::string bad = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nTransfer-Encoding: chunked\r\n\r\n" + size +
                      "\r\nabc\r\n0\r\n\r\n";
    RawTcpServer server({serve(bad)});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src(url(server), false);
    ASSERT_EQ(src.open(abort), 0);
    std::uint8_t buf[64];
    EXPECT_EQ(src.read(buf, sizeof buf, abort), AVERROR_INVALIDDATA) << size;
  }
}

TEST(HttpSource, RedirectsAreFollowedUpToEight) {
  std::string data = body(100);
  for (int hops : {1, 8, 9}) {
    std::vector<RawScript> scripts;
    for (int i = 0; i < hops; ++i) {
      // Relative and absolute locations; a list of two takes the first.
      std::string loc = i % 2 ? "/hop" + std::to_string(i + 1) + ",http://elsewhere.example/x"
                              : "/hop" + std::to_string(i + 1);
      scripts.push_back(serve("HTTP/1.1 302 Found\r\nLocation: " + loc + "\r\nContent-Length: 0\r\n\r\n"));
    }
    // Past eight hops the redirects go on for every retry.
    if (hops <= kHttpMaxRedirects) scripts.push_back(serve(reply("200 OK", "Accept-Ranges: bytes\r\n", data)));
    RawTcpServer server(scripts);
    WaitLog waits(&server);
    std::atomic<int> abort{0};
    HttpSource src(url(server), false);
    int r = src.open(abort);
    if (hops <= kHttpMaxRedirects) {
      ASSERT_EQ(r, 0) << hops;
      EXPECT_EQ(src.redirectLocation(), url(server, "/hop" + std::to_string(hops)));
      auto reqs = server.requests();
      EXPECT_EQ(reqs.back().rfind("GET /hop" + std::to_string(hops) + " HTTP/1.1", 0), 0u);
      EXPECT_TRUE(readAll(src, abort) == data);
    } else {
      EXPECT_EQ(r, AVERROR(EIO)) << "the ninth redirect fails";
    }
  }
}

TEST(HttpSource, SeeksWithinRecentDataAndBetweenTwoRegionsMakeNoNewRequest) {
  std::string data = body(200000);
  auto rangeReply = [&](std::size_t from) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
           std::to_string(data.size() - 1) + "/" + std::to_string(data.size()) + "\r\nContent-Length: " +
           std::to_string(data.size() - from) + "\r\n\r\n" + data.substr(from);
  };
  RawTcpServer server({serve(reply("200 OK", "Accept-Ranges: bytes\r\n", data)), serve(rangeReply(190000)),
                       serve(rangeReply(0))});
  WaitLog waits;
  std::atomic<int> abort{0};
  HttpSource src(url(server), false);
  ASSERT_EQ(src.open(abort), 0);
  std::vector<std::uint8_t> buf(20000);
  auto readExactly = [&](int n) {
    std::string out;
    while (static_cast<int>(out.size()) < n) {
      int got = src.read(buf.data(), n - static_cast<int>(out.size()), abort);
      if (got <= 0) break;
      out.append(reinterpret_cast<char*>(buf.data()), static_cast<std::size_t>(got));
    }
    return out;
  };
  ASSERT_TRUE(readExactly(20000) == data.substr(0, 20000));
  ASSERT_EQ(src.seek(-10000, SEEK_CUR), 10000);
  EXPECT_TRUE(readExactly(5000) == data.substr(10000, 5000));
  EXPECT_EQ(server.connections(), 1) << "served from the ring";

  // The end of the file, then back: a second connection; afterwards the two take turns.
  ASSERT_EQ(src.seek(190000, SEEK_SET), 190000);
  EXPECT_TRUE(readExactly(10000) == data.substr(190000));
  EXPECT_EQ(server.connections(), 2);
  ASSERT_EQ(src.seek(12000, SEEK_SET), 12000);
  EXPECT_TRUE(readExactly(1000) == data.substr(12000, 1000));
  ASSERT_EQ(src.seek(195000, SEEK_SET), 195000);
  EXPECT_TRUE(readExactly(1000) == data.substr(195000, 1000));
  EXPECT_EQ(server.connections(), 2) << "both regions stay within their rings";
  EXPECT_EQ(src.seek(0, AVSEEK_SIZE), 200000);
}

TEST(HttpSource, BytesThatCameWithTheHeaderAreHandedOnWithoutWaitingForMore) {
  // The header and the body's first bytes arrive in one piece; the rest is late.
  std::string data = body(50000);
  std::string head = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 50000\r\n\r\n";
  RawTcpServer server({{RawStep::read(), RawStep::send(head + data.substr(0, 1000)), RawStep::silent()}});
  WaitLog waits;
  std::atomic<int> abort{0};
  HttpSource src(url(server), false);
  ASSERT_EQ(src.open(abort), 0);
  std::vector<std::uint8_t> buf(32768);
  int n = src.read(buf.data(), 32768, abort);
  ASSERT_EQ(n, 1000);
  EXPECT_TRUE(std::string(reinterpret_cast<char*>(buf.data()), 1000) == data.substr(0, 1000));
  EXPECT_TRUE(waits.grouped().empty()) << "no gathering wait behind bytes already read";
}

TEST(HttpSource, AStopEndsAStalledOpenOrReadAtOnce) {
  for (bool stallInOpen : {true, false}) {
    RawScript script = stallInOpen
                           ? RawScript{RawStep::read(), RawStep::silent()}
                           : RawScript{RawStep::read(),
                                       RawStep::send("HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n"
                                                     "Content-Length: 100000\r\n\r\nabc"),
                                       RawStep::silent()};
    RawTcpServer server({script});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src(url(server), false);
    int result = 1;
    std::atomic<bool> stalled{false};
    std::thread reader([&] {
      if (stallInOpen) {
        result = src.open(abort);
      } else {
        std::uint8_t buf[16];
        if (src.open(abort) != 0) return;
        src.read(buf, 3, abort);
        stalled = true;
        result = src.read(buf, sizeof buf, abort);
      }
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((server.connections() < 1 || (!stallInOpen && !stalled)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    abort = 1;
    reader.join();
    EXPECT_EQ(result, AVERROR_EXIT) << (stallInOpen ? "open" : "read");
    EXPECT_EQ(server.connections(), 1) << "nothing retried after a stop";
  }
}

TEST(HttpUrl, RelativeReferencesResolveAgainstTheBase) {
  struct Case {
    const char* base;
    const char* ref;
    const char* want;
  };
  for (const Case& c : std::vector<Case>{
           {"http://h:81/a/b/list.m3u8?x=1", "seg1.ts", "http://h:81/a/b/seg1.ts"},
           {"http://h/a/b/list.m3u8", "../c/seg.ts?k=2", "http://h/a/c/seg.ts?k=2"},
           {"https://h/a/list.m3u8", "/root.ts", "https://h/root.ts"},
           {"https://h/a/list.m3u8", "//cdn/x.ts", "https://cdn/x.ts"},
           {"http://h/a/list.m3u8", "http://o/y.ts", "http://o/y.ts"},
       }) {
    EXPECT_EQ(resolveHttpUrl(c.base, c.ref), c.want) << c.ref;
  }
  HttpUrl u;
  EXPECT_FALSE(splitHttpUrl("ftp://h/x", &u));
  EXPECT_FALSE(splitHttpUrl("http://h:99999/x", &u));
  EXPECT_FALSE(splitHttpUrl("http://:80/x", &u));
  ASSERT_TRUE(splitHttpUrl("http://[::1]:8080/x?y", &u));
  EXPECT_EQ(u.host, "::1");
  EXPECT_EQ(u.port, 8080);
  EXPECT_EQ(u.path, "/x?y");
}

}  // namespace
}  // namespace ovd::proto

namespace ovd::proto {
namespace {

// The proxy variables for one test, restored after it.
struct ProxyEnv {
  ProxyEnv(const char* proxy, const char* noProxy = nullptr) {
    for (const char* name : {"http_proxy", "no_proxy"}) {
      const char* v = std::getenv(name);
      saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    set("http_proxy", proxy);
    set("no_proxy", noProxy);
  }
  ~ProxyEnv() {
    for (auto& [name, value] : saved) set(name.c_str(), value ? value->c_str() : nullptr);
  }
  static void set(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

const std::string kHead = std::string("User-Agent: ") + kHttpUserAgent + "\r\nAccept: */*\r\n";

TEST(HttpProxy, NoProxyNamesAHostOrADomainAboveIt) {
  struct Case {
    const char* list;
    const char* host;
    bool match;
  };
  for (const Case& c : std::vector<Case>{
           {"example.com", "example.com", true},
           {"example.com", "cdn.example.com", true},
           {"example.com", "badexample.com", false},
           {".example.com", "a.example.com", true},
           {"*.example.com", "example.com", true},
           {"other.org, ,example.com", "x.example.com", true},
           {"other.org example.com", "x.example.com", true},
           {"other.org", "example.com", false},
           {"*", "anything", true},
           {"", "anything", false},
           {"EXAMPLE.com", "cdn.example.COM", true},
           {"cdn.example.com", "example.com", false},
       }) {
    EXPECT_EQ(matchesNoProxy(c.list, c.host), c.match) << c.list << " / " << c.host;
  }
}

// Through the proxy a request names the whole URL, without its credentials; the proxy variables
// decide which road a request takes.
TEST(HttpProxy, PlainRequestsGoToTheProxyUnlessTheVariablesSayOtherwise) {
  std::string ok = reply("200 OK", "Accept-Ranges: bytes\r\n", "abc");
  RawTcpServer origin({serve(ok)});
  std::string originPort = std::to_string(origin.port());
  struct Case {
    const char* name;
    std::string proxy;  // "PROXY" stands for the proxy's URL
    const char* noProxy;
    bool viaProxy;
  };
  std::vector<Case> cases = {
      {"proxy", "PROXY", nullptr, true},
      {"proxy with a path", "PROXY/ignored", nullptr, true},
      {"no_proxy names another host", "PROXY", "example.com,localhost", true},
      {"no_proxy names the host", "PROXY", "example.com, 127.0.0.1", false},
      {"no_proxy *", "PROXY", "*", false},
      {"not an http:// URL", "127.0.0.1:1", nullptr, false},
      {"https:// proxy", "https://127.0.0.1:1", nullptr, false},
      {"empty", "", nullptr, false},
  };
  for (const auto& c : cases) {
    RawTcpServer proxy({serve(ok)});
    std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
    std::string value = c.proxy;
    if (value.rfind("PROXY", 0) == 0) value = proxyUrl + value.substr(5);
    ProxyEnv env(value.c_str(), c.noProxy);
    WaitLog waits;
    std::atomic<int> abort{0};
    int before = origin.connections();
    HttpSource src("http://us:pw@127.0.0.1:" + originPort + "/a/v.mp4?x=1", false);
    ASSERT_EQ(src.open(abort), 0) << c.name;
    EXPECT_EQ(proxy.connections(), c.viaProxy ? 1 : 0) << c.name;
    EXPECT_EQ(origin.connections() - before, c.viaProxy ? 0 : 1) << c.name;
    if (c.viaProxy) {
      EXPECT_EQ(proxy.requests()[0], "GET http://127.0.0.1:" + originPort + "/a/v.mp4?x=1 HTTP/1.1\r\n" + kHead +
                                         "Connection: close\r\nHost: 127.0.0.1:" + originPort + "\r\n\r\n")
          << c.name;
    } else {
      EXPECT_EQ(origin.requests().back().rfind("GET /a/v.mp4?x=1 HTTP/1.1\r\n", 0), 0u) << c.name;
    }
    EXPECT_TRUE(readAll(src, abort) == "abc") << c.name;
  }
}

// Basic and Digest answers as they go on the wire. The Digest case is the worked example of the
// Digest RFC (its response worked out there); the answer is sent again on every later request
// with the next nonce count, and with the nonce the server handed on.
TEST(HttpAuth, BasicAndDigestChallengesAreAnsweredOnTheWire) {
  setClientNonceFunction([] { return std::string("0a4f113b"); });
  std::string data = body(1000);
  std::string ranged = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-999/1000\r\n"
                       "Content-Length: 500\r\n\r\n" + data.substr(500);
  {
    RawTcpServer server({serve("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"kit\"\r\n"
                               "Content-Length: 0\r\n\r\n"),
                         serve(reply("200 OK", "Accept-Ranges: bytes\r\n", data))});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src("http://user:p%40ss@127.0.0.1:" + std::to_string(server.port()) + "/v.mp4", false);
    ASSERT_EQ(src.open(abort), 0);
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    EXPECT_EQ(reqs[0], "GET /v.mp4 HTTP/1.1\r\n" + kHead + "Connection: close\r\n" + host + "\r\n");
    // base64("user:p@ss")
    EXPECT_EQ(reqs[1], "GET /v.mp4 HTTP/1.1\r\n" + kHead + "Connection: close\r\n" + host +
                           "Authorization: Basic dXNlcjpwQHNz\r\n\r\n");
    EXPECT_TRUE(readAll(src, abort) == data);
  }
  {
    std::string challenge =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"weaker\"\r\n"
        "WWW-Authenticate: Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n"
        "Content-Length: 0\r\n\r\n";
    RawTcpServer server({serve(challenge),
                         serve(reply("200 OK", "Accept-Ranges: bytes\r\nAuthentication-Info: nextnonce=\"abc\"\r\n",
                                     data)),
                         serve(ranged)});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src("http://Mufasa:Circle%20Of%20Life@127.0.0.1:" + std::to_string(server.port()) +
                       "/dir/index.html",
                   false);
    ASSERT_EQ(src.open(abort), 0);
    ASSERT_EQ(src.seek(500, SEEK_SET), 500);
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 3u);
    std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    EXPECT_EQ(reqs[1], "GET /dir/index.html HTTP/1.1\r\n" + kHead + "Connection: close\r\n" + host +
                           "Authorization: Digest username=\"Mufasa\",realm=\"testrealm@host.com\","
                           "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",uri=\"/dir/index.html\","
                           "response=\"6629fae49393a05397450978507c4ef1\","
                           "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\",qop=auth,cnonce=\"0a4f113b\","
                           "nc=00000001\r\n\r\n");
    // MD5(HA1:abc:00000002:0a4f113b:auth:HA2) with the example's HA1 and HA2.
    EXPECT_TRUE(hasLine(reqs[2], "Authorization: Digest username=\"Mufasa\",realm=\"testrealm@host.com\","
                                 "nonce=\"abc\",uri=\"/dir/index.html\","
                                 "response=\"a7c7da5a18f4280abaebbfda8f4a7219\","
                                 "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\",qop=auth,cnonce=\"0a4f113b\","
                                 "nc=00000002"))
        << reqs[2];
    EXPECT_TRUE(readAll(src, abort) == data.substr(500));
  }
  setClientNonceFunction(nullptr);
}

// A 401 or 407 is asked again only when there is something new to answer with, four requests at
// most; otherwise it is final like any 4xx (no retries, no waits).
TEST(HttpAuth, ChallengesAreAnsweredUpToFourTriesAndOtherwiseAreFinal) {
  std::string ok = reply("200 OK", "Accept-Ranges: bytes\r\n", "abc");
  auto challenge = [](const std::string& status, const std::string& header, const std::string& value) {
    return serve("HTTP/1.1 " + status + "\r\n" + header + ": " + value + "\r\nContent-Length: 0\r\n\r\n");
  };
  std::string digest = "Digest realm=\"r\", nonce=\"n\", qop=\"auth\"";
  struct Case {
    const char* name;
    std::vector<RawScript> scripts;
    const char* userinfo;
    int result;
    int connections;
  };
  std::vector<Case> cases = {
      {"no credentials", {challenge("401 No", "WWW-Authenticate", "Basic realm=\"r\"")}, "", AVERROR(EIO), 1},
      {"credentials refused", {challenge("401 No", "WWW-Authenticate", "Basic realm=\"r\"")}, "u:p@", AVERROR(EIO),
       2},
      {"a stale nonce each time", {challenge("401 No", "WWW-Authenticate", digest + ", stale=true")}, "u:p@",
       AVERROR(EIO), 4},
      {"stale once", {challenge("401 No", "WWW-Authenticate", digest), challenge("401 No", "WWW-Authenticate", digest + ", stale=TRUE"), serve(ok)},
       "u:p@", 0, 3},
      {"an algorithm not known", {challenge("401 No", "WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512")},
       "u:p@", AVERROR(EIO), 1},
      {"only auth-int", {challenge("401 No", "WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"")},
       "u:p@", AVERROR(EIO), 1},
      {"another scheme", {challenge("401 No", "WWW-Authenticate", "Bearer realm=\"r\"")}, "u:p@", AVERROR(EIO), 1},
      {"a control byte in the challenge",
       {challenge("401 No", "WWW-Authenticate", "Digest realm=\"r\rX-Injected: 1\", nonce=\"n\"")}, "u:p@",
       AVERROR(EIO), 1},
      {"407 from a server that is no proxy", {challenge("407 Proxy", "Proxy-Authenticate", "Basic realm=\"r\"")}, "u:p@",
       AVERROR(EIO), 1},
      {"user without a password", {challenge("401 No", "WWW-Authenticate", "Basic realm=\"r\"")}, "u@", AVERROR(EIO),
       1},
  };
  for (auto& c : cases) {
    RawTcpServer server(c.scripts);
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src("http://" + std::string(c.userinfo) + "127.0.0.1:" + std::to_string(server.port()) + "/v.mp4",
                   false);
    EXPECT_EQ(src.open(abort), c.result) << c.name;
    EXPECT_EQ(server.connections(), c.connections) << c.name;
    EXPECT_TRUE(waits.waits.empty()) << c.name;
    for (const auto& r : server.requests()) EXPECT_EQ(r.find("X-Injected"), std::string::npos) << c.name;
  }
}

// Through an authenticating proxy to an authenticating server: the proxy's challenge, then the
// server's, and the third request carries both answers.
TEST(HttpAuth, AProxyAndAServerAreAnsweredTogether) {
  setClientNonceFunction([] { return std::string("0a4f113b"); });
  RawTcpServer proxy({serve("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                            "Content-Length: 0\r\n\r\n"),
                      serve("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"testrealm@host.com\", "
                            "qop=\"auth\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\"\r\nContent-Length: 0\r\n\r\n"),
                      serve(reply("200 OK", "Accept-Ranges: bytes\r\n", "abc"))});
  ProxyEnv env(("http://pu:pp@127.0.0.1:" + std::to_string(proxy.port())).c_str());
  WaitLog waits;
  std::atomic<int> abort{0};
  HttpSource src("http://Mufasa:Circle%20Of%20Life@media.example/dir/index.html", false);
  ASSERT_EQ(src.open(abort), 0);
  auto reqs = proxy.requests();
  ASSERT_EQ(reqs.size(), 3u);
  std::string line = "GET http://media.example/dir/index.html HTTP/1.1\r\n" + kHead +
                     "Connection: close\r\nHost: media.example\r\n";
  EXPECT_EQ(reqs[0], line + "\r\n");
  // base64("pu:pp")
  EXPECT_EQ(reqs[1], line + "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n");
  EXPECT_EQ(reqs[2], line +
                         "Authorization: Digest username=\"Mufasa\",realm=\"testrealm@host.com\","
                         "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",uri=\"/dir/index.html\","
                         "response=\"6629fae49393a05397450978507c4ef1\",qop=auth,cnonce=\"0a4f113b\","
                         "nc=00000001\r\nProxy-Authorization: Basic cHU6cHA=\r\n\r\n");
  EXPECT_TRUE(readAll(src, abort) == "abc");
  setClientNonceFunction(nullptr);
}

// Credentials holding CR or LF once decoded would end a header early: the open is refused before
// any connection, whether they are the URL's or the proxy's; a redirect to such a URL reaches
// nobody.
TEST(HttpAuth, ControlBytesInCredentialsNeverReachTheWire) {
  std::string ok = reply("200 OK", "Accept-Ranges: bytes\r\n", "abc");
  for (const char* userinfo : {"us%0d%0aX-Injected:%201:pw@", "us:pw%0aX-Injected:%201@", "us:p%00w@"}) {
    RawTcpServer server({serve(ok)});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src("http://" + std::string(userinfo) + "127.0.0.1:" + std::to_string(server.port()) + "/v.mp4",
                   false);
    EXPECT_EQ(src.open(abort), AVERROR(EINVAL)) << userinfo;
    EXPECT_EQ(server.connections(), 0) << userinfo;
    EXPECT_TRUE(waits.waits.empty()) << userinfo;
  }
  {
    RawTcpServer proxy({serve(ok)});
    ProxyEnv env(("http://pu%0d%0aX-Injected:%201:pp@127.0.0.1:" + std::to_string(proxy.port())).c_str());
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src("http://media.example/v.mp4", false);
    EXPECT_EQ(src.open(abort), AVERROR(EINVAL));
    EXPECT_EQ(proxy.connections(), 0);
  }
  {
    RawTcpServer server({serve("HTTP/1.1 302 Found\r\nLocation: http://us%0d%0aX-Injected:%201:pw@127.0.0.1:1/x\r\n"
                               "Content-Length: 0\r\n\r\n")});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src(url(server), false);
    EXPECT_EQ(src.open(abort), AVERROR(EIO));
    for (const auto& r : server.requests()) EXPECT_EQ(r.rfind("GET /v.mp4 HTTP/1.1\r\n", 0), 0u);
  }
}

// A body written after the open goes in chunks ("%x" sizes) and ends with the zero chunk; the
// reply is read after it. A body given whole goes with its length and is never sent twice.
TEST(HttpPost, BodiesAreSentChunkedOrWholeAndTheReplyReadAfterThem) {
  std::string big = body(300);
  std::string done = reply("200 OK", "Accept-Ranges: bytes\r\n", "stored");
  {
    RawTcpServer server({{RawStep::readUntil("0\r\n\r\n"), RawStep::send(done), RawStep::close()}});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src(url(server, "/up"), false);
    ASSERT_EQ(src.openForWriting(abort), 0);
    EXPECT_EQ(src.write(reinterpret_cast<const std::uint8_t*>("hello"), 5), 5);
    EXPECT_EQ(src.write(reinterpret_cast<const std::uint8_t*>("x"), 0), 0) << "a zero chunk would end the body";
    EXPECT_EQ(src.write(reinterpret_cast<const std::uint8_t*>(big.data()), 300), 300);
    EXPECT_EQ(src.shutdownWrite(), 0);
    EXPECT_EQ(src.shutdownWrite(), 0) << "ended once";
    EXPECT_EQ(readAll(src, abort), "stored");
    ASSERT_TRUE(server.waitFinished(1, 10));
    EXPECT_EQ(server.requests()[0], "POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n" + kHead +
                                        "Connection: close\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                        "\r\n\r\n5\r\nhello\r\n12c\r\n" + big + "\r\n0\r\n\r\n");
  }
  {
    // Closed without an end: the body is ended for the server.
    RawTcpServer server({{RawStep::readUntil("0\r\n\r\n"), RawStep::close()}});
    WaitLog waits;
    std::atomic<int> abort{0};
    {
      HttpSource src(url(server, "/up"), false);
      ASSERT_EQ(src.openForWriting(abort), 0);
      EXPECT_EQ(src.write(reinterpret_cast<const std::uint8_t*>("ab"), 2), 2);
    }
    ASSERT_TRUE(server.waitFinished(1, 10));
    std::string got = server.requests()[0];
    EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), "2\r\nab\r\n0\r\n\r\n");
  }
  {
    // The reply says nothing of ranges: a GET would be asked again, a POST is not.
    RawTcpServer server({serve(reply("200 OK", "", "stored"))});
    WaitLog waits;
    std::atomic<int> abort{0};
    HttpSource src(url(server, "/form"), false);
    src.setPostData("a=1&b=2");
    ASSERT_EQ(src.open(abort), 0);
    EXPECT_EQ(readAll(src, abort), "stored");
    ASSERT_EQ(server.connections(), 1);
    EXPECT_EQ(server.requests()[0], "POST /form HTTP/1.1\r\n" + kHead + "Connection: close\r\nHost: 127.0.0.1:" +
                                        std::to_string(server.port()) + "\r\nContent-Length: 7\r\n\r\na=1&b=2");
  }
}

}  // namespace
}  // namespace ovd::proto
