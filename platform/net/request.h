// One HTTP request of the client: what to send, and the reply or the failure once it has ended.
//
// Order of things: build the request on one thread (set-up calls are not synchronised), then
// hand it to a RequestQueue or HttpClient::start(). From then on only cancel(),
// cancelSilently(), waitUntilDone() and the read-only state calls may be used, from any thread.
// Exactly one of requestFinished() / requestFailed() runs, on the client's network thread,
// unless the request is cancelled silently first; then none runs. Any HTTP status counts as
// finished. The handlers are released once they have run (on the network thread).
//
// A request runs once; build a new one to send again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/value_fwd.h"

namespace pf::net {

// Transport failures, as Error::code of a failed request.
enum ErrorCode : int {
  kConnectionFailed = 1,  // refused, reset, or closed before the whole reply arrived
  kTimedOut = 2,          // nothing moved for the request's time-out
  kTlsFailed = 3,         // certificate refused or handshake failed
  kCancelled = 4,         // cancel() was called
  kBadUrl = 5,            // malformed URL or a scheme other than http and https
  kFileUnreadable = 6,    // a file part could not be read
  kHostNotFound = 7,      // no address for the host (or refused by the local-only switch)
  kTooManyRedirects = 8,
  kBadReply = 9,          // not HTTP, or a body that does not decode
  kInternal = 10,
  kReplyTooLarge = 11,    // the reply body (after gzip decoding) passed the request's limit
  kRedirectRefused = 12,  // a request with a body was redirected to another host
};

// Replies larger than this (decoded) fail with kReplyTooLarge unless the request says otherwise.
inline constexpr std::size_t kDefaultMaxBodyBytes = 64u << 20;
// Longest time a request may take from start to end, whatever moves, unless it says otherwise.
inline constexpr double kDefaultMaxDuration = 300;

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

struct Response {
  int status = 0;
  Headers headers;  // of the final reply (after redirects), in the order received
  pf::Bytes body;   // decoded when the reply was gzip-compressed
  std::string url;  // the URL that answered, after redirects

  std::string header(std::string_view name) const;  // first match, name without case; "" if absent
  std::string text() const { return std::string(body.begin(), body.end()); }
};

// A part of a multipart form that is not a plain text field.
struct FormPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string path;  // a file read from disk when sent; empty for a data part
  pf::Bytes data;
};

class HttpClient;
class RequestQueue;
struct ClientCore;

class Request : public std::enable_shared_from_this<Request> {
 public:
  using Handler = std::function<void(Request&)>;
  enum class FormFormat { Auto, UrlEncoded, Multipart };

  static std::shared_ptr<Request> create(std::string url);
  virtual ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // ---- Set-up, before the request starts.
  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  // Empty (the default) means GET, or POST when there is a form or a body.
  void setMethod(std::string method) { method_ = std::move(method); }
  std::string method() const;
  // Seconds without any progress after which the request fails with kTimedOut (default 60).
  // Measured in real time, not on the platform clock.
  void setTimeout(double seconds) { timeout_ = seconds; }
  double timeout() const { return timeout_; }
  // Seconds from start after which the request fails with kTimedOut even while bytes still
  // trickle in (default kDefaultMaxDuration); 0 or less means no such limit.
  void setMaxDuration(double seconds) { maxDuration_ = seconds; }
  double maxDuration() const { return maxDuration_; }
  // Most bytes of reply body accepted, counted after gzip decoding (default
  // kDefaultMaxBodyBytes). A longer body fails the request with kReplyTooLarge; nothing past
  // the limit is kept.
  void setMaxBodyBytes(std::size_t bytes) { maxBodyBytes_ = bytes; }
  std::size_t maxBodyBytes() const { return maxBodyBytes_; }
  // Send and store cookies through the client's shared cookie store (default on).
  void setUseCookies(bool on) { useCookies_ = on; }
  bool useCookies() const { return useCookies_; }
  // Allow the connection to be kept for later requests (default on).
  void setKeepAlive(bool on) { keepAlive_ = on; }
  bool keepAlive() const { return keepAlive_; }
  // Kept for the app's sake; a headless process has no background state to survive.
  void setContinueInBackground(bool on) { continueInBackground_ = on; }
  bool continueInBackground() const { return continueInBackground_; }

