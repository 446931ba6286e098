// The conversation's photo messages: sending (message first, then the picture under the photo id
// the server gave), sending a failed photo again, showing a row's photo state, and the view-once
// photo held to view and then burnt.
#include "messages/KLPrivateMsgDetailViewController.h"

#include <algorithm>
#include <set>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "camera/CameraViewController.h"
#include "camera/IF.h"
#include "common/FileOperation.h"
#include "common/KLConstants.h"
#include "common/WebCache.h"
#include "feeds/FeedSupport.h"
#include "messages/KLMessageData.h"
#include "messages/KLPrivateCell.h"
#include "model/CommentEntity.h"
#include "model/EntityText.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "platform/core/files.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/explode.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace {

// Handles photo messages in a private conversation. A new photo first sends an empty type-1
// message and parks the picture in pendingPictures_ under a token; once the answer gives a photo
// id, the compressed picture is written to a kept cache file and uploaded under that id. Each row
// tracks its photo in classType (1 sending, 2 delivered, 3 burnt, 4 failed), and refreshPhotoState
// turns that into the button's image, label and press handling. A long press on a delivered photo
// shows it full-screen; for someone else's photo, an unanswered burn is recorded in KLMessageData
// and the server is asked to burn it, the picture leaves the cache when the press ends, and
// burnUnansweredPhotos asks again later.
std::string ownUid() { return FeedSupport::uidText(); }
void errorToast(const std::string& text) { FeedSupport::showHud(text, true); }

// A photo id names a file and a request only when it is a plain decimal number. "0" is what a
// message without one reads as (every text message): it names no photo.
bool plainId(const std::string& pid) {
  // The 18-digit cap keeps any accepted id within a signed 64-bit integer; an id made only of
  // zeros, such as "00", is rejected like "0".
  return !pid.empty() && pid.size() <= 18 && pid.find_first_not_of("0123456789") == std::string::npos &&
         pid.find_first_not_of('0') != std::string::npos;
}

// The server's copy of a pending photo: the same photo id, or, for one whose add answer gave no
// usable id, the same message id. Only a photo message can be it.
bool isServerCopyOf(const CommentEntity& pending, const CommentEntity& candidate) {
  // Falls back to rid only when the pending photo has no plain pid; if neither id is plain,
  // nothing matches.
  if (!candidate.isPhoto) return false;
  if (plainId(pending.pid)) return candidate.pid == pending.pid;
  return plainId(pending.rid) && candidate.rid == pending.rid;
}

}  // namespace

// Pids this account has burnt here whose burn the server has not yet confirmed, as KLMessageData
// keeps them.
std::set<std::string> KLPrivateMsgDetailViewController::unansweredBurns() {
  return KLMessageData::shared()->unansweredBurns(ownUid());
}

// Gives the cache file path for a photo id, or empty when the id is not plain; pid 42, for
// example, gives the file private_42 in the image cache folder.
std::string KLPrivateMsgDetailViewController::localPhotoPath(const std::string& pid) {
  if (!plainId(pid)) return {};
  return FileOperation::getImagePath_folderType("private_" + pid, FolderTypeImageCache);
}

// Empty when the message has no targetId yet, the server's image id that the upload answer sets;
// initBtnPhotoWithPid treats an empty URL as nothing to show.
std::string KLPrivateMsgDetailViewController::photoURL(const CommentEntity& message) {
  if (message.targetId.empty()) return {};
  return Command::getImageUrlWithID_imageSize_isEdit_isHead(message.targetId, "b10000_10000", true, false);
}

// Returns the first photo message with that pid; a pid that is not plain, such as "0", matches
// nothing, so a text message is never returned.
std::shared_ptr<CommentEntity> KLPrivateMsgDetailViewController::entityWithPid_inArray(const std::string& pid,
                                                                                       const Messages& list) {
  if (!plainId(pid)) return nullptr;
  for (const auto& m : list)
    if (m && m->isPhoto && m->pid == pid) return m;
  return nullptr;
}

// Returns -1 when no message shares the entity's rid; null entries are skipped.
int KLPrivateMsgDetailViewController::indexOfRidInArray_entity(const Messages& list, const CommentEntity& entity) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] && list[i]->rid == entity.rid) return static_cast<int>(i);
  return -1;
}

// ---- Taking and sending

