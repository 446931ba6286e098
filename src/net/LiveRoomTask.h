// LiveRoomTask: the live room's app-server request (HTTPConnection::requestLiveRoomData_withInfo).
//
// Like CommonTask without a reply cache, and every query parameter of the URL (the common ones
// included) is posted again as a form field of the same name after "token". Built on the main
// thread; finishes on the network thread; answers once on the main thread. Cancels are silent.
#pragma once

#include <memory>

#include "net/HTTPTask.h"

class LiveRoomTask : public HTTPTask, public CancelableTask {
 public:
  static std::shared_ptr<LiveRoomTask> initCallback_withInfo(std::shared_ptr<RequestCallback> callback, RequestInfo info);

  const RequestCode& requestCode() const { return requestCode_; }
  bool atOperations(const std::shared_ptr<RequestCallback>& object) const override;
  bool isRequestCode(const RequestCode& code) const override;
  void cancelRequest() override;  // silent

 protected:
  LiveRoomTask(std::shared_ptr<RequestCallback> callback, RequestInfo info);
  void requestFinished() override;
  void requestFailed() override;

 private:
  RequestCode requestCode_;
};
