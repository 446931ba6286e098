// Test support for the dispatcher's tests: a fixture server that every host maps to, known
// statistics identifiers and session, a recording callback, and clean singletons afterwards.
// The test's thread is the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "account/LoginManage.h"
#include "app/TestSingletons.h"
#include "net/HTTPConnection.h"
#include "net/NetworkIdle.h"
#include "net/RequestCallback.h"
#include "platform/core/run_loop.h"
#include "platform/net/host_map.h"
#include "stats/LoggerManager.h"
#include "tests/support/fixture_server.h"
#include "tests/support/platform_test.h"

namespace kltest {

// Records every answer, and whether it came on the main thread.
class Recorder : public RequestCallback {
 public:
  struct Answer {
    bool success;
    RequestInfo info;
  };
  static std::shared_ptr<Recorder> create() { return std::make_shared<Recorder>(); }
  void requestSucces(RequestInfo info) override { record(true, info); }
  void requestWrong(RequestInfo info) override { record(false, info); }
  std::vector<Answer> answers;
  bool allOnMain = true;

 private:
  void record(bool success, RequestInfo info) {
    allOnMain = allOnMain && pf::isMainThread();
    answers.push_back({success, std::move(info)});
  }
};

class TaskTest : public PlatformTest {
 protected:
  TaskTest() {
    server.start();
    pf::net::HostMap::shared().clear();
    pf::net::HostMap::shared().mapAll(server.address());
    pf::net::HostMap::shared().setLocalOnly(true);
    auto logger = LoggerManager::sharedLoggerManager();
    logger->setUuid("U-1");
    logger->setChannelID("ch7");
    logger->setAppName("rovavozove");
    logger->setVersion("3.2");
    logger->setCuid("cu9");
    LoginManage::instance()->setSession("1001", "阿明", "tok en", "tolvan");
  }
  ~TaskTest() override {
    apptest::resetAppSingletons();
    server.stop();
    pf::net::HostMap::shared().clear();
  }

  static std::shared_ptr<HTTPConnection> http() { return HTTPConnection::sharedInstance(); }
  // Until the network is idle: every queue empty and the answers handed back have run (a
  // picture's retry is a new task, sent from the main loop), so a second answer would show.
  static bool settle(double seconds = 30) { return waitUntilNetworkIdle(seconds); }
  static bool waitFor(const std::shared_ptr<Recorder>& r, std::size_t n = 1, double seconds = 60) {
    return runUntil([&] { return r->answers.size() >= n; }, seconds);
  }

  FixtureServer server;
};

}  // namespace kltest
