/*
 * Runs HlsSource against a local fixture server with the reader's wait and clock functions
 * replaced, so reload pacing is checked in simulated time: each 100 ms reader step moves the clock
 * and can raise the abort flag after a set number of steps. Segment bodies are fixed byte
 * patterns, some AES-128-CBC encrypted here. The server's request log shows which playlists,
 * segments and keys were fetched and how often. The cases cover live pacing, decryption and
 * skipping, key-cache rotation, numbering jumps, failed opens and pass-through.
 */
#include "player/proto/HlsSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "platform/net/host_map.h"
#include "player/proto/ProtoSettings.h"
#include "tests/support/fixture_server.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace ovd::proto {
namespace {

// Byte i is (i*31 + seed) mod 256, so bodies with different seeds differ and a dropped or
// misplaced chunk shows up in a comparison; e.g. bytes(3, 1) gives 1, 32, 63.
std::string bytes(int n, int seed) {
  std::string s(static_cast<std::size_t>(n), '\0');
  for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((i * 31 + seed) & 0xff);
  return s;
}

// CBC with padding makes the output the plain size rounded up to a whole 16-byte block, with a
// full block added when it is already aligned. The 32 spare bytes cover that before the resize to
// a + b; e.g. 12345 plain bytes give 12352, and 40000 give 40016.
std::string encrypt(const std::string& plain, const std::string& key, const std::uint8_t iv[16]) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const std::uint8_t*>(key.data()), iv);
  std::string out(plain.size() + 32, '\0');
  int a = 0, b = 0;
  EVP_EncryptUpdate(ctx, reinterpret_cast<std::uint8_t*>(out.data()), &a,
                    reinterpret_cast<const std::uint8_t*>(plain.data()), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, reinterpret_cast<std::uint8_t*>(out.data()) + a, &b);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(a + b));
  return out;
}

// Playlists and keys are served through this too, so they also carry the transport-stream content
// type and the Accept-Ranges header.
kltest::Reply media(std::string body, int status = 200) {
  kltest::Reply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = "video/mp2t";
  r.headers = {{"Accept-Ranges", "bytes"}};
  return r;
}

std::size_t fetches(const kltest::FixtureServer& server, const std::string& path) {
  std::size_t n = 0;
  for (const auto& r : server.requests()) n += r.path == path;
  return n;
}

struct HlsSourceTest : ::testing::Test {
  void SetUp() override {
    // Only the reader's own steps count and move the clock; the HTTP client's short read
    // gathers are left out.
    setWaitFunction([this](int ms) {
      if (ms != kHlsReloadStepMs) return;
      waits.push_back(ms);
      clockUs += ms * 1000;
      // Abort is raised inside the wait, so the reader sees it at the top of its next loop pass
      // and returns AVERROR_EXIT before running any reload that this same clock step made due.
      if (abortAfterWaits && static_cast<int>(waits.size()) >= abortAfterWaits) abort = 1;
    });
    // The clock starts at 1 s and moves only in the wait above and in routes that add to it, so
    // pacing never depends on real time.
    setClockFunction([this] { return clockUs.load(); });
  }
  void TearDown() override {
    setWaitFunction(nullptr);
    setClockFunction(nullptr);
  }
  // Stops at the first result of 0 or below and reports it through last; the 5000-byte buffer
  // makes larger segments arrive over several reads.
  std::string readAll(HlsSource& src, int* last = nullptr) {
    std::string out;
    std::uint8_t buf[5000];
    for (;;) {
      int n = src.read(buf, sizeof buf, abort);
      if (n <= 0) {
        if (last) *last = n;
        return out;
      }
      out.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    }
  }
  std::vector<int> waits;
  // 0 means the wait function never raises abort.
  int abortAfterWaits = 0;
  std::atomic<int> abort{0};
  std::atomic<std::int64_t> clockUs{1000000};
};

// A live playlist of ten 2 s segments whose every segment takes a second to fetch; the server
// logs the order of the fetches.
struct PacedLive {
  // Each segment route adds 1 s to the test clock before answering, so reading three segments
  // moves it 3 s. The server member is declared after the mutex and the log, so it is destroyed
  // before the state its routes write to.
  explicit PacedLive(HlsSourceTest& t) {
    std::string list = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (int i = 0; i < 10; ++i) {
      std::string name = "s" + std::to_string(i) + ".ts";
      list += "#EXTINF:2.0,\n" + name + "\n";
      server.route("GET", "/live/" + name, [&t, this, name, i](const kltest::RecordedRequest&) {
        t.clockUs += 1000000;
        log(name);
        return media(bytes(300, i));
      });
    }
    server.route("GET", "/live/list.m3u8", [this, list](const kltest::RecordedRequest&) {
      log("list");
      return media(list);
    });
  }
  // Routes can run on the server's threads, so the log is only touched under the mutex.
  void log(const std::string& what) {
    std::lock_guard lock(mutex);
    order.push_back(what);
  }
  std::vector<std::string> fetched() {
    std::lock_guard lock(mutex);
    return order;
  }
  std::mutex mutex;
  std::vector<std::string> order;
  kltest::FixtureServer server;
};

