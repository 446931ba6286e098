/*
 * Keeps the statistics log in user defaults as a dict of three arrays, "ev", "ex" and "pr", and
 * sends it gzipped to the collector. The put and send calls copy their input and queue the work on
 * one serial operation queue, so the changes that puts and sends make to the stored log run in
 * call order; only putException waits for its work. A session record also sits in pendingSessions_
 * until its store has run, so getInprogressSession sees it at once. A send tries each old log and
 * then the current one, drops what the collector accepted, posts success on the main thread, and
 * advances the per-session index that later headers carry.
 */
#include "stats/kit/TolvanMobStatLogManager.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "platform/core/clock.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/notification_center.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "platform/device/device_info.h"
#include "platform/device/location.h"
#include "platform/device/reachability.h"
#include "platform/net/request.h"
#include "platform/net/url_loader.h"
#include "stats/kit/TolvanMobStatDeviceInfo.h"
#include "stats/kit/TolvanMobStatSession.h"
#include "stats/kit/TolvanUDID.h"

namespace {

// Guards only the creation and swap of the shared instance; the members are guarded by mutex_.
std::mutex& sharedMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<TolvanMobStatLogManager>& sharedInstance() {
  static std::shared_ptr<TolvanMobStatLogManager> instance;
  return instance;
}

pf::UserDefaults& defaults() { return pf::UserDefaults::standard(); }

// llround rounds halves away from zero: 1234.5 ms is stored as 1235.
pf::Value wholeNumber(double value) { return pf::Value(static_cast<long long>(std::llround(value))); }

// A stored log with its three lists, whatever shape was stored (a damaged entry reads as empty).
pf::Value normalisedLog(const pf::Value& stored) {
  // Any keys other than the three lists are kept as they are.
  pf::Value log = stored.isDict() ? stored.copy() : pf::Value::dict();
  for (const char* key : {"ev", "ex", "pr"}) {
    if (!log.get(key).isArray()) log.set(key, pf::Value::array());
  }
  return log;
}

long long roundedHour(const pf::Value& event) {
  // Hour bucket, centred on whole hours: t = 5,400,000 ms (1.5 h) gives 2, and 5,399,999 gives 1.
  return std::llround(event.get("t").asReal() / 3600000.0);
}

bool endsWithBar(const std::string& s) { return !s.empty() && s.back() == '|'; }

}  // namespace

std::shared_ptr<TolvanMobStatLogManager> TolvanMobStatLogManager::sharedManager() {
  std::lock_guard<std::mutex> lock(sharedMutex());
  auto& instance = sharedInstance();
  if (!instance) {
    instance.reset(new TolvanMobStatLogManager());
  }
  return instance;
}

void TolvanMobStatLogManager::resetSharedManager() {
  std::shared_ptr<TolvanMobStatLogManager> old;
  {
    std::lock_guard<std::mutex> lock(sharedMutex());
    // The instance is swapped out under the lock and waited on outside it, so queued work can
    // finish while a later sharedManager() already makes a new instance.
    old.swap(sharedInstance());
  }
  if (old) old->waitUntilIdle();
}

TolvanMobStatLogManager::TolvanMobStatLogManager()
    : queue_(pf::OperationQueue::createSerial("com.tolvan.mobstat.log")) {
  // A stored log survives restarts; a blank one is written only when the stored entry is not a
  // dict.
  if (!defaults().objectForKey(kLogKey).isDict()) storeLog(createBlankLog());
}

TolvanMobStatLogManager::~TolvanMobStatLogManager() { queue_.reset(); }

void TolvanMobStatLogManager::waitUntilIdle() { queue_->waitUntilAllDone(); }

// ---- Settings

void TolvanMobStatLogManager::setAppId(const std::string& appId) {
  std::lock_guard<std::mutex> lock(mutex_);
  appId_ = appId;
}

std::string TolvanMobStatLogManager::appId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return appId_;
}

void TolvanMobStatLogManager::setChannelId(const std::string& channelId) {
  std::lock_guard<std::mutex> lock(mutex_);
  channelId_ = channelId;
}

void TolvanMobStatLogManager::setCuid(const std::string& cuid) {
  std::lock_guard<std::mutex> lock(mutex_);
  cuid_ = cuid;
}

