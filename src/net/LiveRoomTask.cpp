/*
 * Builds the live room's POST request and answers it through HTTPTask. The constructor appends the
 * common parameters to the record's URL and escapes the result unless the record has "encode". It
 * adds the "token" field, then re-adds every named query parameter as a form field. Finish,
 * failure and a silent cancel go to HTTPTask's deliverReply, deliverError and dropAnswer.
 */
#include "net/LiveRoomTask.h"

#include "common/FileOperation.h"
#include "platform/core/value.h"

std::shared_ptr<LiveRoomTask> LiveRoomTask::initCallback_withInfo(std::shared_ptr<RequestCallback> callback,
                                                                  RequestInfo info) {
  return std::shared_ptr<LiveRoomTask>(new LiveRoomTask(std::move(callback), std::move(info)));
}

LiveRoomTask::LiveRoomTask(std::shared_ptr<RequestCallback> callback, RequestInfo info)
    : HTTPTask(std::move(callback), std::move(info)) {
  requestCode_ = resultInfo_.get(kRequestInfoCode).asText();
  std::string url = resultInfo_.get(kRequestInfoUrl).asText() + TaskSupport::commonParameters();
  // Only the presence of "encode" is tested, whatever its value: it marks a URL the caller has
  // already escaped.
  requestUrl_ = resultInfo_.has("encode") ? url : TaskSupport::escapeURL(url);
  setUrl(requestUrl_);
  setMethod("POST");
  setTimeout(15);
  setUseCookies(false);
  setKeepAlive(false);
  addField("token", TaskSupport::token());
  setMaxBodyBytes(TaskSupport::kMaxJsonReplyBytes);
  // The fields come from the unescaped local url, not from requestUrl_. A URL with no '?' gives an
  // empty query, whose single empty pair is skipped.
  auto mark = url.find('?');
  std::string query = mark == std::string::npos ? std::string() : url.substr(mark + 1);
  std::size_t start = 0;
  // Example: query "x=1&&y" yields the pairs "x=1", "" and "y". The empty name is skipped and "y"
  // gets an empty value. After the last pair, start is size+1, which ends the loop.
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(start, end - start);
    start = end + 1;
    auto eq = pair.find('=');
    std::string name = pair.substr(0, eq);
    if (name.empty()) continue;
    // A value that does not decode is posted as it stood.
    std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
    // Values escaped by the caller go back to their text; the form escapes them again.
    addField(name, FileOperation::urlDecode(value).value_or(value));
  }
}

bool LiveRoomTask::atOperations(const std::shared_ptr<RequestCallback>& object) const { return callback_ == object; }
bool LiveRoomTask::isRequestCode(const RequestCode& code) const { return requestCode_ == code; }
void LiveRoomTask::cancelRequest() { dropAnswer(); }

void LiveRoomTask::requestFinished() {
  deliverReply();
}

void LiveRoomTask::requestFailed() { deliverError(TaskSupport::errorValue(error())); }