// Time spent reading segments counts towards the reload interval: a reader that has caught up
// reloads at once when the interval already passed, and the maker's own live streams reload on
// their interval between segments.
TEST_F(HlsSourceTest, ReloadsArePacedByTheTimeSinceTheLastLoadIncludingSegmentReads) {
  {
    PacedLive live(*this);
    ASSERT_TRUE(live.server.start());
    HlsSource src(live.server.url("/live/list.m3u8"), false);
    ASSERT_EQ(src.open(abort), 0);
    ASSERT_EQ(src.liveMode(), 1);
    // One wait is enough: once the reader has caught up and no reload is due, its first wait ends
    // readAll.
    abortAfterWaits = 1;
    readAll(src);
    // Three seconds of segments passed the 2 s interval: the reload comes before any wait.
    EXPECT_EQ(live.fetched(), (std::vector<std::string>{"list", "s7.ts", "s8.ts", "s9.ts", "list"}));
  }
  {
    // abortAfterWaits keeps its value of 1 from the first block, so this read also stops at its
    // first wait; only the wait log and the flag are reset.
    waits.clear();
    abort = 0;
    PacedLive live(*this);
    ASSERT_TRUE(live.server.start());
    auto& hosts = pf::net::HostMap::shared();
    // Points the own-host name at the fixture server, so the URL matches kHlsOwnHostPrefixes and
    // open chooses live mode 2, which starts at the first segment.
    ASSERT_TRUE(hosts.map("live.ostravid.example", 0, live.server.address()));
    std::string own = kHlsOwnHostPrefixes[0];
    HlsSource src(own + "live/list.m3u8", false);
    ASSERT_EQ(src.open(abort), 0);
    ASSERT_EQ(src.liveMode(), 2);
    readAll(src);
    hosts.unmap("live.ostravid.example", 0);
    // 2 s (the last segment) after the open, then every half target while segments remain.
    std::vector<std::string> want = {"list", "s0.ts", "s1.ts", "list"};
    // Each segment costs 1 s, so a reload is due after s1 (2 s since the open) and after every
    // later segment. That makes nine reloads, the last one after s9.
    for (int i = 2; i < 10; ++i) {
      want.push_back("s" + std::to_string(i) + ".ts");
      want.push_back("list");
    }
    EXPECT_EQ(live.fetched(), want);
    EXPECT_EQ(src.reloads(), 9);
  }
}

TEST_F(HlsSourceTest, AesSegmentsAreDecryptedAndAMissingSegmentOrKeyIsSkipped) {
  std::string key = "0123456789abcdef";
  // The playlist gives no IV attribute, so each segment is encrypted with an IV that is zero
  // except for its last byte, which is set to the segment's sequence number.
  std::uint8_t iv[16] = {};
  std::string s0 = bytes(40000, 1), s1 = bytes(12345, 2), s3 = bytes(777, 4);
  kltest::FixtureServer server;
  iv[15] = 0;
  server.route("GET", "/v/s0.ts", media(encrypt(s0, key, iv)));
  iv[15] = 1;
  server.route("GET", "/v/s1.ts", media(encrypt(s1, key, iv)));
  // s2 answers 404. s4 is routed, but its key URI /k/gone.bin is not, so its key fetch fails
  // before the segment is asked for.
  server.route("GET", "/v/s2.ts", media("", 404));
  server.route("GET", "/v/s4.ts", media(bytes(100, 5)));
  server.route("GET", "/v/s3.ts", media(s3));
  server.route("GET", "/k/key.bin", media(key));
  server.route("GET", "/v/list.m3u8",
               media("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n"
                     "#EXT-X-KEY:METHOD=AES-128,URI=\"/k/key.bin\"\n#EXTINF:4,\ns0.ts\n#EXTINF:4,\ns1.ts\n"
                     "#EXTINF:4,\ns2.ts\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:4,\ns3.ts\n"
                     "#EXT-X-KEY:METHOD=AES-128,URI=\"/k/gone.bin\"\n#EXTINF:4,\ns4.ts\n#EXT-X-ENDLIST\n"));
  ASSERT_TRUE(server.start());
  HlsSource src(server.url("/v/list.m3u8"), false);
  ASSERT_EQ(src.open(abort), 0);
  EXPECT_TRUE(src.isPlaylist());
  EXPECT_EQ(src.liveMode(), 0);
  // Starts at 1 so that a missing update cannot pass the check for 0.
  int last = 1;
  std::string out = readAll(src, &last);
  EXPECT_EQ(last, 0) << "the end of an ended playlist";
  // s0's 40016 encrypted bytes exceed one 16384-byte read, so its decryption spans several cipher
  // updates; s2 and s4 leave no bytes in the output.
  EXPECT_TRUE(out == s0 + s1 + s3) << out.size();
  // The skipped list holds playlist sequence numbers in the order they were skipped.
  EXPECT_EQ(src.skippedSegments(), (std::vector<std::int64_t>{2, 4}));
  EXPECT_EQ(fetches(server, "/k/key.bin"), 1u) << "the key is fetched once";
  EXPECT_EQ(fetches(server, "/v/s4.ts"), 0u) << "never fetched, let alone decrypted, without its key";
  EXPECT_EQ(fetches(server, "/v/s2.ts"), 1u) << "a 404 is not retried";
  EXPECT_EQ(src.seek(0, SEEK_SET), AVERROR(ENOSYS));
}

