/*
 * Runs UrlLoader against a local fixture server whose POST /login route echoes the body after "got
 * ", with the test host mapped to it. The cases check that the answer reaches the starting thread,
 * main or worker, that a cancel suppresses it, and that the synchronous load gives the reply or
 * the error code.
 */
#include "platform/net/url_loader.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/core/run_loop.h"
#include "platform/net/host_map.h"
#include "platform/net/http_client.h"
#include "tests/support/fixture_server.h"

namespace pf::net {
namespace {

class UrlLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::resetMain();
    ASSERT_TRUE(server.start());
    HostMap::shared().clear();
    HostMap::shared().setLocalOnly(true);
    HostMap::shared().map("api.kalimora.test", 0, server.address());
    server.route("POST", "/login", [](const kltest::RecordedRequest& req) {
      return kltest::Reply{200, "got " + req.body, "application/json", {}};
    });
  }
  void TearDown() override {
    client->shutdown();
    HostMap::shared().clear();
  }
  std::shared_ptr<Request> loginRequest() {
    auto r = Request::create("http://api.kalimora.test/login");
    r->setMethod("POST");
    // A two-byte body, which the route answers with "got {}".
    r->setBody(pf::Bytes{'{', '}'});
    r->setTimeout(240);
    return r;
  }
  kltest::FixtureServer server;
  std::shared_ptr<HttpClient> client = HttpClient::create();
};

TEST_F(UrlLoaderTest, AnswersOnTheMainRunLoop) {
  std::thread::id answeredOn;
  std::string body;
  auto loader = UrlLoader::create(loginRequest(), [&](Request& r) {
    answeredOn = std::this_thread::get_id();
    body = r.response().text();
  }, UrlLoader::CachePolicy::ReloadIgnoringLocalCacheData, client);
  loader->start();
  // On the main thread runUntilDone() pumps the main run loop, so the completion runs on this
  // thread.
  EXPECT_TRUE(loader->runUntilDone(5));
  EXPECT_EQ(answeredOn, std::this_thread::get_id());
  EXPECT_EQ(body, "got {}");
}

TEST_F(UrlLoaderTest, AnswersOnAWorkerThreadThatWaitsForIt) {
  std::thread::id worker, answeredOn;
  int status = 0;
  std::thread t([&] {
    worker = std::this_thread::get_id();
    auto loader = UrlLoader::create(loginRequest(), [&](Request& r) {
      answeredOn = std::this_thread::get_id();
      status = r.status();
    }, UrlLoader::CachePolicy::UseProtocolCachePolicy, client);
    loader->start();
    // Waiting here is what brings the completion onto this worker.
    loader->runUntilDone(5);
  });
  t.join();
  EXPECT_EQ(answeredOn, worker);
  EXPECT_EQ(status, 200);
}

TEST_F(UrlLoaderTest, CancelledLoaderNeverAnswers) {
  // The delayed reply keeps the request in flight while it is cancelled.
  server.fault("POST", "/login", kltest::Fault{.delay = 30});
  bool answered = false;
  auto loader = UrlLoader::create(loginRequest(), [&](Request&) { answered = true; },
                                  UrlLoader::CachePolicy::UseProtocolCachePolicy, client);
  loader->start();
  // Cancels only once the server has the request, so the cancel meets a running request.
  ASSERT_TRUE(server.waitForRequests(1));
  loader->cancel();
  EXPECT_TRUE(loader->request()->waitUntilDone(5));
  // One turn of the main loop runs anything already posted; the completion must still not fire.
  RunLoop::main().runOnce();
  EXPECT_TRUE(loader->isDone());
  EXPECT_FALSE(answered);
}

TEST_F(UrlLoaderTest, SynchronousLoadGivesTheReplyOrTheError) {
  auto ok = UrlLoader::load(loginRequest(), client);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->text(), "got {}");
  auto refused = UrlLoader::load(Request::create("http://unmapped.kalimora.test/"), client);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kHostNotFound);
  // The loader keeps the body in its request, under the request's limit.
  auto capped = loginRequest();
  // "got {}" is six bytes, over this limit of three.
  capped->setMaxBodyBytes(3);
  auto tooLarge = UrlLoader::load(capped, client);
  ASSERT_FALSE(tooLarge.ok());
  EXPECT_EQ(tooLarge.error().code, kReplyTooLarge);
}

}  // namespace
}  // namespace pf::net
