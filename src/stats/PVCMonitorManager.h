// PVCMonitorManager: the performance monitor. Turns records into lines of the log file "op" in
// the documents folder, throws the file away above 51200 bytes, and uploads it gzip-compressed
// through the dispatcher's log task once it passes 2000 bytes.
//
// The send operations may be called from any thread and never wait: every file write and size
// check runs in order on the monitor's serial queue ("com.tolvan.palvor.monitor"). The upload is
// built on the main thread, and its callbacks arrive there. While an upload is in flight
// (`locking`, an atomic flag) new records are dropped. The file is deleted only after a 2xx
// reply, on the queue; a failed upload keeps it for the next attempt.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/RequestCallback.h"
#include "platform/core/value_fwd.h"

namespace pf {
class OperationQueue;
}

class PVCMonitorManager : public RequestCallback, public std::enable_shared_from_this<PVCMonitorManager> {
 public:
  static constexpr std::uint64_t kUploadAbove = 2000;
  static constexpr std::uint64_t kDiscardAbove = 51200;
  // The monitoring collector.
  static constexpr const char* kCollectorUrl = "http://monitor.tolvan.example/or/api/get";

  static std::shared_ptr<PVCMonitorManager> sharedInstance();
  // For tests: waits for the queue, then forgets the shared monitor.
  static void resetSharedInstance();

  void sendOperationLog_timeCost_result(const std::string& opKey, double timeCost, int result);
  void sendNetLog(const std::string& interface, std::uint32_t downloadBytes, std::uint32_t uploadBytes,
                  std::uint64_t logId, const std::string& opKey, double timeCost, double dnsCost, double conCost,
                  double rspCost, int result, unsigned retry);
  void sendCrashLog(const std::optional<std::string>& text);
  void sendApnsLog_op_type_stat_link(const std::string& messageId, int opType, const std::string& stat,
                                     const std::string& link);

  // "WIFI", or carrier letter + "_N_" + bearer ("M_N_2G", "N_N_N").
  static std::string getNetType();

  // Schedules the write of one record; returns at once.
  void writeLog(const pf::Value& pairs);
  // Main thread: builds the upload and hands it to the dispatcher.
  void sendLog();
  // The text that sendLog compresses, for the given log text.
  static std::string uploadQuery(const std::string& logText);

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  static std::string filePath();
  static void writeFileAppend(const std::string& line);
  static std::uint64_t fileSize();
  static std::optional<std::string> readFile();
  static void deleteFile();

  bool locking() const { return locking_.load(); }
  // Blocks until every write queued so far has run.
  void waitUntilIdle();

 protected:
  PVCMonitorManager();

 private:
  std::atomic<bool> locking_{false};
  std::shared_ptr<pf::OperationQueue> queue_;
};
