/*
 * Uploads the record's "logData" bytes as the multipart part "monitor" in a POST with a 120-second
 * timeout. Finish and failure go to HTTPTask's deliverReply and deliverError.
 */
#include "net/LogTask.h"

#include "platform/core/value.h"

std::shared_ptr<LogTask> LogTask::initCallback_withInfo(std::shared_ptr<RequestCallback> callback, RequestInfo info) {
  return std::shared_ptr<LogTask>(new LogTask(std::move(callback), std::move(info)));
}

LogTask::LogTask(std::shared_ptr<RequestCallback> callback, RequestInfo info)
    : HTTPTask(std::move(callback), std::move(info)) {
  requestCode_ = resultInfo_.get(kRequestInfoCode).asText();
  // Taken exactly as given: no common parameters are appended and no escaping is done.
  requestUrl_ = resultInfo_.get(kRequestInfoUrl).asText();
  setUrl(requestUrl_);
  setMethod("POST");
  setTimeout(120);
  setUseCookies(false);
  setKeepAlive(false);
  setMaxBodyBytes(TaskSupport::kMaxJsonReplyBytes);
  setHeader("Content-Type", "multipart/form-data;");
  addData("monitor", resultInfo_.get("logData").bytes());
}

void LogTask::requestFinished() {
  deliverReply();
}

void LogTask::requestFailed() { deliverError(TaskSupport::errorValue(error())); }
