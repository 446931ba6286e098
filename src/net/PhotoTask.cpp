/*
 * Downloads one picture with a 10-second GET that sends a Referer header. requestFinished() takes
 * only a 2xx reply and decodes it, rejecting a picture 10 points wide or less. It optionally crops
 * the top of the picture by "rankType" and writes it to "filePath" before delivering a PhotoImage.
 * Every failure goes to requestImageWithWrong(). On the main thread, that function counts the
 * failure in a copy of the record and either sends a new request through the shared connection or
 * gives up with requestWrong.
 */
#include "net/PhotoTask.h"

#include "net/HTTPConnection.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"
#include "platform/gfx/image.h"
#include "stats/PVCMonitorManager.h"

namespace {

// The picture is shown either way; without the copy it is only fetched again next time.
bool storePicture(const std::string& path, std::string_view bytes) {
  // A write that fails is logged as a warning, and its ok() result reports the failure to the
  // caller.
  auto stored = pf::files::writeAtomic(path, bytes);
  if (!stored) pf::log::warn("picture not cached at " + path + ": " + stored.error().message);
  return stored.ok();
}

}  // namespace

std::shared_ptr<PhotoTask> PhotoTask::initCallback_withInfo(std::shared_ptr<RequestCallback> callback,
                                                            RequestInfo info) {
  return std::shared_ptr<PhotoTask>(new PhotoTask(std::move(callback), std::move(info)));
}

PhotoTask::PhotoTask(std::shared_ptr<RequestCallback> callback, RequestInfo info)
    : HTTPTask(std::move(callback), std::move(info)) {
  rankType_ = resultInfo_.get("rankType").asText();
  filePath_ = resultInfo_.get("filePath").asText();
  requestUrl_ = resultInfo_.get(kRequestInfoUrl).asText();
  setUrl(requestUrl_);
  setMethod("GET");
  setTimeout(10);
  setUseCookies(false);
  setKeepAlive(false);
  setMaxBodyBytes(TaskSupport::kMaxPictureBytes);
  setHeader("Referer", TaskSupport::kReferer);
}

bool PhotoTask::atOperations(const std::shared_ptr<RequestCallback>& object) const { return callback_ == object; }
// Always false, so cancelling by request code never reaches a picture; only the callback match in
// atOperations does.
bool PhotoTask::isRequestCode(const RequestCode&) const { return false; }
bool PhotoTask::isCancelRequest_withCode(const std::shared_ptr<RequestCallback>&, const RequestCode&) { return false; }
void PhotoTask::cancelRequest() { dropAnswer(); }

void PhotoTask::requestFinished() {
  const auto& body = responseData();
  // An error page is never taken (nor stored) as the picture, even one that decodes.
  if (!TaskSupport::isSuccessStatus(status())) return requestImageWithWrong();
  auto decoded = pf::Image::decodeChecked(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  // Only the decoder's kPictureTooLarge error makes the failure hopeless; any other decode error
  // may retry.
  if (!decoded.ok()) return requestImageWithWrong(decoded.error().code == pf::kPictureTooLarge);
  std::shared_ptr<const pf::Image> picture = decoded.value();
  if (!picture || picture->size().width <= 10) return requestImageWithWrong();
  // written starts true, so a record without "filePath" never fails on storage.
  bool write = !filePath_.empty();
  bool written = true;
  if (!rankType_.empty()) {
    double w = picture->pixelWidth();
    // Crop height from the top-left corner: rankType "0" keeps 20/31 of the width (w=310 gives
    // 200), and any other non-empty value keeps 15/19 (w=190 gives 150).
    double h = rankType_ == "0" ? w * 20 / 31 : w * 15 / 19;
    auto cropped = picture->cropped(pf::Rect{0, 0, w, h});
    if (!cropped) return requestImageWithWrong();
    picture = cropped;
    // The cropped picture is stored re-encoded as JPEG at quality 1.0. An uncropped one is stored
    // as the reply's own bytes.
    if (write) written = storePicture(filePath_, picture->encodeJPEG(1.0));
  } else if (write) {
    written = storePicture(filePath_, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  }
  // The caller takes the file for the picture's cache: a picture that could not be stored failed.
  if (!written) return requestImageWithWrong();
  auto object = std::make_shared<PhotoImage>(picture);
  // Pictures never wait for the main thread.
  TaskSupport::deliver(callback_, resultInfo_, true,
                       [object](RequestInfo& info) { info.set(kRequestInfoData, pf::Value(object)); }, droppedCheck());
}

// A transport failure is hopeless only when the reply passed the size cap.
void PhotoTask::requestFailed() { requestImageWithWrong(error().code == pf::net::kReplyTooLarge); }

void PhotoTask::requestImageWithWrong(bool hopeless) {
  auto self = std::static_pointer_cast<PhotoTask>(shared_from_this());
  pf::onMain([self, hopeless] {
    // A cancel that came while this was on its way stops the retries too.
    if (self->answerDropped() || self->isCancelled()) return;
    // The task's own record stays as it was; the copy carries the count into the next request.
    RequestInfo info = self->resultInfo_;
    if (!info.has("invalid")) info.set("invalid", "0");
    // Trace: the first failure finds no "invalid", reads 0 and retries with "1". Later failures
    // retry with "2" and then "3". A failure holding "3" gives up, so there are four attempts in
    // all.
    auto n = info.get("invalid").asInt();
    if (n > 2 || hopeless) {
      self->downloadImageFailure();
      // Skipped when the task has no callback.
      if (self->callback_) self->callback_->requestWrong(info);
      return;
    }
    info.set("invalid", std::to_string(n + 1));
    self->retryRequestImage(info);
  });
}

void PhotoTask::retryRequestImage(RequestInfo info) {
  // The retry is a new request with the same callback, so a cancel by that callback still reaches
  // it.
  HTTPConnection::sharedInstance()->requestPhoto_withInfo(callback_, std::move(info));
}

void PhotoTask::downloadImageFailure() {
  // Sent once for each picture given up.
  PVCMonitorManager::sharedInstance()->sendOperationLog_timeCost_result("DowloadImageFailure", 0, 2);
}