void TolvanMobStatLogManager::setSendWifiOnly(bool wifiOnly) {
  std::lock_guard<std::mutex> lock(mutex_);
  sendWifiOnly_ = wifiOnly;
}

void TolvanMobStatLogManager::setSessionStart(double milliseconds) { sessionStart_.store(milliseconds); }

// ---- Stored values

pf::Value TolvanMobStatLogManager::createBlankLog() {
  return pf::Value::dict({{"ev", pf::Value::array()}, {"ex", pf::Value::array()}, {"pr", pf::Value::array()}});
}

// Always a dict with the three arrays, even when the stored entry is damaged.
pf::Value TolvanMobStatLogManager::log() const { return normalisedLog(defaults().objectForKey(kLogKey)); }

pf::Value TolvanMobStatLogManager::oldLogs() const {
  pf::Value old = defaults().arrayForKey(kOldLogKey);
  return old.isArray() ? old : pf::Value::array();
}

void TolvanMobStatLogManager::storeLog(const pf::Value& log) {
  if (!defaults().set(kLogKey, log)) pf::log::warn("statistics: the log could not be stored");
}

std::size_t TolvanMobStatLogManager::logSize() const { return getOBJSizeForJSON(log()); }

std::size_t TolvanMobStatLogManager::getOBJSizeForJSON(const pf::Value& object) {
  // Numbers and null count as 0 bytes.
  if (!object.isDict() && !object.isArray() && !object.isText()) return 0;
  return pf::json::serialize(object).size();
}

double TolvanMobStatLogManager::lastSendTimestamp() const {
  pf::Value stored = defaults().objectForKey(kLastSendKey);
  // -1 when no time was stored or it is not a number, which the daily strategy treats as never
  // sent.
  return stored.isNumber() ? stored.asReal() : -1;
}

void TolvanMobStatLogManager::setLastSendTimestamp(double milliseconds) {
  defaults().set(kLastSendKey, wholeNumber(milliseconds));
}

std::int64_t TolvanMobStatLogManager::logSentIndexPerSession() const {
  return defaults().integerForKey(kIndexPerSessionKey);
}

void TolvanMobStatLogManager::setLogSentIndexPerSession(std::int64_t index) {
  defaults().set(kIndexPerSessionKey, pf::Value(static_cast<long long>(index)));
}

void TolvanMobStatLogManager::resetLogSentIndexPerSession() {
  // Queued, so that sends already waiting on the queue raise the old index first; the reset comes
  // after them.
  queue_->add([this] { setLogSentIndexPerSession(0); });
}

void TolvanMobStatLogManager::putInprogressSession(const std::string& sessionId) {
  defaults().set(kInprogressSessionKey, pf::Value(sessionId));
}

pf::Value TolvanMobStatLogManager::getInprogressSession() const {
  std::string id = defaults().stringForKey(kInprogressSessionKey);
  if (id.empty()) return {};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto pending = pendingSessions_.find(id);
    // A pending record is newer than the stored log, which may not hold it yet.
    if (pending != pendingSessions_.end()) return pending->second.copy();
  }
  pf::Value pr = log().get("pr");
  for (const auto& record : pr.items()) {
    if (record.get("i").asText() == id) return record;
  }
  return {};
}

// ---- Hand-over

void TolvanMobStatLogManager::putSession(const TolvanMobStatSession& session) {
  pf::Value record = session.dictionaryRepresentation();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later put for the same id replaces this entry; the queued job erases the entry only while
    // it is still its own record (sameRef), so a newer pending record stays until its own store
    // runs.
    pendingSessions_[session.Id()] = record;
  }
  queue_->add([this, record] {
    _syncPutSession(record);
    std::lock_guard<std::mutex> lock(mutex_);
    auto pending = pendingSessions_.find(record.get("i").asText());
    if (pending != pendingSessions_.end() && pending->second.sameRef(record)) pendingSessions_.erase(pending);
  });
}

void TolvanMobStatLogManager::putEvent(const pf::Value& event) {
  // Copied when queued, so later changes by the caller do not reach the store.
  queue_->add([this, record = event.copy()] { _syncPutEvent(record); });
}

