/*
 * Fetches a file by GET into the record's "filePath", with the cuid parameter appended and the
 * body capped at kMaxVoiceClipBytes. The answer is success only when a 2xx body was written
 * atomically to a non-empty path; every other outcome answers requestWrong, carrying the HTTP
 * status when a reply came. Cancelling drops any pending answer and posts a requestWrong notice
 * instead.
 */
#include "net/DownloadTask.h"

#include "platform/core/files.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"

std::shared_ptr<DownloadTask> DownloadTask::initCallback_withInfo(std::shared_ptr<RequestCallback> callback,
                                                                  RequestInfo info) {
  return std::shared_ptr<DownloadTask>(new DownloadTask(std::move(callback), std::move(info)));
}

DownloadTask::DownloadTask(std::shared_ptr<RequestCallback> callback, RequestInfo info)
    : HTTPTask(std::move(callback), std::move(info)) {
  filePath_ = resultInfo_.get("filePath").asText();
  requestUrl_ = resultInfo_.get(kRequestInfoUrl).asText() + TaskSupport::cuidParameter();
  setUrl(requestUrl_);
  setMethod("GET");
  setTimeout(10);
  setUseCookies(false);
  setKeepAlive(false);
  setMaxBodyBytes(TaskSupport::kMaxVoiceClipBytes);
  setHeader("Referer", TaskSupport::kReferer);
}

bool DownloadTask::atOperations(const std::shared_ptr<RequestCallback>& object) const { return callback_ == object; }
// No code ever matches, and the code-based cancel below refuses, so dispatcher cancels by request
// code pass downloads by.
bool DownloadTask::isRequestCode(const RequestCode&) const { return false; }
bool DownloadTask::isCancelRequest_withCode(const std::shared_ptr<RequestCallback>&, const RequestCode&) { return false; }
void DownloadTask::cancelRequest() {
  // Nothing to tell once the callback has heard the answer, or after an earlier cancel.
  if (answered() || answerDropped()) return;
  dropAnswer();
  // The notice stands in for any answer that was already on its way.
  pf::onMain([callback = callback_, info = resultInfo_]() mutable {
    if (callback) callback->requestWrong(info);
  });
}

void DownloadTask::requestFinished() {
  bool written = false;
  // An error page is never kept as a voice clip.
  if (TaskSupport::isSuccessStatus(status()) && !filePath_.empty()) {
    const auto& body = responseData();
    // No folder is created here, so a path whose folder is missing fails the write and the
    // callback hears requestWrong.
    written = pf::files::writeAtomic(filePath_, std::string_view(reinterpret_cast<const char*>(body.data()), body.size())).ok();
  }
  // The status is captured once so both outcomes report it.
  auto fill = [httpStatus = status()](RequestInfo& info) { info.set(kRequestInfoHTTPStatus, httpStatus); };
  if (written) deliverSuccess(fill);
  else deliverWrong(fill);
}

// No reply came, so no HTTP status is set.
void DownloadTask::requestFailed() { deliverWrong({}); }