void KLPrivateMsgDetailViewController::toolBar_btnCameraAction(KLInputToolBar&, pf::View*) {
  // A fresh photo, not a resend, so uploadImage takes the new-message path.
  shouldReUploadPhoto_ = false;
  presentCamera();
}

void KLPrivateMsgDetailViewController::presentCamera() {
  // Counts each presentation in cameraRequests_; the camera appears only when there is a
  // navigation controller to present it.
  ++cameraRequests_;
  auto camera = CameraViewController::initWithNibName_bundle_CameraType("CameraViewController", "", CameraTypeReturn);
  auto wrap = KLNavigationController::initWithRootViewController(camera);
  if (auto nav = navigationController()) nav->presentViewController(wrap, true);
}

// Takes a picture from the camera or from reuploadPhotoWithPid. When the user is not signed in,
// the login flow starts and the picture is dropped. On a resend, the row goes back to sending
// (classType 1) and the picture is uploaded straight under the old pid, with no new message.
void KLPrivateMsgDetailViewController::uploadImage(const std::shared_ptr<const pf::Image>& picture) {
  if (!LoginManage::instance()->isLogin()) {
    LoginManage::instance()->loginAction(selfScreen());
    return;
  }
  if (!picture) return;
  if (shouldReUploadPhoto_) {
    shouldReUploadPhoto_ = false;
    if (auto m = entityWithPid_inArray(pidReUpload_, arrayData_)) m->classType = "1";
    tableView_->reloadData();
    uploadImageInternal_withPid(picture, pidReUpload_);
    return;
  }
  // The picture waits for the photo id the message request answers with.
  const std::string token = std::to_string(++pictureTokens_);
  // Tokens rise with each picture, so two photos sent before either answer stay apart; the token
  // travels in the request info, and takePendingPicture reads it back.
  pendingPictures_[token] = picture;
  send(kAddImageMsgCode, KLAPI::create()->urlStringAddPrivateMsgWithUid_toUid_content_type(ownUid(), peerUid(), "", 1),
       pf::Value::dict({{"uploadImage", token}}));
}

// Removes and returns the picture parked for this request, so each picture is handed out at most
// once; a missing or unknown token gives null.
std::shared_ptr<const pf::Image> KLPrivateMsgDetailViewController::takePendingPicture(const RequestInfo& info) {
  const std::string token = info.get("uploadImage").asText();
  auto at = pendingPictures_.find(token);
  if (token.empty() || at == pendingPictures_.end()) return nullptr;
  auto picture = at->second;
  pendingPictures_.erase(at);
  return picture;
}

// Writes the compressed picture atomically to the pid's cache file and uploads that file. Nothing
// is sent when the pid is not plain, compression gives no data or the write fails. The pid rides
// in the info so the answer can find the row and release the file.
void KLPrivateMsgDetailViewController::uploadImageInternal_withPid(const std::shared_ptr<const pf::Image>& picture,
                                                                   const std::string& pid) {
  const std::string path = localPhotoPath(pid);
  if (path.empty() || !picture) return;
  const std::string data = IF::compressedDataFromImage(picture);
  if (data.empty() || !pf::files::writeAtomic(path, data)) return;
  // The only copy until the server has it: a failed photo is sent again from it.
  FileOperation::keepCacheFile(path);
  pf::Value upload = pf::Value::dict({{"photoPath", path}});
  pf::Value info = pf::Value::dict({{kRequestInfoCode, kUploadImageCode},
                                    {kRequestInfoUrl, KLAPI::urlAddPrivatePhotoWithUid_pid_type(ownUid(), pid, "pic")},
                                    {"uploadInfo", upload},
                                    {"pid", pid}});
  HTTPConnection::sharedInstance()->uploadItem_withInfo(std::static_pointer_cast<RequestCallback>(selfScreen()),
                                                        std::move(info));
}

// Prefers the copy kept by uploadImageInternal_withPid. If that file is gone or unreadable, the
// camera opens instead, and the flags set here make the next picture taken replace the failed one
// under the same pid.
void KLPrivateMsgDetailViewController::reuploadPhotoWithPid(const std::string& pid) {
  if (!plainId(pid)) return;
  pidReUpload_ = pid;
  shouldReUploadPhoto_ = true;
  const std::string path = localPhotoPath(pid);
  if (pf::files::exists(path)) {
    if (auto picture = pf::Image::load(path)) {
      uploadImage(picture);
      return;
    }
  }
  presentCamera();
}

