// Server-corrected time and the server's configuration (picture host, resizing host, first
// home tab), fetched by the set-up call "misc/setup.php".
//
// Threads: every reader and setter may be called from any thread; the values are guarded by a
// mutex of their own, so the main thread never sees a half-written configuration. syncTime()
// returns at once and runs checkUTC() on a thread of its own; checkUTC() calls are serialised by
// a second lock held for the whole request, so two set-up calls run one after the other and the
// readers are never blocked by a request in flight. A failed or rejected call changes nothing.
// The shared instance lives for the whole run; tests may replace it with resetInstance() once
// waitForSyncs() has returned.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/value.h"

namespace pf::net {
class HttpClient;
}

class UTCSync : public std::enable_shared_from_this<UTCSync> {
 public:
  // Built-in bases used until the first successful set-up call.
  static constexpr std::string_view kDefaultImageUrl = "http://img.kalimora.example/";
  static constexpr std::string_view kDefaultCompUrl = "http://imgcomp.kalimora.example/resize.php?";
  static constexpr std::string_view kSetupPath = "photos/LOGIC/misc/setup.php?";
  static constexpr double kSetupTimeout = 30;

  static std::shared_ptr<UTCSync> instance();
  // For tests: a fresh shared instance with the built-in values.
  static void resetInstance();

  // Starts checkUTC() on a new background thread and returns at once.
  void syncTime();
  // The synchronous set-up call (the argument is not used). Returns whether the reply was
  // accepted and the values replaced: the time offset and the first tab always, each picture
  // host only when the reply names one.
  bool checkUTC(const pf::Value& unused = {});
  // Waits until no set-up call started by syncTime() is running; false on time-out.
  bool waitForSyncs(double seconds) const;

  // Server time minus device time, in seconds, from the last successful set-up call.
  double deltaTime() const;
  void setDeltaTime(double delta);
  std::string imageUrl() const;
  void setImageUrl(std::string url);
  std::string compUrl() const;
  void setCompUrl(std::string url);
  // The first home tab ("0" hall, "1" anchors, "2" rank, "3" nearby); "" until known.
  std::string tagID() const;
  void setTagID(std::string tag);

  // The client for the set-up call; the shared client when none is set (tests use their own).
  void setHttpClient(std::shared_ptr<pf::net::HttpClient> client);

  // Whole seconds since 1970 of the server-corrected now, as decimal text ("%llu").
  static std::string getCurrentTime();
  // Server-corrected now, seconds since 1970 (the platform clock plus deltaTime).
  static double getCurrentDate();
  static double getCurrentInterval();

  // Reads a set-up reply body; false (and nothing written) unless it is a JSON object with
  // status 0 and a usable servertime. `deviceNow` is read right after parsing.
  struct Config {
    double deltaTime = 0;
    std::string imageUrl;
    std::string compUrl;
    std::string tagID;
  };
  static bool parseSetupReply(std::string_view body, double deviceNow, Config& out);

 protected:
  UTCSync();

 private:
  void syncEnded();

  mutable std::mutex mutex_;  // guards the values below
  double deltaTime_ = 0;
  std::string imageUrl_;
  std::string compUrl_;
  std::string tagID_;
  std::shared_ptr<pf::net::HttpClient> client_;

  std::mutex callMutex_;  // held for a whole set-up call

  mutable std::mutex syncsMutex_;
  mutable std::condition_variable syncsCv_;
  std::size_t runningSyncs_ = 0;
};
