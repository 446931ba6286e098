// The live room's media: what the input bar's gift, camera and hold-to-speak buttons do, the
// host's two-step picture and clip posts, the audience hearing the anchor's unheard clips in turn,
// and the gift pictures that grow and fade in the middle of the room.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/KLNavigationController.h"
#include "camera/CameraViewController.h"
#include "camera/IF.h"
#include "camera/RecordingVoiceView.h"
#include "common/FileOperation.h"
#include "feeds/FeedSupport.h"
#include "gifts/KLGiftReceivedOthersViewController.h"
#include "liveroom/KLLiveRoomAnchorCell.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "model/EntityText.h"
#include "model/GiftListEntity.h"
#include "model/PersonInfoEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"
#include "platform/device/device_info.h"
#include "platform/gfx/image.h"
#include "platform/media/audio_session.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_bar.h"

namespace {

// Handles the room's media. The input bar's gift button opens a gift page for the anchor, the
// camera button presents a camera, and hold-to-speak records an m4a clip while a repeating timer
// drives the level meter. Pictures and clips are posted in two steps: send() posts a chat-room
// message carrying the picture, or the clip's file name and duration, in its request info, and
// addMediaReply uses the returned lmid to upload the file. Audience members hear the anchor's
// waiting clips in order, because updateAudioStatus removes each started clip from
// audioWaitingPlayArray_ and the player callbacks call playWaitingAudio. Gift pictures queue in
// giftImgViewArray_; only the front one is on screen, and its finished animation removes it and
// starts the next.
constexpr char kRecordedFileName[] = "recordedFileName";
constexpr char kRecordedDuration[] = "recordedDuration";
constexpr char kUploadImageKey[] = "uploadImage";

// The picture of a ChatRoomAddImageMsg record travels in the record itself, so each answer
// finds its own picture.
struct PictureInRecord : pf::Object {
  // Holds the picture by shared pointer, so it stays alive as long as the request info that
  // carries this holder.
  explicit PictureInRecord(std::shared_ptr<const pf::Image> p) : picture(std::move(p)) {}
  std::shared_ptr<const pf::Image> picture;
};

// strtod reads the leading number of the version text, so "7.1" gives 7.1 and "10.3.1" gives 10.3,
// and both pass; a text with no leading number gives 0 and fails.
bool systemAtLeast7() { return std::strtod(pf::device::deviceFacts().systemVersion.c_str(), nullptr) >= 7.0; }

}  // namespace

// Captures a weak self and the current delayedGeneration_. When the delay ends, the call runs only
// if the room still exists and the generation is unchanged, so a change to delayedGeneration_
// drops every call still pending.
void KLLiveRoomViewController::afterDelay(double seconds, void (KLLiveRoomViewController::*call)()) {
  std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
  const std::uint64_t generation = delayedGeneration_;
  pf::after(seconds, [weak, generation, call] {
    auto s = weak.lock();
    if (s && s->delayedGeneration_ == generation) ((*s).*call)();
  });
}

// Only the visible cells are refreshed, and only those that cast to KLLiveRoomAnchorCell.
void KLLiveRoomViewController::updateVisibleVoiceButtons() {
  if (!tableViewAnchor_) return;
  for (const auto& c : tableViewAnchor_->visibleCells())
    if (auto cell = std::dynamic_pointer_cast<KLLiveRoomAnchorCell>(c)) cell->btnVoicePlayer()->updatePlayStatus();
}

// ---- The input bar's buttons.

void KLLiveRoomViewController::toolBar_btnGiftAction(KLInputToolBar&, pf::View*) {
  auto nav = navigationController();
  if (!nav) return;
  // The gift page gets the anchor's uid and nickname through this entity and is pushed with
  // animation.
  auto person = PersonInfoEntity::create();
  person->uid = anchorEntity_->uid;
  person->nick_name = anchorEntity_->nickname;
  auto page = KLGiftReceivedOthersViewController::init();
  page->setDiamondEnable(true);
  page->setType(5);
  page->setUid(anchorEntity_->uid);
  page->setPersonInfoEntity(person);
  page->setFlagFrom(6);
  nav->pushViewController(page, true);
}

void KLLiveRoomViewController::toolBar_btnCameraAction(KLInputToolBar&, pf::View*) { presentCamera(); }

