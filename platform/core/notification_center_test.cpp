/*
 * Exercises the shared notification centre: delivery order and sender filtering, owners that die,
 * changes made during a delivery, owner lifetime across a call, removal from a destructor, and
 * registration from several threads while posting.
 */
#include "platform/core/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/platform_test.h"

namespace {

class NotificationCenterTest : public kltest::PlatformTest {
 protected:
  pf::NotificationCenter& nc() { return pf::NotificationCenter::shared(); }
  // A fresh owner on each call; it lives only as long as the test keeps the returned pointer.
  std::shared_ptr<int> owner() { return std::make_shared<int>(0); }
};

TEST_F(NotificationCenterTest, DeliversInRegistrationOrderWithSenderFilterAndUserInfo) {
  int senderA = 0, senderB = 0;
  std::vector<std::string> calls;
  auto o = owner();
  nc().addObserver("Ping", o, [&](const pf::Notification& n) { calls.push_back("any:" + n.userInfo["k"].asText()); });
  // Filtered to senderA, so the later post from senderB skips it.
  nc().addObserver("Ping", o, [&](const pf::Notification&) { calls.push_back("onlyA"); }, &senderA);
  nc().addObserver("Other", o, [&](const pf::Notification&) { calls.push_back("other"); });
  nc().addObserver("Ping", [&](const pf::Notification& n) {
    calls.push_back(n.sender == &senderB ? "last:B" : "last");
  });

  nc().post("Ping", &senderA, pf::Value::dict({{"k", "v"}}));
  EXPECT_EQ(calls, (std::vector<std::string>{"any:v", "onlyA", "last"}));
  calls.clear();
  nc().post("Ping", &senderB);
  // This post carries no user info, so the lookup of "k" yields empty text.
  EXPECT_EQ(calls, (std::vector<std::string>{"any:", "last:B"}));
}

TEST_F(NotificationCenterTest, ObserverWhoseOwnerIsGoneIsSkippedAndDropped) {
  int calls = 0;
  auto gone = owner();
  auto kept = owner();
  nc().addObserver("N", gone, [&](const pf::Notification&) { calls += 100; });
  nc().addObserver("N", kept, [&](const pf::Notification&) { calls += 1; });
  // Its observer stays registered until a post finds the owner expired and sweeps it.
  gone.reset();
  nc().post("N");
  EXPECT_EQ(calls, 1);
  // Only the kept owner's observer survives the sweep.
  EXPECT_EQ(nc().observerCount(), 1u);
}

TEST_F(NotificationCenterTest, RemovingAndAddingDuringDeliveryIsSafe) {
  std::vector<std::string> calls;
  auto o = owner();
  pf::ObserverToken self = 0, later = 0;
  self = nc().addObserver("N", o, [&](const pf::Notification&) {
    calls.push_back("self");
    nc().removeObserver(self);   // itself
    // `later` is already in this delivery's snapshot; its removed flag makes post() skip it.
    nc().removeObserver(later);  // one not yet called in this delivery
    // Added mid-delivery, so it first runs on the next post, after middle.
    nc().addObserver("N", o, [&](const pf::Notification&) { calls.push_back("added"); });
  });
  nc().addObserver("N", o, [&](const pf::Notification&) { calls.push_back("middle"); });
  later = nc().addObserver("N", o, [&](const pf::Notification&) { calls.push_back("later"); });

  nc().post("N");
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "middle"}));
  calls.clear();
  nc().post("N");
  EXPECT_EQ(calls, (std::vector<std::string>{"middle", "added"}));
}

TEST_F(NotificationCenterTest, OwnerKeptAliveThroughItsCallEvenIfReleasedInIt) {
  struct Screen {
    bool alive = true;
    ~Screen() { alive = false; }
  };
  auto screen = std::make_shared<Screen>();
  bool sawAlive = false;
  nc().addObserver("N", screen, [&, raw = screen.get()](const pf::Notification&) {
    screen.reset();  // the last outside reference goes away mid-call
    // The centre's locked reference keeps the Screen alive here despite the reset above.
    sawAlive = raw->alive;
  });
  nc().post("N");
  EXPECT_TRUE(sawAlive);
  EXPECT_EQ(screen, nullptr);
  // The owner died when the first call returned, so this post skips the entry and sweeps it.
  nc().post("N");  // and it is not called again
  EXPECT_EQ(nc().observerCount(), 0u);
}

TEST_F(NotificationCenterTest, RemoveAllOfAnOwnerFromItsDestructor) {
  struct Screen : std::enable_shared_from_this<Screen> {
    // weak_from_this() is expired here but keeps the same control block, which is what the centre
    // matches on.
    ~Screen() { pf::NotificationCenter::shared().removeObserver(weak_from_this()); }
  };
  auto other = owner();
  auto screen = std::make_shared<Screen>();
  int calls = 0;
  nc().addObserver("A", screen, [&](const pf::Notification&) { ++calls; });
  nc().addObserver("B", screen, [&](const pf::Notification&) { ++calls; });
  nc().addObserver("A", other, [&](const pf::Notification&) { calls += 10; });
  screen.reset();
  // Both of screen's observers went in its destructor; only other's remains.
  EXPECT_EQ(nc().observerCount(), 1u);
  nc().post("A");
  EXPECT_EQ(calls, 10);
}

TEST_F(NotificationCenterTest, RegistrationFromManyThreadsWhilePosting) {
  std::atomic<int> delivered{0};
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    while (!stop) nc().post("N");
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto o = std::make_shared<int>(i);
        auto token = nc().addObserver("N", o, [&](const pf::Notification&) { ++delivered; });
        // Odd iterations remove by token; the rest are left to expire when their owner dies at the
        // end of the iteration.
        if (i % 2) nc().removeObserver(token);
      }
    });
  }
  for (auto& t : threads) t.join();
  stop = true;
  poster.join();
  // observerCount ignores expired owners, so no sweep is needed before this check.
  EXPECT_EQ(nc().observerCount(), 0u);  // every owner is gone
}

}  // namespace
