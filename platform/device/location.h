// Location: fixes from a provider, a location manager with a delegate, and reverse geocoding.
//
// Everything here is for the main thread. Nothing is delivered from inside a call: starting a
// manager, changing the provider's position or authorisation, and geocoding all answer on a
// later turn of the main run loop, as the phone did, so a delegate may stop or drop its manager
// from any callback.
//
// The position comes from the installed LocationProvider. The default one is a
// FixedLocationProvider at the position given by KALIMORA_LOCATION="lat,lon" (read once, when
// the default provider is made) or, without it, at a fixed default position. Tests install
// their own provider and move it, deny access or make it fail.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace pf::device {

struct Coordinate {
  double latitude = 0;
  double longitude = 0;
  bool isValid() const;  // finite and within ±90 / ±180
};

// Great-circle distance in metres.
double distanceBetween(const Coordinate& a, const Coordinate& b);

// Parses "lat,lon" (spaces allowed around each number). Anything else, or a coordinate out of
// range, gives nothing.
std::optional<Coordinate> parseCoordinate(const std::string& text);

struct Location {
  Coordinate coordinate;
  double horizontalAccuracy = 5;  // metres
  double timestamp = 0;           // seconds since 1970, from the platform clock
  double distanceFrom(const Location& other) const { return distanceBetween(coordinate, other.coordinate); }
};

struct Placemark {
  std::string country;             // "中国"
  std::string countryCode;         // "CN"
  std::string administrativeArea;  // province or municipality
  std::string city;
  std::string subLocality;
};

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// Error codes of location failures (Error::code).
enum LocationErrorCode {
  kLocationUnknown = 0,    // no fix could be had now
  kLocationDenied = 1,     // the user or the system refused access
  kGeocodeNoResult = 8,    // no place known near the coordinate
  kGeocodeCancelled = 10,
};

// Accuracy constants, in metres (negative ones are the phone's special values).
inline constexpr double kAccuracyBestForNavigation = -2;
inline constexpr double kAccuracyBest = -1;
inline constexpr double kAccuracyNearestTenMeters = 10;
inline constexpr double kAccuracyHundredMeters = 100;
inline constexpr double kAccuracyKilometer = 1000;
inline constexpr double kDistanceFilterNone = -1;

class LocationProvider {
 public:
  virtual ~LocationProvider() = default;
  virtual bool servicesEnabled() const = 0;
  virtual AuthorizationStatus authorizationStatus() const = 0;
  // The current fix, or an error (kLocationUnknown, kLocationDenied).
  virtual Result<Location> currentLocation() const = 0;
  virtual Result<Placemark> reverseGeocode(const Coordinate& coordinate) const = 0;

  static LocationProvider& current();
  static void install(std::shared_ptr<LocationProvider> provider);
  static void reset();  // back to the default provider (re-reads KALIMORA_LOCATION)

 protected:
  // Tells running managers that the position or the authorisation changed; they ask again on
  // the next run-loop turn.
  void changed();
};

// A provider at one position that tests and the demo move, deny or make fail.
class FixedLocationProvider : public LocationProvider {
 public:
  static Coordinate defaultCoordinate();
  // Nearest of a small table of cities within 100 km; nothing otherwise.
  static std::optional<Placemark> knownPlace(const Coordinate& coordinate);

  explicit FixedLocationProvider(Coordinate at = defaultCoordinate());

  bool servicesEnabled() const override { return servicesEnabled_; }
  AuthorizationStatus authorizationStatus() const override { return status_; }
  Result<Location> currentLocation() const override;
  Result<Placemark> reverseGeocode(const Coordinate& coordinate) const override;

  void setCoordinate(Coordinate at, double accuracy = 5);
  void setServicesEnabled(bool enabled);
  void setAuthorizationStatus(AuthorizationStatus status);
  // While set, every fix fails with this error code (kLocationUnknown by default).
  void setFailing(bool failing, int code = kLocationUnknown);
  // Answer for reverse geocoding, in place of the city table; nothing restores the table.
  void setPlacemark(std::optional<Placemark> placemark);
  int fixCount() const { return fixes_; }  // how many fixes were asked for

 private:
  Coordinate at_;
  double accuracy_ = 5;
  bool servicesEnabled_ = true;
  AuthorizationStatus status_ = AuthorizationStatus::Authorized;
  bool failing_ = false;
  int failCode_ = kLocationUnknown;
  std::optional<Placemark> placemark_;
  bool placemarkSet_ = false;
  mutable int fixes_ = 0;
};

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  virtual void locationManager_didUpdateToLocation_fromLocation(LocationManager&, const Location& now,
                                                                const std::optional<Location>& before) {
    (void)now, (void)before;
  }
  virtual void locationManager_didFailWithError(LocationManager&, const Error& error) { (void)error; }
  virtual void locationManager_didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus status) {
    (void)status;
  }
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
 public:
  static std::shared_ptr<LocationManager> create();
  ~LocationManager();

  static bool locationServicesEnabled();
  static AuthorizationStatus authorizationStatus();

  // Held weakly: a delegate that is gone receives nothing.
  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate);
  std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
  double desiredAccuracy() const { return desiredAccuracy_; }
  // A new fix is delivered only when it lies at least this far from the last one delivered.
  void setDistanceFilter(double metres) { distanceFilter_ = metres; }
  double distanceFilter() const { return distanceFilter_; }

  // The first fix (or failure) comes on the next run-loop turn; later ones when the provider
  // moves. Starting again while running does nothing.
  void startUpdatingLocation();
  void stopUpdatingLocation();  // pending deliveries are dropped
  bool isUpdating() const { return updating_; }
  const std::optional<Location>& location() const { return last_; }

 protected:
  LocationManager() = default;

 private:
  friend class LocationProvider;
  void poll();
  void scheduleAuthorizationCheck();

  std::weak_ptr<LocationManagerDelegate> delegate_;
  double desiredAccuracy_ = kAccuracyBest;
  double distanceFilter_ = kDistanceFilterNone;
  bool updating_ = false;
  bool pollPending_ = false;
  unsigned generation_ = 0;  // bumps on stop, so deliveries scheduled before it are dropped
  std::optional<Location> last_;
  std::optional<AuthorizationStatus> knownStatus_;
};

// Reverse geocoding through the provider, answered on the next run-loop turn.
class Geocoder : public std::enable_shared_from_this<Geocoder> {
 public:
  static std::shared_ptr<Geocoder> create();
  // One request at a time: a new one cancels the pending one, whose handler gets
  // kGeocodeCancelled (on a later turn, before the new answer).
  void reverseGeocodeLocation(const Location& location,
                              std::function<void(Result<std::vector<Placemark>>)> done);
  void cancelGeocode();
  bool isGeocoding() const { return static_cast<bool>(pending_); }

 protected:
  Geocoder() = default;

 private:
  std::function<void(Result<std::vector<Placemark>>)> pending_;
  unsigned generation_ = 0;
};

}  // namespace pf::device
