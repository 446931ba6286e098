// TolvanMobStatLogManager: the statistics kit's store and sender.
//
// It keeps the current log (sessions "pr", events "ev", crash records "ex") and the list of older
// logs still to be sent in the user defaults, merges repeated events, rolls the log over when a
// session store would take it past 204800 bytes of JSON, and POSTs every log, gzip-compressed
// with its device header, to the statistics collector ("app.gif"), keeping what was not delivered
// up to kOldLogsCapBytes of old logs (the oldest dropped first).
//
// Threads: any thread may call it. Every change to the stored logs, and every send, runs on one
// serial background queue of the manager, in the order the calls were made, so stores and sends
// never interleave and never block the caller (putException alone waits until its record is
// stored). Records are copied on the caller's thread before they are handed over. A session
// handed to putSession() is visible to getInprogressSession() at once, even before its store has
// run. A successful upload posts "VodraMobStatSuccessSendLong" on the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/value.h"

namespace pf {
class OperationQueue;
}
namespace pf::device {
class LocationManager;
}

class TolvanMobStatSession;

class TolvanMobStatLogManager {
 public:
  static constexpr const char* kLogKey = "TolvanMobStatLogKey";
  static constexpr const char* kOldLogKey = "TolvanMobStatLogOldKey";
  static constexpr const char* kInprogressSessionKey = "TolvanMobStatLogInprogressSession";
  static constexpr const char* kLastSendKey = "TolvanMobStatLogLastTS";
  static constexpr const char* kIndexPerSessionKey = "TolvanMobStatLogIndexPerSession";
  static constexpr const char* kSuccessSendNotification = "VodraMobStatSuccessSendLong";
  // The maker's statistics collector; tests and the demo reach it through the host map.
  static constexpr const char* kCollectorHost = "mobstat.tolvan.example";
  static constexpr const char* kCollectorURL = "http://mobstat.tolvan.example/app.gif";
  static constexpr const char* kKitVersion = "3.14";
  static constexpr std::size_t kRolloverBytes = 204800;
  // The old logs waiting to be sent are kept to about five full logs of JSON; older ones go.
  static constexpr std::size_t kOldLogsCapBytes = 5 * kRolloverBytes;
  static constexpr std::size_t kExceptionCapBytes = 5120;
  static constexpr double kSendTimeout = 10;  // seconds per log
  static constexpr std::size_t kMaxReplyBytes = 64 * 1024;

  // Made on first use; creation stores a blank log when none is stored.
  static std::shared_ptr<TolvanMobStatLogManager> sharedManager();
  // For tests: waits for the queued work, then forgets the instance.
  static void resetSharedManager();

  // Queued stores. The record is copied here, on the caller's thread.
  void putSession(const TolvanMobStatSession& session);
  void putEvent(const pf::Value& event);
  void putEventWithDurationTime(const pf::Value& event);
  // Queued too, but returns only once the record is stored.
  void putException(const pf::Value& record);
  // Queues a send of every stored log.
  void sendLog();

  void putInprogressSession(const std::string& sessionId);
  // The session record of the in-progress id: the latest handed to putSession(), else the one in
  // the current log; null when there is none.
  pf::Value getInprogressSession() const;

  static pf::Value createBlankLog();
  pf::Value createLogHeader() const;
  pf::Value log() const;  // the current stored log (a copy)
  pf::Value oldLogs() const;  // the stored list of older logs (a copy; an empty list when none)
  std::size_t logSize() const;
  // Length of the JSON text of a dictionary, a list or a text; 0 for anything else.
  static std::size_t getOBJSizeForJSON(const pf::Value& object);

  double lastSendTimestamp() const;  // milliseconds since 1970; -1 when never sent
  void setLastSendTimestamp(double milliseconds);
  // Queued, so that it falls between the sends of the old session and those of the new one.
  void resetLogSentIndexPerSession();
  std::int64_t logSentIndexPerSession() const;
  void setLogSentIndexPerSession(std::int64_t index);

  // gzip stream of `data` (default level); empty data comes back unchanged; nothing on failure.
  static std::optional<pf::Bytes> gzipDeflate(const pf::Bytes& data);
  // Inflates a gzip or zlib stream; empty data comes back unchanged; nothing on failure.
  static std::optional<pf::Bytes> gzipInflate(const pf::Bytes& data);

  // What the header reports, given by the facade and the controller (any thread).
  void setAppId(const std::string& appId);
  std::string appId() const;
  void setChannelId(const std::string& channelId);
  void setCuid(const std::string& cuid);
  void setSendWifiOnly(bool wifiOnly);
  void setSessionStart(double milliseconds);  // 0 without a session

  // Main thread: asks for one location fix (100 m); the fix, or its failure, is kept and then
  // every stored log is sent. The header still reports no location.
  void asyncGetLocation();
  struct Coordinate {
    double latitude = 0;
    double longitude = 0;
  };
  Coordinate currentLoc() const;
  double timestamp() const;  // seconds since 1970 of the last fix; -1 after a failed one

  // Blocks until everything queued so far has run (on the main thread it pumps the main loop).
  void waitUntilIdle();

  ~TolvanMobStatLogManager();
  TolvanMobStatLogManager(const TolvanMobStatLogManager&) = delete;
  TolvanMobStatLogManager& operator=(const TolvanMobStatLogManager&) = delete;

 protected:
  TolvanMobStatLogManager();

 private:
  // Queue side.
  void _syncPutSession(const pf::Value& record);
  void _syncPutEvent(const pf::Value& event);
  void _syncPutEventWithDurationTime(const pf::Value& event);
  void _syncPutException(const pf::Value& record);
  void _syncSendAllLog();
  bool _syncSendLog(const pf::Value& log);
  void storeLog(const pf::Value& log);
  class LocationDelegate;
  void locationDone(std::optional<Coordinate> fix);

  mutable std::mutex mutex_;  // the fields below, never held across a store or the network
  std::string appId_;
  std::string channelId_;
  std::string cuid_;
  bool sendWifiOnly_ = false;
  std::map<std::string, pf::Value> pendingSessions_;  // by session id, not yet stored
  std::atomic<double> sessionStart_{0};
  Coordinate currentLoc_;
  double timestamp_ = 0;

  // Main thread only.
  std::shared_ptr<pf::device::LocationManager> locationManager_;
  std::shared_ptr<LocationDelegate> locationDelegate_;

  // Last: destroyed first, so queued work finishes while the rest is still there.
  std::shared_ptr<pf::OperationQueue> queue_;
};
