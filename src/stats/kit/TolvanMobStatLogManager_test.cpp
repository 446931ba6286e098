/*
 * Tests of the log manager, driven through the fixture's manager(), a controllable clock() and a
 * recording collector server_. Work runs on the manager's queue, so most tests call
 * waitUntilIdle() before reading log() or oldLogs(), and many set up state by writing the log or
 * old-log keys straight into the user defaults. The tests cover event merging, session stores and
 * rollover, the old-log bound, the crash-record cap, the upload body and header, failed and
 * wifi-only sends, the location fix, gzip, damaged storage and concurrent use.
 */
#include "stats/kit/TolvanMobStatLogManager.h"

#include <thread>

#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "platform/device/location.h"
#include "stats/kit/StatKitTestFixture.h"
#include "stats/kit/TolvanMobStatSession.h"

namespace statkit_test {
namespace {

// Builds a counted event: count 1, duration 0, and an "s" list of offsets that starts at "0|".
// Each merge appends "offset|", measured from the first event's time "t". The time is cast to an
// integer so that it compares as a whole number.
pf::Value countedEvent(const char* id, const char* label, double t) {
  return pf::Value::dict({{"c", 1}, {"l", label}, {"i", id}, {"t", pf::Value(static_cast<long long>(t))}, {"d", 0},
                          {"s", "0|"}});
}

// Milliseconds of a UTC time of 2023-11-15.
double utc(int hour, int minute, int second) {
  // Adds the hour, minute and second to the base in seconds, then scales the sum to milliseconds.
  // For example, utc(10, 30, 1) is the base plus 37801 seconds, times 1000.
  return (1700006400.0 + hour * 3600 + minute * 60 + second) * 1000;
}

// Events merge only when both id and label match. Label "b" stays a record of its own, and the
// merged record keeps its first "t" of 1000.
TEST_F(StatKitTest, RepeatedEventsMergeWithinTheSameRoundedHour) {
  auto m = manager();
  m->putEvent(countedEvent("Action_Shake", "a", 1000));
  m->putEvent(countedEvent("Action_Shake", "a", 2500));
  m->putEvent(countedEvent("Action_Shake", "b", 2600));  // another label
  m->putEvent(countedEvent("Action_Shake", "a", 4000));
  m->waitUntilIdle();
  auto ev = m->log().get("ev");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev.at(0).get("c").asInt(), 3);
  // Offsets are measured from the first time: 2500 - 1000 = 1500 and 4000 - 1000 = 3000.
  EXPECT_EQ(ev.at(0).get("s").asText(), "0|1500|3000|");
  EXPECT_EQ(ev.at(0).get("t").asReal(), 1000);
  EXPECT_EQ(ev.at(1).get("l").asText(), "b");

  // Each case stores two events with the same id and label, and checks whether they merge
  // according to the hour each time rounds to.
  struct {
    double first, second;
    std::size_t records;
  } cases[] = {
      {utc(10, 29, 59), utc(10, 30, 1), 2},   // rounded hours 10 and 11
      {utc(10, 30, 1), utc(11, 29, 59), 1},   // both round to 11
      {utc(11, 29, 59), utc(10, 30, 1), 1},   // earlier after later: the distance is absolute
  };
  for (const auto& c : cases) {
    // Resets the current log before each case, so that no earlier case's record can absorb the new
    // events.
    pf::UserDefaults::standard().set(TolvanMobStatLogManager::kLogKey, TolvanMobStatLogManager::createBlankLog());
    m->putEvent(countedEvent("Enter_Shake", "x", c.first));
    m->putEvent(countedEvent("Enter_Shake", "x", c.second));
    m->waitUntilIdle();
    ev = m->log().get("ev");
    ASSERT_EQ(ev.size(), c.records) << c.first;
    if (c.records == 1) {
      // The third case expects 3598000: 11:29:59 minus 10:30:01 is 59 minutes 58 seconds, taken as
      // an absolute value.
      auto distance = std::llabs(static_cast<long long>(c.second - c.first));
      EXPECT_EQ(ev.at(0).get("s").asText(), "0|" + std::to_string(distance) + "|");
    }
  }
}

// A timed event ("d" 700, "s" "0") and a counted one with the same id and label stay separate
// records, and each keeps its own "s".
TEST_F(StatKitTest, CountedEventsDoNotMergeIntoTimedOnes) {
  auto m = manager();
  pf::Value timed = countedEvent("Action_Capture", "Hall", 1000);
  timed.set("d", 700);
  timed.set("s", "0");
  m->putEventWithDurationTime(timed);
  m->putEvent(countedEvent("Action_Capture", "Hall", 2000));
  m->waitUntilIdle();
  auto ev = m->log().get("ev");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev.at(0).get("s").asText(), "0");
  EXPECT_EQ(ev.at(1).get("s").asText(), "0|");
}

