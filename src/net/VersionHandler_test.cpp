/*
 * Tests compareVersions on its own, then runs the handler end to end against a fixture server
 * reached through the host map in local-only mode. check() drives one request to completion on the
 * main loop and asserts that exactly one request reached the server. Alerts are read from the
 * visible-alert list and tapped by index, and opened URLs are read back from the shared
 * Application.
 */
#include "net/VersionHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/device_info.h"
#include "platform/net/host_map.h"
#include "platform/net/http_client.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "tests/support/fixture_server.h"
#include "tests/support/platform_test.h"
#include "tests/support/reply_gate.h"

namespace {

// Each case is also checked with its operands swapped and the sign flipped, so the ordering must
// be antisymmetric. The 23-digit part saturates and still sorts above 1.
TEST(VersionHandler, ComparesVersionsAsNumbersPartByPart) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const std::vector<Case> cases = {
      {"1.2", "1.3", -1},   {"1.9", "1.10", -1},  {"1.10", "1.9", 1},   {"2.0", "10.0", -1},
      {"1.0", "1.0", 0},    {"1.0", "1", 0},      {"1", "1.0.1", -1},   {"1.0.10", "1.0.9", 1},
      {"01.2", "1.2", 0},   {"1.2b", "1.2", 1},   {"1.2a", "1.2b", -1}, {" 1.4 ", "1.4", 0},
      {"", "0.1", -1},      {"99999999999999999999999.1", "1.1", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionHandler::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(VersionHandler::compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

// Every test starts with installed version "1.0", no alerts, a fresh client, and a fresh shared
// handler taken after releasing the old one, so no stored version or flag carries over between
// tests.
class VersionHandlerTest : public kltest::PlatformTest {
 protected:
  VersionHandlerTest() {
    pf::Application::resetShared();
    pf::AlertView::dismissAll();
    setInstalled("1.0");
    EXPECT_TRUE(server_.start());
    auto& hosts = pf::net::HostMap::shared();
    hosts.map("app.kalimora.example", 0, server_.address());
    hosts.setLocalOnly(true);
    client_ = pf::net::HttpClient::create();
    VersionHandler::releaseLoginController();
    handler_ = VersionHandler::sharedVersionHandler();
    handler_->setHttpClient(client_);
  }
  // The alerts are dismissed and the handler released before the client shuts down and the server
  // stops.
  ~VersionHandlerTest() override {
    pf::AlertView::dismissAll();
    handler_.reset();
    VersionHandler::releaseLoginController();
    client_->shutdown();
    server_.stop();
    pf::net::HostMap::shared().clear();
    pf::device::DeviceProvider::reset();
    pf::Application::resetShared();
  }

  // getCurrentVersion reads the device facts on every call, so changing them mid-test affects the
  // next check.
  static void setInstalled(const std::string& version) {
    pf::device::DeviceFacts facts;
    facts.bundle.shortVersion = version;
    pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(facts));
  }

  void reply(const std::string& body, int status = 200) {
    kltest::Reply r;
    r.status = status;
    r.body = body;
    server_.route("GET", "/version/getversion.php", r);
  }

  // One check, run to its end on the main loop.
  void check() {
    // requesting() must be true straight after the call. The check ends when the main loop has
    // cleared the flag (within 10 s), and it must have sent exactly one request.
    std::size_t before = server_.requestCount();
    handler_->requestLatestVersion();
    ASSERT_TRUE(handler_->requesting());
    ASSERT_TRUE(kltest::runUntil([&] { return !handler_->requesting(); }, 10));
    ASSERT_EQ(server_.requestCount(), before + 1);
  }

  static std::shared_ptr<pf::AlertView> alert() {
    auto alerts = pf::AlertView::visibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
  }

  static std::vector<std::string> buttons(const pf::AlertView& a) {
    std::vector<std::string> titles;
    for (int i = 0; i < a.numberOfButtons(); ++i) titles.push_back(a.buttonTitleAtIndex(i));
    return titles;
  }

  kltest::FixtureServer server_;
  std::shared_ptr<pf::net::HttpClient> client_;
  std::shared_ptr<VersionHandler> handler_;
};

TEST_F(VersionHandlerTest, OptionalUpdateOffersTwoButtonsAtEveryActivation) {
  reply(R"({"version":"1.1","note":"更快了","appurl":"http://store.test/app","isforce":0})");
  check();
  auto a = alert();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->title(), "发现新的版本v1.1");
  EXPECT_EQ(a->message(), "更快了");
  EXPECT_EQ(buttons(*a), (std::vector<std::string>{"下次再说", "马上更新"}));
  EXPECT_EQ(a->cancelButtonIndex(), 0);

  // The request itself: a plain GET with the installed version, nothing else.
  auto req = server_.requests().back();
  // The installed "1.0" is appended to the fixed query as the version parameter.
  EXPECT_EQ(req.target, "/version/getversion.php?appname=rovavozove&buildid=1&channel=&extension=&version=1.0");
  // The host map reroutes the connection, but the Host header still carries the configured name.
  EXPECT_EQ(req.header("Host"), "app.kalimora.example");

  // "下次再说" only closes it.
  ASSERT_TRUE(a->tapButtonAtIndex(0));
  EXPECT_TRUE(pf::Application::shared().openedURLs().empty());
  EXPECT_FALSE(alert());

  // An optional offer comes back on every check, even after it was dismissed.
  check();
  ASSERT_TRUE(alert());
  ASSERT_TRUE(alert()->tapButtonAtIndex(1));
  EXPECT_EQ(pf::Application::shared().openedURLs(), (std::vector<std::string>{"http://store.test/app"}));
}

// isforce arrives as the string "1" and still parses as forced; getVersionStatus answers false,
// and index 0 is the update button.
TEST_F(VersionHandlerTest, ForcedUpdateHasOnlyTheUpdateButton) {
  reply(R"({"version":"2.0","note":"n","appurl":"http://store.test/app","isforce":"1"})");
  check();
  auto a = alert();
  ASSERT_TRUE(a);
  EXPECT_EQ(buttons(*a), (std::vector<std::string>{"马上更新"}));
  EXPECT_EQ(handler_->force(), 1);
  EXPECT_FALSE(handler_->getVersionStatus());
  ASSERT_TRUE(a->tapButtonAtIndex(0));
  ASSERT_FALSE(pf::Application::shared().openedURLs().empty());
  EXPECT_EQ(pf::Application::shared().openedURLs().front(), "http://store.test/app");
}

// With isforce 2, the offer shows only after setShowAlert(true), and showing it clears the flag.
TEST_F(VersionHandlerTest, OnRequestOfferShowsOnlyWhenTheUserAsked) {
  reply(R"({"version":"1.1","note":"n","appurl":"http://store.test/app","isforce":2})");
  check();
  EXPECT_FALSE(alert());

  handler_->setShowAlert(true);
  check();
  auto a = alert();
  ASSERT_TRUE(a);
  EXPECT_EQ(buttons(*a), (std::vector<std::string>{"下次再说", "马上更新"}));
  EXPECT_FALSE(handler_->showAlert());
  ASSERT_TRUE(a->tapButtonAtIndex(1));
  EXPECT_EQ(pf::Application::shared().openedURLs().size(), 1u);

  // Shown once: the next automatic check stays quiet.
  check();
  EXPECT_FALSE(alert());
}

// Installed "1.10" against offered "1.9" compares 10 > 9, so there is no update; the pending
// showAlert is still cleared.
TEST_F(VersionHandlerTest, NewerInstalledVersionIsNotOfferedAnUpdate) {
  setInstalled("1.10");
  reply(R"({"version":"1.9","note":"n","appurl":"http://store.test/app","isforce":0})");
  handler_->setShowAlert(true);
  check();
  EXPECT_FALSE(handler_->isNeedUpdate());
  EXPECT_FALSE(alert());
  EXPECT_FALSE(handler_->showAlert());  // the settings screen shows "up to date" itself

  setInstalled("1.9");
  reply(R"({"version":"1.10","note":"n","appurl":"http://store.test/app","isforce":0})");
  check();
  EXPECT_TRUE(handler_->isNeedUpdate());
  EXPECT_TRUE(alert());
}

// A reply without isforce counts as optional, and an empty appurl makes the update button open
// nothing.
TEST_F(VersionHandlerTest, MissingForceCountsAsOptionalAndEmptyStoreUrlOpensNothing) {
  reply(R"({"version":"1.1","note":"n","appurl":""})");
  check();
  EXPECT_EQ(handler_->force(), 0);
  EXPECT_TRUE(handler_->getVersionStatus());
  auto a = alert();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->numberOfButtons(), 2);
  ASSERT_TRUE(a->tapButtonAtIndex(1));
  EXPECT_TRUE(pf::Application::shared().openedURLs().empty());
}

// The first reply carries the installed version, so it is stored but raises no alert. Each bad
// body or status then ends its check without changing what was stored.
TEST_F(VersionHandlerTest, BadRepliesAndFailuresShowNothingAndKeepWhatWasKnown) {
  EXPECT_FALSE(handler_->isNeedUpdate());  // nothing known yet
  reply(R"({"version":"1.0","note":"ok","appurl":"http://store.test/a","isforce":0})");
  check();
  EXPECT_EQ(handler_->version(), "1.0");

  const std::pair<const char*, int> bad[] = {{"not json", 200},
                                             {"[1,2]", 200},
                                             {R"({"note":"no version"})", 200},
                                             {"", 200},
                                             {"<html>oops</html>", 500},
                                             {R"({"status":1,"desc":"维护中"})", 503}};
  for (const auto& [body, status] : bad) {
    reply(body, status);
    check();
    EXPECT_FALSE(alert()) << body;
    EXPECT_EQ(handler_->version(), "1.0") << body;
    EXPECT_EQ(handler_->note(), "ok") << body;
  }

  // With the server stopped, the request fails and the failure path alone clears requesting().
  server_.stop();
  handler_->requestLatestVersion();
  ASSERT_TRUE(kltest::runUntil([&] { return !handler_->requesting(); }, 10));
  EXPECT_FALSE(alert());
}

// The gate holds the first reply, so the two extra calls find a check under way and send nothing;
// once it finishes, a new call sends the second request.
TEST_F(VersionHandlerTest, OnlyOneCheckRunsAtATime) {
  // The first check's reply is held until the others have been asked for.
  kltest::ReplyGate gate;
  server_.route("GET", "/version/getversion.php",
                gate.holding(kltest::Reply{200, R"({"version":"1.0","note":"","appurl":"","isforce":0})", "application/json", {}}));
  handler_->requestLatestVersion();
  ASSERT_TRUE(gate.waitForHeld(1));
  handler_->requestLatestVersion();
  handler_->requestLatestVersion();
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return !handler_->requesting(); }, 30));
  EXPECT_EQ(server_.requestCount(), 1u);
  handler_->requestLatestVersion();
  ASSERT_TRUE(kltest::runUntil([&] { return !handler_->requesting(); }, 10));
  EXPECT_EQ(server_.requestCount(), 2u);
}

}  // namespace
