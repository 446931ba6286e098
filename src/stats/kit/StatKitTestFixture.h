// Test fixture of the statistics kit: a temporary app home, a manual clock, set device facts,
// and the collector host mapped to a fixture server that answers "app.gif" with `replyStatus`.
// Test thread only (it is the main thread).
#pragma once

#include <zlib.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/json.h"
#include "platform/core/notification_center.h"
#include "platform/device/device_info.h"
#include "platform/device/reachability.h"
#include "platform/net/host_map.h"
#include "stats/kit/TolvanMobStat.h"
#include "stats/kit/TolvanMobStatController.h"
#include "stats/kit/TolvanMobStatLogManager.h"
#include "tests/support/fixture_server.h"
#include "tests/support/platform_test.h"

namespace statkit_test {

// These fixed facts are installed by the fixture constructor, so every test sees the same machine,
// screen, network codes, bundle and device identifier.
inline pf::device::DeviceFacts testFacts() {
  pf::device::DeviceFacts facts;
  facts.systemVersion = "7.0.4";
  facts.machine = "iPhone3,1";
  facts.screenWidth = 320;
  facts.screenHeight = 568;
  facts.screenScale = 2;
  facts.mobileCountryCode = "460";
  facts.mobileNetworkCode = "01";
  facts.wifiHardwareAddress = "AA:BB:CC:DD:EE:01";
  facts.bundle.version = "2.3.4";
  facts.bundle.identifier = "com.kalimora.test";
  facts.deviceIdentifier = "0123456789abcdef0123456789abcdef01234567";
  return facts;
}

// The decompressed JSON body of an upload, independently of the kit's own gzip code.
inline std::optional<pf::Value> uploadedLog(const kltest::RecordedRequest& request) {
  z_stream stream{};
  // Window bits 15 + 16 make zlib accept only a gzip wrapper, so a raw or zlib-wrapped body fails
  // here or at inflate and gives nullopt.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return std::nullopt;
  // Output is capped at 1 MiB. A larger body leaves inflate short of Z_STREAM_END and is reported
  // as nullopt rather than as truncated JSON.
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(request.body.data()));
  stream.avail_in = static_cast<uInt>(request.body.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&stream, Z_FINISH);
  // The buffer is trimmed to the bytes actually written before parsing.
  out.resize(out.size() - stream.avail_out);
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  auto parsed = pf::json::parse(out);
  if (!parsed) return std::nullopt;
  return parsed.value();
}

class StatKitTest : public kltest::PlatformTest {
 protected:
  StatKitTest() {
    pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(testFacts()));
    pf::device::Reachability::shared().reset();
    server_.route("POST", "/app.gif", [this](const kltest::RecordedRequest&) {
      kltest::Reply reply;
      // replyStatus is read atomically at each request, so a test can switch the server to
      // failures between sends.
      reply.status = replyStatus.load();
      reply.contentType = "image/gif";
      return reply;
    });
    EXPECT_TRUE(server_.start());
    auto& hosts = pf::net::HostMap::shared();
    // The map is cleared first so that mappings from earlier tests do not linger before the
    // collector host is redirected to the fixture server.
    hosts.clear();
    hosts.setLocalOnly(true);
    hosts.map(TolvanMobStatLogManager::kCollectorHost, 0, server_.address());
  }

  ~StatKitTest() override {
    // Teardown resets the kit first, then the host map, the device provider and reachability, so
    // the next test starts with fresh singletons.
    TolvanMobStat::resetDefaultStat();
    pf::net::HostMap::shared().clear();
    pf::device::DeviceProvider::reset();
    pf::device::Reachability::shared().reset();
  }

  static std::shared_ptr<TolvanMobStatLogManager> manager() { return TolvanMobStatLogManager::sharedManager(); }
  static std::shared_ptr<TolvanMobStatController> controller() { return TolvanMobStatController::sharedController(); }

  // The kit as the app starts it.
  std::shared_ptr<TolvanMobStat> startKit(int strategy = SendAtLaunch) {
    auto stat = TolvanMobStat::defaultStat();
    stat->setChannelId("test-channel");
    stat->setLogStrategy(strategy);
    stat->startWithAppId("5f3a9c1e07");
    // Waits for the log manager's queue, so work queued by the start, such as the SendAtLaunch
    // send, has finished before the test inspects uploads.
    manager()->waitUntilIdle();
    return stat;
  }

  void goBackground() {
    // Posting the notification runs the controller's observer directly, as a real transition
    // would.
    pf::NotificationCenter::shared().post(TolvanMobStatController::enteredBackgroundNotificationName());
  }
  void goForeground() {
    pf::NotificationCenter::shared().post(TolvanMobStatController::enteredForegroundNotificationName());
  }

  // Every recorded request must decode; a failed one fails the test through EXPECT_TRUE and is
  // left out of the result.
  std::vector<pf::Value> uploads() const {
    std::vector<pf::Value> logs;
    for (const auto& request : server_.requests()) {
      auto log = uploadedLog(request);
      EXPECT_TRUE(log.has_value()) << "an upload that is not gzip-compressed JSON";
      if (log) logs.push_back(*log);
    }
    return logs;
  }

  std::atomic<int> replyStatus{200};
  kltest::FixtureServer server_;
};

}  // namespace statkit_test
