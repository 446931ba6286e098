// AlipayTask: the payment-order request (HTTPConnection::alipay_withInfo).
//
// Built on the main thread; finishes on the network thread; answers once on the main thread.
// It has no cancel interface: nothing but the end of its request stops it. Only a 2xx JSON reply
// counts as success.
#pragma once

#include <memory>

#include "net/HTTPTask.h"

class AlipayTask : public HTTPTask {
 public:
  static std::shared_ptr<AlipayTask> initCallback_withInfo(std::shared_ptr<RequestCallback> callback, RequestInfo info);

 protected:
  AlipayTask(std::shared_ptr<RequestCallback> callback, RequestInfo info);
  void requestFinished() override;
  void requestFailed() override;
};