void KLLiveRoomViewController::presentCamera() {
  auto nav = navigationController();
  if (!nav) return;
  // The camera is wrapped in its own navigation controller and presented modally.
  auto camera = CameraViewController::initWithNibName_bundle_CameraType("CameraViewController", "", CameraTypeConfirm);
  nav->presentViewController(KLNavigationController::initWithRootViewController(camera), true);
}

void KLLiveRoomViewController::toolBar_btnSpeakHoldStartAction(KLInputToolBar&, pf::View*) {
  startRecording();
  auto v = view();
  recordingVoiceView_->setCenter({v->bounds().width() / 2, v->bounds().height() / 2});
  v->addSubview(recordingVoiceView_);
  // The navigation bar stays disabled while recording; stopRecordingQuietly turns it back on,
  // whether or not a recording was running.
  if (auto nav = navigationController()) nav->navigationBar()->setUserInteractionEnabled(false);
}

// Released inside or outside the button, the clip goes out alike.
void KLLiveRoomViewController::toolBar_btnSpeakHoldStopAction(KLInputToolBar&, pf::View*) {
  // The stop waits kReleaseDelay through afterDelay, so it is dropped if the room goes away or
  // delayedGeneration_ changes first.
  afterDelay(kReleaseDelay, &KLLiveRoomViewController::stopRecording);
}

void KLLiveRoomViewController::toolBar_btnSpeakHoldCancelAction(KLInputToolBar&, pf::View*) {
  // A cancel takes the same stopRecording path as a release, with its too-short message, rather
  // than cancelAudioAction.
  afterDelay(kReleaseDelay, &KLLiveRoomViewController::stopRecording);
}

// A drag into or out of the cancel area changes nothing here.
void KLLiveRoomViewController::toolBar_btnSpeakHoldChangeToCancelStatusAction(KLInputToolBar&, pf::View*) {}

void KLLiveRoomViewController::toolBar_btnSpeakHoldChangeToContinueStatusAction(KLInputToolBar&, pf::View*) {}

// ---- Recording.

void KLLiveRoomViewController::initRecordingVoiceView() {
  // Runs its setup only once; the 100×100 overlay is re-centred each time a hold starts.
  if (recordingVoiceView_) return;
  recordingVoiceView_ = RecordingVoiceView::initWithFrame({0, 0, 100, 100});
  recordingVoiceView_->setDelegate(std::weak_ptr<void>(selfRoom()));
  isRecording_ = false;
}

void KLLiveRoomViewController::startRecording() {
  // Playback stops and the session is activated even when a recording is already running; the
  // isRecording_ guard comes only after these steps.
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  auto& session = pf::AudioSession::shared();
  session.setActive(true);
  if (isRecording_) return;
  isRecording_ = true;
  initRecorder();
  // A single interruption listener is kept for the room. An Ended notice is ignored, and any other
  // interruption during a recording cancels it silently.
  if (!interruptionListener_) {
    std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
    interruptionListener_ = session.addInterruptionListener([weak](pf::AudioSession::Interruption what) {
      if (what == pf::AudioSession::Interruption::Ended) return;
      auto s = weak.lock();
      if (s && s->isRecording_) s->cancelAudioAction();
    });
  }
  // On systems before 7.0 this next-turn doRecord is what starts the recorder; on later systems
  // initRecorder already called record().
  afterDelay(0, &KLLiveRoomViewController::doRecord);
  std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
  // Any earlier meter timer is stopped before a new repeating one is scheduled every
  // kRecordMeterInterval.
  if (recordTimer_) recordTimer_->invalidate();
  recordTimer_ = pf::Timer::schedule(kRecordMeterInterval, true, [weak](pf::Timer&) {
    if (auto s = weak.lock()) s->setVoiceVolume();
  });
}

void KLLiveRoomViewController::initRecorder() {
  // An existing recorder is reused with only its delegate refreshed, so it keeps the file name
  // chosen when it was created.
  auto delegate = std::static_pointer_cast<pf::AudioRecorderDelegate>(selfRoom());
  if (audioRecorder_) {
    audioRecorder_->setDelegate(delegate);
    return;
  }
  // The name is built from the user's uid and the whole seconds of pf::now(). For example, uid
  // "42" at 12.7 s gives "live_42_12", stored as "live_42_12.m4a" in the audio folder.
  fileName_ = "live_" + ownUid() + "_" + std::to_string(static_cast<long long>(std::floor(pf::now())));
  recordedFilePath_ = FileOperation::getImagePath_folderType(fileName_ + ".m4a", FolderTypeAudio);
  FileOperation::creatFolderForImage();
  audioRecorder_ = pf::AudioRecorder::create(recordedFilePath_, pf::AudioRecorderSettings{});
  // If creation fails the recorder stays null. doRecord, setVoiceVolume and stopRecordingQuietly
  // all check for that, and the duration becomes 0.
  if (!audioRecorder_) return;
  audioRecorder_->setDelegate(delegate);
  // 7.0 and later start at once; earlier systems start on the next turn (doRecord).
  if (systemAtLeast7()) {
    audioRecorder_->setMeteringEnabled(true);
    audioRecorder_->record();
  } else {
    audioRecorder_->prepareToRecord();
    audioRecorder_->setMeteringEnabled(true);
  }
}