// Session-store tests that begin from a current log of an exact JSON size.
class SessionStore : public StatKitTest {
 protected:
  // A current log whose JSON is exactly `bytes` long: one event with a padded label.
  void storeLogOfSize(std::size_t bytes) {
    // The label starts empty, so the base size already counts its quotes. Each ASCII 'x' added
    // afterwards adds exactly one byte of JSON, which lets the padding hit `bytes` exactly.
    pf::Value log = TolvanMobStatLogManager::createBlankLog();
    pf::Value event = countedEvent("Pad", "", 1000);
    log.get("ev").push(event);
    std::size_t base = TolvanMobStatLogManager::getOBJSizeForJSON(log);
    ASSERT_LT(base, bytes);
    event.set("l", std::string(bytes - base, 'x'));
    ASSERT_EQ(TolvanMobStatLogManager::getOBJSizeForJSON(log), bytes);
    ASSERT_TRUE(pf::UserDefaults::standard().set(TolvanMobStatLogManager::kLogKey, log));
  }
};

// Storing session a again replaces its earlier record and moves it behind b. The stored record
// equals a's latest representation, and nothing rolls over.
TEST_F(SessionStore, SameSessionTwiceKeepsTheLatestAtTheEnd) {
  auto m = manager();
  auto a = TolvanMobStatSession::create();
  a->start();
  clock().advance(1);
  auto b = TolvanMobStatSession::create();
  b->start();
  a->end();
  m->putSession(*a);
  m->putSession(*b);
  clock().advance(5);
  a->end();
  m->putSession(*a);
  m->waitUntilIdle();
  auto pr = m->log().get("pr");
  ASSERT_EQ(pr.size(), 2u);
  EXPECT_EQ(pr.at(0).get("i").asText(), b->Id());
  EXPECT_EQ(pr.at(1), a->dictionaryRepresentation());
  EXPECT_EQ(m->oldLogs().size(), 0u);
}

TEST_F(SessionStore, RollsOverWhenTheLogWouldReach204800Bytes) {
  auto m = manager();
  auto session = TolvanMobStatSession::create();
  session->start();
  session->end();
  std::size_t add = TolvanMobStatLogManager::getOBJSizeForJSON(session->dictionaryRepresentation());

  // One byte below the limit: log plus session comes to kRolloverBytes - 1, so the session joins
  // the current log.
  storeLogOfSize(TolvanMobStatLogManager::kRolloverBytes - add - 1);
  m->putSession(*session);
  m->waitUntilIdle();
  EXPECT_EQ(m->oldLogs().size(), 0u);
  EXPECT_EQ(m->log().get("pr").size(), 1u);
  EXPECT_EQ(m->log().get("ev").size(), 1u);

  // Starts at kRolloverBytes - add and also carries an earlier copy of the same session. This
  // store ends in a rollover.
  storeLogOfSize(TolvanMobStatLogManager::kRolloverBytes - add);
  pf::Value earlier = m->log();
  earlier.get("pr").push(session->dictionaryRepresentation());  // an earlier copy of the same session
  ASSERT_TRUE(pf::UserDefaults::standard().set(TolvanMobStatLogManager::kLogKey, earlier));
  clock().advance(1);
  session->end();
  m->putSession(*session);
  m->waitUntilIdle();
  // After the rollover, the old log keeps the padding event and no session record. The new current
  // log holds only the latest record of the session.
  auto old = m->oldLogs();
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old.at(0).get("ev").size(), 1u);
  EXPECT_EQ(old.at(0).get("pr").size(), 0u) << "the earlier copy of the session left with the old log";
  EXPECT_EQ(m->log(), pf::Value::dict({{"ev", pf::Value::array()},
                                       {"ex", pf::Value::array()},
                                       {"pr", pf::Value::array({session->dictionaryRepresentation()})}}));
}

