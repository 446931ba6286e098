/*
 * Checks the app server for the newest version and offers it in an alert. One shared handler lives
 * in a mutex-guarded static slot. requestLatestVersion builds a GET from the server base, the
 * version path and the URL-encoded installed version. The reply body is parsed on the network
 * thread, then pf::onMain clears requesting_ on the main thread and, for a usable reply, stores
 * the fields and lets displayVersionInfo decide whether to raise the alert. A tap on that alert
 * comes back through alertView_clickedButtonAtIndex, which opens appUrl_ only for the button that
 * means "update".
 */
#include "net/VersionHandler.h"

#include <charconv>
#include <mutex>

#include "common/urlEncode.h"
#include "net/Command.h"
#include "net/HTTPTask.h"
#include "platform/core/json.h"
#include "platform/core/run_loop.h"
#include "platform/device/device_info.h"
#include "platform/net/http_client.h"
#include "platform/net/request.h"
#include "platform/ui/application.h"

namespace {

// Function-local statics are built on first use, so no other static's initialisation order
// matters; the mutex guards only the slot.
std::mutex& sharedMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<VersionHandler>& sharedSlot() {
  static std::shared_ptr<VersionHandler> slot;
  return slot;
}

// Alert tags: which offer is on screen.
constexpr int kTagOptional = 0;
// Tags set on the alert so alertView_clickedButtonAtIndex knows which button index means "update"
// for the offer on screen.
constexpr int kTagForced = 1;
constexpr int kTagOnRequest = 3;

// Strips only spaces and tabs from both ends.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One dot-separated part: its leading number (0 when none), and the rest.
struct Part {
  unsigned long long number = 0;
  std::string_view rest;
};

// Example: "010b" has digits 3, start skips one zero, num "10", number 10, rest "b". For "000",
// start stops on the last digit, so num is "0". At most 19 digits always fit in unsigned long
// long, so from_chars cannot overflow; longer numbers take the maximum value.
Part readPart(std::string_view s) {
  Part p;
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  // Skip leading zeros so that very long parts still compare by value, not overflow.
  std::size_t start = 0;
  while (start + 1 < digits && s[start] == '0') ++start;
  std::string_view num = s.substr(start, digits - start);
  if (num.size() > 19) {
    p.number = ~0ULL;  // larger than anything a real version carries
  } else if (!num.empty()) {
    std::from_chars(num.data(), num.data() + num.size(), p.number);
  }
  p.rest = s.substr(digits);
  return p;
}

}  // namespace

// Created lazily under the lock; new is used because the constructor is protected.
std::shared_ptr<VersionHandler> VersionHandler::sharedVersionHandler() {
  std::lock_guard<std::mutex> lock(sharedMutex());
  auto& slot = sharedSlot();
  if (!slot) slot.reset(new VersionHandler());
  return slot;
}

// Empties the slot, so the next sharedVersionHandler() builds a fresh handler; callers already
// holding the old one keep it alive.
void VersionHandler::releaseLoginController() {
  std::lock_guard<std::mutex> lock(sharedMutex());
  sharedSlot().reset();
}

std::string VersionHandler::getCurrentVersion() { return pf::device::deviceFacts().bundle.shortVersion; }

// Walks both strings one dot-part at a time until both run out; an exhausted side reads as number
// 0 with empty rest. Examples: "1.9" vs "1.10" ties on 1, then 9 < 10 gives -1. "1" vs "1.0.1"
// gives 1=1, 0=0, then 0 < 1, so -1. "1.2b" vs "1.2": the rests "b" and "" differ, so 1.
int VersionHandler::compareVersions(std::string_view a, std::string_view b) {
  a = trim(a);
  b = trim(b);
  while (!a.empty() || !b.empty()) {
    auto dotA = a.find('.');
    auto dotB = b.find('.');
    Part pa = readPart(a.substr(0, dotA));
    Part pb = readPart(b.substr(0, dotB));
    if (pa.number != pb.number) return pa.number < pb.number ? -1 : 1;
    if (pa.rest != pb.rest) return pa.rest < pb.rest ? -1 : 1;
    a = dotA == std::string_view::npos ? std::string_view() : a.substr(dotA + 1);
    b = dotB == std::string_view::npos ? std::string_view() : b.substr(dotB + 1);
  }
  return 0;
}

// Stays false until a reply has stored a version.
bool VersionHandler::isNeedUpdate() const {
  if (version_.empty()) return false;
  return compareVersions(getCurrentVersion(), version_) < 0;
}