TEST_F(HlsSourceTest, ARotatingKeyKeepsTheKeyCacheSmall) {
  // Seventeen keys in turn, then the first again: a repeated key costs no second fetch, but the
  // cache does not keep every key a long playback has seen.
  kltest::FixtureServer server;
  std::string list = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n";
  std::string expected;
  std::uint8_t iv[16] = {};
  // Adds segment n encrypted under key k, with its route, its key's route and its playlist lines;
  // the key string is 16 bytes while 100 + k has three digits.
  auto segment = [&](int n, int k) {
    std::string key = "key-" + std::to_string(100 + k) + "-abcdefgh";  // 16 bytes
    std::string plain = bytes(500, n);
    iv[15] = static_cast<std::uint8_t>(n);
    std::string name = "s" + std::to_string(n) + ".ts";
    server.route("GET", "/v/" + name, media(encrypt(plain, key, iv)));
    server.route("GET", "/k/" + std::to_string(k), media(key));
    list += "#EXT-X-KEY:METHOD=AES-128,URI=\"/k/" + std::to_string(k) + "\"\n#EXTINF:4,\n" + name + "\n";
    expected += plain;
  };
  int n = 0;
  segment(n++, 0);
  segment(n++, 0);
  for (int k = 1; k <= 16; ++k) segment(n++, k);
  // Keys 0 to 15 fill the 16-entry cache. Key 16 finds it full, clears it and is stored alone, so
  // this last key 0 misses and is fetched a second time.
  segment(n++, 0);
  list += "#EXT-X-ENDLIST\n";
  server.route("GET", "/v/list.m3u8", media(list));
  ASSERT_TRUE(server.start());
  HlsSource src(server.url("/v/list.m3u8"), false);
  ASSERT_EQ(src.open(abort), 0);
  int last = 1;
  std::string out = readAll(src, &last);
  EXPECT_TRUE(out == expected) << out.size() << " of " << expected.size();
  EXPECT_TRUE(src.skippedSegments().empty());
  EXPECT_EQ(fetches(server, "/k/0"), 2u) << "once for its first two segments, again after sixteen others";
  EXPECT_EQ(fetches(server, "/k/16"), 1u);
}

TEST_F(HlsSourceTest, ALivePlaylistThatNeverUpdatesIsReloadedAtItsPaceUntilAStop) {
  kltest::FixtureServer server;
  // Ten 2 s segments numbered from 100, served with the same body on every load, so no reload ever
  // adds a segment.
  std::string list = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:100\n";
  for (int i = 0; i < 10; ++i) {
    list += "#EXTINF:2.0,\nseg" + std::to_string(i) + ".ts\n";
    server.route("GET", "/live/seg" + std::to_string(i) + ".ts", media(bytes(1000, i)));
  }
  server.route("GET", "/live/list.m3u8", media(list));
  ASSERT_TRUE(server.start());
  HlsSource src(server.url("/live/list.m3u8"), false);
  ASSERT_EQ(src.open(abort), 0);
  EXPECT_EQ(src.liveMode(), 1);
  EXPECT_EQ(src.currentSequence(), 107) << "three segments before the end";
  // 20 waits (2 s) until the first reload, then 6 (0.6 s) until the second, then 6 more. The 32nd
  // wait raises abort just as a third reload falls due, so that reload never runs.
  abortAfterWaits = 20 + 6 + 6;
  int last = 1;
  std::string out = readAll(src, &last);
  EXPECT_EQ(last, AVERROR_EXIT) << "a stop ends the wait";
  EXPECT_TRUE(out == bytes(1000, 7) + bytes(1000, 8) + bytes(1000, 9));
  // The last segment's 2 s after the load, then three tenths of the target per reload.
  EXPECT_EQ(src.reloads(), 2);
  EXPECT_EQ(static_cast<int>(waits.size()), 32);
  for (int i = 7; i < 10; ++i) EXPECT_EQ(fetches(server, "/live/seg" + std::to_string(i) + ".ts"), 1u);
  EXPECT_EQ(fetches(server, "/live/seg0.ts"), 0u);
  // The open plus the two reloads.
  EXPECT_EQ(fetches(server, "/live/list.m3u8"), 3u);
}