void TolvanMobStatLogManager::putEventWithDurationTime(const pf::Value& event) {
  queue_->add([this, record = event.copy()] { _syncPutEventWithDurationTime(record); });
}

void TolvanMobStatLogManager::putException(const pf::Value& record) {
  // Waits until the record is stored, so crash records taken at start are in the log before
  // anything else is queued or sent.
  queue_->add([this, copy = record.copy()] { _syncPutException(copy); })->waitUntilFinished();
}

void TolvanMobStatLogManager::sendLog() {
  // Queued after every earlier put, so the send carries them.
  queue_->add([this] { _syncSendAllLog(); });
}

// ---- Queue side

void TolvanMobStatLogManager::_syncPutSession(const pf::Value& record) {
  // The size is measured on the log as stored, including any earlier record of this same session.
  std::size_t size = logSize();
  std::size_t add = getOBJSizeForJSON(record);
  pf::Value current = log();
  pf::Value pr = current.get("pr");
  std::string id = record.get("i").asText();
  // At most one earlier record with this id is removed, so each session appears once in "pr".
  for (std::size_t i = 0; i < pr.size(); ++i) {
    if (pr.at(i).get("i").asText() == id) {
      pr.removeAt(i);
      break;
    }
  }
  // Below kRolloverBytes the record is appended in place; otherwise the whole current log, without
  // the old record, joins the old logs and a fresh log starts holding only this record.
  if (size + add < kRolloverBytes) {
    pr.push(record);
    storeLog(current);
  } else {
    pf::Value old = oldLogs();
    old.push(current);
    // Every store rewrites the defaults file, old logs and all: while the collector cannot be
    // reached they may not pile up without end. The oldest go first; the newest always stays.
    while (old.size() > 1 && getOBJSizeForJSON(old) > kOldLogsCapBytes) old.removeAt(0);
    if (!defaults().set(kOldLogKey, old)) pf::log::warn("statistics: the old logs could not be stored");
    pf::Value fresh = createBlankLog();
    fresh.get("pr").push(record);
    storeLog(fresh);
  }
}

void TolvanMobStatLogManager::_syncPutEvent(const pf::Value& event) {
  pf::Value current = log();
  pf::Value ev = current.get("ev");
  std::string id = event.get("i").asText();
  std::string label = event.get("l").asText();
  long long hour = roundedHour(event);
  bool merged = false;
  for (std::size_t i = 0; i < ev.size(); ++i) {
    const pf::Value stored = ev.at(i);
    // Only counted events merge: a timed event's "s" is "0", and a count appended to it would
    // read as a different number.
    std::string s = stored.get("s").asText();
    // Only a plain count (no "s") or a merged count (an "s" ending in '|') can take in a new
    // event.
    if (stored.has("s") && !endsWithBar(s)) continue;
    if (stored.get("i").asText() != id || stored.get("l").asText() != label || roundedHour(stored) != hour) continue;
    pf::Value copy = stored.copy();
    // First merge: c 2 and s "0|". A third event 1500 ms after the stored t gives c 3 and s
    // "0|1500|". The stored t is never changed, so each distance is measured from the first event.
    copy.set("c", pf::Value(static_cast<long long>(stored.get("c").asInt() + 1)));
    if (!stored.has("s")) {
      copy.set("s", "0|");
    } else {
      double distance = std::fabs(event.get("t").asReal() - stored.get("t").asReal());
      copy.set("s", s + std::to_string(std::llround(distance)) + "|");
    }
    ev.set(i, copy);
    merged = true;
    break;
  }
  // No stored event with the same id, label and hour: the event is appended as it is.
  if (!merged) ev.push(event);
  storeLog(current);
}

void TolvanMobStatLogManager::_syncPutEventWithDurationTime(const pf::Value& event) {
  pf::Value current = log();
  // Events with a duration never merge.
  current.get("ev").push(event);
  storeLog(current);
}

void TolvanMobStatLogManager::_syncPutException(const pf::Value& record) {
  pf::Value current = log();
  pf::Value ex = current.get("ex");
  ex.push(record);
  // The oldest is dropped only while two or more are stored, so a single large record stays, and
  // at most one is dropped per call.
  if (ex.size() >= 2 && getOBJSizeForJSON(ex) > kExceptionCapBytes) ex.removeAt(0);
  storeLog(current);
  // Reads the defaults back to tell whether the store took effect.
  pf::log::info(defaults().objectForKey(kLogKey).get("ex").size() == ex.size()
                    ? "statistics: crash record stored"
                    : "statistics: crash record could not be stored");
}

