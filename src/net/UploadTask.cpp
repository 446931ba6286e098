/*
 * Builds a multipart POST upload from the request info's code, URL and "uploadInfo" record. The
 * code chooses which files and form fields go out and whether a timing record is started. On a
 * reply, work is queued on the main thread before the result is handed to HTTPTask: a finished
 * timing record on success, an operation log on failure.
 */
#include "net/UploadTask.h"

#include "platform/core/clock.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"
#include "stats/PVCMonitorManager.h"
#include "stats/RecordManage.h"

namespace {

// A key that is present but holds JSON null counts as absent.
bool present(const pf::Value& record, const char* key) { return record.has(key) && !record.get(key).isNull(); }

}  // namespace

std::shared_ptr<UploadTask> UploadTask::initCallback_withInfo(std::shared_ptr<RequestCallback> callback,
                                                              RequestInfo info) {
  return std::shared_ptr<UploadTask>(new UploadTask(std::move(callback), std::move(info)));
}

std::string UploadTask::timingTypeForCode(const std::string& code) {
  if (code == "votingImage") return "UploadImageToupiao";
  if (code == "kPrivateMsgUploadImage") return "UploadImageSixin";
  if (code == "ChatRoomUploadImage") return "UploadImageLiaotianshi";
  if (code == "ChatRoomUploadAudio") return "";
  // Audio gets no timing type, and any unlisted code falls back to the default type.
  return "UploadImageDating";
}

UploadTask::UploadTask(std::shared_ptr<RequestCallback> callback, RequestInfo info)
    : HTTPTask(std::move(callback), std::move(info)) {
  std::string code = resultInfo_.get(kRequestInfoCode).asText();
  pf::Value upload = resultInfo_.get("uploadInfo");
  // The common parameters are appended to the caller's URL, and the token goes as a form field.
  requestUrl_ = resultInfo_.get(kRequestInfoUrl).asText() + TaskSupport::commonParameters();
  setUrl(requestUrl_);
  setMethod("POST");
  setTimeout(180);
  setContinueInBackground(true);
  setHeader("Content-Type", "multipart/form-data;");
  addField("token", TaskSupport::token());
  setMaxBodyBytes(TaskSupport::kMaxJsonReplyBytes);
  setHeader("Referer", TaskSupport::kReferer);

  std::string photoPath = upload.get("photoPath").asText();
  // Private-message and chat-room pictures go as the single file field "data", and so does
  // chat-room audio.
  if (code == "kPrivateMsgUploadImage" || code == "ChatRoomUploadImage") {
    if (present(upload, "photoPath")) addFile("data", photoPath);
  } else if (code == "ChatRoomUploadAudio") {
    if (present(upload, "voicePath")) addFile("data", upload.get("voicePath").asText());
  } else {
    if (code == "votingImage") addField("tsid", upload.get("tsID").asText());
    if (present(upload, "voiceDuration")) {
      addField("voice_dur", upload.get("voiceDuration").asText());
      addField("content", upload.get("message").asText());
      if (present(upload, "latitude")) addField("latitude", upload.get("latitude").asText());
      if (present(upload, "longitude")) addField("longitude", upload.get("longitude").asText());
      // With a voiceDuration of 0, the text fields still go out but no voice file is attached.
      if (upload.get("voiceDuration").asInt() > 0) addFile("voice_file", upload.get("voicePath").asText());
    }
    if (present(upload, "photoPath")) {
      // A post's picture goes out named after its time stamp.
      std::string stamp = upload.get("timeStamp").asText();
      addFile("photo_file", photoPath, stamp.empty() ? std::string() : stamp + ".jpg");
    }
  }

  timingType_ = timingTypeForCode(code);
  // Only codes with a timing type start a record; the same check on success means audio neither
  // starts nor finishes one.
  if (!timingType_.empty()) RecordManage::instance()->startRecord_withType(pf::now(), timingType_);
}

void UploadTask::requestFinished() {
  auto self = std::static_pointer_cast<UploadTask>(shared_from_this());
  // Capturing self keeps the task alive until the queued main-thread work has run.
  pf::onMain([self] { self->uploadImageSucces(); });
  deliverReply();
}

void UploadTask::requestFailed() { fail(TaskSupport::errorValue(error())); }

void UploadTask::fail(pf::Value error) {
  auto self = std::static_pointer_cast<UploadTask>(shared_from_this());
  pf::onMain([self] { self->uploadImageFailure(); });
  deliverError(std::move(error));
}

void UploadTask::uploadImageSucces() {
  if (!timingType_.empty()) RecordManage::instance()->finishRecord_withType(pf::now(), timingType_);
}

void UploadTask::uploadImageFailure() {
  // This runs for every code, including audio, and it does not finish a timing record that was
  // started.
  PVCMonitorManager::sharedInstance()->sendOperationLog_timeCost_result("UploadImageFailure", 0, 1);
}