TEST_F(HlsSourceTest, ALiveNumberingThatJumpsAheadIsFollowedFromItsNewBase) {
  kltest::FixtureServer server;
  // A playlist of count 2 s segments numbered from first, each URI named after its number.
  auto list = [](int first, int count) {
    std::string s = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    for (int i = first; i < first + count; ++i) s += "#EXTINF:2.0,\ns" + std::to_string(i) + ".ts\n";
    return s;
  };
  for (int i : {102, 103, 104, 5002, 5003, 5004, 5005}) {
    server.route("GET", "/jump/s" + std::to_string(i) + ".ts", media(bytes(500, i)));
  }
  // The open, a reload whose numbers leap 4,895 segments of 2 s ahead, then the list slides on.
  std::atomic<int> loads{0};
  server.route("GET", "/jump/list.m3u8", [&](const kltest::RecordedRequest&) {
    int n = ++loads;
    // The reader finishes the first list at 105. The second list starts at 5000, 4,895 segments of
    // 2 s ahead, so 5000 becomes 0 and reading resumes at 2 (s5002). After s5004 the third list
    // starts at number 1, so 5 is s5005 and the reader stops at 6.
    return media(n == 1 ? list(100, 5) : n == 2 ? list(5000, 5) : list(5001, 5));
  });
  ASSERT_TRUE(server.start());
  HlsSource src(server.url("/jump/list.m3u8"), false);
  ASSERT_EQ(src.open(abort), 0);
  // 80 waits bound the idle reloading after the last segment.
  abortAfterWaits = 80;
  int last = 1;
  std::string out = readAll(src, &last);
  EXPECT_EQ(last, AVERROR_EXIT);
  std::string want;
  for (int i : {102, 103, 104, 5002, 5003, 5004, 5005}) want += bytes(500, i);
  EXPECT_TRUE(out == want) << "the new numbering plays from 3 before its end and follows the slide";
  for (int i : {102, 5002, 5004, 5005}) EXPECT_EQ(fetches(server, "/jump/s" + std::to_string(i) + ".ts"), 1u) << i;
  EXPECT_EQ(src.currentSequence(), 6) << "counted from the new base";
  EXPECT_GE(src.reloads(), 3);
}

TEST_F(HlsSourceTest, MalformedOrEmptyPlaylistsFailTheOpen) {
  kltest::FixtureServer server;
  // The target duration here is not a number and the parse fails. /b.m3u8 is ended but has no
  // segments, and /m.m3u8's only variant is /b.m3u8, so both end in AVERROR_EOF.
  server.route("GET", "/a.m3u8", media("#EXTM3U\n#EXT-X-TARGETDURATION:nan\n#EXTINF:1,\na.ts\n"));
  server.route("GET", "/b.m3u8", media("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-ENDLIST\n"));
  server.route("GET", "/m.m3u8", media("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nb.m3u8\n"));
  ASSERT_TRUE(server.start());
  struct Case {
    const char* path;
    int result;
  };
  for (const Case& c : {Case{"/a.m3u8", AVERROR_INVALIDDATA}, Case{"/b.m3u8", AVERROR_EOF},
                        Case{"/m.m3u8", AVERROR_EOF}}) {
    HlsSource src(server.url(c.path), false);
    EXPECT_EQ(src.open(abort), c.result) << c.path;
  }
}

TEST_F(HlsSourceTest, OtherContentPassesThroughUnchanged) {
  kltest::FixtureServer server;
  // 100000 bytes, far past the 1024-byte probe, which finds no playlist.
  std::string body = bytes(100000, 9);
  server.route("GET", "/clip.mp4", media(body));
  ASSERT_TRUE(server.start());
  HlsSource src(server.url("/clip.mp4"), false);
  ASSERT_EQ(src.open(abort), 0);
  EXPECT_FALSE(src.isPlaylist());
  // The probed head and the rest come out in order, with nothing lost or doubled.
  EXPECT_TRUE(readAll(src) == body);
  EXPECT_EQ(src.seek(0, AVSEEK_SIZE), 100000);
  // Probing, reading on and the size query were all served by a single request.
  EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
}  // namespace ovd::proto