  // Replaces a header of the same name (names compare without case). A Content-Type given
  // for a form is replaced by the form's own.
  void setHeader(std::string name, std::string value);
  const Headers& headers() const { return headers_; }

  // Form fields, sent in the order added: URL-encoded (UTF-8) when there are no parts,
  // multipart otherwise. setField replaces the earlier fields of that name (keeping the first
  // one's place).
  void addField(std::string name, std::string value);
  void setField(std::string name, std::string value);
  const Headers& fields() const { return fields_; }
  // Multipart parts, sent after the text fields in the order added. A file part is named after
  // the file unless `fileName` is given; its content type comes from the extension unless
  // given ("application/octet-stream" when unknown). A data part is named "file" by default.
  void addFile(std::string name, std::string path, std::string fileName = {},
               std::string contentType = {});
  void addData(std::string name, pf::Bytes data, std::string fileName = "file",
               std::string contentType = {});
  const std::vector<FormPart>& parts() const { return parts_; }
  void setFormFormat(FormFormat format) { formFormat_ = format; }
  bool isMultipart() const;
  // A raw body; ignored when the request has form fields or parts.
  void setBody(pf::Bytes body) { body_ = std::move(body); hasBody_ = true; }
  const pf::Bytes& body() const { return body_; }

  void setOnFinished(Handler handler);
  void setOnFailed(Handler handler);

  // ---- Any thread.
  // The failure path with a kCancelled error (on the network thread), unless already ended.
  void cancel();
  // Ends the request without any callback. Handlers that have not started will not run.
  void cancelSilently();
  // Blocks until the request has ended and its callback has returned (or `seconds` passed).
  // Never call it on the network thread.
  bool waitUntilDone(double seconds = 1e9) const;
  bool isDone() const;
  bool isCancelled() const;

  // ---- Results: read them in the callbacks or after isDone().
  const Response& response() const { return response_; }
  int status() const { return response_.status; }
  const pf::Bytes& responseData() const { return response_.body; }
  const pf::Error& error() const { return error_; }  // code 0 when the request finished
  bool failed() const { return error_.code != 0; }

  static std::string contentTypeForPath(std::string_view path);
  static std::string urlEncode(std::string_view text);  // every byte but A-Z a-z 0-9 - . _ ~

 protected:
  explicit Request(std::string url);
  // Network thread. By default they call the handlers set above.
  virtual void requestFinished();
  virtual void requestFailed();

 private:
  friend class HttpClient;
  friend class RequestQueue;
  friend struct ClientCore;

  enum class Phase { Idle, Queued, Started, Done };
  void deliver();  // network thread: runs the one callback and marks the request done
  void finishSilently();  // marks it done without a callback (the client has stopped)
  void cancelWith(bool silent);

  std::string url_;
  std::string method_;
  double timeout_ = 60;
  double maxDuration_ = kDefaultMaxDuration;
  std::size_t maxBodyBytes_ = kDefaultMaxBodyBytes;
  bool useCookies_ = true;
  bool keepAlive_ = true;
  bool continueInBackground_ = false;
  Headers headers_;
  Headers fields_;
  std::vector<FormPart> parts_;
  FormFormat formFormat_ = FormFormat::Auto;
  pf::Bytes body_;
  bool hasBody_ = false;

  Response response_;
  pf::Error error_;

  mutable std::mutex mutex_;
  mutable std::condition_variable doneCv_;
  Phase phase_ = Phase::Idle;
  bool cancelled_ = false;
  bool silenced_ = false;
  bool delivered_ = false;
  Handler onFinished_;
  Handler onFailed_;
  std::weak_ptr<RequestQueue> queue_;
  std::weak_ptr<ClientCore> core_;
};

}  // namespace pf::net
