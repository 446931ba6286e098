// LogTask: the upload of the performance monitor's compressed log
// (HTTPConnection::uploadLog_withInfo): the record's "logData" as the multipart part "monitor",
// POSTed to the record's "url" exactly as given.
//
// Built on the main thread; finishes on the network thread; answers once on the main thread
// without waiting. Nothing cancels it. Only a 2xx reply is a success, so the monitor never throws
// its log away on an error page.
#pragma once

#include <memory>

#include "net/HTTPTask.h"

class LogTask : public HTTPTask {
 public:
  static std::shared_ptr<LogTask> initCallback_withInfo(std::shared_ptr<RequestCallback> callback, RequestInfo info);
  const RequestCode& requestCode() const { return requestCode_; }

 protected:
  LogTask(std::shared_ptr<RequestCallback> callback, RequestInfo info);
  void requestFinished() override;
  void requestFailed() override;

 private:
  RequestCode requestCode_;
};
