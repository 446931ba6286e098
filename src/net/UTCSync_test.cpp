/*
 * Tests UTCSync against a local fixture server. Each test gets a fresh shared instance whose
 * set-up call goes through its own HTTP client to the fixture. The test scripts the reply, runs
 * the call either synchronously through checkUTC() or on background threads through syncTime(),
 * and then compares the four guarded values. Because a thread started by syncTime() holds the
 * instance and uses the client, the destructor waits for such threads before resetting singletons,
 * shutting the client down and stopping the server.
 */
#include "net/UTCSync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TestSingletons.h"
#include "net/Command.h"
#include "platform/net/host_map.h"
#include "platform/net/http_client.h"
#include "tests/support/fixture_server.h"
#include "tests/support/platform_test.h"

namespace {

// The route is the path without the trailing "?" that UTCSync::kSetupPath carries, while the
// recorded request target keeps it.
const char* kSetupPath = "/photos/LOGIC/misc/setup.php";

class UTCSyncTest : public kltest::PlatformTest {
 protected:
  UTCSyncTest() {
    // This comes first, so offsets, hosts or a tab left by an earlier test cannot leak into this
    // one.
    UTCSync::resetInstance();
    EXPECT_TRUE(server_.start());
    auto& hosts = pf::net::HostMap::shared();
    // The set-up URL is built on Command::AppServerBase; mapping this host sends it to the
    // fixture, while the Host header still names it, as the good-reply test checks.
    hosts.map("app.kalimora.example", 0, server_.address());
    hosts.setLocalOnly(true);
    client_ = pf::net::HttpClient::create();
    UTCSync::instance()->setHttpClient(client_);
  }
  ~UTCSyncTest() override {
    // This must come before the teardown below, since a sync still running would use the client
    // and the instance being torn down.
    EXPECT_TRUE(UTCSync::instance()->waitForSyncs(30));
    apptest::resetAppSingletons();
    client_->shutdown();
    server_.stop();
    pf::net::HostMap::shared().clear();
  }

  // Each call replaces the scripted reply, so a test can change the answer between checkUTC()
  // calls.
  void reply(std::string body, int status = 200) {
    kltest::Reply r;
    r.status = status;
    r.body = std::move(body);
    server_.route("GET", kSetupPath, r);
  }

  struct Snapshot {
    double delta;
    std::string image, comp, tag;
    bool operator==(const Snapshot&) const = default;
  };
  // Each getter locks on its own, so the four values only form one consistent picture when no sync
  // is running.
  static Snapshot snapshot() {
    auto s = UTCSync::instance();
    return {s->deltaTime(), s->imageUrl(), s->compUrl(), s->tagID()};
  }

