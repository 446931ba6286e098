/*
 * Exercises the location manager, geocoder and coordinate parsing against an installed
 * fixed-position provider whose coordinate, failure, authorization and placemark each test
 * changes. Each fixture test installs a fresh provider, creates a manager and attaches a Recorder
 * delegate. pump() drains the main run loop so that queued deliveries happen. The tests check
 * three things: answers never arrive inside the call that asked, stopping drops what is queued,
 * and neither side keeps the other alive.
 */
#include "platform/device/location.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/core/run_loop.h"
#include "tests/support/platform_test.h"

namespace pf::device {
namespace {

// Records what the manager tells it; can stop the manager on the first fix like the app does.
struct Recorder : LocationManagerDelegate {
  std::vector<Location> fixes;
  std::vector<std::optional<Location>> previous;
  std::vector<int> failures;
  std::vector<AuthorizationStatus> statuses;
  // When true, the delegate stops the manager from inside the first location or failure it hears,
  // so the manager meets a re-entrant stop during its own delivery.
  bool stopOnFix = false;
  void locationManager_didUpdateToLocation_fromLocation(LocationManager& m, const Location& now,
                                                        const std::optional<Location>& before) override {
    fixes.push_back(now);
    previous.push_back(before);
    if (stopOnFix) m.stopUpdatingLocation();
  }
  void locationManager_didFailWithError(LocationManager& m, const Error& e) override {
    failures.push_back(e.code);
    if (stopOnFix) m.stopUpdatingLocation();
  }
  void locationManager_didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus s) override {
    statuses.push_back(s);
  }
};

class LocationTest : public kltest::PlatformTest {
 protected:
  LocationTest() {
    provider = std::make_shared<FixedLocationProvider>(Coordinate{31.2304, 121.4737});
    LocationProvider::install(provider);
    manager = LocationManager::create();
    recorder = std::make_shared<Recorder>();
    manager->setDelegate(recorder);
  }
  ~LocationTest() override { LocationProvider::reset(); }
  // Loops while runOnce() returns true, so work posted by a delivery (such as a retried geocode)
  // also runs before the test checks.
  void pump() {
    while (RunLoop::main().runOnce()) {
    }
  }