// Routes an answered photo request by its code. For the message add, the answer's pid decides
// whether the parked picture is uploaded, and the row is added either way. For the upload, the
// kept file is released and the row updated. For a burn, the pid and uid stored at sending are
// used, with pidBurn_ as the fallback when the pid is missing.
void KLPrivateMsgDetailViewController::photoMessageReplied(const RequestInfo& info, const pf::Value& reply,
                                                           const std::shared_ptr<const pf::Image>& picture) {
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code == kAddImageMsgCode) {
    const std::string pid = EntityText::textRule(EntityText::readOr(reply.get("data"), "pid"));
    if (plainId(pid) && picture) uploadImageInternal_withPid(picture, pid);
    updateTableViewAfterAddedPrivate_isPhoto(reply, true);
  } else if (code == kUploadImageCode) {
    FileOperation::releaseCacheFile(localPhotoPath(info.get("pid").asText()));
    updateTableViewAfterUploadImageSuccessWithData(reply, info.get("pid").asText());
  } else if (code == kPhotoBurnCode) {
    std::string pid = info.get("pid").asText();
    if (pid.empty()) pid = pidBurn_;
    burnReplied(info.get("uid").asText(), pid);
  }
}

bool KLPrivateMsgDetailViewController::updateTableViewAfterUploadImageSuccessWithData(const pf::Value& reply,
                                                                                     const std::string& pid) {
  // Parses the reply only to take the server's targetId; a reply that gives no record leaves the
  // row alone and returns false.
  auto record = KLMessageData::shared()->commentWithDictionary_fontSize(reply, 15);
  if (!record) return false;
  // The photo the upload was sent for, whatever id the answer carries (or lacks).
  auto m = entityWithPid_inArray(pid, arrayData_);
  if (!m) return false;
  m->targetId = record->targetId;
  // Marked delivered, so refreshPhotoState now loads the picture from photoURL.
  m->classType = "2";
  m->isPhoto = true;
  tableView_->reloadData();
  return true;
}

// Swaps the first still-sending row (classType 1) that has a server copy in page for that copy,
// keeping the row's showTime so its time header stays put. It returns after one swap, so several
// pending photos need several calls. flagOffset_ is reset as soon as any sending row is met, even
// when no match follows.
bool KLPrivateMsgDetailViewController::replaceUploadedSuccessDataWithArray(const Messages& page) {
  for (std::size_t i = 0; i < arrayData_.size(); ++i) {
    const auto& m = arrayData_[i];
    if (!m || m->classType != "1") continue;
    // Paging starts again from the newest page; its merge by rid drops what is shown.
    flagOffset_ = "-1";
    for (const auto& p : page) {
      if (p && p->classType != "1" && isServerCopyOf(*m, *p)) {
        p->showTime = m->showTime;
        arrayData_[i] = p;
        return true;
      }
    }
  }
  return false;
}

// ---- A row's photo