  kltest::FixtureServer server_;
  std::shared_ptr<pf::net::HttpClient> client_;
};

TEST_F(UTCSyncTest, BeforeAnySyncTheDeviceTimeAndBuiltInHostsApply) {
  clock().set(100.7);
  EXPECT_EQ(UTCSync::getCurrentTime(), "100");
  EXPECT_EQ(UTCSync::instance()->imageUrl(), UTCSync::kDefaultImageUrl);
  EXPECT_EQ(UTCSync::instance()->compUrl(), UTCSync::kDefaultCompUrl);
  EXPECT_EQ(UTCSync::instance()->tagID(), "");
  // Truncate the device time, then the sum.
  UTCSync::instance()->setDeltaTime(-12.5);
  // 100.7 truncates to 100, and 100 + -12.5 = 87.5 gives "87"; summing before truncating would
  // give 88.2 and "88".
  EXPECT_EQ(UTCSync::getCurrentTime(), "87");
}

TEST_F(UTCSyncTest, GoodReplyCorrectsAFastDeviceClockAndSetsTheHosts) {
  clock().set(1700000600.25);  // ten minutes fast
  // The servertime is text with a fraction, and the tagid is a number, which must still come back
  // as the text "2".
  reply(R"({"status":0,"desc":"","data":{},"servertime":"1700000000.75",)"
        R"("imageurl":"http://pics.test/","compress_imageurl":"http://resize.test/r?","tagid":2})");

  UTCSync::instance()->syncTime();
  // syncTime() returns at once, so the values can only be read after the background call has
  // ended.
  ASSERT_TRUE(UTCSync::instance()->waitForSyncs(10));

  // 1700000000.75 - 1700000600.25 = -599.5.
  EXPECT_DOUBLE_EQ(UTCSync::instance()->deltaTime(), -599.5);
  // The device time 1700000600 plus -599.5 gives 1700000000.5, which truncates to 1700000000.
  EXPECT_EQ(UTCSync::getCurrentTime(), "1700000000");
  // The interval keeps the fractions: 1700000600.25 - 599.5 = 1700000000.75.
  EXPECT_DOUBLE_EQ(UTCSync::getCurrentInterval(), 1700000000.75);
  EXPECT_EQ(UTCSync::instance()->imageUrl(), "http://pics.test/");
  EXPECT_EQ(UTCSync::instance()->compUrl(), "http://resize.test/r?");
  EXPECT_EQ(UTCSync::instance()->tagID(), "2");

  // A plain GET of the set-up script: no common parameters, no token.
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/photos/LOGIC/misc/setup.php?");
  EXPECT_EQ(requests[0].header("Host"), "app.kalimora.example");
  EXPECT_TRUE(requests[0].form.empty());
}

// A good reply without picture hosts keeps the ones in use (the built-in ones at first), so that
// picture URLs stay whole; without a first tab, that tab is unknown again.
TEST_F(UTCSyncTest, AGoodReplyWithoutPictureHostsKeepsTheOnesInUse) {
  clock().set(1000);
  // A status given as the text "0" counts as success; the missing tagid makes the tab "".
  reply(R"({"status":"0","servertime":1060})");
  EXPECT_TRUE(UTCSync::instance()->checkUTC());
  EXPECT_EQ(snapshot(), (Snapshot{60, std::string(UTCSync::kDefaultImageUrl), std::string(UTCSync::kDefaultCompUrl), ""}));

  reply(R"({"status":0,"servertime":1100,"imageurl":"http://a/","compress_imageurl":"http://b?","tagid":"3"})");
  ASSERT_TRUE(UTCSync::instance()->checkUTC());
  // An empty imageurl and a null compress_imageurl both leave the hosts in use, while the missing
  // tagid clears the tab; the delta is 1200 - 1000 = 200.
  reply(R"({"status":0,"servertime":1200,"imageurl":"","compress_imageurl":null})");
  EXPECT_TRUE(UTCSync::instance()->checkUTC());
  EXPECT_EQ(snapshot(), (Snapshot{200, "http://a/", "http://b?", ""}));
  EXPECT_EQ(Command::getImageUrlWithID_imageSize_isEdit_isHead("55,66", "0", false, false), "http://a/it//u=55%2C66&fm=17");
}

TEST_F(UTCSyncTest, RejectedOrFailedCallsKeepThePreviousValues) {
  clock().set(1000);
  reply(R"({"status":0,"servertime":1100,"imageurl":"http://a/","compress_imageurl":"http://b?","tagid":"3"})");
  ASSERT_TRUE(UTCSync::instance()->checkUTC());
  const Snapshot good{100, "http://a/", "http://b?", "3"};
  ASSERT_EQ(snapshot(), good);

  const char* tail = R"(,"imageurl":"http://x/","compress_imageurl":"http://y?","tagid":"1"})";
  struct Bad {
    const char* name;
    std::string body;
    int status;
  };
  // Each case carries servertime 5000 where possible, which would give a delta of 4000 if it were
  // wrongly accepted. Each case must return false and leave all four values unchanged.
  const std::vector<Bad> bad = {
      {"status 1", std::string(R"({"status":1,"servertime":5000)") + tail, 200},
      {"status text", std::string(R"({"status":"fail","servertime":5000)") + tail, 200},
      {"no status", std::string(R"({"servertime":5000)") + tail, 200},
      {"no servertime", std::string(R"({"status":0)") + tail, 200},
      {"servertime not a number", std::string(R"({"status":0,"servertime":"soon")") + tail, 200},
      {"truncated JSON", R"({"status":0,"servertime":5000,"imageurl":"http://x/)", 200},
      {"not an object", R"([0,5000])", 200},
      {"not UTF-8", "{\"status\":0,\"servertime\":5000,\"tagid\":\"\xff\"}", 200},
      {"server error", "<html>oops</html>", 500},
      {"refusal with an error status", std::string(R"({"status":-5,"servertime":5000)") + tail, 500},
      {"empty", "", 200},
  };
  for (const auto& b : bad) {
    reply(b.body, b.status);
    EXPECT_FALSE(UTCSync::instance()->checkUTC()) << b.name;
    EXPECT_EQ(snapshot(), good) << b.name;
  }

  // Transport failures: a dropped connection, then no server at all.
  kltest::Fault drop;
  drop.drop = true;
  server_.fault("GET", kSetupPath, drop);
  EXPECT_FALSE(UTCSync::instance()->checkUTC());
  server_.stop();
  EXPECT_FALSE(UTCSync::instance()->checkUTC());
  EXPECT_EQ(snapshot(), good);
}

TEST_F(UTCSyncTest, TwoSyncsRunOneAfterTheOther) {
  clock().set(1000);
  reply(R"({"status":0,"servertime":1010,"tagid":"1"})");
  kltest::Fault slow;
  slow.delay = 0.2;
  // The 0.2 s delay makes the two calls overlap unless they are serialised, so a maxInFlight of 1
  // shows the second waited.
  server_.fault("GET", kSetupPath, slow);
  UTCSync::instance()->syncTime();
  UTCSync::instance()->syncTime();
  // Reading meanwhile on this thread is safe (the tsan preset checks it) and never blocks on
  // the request in flight.
  for (int i = 0; i < 1000 && !UTCSync::instance()->waitForSyncs(0.01); ++i) {
    std::string tag = UTCSync::instance()->tagID();
    EXPECT_TRUE(tag.empty() || tag == "1") << tag;
  }
  ASSERT_TRUE(UTCSync::instance()->waitForSyncs(10));
  EXPECT_EQ(server_.requestCount(), 2u);
  EXPECT_EQ(server_.maxInFlight(), 1);
  EXPECT_EQ(UTCSync::instance()->tagID(), "1");
}

}  // namespace
