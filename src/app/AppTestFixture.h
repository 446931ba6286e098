// Test support for the app's screens: a key window on a fresh UI (temporary home, manual clock),
// the fixture server that every host maps to, and clean app singletons afterwards.
// The test's thread is the main thread.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/TestSingletons.h"
#include "net/HTTPConnection.h"
#include "net/NetworkIdle.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"
#include "platform/net/host_map.h"
#include "platform/net/request_queue.h"
#include "platform/ui/hud.h"
#include "platform/ui/ui_test_fixture.h"
#include "tests/support/fixture_server.h"

namespace apptest {

using kltest::reply;

// A PNG of one colour.
inline std::string pngOf(int w, int h, pf::Color colour) {
  return pf::Image::create(w, h, 1.0, colour)->encodePNG();
}

// The same picture: equal size and pixels (both null counts as the same).
inline bool samePicture(const std::shared_ptr<const pf::Image>& a, const std::shared_ptr<const pf::Image>& b) {
  if (!a || !b) return !a && !b;
  return a->pixelWidth() == b->pixelWidth() && a->pixelHeight() == b->pixelHeight() &&
         std::equal(a->pixels(), a->pixels() + a->byteCount(), b->pixels());
}

class AppTest : public pf::testing::UiTest {
 protected:
  AppTest() {
    server.start();
    pf::net::HostMap::shared().clear();
    pf::net::HostMap::shared().mapAll(server.address());
    pf::net::HostMap::shared().setLocalOnly(true);
  }
  // A route may read the derived fixture's members, and the server may still answer a request the
  // test left behind: it stops before they go. A fixture's own TearDown calls this one.
  void TearDown() override { server.stop(); }
  ~AppTest() override {
    resetAppSingletons();
    server.stop();
    pf::net::HostMap::shared().clear();
  }

  std::string url(const std::string& path) const { return "http://app.kalimora.example" + path; }

  // The requests the fixture server has had for `path`, oldest first.
  std::vector<kltest::RecordedRequest> requestsTo(const std::string& path) const {
    std::vector<kltest::RecordedRequest> out;
    for (auto& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  bool waitForRequests(const std::string& path, std::size_t n) {
    return kltest::runUntil([&] { return requestsTo(path).size() >= n; });
  }
  // The text of the heads-up message showing over the window, "" when none.
  std::string hudText() const {
    auto hud = pf::Hud::hudForView(window);
    return hud && hud->isShowing() ? hud->text() : "";
  }

  // Until the network is idle (every dispatcher queue, the set-up call, the answers handed
  // back), then background work and what it posted.
  static bool settle(double seconds = 30) {
    bool ok = waitUntilNetworkIdle(seconds);
    drain();
    return ok;
  }
  // Finishes background work and runs what it handed to the main loop.
  static void drain() {
    pf::OperationQueue::global().waitUntilAllDone();
    while (pf::RunLoop::main().runOnce()) {
    }
  }

  kltest::FixtureServer server;
};

}  // namespace apptest