void KLPrivateMsgDetailViewController::refreshPhotoState(KLPrivateCell& cell, const CommentEntity& message, bool mine) {
  auto button = cell.btnPicture();
  for (const auto& sub : button->subviews()) {
    if (sub->tag() == PhotoStatusLabelTag) {
      sub->removeFromSuperview();
      break;
    }
  }
  const pf::Rect b = button->bounds();
  auto status = pf::Label::create({0, 0, b.width(), b.height()});
  status->setBackgroundColor(pf::Color::clear());
  status->setTextAlignment(pf::TextAlignment::Center);
  status->setTextColor(pf::Color::white());
  status->setFont(pf::Font::boldSystem(15));
  status->setTag(PhotoStatusLabelTag);
  bool pressable = false;
  // A non-photo message gets an empty kind, which falls through to the last branch.
  const std::string& kind = message.isPhoto ? message.classType : std::string();
  // Clears the custom button type before every branch; only the delivered branch sets it to "1".
  WebCache::setCustomBtnType(button, "");
  if (kind == "1") {
    button->setHidden(false);
    button->setImage(AppImages::named("zq_mail_pic_loading"), pf::ControlState::Normal);
    button->setUserInteractionEnabled(false);
    status->setText(mine ? "照片\n发送中..." : "照片\n接收中...");
    status->setNumberOfLines(2);
    button->addSubview(status);
  } else if (kind == "2") {
    button->setHidden(false);
    WebCache::setCustomBtnType(button, "1");
    const auto placeholder = AppImages::named("zq_mail_pic_loading");
    if (mine) WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(button, photoURL(message), placeholder, true);
    else WebCache::setImageWithURL_placeholderImage_isCustomCacheKey_shouldMosaic(button, photoURL(message), placeholder, true, true);
    button->setUserInteractionEnabled(true);
    pressable = true;
  } else if (kind == "3") {
    button->setHidden(false);
    button->setImage(AppImages::named("zq_mail_default_burn_photo"), pf::ControlState::Normal);
    button->setUserInteractionEnabled(false);
    status->setText("照片\n已销毁");
    status->setNumberOfLines(2);
    button->addSubview(status);
  } else if (kind == "4") {
    button->setHidden(false);
    button->setImage(AppImages::named("zq_mail_pic_loadingwrong"), pf::ControlState::Normal);
    // Only the sender's own failed photo takes touches.
    button->setUserInteractionEnabled(mine);
    status->setText(mine ? "点击重传" : "照片\n接收失败");
    status->setNumberOfLines(mine ? 1 : 2);
    button->addSubview(status);
  } else {
    button->setHidden(true);
    button->setImage(nullptr, pf::ControlState::Normal);
    button->setUserInteractionEnabled(false);
  }
  // The press that views a photo works only on a delivered one.
  for (const auto& g : button->gestureRecognizers()) g->setEnabled(pressable);
}

// ---- Viewing and burning

void KLPrivateMsgDetailViewController::handleLongPressAtRow(int row, int state) {
  const auto s = static_cast<pf::GestureState>(state);
  if (s == pf::GestureState::Began) {
    if (inputToolBar_) inputToolBar_->setInputStatusNormal();
    if (row >= 0 && static_cast<std::size_t>(row) < arrayData_.size())
      initBtnPhotoWithPid(arrayData_[static_cast<std::size_t>(row)]->pid);
  } else if (s == pf::GestureState::Ended) {
    burnPhotoWithPid();
  } else if (s == pf::GestureState::Cancelled) {
    burnPhotoWithPid();
    errorToast(kPressCancelledMessage);
  }
}

// Sets pidBurn_ even when nothing is shown, so the end of the press looks up the same photo. A
// second press while the overlay is up shows nothing. The overlay is built only for a delivered
// photo, scaled to the screen and centred on the key window.
void KLPrivateMsgDetailViewController::initBtnPhotoWithPid(const std::string& pid) {
  pidBurn_ = pid;
  auto m = entityWithPid_inArray(pid, arrayData_);
  if (!m || ivPhotoBg_) return;
  const std::string url = photoURL(*m);
  auto picture = url.empty() ? nullptr : pf::Image::load(WebCache::cacheFilePath(url));
  // Not loaded yet: nothing to show, and nothing is burnt.
  if (!picture) return;
  auto window = pf::Application::shared().keyWindow();
  if (m->classType == "2" && window) {
    pf::Application::shared().setStatusBarHidden(true, false);
    const pf::Rect screen = pf::Screen::bounds();
    ivPhotoBg_ = pf::ImageView::create(nullptr);
    ivPhotoBg_->setFrame(screen);
    ivPhotoBg_->setBackgroundColor(pf::Color::black());
    auto fitted = IF::scaleWithSize(picture, screen.width(), screen.height());
    auto photo = pf::ImageView::create(fitted);
    const pf::Size size = fitted->size();
    photo->setFrame({0, 0, size.width, size.height});
    photo->setCenter({window->bounds().width() / 2, window->bounds().height() / 2});
    ivPhotoBg_->addSubview(photo);
    window->addSubview(ivPhotoBg_);
  }
  if (m->uid != ownUid()) {
    // Seen: it is burnt here whatever the server answers, and asked again until it answers.
    KLMessageData::shared()->addUnansweredBurn(ownUid(), pid);
    burnPrivatePhotoWithPid(pid);
  }
}

