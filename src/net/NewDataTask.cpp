#include "net/NewDataTask.h"

#include "feeds/PictureWallEntity.h"
#include "platform/core/json.h"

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
}

std::optional<pf::Value> NewDataTask::parserData(const pf::Bytes& reply) {
  auto parsed = pf::json::parse(std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()));
  if (!parsed.ok() || !parsed.value().isDict()) return std::nullopt;
  const pf::Value& envelope = parsed.value();
  pf::Value list = pf::Value::array();
  pf::Value items = envelope.get("data");
  list.reserve(items.size());
  for (const auto& item : items.items()) {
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
  // A JSON reply of any HTTP status is the server's answer (a refusal comes as its status).
  int httpStatus = status();
  auto result = parserData(responseData());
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