// The requesting_ guard lets only one check run. The callbacks hold only a weak pointer, so an
// in-flight request does not keep a released handler alive. When no client exists or start()
// fails, no callback will come, so the flag is cleared at once and a later call can retry.
void VersionHandler::requestLatestVersion() {
  if (requesting_) return;
  requesting_ = true;
  std::string url = std::string(Command::AppServerBase) + std::string(kVersionPath) +
                    urlEncode::encodeURL(getCurrentVersion());
  auto request = pf::net::Request::create(url);
  request->setTimeout(kTimeout);
  request->setMaxBodyBytes(TaskSupport::kMaxSmallReplyBytes);
  std::weak_ptr<VersionHandler> weak = weak_from_this();
  request->setOnFinished([weak](pf::net::Request& r) {
    if (auto self = weak.lock()) self->requestFinished(r);
  });
  request->setOnFailed([weak](pf::net::Request& r) {
    if (auto self = weak.lock()) self->requestFailed(r);
  });
  auto client = client_ ? client_ : pf::net::HttpClient::shared();
  if (!client || !client->start(request)) requesting_ = false;
}

// Reads the body in place as text. Anything but a JSON object (an array, say) is rejected, and a
// missing key reads as empty text. isforce goes through asInt, so "1" and 1 both give 1 and a
// missing value gives 0. The version is kept untrimmed.
bool VersionHandler::parseReply(const pf::Bytes& body, Reply& out) {
  auto parsed = pf::json::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!parsed.ok() || !parsed->isDict()) return false;
  const pf::Value& reply = *parsed;
  auto text = [&](const char* key) {
    pf::Value v = reply[key];
    return v.isNull() ? std::string() : v.asText();
  };
  out.version = text("version");
  // Without a version there is nothing to offer.
  if (trim(out.version).empty()) return false;
  out.note = text("note");
  out.appUrl = text("appurl");
  out.force = static_cast<int>(reply["isforce"].asInt());
  return true;
}

// The HTTP status is not looked at: a 500 or 503 body is used only if parseReply accepts it.
void VersionHandler::requestFinished(pf::net::Request& request) {
  Reply reply;
  bool ok = parseReply(request.responseData(), reply);
  std::weak_ptr<VersionHandler> weak = weak_from_this();
  // The parsed reply is captured by value, and requesting_ is cleared before applyReply runs.
  pf::onMain([weak, ok, reply] {
    auto self = weak.lock();
    if (!self) return;
    self->requesting_ = false;
    if (ok) self->applyReply(reply);
  });
}

// A failure only ends the check; the stored version, note and URL stay as they were.
void VersionHandler::requestFailed(pf::net::Request& /*request*/) {
  std::weak_ptr<VersionHandler> weak = weak_from_this();
  pf::onMain([weak] {
    if (auto self = weak.lock()) self->requesting_ = false;
  });
}

void VersionHandler::applyReply(const Reply& reply) {
  version_ = reply.version;
  note_ = reply.note;
  appUrl_ = reply.appUrl;
  force_ = reply.force;
  displayVersionInfo();
}

// When the app is already current, a pending showAlert_ request is consumed without an alert.
void VersionHandler::displayVersionInfo(const pf::Value& /*unused*/) {
  if (isNeedUpdate()) {
    checkVersionStatus();
  } else if (showAlert_) {
    showAlert_ = false;  // the settings screen says the app is current
  }
}

// force 1 shows a single button, titled as the update and at index 0. force 0 shows cancel at 0
// and update at 1. Any other force value is shown only when showAlert_ was set, and it clears
// showAlert_, so the offer appears once per request.
void VersionHandler::checkVersionStatus() {
  int tag;
  std::string cancel = "下次再说";
  std::vector<std::string> others = {"马上更新"};
  if (force_ == 1) {
    tag = kTagForced;
    cancel = "马上更新";
    others.clear();
  } else if (force_ == 0) {
    tag = kTagOptional;
  } else {
    if (!showAlert_) return;
    showAlert_ = false;
    tag = kTagOnRequest;
  }
  auto alert = pf::AlertView::create("发现新的版本v" + version_, note_, weak_from_this(), cancel, others);
  alert->setTag(tag);
  alert->show();
}

// For a non-optional offer, showing the alert is a side effect of asking.
bool VersionHandler::getVersionStatus() {
  if (force_ == 0) return true;
  checkVersionStatus();
  return false;
}

void VersionHandler::updateNewVersion() {
  if (appUrl_.empty()) return;
  pf::Application::shared().openURL(appUrl_);
}

// Update is index 0 on the forced alert and index 1 on the two-button alerts; every other tap only
// closes the alert.
void VersionHandler::alertView_clickedButtonAtIndex(pf::AlertView& alertView, int buttonIndex) {
  int tag = alertView.tag();
  bool update = (tag == kTagForced && buttonIndex == 0) ||
                ((tag == kTagOptional || tag == kTagOnRequest) && buttonIndex == 1);
  if (update) updateNewVersion();
}
