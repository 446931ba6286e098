/*
 * Configures a POST request from a RequestInfo and forwards its outcome: a finished request
 * delivers the reply, and a failed one delivers an error value built from error().
 */
#include "net/AlipayTask.h"

#include "platform/core/value.h"

std::shared_ptr<AlipayTask> AlipayTask::initCallback_withInfo(std::shared_ptr<RequestCallback> callback,
                                                              RequestInfo info) {
  // new is used because the constructor is protected and std::make_shared cannot reach it.
  return std::shared_ptr<AlipayTask>(new AlipayTask(std::move(callback), std::move(info)));
}

AlipayTask::AlipayTask(std::shared_ptr<RequestCallback> callback, RequestInfo info)
    : HTTPTask(std::move(callback), std::move(info)) {
  requestUrl_ = resultInfo_.get(kRequestInfoUrl).asText() + TaskSupport::cuidParameter();
  setUrl(requestUrl_);
  setMethod("POST");
  setTimeout(20);
  setKeepAlive(true);
  setUseCookies(true);
  setContinueInBackground(true);
  addField("token", TaskSupport::token());
  setMaxBodyBytes(TaskSupport::kMaxJsonReplyBytes);
  addField("uid", resultInfo_.get("uid").asText());
  // Whether the info has "status" decides the fields: status and trade_no in one case, tuid, type
  // and num in the other; token and uid are sent either way.
  if (resultInfo_.has("status")) {
    addField("status", resultInfo_.get("status").asText());
    addField("trade_no", resultInfo_.get("trade_no").asText());
  } else {
    addField("tuid", resultInfo_.get("tuid").asText());
    addField("type", resultInfo_.get("type").asText());
    addField("num", resultInfo_.get("num").asText());
  }
}

void AlipayTask::requestFinished() {
  deliverReply();
}

void AlipayTask::requestFailed() { deliverError(TaskSupport::errorValue(error())); }