  std::shared_ptr<FixedLocationProvider> provider;
  std::shared_ptr<LocationManager> manager;
  std::shared_ptr<Recorder> recorder;
};

TEST_F(LocationTest, OneShotFixArrivesOnALaterTurnAndStopsCleanly) {
  recorder->stopOnFix = true;
  manager->setDesiredAccuracy(kAccuracyBest);
  manager->setDistanceFilter(10);
  manager->startUpdatingLocation();
  // start only queues the first reading; the delegate hears it on a later run-loop turn, which
  // pump() provides.
  EXPECT_TRUE(recorder->fixes.empty()) << "never delivered from inside start";
  pump();
  ASSERT_EQ(recorder->fixes.size(), 1u);
  EXPECT_DOUBLE_EQ(recorder->fixes[0].coordinate.latitude, 31.2304);
  EXPECT_DOUBLE_EQ(recorder->fixes[0].coordinate.longitude, 121.4737);
  EXPECT_DOUBLE_EQ(recorder->fixes[0].timestamp, clock().now());
  EXPECT_FALSE(recorder->previous[0].has_value());
  EXPECT_FALSE(manager->isUpdating());

  provider->setCoordinate({39.9, 116.4});
  pump();
  EXPECT_EQ(recorder->fixes.size(), 1u) << "a stopped manager hears nothing";
}

TEST_F(LocationTest, ContinuousUpdatesHonourTheDistanceFilter) {
  manager->setDistanceFilter(500);
  manager->startUpdatingLocation();
  pump();
  // Below the 500 m filter, so this move is taken but never reaches the delegate.
  provider->setCoordinate({31.2310, 121.4737});  // about 67 m north
  pump();
  EXPECT_EQ(recorder->fixes.size(), 1u);
  provider->setCoordinate({31.2404, 121.4737});  // about 1.1 km from the last delivered fix
  pump();
  ASSERT_EQ(recorder->fixes.size(), 2u);
  ASSERT_TRUE(recorder->previous[1].has_value());
  // The previous location is the last one delivered (31.2304), not the filtered 31.2310, so the
  // filter measures from what the delegate last heard.
  EXPECT_DOUBLE_EQ(recorder->previous[1]->coordinate.latitude, 31.2304);
  EXPECT_DOUBLE_EQ(manager->location()->coordinate.latitude, 31.2404);
}

TEST_F(LocationTest, StopBeforeTheTurnDropsThePendingFix) {
  manager->startUpdatingLocation();
  // Stopping before any run-loop turn discards the queued reading and reports no failure either.
  manager->stopUpdatingLocation();
  pump();
  EXPECT_TRUE(recorder->fixes.empty());
  EXPECT_TRUE(recorder->failures.empty());
  manager->startUpdatingLocation();  // restart works
  pump();
  EXPECT_EQ(recorder->fixes.size(), 1u);
}

TEST_F(LocationTest, DeniedAndFailingProvidersReportFailures) {
  provider->setFailing(true);
  manager->startUpdatingLocation();
  pump();
  EXPECT_EQ(recorder->failures, std::vector<int>{kLocationUnknown});

  provider->setFailing(false);
  // The authorization change reaches the still-running manager on the next turn, which tells the
  // delegate the new status and also reports a kLocationDenied failure.
  provider->setAuthorizationStatus(AuthorizationStatus::Denied);
  pump();
  EXPECT_EQ(recorder->statuses, std::vector<AuthorizationStatus>{AuthorizationStatus::Denied});
  EXPECT_EQ(recorder->failures, (std::vector<int>{kLocationUnknown, kLocationDenied}));
  EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::Denied);
  EXPECT_TRUE(recorder->fixes.empty());

  provider->setServicesEnabled(false);
  provider->setAuthorizationStatus(AuthorizationStatus::Authorized);
  pump();
  EXPECT_FALSE(LocationManager::locationServicesEnabled());
  EXPECT_EQ(recorder->failures.back(), kLocationDenied);
}

TEST_F(LocationTest, ADelegateThatIsGoneHearsNothing) {
  manager->startUpdatingLocation();
  std::weak_ptr<Recorder> delegate = recorder;
  // Dropping the test's only strong reference destroys the recorder, which shows the manager holds
  // its delegate weakly.
  recorder.reset();
  EXPECT_TRUE(delegate.expired()) << "the manager does not keep its delegate";
  pump();  // a fix with nobody to tell is still taken
  ASSERT_TRUE(manager->location());
  EXPECT_DOUBLE_EQ(manager->location()->coordinate.latitude, 31.2304);

  std::weak_ptr<LocationManager> gone = manager;
  manager.reset();
  EXPECT_TRUE(gone.expired()) << "nothing keeps a running manager";
  // The provider's count of readings handed out is taken before the change, so the next pump can
  // show the destroyed manager asked for none.
  const int asked = provider->fixCount();
  provider->setCoordinate({0, 0});
  pump();
  EXPECT_EQ(provider->fixCount(), asked) << "a manager that is gone asks for no fix";
}

