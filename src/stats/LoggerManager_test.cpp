/*
 * Tests the statistics entry point against fixed device facts and a local fixture server. The
 * fixture installs version "2.1" and a known device identifier. It routes the statistics kit's
 * collector host to the server, which answers every POST to /app.gif with an empty 200 GIF reply,
 * so the kit's uploads can be counted. Teardown resets the app singletons, the host map and the
 * device provider, so each test starts from a fresh LoggerManager and kit.
 */
#include "stats/LoggerManager.h"

#include <regex>

#include "app/TestSingletons.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/keychain.h"
#include "platform/device/crash_hooks.h"
#include "platform/device/device_info.h"
#include "platform/net/host_map.h"
#include "platform/ui/application.h"
#include "stats/StatEventId.h"
#include "stats/UUIDGenerator.h"
#include "stats/kit/TolvanMobStat.h"
#include "stats/kit/TolvanMobStatController.h"
#include "stats/kit/TolvanMobStatSession.h"
#include "stats/kit/TolvanMobStatLogManager.h"
#include "tests/support/fixture_server.h"
#include "tests/support/platform_test.h"

namespace {

// The device identifier is what loggerInit is expected to copy into cuid. The bundle identifier is
// the same text the uuid test looks up as its keychain service.
pf::device::DeviceFacts facts() {
  pf::device::DeviceFacts f;
  f.bundle.shortVersion = "2.1";
  f.bundle.identifier = "com.kalimora.test";
  f.deviceIdentifier = "89abcdef0123456789abcdef0123456789abcdef";
  return f;
}

class LoggerManagerTest : public kltest::PlatformTest {
 protected:
  LoggerManagerTest() {
    pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(facts()));
    server_.route("POST", "/app.gif", kltest::Reply{200, "", "image/gif", {}});
    // The server has to be running before its address can be mapped below.
    EXPECT_TRUE(server_.start());
    pf::net::HostMap::shared().clear();
    pf::net::HostMap::shared().setLocalOnly(true);
    // From here on, requests for the kit's collector host reach the fixture server's address.
    pf::net::HostMap::shared().map(TolvanMobStatLogManager::kCollectorHost, 0, server_.address());
  }
  ~LoggerManagerTest() override {
    apptest::resetAppSingletons();
    pf::net::HostMap::shared().clear();
    pf::device::DeviceProvider::reset();
  }

  // Resources of their own holding only the channel file (or none).
  void channelFile(const std::optional<std::string>& content) {
    std::string folder = pf::files::join(homePath(), "bundle");
    // Removing the folder first keeps an earlier case's channel file out of a case that wants
    // none. With no content the folder is made but stays empty.
    pf::files::remove(folder);
    pf::files::makeDirs(folder);
    if (content) {
      ASSERT_TRUE(pf::files::writeAtomic(pf::files::join(folder, "sourceid.dat"), *content).ok());
    }
    pf::AppHome::setResources(folder);
  }

  kltest::FixtureServer server_;
};

TEST_F(LoggerManagerTest, ChannelIsTheSecondFieldOfTheResource) {
  // Traced: "kalimora:10\r\n\t01:x\n" loses its breaks and becomes "kalimora:1001:x", three fields
  // with "1001" second. "a:" splits into "a" and "", so the channel is empty. "" still yields one
  // empty field, while an unreadable or missing file yields no fields at all.
  struct {
    std::optional<std::string> content;
    std::string channel;
    std::optional<std::size_t> fields;
  } cases[] = {
      {"kalimora:1001:x", "1001", 3},
      {"kalimora", "", 1},
      {"kalimora:10\r\n\t01:x\n", "1001", 3},  // breaks inside the field are removed, not blanked
      {"a:", "", 2},
      {"", "", 1},
      {std::string("a:\xff\xfe"), "", std::nullopt},  // not UTF-8: unreadable
      {std::nullopt, "", std::nullopt},
  };
  // One manager serves every case, so the changing results show that the channel is read from the
  // current resources on each call.
  auto logger = LoggerManager::sharedLoggerManager();
  for (const auto& c : cases) {
    channelFile(c.content);
    EXPECT_EQ(logger->getChannelNo(), c.channel) << c.content.value_or("(missing)");
    auto info = logger->getChannelInfo();
    EXPECT_EQ(info.has_value(), c.fields.has_value());
    if (info && c.fields) {
      EXPECT_EQ(info->size(), *c.fields);
    }
  }
}

TEST_F(LoggerManagerTest, TheAppsChannelResource) {
  // channelFile is not called here, so the resources are the app's own, and channelID is expected
  // to hold that resource's channel field.
  EXPECT_EQ(LoggerManager::sharedLoggerManager()->channelID(), "1001");
}

