// DownloadTask: a voice clip fetched into the record's "filePath"
// (HTTPConnection::downloadAudio_withInfo).
//
// Built on the main thread; finishes on the network thread, where the file is written; answers
// once on the main thread. "data" is never set and neither is REQUESTERROR; "httpStatus" is set
// when a reply came. Cancelling is with notice: the callback hears requestWrong, and only that,
// even when the answer was already on its way. A reply that is not 2xx is not written and fails,
// so an error page never lands in a voice clip's file.
#pragma once

#include <memory>
#include <string>

#include "net/HTTPTask.h"

class DownloadTask : public HTTPTask, public CancelableTask {
 public:
  static std::shared_ptr<DownloadTask> initCallback_withInfo(std::shared_ptr<RequestCallback> callback, RequestInfo info);

  bool atOperations(const std::shared_ptr<RequestCallback>& object) const override;
  bool isRequestCode(const RequestCode& code) const override;
  bool isCancelRequest_withCode(const std::shared_ptr<RequestCallback>& object, const RequestCode& code) override;
  void cancelRequest() override;  // with notice

 protected:
  DownloadTask(std::shared_ptr<RequestCallback> callback, RequestInfo info);
  void requestFinished() override;
  void requestFailed() override;

 private:
  std::string filePath_;
};
