/*
 * Implements the request's form building, content-type guessing and URL encoding, and its
 * thread-safe end of life. Set-up calls change fields without a lock, while the handlers, phase
 * and flags are guarded by mutex_. cancelWith asks the queue or the client core to end the
 * request, and falls back to finishSilently() when they are gone or refuse. deliver() and
 * finishSilently() each set delivered_ first under the lock, so whichever runs first wins. Each
 * then sets phase_ to Done and wakes waitUntilDone().
 */
#include "platform/net/request.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/net/client_core.h"
#include "platform/net/request_queue.h"

namespace pf::net {
namespace {

// Lengths must match, then bytes compare after tolower; casting to unsigned char keeps bytes above
// 127 valid for tolower. For example, "Content-Type" equals "content-type".
bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

// A linear scan returns the first match, so an absent header and an empty value both give "".
std::string Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (equalNoCase(k, name)) return v;
  return {};
}

std::shared_ptr<Request> Request::create(std::string url) {
  // The constructor is protected, so make_shared cannot reach it. Owning the request through
  // shared_ptr is what lets cancelWith call shared_from_this().
  return std::shared_ptr<Request>(new Request(std::move(url)));
}

Request::Request(std::string url) : url_(std::move(url)) {}
Request::~Request() = default;

std::string Request::method() const {
  if (!method_.empty()) return method_;
  // A body set through setBody makes this POST even when the body is empty, because only hasBody_
  // is checked.
  return (!fields_.empty() || !parts_.empty() || hasBody_) ? "POST" : "GET";
}

void Request::setHeader(std::string name, std::string value) {
  for (auto& h : headers_) {
    // A match keeps the existing name's spelling and its place in the list.
    if (equalNoCase(h.first, name)) {
      h.second = std::move(value);
      return;
    }
  }
  headers_.emplace_back(std::move(name), std::move(value));
}

void Request::addField(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

void Request::setField(std::string name, std::string value) {
  // Field names compare with case, unlike headers. The first match takes the value and later
  // duplicates are erased, so a=1, b=2, a=3 with setField("a", "9") becomes a=9, b=2.
  auto first = std::find_if(fields_.begin(), fields_.end(), [&](const Header& f) { return f.first == name; });
  if (first == fields_.end()) {
    addField(std::move(name), std::move(value));
    return;
  }
  first->second = std::move(value);
  fields_.erase(std::remove_if(first + 1, fields_.end(), [&](const Header& f) { return f.first == name; }),
                fields_.end());
}

void Request::addFile(std::string name, std::string path, std::string fileName, std::string contentType) {
  FormPart part;
  part.name = std::move(name);
  if (fileName.empty()) {
    // For example, "/tmp/photo.JPG" gives "photo.JPG", and then image/jpeg because extensions
    // match without case.
    auto slash = path.find_last_of('/');
    fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  // The content type is derived from fileName before the next line moves it away.
  part.contentType = contentType.empty() ? contentTypeForPath(fileName) : std::move(contentType);
  part.fileName = std::move(fileName);
  part.path = std::move(path);
  parts_.push_back(std::move(part));
}

void Request::addData(std::string name, pf::Bytes data, std::string fileName, std::string contentType) {
  FormPart part;
  part.name = std::move(name);
  // The default name "file" has no extension, so it gives application/octet-stream.
  part.contentType = contentType.empty() ? contentTypeForPath(fileName) : std::move(contentType);
  part.fileName = std::move(fileName);
  part.data = std::move(data);
  parts_.push_back(std::move(part));
}

bool Request::isMultipart() const {
  // An explicit UrlEncoded still yields multipart once parts exist.
  switch (formFormat_) {
    case FormFormat::Multipart: return true;
    case FormFormat::UrlEncoded: return !parts_.empty();  // parts cannot be URL-encoded
    case FormFormat::Auto: break;
  }
  // A multipart Content-Type set by the caller does not decide it: text fields alone go out
  // URL-encoded.
  return !parts_.empty();
}

void Request::setOnFinished(Handler handler) {
  std::lock_guard lock(mutex_);
  onFinished_ = std::move(handler);
}

void Request::setOnFailed(Handler handler) {
  std::lock_guard lock(mutex_);
  onFailed_ = std::move(handler);
}

// The handler is copied under the lock and called outside it, so a handler that calls cancel() or
// setOnFinished() does not deadlock on the non-recursive mutex_.
void Request::requestFinished() {
  Handler h;
  {
    std::lock_guard lock(mutex_);
    h = onFinished_;
  }
  if (h) h(*this);
}

void Request::requestFailed() {
  Handler h;
  {
    std::lock_guard lock(mutex_);
    h = onFailed_;
  }
  if (h) h(*this);
}

void Request::cancel() { cancelWith(false); }
void Request::cancelSilently() { cancelWith(true); }

void Request::cancelWith(bool silent) {
  // self keeps the request alive while the queue or core drops its own references during
  // cancellation.
  auto self = shared_from_this();
  Handler dropA, dropB;  // destroyed outside the lock
  std::shared_ptr<RequestQueue> queue;
  std::shared_ptr<ClientCore> core;
  Phase phase;
  {
    std::lock_guard lock(mutex_);
    if (delivered_) return;
    // Silencing still applies after an earlier cancel(); the moved handlers are destroyed when the
    // function returns, outside the lock.
    if (silent && !silenced_) {
      silenced_ = true;
      dropA = std::move(onFinished_);
      dropB = std::move(onFailed_);
    }
    if (cancelled_) return;
    cancelled_ = true;
    phase = phase_;
    queue = queue_.lock();
    core = core_.lock();
  }
  if (phase == Phase::Idle) return;  // fails as soon as it is started
  // A request still waiting and removed from its queue is handed to the core to deliver its
  // kCancelled failure. Otherwise the core is asked to cancel it; with no core, or a refusal, it
  // ends silently.
  if (phase == Phase::Queued && queue && queue->removeWaiting(this)) {
    if (!core || !core->deliver(self)) finishSilently();
    return;
  }
  if (!core || !core->cancel(self)) finishSilently();
}

void Request::deliver() {
  bool silent, ok;
  {
    std::lock_guard lock(mutex_);
    if (delivered_) return;
    delivered_ = true;
    // Cancellation overrides any recorded result, so a cancel that races with completion reports
    // kCancelled.
    if (cancelled_) error_ = {kCancelled, "cancelled", 0};
    silent = silenced_;
    ok = error_.code == 0;
  }
  if (!silent) {
    if (ok) requestFinished();
    else requestFailed();
  }
  Handler dropA, dropB;
  std::shared_ptr<RequestQueue> queue;
  bool failedOnItsOwn;
  {
    std::lock_guard lock(mutex_);
    dropA = std::move(onFinished_);
    dropB = std::move(onFailed_);
    queue = queue_.lock();
    // This separates a request's own failure from a cancellation when reporting to the queue.
    failedOnItsOwn = !ok && !cancelled_;
  }
  // Out of its queue before anyone waiting for it wakes up.
  if (queue) queue->ended(this, failedOnItsOwn);
  {
    std::lock_guard lock(mutex_);
    // Done is set only after the callback and queue->ended() have returned, so waiters wake after
    // both.
    phase_ = Phase::Done;
  }
  doneCv_.notify_all();
}

void Request::finishSilently() {
  Handler dropA, dropB;
  {
    std::lock_guard lock(mutex_);
    if (delivered_) return;
    delivered_ = true;
    silenced_ = true;
    cancelled_ = true;
    error_ = {kCancelled, "cancelled", 0};
    dropA = std::move(onFinished_);
    dropB = std::move(onFailed_);
    phase_ = Phase::Done;
  }
  doneCv_.notify_all();
}

bool Request::waitUntilDone(double seconds) const {
  std::unique_lock lock(mutex_);
  auto until = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(std::min(seconds, 1e7)));
  return doneCv_.wait_until(lock, until, [this] { return phase_ == Phase::Done; });
}

bool Request::isDone() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::Done;
}

bool Request::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

std::string Request::contentTypeForPath(std::string_view path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"},
      {"gif", "image/gif"}, {"webp", "image/webp"}, {"bmp", "image/bmp"},
      {"m4a", "audio/mp4"}, {"mp4", "video/mp4"}, {"mp3", "audio/mpeg"},
      {"aac", "audio/aac"}, {"amr", "audio/amr"}, {"wav", "audio/wav"},
      {"caf", "audio/x-caf"}, {"txt", "text/plain"}, {"json", "application/json"},
      {"xml", "application/xml"}, {"plist", "application/xml"}, {"html", "text/html"},
      {"gz", "application/gzip"}, {"zip", "application/zip"},
  };
  auto dot = path.find_last_of('.');
  auto slash = path.find_last_of('/');
  // The dot must come after the last slash, so "v1.2/README" gets no extension, while "a.tar.gz"
  // gives "gz" and application/gzip.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    auto ext = path.substr(dot + 1);
    for (const auto& [e, type] : kTypes)
      if (equalNoCase(ext, e)) return type;
  }
  return "application/octet-stream";
}

std::string Request::urlEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Any other byte becomes %XX in upper-case hex. For example, space 0x20 gives kHex[2] and
    // kHex[0], which is "%20".
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace pf::net