// The isRecording_ check skips the start when a stop came before this next turn.
void KLLiveRoomViewController::doRecord() {
  if (audioRecorder_ && isRecording_) audioRecorder_->record();
}

// Each tick passes channel 0's average power and the elapsed time to the overlay. At
// kMaxRecordSeconds it stops right away, without the kReleaseDelay a release waits.
void KLLiveRoomViewController::setVoiceVolume() {
  if (!audioRecorder_) return;
  audioRecorder_->updateMeters();
  const double time = audioRecorder_->currentTime();
  recordingVoiceView_->setVocieVolume_CurrentTime(audioRecorder_->averagePowerForChannel(0), time);
  if (time >= kMaxRecordSeconds) stopRecording();
}

void KLLiveRoomViewController::stopRecording() { stopRecordingQuietly(false); }

// quiet only suppresses the too-short message. The overlay and navigation bar steps run even when
// nothing is recording.
void KLLiveRoomViewController::stopRecordingQuietly(bool quiet) {
  if (auto nav = navigationController()) nav->navigationBar()->setUserInteractionEnabled(true);
  if (recordingVoiceView_ && recordingVoiceView_->superview()) {
    recordingVoiceView_->stopAnimation();
    recordingVoiceView_->setVocieVolume_CurrentTime(0, 0);
    recordingVoiceView_->removeFromSuperview();
  }
  if (!isRecording_) return;
  isRecording_ = false;
  // The duration is floored to whole seconds: 1.9 s gives 1, which counts as too short, while 2.0
  // s gives 2 and goes on to upload.
  duration_ = audioRecorder_ ? static_cast<int>(std::floor(audioRecorder_->currentTime())) : 0;
  if (duration_ <= 1 && !quiet) FeedSupport::showHud("录音时间太短", true);
  if (audioRecorder_) audioRecorder_->stop();
  // Dropping the recorder makes the next startRecording create a new one with a new file name.
  audioRecorder_.reset();
  if (recordTimer_) recordTimer_->invalidate();
  recordTimer_.reset();
}

// On 7.0 and later, a missing file or one of at most kMaxSilentClipBytes shows an alert and
// nothing is uploaded. Otherwise only clips over one second go out, matching the too-short rule.
void KLLiveRoomViewController::audioRecorderDidFinishRecording(pf::AudioRecorder& recorder, bool) {
  pf::AudioSession::shared().setActive(false);
  if (systemAtLeast7()) {
    const auto stamp = pf::files::stamp(recorder.path());
    if (!stamp || stamp->size <= kMaxSilentClipBytes) {
      pf::AlertView::create("录音失败", "录音时间太短，或者您关闭了麦克风", std::weak_ptr<pf::AlertViewDelegate>(), "确 定")->show();
      return;
    }
  }
  if (duration_ > 1) uploadAudio();
}

void KLLiveRoomViewController::audioRecorderEncodeErrorDidOccur(pf::AudioRecorder&, const std::string&) {
  // An encoding error is handled exactly like a cancel.
  cancelAudioAction();
}

void KLLiveRoomViewController::cancelAudioAction() {
  // stopPlaying_ blocks playWaitingAudio, playerFinished and voiceFinishedPlay from moving the
  // queue; this file never clears it.
  stopPlaying_ = true;
  isAutoPlaying_ = false;
  // With its delegate cleared, the recorder's stop below no longer reports to this room, so
  // audioRecorderDidFinishRecording does not upload.
  if (audioRecorder_) audioRecorder_->setDelegate({});
  pf::AudioSession::shared().setActive(false);
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  // A cancelled recording goes silently: no "too short" message, no upload.
  stopRecordingQuietly(true);
  updateVisibleVoiceButtons();
}

// ---- Posting a picture or a clip.

