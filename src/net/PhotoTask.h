// PhotoTask: a picture download for the picture extensions (HTTPConnection::requestPhoto_withInfo).
//
// Built on the main thread; the picture is decoded, cropped and written on the network thread;
// the answer (or a retry) is posted to the main thread without waiting. A picture that does not
// decode, or is 10 points wide or less, counts as a failure like a transport failure: the record's
// "invalid" counts the failures, and a picture is tried at most four times before requestWrong
// (with one "DowloadImageFailure" to the performance monitor). A picture that cannot be written
// to the record's "filePath" fails the same way, except that a picture claiming more pixels than
// the decoder's budget, or a reply past the picture size cap, is not tried again. REQUESTERROR is never set. A task that was
// cancelled does not retry, and its answer is dropped even when already on its way.
#pragma once

#include <memory>
#include <string>

#include "net/HTTPTask.h"

namespace pf {
class Image;
}

// The decoded picture in a record's "data".
class PhotoImage : public pf::Object {
 public:
  explicit PhotoImage(std::shared_ptr<const pf::Image> image) : image(std::move(image)) {}
  std::shared_ptr<const pf::Image> image;
};

class PhotoTask : public HTTPTask, public CancelableTask {
 public:
  static std::shared_ptr<PhotoTask> initCallback_withInfo(std::shared_ptr<RequestCallback> callback, RequestInfo info);

  bool atOperations(const std::shared_ptr<RequestCallback>& object) const override;
  bool isRequestCode(const RequestCode& code) const override;
  bool isCancelRequest_withCode(const std::shared_ptr<RequestCallback>& object, const RequestCode& code) override;
  void cancelRequest() override;  // silent

  // The failure path: count the failure, then retry or give up (main thread). A hopeless
  // failure (a picture past the pixel budget, a reply past the size cap) gives up at once:
  // fetching it again would cost the same and fail the same.
  void requestImageWithWrong(bool hopeless = false);
  void retryRequestImage(RequestInfo info);
  void downloadImageFailure();

 protected:
  PhotoTask(std::shared_ptr<RequestCallback> callback, RequestInfo info);
  void requestFinished() override;
  void requestFailed() override;

 private:
  std::string rankType_;
  std::string filePath_;
};
