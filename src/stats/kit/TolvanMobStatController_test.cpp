/*
 * Drives the controller through the kit's facade and checks what reaches the log manager and the
 * test server: session resume against the resume interval, the clamped settings, the send
 * strategies, calls that are ignored, page view and timed event durations, and how successful
 * sends are counted. Time moves only through the fake clock() and the main run loop, so every
 * duration below is exact. Stores and sends run on the manager's serial queue, so each test calls
 * waitUntilIdle() before it reads the stored log or the request count.
 */
#include "stats/kit/TolvanMobStatController.h"

#include "platform/core/log.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "stats/kit/StatKitTestFixture.h"
#include "stats/kit/TolvanMobStatSession.h"

namespace statkit_test {
namespace {

// One row of the resume table: how long the app stays in the background, and whether the return
// must start a new session.
struct ResumeCase {
  int resumeInterval;   // -1: the default
  double secondsAway;
  bool newSession;
};

class SessionResume : public StatKitTest, public ::testing::WithParamInterface<ResumeCase> {};

// A session runs 10 s, ends at background and is kept; the return either resumes it or starts a
// new one and sends. With the default interval, 29.999 s away resumes and 30 s starts anew; with
// 600, 599 resumes and 600 starts anew; with 0, even 0 s starts anew. So the rule is: away time at
// or above the interval starts a new session.
TEST_P(SessionResume, ContinuesOrStartsAndSends) {
  const auto& c = GetParam();
  auto stat = startKit();
  if (c.resumeInterval >= 0) stat->setSessionResumeInterval(c.resumeInterval);
  ASSERT_EQ(server_.requestCount(), 1u) << "the kit sends once when it starts";
  std::string first = controller()->session()->Id();

  // These 10 s are the whole session length, checked below as e - s = 10000 ms; the time away is
  // not added.
  clock().advance(10);
  goBackground();
  EXPECT_EQ(controller()->session()->Id(), first) << "the ended session is kept";
  clock().advance(c.secondsAway);
  goForeground();
  // The ended session's store and any send are queued on the manager, so wait before reading
  // either.
  manager()->waitUntilIdle();

  // Under startKit()'s strategy a new session sends at once, which gives the second request.
  if (c.newSession) {
    EXPECT_NE(controller()->session()->Id(), first);
    EXPECT_EQ(server_.requestCount(), 2u);
  } else {
    EXPECT_EQ(controller()->session()->Id(), first);
    EXPECT_EQ(server_.requestCount(), 1u);
  }
  // Either way the ended session is stored once, with its end time.
  auto pr = manager()->log().get("pr");
  // putSession replaces a record with the same "i", so a stored session appears at most once.
  int copies = 0;
  for (const auto& record : pr.items()) {
    if (record.get("i").asText() == first) {
      ++copies;
      EXPECT_EQ(record.get("e").asReal() - record.get("s").asReal(), 10000);
    }
  }
  // A successful send replaces the stored log with a blank one, so after a new session the old
  // record is found only in the last upload.
  if (c.newSession) {
    // The old session went out with the send that the new session started.
    auto sent = uploads().back();
    ASSERT_EQ(sent.get("pr").size(), 1u);
    EXPECT_EQ(sent.get("pr").at(0).get("i").asText(), first);
    EXPECT_EQ(copies, 0);
  } else {
    EXPECT_EQ(copies, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SessionResume,
                         ::testing::Values(ResumeCase{-1, 29, false}, ResumeCase{-1, 29.999, false},
                                           ResumeCase{-1, 30, true}, ResumeCase{-1, 3600, true},
                                           ResumeCase{0, 0, true}, ResumeCase{600, 599, false},
                                           ResumeCase{600, 600, true}));

// Stored values stay in 0..600: 1000 becomes 600, -5 becomes 0, anything in between is kept.
TEST_F(StatKitTest, ResumeIntervalIsClamped) {
  auto stat = TolvanMobStat::defaultStat();
  struct {
    std::int64_t given, stored;
  } cases[] = {{1000, 600}, {600, 600}, {599, 599}, {30, 30}, {1, 1}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    stat->setSessionResumeInterval(c.given);
    EXPECT_EQ(stat->sessionResumeInterval(), c.stored) << c.given;
  }
}

// The hours are clamped to 1..24 and turned into a timer of hours * 3600 s: 48 gives 86400 s,
// while 0 and -3 give 3600 s. The start sends once at once, and the timer's first tick comes
// exactly at the interval.
TEST_F(StatKitTest, EveryIntervalSendsAtOnceThenOnAClampedTimer) {
  struct {
    std::int64_t hours;
    double timerSeconds;
  } cases[] = {{48, 24 * 3600.0}, {24, 24 * 3600.0}, {5, 5 * 3600.0}, {1, 3600.0}, {0, 3600.0}, {-3, 3600.0}};
  for (const auto& c : cases) {
    // Each row starts a fresh kit with an empty request count, so the rows do not see each other's
    // sends or timers.
    TolvanMobStat::resetDefaultStat();
    server_.clearRequests();
    auto stat = TolvanMobStat::defaultStat();
    stat->setLogSendInterval(c.hours);
    stat->setLogStrategy(SendEveryInterval);
    stat->startWithAppId("5f3a9c1e07");
    manager()->waitUntilIdle();
    EXPECT_EQ(server_.requestCount(), 1u) << c.hours;
    auto timer = controller()->timerSendStats();
    ASSERT_TRUE(timer) << c.hours;
    EXPECT_EQ(timer->interval(), c.timerSeconds) << c.hours;

    // One second short of the interval nothing is sent; the last second makes the second request,
    // which pins the first tick to the interval.
    pf::RunLoop::main().runFor(c.timerSeconds - 1);
    manager()->waitUntilIdle();
    EXPECT_EQ(server_.requestCount(), 1u) << c.hours;
    pf::RunLoop::main().runFor(1);
    manager()->waitUntilIdle();
    EXPECT_EQ(server_.requestCount(), 2u) << c.hours;
  }
}

// With the daily strategy the start sends when nothing was ever sent or when at least 86400 s have
// passed; 86399 s is not enough. No timer is made.
TEST_F(StatKitTest, DailySendsOnlyWhenADayHasPassed) {
  struct {
    double lastSendSecondsAgo;  // < 0: never sent
    bool sends;
  } cases[] = {{-1, true}, {86399, false}, {86400, true}, {3 * 86400, true}};
  for (const auto& c : cases) {
    TolvanMobStat::resetDefaultStat();
    server_.clearRequests();
    // Without the stored time, lastSendTimestamp() reads -1, the "never sent" row.
    pf::UserDefaults::standard().remove(TolvanMobStatLogManager::kLastSendKey);
    if (c.lastSendSecondsAgo >= 0)
      manager()->setLastSendTimestamp(TolvanMobStatSession::nowMilliseconds() - c.lastSendSecondsAgo * 1000);
    startKit(SendDaily);
    EXPECT_EQ(server_.requestCount(), c.sends ? 1u : 0u) << c.lastSendSecondsAgo;
    EXPECT_FALSE(controller()->timerSendStats());
  }
  // A return after the resume interval starts a session but sends only at launch.
  clock().advance(1);
  goBackground();
  clock().advance(60);
  goForeground();
  manager()->waitUntilIdle();
  EXPECT_EQ(server_.requestCount(), 1u);
}

// 7 matches no strategy: the session still starts, but nothing is sent.
TEST_F(StatKitTest, UnknownStrategySendsNothing) {
  startKit(7);
  EXPECT_EQ(server_.requestCount(), 0u);
  EXPECT_TRUE(controller()->session());
}

// Before a start, each call is logged and does nothing, and an empty key leaves the kit unstarted
// with "Invalid AppKey" as the first console line. After a real start, a second start changes
// neither the key nor the session, and an empty id, label or page name stores nothing.
TEST_F(StatKitTest, UseBeforeStartOrWithEmptyTextsIsIgnored) {
  std::vector<std::string> lines;
  // The sink collects the console lines so that the message can be checked.
  pf::log::setSink([&lines](const std::string& line) { lines.push_back(line); });
  auto stat = TolvanMobStat::defaultStat();
  stat->logEvent_eventLabel("Action_Shake", "x");
  stat->eventStart_eventLabel("Action_Shake", "x");
  stat->pageviewStartWithName("ViewShake");
  stat->logEventWithDurationTime_eventLabel_durationTime("Action_Shake", "x", 5);
  // A foreground event before any start must not begin a session either.
  goForeground();
  stat->startWithAppId("");
  EXPECT_FALSE(controller()->started());
  pf::log::setSink({});
  EXPECT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("Invalid AppKey"), std::string::npos);

  stat->startWithAppId("5f3a9c1e07");
  std::string session = controller()->session()->Id();
  stat->startWithAppId("0000000000");  // a second start is ignored
  EXPECT_EQ(controller()->appId(), "5f3a9c1e07");
  EXPECT_EQ(controller()->session()->Id(), session);

  stat->logEvent_eventLabel("Action_Shake", "");
  stat->logEvent_eventLabel("", "x");
  stat->eventStart_eventLabel("Action_Shake", "");
  stat->pageviewStartWithName("");
  manager()->waitUntilIdle();
  EXPECT_EQ(manager()->log().get("ev").size(), 0u);
  EXPECT_EQ(controller()->eventArray().size(), 0u);
  EXPECT_TRUE(controller()->currentPageView().isNull());
}

// The page view opens 2 s into the session and closes 5 s later, so its entry is {n, d 5000, ps
// 2000}, ps being the offset from the session start. Closing it stores the session with e at that
// moment, sessionStart + 7000.
TEST_F(StatKitTest, PageViewsAreTimedInsideTheSession) {
  auto stat = startKit();
  double sessionStart = controller()->session()->sStart();
  clock().advance(2);
  stat->pageviewStartWithName("ViewShake");
  clock().advance(5);
  // An end for a name that is not open leaves the open page view alone.
  stat->pageviewEndWithName("ViewInvite");  // not the open one
  EXPECT_FALSE(controller()->currentPageView().isNull());
  stat->pageviewEndWithName("ViewShake");
  EXPECT_TRUE(controller()->currentPageView().isNull());
  manager()->waitUntilIdle();

  auto pr = manager()->log().get("pr");
  ASSERT_EQ(pr.size(), 1u);
  auto session = pr.at(0);
  EXPECT_EQ(session.get("s").asReal(), sessionStart);
  EXPECT_EQ(session.get("e").asReal(), sessionStart + 7000);
  EXPECT_EQ(session.get("i").asText(), controller()->session()->Id());
  EXPECT_EQ(session.get("p"), pf::Value::array({pf::Value::dict({{"n", "ViewShake"}, {"d", 5000}, {"ps", 2000}})}));

  // A page view open when the app leaves is closed then; its later end adds nothing.
  stat->pageviewStartWithName("ViewMsgCenter");
  // Going to the background closes the open page view, which adds a second "p" entry; the later
  // end finds nothing open and adds nothing.
  clock().advance(1);
  goBackground();
  EXPECT_TRUE(controller()->currentPageView().isNull());
  stat->pageviewEndWithName("ViewMsgCenter");
  manager()->waitUntilIdle();
  EXPECT_EQ(manager()->log().get("pr").at(0).get("p").size(), 2u);
}

// A second start of the same id and label closes the first timing (3000 ms), the end closes the
// second (4000 ms), a further end finds nothing, and an explicit duration is stored as given. Each
// record has c 1 and s "0", so the manager never merges them as counts.
TEST_F(StatKitTest, TimedEventsCarryTheirDuration) {
  auto stat = startKit();
  double t0 = TolvanMobStatSession::nowMilliseconds();
  stat->eventStart_eventLabel("Action_Capture", "Hall");
  clock().advance(3);
  stat->eventStart_eventLabel("Action_Capture", "Hall");  // closes the first
  clock().advance(4);
  stat->eventEnd_eventLabel("Action_Capture", "Hall");
  stat->eventEnd_eventLabel("Action_Capture", "Hall");  // nothing open any more
  stat->logEventWithDurationTime_eventLabel_durationTime("Action_Filter", "Lomo", 1234);
  manager()->waitUntilIdle();

  auto ev = manager()->log().get("ev");
  ASSERT_EQ(ev.size(), 3u);
  // The stored shape of a timed event: t is the start time in whole milliseconds, d the duration.
  auto expect = [](const char* id, const char* label, double t, long long d) {
    return pf::Value::dict({{"c", 1}, {"l", label}, {"i", id}, {"t", pf::Value(static_cast<long long>(t))},
                            {"d", d}, {"s", "0"}});
  };
  EXPECT_EQ(ev.at(0), expect("Action_Capture", "Hall", t0, 3000));
  EXPECT_EQ(ev.at(1), expect("Action_Capture", "Hall", t0 + 3000, 4000));
  EXPECT_EQ(ev.at(2), expect("Action_Filter", "Lomo", t0 + 7000, 1234));
}

// The success notice must arrive on the main thread. Each success raises the session's
// logSentCount and the manager's per-session index, and a new session starts both again.
TEST_F(StatKitTest, SuccessfulSendsAreCountedOnTheMainThread) {
  std::atomic<bool> offMain{false};
  int seen = 0;
  pf::NotificationCenter::shared().addObserver(TolvanMobStatLogManager::kSuccessSendNotification,
                                               [&](const pf::Notification&) {
                                                 if (!pf::isMainThread()) offMain = true;
                                                 ++seen;
                                               });
  startKit();
  // The notice is posted on main from the manager's queue, so the run loop is spun until it
  // arrives.
  ASSERT_TRUE(kltest::runUntil([&] { return seen == 1; }));
  EXPECT_EQ(controller()->session()->logSentCount(), 1);
  EXPECT_FALSE(offMain.load());
  EXPECT_EQ(manager()->logSentIndexPerSession(), 1);

  // A new session starts its count again; its own first upload carries sq 0.
  clock().advance(1);
  goBackground();
  // 30 s equals the default resume interval, which the resume table shows is enough for a new
  // session.
  clock().advance(30);
  goForeground();
  manager()->waitUntilIdle();
  ASSERT_TRUE(kltest::runUntil([&] { return seen == 2; }));
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 2u);
  // Each upload carries the index as it was before the send, and the new session reset it, so both
  // first uploads carry sq 0.
  EXPECT_EQ(sent[0].get("he").get("sq").asInt(), 0);
  EXPECT_EQ(sent[1].get("he").get("sq").asInt(), 0);
  EXPECT_EQ(sent[1].get("he").get("ss").asReal(), controller()->session()->sStart());
  EXPECT_EQ(controller()->session()->logSentCount(), 1);
}

}  // namespace
}  // namespace statkit_test