// Logs that could not be sent wait in the defaults file, which every store rewrites: they keep to
// their bound, the oldest going first and the newest staying whole.
TEST_F(SessionStore, OldLogsKeepToTheirBoundOldestFirst) {
  // Eight rounds each roll over a log of nearly kRolloverBytes that is tagged by its event id.
  // Only the newest five fit: five logs of kRolloverBytes - 20 plus four commas and two brackets
  // stay under 5 * kRolloverBytes, and a sixth would not.
  auto m = manager();
  for (int n = 0; n < 8; ++n) {
    // Nearly full: the session rolls it over.
    storeLogOfSize(TolvanMobStatLogManager::kRolloverBytes - 20);
    pf::Value full = m->log();
    full.get("ev").at(0).set("i", "Log" + std::to_string(n));
    ASSERT_TRUE(pf::UserDefaults::standard().set(TolvanMobStatLogManager::kLogKey, full));
    auto session = TolvanMobStatSession::create();
    session->start();
    session->end();
    // The session must be over 20 bytes, or it would fit in the padded log and no rollover would
    // happen.
    ASSERT_GT(TolvanMobStatLogManager::getOBJSizeForJSON(session->dictionaryRepresentation()), 20u);
    m->putSession(*session);
    m->waitUntilIdle();
  }
  const pf::Value old = m->oldLogs();
  EXPECT_LE(TolvanMobStatLogManager::getOBJSizeForJSON(old), TolvanMobStatLogManager::kOldLogsCapBytes);
  std::vector<std::string> kept;
  for (const auto& log : old.items()) kept.push_back(log.get("ev").at(0).get("i").asText());
  EXPECT_EQ(kept, (std::vector<std::string>{"Log3", "Log4", "Log5", "Log6", "Log7"}));
}

