/*
 * Implements the performance monitor. Records become lines appended to one log file on a serial
 * queue, and the size check after each append either discards the file, leaves it alone or hands
 * an upload to the main thread. The atomic locking_ flag links the stages: the queue sets it when
 * an upload begins, writes return early while it is set, and sendLog's failure paths or the two
 * request callbacks clear it. The upload turns each log line into a recN pair, adds device and
 * account pairs, and is gzip-compressed for the dispatcher.
 */
#include "stats/PVCMonitorManager.h"

#include <filesystem>
#include <mutex>

#include "account/LoginManage.h"
#include "net/HTTPConnection.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"
#include "platform/device/device_info.h"
#include "platform/device/reachability.h"
#include "stats/GZip.h"
#include "stats/LoggerManager.h"
#include "stats/MonitorRecord.h"
#include "stats/queryFromDict.h"

namespace {

// Guards creation and swapping of the shared instance. The function-local static is built on first
// use, whatever order the translation units start in.
std::mutex& classMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<PVCMonitorManager>& shared() {
  static std::shared_ptr<PVCMonitorManager> instance;
  return instance;
}

}  // namespace

// The queue is serial, so appends, size checks and the delete after a successful upload never
// overlap and run in the order they were added.
PVCMonitorManager::PVCMonitorManager() : queue_(pf::OperationQueue::createSerial("com.tolvan.palvor.monitor")) {}

std::shared_ptr<PVCMonitorManager> PVCMonitorManager::sharedInstance() {
  std::lock_guard lock(classMutex());
  auto& s = shared();
  // The instance is created lazily under the lock, so concurrent first calls still get one
  // instance.
  if (!s) s.reset(new PVCMonitorManager());
  return s;
}

void PVCMonitorManager::resetSharedInstance() {
  std::shared_ptr<PVCMonitorManager> gone;
  {
    std::lock_guard lock(classMutex());
    // The instance is swapped out under the lock but drained after it, so other threads can call
    // sharedInstance meanwhile. Queued tasks hold their own reference, which keeps the old monitor
    // alive until they finish.
    gone.swap(shared());
  }
  if (gone) gone->waitUntilIdle();
}

void PVCMonitorManager::waitUntilIdle() { queue_->waitUntilAllDone(); }

void PVCMonitorManager::sendOperationLog_timeCost_result(const std::string& opKey, double timeCost, int result) {
  // A record without its key is ignored rather than written.
  if (opKey.empty()) return;
  writeLog(MonitorRecord::operation(opKey, timeCost, result));
}

void PVCMonitorManager::sendNetLog(const std::string& interface, std::uint32_t downloadBytes, std::uint32_t uploadBytes,
                                   std::uint64_t logId, const std::string& opKey, double timeCost, double dnsCost,
                                   double conCost, double rspCost, int result, unsigned retry) {
  if (interface.empty() || opKey.empty()) return;
  writeLog(MonitorRecord::network(getNetType(), interface, downloadBytes, uploadBytes, logId, opKey, timeCost, dnsCost,
                                  conCost, rspCost, result, retry));
}

void PVCMonitorManager::sendCrashLog(const std::optional<std::string>& text) {
  // Only whether a crash text exists matters; the record carries the network type, not the text.
  if (!text) return;
  writeLog(MonitorRecord::crash(getNetType()));
}

void PVCMonitorManager::sendApnsLog_op_type_stat_link(const std::string& messageId, int opType,
                                                      const std::string& stat, const std::string& link) {
  // All three texts are required; missing any one of them drops the record.
  if (messageId.empty() || stat.empty() || link.empty()) return;
  writeLog(MonitorRecord::push(messageId, opType, stat, link));
}

std::string PVCMonitorManager::getNetType() {
  using pf::device::NetworkStatus;
  // Wi-Fi wins regardless of carrier. Otherwise the carrier name is searched for three substrings
  // in turn, and the first match picks U, M or T; with no match the letter is N.
  auto status = pf::device::Reachability::shared().status();
  if (status == NetworkStatus::ReachableViaWiFi) return "WIFI";
  std::string carrier = pf::device::deviceFacts().carrierName;
  std::string letter = "N";
  if (carrier.find("联通") != std::string::npos) letter = "U";
  else if (carrier.find("移动") != std::string::npos) letter = "M";
  else if (carrier.find("电信") != std::string::npos) letter = "T";
  // The bearer is "2G" for any cellular connection and "N" otherwise, so no connection gives
  // "N_N_N".
  return letter + "_N_" + (status == NetworkStatus::ReachableViaWWAN ? "2G" : "N");
}

void PVCMonitorManager::writeLog(const pf::Value& pairs) {
  // The line is built on the caller's thread; only the file work is queued.
  std::string line = MonitorRecord::line(pairs);
  // The task holds a shared_ptr to the manager, so the manager stays alive until the task runs
  // even if the shared instance is reset first.
  auto self = shared_from_this();
  queue_->add([self, line] {
    // While an upload is in flight the record is dropped, not kept for later.
    if (self->locking_.load()) return;
    writeFileAppend(line);
    auto size = fileSize();
    // Example: at 51200 bytes the file stays and goes on to the upload check. At 51235 it is
    // deleted with no upload, and the next line starts a fresh file.
    if (size > kDiscardAbove) {
      deleteFile();
      return;
    }
    // At exactly 2000 bytes nothing happens; 2035 bytes starts an upload.
    if (size <= kUploadAbove) return;
    // Taken here, on the queue, so that the writes queued behind this one cannot start a
    // second upload before the main thread gets to it.
    bool expected = false;
    if (!self->locking_.compare_exchange_strong(expected, true)) return;
    // The flag is already set when sendLog runs on the main thread, so records arriving in between
    // are dropped.
    pf::onMain([self] { self->sendLog(); });
  });
}