void KLLiveRoomViewController::uploadImage(const std::shared_ptr<const pf::Image>& picture) {
  // When the user is not logged in, the login flow starts and the picture is not kept, so it has
  // to be posted again.
  if (!LoginManage::instance()->isLogin()) {
    LoginManage::instance()->loginAction(selfRoom());
    return;
  }
  if (!picture) return;
  const std::string& anchor = anchorEntity_->uid;
  // Step one posts a picture-type message to the anchor. The picture rides in the request info,
  // where addMediaReply finds it under kUploadImageKey.
  send(kAddImageMsg, Command::chatRoomAddMsg_tuid_anchor_id_content_type(anchor, "-1", anchor, "", LiveRoomMsgType::kPicture),
       pf::Value::dict({{kUploadImageKey, pf::Value(std::make_shared<PictureInRecord>(picture))}}));
}

void KLLiveRoomViewController::uploadImageInternal_withLmid(const std::shared_ptr<const pf::Image>& picture,
                                                           const std::string& lmid) {
  // Step two compresses the picture and writes it atomically to "live_" plus the lmid in the image
  // cache. An empty result, empty path or failed write shows a message and sends nothing.
  const std::string data = IF::compressedDataFromImage(picture);
  FileOperation::creatFolderForImage();
  const std::string path = FileOperation::getImagePath_folderType("live_" + lmid, FolderTypeImageCache);
  if (data.empty() || path.empty() || !pf::files::writeAtomic(path, data).ok()) {
    FeedSupport::showHud("图片保存失败", true);
    return;
  }
  // For a picture, the length field carries the byte size of the compressed data.
  RequestInfo info = pf::Value::dict(
      {{kRequestInfoCode, kUploadImage},
       {kRequestInfoUrl, Command::chatRoomUpload_client_id_lmid_len_type(ownUid(), "-1", lmid,
                                                                         static_cast<unsigned>(data.size()), "pic")},
       {"uploadInfo", pf::Value::dict({{"photoPath", path}})}});
  HTTPConnection::sharedInstance()->uploadItem_withInfo(std::static_pointer_cast<RequestCallback>(selfRoom()), info);
}

void KLLiveRoomViewController::uploadAudio() {
  if (!LoginManage::instance()->isLogin()) {
    LoginManage::instance()->loginAction(selfRoom());
    return;
  }
  const std::string& anchor = anchorEntity_->uid;
  // The file name and duration are copied into the request info now, so a later recording cannot
  // change what this reply uploads.
  send(kAddAudioMsg, Command::chatRoomAddMsg_tuid_anchor_id_content_type(anchor, "-1", anchor, "", LiveRoomMsgType::kVoice),
       pf::Value::dict({{kRecordedFileName, fileName_}, {kRecordedDuration, static_cast<std::int64_t>(duration_)}}));
}

void KLLiveRoomViewController::uploadAudioInternal(const std::string& lmid, const std::string& fileName, int duration) {
  // A request with an empty name or a non-positive duration is dropped.
  if (fileName.empty() || duration <= 0) return;
  // The path is rebuilt the same way initRecorder built it, so it points at the recorded file.
  const std::string path = FileOperation::getImagePath_folderType(fileName + ".m4a", FolderTypeAudio);
  RequestInfo info = pf::Value::dict(
      {{kRequestInfoCode, kUploadAudio},
       {kRequestInfoUrl, Command::chatRoomUpload_client_id_lmid_len_type(ownUid(), "-1", lmid,
                                                                         static_cast<unsigned>(duration), "voice")},
       {"uploadInfo", pf::Value::dict({{"voicePath", path}, {"voiceDuration", static_cast<std::int64_t>(duration)}})}});
  HTTPConnection::sharedInstance()->uploadItem_withInfo(std::static_pointer_cast<RequestCallback>(selfRoom()), info);
}

void KLLiveRoomViewController::addMediaReply(const std::string& code, const RequestInfo& info, const pf::Value& body) {
  const std::string lmid = EntityText::readOr(body, "lmid");
  // Without an lmid the file has nowhere to go: say so rather than lose it silently.
  if (lmid.empty()) {
    FeedSupport::showHud(kBadReplyMessage, true);
    return;
  }
  // Any code other than kAddImageMsg is treated as a clip reply.
  if (code == kAddImageMsg) {
    // When the holder is absent or of another type, nothing is uploaded.
    auto holder = std::dynamic_pointer_cast<PictureInRecord>(info.get(kUploadImageKey).object());
    if (holder && holder->picture) uploadImageInternal_withLmid(holder->picture, lmid);
  } else {
    uploadAudioInternal(lmid, info.get(kRecordedFileName).asText(),
                        static_cast<int>(info.get(kRecordedDuration).asInt()));
  }
}

