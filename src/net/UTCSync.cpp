#include "net/UTCSync.h"

#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "net/Command.h"
#include "net/HTTPTask.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/clock.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/run_loop.h"
#include "platform/net/http_client.h"
#include "platform/net/request.h"

namespace {

std::mutex& instanceMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<UTCSync>& sharedSlot() {
  static std::shared_ptr<UTCSync> shared;
  return shared;
}

// The text form of a reply value; a missing key or a JSON null reads as empty.
std::string textOf(const pf::Value& v) {
  if (v.isNull()) return {};
  return v.asText();
}

// servertime may be a number or a numeric text, fractions allowed.
bool readServerTime(const pf::Value& v, double& out) {
  if (v.isInteger() || v.isReal()) {
    out = v.asReal();
  } else if (v.isText()) {
    const std::string& t = v.text();
    const char* begin = t.data();
    const char* end = t.data() + t.size();
    auto [p, ec] = std::from_chars(begin, end, out);
    if (ec != std::errc() || p != end) return false;
  } else {
    return false;
  }
  return std::isfinite(out) && out > 0;
}

}  // namespace

UTCSync::UTCSync() : imageUrl_(kDefaultImageUrl), compUrl_(kDefaultCompUrl) {}

std::shared_ptr<UTCSync> UTCSync::instance() {
  std::lock_guard<std::mutex> lock(instanceMutex());
  auto& slot = sharedSlot();
  if (!slot) slot.reset(new UTCSync());
  return slot;
}

void UTCSync::resetInstance() {
  std::lock_guard<std::mutex> lock(instanceMutex());
  sharedSlot().reset(new UTCSync());
}

double UTCSync::deltaTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deltaTime_;
}

void UTCSync::setDeltaTime(double delta) {
  std::lock_guard<std::mutex> lock(mutex_);
  deltaTime_ = delta;
}

std::string UTCSync::imageUrl() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return imageUrl_;
}

void UTCSync::setImageUrl(std::string url) {
  std::lock_guard<std::mutex> lock(mutex_);
  imageUrl_ = std::move(url);
}

std::string UTCSync::compUrl() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return compUrl_;
}

void UTCSync::setCompUrl(std::string url) {
  std::lock_guard<std::mutex> lock(mutex_);
  compUrl_ = std::move(url);
}

std::string UTCSync::tagID() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tagID_;
}

void UTCSync::setTagID(std::string tag) {
  std::lock_guard<std::mutex> lock(mutex_);
  tagID_ = std::move(tag);
}

void UTCSync::setHttpClient(std::shared_ptr<pf::net::HttpClient> client) {
  std::lock_guard<std::mutex> lock(mutex_);
  client_ = std::move(client);
}

void UTCSync::syncTime() {
  {
    std::lock_guard<std::mutex> lock(syncsMutex_);
    ++runningSyncs_;
  }
  // The thread keeps the instance alive until its call has ended.
  std::thread([self = shared_from_this()] {
    self->checkUTC();
    self->syncEnded();
  }).detach();
}

void UTCSync::syncEnded() {
  {
    std::lock_guard<std::mutex> lock(syncsMutex_);
    --runningSyncs_;
    syncsCv_.notify_all();
  }
  // The main loop may be waiting for the syncs to end.
  pf::wakeMain();
}

bool UTCSync::waitForSyncs(double seconds) const {
  std::unique_lock<std::mutex> lock(syncsMutex_);
  return syncsCv_.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return runningSyncs_ == 0; });
}

bool UTCSync::parseSetupReply(std::string_view body, double deviceNow, Config& out) {
  // A status such as "fail" or "" is no success here, though it reads 0 as an integer.
  auto envelope = ResponseEnvelope::read(body, ResponseEnvelope::StatusRule::Strict);
  if (!envelope.succeeded()) return false;
  const pf::Value& reply = envelope.object();
  double serverTime = 0;
  // Without a server time there is nothing to correct the clock with; an offset taken from a
  // missing value would move every time stamp back to 1970.
  if (!readServerTime(reply["servertime"], serverTime)) return false;
  out.deltaTime = serverTime - deviceNow;
  out.imageUrl = textOf(reply["imageurl"]);
  out.compUrl = textOf(reply["compress_imageurl"]);
  out.tagID = textOf(reply["tagid"]);
  return true;
}

bool UTCSync::checkUTC(const pf::Value& /*unused*/) {
  std::lock_guard<std::mutex> call(callMutex_);

  auto request = pf::net::Request::create(std::string(Command::AppServerBase) + std::string(kSetupPath));
  request->setTimeout(kSetupTimeout);
  request->setMaxBodyBytes(TaskSupport::kMaxSmallReplyBytes);
  std::shared_ptr<pf::net::HttpClient> client;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    client = client_;
  }
  if (!client) client = pf::net::HttpClient::shared();
  if (!client || !client->perform(request)) {
    pf::log::info("setup call failed: " + request->error().message);
    return false;
  }
  const pf::Bytes& data = request->responseData();
  std::string_view body(reinterpret_cast<const char*>(data.data()), data.size());
  Config config;
  if (!parseSetupReply(body, pf::now(), config)) {
    pf::log::info("setup reply rejected");
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  deltaTime_ = config.deltaTime;
  // A reply without a picture host names none: an empty base would break every picture URL for
  // the rest of the run, so the last good one (or the built-in one) stays.
  if (!config.imageUrl.empty()) imageUrl_ = std::move(config.imageUrl);
  if (!config.compUrl.empty()) compUrl_ = std::move(config.compUrl);
  tagID_ = std::move(config.tagID);
  return true;
}

std::string UTCSync::getCurrentTime() {
  // Truncate the device time first, then the sum: 100.7 s with a delta of -12.5 gives "87".
  auto device = static_cast<std::int64_t>(pf::now());
  auto corrected = static_cast<std::int64_t>(static_cast<double>(device) + instance()->deltaTime());
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRIu64, static_cast<std::uint64_t>(corrected));
  return buf;
}

double UTCSync::getCurrentDate() { return pf::now() + instance()->deltaTime(); }

double UTCSync::getCurrentInterval() { return getCurrentDate(); }
