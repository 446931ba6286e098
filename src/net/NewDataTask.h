// NewDataTask: the picture wall's request (HTTPConnection::requestWallData_withInfo).
//
// Built on the main thread; the reply is parsed into PictureWallEntity records on the global
// operation queue (parserData), never on the network thread, and only the finished records travel to the main thread, where "data"
// becomes {"list": [PictureWallEntity...], "location": PictureWallEntity}, plus the reply's
// "status" and "desc" when it has them. A reply that is not a 2xx JSON object fails with
// REQUESTERROR instead of passing for an empty wall.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "net/HTTPTask.h"

namespace pf {
class Operation;
}

class NewDataTask : public HTTPTask, public CancelableTask {
 public:
  static std::shared_ptr<NewDataTask> initCallback_withInfo(std::shared_ptr<RequestCallback> callback, RequestInfo info);

  // The wall result of a reply; nothing when the reply is not a JSON object, or when `stop`
  // answers true (asked before each item this thread reads: a page of many pictures is shared
  // with helpers on the global queue, in the same order). Any thread.
  static std::optional<pf::Value> parserData(const pf::Bytes& reply, const std::function<bool()>& stop = {});

  const RequestCode& requestCode() const { return requestCode_; }
  bool atOperations(const std::shared_ptr<RequestCallback>& object) const override;
  bool isRequestCode(const RequestCode& code) const override;
  void cancelRequest() override;  // silent

 protected:
  NewDataTask(std::shared_ptr<RequestCallback> callback, RequestInfo info);
  void requestFinished() override;
  void requestFailed() override;

 private:
  void parseAndDeliver(pf::Operation& op);
  RequestCode requestCode_;
};
