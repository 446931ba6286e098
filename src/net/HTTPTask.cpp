/*
 * Carries out the helpers that every task kind shares: cancel matching for CancelableTask, query
 * text taken from the statistics logger and the login session, URL escaping, and handing answers
 * to the main thread. A task's deliverSuccess or deliverWrong packs copies of its callback and
 * record, a Fill and a droppedCheck into one closure that deliver runs on the main thread.
 * dropAnswer sets the flag that this closure reads first, so a cancel made on the main thread
 * before the closure runs still silences the answer. The destructor passes the callback and record
 * to releaseOnMain, so their last references go on the main thread.
 */
#include "net/HTTPTask.h"

#include <cctype>
#include <cstring>

#include "account/LoginManage.h"
#include "platform/core/json.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"
#include "stats/LoggerManager.h"

// Matches on the callback alone. A kind whose atOperations fails is left running, and the caller
// learns from false that this task was not the one.
bool CancelableTask::isCancelRequest(const std::shared_ptr<RequestCallback>& object) {
  if (!atOperations(object)) return false;
  cancelRequest();
  return true;
}

bool CancelableTask::isCancelRequest_withCode(const std::shared_ptr<RequestCallback>& object,
                                              const RequestCode& code) {
  // Both the callback and the code must match. The || stops early, so isRequestCode is never asked
  // about a task that belongs to another callback.
  if (!atOperations(object) || !isRequestCode(code)) return false;
  cancelRequest();
  return true;
}

namespace TaskSupport {

// The values go in unescaped. The text starts with "&" so that it can be appended after a query
// that already has parameters.
std::string commonParameters() {
  auto logger = LoggerManager::sharedLoggerManager();
  return "&uuid=" + logger->uuid() + "&channelid=" + logger->channelID() + "&appname=" + logger->appName() +
         "&version=" + logger->version() + "&cuid=" + logger->cuid();
}

std::string cuidParameter() { return "&cuid=" + LoggerManager::sharedLoggerManager()->cuid(); }

// When no token is present the result is "", so callers always get a string to append.
std::string token() { return LoginManage::instance()->token().value_or(""); }

// Goes byte by byte. Letters, digits and the reserved and unreserved punctuation stay as they are,
// and every other byte becomes %XX in upper-case hex. For example, "a b%2Fc%zz" gives
// "a%20b%2Fc%25zz", and the two UTF-8 bytes C3 A9 give "%C3%A9".
std::string escapeURL(std::string_view url) {
  static const char kHex[] = "0123456789ABCDEF";
  auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    // The c != 0 test is needed because strchr matches the terminating NUL. Without it a NUL byte
    // would be kept instead of being written as "%00".
    bool keep = std::isalnum(c) || (c < 0x80 && c != 0 && std::strchr("-._~:/?#[]@!$&'()*+,;=", c));
    // The check i + 2 < url.size() makes sure two characters follow the '%'. A '%' at the end, or
    // one followed by non-hex characters, falls through and is escaped.
    if (c == '%' && i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2])) keep = true;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble is written first, so 0x20 becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

pf::Value errorValue(const pf::Error& error) {
  return pf::Value::dict({{kRequestErrorCode, error.code}, {kRequestErrorMessage, error.message}});
}

pf::Value notJsonError() {
  return pf::Value::dict({{kRequestErrorCode, static_cast<int>(pf::net::kBadReply)},
                          {kRequestErrorMessage, "reply is not JSON"}});
}

// Parses the exact byte range, so the body needs no terminating NUL. Only success or failure is
// used; the parsed value is thrown away.
bool isJson(const pf::Bytes& bytes) {
  return pf::json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())).ok();
}

// The body is moved into the closure, so the bytes are copied into the record only when the
// closure runs on the main thread.
Fill replyFill(int httpStatus, pf::Bytes body) {
  return [httpStatus, body = std::move(body)](RequestInfo& info) {
    info.set(kRequestInfoData, body);
    info.set(kRequestInfoHTTPStatus, httpStatus);
  };
}

// The order inside run matters. The dropped check comes first, so a dropped answer leaves the
// record unfilled and also never marks the task as answered. The fill comes before the
// null-callback check, so the record is filled even when nobody listens. The closure is mutable
// because fill changes the info captured inside it.
void deliver(std::shared_ptr<RequestCallback> callback, RequestInfo info, bool success, Fill fill, Dropped dropped) {
  auto run = [callback = std::move(callback), info = std::move(info), success, fill = std::move(fill),
              dropped = std::move(dropped)]() mutable {
    if (dropped && dropped()) return;
    if (fill) fill(info);
    if (!callback) return;
    if (success) callback->requestSucces(info);
    else callback->requestWrong(info);
  };
  // On the main thread the answer runs at once, before deliver returns. From any other thread it
  // is posted and not waited for.
  if (pf::isMainThread()) run();
  else pf::onMain(std::move(run));
}

void releaseOnMain(std::shared_ptr<RequestCallback>&& callback, RequestInfo&& info) {
  if (pf::isMainThread()) return;  // the caller's locals go here
  // Both values are moved into an empty closure, so they are released when the posted closure goes
  // away on the main thread and not on this thread.
  pf::onMain([callback = std::move(callback), info = std::move(info)] {});
}

}  // namespace TaskSupport

// The request starts with an empty URL, and requestUrl_ is also left empty here.
HTTPTask::HTTPTask(std::shared_ptr<RequestCallback> callback, RequestInfo info)
    : pf::net::Request(std::string()), callback_(std::move(callback)), resultInfo_(std::move(info)) {}

// This destructor can run on a network or POST queue thread, so the callback and record are sent
// to the main thread to be released there.
HTTPTask::~HTTPTask() { TaskSupport::releaseOnMain(std::move(callback_), std::move(resultInfo_)); }

void HTTPTask::dropAnswer() {
  // The flag is set before the request is stopped. An answer that is already queued then finds it
  // set when it runs on the main thread and is dropped.
  answerDropped_.store(true);
  cancelSilently();
}

TaskSupport::Dropped HTTPTask::droppedCheck() {
  // shared_from_this requires that the task is already owned by a shared_ptr. The captured self
  // keeps the task alive until its answer closure has been destroyed.
  auto self = std::static_pointer_cast<HTTPTask>(shared_from_this());
  return [self] {
    if (self->answerDropped()) return true;
    // answered_ is set only when the answer is really going to be delivered, just before the
    // callback is called.
    self->answered_.store(true);
    return false;
  };
}

void HTTPTask::deliverSuccess(TaskSupport::Fill fill) {
  // callback_ and resultInfo_ are copied into the closure, so the task's own record is never
  // written and only the copy is filled on the main thread.
  TaskSupport::deliver(callback_, resultInfo_, true, std::move(fill), droppedCheck());
}

void HTTPTask::deliverWrong(TaskSupport::Fill fill) {
  TaskSupport::deliver(callback_, resultInfo_, false, std::move(fill), droppedCheck());
}

// A 500 reply still goes to requestSucces. Callers read httpStatus to tell the outcomes apart.
void HTTPTask::deliverReply() { deliverSuccess(TaskSupport::replyFill(status(), responseData())); }

void HTTPTask::deliverError(pf::Value error) {
  // The error dictionary is stored under kRequestInfoError in the delivered copy of the record.
  deliverWrong([error = std::move(error)](RequestInfo& info) { info.set(kRequestInfoError, error); });
}