void TolvanMobStatLogManager::_syncSendAllLog() {
  // Set before the Wi-Fi check, so a skipped send still counts as a send for the daily strategy.
  setLastSendTimestamp(TolvanMobStatSession::nowMilliseconds());
  bool wifiOnly;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wifiOnly = sendWifiOnly_;
  }
  // Wi-Fi only and not on Wi-Fi: nothing is sent and every log is kept.
  if (wifiOnly && !pf::device::Reachability::shared().isReachableViaWiFi()) return;

  pf::Value failed = pf::Value::array();
  const pf::Value old = oldLogs();
  for (const auto& log : old.items()) {
    // Sent logs are dropped; failed ones are kept in their order for the next send.
    if (!_syncSendLog(log)) failed.push(log);
  }
  if (!defaults().set(kOldLogKey, failed)) pf::log::warn("statistics: the old logs could not be stored");

  // The current log is cleared only after the collector accepted it; no put can run in between,
  // because puts share this queue.
  if (_syncSendLog(log())) storeLog(createBlankLog());
}

pf::Value TolvanMobStatLogManager::createLogHeader() const {
  std::string appId, channelId, cuid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    appId = appId_;
    channelId = channelId_;
    cuid = cuid_;
  }
  std::string mac = TolvanUDID::macAddress();
  auto screen = TolvanMobStatDeviceInfo::getScreenResolution();
  // Built fresh for each log: t is the send time, sq the count of successful sends so far, ss the
  // session start in whole milliseconds.
  return pf::Value::dict({
      {"t", wholeNumber(TolvanMobStatSession::nowMilliseconds())},
      {"op", TolvanMobStatDeviceInfo::getNOP()},
      {"d", mac},
      {"wl", mac},
      {"c", channelId.empty() ? std::string("AppStore") : channelId},
      {"a", 0},
      {"n", TolvanMobStatDeviceInfo::getBundleVersion()},
      {"o", "iOS"},
      {"l", TolvanMobStatDeviceInfo::getInternetConnection()},
      {"m", TolvanMobStatDeviceInfo::platform()},
      {"k", appId},
      {"i", cuid},
      {"h", wholeNumber(screen.height)},
      {"w", wholeNumber(screen.width)},
      {"v", kKitVersion},
      {"gl", ""},
      {"s", pf::device::deviceFacts().systemVersion},
      {"cl", ""},
      {"sq", pf::Value(static_cast<long long>(logSentIndexPerSession()))},
      {"ss", wholeNumber(sessionStart_.load())},
  });
}

bool TolvanMobStatLogManager::_syncSendLog(const pf::Value& log) {
  // Normalised, so a damaged old log still goes out with its three arrays; the header goes under
  // "he".
  pf::Value body = normalisedLog(log);
  body.set("he", createLogHeader());
  std::string json = pf::json::serialize(body);
  auto compressed = gzipDeflate(pf::Bytes(json.begin(), json.end()));
  if (!compressed) {
    pf::log::warn("statistics: the log could not be compressed");
    return false;
  }
  auto request = pf::net::Request::create(kCollectorURL);
  request->setMethod("POST");
  request->setBody(std::move(*compressed));
  request->setTimeout(kSendTimeout);
  // The lock is held while the log goes out: a collector trickling its reply must not keep it.
  request->setMaxDuration(kSendTimeout);
  // The collector answers with a tiny picture; anything long is not its answer.
  request->setMaxBodyBytes(kMaxReplyBytes);
  auto response = pf::net::UrlLoader::load(request);
  // No response, a timeout or any status other than 200 counts as failure, and the caller keeps
  // the log.
  if (!response || response->status != 200) return false;

  // Posted on the main thread, where the controller takes it; the index itself is raised here on
  // the queue.
  pf::onMain([] { pf::NotificationCenter::shared().post(kSuccessSendNotification); });
  // Read and written on the serial queue, so no other send runs between the two.
  setLogSentIndexPerSession(logSentIndexPerSession() + 1);
  return true;
}