// Every POST answers 500, so nothing is ever cleared by a send. The test then checks that the size
// limits still hold and that no event is lost.
TEST_F(SessionStore, ACollectorThatAlwaysFailsLeavesTheLogsWithinTheirLimits) {
  auto m = manager();
  server_.fault("POST", "/app.gif", kltest::Fault{.status500 = true});
  const std::size_t eventBytes = 60000;
  int events = 0, rollovers = 0;
  for (int round = 0; round < 10; ++round) {
    // A large event, a session, a crash record, then a send that fails.
    m->putEvent(countedEvent(("Big" + std::to_string(round)).c_str(), std::string(eventBytes, 'e').c_str(), 1000));
    ++events;
    std::size_t before = m->oldLogs().size();
    auto session = TolvanMobStatSession::create();
    session->start();
    clock().advance(1);
    session->end();
    m->putSession(*session);
    m->putException(pf::Value::dict({{"t", round}, {"c", std::string(3000, 'c')}}));
    m->sendLog();
    m->waitUntilIdle();
    // Counts the rounds whose session store added an old log.
    rollovers += m->oldLogs().size() > before;

    // Events are appended without a size check, so a large event can push the log past the limit.
    // The following session store then rolls it over, and the log left behind is under
    // kRolloverBytes.
    EXPECT_LT(m->logSize(), TolvanMobStatLogManager::kRolloverBytes) << "round " << round;
    EXPECT_LE(m->log().get("ex").size(), 2u) << "round " << round;
    const pf::Value oldLogs = m->oldLogs();
    // Because events go in unchecked, an old log may pass kRolloverBytes, but by less than one
    // large event.
    for (const auto& old : oldLogs.items())
      EXPECT_LT(TolvanMobStatLogManager::getOBJSizeForJSON(old), TolvanMobStatLogManager::kRolloverBytes + eventBytes);
  }
  // Ten events of 60000 bytes make about 600000 bytes, close to three times kRolloverBytes, so at
  // least two rollovers must occur.
  EXPECT_GE(rollovers, 2);
  // Once old logs exist, each send posts them as well as the current log, so there are more
  // requests than rounds.
  EXPECT_GT(server_.requestCount(), 10u);  // every send was tried, and failed
  // Nothing was lost while the collector failed: every event is in the current or an old log.
  std::size_t kept = m->log().get("ev").size();
  const pf::Value oldLogs = m->oldLogs();
  for (const auto& old : oldLogs.items()) kept += old.get("ev").size();
  EXPECT_EQ(kept, static_cast<std::size_t>(events));
}

// putException waits until its record is stored, so log() is read here without waitUntilIdle().
TEST_F(StatKitTest, CrashRecordsAreCappedByDroppingTheOldest) {
  auto m = manager();
  auto record = [](int t, std::size_t length) {
    return pf::Value::dict({{"t", t}, {"c", std::string(length, 'c')}});
  };
  m->putException(record(1, 6000));  // one alone stays, however large
  EXPECT_EQ(m->log().get("ex").size(), 1u);
  // Adding a 100-byte record after the 6000-byte one drops the older record.
  m->putException(record(2, 100));
  auto ex = m->log().get("ex");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex.at(0).get("t").asInt(), 2);
  m->putException(record(3, 3000));
  // After record 4 is added, record 2 is gone and records 3 and 4 remain, in order.
  m->putException(record(4, 3000));  // 6100 bytes and more: only the first goes
  ex = m->log().get("ex");
  ASSERT_EQ(ex.size(), 2u);
  EXPECT_EQ(ex.at(0).get("t").asInt(), 3);
  EXPECT_EQ(ex.at(1).get("t").asInt(), 4);
}

// Starting the kit posts one log. The background and foreground steps, 40 seconds apart, post a
// second log that carries the event and the ended session.
TEST_F(StatKitTest, UploadCarriesTheLogAndTheDeviceHeader) {
  auto stat = TolvanMobStat::defaultStat();
  stat->setChannelId("test-channel");
  stat->startWithAppId("5f3a9c1e07");
  manager()->waitUntilIdle();
  stat->logEvent_eventLabel("Action_Shake", "x");
  clock().advance(1);
  goBackground();
  clock().advance(40);
  goForeground();
  manager()->waitUntilIdle();

  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& request = requests[1];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/app.gif");
  EXPECT_EQ(request.header("Host"), TolvanMobStatLogManager::kCollectorHost);
  auto log = uploadedLog(request);
  ASSERT_TRUE(log.has_value());

  auto ev = log->get("ev");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev.at(0).get("i").asText(), "Action_Shake");
  ASSERT_EQ(log->get("pr").size(), 1u);
  EXPECT_EQ(log->get("ex").size(), 0u);

  auto he = log->get("he");
  // The clock is controlled, so the header's "t" equals the current time exactly.
  double now = TolvanMobStatSession::nowMilliseconds();
  auto facts = testFacts();
  struct {
    const char* key;
    pf::Value value;
  } fields[] = {
      {"t", pf::Value(static_cast<long long>(now))},
      {"op", "46001"},
      {"d", facts.wifiHardwareAddress},
      {"wl", facts.wifiHardwareAddress},
      {"c", "test-channel"},
      {"a", 0},
      {"n", "2.3.4"},
      {"o", "iOS"},
      {"l", "wifi"},
      {"m", "iPhone3,1"},
      {"k", "5f3a9c1e07"},
      {"i", facts.deviceIdentifier},
      {"h", 1136},
      {"w", 640},
      {"v", "3.14"},
      {"gl", ""},
      {"s", "7.0.4"},
      {"cl", ""},
      {"sq", 0},
      {"ss", pf::Value(static_cast<long long>(controller()->session()->sStart()))},
  };
  // The header must have exactly these keys and no extra ones.
  EXPECT_EQ(he.size(), std::size(fields));
  for (const auto& f : fields) {
    EXPECT_TRUE(he.has(f.key)) << f.key;
    EXPECT_EQ(he.get(f.key), f.value) << f.key << ": " << he.get(f.key).description();
    // Also compares whether each value is text, so a number sent as text, or text sent as a
    // number, fails.
    EXPECT_EQ(he.get(f.key).isText(), f.value.isText()) << f.key;
  }
  // After a successful send, the current log is replaced by a blank one.
  EXPECT_EQ(manager()->log(), TolvanMobStatLogManager::createBlankLog()) << "a sent log is replaced by a blank one";
}