// ---- Playing the anchor's clips.

bool KLLiveRoomViewController::hasAudioPlayed(const std::string& voiceId) const {
  // A linear search over the played list.
  return std::find(audioPlayedArray_.begin(), audioPlayedArray_.end(), voiceId) != audioPlayedArray_.end();
}

// A clip starts only when the player is idle. If the player is busy with the same id it stops; if
// it is busy with another clip, nothing happens.
void KLLiveRoomViewController::startAndStop(const std::string& voiceId) {
  auto player = VoicePlayer::instance();
  const bool busy = player->isPlaying() || player->isDownloading();
  if (busy && player->audioID() == voiceId) stopPlaying(voiceId);
  else if (!busy) startPlaying(voiceId);
}

void KLLiveRoomViewController::startPlaying(const std::string& voiceId) {
  VoicePlayer::instance()->beginPlay_withPlayerDelegate(voiceId, std::static_pointer_cast<VoicePlayerDelegate>(selfRoom()));
}

// The id is ignored, and whatever is playing stops.
void KLLiveRoomViewController::stopPlaying(const std::string&) { VoicePlayer::instance()->stopPlaying(); }

// Only clips still in the waiting list are handled. Every visible anchor cell refreshes its
// button, but only the matching one hides its had-played mark.
void KLLiveRoomViewController::updateAudioStatus(const std::string& voiceId) {
  auto at = std::find(audioWaitingPlayArray_.begin(), audioWaitingPlayArray_.end(), voiceId);
  if (at == audioWaitingPlayArray_.end()) return;
  if (tableViewAnchor_) {
    for (const auto& c : tableViewAnchor_->visibleCells()) {
      auto cell = std::dynamic_pointer_cast<KLLiveRoomAnchorCell>(c);
      if (!cell) continue;
      if (cell->btnVoicePlayer()->voiceId() == voiceId) cell->ivVoiceHadPlayed()->setHidden(true);
      cell->btnVoicePlayer()->updatePlayStatus();
    }
  }
  if (!hasAudioPlayed(voiceId)) audioPlayedArray_.push_back(voiceId);
  // The position it had now holds the next waiting clip.
  currWaitingPlayAudioIndex_ = static_cast<std::size_t>(at - audioWaitingPlayArray_.begin());
  audioWaitingPlayArray_.erase(at);
}

void KLLiveRoomViewController::playWaitingAudio() {
  if (stopPlaying_) return;
  // The host never auto-plays, and an index past the end of the list ends the queue.
  if (!isHost() && currWaitingPlayAudioIndex_ < audioWaitingPlayArray_.size()) {
    const std::string id = audioWaitingPlayArray_[currWaitingPlayAudioIndex_];
    // startAndStop starts the clip only if the player is idle, yet the queue is marked running
    // either way.
    startAndStop(id);
    currAutoPlayingVoiceId_ = id;
    isAutoPlaying_ = true;
  } else {
    isAutoPlaying_ = false;
  }
}

void KLLiveRoomViewController::playerStarted(VoicePlayer& player) {
  // The delegate is re-attached at every start, so clips started from buttons also report here.
  player.setDelegate(std::static_pointer_cast<VoicePlayerDelegate>(selfRoom()));
  updateAudioStatus(player.audioID());
}

void KLLiveRoomViewController::playerFinished(VoicePlayer& player) {
  if (stopPlaying_) return;
  if (isAutoPlaying_ && player.audioID() == currAutoPlayingVoiceId_) playWaitingAudio();
  // When the index reaches the list's end, no waiting clip is left there, so the visible buttons
  // are refreshed.
  if (currWaitingPlayAudioIndex_ == audioWaitingPlayArray_.size()) updateVisibleVoiceButtons();
}

void KLLiveRoomViewController::klVoicPlayerBtn_voiceStartPlay(KLVoicePlayerButton&, const std::string& voiceId) {
  // A tap stops a running queue (the tapped clip plays alone); otherwise an unheard clip starts
  // it, so the unheard clips after it follow.
  if (isAutoPlaying_) isAutoPlaying_ = false;
  else isAutoPlaying_ = !isHost() && !hasAudioPlayed(voiceId);
  // The tapped clip leaves the waiting list, and the index moves to the clip that took its place.
  updateAudioStatus(voiceId);
  currUserPlayingVoiceId_ = voiceId;
}

