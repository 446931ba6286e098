// RequestCallback: what a callback object of the dispatcher may answer. Both operations are
// optional (the defaults do nothing) and are only ever called on the main thread, with the same
// RequestInfo the caller sent.
#pragma once

#include "net/RequestInfo.h"

class RequestCallback {
 public:
  virtual ~RequestCallback() = default;
  virtual void requestSucces(RequestInfo info);
  virtual void requestWrong(RequestInfo info);
};