// With an empty carrier code, no wifi address and a cellular connection, the header falls back to
// empty strings for "op", "d" and "l", and to the default channel text for "c".
TEST_F(StatKitTest, HeaderFallsBackWithoutChannelCarrierOrWifi) {
  auto facts = testFacts();
  facts.mobileNetworkCode = "";
  facts.wifiHardwareAddress = "";
  pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(facts));
  pf::device::Reachability::shared().set(pf::device::NetworkStatus::ReachableViaWWAN);
  auto stat = TolvanMobStat::defaultStat();
  stat->startWithAppId("5f3a9c1e07");
  manager()->waitUntilIdle();
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  auto he = sent[0].get("he");
  EXPECT_EQ(he.get("c").asText(), "AppStore");
  EXPECT_EQ(he.get("op").asText(), "");
  EXPECT_EQ(he.get("d").asText(), "");
  EXPECT_EQ(he.get("l").asText(), "");
  EXPECT_EQ(sent[0].get("ev").size(), 0u) << "a blank log goes out with its header";
}

TEST_F(StatKitTest, FailedUploadsKeepTheirLogs) {
  auto m = manager();
  pf::Value old = pf::Value::array();
  // Three old logs, told apart by the label of their single event.
  for (const char* label : {"first", "second", "third"}) {
    pf::Value log = TolvanMobStatLogManager::createBlankLog();
    log.get("ev").push(countedEvent("Old", label, 1000));
    old.push(log);
  }
  ASSERT_TRUE(pf::UserDefaults::standard().set(TolvanMobStatLogManager::kOldLogKey, old));
  m->putEvent(countedEvent("Current", "x", 5000));
  // Only the log labelled "second" gets a 500 reply; every other log is accepted.
  server_.route("POST", "/app.gif", [](const kltest::RecordedRequest& request) {
    auto log = uploadedLog(request);
    kltest::Reply reply;
    bool second = log && log->get("ev").at(0).get("l").asText() == "second";
    reply.status = second ? 500 : 200;
    return reply;
  });
  m->sendLog();
  m->waitUntilIdle();
  // Four requests: the three old logs plus the current one.
  EXPECT_EQ(server_.requestCount(), 4u);
  auto left = m->oldLogs();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.at(0).get("ev").at(0).get("l").asText(), "second");
  EXPECT_EQ(m->log(), TolvanMobStatLogManager::createBlankLog());
  // The index counts the accepted sends: "first", "third" and the current log make 3.
  EXPECT_EQ(m->logSentIndexPerSession(), 3);

  // Only 200 counts: other successes and failures keep the current log as it is.
  for (int status : {201, 204, 404, 500}) {
    replyStatus = status;
    server_.route("POST", "/app.gif", kltest::Reply{status, "", "image/gif", {}});
    pf::UserDefaults::standard().set(TolvanMobStatLogManager::kOldLogKey, pf::Value::array());
    m->putEvent(countedEvent("Kept", "x", 9000));
    m->sendLog();
    m->waitUntilIdle();
    EXPECT_EQ(m->log().get("ev").size(), 1u) << status;
    EXPECT_EQ(m->logSentIndexPerSession(), 3) << status;
  }
  // Nobody listening: the upload fails and the log stays.
  server_.stop();
  m->sendLog();
  m->waitUntilIdle();
  EXPECT_EQ(m->log().get("ev").size(), 1u);
}