// ---- Location

// Owned by the manager, so it never outlives it; the location manager holds it weakly.
class TolvanMobStatLogManager::LocationDelegate : public pf::device::LocationManagerDelegate {
 public:
  explicit LocationDelegate(TolvanMobStatLogManager* owner) : owner_(owner) {}
  void locationManager_didUpdateToLocation_fromLocation(pf::device::LocationManager&, const pf::device::Location& now,
                                                        const std::optional<pf::device::Location>&) override {
    const auto& c = now.coordinate;
    // An invalid coordinate still counts as a fix: Coordinate{} is stored with the current time.
    // Only an error sets the timestamp to -1.
    owner_->locationDone(c.isValid() ? Coordinate{c.latitude, c.longitude} : Coordinate{});
  }
  void locationManager_didFailWithError(pf::device::LocationManager&, const pf::Error&) override {
    owner_->locationDone(std::nullopt);
  }

 private:
  TolvanMobStatLogManager* owner_;
};

void TolvanMobStatLogManager::asyncGetLocation() {
  // Made on the first call and reused by later calls.
  if (!locationManager_) {
    locationDelegate_ = std::make_shared<LocationDelegate>(this);
    locationManager_ = pf::device::LocationManager::create();
    locationManager_->setDelegate(locationDelegate_);
  }
  locationManager_->setDesiredAccuracy(pf::device::kAccuracyHundredMeters);
  locationManager_->startUpdatingLocation();
}

void TolvanMobStatLogManager::locationDone(std::optional<Coordinate> fix) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // After either outcome, updates stop and a send is queued.
    currentLoc_ = fix.value_or(Coordinate{});
    timestamp_ = fix ? pf::now() : -1;
  }
  if (locationManager_) locationManager_->stopUpdatingLocation();
  sendLog();
}

TolvanMobStatLogManager::Coordinate TolvanMobStatLogManager::currentLoc() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return currentLoc_;
}

double TolvanMobStatLogManager::timestamp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timestamp_;
}

// ---- gzip

std::optional<pf::Bytes> TolvanMobStatLogManager::gzipDeflate(const pf::Bytes& data) {
  // Empty input is returned as it is, without a gzip wrapper.
  if (data.empty()) return data;
  z_stream stream{};
  // windowBits 15 + 16 asks zlib for a gzip wrapper instead of a zlib one.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  pf::Bytes out;
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  // Output grows 16 KiB at a time, keeping only the bytes produced; Z_OK means the output was
  // full, so the loop goes on. 40 KiB of output takes three passes.
  while (status == Z_OK) {
    std::size_t used = out.size();
    out.resize(used + 16384);
    stream.next_out = out.data() + used;
    stream.avail_out = 16384;
    status = deflate(&stream, Z_FINISH);
    out.resize(used + (16384 - stream.avail_out));
  }
  deflateEnd(&stream);
  // Any other ending, such as a stream error, gives nullopt.
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<pf::Bytes> TolvanMobStatLogManager::gzipInflate(const pf::Bytes& data) {
  if (data.empty()) return data;
  z_stream stream{};
  // windowBits 15 + 32 accepts either a gzip or a zlib header.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return std::nullopt;
  // The buffer starts at 1.5 times the input and grows by half the input each time it fills: 1000
  // input bytes give 1500, then 2000, 2500.
  std::size_t step = std::max<std::size_t>(data.size() / 2, 1);
  pf::Bytes out(data.size() + step);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  std::size_t produced = 0;
  while (status == Z_OK) {
    if (produced == out.size()) out.resize(out.size() + step);
    stream.next_out = out.data() + produced;
    stream.avail_out = static_cast<uInt>(out.size() - produced);
    status = inflate(&stream, Z_SYNC_FLUSH);
    produced = out.size() - stream.avail_out;
    // No progress with room left means the input ended before the stream did.
    if (status == Z_BUF_ERROR && stream.avail_out == 0) status = Z_OK;
  }
  inflateEnd(&stream);
  // Truncated or damaged input gives nullopt.
  if (status != Z_STREAM_END) return std::nullopt;
  out.resize(produced);
  return out;
}
