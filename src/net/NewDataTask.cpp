#include "net/NewDataTask.h"

#include "feeds/PictureWallEntity.h"
#include "platform/core/json.h"
#include "platform/core/operation_queue.h"
#include "platform/core/value.h"

std::shared_ptr<NewDataTask> NewDataTask::initCallback_withInfo(std::shared_ptr<RequestCallback> callback,
                                                                RequestInfo info) {
  return std::shared_ptr<NewDataTask>(new NewDataTask(std::move(callback), std::move(info)));
}

NewDataTask::NewDataTask(std::shared_ptr<RequestCallback> callback, RequestInfo info)
    : HTTPTask(std::move(callback), std::move(info)) {
  requestCode_ = resultInfo_.get(kRequestInfoCode).asText();
  requestUrl_ = TaskSupport::escapeURL(resultInfo_.get(kRequestInfoUrl).asText() + TaskSupport::commonParameters());
  setUrl(requestUrl_);
  setMethod("POST");
  setTimeout(15);
  setUseCookies(false);
  setKeepAlive(false);
  setField("token", TaskSupport::token());
  setMaxBodyBytes(TaskSupport::kMaxJsonReplyBytes);
}

std::optional<pf::Value> NewDataTask::parserData(const pf::Bytes& reply, const std::function<bool()>& stop) {
  auto parsed = pf::json::parse(std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()));
  if (!parsed.ok() || !parsed.value().isDict()) return std::nullopt;
  const pf::Value& envelope = parsed.value();
  pf::Value list = pf::Value::array();
  pf::Value items = envelope.get("data");
  list.reserve(items.size());
  for (const auto& item : items.items()) {
    if (stop && stop()) return std::nullopt;
    auto entity = PictureWallEntity::create();
    entity->materialization(item);
    list.push(pf::Value(entity));
  }
  auto location = PictureWallEntity::create();
  location->materializationWithData(envelope);
  pf::Value result = pf::Value::dict({{"list", list}, {"location", pf::Value(location)}});
  // The server's verdict travels along, so the wall can tell a refusal from an empty page.
  if (envelope.has("status")) result.set("status", envelope.get("status"));
  if (envelope.has("desc")) result.set("desc", envelope.get("desc"));
  return result;
}

bool NewDataTask::atOperations(const std::shared_ptr<RequestCallback>& object) const { return callback_ == object; }
bool NewDataTask::isRequestCode(const RequestCode& code) const { return requestCode_ == code; }
void NewDataTask::cancelRequest() { dropAnswer(); }

void NewDataTask::requestFinished() {
  // Parsed on a background queue: a long page on the network thread would hold every other
  // transfer of the app until it is done.
  auto self = std::static_pointer_cast<NewDataTask>(shared_from_this());
  pf::OperationQueue::global().add([self](pf::Operation& op) { self->parseAndDeliver(op); });
}

void NewDataTask::parseAndDeliver(pf::Operation& op) {
  // A JSON reply of any HTTP status is the server's answer (a refusal comes as its status).
  int httpStatus = status();
  // A cancelled request, or an app on its way out, stops between two items and says nothing.
  auto stop = [this, &op] { return op.isCancelled() || answerDropped(); };
  auto result = parserData(responseData(), stop);
  if (stop()) return;
  if (!result) {
    return deliverWrong([httpStatus](RequestInfo& info) {
      info.set(kRequestInfoError, TaskSupport::notJsonError());
      info.set(kRequestInfoHTTPStatus, httpStatus);
    });
  }
  deliverSuccess([data = std::move(*result), httpStatus](RequestInfo& info) {
    info.set(kRequestInfoData, data);
    info.set(kRequestInfoHTTPStatus, httpStatus);
  });
}

void NewDataTask::requestFailed() { deliverError(TaskSupport::errorValue(error())); }
