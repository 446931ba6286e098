/*
 * Builds the common app-server POST request from a caller's record and turns its outcome into one
 * answer. The constructor reads the request code, URL, optional "cache" and "encode" keys and
 * "content" from the record, then sets up the HTTP request. When a reply arrives, a 2xx JSON body
 * is first written atomically to a per-URL cache file, then the reply is delivered. On transport
 * failure, a readable cached body is delivered as success with the error attached; otherwise the
 * error itself is delivered.
 */
#include "net/CommonTask.h"

#include <filesystem>

#include "common/FileOperation.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/value.h"

std::shared_ptr<CommonTask> CommonTask::initCallback_withInfo(std::shared_ptr<RequestCallback> callback,
                                                              RequestInfo info) {
  // The constructor is protected, so std::make_shared cannot reach it and the shared_ptr is built
  // from new.
  return std::shared_ptr<CommonTask>(new CommonTask(std::move(callback), std::move(info)));
}

std::string CommonTask::cachePathForUrl(const std::string& url) {
  // The key is the caller's URL before common parameters are appended, so the same URL always maps
  // to the same file.
  return FileOperation::getImagePath_folderType(FileOperation::MD5(url), FolderTypeMessage);
}

CommonTask::CommonTask(std::shared_ptr<RequestCallback> callback, RequestInfo info)
    : HTTPTask(std::move(callback), std::move(info)) {
  requestCode_ = resultInfo_.get(kRequestInfoCode).asText();
  std::string url = resultInfo_.get(kRequestInfoUrl).asText();
  // Only the presence of "cache" counts, not its value; without it, no reply is stored and
  // failures get no fallback.
  if (resultInfo_.has("cache")) filePathOfCache_ = cachePathForUrl(url);
  requestUrl_ = url + TaskSupport::commonParameters();
  // A record carrying "encode" is sent exactly as given.
  if (!resultInfo_.has("encode")) requestUrl_ = TaskSupport::escapeURL(requestUrl_);
  setUrl(requestUrl_);
  setMethod("POST");
  setTimeout(15);
  setUseCookies(false);
  setKeepAlive(false);
  setField("token", TaskSupport::token());
  setMaxBodyBytes(TaskSupport::kMaxJsonReplyBytes);
  std::string content = resultInfo_.get("content").asText();
  // An empty content adds no field at all.
  if (!content.empty()) addField("content", content);
}

bool CommonTask::atOperations(const std::shared_ptr<RequestCallback>& object) const { return callback_ == object; }
bool CommonTask::isRequestCode(const RequestCode& code) const { return requestCode_ == code; }
void CommonTask::cancelRequest() { dropAnswer(); }

void CommonTask::requestFinished() {
  const auto& body = responseData();
  // Every reply is answered; only a good one may stand in for later failures.
  if (filePathOfCache_ && !filePathOfCache_->empty() && TaskSupport::isSuccessStatus(status()) &&
      TaskSupport::isJson(body)) {
    // The folder is created first so the first write into a fresh folder can succeed.
    pf::files::makeDirs(std::filesystem::path(*filePathOfCache_).parent_path().string());
    auto stored = pf::files::writeAtomic(*filePathOfCache_,
                                         std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    // A failed write is only logged; the reply is still delivered below.
    if (!stored) pf::log::warn("reply not cached at " + *filePathOfCache_ + ": " + stored.error().message);
  }
  deliverReply();
}

void CommonTask::requestFailed() { fail(TaskSupport::errorValue(error())); }

void CommonTask::fail(pf::Value error) {
  if (filePathOfCache_ && !filePathOfCache_->empty()) {
    auto cached = pf::files::read(*filePathOfCache_);
    if (cached.ok()) {
      pf::Bytes data(cached.value().begin(), cached.value().end());
      // The bytes and error are captured by value because the fill runs later, after this call has
      // returned.
      deliverSuccess([data = std::move(data), error](RequestInfo& info) {
        info.set(kRequestInfoError, error);
        info.set(kRequestInfoData, data);
      });
      return;
    }
  }
  // Reached with no cache path or an unreadable cache file.
  deliverError(std::move(error));
}