TEST_F(LocationTest, ReverseGeocodingNamesTheCityOrFails) {
  auto geocoder = Geocoder::create();
  std::optional<Result<std::vector<Placemark>>> answer;
  // The callback captures answer by reference and cannot have run yet, because replies come only
  // on a run-loop turn.
  geocoder->reverseGeocodeLocation(Location{{31.2, 121.5}}, [&](auto r) { answer = std::move(r); });
  EXPECT_FALSE(answer.has_value());
  pump();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok());
  EXPECT_EQ(answer->value().at(0).city, "上海市");

  answer.reset();
  geocoder->reverseGeocodeLocation(Location{{0, -160}}, [&](auto r) { answer = std::move(r); });
  pump();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->error().code, kGeocodeNoResult);

  // A newer request cancels the older one.
  std::vector<int> codes;
  geocoder->reverseGeocodeLocation(Location{{39.9, 116.4}}, [&](auto r) { codes.push_back(r ? 0 : r.error().code); });
  // The newer request answers with the placemark set here, while the older one is answered
  // kGeocodeCancelled.
  provider->setPlacemark(Placemark{"中国", "CN", "广东省", "深圳市", "南山区"});
  geocoder->reverseGeocodeLocation(Location{{39.9, 116.4}}, [&](auto r) {
    codes.push_back(r ? 0 : r.error().code);
    EXPECT_EQ(r.value().at(0).city, "深圳市");
  });
  pump();
  EXPECT_EQ(codes, (std::vector<int>{kGeocodeCancelled, 0}));

  // Every request gets exactly one answer, even when a cancelled handler asks again while a
  // newer request is being made.
  codes.clear();
  auto retrying = [&](Result<std::vector<Placemark>> r) {
    codes.push_back(r ? 0 : r.error().code);
    if (!r && r.error().code == kGeocodeCancelled) {
      geocoder->reverseGeocodeLocation(Location{{39.9, 116.4}}, [&](auto again) { codes.push_back(again ? 1 : -1); });
    }
  };
  // Trace: the second call cancels the first, whose handler records kGeocodeCancelled and makes a
  // third request. That request cancels the second (-2), and the third then succeeds (1).
  geocoder->reverseGeocodeLocation(Location{{39.9, 116.4}}, retrying);
  geocoder->reverseGeocodeLocation(Location{{39.9, 116.4}}, [&](auto r) { codes.push_back(r ? 2 : -2); });
  EXPECT_TRUE(codes.empty()) << "never answered from inside a call";
  pump();
  EXPECT_EQ(codes, (std::vector<int>{kGeocodeCancelled, -2, 1}));
  EXPECT_FALSE(geocoder->isGeocoding());
}

TEST(LocationParse, CoordinateTexts) {
  // Whitespace around fields is accepted. Rejected: latitude beyond 90, longitude beyond 180,
  // non-numeric or NaN fields, trailing characters, and anything but exactly two fields.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"39.9,116.4", true}, {" -33.86 , 151.2 ", true}, {"91,0", false}, {"0,181", false},
               {"abc,1", false}, {"1,2,3", false}, {"1", false}, {"", false}, {"nan,1", false}, {"1x,2", false}};
  for (const auto& c : cases) EXPECT_EQ(parseCoordinate(c.text).has_value(), c.ok) << c.text;
  // The distance in metres between the two coordinates must land within 5 km of 1067 km.
  EXPECT_NEAR(distanceBetween({39.9042, 116.4074}, {31.2304, 121.4737}), 1067000, 5000);
}

TEST(LocationDefault, EnvironmentPositionOrFixedDefault) {
  kltest::ManualClockScope clock;
  // A valid coordinate in the environment variable becomes the default provider's position once
  // reset() rebuilds the provider.
  setenv("KALIMORA_LOCATION", "22.5431,114.0579", 1);
  LocationProvider::reset();
  auto fix = LocationProvider::current().currentLocation();
  ASSERT_TRUE(fix.ok());
  EXPECT_DOUBLE_EQ(fix->coordinate.latitude, 22.5431);
  EXPECT_EQ(LocationProvider::current().reverseGeocode(fix->coordinate)->city, "深圳市");

  setenv("KALIMORA_LOCATION", "not a place", 1);
  LocationProvider::reset();
  EXPECT_DOUBLE_EQ(LocationProvider::current().currentLocation()->coordinate.latitude,
                   FixedLocationProvider::defaultCoordinate().latitude);
  unsetenv("KALIMORA_LOCATION");
  LocationProvider::reset();
  EXPECT_EQ(LocationProvider::current().reverseGeocode(FixedLocationProvider::defaultCoordinate())->city, "北京市");
}

}  // namespace
}  // namespace pf::device
