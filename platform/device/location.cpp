/*
 * Implements the location module: coordinate checks, great-circle distance and "lat,lon" parsing,
 * a single installed provider, the fixed provider with its city table, and a manager and geocoder
 * that answer on later run-loop turns. Every manager is recorded weakly when created. The fixed
 * provider's setters for position, services, authorisation and failure call changed(), which walks
 * that list, posting an authorisation check for each live manager and a new poll for each updating
 * one. Deliveries carry a generation number, so stopping a manager or cancelling a geocode drops
 * answers already posted.
 */
#include "platform/device/location.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/clock.h"
#include "platform/core/run_loop.h"

namespace pf::device {

namespace {

constexpr double kEarthRadius = 6371000.0;
constexpr double kPi = 3.14159265358979323846;

struct City {
  Coordinate at;
  const char* province;
  const char* city;
};

// Enough places for the demo to show a believable city; anything else has no result.
const City kCities[] = {
    {{39.9042, 116.4074}, "北京市", "北京市"}, {{31.2304, 121.4737}, "上海市", "上海市"},
    {{39.3434, 117.3616}, "天津市", "天津市"}, {{29.5630, 106.5516}, "重庆市", "重庆市"},
    {{23.1291, 113.2644}, "广东省", "广州市"}, {{22.5431, 114.0579}, "广东省", "深圳市"},
    {{30.5728, 104.0668}, "四川省", "成都市"}, {{30.2741, 120.1551}, "浙江省", "杭州市"},
    {{30.5928, 114.3055}, "湖北省", "武汉市"}, {{34.3416, 108.9398}, "陕西省", "西安市"},
    {{32.0603, 118.7969}, "江苏省", "南京市"},
};

// Empty until the first current() call; reset() empties it again so the default is built anew,
// rereading the environment.
std::shared_ptr<LocationProvider>& installedProvider() {
  static std::shared_ptr<LocationProvider> provider;
  return provider;
}

// An unparsable or out-of-range environment value falls back to the default coordinate without any
// error.
std::shared_ptr<LocationProvider> makeDefaultProvider() {
  Coordinate at = FixedLocationProvider::defaultCoordinate();
  if (const char* env = std::getenv("KALIMORA_LOCATION")) {
    if (auto parsed = parseCoordinate(env)) at = *parsed;
  }
  return std::make_shared<FixedLocationProvider>(at);
}

// Every manager made, so a provider change reaches the running ones.
std::vector<std::weak_ptr<LocationManager>>& managers() {
  static std::vector<std::weak_ptr<LocationManager>> all;
  return all;
}

}  // namespace

// NaN and infinities fail isfinite; the bounds themselves (the poles, ±180) are valid.
bool Coordinate::isValid() const {
  return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
         std::fabs(longitude) <= 180;
}

// Haversine: h is the squared half-chord, and clamping its root to 1 keeps asin defined when
// rounding pushes h just past 1. Example: one degree of latitude gives dLat 0.01745 rad, sqrt(h)
// 0.008727, and about 111195 m.
double distanceBetween(const Coordinate& a, const Coordinate& b) {
  const double rad = kPi / 180;
  double dLat = (b.latitude - a.latitude) * rad;
  double dLon = (b.longitude - a.longitude) * rad;
  double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
             std::cos(a.latitude * rad) * std::cos(b.latitude * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

std::optional<Coordinate> parseCoordinate(const std::string& text) {
  auto comma = text.find(',');
  // Exactly one comma is accepted, so "1,2,3" and "12" both give nothing.
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return std::nullopt;
  // strtod skips leading whitespace itself; the loop skips trailing spaces and tabs, and anything
  // still left over, as in "12x", rejects the number.
  auto number = [](const std::string& part) -> std::optional<double> {
    const char* begin = part.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    if (end == begin) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return std::nullopt;
    return v;
  };
  auto lat = number(text.substr(0, comma));
  auto lon = number(text.substr(comma + 1));
  if (!lat || !lon) return std::nullopt;
  Coordinate c{*lat, *lon};
  if (!c.isValid()) return std::nullopt;
  return c;
}

// --- provider ---------------------------------------------------------------------------------

LocationProvider& LocationProvider::current() {
  auto& p = installedProvider();
  if (!p) p = makeDefaultProvider();
  return *p;
}

void LocationProvider::install(std::shared_ptr<LocationProvider> provider) {
  installedProvider() = std::move(provider);
  // Running managers learn of the new provider at once. Installing null tells nobody and leaves
  // the default to be made on the next current() call.
  if (installedProvider()) installedProvider()->changed();
}

void LocationProvider::reset() { installedProvider().reset(); }

void LocationProvider::changed() {
  auto& all = managers();
  // Drops managers that have been destroyed before notifying the rest.
  all.erase(std::remove_if(all.begin(), all.end(), [](const auto& w) { return w.expired(); }), all.end());
  for (auto& weak : all) {
    if (auto m = weak.lock()) {
      // Each live manager compares authorisation on the next turn; only updating ones poll, and
      // poll ignores the call while one is already pending.
      m->scheduleAuthorizationCheck();
      if (m->updating_) m->poll();
    }
  }
}

Coordinate FixedLocationProvider::defaultCoordinate() { return {39.9087, 116.3975}; }

std::optional<Placemark> FixedLocationProvider::knownPlace(const Coordinate& coordinate) {
  if (!coordinate.isValid()) return std::nullopt;
  const City* best = nullptr;
  // Starting at 100 km means a city farther than that never wins; because the test is <=, a later
  // city at an equal distance replaces an earlier one.
  double bestDistance = 100000;  // metres
  for (const auto& c : kCities) {
    double d = distanceBetween(coordinate, c.at);
    if (d <= bestDistance) best = &c, bestDistance = d;
  }
  if (!best) return std::nullopt;
  return Placemark{"中国", "CN", best->province, best->city, ""};
}

FixedLocationProvider::FixedLocationProvider(Coordinate at) : at_(at) {}

Result<Location> FixedLocationProvider::currentLocation() const {
  // Counts every request, denied and failing ones included; the counter is mutable so this const
  // method can count.
  ++fixes_;
  // Denial is checked before failure, so a denied provider reports kLocationDenied even while set
  // to fail.
  if (!servicesEnabled_ || status_ == AuthorizationStatus::Denied || status_ == AuthorizationStatus::Restricted)
    return Error{kLocationDenied, "location access denied"};
  if (failing_) return Error{failCode_, "location unavailable"};
  return Location{at_, accuracy_, pf::now()};
}

Result<Placemark> FixedLocationProvider::reverseGeocode(const Coordinate& coordinate) const {
  // Once setPlacemark has been called its value replaces the city table, even when empty, so
  // setPlacemark(nullopt) makes every lookup fail with kGeocodeNoResult.
  std::optional<Placemark> place = placemarkSet_ ? placemark_ : knownPlace(coordinate);
  if (!place) return Error{kGeocodeNoResult, "no place found"};
  return *place;
}

void FixedLocationProvider::setCoordinate(Coordinate at, double accuracy) {
  at_ = at;
  accuracy_ = accuracy;
  changed();
}

void FixedLocationProvider::setServicesEnabled(bool enabled) {
  servicesEnabled_ = enabled;
  changed();
}

void FixedLocationProvider::setAuthorizationStatus(AuthorizationStatus status) {
  status_ = status;
  changed();
}

void FixedLocationProvider::setFailing(bool failing, int code) {
  failing_ = failing;
  failCode_ = code;
  changed();
}

void FixedLocationProvider::setPlacemark(std::optional<Placemark> placemark) {
  placemark_ = std::move(placemark);
  // No changed() here: managers read only fixes and authorisation, and geocoding reads the
  // placemark when it answers.
  placemarkSet_ = true;
}

// --- manager ----------------------------------------------------------------------------------

std::shared_ptr<LocationManager> LocationManager::create() {
  std::shared_ptr<LocationManager> m(new LocationManager());
  // Records the status now, so the first authorisation check reports only a later change.
  m->knownStatus_ = LocationProvider::current().authorizationStatus();
  auto& all = managers();
  all.erase(std::remove_if(all.begin(), all.end(), [](const auto& w) { return w.expired(); }), all.end());
  all.push_back(m);
  return m;
}

LocationManager::~LocationManager() = default;

bool LocationManager::locationServicesEnabled() { return LocationProvider::current().servicesEnabled(); }

AuthorizationStatus LocationManager::authorizationStatus() {
  return LocationProvider::current().authorizationStatus();
}

void LocationManager::setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) {
  delegate_ = std::move(delegate);
}

void LocationManager::startUpdatingLocation() {
  if (updating_) return;
  updating_ = true;
  poll();
}

void LocationManager::stopUpdatingLocation() {
  updating_ = false;
  // Clearing the pending flag and bumping the generation together make any posted poll return
  // without delivering, and let a restart post a fresh one.
  pollPending_ = false;
  ++generation_;
}

void LocationManager::poll() {
  // At most one poll is posted at a time; provider changes before it runs all merge into that one.
  if (pollPending_) return;
  pollPending_ = true;
  std::weak_ptr<LocationManager> weak = weak_from_this();
  unsigned generation = generation_;
  RunLoop::main().post([weak, generation] {
    auto self = weak.lock();
    // Dropped when the manager is gone, has stopped, or was stopped and restarted since posting,
    // which changed the generation.
    if (!self || self->generation_ != generation || !self->updating_) return;
    // Cleared before the provider and delegate are called, so a provider change during the
    // callback can post the next poll.
    self->pollPending_ = false;
    auto fix = LocationProvider::current().currentLocation();
    auto delegate = self->delegate_.lock();
    // A failure is reported but leaves the last fix as it was.
    if (!fix) {
      if (delegate) delegate->locationManager_didFailWithError(*self, fix.error());
      return;
    }
    const Location& now = fix.value();
    // Example: with a 50 m filter and the new fix 30 m from the last delivered one, nothing is
    // delivered and the older fix stays, so slow drift adds up until it passes 50 m. A filter of 0
    // or kDistanceFilterNone passes every fix.
    if (self->last_ && self->distanceFilter_ > 0 && now.distanceFrom(*self->last_) < self->distanceFilter_) return;
    std::optional<Location> before = self->last_;
    self->last_ = now;
    if (delegate) delegate->locationManager_didUpdateToLocation_fromLocation(*self, now, before);
  });
}

void LocationManager::scheduleAuthorizationCheck() {
  std::weak_ptr<LocationManager> weak = weak_from_this();
  RunLoop::main().post([weak] {
    auto self = weak.lock();
    if (!self) return;
    auto status = LocationProvider::current().authorizationStatus();
    // Only a real difference is reported, so several provider changes before the check runs give
    // at most one callback.
    if (self->knownStatus_ == status) return;
    self->knownStatus_ = status;
    if (auto delegate = self->delegate_.lock()) delegate->locationManager_didChangeAuthorizationStatus(*self, status);
  });
}

// --- geocoder ---------------------------------------------------------------------------------

std::shared_ptr<Geocoder> Geocoder::create() { return std::shared_ptr<Geocoder>(new Geocoder()); }

void Geocoder::reverseGeocodeLocation(const Location& location,
                                      std::function<void(Result<std::vector<Placemark>>)> done) {
  // Cancels first, so the previous handler is told kGeocodeCancelled on a turn posted before this
  // request's answer.
  cancelGeocode();
  pending_ = std::move(done);
  // cancelGeocode has already bumped the generation; this second bump gives the request its own
  // number.
  unsigned generation = ++generation_;
  std::weak_ptr<Geocoder> weak = weak_from_this();
  Coordinate at = location.coordinate;
  RunLoop::main().post([weak, generation, at] {
    auto self = weak.lock();
    // Skipped when the geocoder is gone, a newer request or a cancel came after this one, or
    // nothing is pending.
    if (!self || self->generation_ != generation || !self->pending_) return;
    // The handler is moved out and the slot cleared before it runs, so a new request made from
    // inside the handler stays pending.
    auto done = std::move(self->pending_);
    self->pending_ = nullptr;
    auto place = LocationProvider::current().reverseGeocode(at);
    if (!place) {
      done(place.error());
      return;
    }
    done(std::vector<Placemark>{place.value()});
  });
}

void Geocoder::cancelGeocode() {
  // Bumped even when nothing is pending, so an answer already posted returns unheard.
  ++generation_;
  if (!pending_) return;
  auto done = std::move(pending_);
  pending_ = nullptr;
  // Told on a later turn like every answer: a handler that asks again from here must not have
  // its new request overwritten by the call that is cancelling it.
  RunLoop::main().post([done = std::move(done)] { done(Error{kGeocodeCancelled, "geocoding cancelled"}); });
}

}  // namespace pf::device
