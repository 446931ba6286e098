// POSTTask: a raw-body POST (HTTPConnection::postData_withInfo), a plain operation of the
// dispatcher's POSTQueue.
//
// Built on the main thread. main() runs on a queue thread, which it keeps busy until its
// connection has ended; the answer is posted to the main thread. cancelRequest() may be called
// from the main thread at any time: it drops the callback first (nothing is delivered after it)
// and then stops the connection, and an answer already on its way to the main thread is dropped.
// A reply of any HTTP status is answered with requestSucces.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "net/HTTPTask.h"
#include "platform/core/value.h"

namespace pf::net {
class UrlLoader;
}

class POSTTask : public CancelableTask, public std::enable_shared_from_this<POSTTask> {
 public:
  static std::shared_ptr<POSTTask> initCallback_withInfo(std::shared_ptr<RequestCallback> callback, RequestInfo info);
  ~POSTTask() override;

  void main();

  bool atOperations(const std::shared_ptr<RequestCallback>& object) const override;
  bool isRequestCode(const RequestCode& code) const override;
  void cancelRequest() override;
  bool isCancelled() const;
  const std::string& requestUrl() const { return requestUrl_; }

 protected:
  POSTTask(std::shared_ptr<RequestCallback> callback, RequestInfo info);

 private:
  void finished(pf::net::Request& request);

  mutable std::mutex mutex_;
  std::shared_ptr<RequestCallback> callback_;
  std::shared_ptr<RequestCallback> original_;  // for matching; released with the task
  RequestCode requestCode_;
  std::string requestUrl_;
  RequestInfo resultInfo_;
  pf::Bytes body_;
  std::shared_ptr<pf::net::UrlLoader> connection_;
  bool cancelled_ = false;
};
