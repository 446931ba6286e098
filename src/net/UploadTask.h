// UploadTask: a multipart upload of pictures and voice clips (HTTPConnection::uploadItem_withInfo).
//
// Built on the main thread, where the timing record of its kind is started; finishes on the
// network thread; the timing report (or the failure report) and then the answer are posted to the
// main thread, in that order, without waiting. The fields and parts depend on the record's
// "code" (see the table in UploadTask.cpp). Only a 2xx JSON reply counts as success.
#pragma once

#include <memory>
#include <string>

#include "net/HTTPTask.h"

class UploadTask : public HTTPTask {
 public:
  static std::shared_ptr<UploadTask> initCallback_withInfo(std::shared_ptr<RequestCallback> callback, RequestInfo info);

  // The timing type of a request code; "" for the one kind that is not timed.
  static std::string timingTypeForCode(const std::string& code);

  void uploadImageSucces();
  void uploadImageFailure();

 protected:
  UploadTask(std::shared_ptr<RequestCallback> callback, RequestInfo info);
  void requestFinished() override;
  void requestFailed() override;

 private:
  void fail(pf::Value error);
  std::string timingType_;
};