void KLLiveRoomViewController::klVoicPlayerBtn_voiceStopPlay(KLVoicePlayerButton&, const std::string& voiceId) {
  // Stopping the clip the queue is playing ends the queue.
  if (isAutoPlaying_ && voiceId == currAutoPlayingVoiceId_) isAutoPlaying_ = false;
}

void KLLiveRoomViewController::klVoicPlayerBtn_voiceFinishedPlay(KLVoicePlayerButton&, const std::string& voiceId) {
  // The queue continues only when the finished clip is the one the user last started.
  if (!stopPlaying_ && isAutoPlaying_ && voiceId == currUserPlayingVoiceId_) playWaitingAudio();
}

// ---- Gift animations.

std::string KLLiveRoomViewController::giftPictureName(const std::string& gtype) {
  if (gtype == "diamond") return "zq_present_zuanshi_big";
  if (gtype == "necklace") return "zq_present_xianglian_big";
  if (gtype == "crown") return "zq_present_huanguan_big";
  if (gtype == "car") return "zq_present_che_big";
  if (gtype == "house") return "zq_present_fangzi_big";
  // An unknown gtype gives an empty name, and showGiftAnimation skips that gift.
  return "";
}

void KLLiveRoomViewController::showGiftAnimation(const Gifts& gifts) {
  if (gifts.empty()) return;
  // A queue that was idle starts here; a running one moves on by its own animation's end, so a
  // gift arriving mid-animation never restarts or cuts the one on screen.
  const bool idle = giftImgViewArray_.empty();
  const pf::Rect frame = view()->frame();
  // The cap counts entries, not pictures, so a null or unknown gift among the first
  // kMaxGiftsPerCall still uses a slot.
  const std::size_t kept = std::min(gifts.size(), kMaxGiftsPerCall);
  for (std::size_t i = 0; i < kept; ++i) {
    if (!gifts[i]) continue;
    const std::string name = giftPictureName(gifts[i]->gtype);
    auto picture = name.empty() ? nullptr : AppImages::named(name);
    if (!picture) continue;
    auto gift = pf::ImageView::create(picture);
    // Each picture is shown at its natural size, centred in the room's view.
    gift->setFrame({0, 0, picture->size().width, picture->size().height});
    gift->setCenter({frame.width() / 2, frame.height() / 2});
    giftImgViewArray_.push_back(gift);
  }
  // Queued views are not added to the view until they reach the front.
  if (!idle || giftImgViewArray_.empty()) return;
  view()->addSubview(giftImgViewArray_.front());
  doAnimationOnView(giftImgViewArray_.front());
}

void KLLiveRoomViewController::doAnimationOnView(const std::shared_ptr<pf::ImageView>& gift) {
  // Twice the size and fading out over 4 s, then held invisible until the queue takes it away.
  auto grow = pf::LayerAnimation::basic("transform", pf::AffineTransform::identity(),
                                        pf::AffineTransform::makeScale(2, 2), kGiftSeconds);
  auto fade = pf::LayerAnimation::basic("opacity", 1.0, 0.0, kGiftSeconds);
  auto group = pf::LayerAnimation::group({grow, fade}, kGiftSeconds);
  group.timing = pf::TimingFunction::easeInEaseOut();
  // Keeping the animation after completion, with a forwards fill, holds the gift in its grown,
  // transparent end state.
  group.removedOnCompletion = false;
  group.fillMode = pf::FillMode::Forwards;
  std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
  // The callback holds only a weak self and passes the finished flag through.
  group.onStop = [weak](bool finished) {
    if (auto s = weak.lock()) s->animationDidStop_finished(finished);
  };
  pf::Animation::addAnimation(gift, group, kGiftAnimationKey);
}

void KLLiveRoomViewController::animationDidStop_finished(bool finished) {
  // Only an animation that ran to its end moves the queue on: a replaced or removed one leaves
  // the gift on screen to the animation that replaced it.
  if (!finished || giftImgViewArray_.empty()) return;
  auto done = giftImgViewArray_.front();
  // The kept animation is removed by hand before the view leaves, since it is not removed when it
  // completes.
  pf::Animation::removeLayerAnimations(done.get());
  done->removeFromSuperview();
  giftImgViewArray_.erase(giftImgViewArray_.begin());
  if (giftImgViewArray_.empty()) return;
  view()->addSubview(giftImgViewArray_.front());
  doAnimationOnView(giftImgViewArray_.front());
}