TEST_F(LoggerManagerTest, DeviceUuidIsMadeOnceAndKept) {
  // Upper-case hex in 8-4-4-4-12 groups, with version digit 4 and a variant digit of 8, 9, A or B:
  // the form of a random (version 4) UUID.
  std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::string fresh = UUIDGenerator::generateUUID();
  EXPECT_TRUE(std::regex_match(fresh, form)) << fresh;
  EXPECT_NE(UUIDGenerator::generateUUID(), fresh);

  std::string uuid = LoggerManager::sharedLoggerManager()->uuid();
  EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
  // The manager's uuid is stored in the keychain. A new manager made after releasesharedManager
  // reads the same value back instead of making a new one.
  EXPECT_EQ(pf::Keychain::shared().getText("com.kalimora.test", "device.uniqueIdentifier"), uuid);
  LoggerManager::releasesharedManager();
  EXPECT_EQ(LoggerManager::sharedLoggerManager()->uuid(), uuid);

  // A stored value is returned as it is; an empty one is replaced like a missing one.
  ASSERT_TRUE(pf::Keychain::shared().setText("com.kalimora.test", "device.uniqueIdentifier", "kept-as-is").ok());
  EXPECT_EQ(UUIDGenerator::getUUID(), "kept-as-is");
  ASSERT_TRUE(pf::Keychain::shared().setText("com.kalimora.test", "device.uniqueIdentifier", "").ok());
  std::string replaced = UUIDGenerator::getUUID();
  EXPECT_TRUE(std::regex_match(replaced, form)) << replaced;
  // The replacement was stored, so the next call returns it unchanged.
  EXPECT_EQ(UUIDGenerator::getUUID(), replaced);
}

TEST_F(LoggerManagerTest, InitStartsTheKitAndFillsCuid) {
  auto logger = LoggerManager::sharedLoggerManager();
  EXPECT_EQ(logger->appName(), "rovavozove");
  EXPECT_EQ(logger->version(), "2.1");
  EXPECT_EQ(logger->cuid(), "");

  logger->loggerInit();
  EXPECT_EQ(logger->cuid(), facts().deviceIdentifier);
  EXPECT_TRUE(pf::device::CrashHooks::isInstalled());
  EXPECT_EQ(TolvanMobStat::defaultStat()->channelId(), "1001");

  logger->qtnLogEvent_Label(StatEventId::Action_IndexTab, StatEventId::Label::Label_IndexTabHall);
  logger->qtnLogEvent_Label(StatEventId::Action_Shake, StatEventId::Label::kNoLabel);  // dropped by the kit
  logger->qtnPageviewStartWithName(StatEventId::Page::ViewShake);
  // Three seconds on the test clock between start and end appear below as a page duration of 3000,
  // so durations are recorded in milliseconds.
  clock().advance(3);
  logger->qtnPageviewEndWithName(StatEventId::Page::ViewShake);
  auto manager = TolvanMobStatLogManager::sharedManager();
  manager->waitUntilIdle();
  // At least the send at launch that loggerInit turns on must reach the server before the kit's
  // log is read.
  ASSERT_TRUE(server_.waitForRequests(1));
  auto log = manager->log();
  ASSERT_EQ(log.get("ev").size(), 1u);
  EXPECT_EQ(log.get("ev").at(0).get("i").asText(), "Action_IndexTab");
  EXPECT_EQ(log.get("ev").at(0).get("l").asText(), "Label_IndexTabHall");
  ASSERT_EQ(log.get("pr").size(), 1u);
  EXPECT_EQ(log.get("pr").at(0).get("p").at(0).get("d").asInt(), 3000);
}

TEST_F(LoggerManagerTest, SessionsFollowTheApplicationsEvents) {
  // The shared application is reset before and after the test, so its launch and background state
  // cannot leak into other tests.
  pf::Application::resetShared();
  auto logger = LoggerManager::sharedLoggerManager();
  logger->loggerInit();
  auto controller = TolvanMobStatController::sharedController();
  std::string first = controller->session()->Id();
  auto& app = pf::Application::shared();
  app.launch();
  clock().advance(5);
  app.enterBackground();
  clock().advance(30);
  app.enterForeground();
  app.becomeActive();
  // Thirty seconds in the background lead the kit to begin a new session on return, so the session
  // id differs from the first.
  EXPECT_NE(controller->session()->Id(), first);
  TolvanMobStatLogManager::sharedManager()->waitUntilIdle();
  EXPECT_EQ(server_.requestCount(), 2u) << "sent at launch and when the new session began";
  pf::Application::resetShared();
}

}  // namespace
