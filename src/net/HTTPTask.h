// What every task kind of the dispatcher shares: the common query parameters, URL escaping,
// delivery of the answer to the callback on the main thread, and releasing the callback and the
// record on the main thread.
//
// Tasks are built on the main thread (that is where the identifiers and the token are read).
// Their completion runs on the HTTP client's network thread (or a POST queue thread); all it
// hands to the main thread is one closure that fills the record and calls the callback, so the
// record is only ever touched on the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/RequestCallback.h"
#include "net/RequestInfo.h"
#include "platform/core/result.h"
#include "platform/core/value.h"
#include "platform/net/request.h"

// The cancel interface the dispatcher uses; each kind decides whether it matches.
class CancelableTask {
 public:
  virtual ~CancelableTask() = default;
  // Whether the task's callback is that object.
  virtual bool atOperations(const std::shared_ptr<RequestCallback>& object) const = 0;
  virtual bool isRequestCode(const RequestCode& code) const = 0;
  // Cancels when the callback matches; answers whether it did.
  virtual bool isCancelRequest(const std::shared_ptr<RequestCallback>& object);
  // Cancels when callback and code match; answers whether it did. Kinds without code matching
  // answer NO.
  virtual bool isCancelRequest_withCode(const std::shared_ptr<RequestCallback>& object, const RequestCode& code);
  virtual void cancelRequest() = 0;
};

namespace TaskSupport {

// Reply body caps per kind (counted after gzip decoding); a longer reply fails with the
// client's "reply too large" error (pf::net::kReplyTooLarge) before it can fill the memory.
// App-server JSON: the longest wall page or list is a few hundred KiB.
inline constexpr std::size_t kMaxJsonReplyBytes = 16u << 20;
// The set-up and version replies are a handful of keys.
inline constexpr std::size_t kMaxSmallReplyBytes = 64u << 10;
// A picture within the decoder's pixel budget, well compressed, is far below this.
inline constexpr std::size_t kMaxPictureBytes = 8u << 20;
// A voice clip is at most a minute of compressed speech.
inline constexpr std::size_t kMaxVoiceClipBytes = 4u << 20;

// The maker's home page, sent as Referer by the picture, voice and upload requests.
inline constexpr char kReferer[] = "http://www.tolvan.example/";

// "&uuid=..&channelid=..&appname=..&version=..&cuid=.." from the statistics front, unescaped.
std::string commonParameters();
// "&cuid=.." alone.
std::string cuidParameter();
// The session token, "" when nobody is signed in.
std::string token();

// Escapes, as UTF-8, what may not stand in a URL. Reserved and unreserved characters stay, and so
// does a '%' that already starts an escape; a stray '%' is escaped.
std::string escapeURL(std::string_view url);

// A REQUESTERROR dictionary.
pf::Value errorValue(const pf::Error& error);
pf::Value notJsonError();  // a reply that must be JSON and is not
inline bool isSuccessStatus(int status) { return status >= 200 && status < 300; }
bool isJson(const pf::Bytes& bytes);

using Fill = std::function<void(RequestInfo& info)>;
// Answered on the main thread right before delivering: YES drops the answer (the request was
// cancelled after its answer had been handed over).
using Dropped = std::function<bool()>;
// Fills the record and calls requestSucces (success) or requestWrong on the main thread: at once
// when already there, else posted without waiting. No callback, nothing delivered (the record is
// still filled); dropped, nothing at all.
void deliver(std::shared_ptr<RequestCallback> callback, RequestInfo info, bool success, Fill fill = {},
             Dropped dropped = {});
// Fills "data" with the reply bytes and "httpStatus" with its status.
Fill replyFill(int httpStatus, pf::Bytes body);
// Lets the last references go on the main thread.
void releaseOnMain(std::shared_ptr<RequestCallback>&& callback, RequestInfo&& info);

}  // namespace TaskSupport

// Base of the kinds built on the HTTP client's requests.
class HTTPTask : public pf::net::Request {
 public:
  ~HTTPTask() override;
  const std::shared_ptr<RequestCallback>& callback() const { return callback_; }
  const RequestInfo& resultInfo() const { return resultInfo_; }
  const std::string& requestUrl() const { return requestUrl_; }

  // Main thread: the callback hears nothing more from this task, also when its answer has
  // already been handed to the main thread; the request stops silently.
  void dropAnswer();
  bool answerDropped() const { return answerDropped_.load(); }
  // Main thread: whether the callback has heard this task's answer.
  bool answered() const { return answered_.load(); }

 protected:
  HTTPTask(std::shared_ptr<RequestCallback> callback, RequestInfo info);
  void deliverSuccess(TaskSupport::Fill fill);
  void deliverWrong(TaskSupport::Fill fill);
  // requestWrong with REQUESTERROR = error.
  void deliverError(pf::Value error);
  // requestSucces with the reply bytes and the HTTP status, whatever the status.
  void deliverReply();
  // What deliver() asks before answering: whether dropAnswer() came first (else the answer counts
  // as heard). Keeps the task alive (and so cancellable) until its answer has run.
  TaskSupport::Dropped droppedCheck();

  std::shared_ptr<RequestCallback> callback_;
  RequestInfo resultInfo_;
  std::string requestUrl_;

 private:
  std::atomic<bool> answerDropped_{false};
  std::atomic<bool> answered_{false};
};
