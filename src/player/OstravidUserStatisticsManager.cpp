/*
 * Collects user action records and uploads them in batches, steered by a server-supplied
 * switch-info file that holds the master flag, the limits and two start times. Records go into
 * pending_ and are appended straight to the first file. When that file grows past the size
 * threshold, or the timeup period has passed, it is renamed to the second file, which is what gets
 * uploaded. An upload runs on a detached thread: the second file and device facts are built into a
 * JSON document, gzipped, re-marked, base64- and URL-encoded, then POSTed. A successful answer
 * replaces the switch info and restarts both timers. All state is guarded by mu_, and every
 * *Locked method expects the caller to hold it.
 */
#include "player/OstravidUserStatisticsManager.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/codec.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/device/device_info.h"
#include "platform/device/memory.h"
#include "platform/net/http_client.h"
#include "platform/net/request.h"
#include "player/OstravidFileManager.h"
#include "player/OstravidNetwork.h"

namespace {

// Milliseconds in a day (24 × 3600 × 1000). All start times and elapsed times are compared in
// milliseconds.
constexpr double kDayMs = 86400000.0;

std::mutex gSharedMutex;
std::shared_ptr<OstravidUserStatisticsManager> gShared;
// The key has its own mutex so it can be read while mu_ is held (generateCommonData runs under
// mu_). The lock order is therefore mu_, then gKeyMutex.
std::mutex gKeyMutex;
std::string gAccessKey;

double nowMs() { return pf::now() * 1000.0; }

// A start time as the file keeps it: milliseconds as a single-precision number.
pf::Value startTimeNow() { return pf::Value(static_cast<double>(OstravidUserStatisticsManager::getEffectiveNumber(pf::now()))); }

std::optional<pf::Bytes> gzip(const std::string& text) {
  z_stream stream{};
  // Adding 16 to the 15-bit window makes zlib write a gzip wrapper instead of a raw zlib stream.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  pf::Bytes out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  int status = Z_OK;
  // Each pass gives deflate a fresh 16 KiB of room and then trims the unused part, so out holds
  // exactly the bytes produced. Z_FINISH keeps returning Z_OK while output room runs short and
  // returns Z_STREAM_END when done. Any other code ends the loop and yields nullopt.
  while (status == Z_OK) {
    std::size_t used = out.size();
    out.resize(used + 16384);
    stream.next_out = out.data() + used;
    stream.avail_out = 16384;
    status = deflate(&stream, Z_FINISH);
    out.resize(used + (16384 - stream.avail_out));
  }
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

std::shared_ptr<OstravidUserStatisticsManager> OstravidUserStatisticsManager::sharedInstance() {
  std::lock_guard lock(gSharedMutex);
  // make_shared is needed because sendFinalUserStatisticsData relies on shared_from_this.
  if (!gShared) gShared = std::make_shared<OstravidUserStatisticsManager>();
  return gShared;
}

void OstravidUserStatisticsManager::resetSharedInstance() {
  std::lock_guard lock(gSharedMutex);
  gShared.reset();
}

void OstravidUserStatisticsManager::setAccessKey(std::string key) {
  std::lock_guard lock(gKeyMutex);
  gAccessKey = std::move(key);
}

std::string OstravidUserStatisticsManager::accessKey() {
  std::lock_guard lock(gKeyMutex);
  return gAccessKey;
}

// Holding the file-manager and network singletons keeps them alive for this object's lifetime. The
// switch info is loaded under mu_ because readSwitchInfoLocked expects it held.
OstravidUserStatisticsManager::OstravidUserStatisticsManager()
    : files_(OstravidFileManager::sharedInstance()), network_(OstravidNetwork::sharedInstance()) {
  std::lock_guard lock(mu_);
  readSwitchInfoLocked();
}

// ---- Switch info ----------------------------------------------------------------------------

void OstravidUserStatisticsManager::readSwitchInfoFromFile() {
  std::lock_guard lock(mu_);
  readSwitchInfoLocked();
}

void OstravidUserStatisticsManager::readSwitchInfoLocked() {
  std::string path = files_->getUSSwitchInfoFilePath();
  // A missing file is first created with master on and both timers starting now, so a fresh
  // install records immediately.
  if (!pf::files::exists(path)) {
    files_->generateJson(pf::Value::dict({{"timeupstart", startTimeNow()},
                                          {"timeoutstart", startTimeNow()},
                                          {"master", 1}}),
                         path);
  }
  pf::Value info = files_->readFileAndGenerateObject(path);
  // A file that does not read back as a dict leaves the previous switch info in place.
  if (info.isDict()) switchInfo_ = info;
}

int OstravidUserStatisticsManager::getSwitchStatus(int which) const {
  std::lock_guard lock(mu_);
  if (switchInfo_.isNull()) return 0;
  if (which == 0) {
    const pf::Value* master = switchInfo_.find("master");
    return master && master->isNumber() ? static_cast<int>(master->asInt()) : 0;
  }
  // While any switch info is loaded, selectors 1 to 5 always report on. Selector 0 reports the
  // stored master value, and anything else reports 0.
  return which >= 1 && which <= 5 ? 1 : 0;
}

double OstravidUserStatisticsManager::getSettingInfo(int which) const {
  std::lock_guard lock(mu_);
  return settingLocked(which);
}

double OstravidUserStatisticsManager::settingLocked(int which) const {
  if (switchInfo_.isNull()) return 0;
  auto raw = [&](const char* key) {
    const pf::Value* v = switchInfo_.find(key);
    if (!v || !v->isNumber()) return 0.0;
    double d = v->asReal();
    // Integral values pass through unchanged. Other values are rounded through float, e.g. 0.1
    // becomes 0.100000001490116.
    return d == std::floor(d) ? d : static_cast<double>(static_cast<float>(d));
  };
  // An out-of-range or missing value falls back to a default. Case 6: timeup days outside 1..10
  // become 1. Case 7: timeout days outside 7..30 become 12, so 5 gives 12. Case 8: the threshold
  // is in KiB and is returned in bytes, e.g. 50 gives 51200, while 400 (409600 bytes) exceeds
  // 307200 and gives 3072.
  switch (which) {
    case 6: {
      double days = raw("timeup");
      return days < 1 || days > 10 ? 1 : days;
    }
    case 7: {
      double days = raw("timeout");
      return days < 7 || days > 30 ? 12 : days;
    }
    case 8: {
      double bytes = raw("threshold") * 1024;
      return bytes < 1024 || bytes > 307200 ? 3072 : bytes;
    }
    default: return 0;
  }
}

std::optional<double> OstravidUserStatisticsManager::getStartTiming(int which) const {
  std::lock_guard lock(mu_);
  // Selector 10 reads the timeup start and 9 the timeout start. Both are raw milliseconds as
  // stored.
  const char* key = which == 10 ? "timeupstart" : which == 9 ? "timeoutstart" : nullptr;
  if (!key) return std::nullopt;
  const pf::Value* v = switchInfo_.find(key);
  if (!v || !v->isNumber()) return std::nullopt;
  return v->asReal();
}

float OstravidUserStatisticsManager::getEffectiveNumber(double secondsSince1970) {
  char text[64];
  // Seconds become milliseconds, pass through text and are parsed back as a float. Current epoch
  // milliseconds (about 1.7e12) lie between 2^40 and 2^41, so the result moves in steps of 2^17 =
  // 131072 ms. Start times are stored the same way, so elapsed times are measured at that grain.
  std::snprintf(text, sizeof text, "%.6f", secondsSince1970 * 1000.0);
  return std::strtof(text, nullptr);
}

std::string OstravidUserStatisticsManager::getCurrentTimestampWithMS() {
  char text[64];
  // Whole milliseconds in full double precision, e.g. 1.5 s gives "1500".
  std::snprintf(text, sizeof text, "%.0f", nowMs());
  return text;
}

bool OstravidUserStatisticsManager::isTimeout() const {
  std::lock_guard lock(mu_);
  return isTimeoutLocked();
}

bool OstravidUserStatisticsManager::isTimeoutLocked() const {
  const pf::Value* start = switchInfo_.find("timeoutstart");
  // Without a timeout start, nothing ever times out.
  if (!start || !start->isNumber()) return false;
  double days = settingLocked(7);
  // With the default of 12 days, the period ends once now minus the start reaches 1036800000 ms.
  return days != 0 && getEffectiveNumber(pf::now()) - start->asReal() >= days * kDayMs;
}

bool OstravidUserStatisticsManager::isTimeup() const {
  std::lock_guard lock(mu_);
  return isTimeupLocked();
}

bool OstravidUserStatisticsManager::isTimeupLocked() const {
  const pf::Value* start = switchInfo_.find("timeupstart");
  // Unlike the timeout, a missing timeup start counts as already elapsed, which forces a rotation
  // in canSendFileLocked.
  if (!start || !start->isNumber()) return true;
  double days = settingLocked(6);
  return days != 0 && getEffectiveNumber(pf::now()) - start->asReal() >= days * kDayMs;
}

// ---- Records --------------------------------------------------------------------------------

std::string OstravidUserStatisticsManager::getActionID(int id, int forthID) {
  char text[32];
  // Each field is padded to at least two digits: id 3 and forthID 12 give "010312". A value of 100
  // or more widens its field, so id 123 and forthID 4 give "0112304".
  std::snprintf(text, sizeof text, "01%02d%02d", id, forthID);
  return text;
}

std::string OstravidUserStatisticsManager::getID(int id, int viewID, int forthID) {
  char text[32];
  // id 1, viewID 2 and forthID 3 give "010203".
  std::snprintf(text, sizeof text, "%02d%02d%02d", id, viewID, forthID);
  return text;
}

pf::Value OstravidUserStatisticsManager::dealWithActionValue(const pf::Value& values, const std::string& actionID) {
  // The record maps the action id to a list that starts with the current timestamp, followed by
  // the items of values in order.
  pf::Value list = pf::Value::array({getCurrentTimestampWithMS()});
  for (const auto& v : values.items()) list.push(v);
  return pf::Value::dict({{actionID, list}});
}

void OstravidUserStatisticsManager::addupUserAction(pf::Value record) {
  if (!record.isDict()) return;
  // The network type is read before mu_ is taken; it comes from an atomic and needs no lock.
  std::string network = network_->getCurrentNewtorkType();
  std::lock_guard lock(mu_);
  const pf::Value* master = switchInfo_.find("master");
  // Only a master value of exactly 1 accepts records. Any other value, or no master at all, drops
  // the record silently.
  if (!master || !master->isNumber() || master->asInt() != 1) return;
  record = record.copy();
  // "02" (timestamp) and "03" (network type) are filled in only when the caller did not set them.
  if (!record.has("02")) record.set("02", getCurrentTimestampWithMS());
  if (!record.has("03")) record.set("03", network);
  pending_.push(record);
  prepareToWriteLocked();
}

void OstravidUserStatisticsManager::addupUserActionID(int id, int anotherID, const pf::Value& values) {
  std::lock_guard lock(mu_);
  const pf::Value* master = switchInfo_.find("master");
  // The same master gate applies, but these records carry no network type.
  if (!master || !master->isNumber() || master->asInt() != 1) return;
  pending_.push(dealWithActionValue(values, getActionID(id, anotherID)));
  prepareToWriteLocked();
}

void OstravidUserStatisticsManager::prepareToWriteUserActionData() {
  std::lock_guard lock(mu_);
  prepareToWriteLocked();
}

void OstravidUserStatisticsManager::prepareToWriteLocked() {
  std::string first = files_->getUserActionStatisticsFirstFilePath();
  std::string second = files_->getUserActionStatisticsSecondFilePath();
  // Pending records are appended before the size check, so the record just added counts toward the
  // threshold.
  writeDataToFileLocked(first);
  // No rotation happens while an upload is in flight. A successful answer deletes the second file,
  // so rotating now would lose records that were never sent. The old second file is removed first
  // because std::rename onto an existing file is implementation-defined.
  if (isFullLocked(first) && !sending_) {
    (void)pf::files::remove(second);
    std::rename(first.c_str(), second.c_str());
  }
}

void OstravidUserStatisticsManager::writeDataToFileLocked(const std::string& path) {
  // With nothing pending, the file is not even read.
  if (pending_.empty()) return;
  if (pf::files::exists(path)) {
    pf::Value stored = files_->readFileAndGenerateObject(path);
    // If the stored content is not an array, the file is left untouched and the pending records
    // are still cleared below.
    if (stored.isArray()) {
      for (const auto& r : pending_.items()) stored.push(r);
      files_->generateJson(stored, path);
    }
  } else {
    files_->generateJson(pending_, path);
  }
  pending_ = pf::Value::array();
}

bool OstravidUserStatisticsManager::isFullFile(const std::string& path) const {
  std::lock_guard lock(mu_);
  return isFullLocked(path);
}

bool OstravidUserStatisticsManager::isFullLocked(const std::string& path) const {
  if (!pf::files::exists(path)) return false;
  double threshold = settingLocked(8);
  auto text = pf::files::read(path);
  // The whole file is read and its byte length compared with the threshold, which defaults to 3072
  // bytes.
  return threshold != 0 && text && static_cast<double>(text.value().size()) >= threshold;
}

void OstravidUserStatisticsManager::deleteFilesAccordingSwitch() {
  std::lock_guard lock(mu_);
  if (!switchInfo_.isNull()) return;  // records are on while any switch info is in force
  // This happens only while switch info is null, for example after a successful upload that failed
  // to store new settings.
  pending_ = pf::Value::array();
  (void)pf::files::remove(files_->getUserActionStatisticsFirstFilePath());
  (void)pf::files::remove(files_->getUserActionStatisticsSecondFilePath());
}

void OstravidUserStatisticsManager::writeFileAndCleanCacheWhenEnterBackground() {
  std::lock_guard lock(mu_);
  prepareToWriteLocked();
  pending_ = pf::Value::array();
}

void OstravidUserStatisticsManager::cleanFilesAndResetInfoIfUploadedLocked() {
  // The in-memory settings are cleared here; handleAnswer reloads them from the file afterwards.
  switchInfo_ = pf::Value();
  (void)pf::files::remove(files_->getUserActionStatisticsSecondFilePath());
}

// Once the timeout period has passed, all unsent records are discarded and both timers restart, so
// collection begins afresh.
void OstravidUserStatisticsManager::cleanFilesAndCacheIfTimeoutLocked() {
  (void)pf::files::remove(files_->getUserActionStatisticsFirstFilePath());
  (void)pf::files::remove(files_->getUserActionStatisticsSecondFilePath());
  std::string path = files_->getUSSwitchInfoFilePath();
  pf::Value info = files_->readFileAndGenerateObject(path);
  if (info.isDict()) {
    info.set("timeoutstart", startTimeNow());
    info.set("timeupstart", startTimeNow());
    files_->generateJson(info, path);
  }
  pending_ = pf::Value::array();
  // If the stored file was not a dict, switch info becomes null, and getSwitchStatus and
  // getSettingInfo then report 0.
  switchInfo_ = info.isDict() ? info : pf::Value();
}

// ---- The upload document --------------------------------------------------------------------

pf::Value OstravidUserStatisticsManager::generateProtocolVersionData() const { return pf::Value("1.1"); }

pf::Value OstravidUserStatisticsManager::generateCommonData() const {
  auto facts = pf::device::deviceFacts();
  // Empty values leave their key out, so a missing device fact never appears as "".
  auto put = [](pf::Value& dict, const char* key, const std::string& value) {
    if (!value.empty()) dict.set(key, value);
  };
  char text[32];
  pf::Value device = pf::Value::dict({{"01", "iOS"}});
  put(device, "02", OstravidUtils::deviceFamilyFor(facts.machine));
  put(device, "03", facts.machine);
  put(device, "04", OstravidIDManager::sharedInstance()->readUIDValue());
  // Physical memory is reported in MiB, e.g. 4294967296 bytes gives "4096".
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(pf::device::physicalMemory() >> 20));
  device.set("06", text);
  // "07" always holds the longer screen side and "08" the shorter, whatever the orientation, e.g.
  // 750×1334 gives "1334" and "750".
  std::snprintf(text, sizeof text, "%d", static_cast<int>(std::max(facts.screenWidth, facts.screenHeight)));
  device.set("07", text);
  std::snprintf(text, sizeof text, "%d", static_cast<int>(std::min(facts.screenWidth, facts.screenHeight)));
  device.set("08", text);

  pf::Value app = pf::Value::dict();
  put(app, "01", facts.bundle.displayName);
  put(app, "02", facts.bundle.shortVersion);
  put(app, "03", OstravidVersion::getCoreVersion());
  put(app, "04", facts.bundle.version);
  put(app, "10", OstravidVersion().getSDKVersion());
  put(app, "11", facts.systemVersion);

  pf::Value developer = pf::Value::dict();
  put(developer, "05", facts.bundle.identifier);
  put(developer, "08", accessKey());
  put(developer, "09", getCurrentTimestampWithMS());

  pf::Value network = pf::Value::dict();
  put(network, "03", network_->getCurrentNewtorkType());
  put(network, "06", OstravidUtils::localIPAddress());
  return pf::Value::dict({{"01", device}, {"02", app}, {"03", developer}, {"04", network}});
}

pf::Value OstravidUserStatisticsManager::generateUserActionData() const {
  // Only the rotated second file is uploaded. A missing or non-array file gives null, so the
  // document has no "03" section.
  pf::Value records = files_->readFileAndGenerateObject(files_->getUserActionStatisticsSecondFilePath());
  return records.isArray() ? records : pf::Value();
}

pf::Value OstravidUserStatisticsManager::generateWholeJsonData() const {
  std::lock_guard lock(mu_);
  return wholeJsonLocked();
}

pf::Value OstravidUserStatisticsManager::wholeJsonLocked() const {
  // Without switch info there is no document, and generateZipData then returns nullopt.
  if (switchInfo_.isNull()) return {};
  pf::Value doc = pf::Value::dict();
  doc.set("01", generateProtocolVersionData());
  doc.set("02", generateCommonData());
  pf::Value records = generateUserActionData();
  if (!records.isNull()) doc.set("03", records);
  return doc;
}

std::optional<pf::Bytes> OstravidUserStatisticsManager::generateZipData() const {
  pf::Value doc;
  {
    std::lock_guard lock(mu_);
    doc = wholeJsonLocked();
  }
  if (doc.isNull()) return std::nullopt;
  // Sorted keys, as every document of the kit.
  std::vector<std::string> keys = doc.keys();
  std::sort(keys.begin(), keys.end());
  pf::Value sorted = pf::Value::dict();
  for (auto& k : keys) sorted.set(k, doc.get(k));
  return gzip(pf::json::serialize(sorted));
}

std::optional<std::string> OstravidUserStatisticsManager::generateEneryptData() const {
  auto zipped = generateZipData();
  // Output shorter than two bytes cannot be re-marked. The first two bytes are the gzip magic
  // bytes, and they are overwritten with kMarker before base64 and URL encoding. The result is a
  // form field matching the form-encoded content type set for the request.
  if (!zipped || zipped->size() < 2) return std::nullopt;
  (*zipped)[0] = kMarker[0];
  (*zipped)[1] = kMarker[1];
  return "records=" + OstravidFileManager::encodeURL(pf::base64::encode(*zipped));
}

// ---- Upload ---------------------------------------------------------------------------------

bool OstravidUserStatisticsManager::canSendFileLocked() {
  // Once the timeup period has passed and master is on, the first file is flushed and rotated even
  // when it is below the threshold, so data goes out at least once per period. If the first file
  // does not exist, the rename fails and false is returned. Before timeup, only a size rotation
  // can make the second file exist.
  std::string second = files_->getUserActionStatisticsSecondFilePath();
  if (isTimeupLocked()) {
    const pf::Value* master = switchInfo_.find("master");
    if (switchInfo_.isNull() || !master || !master->isNumber() || master->asInt() == 0) return false;
    if (!pf::files::exists(second)) {
      std::string first = files_->getUserActionStatisticsFirstFilePath();
      writeDataToFileLocked(first);
      std::rename(first.c_str(), second.c_str());
    }
  }
  return pf::files::exists(second);
}

void OstravidUserStatisticsManager::sendFinalUserStatisticsData() {
  {
    std::lock_guard lock(mu_);
    // The counter is raised before the thread starts, so waitUntilIdle cannot see zero in between.
    // The captured shared_ptr keeps the manager alive until the thread ends.
    ++background_;
  }
  std::thread([self = shared_from_this()] {
    self->sendFinalUserStatisticsDataBackground();
    self->finishBackground();
  }).detach();
}

void OstravidUserStatisticsManager::finishBackground() {
  std::lock_guard lock(mu_);
  --background_;
  idle_.notify_all();
}

void OstravidUserStatisticsManager::sendFinalUserStatisticsDataBackground() {
  std::unique_lock lock(mu_);
  // An expired timeout discards the data instead of sending it.
  if (isTimeoutLocked()) {
    cleanFilesAndCacheIfTimeoutLocked();
    return;
  }
  if (sending_ || !canSendFileLocked()) return;
  // The lock is released because generateZipData takes mu_ itself, and std::mutex would deadlock
  // if locked twice. sending_ is rechecked after relocking in case another thread started an
  // upload meanwhile.
  lock.unlock();
  std::optional<std::string> body = generateEneryptData();
  std::string uid = OstravidIDManager::sharedInstance()->readUIDValue();
  lock.lock();
  if (!body || sending_) return;

  std::string url = OstravidFileManager::getUSLogServerUrl() + "&ak=" + accessKey() + "&uuid=" + uid;
  request_ = pf::net::Request::create(url);
  request_->setMethod("POST");
  request_->setTimeout(30);
  request_->setHeader("Content-Type", "application/x-www-form-urlencoded");
  request_->setBody(pf::Bytes(body->begin(), body->end()));
  // The callbacks hold only a weak pointer, so an in-flight request does not keep the manager
  // alive; if the manager is gone, the answer is ignored.
  std::weak_ptr<OstravidUserStatisticsManager> weak = weak_from_this();
  // The answer is read once its body has arrived, not at its headers.
  request_->setOnFinished([weak](pf::net::Request& r) {
    if (auto self = weak.lock()) self->handleAnswer(r.status(), r.response().text());
  });
  // On failure the second file is kept, so the next send retries the same records.
  request_->setOnFailed([weak](pf::net::Request&) {
    if (auto self = weak.lock()) {
      std::lock_guard l(self->mu_);
      self->sending_ = false;
      self->idle_.notify_all();
    }
  });
  sending_ = true;
  // Both callbacks take mu_, which this thread holds until it returns, so they cannot run ahead of
  // this line. A failed start clears the flag again.
  if (!pf::net::HttpClient::shared()->start(request_)) sending_ = false;
}

void OstravidUserStatisticsManager::handleAnswer(int status, const std::string& body) {
  std::lock_guard lock(mu_);
  sending_ = false;
  idle_.notify_all();
  // Any answer clears sending_, but only a 2xx status removes the sent file and replaces the
  // settings.
  if (status < 200 || status > 299) return;
  cleanFilesAndResetInfoIfUploadedLocked();
  std::string path = files_->getUSSwitchInfoFilePath();
  // An empty body takes the same path as unparseable JSON.
  auto parsed = body.empty() ? pf::Result<pf::Value>(pf::Error{1, "empty"}) : pf::json::parse(body);
  if (parsed) {
    pf::Value answer = parsed.value();
    if (!answer.isDict()) return;
    const pf::Value* error = answer.find("error");
    // A nonzero error, or a master other than 0 or 1, returns before the reload, so switch info
    // stays null and no records are accepted until it is reloaded.
    if (error && error->isNumber() && error->asInt() != 0) return;
    const pf::Value* master = answer.find("master");
    if (master && master->isNumber() && master->asInt() != 0 && master->asInt() != 1) return;
    // For example, {"error":0,"master":1,"timeup":3,"message":"ok"} is stored without "message"
    // and with both start times set to now.
    answer.remove("message");
    answer.set("timeupstart", startTimeNow());
    answer.set("timeoutstart", startTimeNow());
    files_->generateJson(answer, path);
  } else {
    pf::Value stored = files_->readFileAndGenerateObject(path);
    if (stored.isDict()) {
      stored.set("timeupstart", startTimeNow());
      stored.set("timeoutstart", startTimeNow());
      files_->generateJson(stored, path);
    } else if (!pf::files::exists(path)) {
      // A file written here holds only the two timers. After the reload there is no master, so
      // records are refused until a later answer supplies one.
      files_->generateJson(pf::Value::dict({{"timeupstart", startTimeNow()}, {"timeoutstart", startTimeNow()}}), path);
    }
  }
  readSwitchInfoLocked();
}

// ---- For tests ------------------------------------------------------------------------------

pf::Value OstravidUserStatisticsManager::switchInfoDic() const {
  std::lock_guard lock(mu_);
  return switchInfo_.isNull() ? pf::Value() : switchInfo_.copy();
}

bool OstravidUserStatisticsManager::isSendingData() const {
  std::lock_guard lock(mu_);
  return sending_;
}

std::size_t OstravidUserStatisticsManager::pendingRecordCount() const {
  std::lock_guard lock(mu_);
  return pending_.size();
}

bool OstravidUserStatisticsManager::waitUntilIdle(double seconds) {
  std::unique_lock lock(mu_);
  // Returns true once no send thread is running and no request is in flight, or false when the
  // wait runs out.
  return idle_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return background_ == 0 && !sending_; });
}