// Sends only plain pids. The pid enters burnsInFlight_ so burnUnansweredPhotos does not ask twice
// while a request is out; again marks the request as a repeat.
void KLPrivateMsgDetailViewController::burnPrivatePhotoWithPid(const std::string& pid, bool again) {
  if (!plainId(pid)) return;
  // The answer counts for the account that asked, whoever is signed in when it comes.
  pf::Value extra = pf::Value::dict({{"pid", pid}, {"uid", ownUid()}});
  if (again) extra.set(kBurnAgainKey, true);
  burnsInFlight_.insert(pid);
  send(kPhotoBurnCode, KLAPI::urlStringPrivatePhotoBurnWithUid_pid(ownUid(), pid), std::move(extra));
}

// Clears the in-flight mark so a later burnUnansweredPhotos can ask again, unless the server
// refused, in which case KLMessageData is told for the uid that asked.
void KLPrivateMsgDetailViewController::burnFailed(const RequestInfo& info, bool refused) {
  const std::string pid = info.get("pid").asText();
  burnsInFlight_.erase(pid);
  // The server said no: asking again would hear the same.
  if (refused) KLMessageData::shared()->burnRefused(info.get("uid").asText(), pid);
}

// Asks again for each unanswered burn of this account that KLMessageData returns when given the
// pids already in flight.
void KLPrivateMsgDetailViewController::burnUnansweredPhotos() {
  for (const auto& pid : KLMessageData::shared()->burnsToAskAgain(ownUid(), burnsInFlight_))
    burnPrivatePhotoWithPid(pid, true);
}

// Runs over messages as the server lists them. Someone else's delivered photo already seen here is
// shown burnt even though the server still lists it as delivered. A photo the server lists as
// burnt has its cached picture cleared and its burn counted as answered.
void KLPrivateMsgDetailViewController::forgetBurntPictures(Messages& messages) {
  const std::string me = ownUid();
  auto store = KLMessageData::shared();
  for (auto& m : messages) {
    if (!m) continue;
    if (m->classType == "2" && m->uid != me && store->isBurnUnanswered(me, m->pid)) {
      // Seen here, its burn not confirmed yet: it stays burnt.
      forgetViewedPicture(*m);
    } else if (m->classType == "3") {
      WebCache::removeCachedPicture(photoURL(*m));
      store->burnAnswered(me, m->pid);
    }
  }
}

// Drops the cached picture at the photo's URL and marks the row burnt (classType 3).
void KLPrivateMsgDetailViewController::forgetViewedPicture(CommentEntity& m) {
  WebCache::removeCachedPicture(photoURL(m));
  m.classType = "3";
}

// Ends a viewing and restores the status bar. The argument is ignored; the pidBurn_ set when the
// press began names the photo. An own photo just closes the overlay, while someone else's is
// marked burnt and its overlay exploded.
void KLPrivateMsgDetailViewController::burnPhotoWithPid(const std::string&) {
  if (!ivPhotoBg_) return;
  pf::Application::shared().setStatusBarHidden(false, false);
  auto m = entityWithPid_inArray(pidBurn_, arrayData_);
  if (m && m->uid == ownUid()) {
    ivPhotoBg_->removeFromSuperview();
    ivPhotoBg_.reset();
    return;
  }
  // The viewing is over: the picture goes now, not when (or if) the burn is answered.
  if (m) forgetViewedPicture(*m);
  removeBtnPhoto();
}

// Moves the overlay out first so ivPhotoBg_ is already null while the explode effect runs and a
// new press can open a fresh overlay; the reload then shows the row burnt.
void KLPrivateMsgDetailViewController::removeBtnPhoto() {
  if (!ivPhotoBg_) return;
  auto overlay = std::move(ivPhotoBg_);
  ivPhotoBg_.reset();
  pf::explodeView(overlay);
  tableView_->reloadData();
}

// The server confirmed a burn, so the in-flight and unanswered marks are cleared for the uid that
// asked, then the row is burnt if it is still shown. While the overlay is up, the reload waits for
// removeBtnPhoto, which reloads the table itself.
void KLPrivateMsgDetailViewController::burnReplied(const std::string& uid, const std::string& pid) {
  burnsInFlight_.erase(pid);
  KLMessageData::shared()->burnAnswered(uid, pid);
  auto m = entityWithPid_inArray(pid, arrayData_);
  if (!m) return;
  // Viewed once: the picture leaves the cache, on disk and in memory.
  forgetViewedPicture(*m);
  if (!ivPhotoBg_) tableView_->reloadData();
}