// Off wifi with wifi-only set, nothing is posted, but the last-send time is still set to now. The
// later send on wifi posts the log.
TEST_F(StatKitTest, WifiOnlySendsNothingOffWifiButRecordsTheAttempt) {
  pf::device::Reachability::shared().set(pf::device::NetworkStatus::ReachableViaWWAN);
  auto stat = TolvanMobStat::defaultStat();
  stat->setLogSendWifiOnly(true);
  EXPECT_LT(manager()->lastSendTimestamp(), 0);
  stat->startWithAppId("5f3a9c1e07");
  manager()->waitUntilIdle();
  EXPECT_EQ(server_.requestCount(), 0u);
  EXPECT_EQ(manager()->lastSendTimestamp(), TolvanMobStatSession::nowMilliseconds());

  pf::device::Reachability::shared().set(pf::device::NetworkStatus::ReachableViaWiFi);
  manager()->sendLog();
  manager()->waitUntilIdle();
  EXPECT_EQ(server_.requestCount(), 1u);
}

// Runs the same steps once with a working fix and once with a failing one.
TEST_F(StatKitTest, ALocationFixOrItsFailureIsKeptAndTheLogsSent) {
  auto provider = std::make_shared<pf::device::FixedLocationProvider>(pf::device::Coordinate{31.23, 121.47});
  pf::device::LocationProvider::install(provider);
  struct {
    bool failing;
    double latitude, timestamp;
  } cases[] = {{false, 31.23, 1700000000.0}, {true, 0, -1}};
  for (const auto& c : cases) {
    provider->setFailing(c.failing);
    server_.clearRequests();
    auto m = manager();
    m->asyncGetLocation();
    // timestamp() starts at 0 and changes only when the fix arrives or fails, so waiting for a
    // nonzero value waits for the outcome.
    ASSERT_TRUE(kltest::runUntil([&] { return m->timestamp() != 0; })) << c.failing;
    m->waitUntilIdle();
    EXPECT_EQ(m->timestamp(), c.timestamp) << c.failing;
    EXPECT_EQ(m->currentLoc().latitude, c.latitude) << c.failing;
    EXPECT_EQ(server_.requestCount(), 1u) << c.failing;
    EXPECT_EQ(uploads().at(0).get("he").get("gl").asText(), "") << "no location is reported";
    // One fix only: updates have stopped.
    provider->setCoordinate({30.0, 120.0});
    // Moving the coordinate and running the main loop must trigger no second send, which shows
    // that only one fix was asked for.
    pf::RunLoop::main().runFor(1);
    m->waitUntilIdle();
    EXPECT_EQ(server_.requestCount(), 1u) << c.failing;
    // Gives the next case a fresh manager, whose timestamp is back at 0.
    TolvanMobStatLogManager::resetSharedManager();
  }
  pf::device::LocationProvider::reset();
}

