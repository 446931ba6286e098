// CommonTask: the common app-server request (HTTPConnection::requestData_withInfo).
//
// Built on the main thread; sent by the dispatcher's COMMONQueue; finishes on the HTTP client's
// network thread (cache write there) and answers once on the main thread. A record with "cache"
// keeps the last good reply of its URL in Caches/Message/<MD5 of the url> and is answered from it
// when the request fails. Every finished reply is answered with requestSucces, whatever its HTTP
// status; only a 2xx reply that is JSON is written to the cache.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "net/HTTPTask.h"

class CommonTask : public HTTPTask, public CancelableTask {
 public:
  static std::shared_ptr<CommonTask> initCallback_withInfo(std::shared_ptr<RequestCallback> callback, RequestInfo info);

  const RequestCode& requestCode() const { return requestCode_; }
  const std::optional<std::string>& filePathOfCache() const { return filePathOfCache_; }
  // The reply-cache file of a URL as the caller gave it.
  static std::string cachePathForUrl(const std::string& url);

  bool atOperations(const std::shared_ptr<RequestCallback>& object) const override;
  bool isRequestCode(const RequestCode& code) const override;
  void cancelRequest() override;  // silent

 protected:
  CommonTask(std::shared_ptr<RequestCallback> callback, RequestInfo info);
  void requestFinished() override;
  void requestFailed() override;

 private:
  void fail(pf::Value error);  // transport failure: the cached reply, or requestWrong
  RequestCode requestCode_;
  std::optional<std::string> filePathOfCache_;
};