std::string PVCMonitorManager::uploadQuery(const std::string& logText) {
  pf::Value pairs = pf::Value::dict();
  // Each newline-terminated line becomes recN, with N counting from 0; text after the last newline
  // is not sent. For example, "a=1&b=2\n" gives the single pair rec0 with value a=1&b=2.
  std::size_t start = 0;
  int index = 0;
  while (true) {
    auto end = logText.find('\n', start);
    if (end == std::string::npos) break;
    pairs.set("rec" + std::to_string(index++), logText.substr(start, end - start));
    start = end + 1;
  }
  auto facts = pf::device::deviceFacts();
  auto session = LoginManage::instance();
  pairs.set("product", "vs");
  pairs.set("sub_sys", "sumira_ios");
  pairs.set("version", LoggerManager::sharedLoggerManager()->version());
  pairs.set("os", "ios");
  pairs.set("os_version", facts.systemVersion);
  pairs.set("from", "palvor");
  if (!facts.modelName.empty()) pairs.set("phone", facts.modelName);
  // A missing uid or uname becomes an empty text, so both pairs are always present.
  pairs.set("uid", session->uid().value_or(""));
  pairs.set("client_id", "");
  auto mac = queryFromDict::macaddress();
  // imei is the MD5 of the MAC address text. If there is no address, or the hash yields nothing,
  // the pair is empty.
  pairs.set("imei", mac ? queryFromDict::md5(pf::Value(*mac)).value_or("") : std::string());
  pairs.set("uname", session->uname().value_or(""));
  pairs.set("net", getNetType());
  // Record lines are escaped again here as values, so their = and & become %3D and %26.
  return queryFromDict::queryStringFromDictionary(pairs);
}

void PVCMonitorManager::sendLog() {
  // The queue set the flag before posting this. Each exit below either clears the flag or leaves
  // that to the request callbacks.
  auto text = readFile();
  if (!text) {
    // Nothing to send: leaving the flag set would drop every later record.
    locking_.store(false);
    return;
  }
  std::string query = uploadQuery(*text);
  auto compressed = GZip::compressGZip(pf::Bytes(query.begin(), query.end()));
  // compressGZip returns nothing for empty input or on failure; the flag is then cleared and the
  // file kept.
  if (!compressed) {
    locking_.store(false);
    return;
  }
  RequestInfo info = pf::Value::dict({{"url", kCollectorUrl}, {"logData", std::move(*compressed)}});
  // The monitor itself is the callback, so requestSucces or requestWrong decides whether the file
  // is deleted.
  HTTPConnection::sharedInstance()->uploadLog_withInfo(shared_from_this(), info);
}

void PVCMonitorManager::requestSucces(RequestInfo info) {
  // Only a 2xx reply says the collector took the log; anything else keeps it for the next try.
  auto status = info.get(kRequestInfoHTTPStatus).asInt();
  // For example, a 500 reply clears the flag at once and keeps the file, so the next record above
  // 2000 bytes retries the upload.
  if (status < 200 || status >= 300) {
    locking_.store(false);
    return;
  }
  auto self = shared_from_this();
  // On the queue, behind any write, so a record cannot slip in between the delete and the unlock.
  queue_->add([self] {
    // Every write since the flag was set returned early, so the file still holds exactly what was
    // uploaded.
    deleteFile();
    self->locking_.store(false);
  });
}

// A failed request keeps the file, just like a non-2xx reply.
void PVCMonitorManager::requestWrong(RequestInfo) { locking_.store(false); }

std::string PVCMonitorManager::filePath() { return pf::files::join(pf::AppHome::documents(), "op"); }

void PVCMonitorManager::writeFileAppend(const std::string& line) {
  auto old = pf::files::read(filePath());
  // A missing or unreadable file starts a new text. The whole file is rewritten for each line, and
  // the 51200-byte discard caps how large that gets.
  std::string text = old.ok() ? old.value() : std::string();
  text += line;
  text += '\n';
  // The line is lost, but the file keeps the lines before it.
  auto stored = pf::files::writeAtomic(filePath(), text);
  if (!stored) pf::log::warn("monitor line not stored: " + stored.error().message);
}

std::uint64_t PVCMonitorManager::fileSize() {
  std::error_code ec;
  auto size = std::filesystem::file_size(filePath(), ec);
  // A missing file counts as 0 bytes, so it never triggers an upload or a discard.
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

std::optional<std::string> PVCMonitorManager::readFile() {
  auto text = pf::files::read(filePath());
  // A missing file and a read error both give nothing, which sendLog treats as nothing to send.
  if (!text.ok()) return std::nullopt;
  return text.value();
}

void PVCMonitorManager::deleteFile() { pf::files::remove(filePath()); }