TEST_F(StatKitTest, GzipRoundTripsAndRefusesDamage) {
  // Non-ASCII text plus a repeating byte pattern, so the round trip covers bytes above 127.
  std::string text = R"({"ev":[],"he":{"c":"渠道"}})";
  pf::Bytes data(text.begin(), text.end());
  for (int i = 0; i < 2000; ++i) data.push_back(static_cast<std::uint8_t>(i * 7));
  auto packed = TolvanMobStatLogManager::gzipDeflate(data);
  ASSERT_TRUE(packed.has_value());
  ASSERT_GE(packed->size(), 2u);
  // 0x1f 0x8b are the two magic bytes that begin every gzip stream.
  EXPECT_EQ((*packed)[0], 0x1f);
  EXPECT_EQ((*packed)[1], 0x8b);
  EXPECT_EQ(TolvanMobStatLogManager::gzipInflate(*packed), data);

  EXPECT_EQ(TolvanMobStatLogManager::gzipDeflate({}), pf::Bytes{});
  EXPECT_EQ(TolvanMobStatLogManager::gzipInflate({}), pf::Bytes{});
  // A stream cut in half, and five arbitrary bytes, must both inflate to nothing rather than to
  // partial data.
  pf::Bytes cut(packed->begin(), packed->begin() + packed->size() / 2);
  EXPECT_FALSE(TolvanMobStatLogManager::gzipInflate(cut).has_value());
  EXPECT_FALSE(TolvanMobStatLogManager::gzipInflate(pf::Bytes{1, 2, 3, 4, 5}).has_value());
}

TEST_F(StatKitTest, DamagedStoredLogsReadAsBlankWithoutCrashing) {
  // Stores a log whose lists have the wrong types, and an old-log entry that is not a list.
  pf::UserDefaults::standard().set(TolvanMobStatLogManager::kLogKey, pf::Value::dict({{"ev", "oops"}, {"pr", 3}}));
  pf::UserDefaults::standard().set(TolvanMobStatLogManager::kOldLogKey, "not a list");
  auto m = manager();
  m->putEvent(countedEvent("Action_Shake", "x", 1000));
  m->sendLog();
  m->waitUntilIdle();
  // The damaged values read as blank: the event goes into a fresh log, and the old logs count as
  // empty, so exactly one request is made.
  EXPECT_EQ(server_.requestCount(), 1u);
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].get("ev").size(), 1u);
}

// Stores and sends run on the manager's queue while the main thread keeps logging; nothing is
// lost or counted twice (run under ThreadSanitizer too).
TEST_F(StatKitTest, StoresAndSendsOffTheMainThreadLoseNothing) {
  auto stat = startKit();
  // A 500 reply keeps every log, so all counts stay in the stored logs and can be summed.
  server_.route("POST", "/app.gif", kltest::Reply{500, "", "image/gif", {}});  // keep everything
  const int kEvents = 200;
  // Reads the in-progress session from another thread while the main thread logs events and the
  // queue stores them.
  std::thread reader([m = manager()] {
    for (int i = 0; i < 50; ++i) (void)m->getInprogressSession();
  });
  for (int i = 0; i < kEvents; ++i) {
    stat->logEvent_eventLabel("Action_Shake", "x" + std::to_string(i % 5));
    // Runs when i is 0, 40, 80, 120 and 160: five page views in total, each with a send.
    if (i % 40 == 0) {
      manager()->sendLog();
      stat->pageviewStartWithName("ViewShake");
      clock().advance(0.5);
      stat->pageviewEndWithName("ViewShake");
    }
  }
  reader.join();
  manager()->waitUntilIdle();
  long long counted = 0;
  const pf::Value ev = manager()->log().get("ev");
  for (const auto& e : ev.items()) counted += e.get("c").asInt();
  // Merged records add up their counts, so the sum must be exactly 200.
  EXPECT_EQ(counted, kEvents);
  auto pr = manager()->log().get("pr");
  ASSERT_EQ(pr.size(), 1u);
  // The session was stored repeatedly but is kept as one record, and that record holds the five
  // page views.
  EXPECT_EQ(pr.at(0).get("p").size(), 5u);
}

}  // namespace
}  // namespace statkit_test
