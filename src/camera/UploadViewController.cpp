/*
 * The post screen: it shows a captured or chosen picture, takes a caption, records an optional
 * voice clip while the record button is held, and turns these into an upload record for the main
 * controller. One numeric stamp, fileName_, names both the picture's .jpg and the clip's .m4a in
 * the cache folders; it is picked free in viewDidLoad and moved on at posting if another post took
 * it meanwhile. A recording runs from the record button's TouchDown, through a 0.05 s meter timer
 * that feeds the overlay, to stopRecording, which keeps a clip of at least one whole second and
 * swaps the record button for the play and delete buttons. When the stored ForceRecord setting is
 * "1", the caption and the post button stay hidden and disabled until such a clip exists.
 */
#include "camera/UploadViewController.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "app/UIPlaceHolderTextView.h"
#include "camera/IF.h"
#include "camera/KLPlayButton.h"
#include "camera/RecordingVoiceView.h"
#include "camera/VoicePlayer.h"
#include "common/FileOperation.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/app_home.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"
#include "platform/core/utf16.h"
#include "platform/core/value.h"
#include "platform/device/device_info.h"
#include "platform/gfx/image.h"
#include "platform/media/audio_session.h"
#include "platform/media/photo_album.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tap_gesture.h"
#include "platform/ui/window.h"
#include "ShareKit/ShareManager.h"
#include "stats/LoggerManager.h"

namespace {

// How long an error message stays on screen, in seconds.
constexpr double kHudSeconds = 1.5;
// The share panel sits at the very bottom of the view and the input panel just above it: on a
// 480-point view the input panel's top is 480 - 55 - 143 = 282.
constexpr double kSharePanelHeight = 55;
constexpr double kInputPanelHeight = 143;
// Side of the square the photo is fitted into; displayPhoto shrinks one side to keep the picture's
// proportions.
constexpr double kPhotoBox = 213;
// Both values are share-kit types and also the tags of the two share buttons, which is how
// updateShareBtnState and shareBtnAction get from one to the other.
constexpr int kSinaKit = 11;
constexpr int kTencentKit = 14;
// Sent after the caption and a space, followed by kShortLink, as the text every enabled share kit
// posts.
constexpr char kShareSentence[] = "我刚刚用@TolvanVelisha 分享了一张我的私房照，还能听到我的声音哦。快来跟我一起玩Velisha啊：";
constexpr char kShortLink[] = "http://t.cn/kalimora";
constexpr pf::Color kCaptionGrey(0xff666666u);

// Nothing is shown when the app has no key window.
void showError(const std::string& text) {
  if (auto window = pf::Application::shared().keyWindow()) pf::Hud::flash(window, text, kHudSeconds, pf::HudStyle::Error);
}

// The number a float stores, as the double with the float's shortest decimal ("39.9", not
// "39.900001525878906"), as the phone's float numbers print.
double floatNumber(float f) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  // On a conversion error the float is only widened, which keeps its binary tail.
  if (ec != std::errc()) return static_cast<double>(f);
  *end = 0;
  return std::strtod(buf, nullptr);
}

// strtod reads the leading number of the version, so "7.1.2" gives 7.1; text that starts with no
// number gives 0 and the pre-7 path.
bool systemAtLeast7() {
  return std::strtod(pf::device::deviceFacts().systemVersion.c_str(), nullptr) >= 7.0;
}

}  // namespace

// ---- UserGuideView ------------------------------------------------------------------------------

std::shared_ptr<UserGuideView> UserGuideView::initWithFrame(const pf::Rect& frame) {
  // The tap holds the view only weakly, so the view and its recognizer do not keep each other
  // alive.
  auto v = std::shared_ptr<UserGuideView>(new UserGuideView(frame));
  v->setUserInteractionEnabled(true);
  std::weak_ptr<UserGuideView> weak = v;
  auto tap = pf::TapGesture::create();
  tap->addTarget(weak, [weak](pf::GestureRecognizer&) {
    if (auto s = weak.lock()) s->tapAction();
  });
  v->addGestureRecognizer(tap);
  return v;
}

void UserGuideView::tapAction() {
  // A tap after removal does nothing.
  if (superview()) removeFromSuperview();
}

void UserGuideView::addUserGuideViewOn(const std::shared_ptr<pf::Responder>& target) {
  // Only a view can take the guide; any other responder is left as it is.
  if (auto v = std::dynamic_pointer_cast<pf::View>(target)) v->addSubview(self());
}

// ---- creation -----------------------------------------------------------------------------------

std::shared_ptr<UploadViewController> UploadViewController::initWithNibName_bundle_image_isFromGallery(
    const std::string&, const std::string&, std::shared_ptr<pf::Image> image, bool fromGallery) {
  // The nib name and bundle are ignored; every control is built in code in viewDidLoad.
  return std::shared_ptr<UploadViewController>(new UploadViewController(std::move(image), fromGallery));
}

std::shared_ptr<UploadViewController> UploadViewController::initWithImage_fromGallery(std::shared_ptr<pf::Image> image,
                                                                                     bool fromGallery) {
  return initWithNibName_bundle_image_isFromGallery("UploadViewController", "", std::move(image), fromGallery);
}

UploadViewController::UploadViewController(std::shared_ptr<pf::Image> image, bool fromGallery)
    : photoImage_(std::move(image)), isSourceFromGallery_(fromGallery) {}

// Unhooks everything that could call back into a dead controller: notifications, the audio
// interruption listener (0 means none was added), the kTencentKit kit's delegate while it is still
// this controller, the overlay, location updates and the meter timer.
UploadViewController::~UploadViewController() {
  pf::NotificationCenter::shared().removeObserver(weak_from_this());
  if (interruptionListener_ != 0) pf::AudioSession::shared().removeInterruptionListener(interruptionListener_);
  if (auto kit = ShareManager::sharedShareManager()->getShareKitByType(kTencentKit))
    if (kit->delegate().get() == static_cast<ShareKitDelegate*>(this)) kit->setDelegate({});
  if (recordingVoiceView_) recordingVoiceView_->setDelegate({});
  if (locationManager_) {
    locationManager_->stopUpdatingLocation();
    locationManager_->setDelegate({});
  }
  if (meterTimer_) meterTimer_->invalidate();
}

// Works only once the controller is owned by a shared_ptr, as the factories arrange; every weak
// callback on this screen is built from it.
std::shared_ptr<UploadViewController> UploadViewController::me() {
  return std::static_pointer_cast<UploadViewController>(shared_from_this());
}

// Follows fileName_, so when uploadImage moves the stamp the clip path moves with it.
std::string UploadViewController::voicePath() const {
  return FileOperation::getImagePath_folderType(fileName_ + ".m4a", FolderTypeAudio);
}

const PhotoUploadInfo& UploadViewController::lastPost() const {
  // Before any post is sent this empty value is returned.
  static const pf::Value none;
  return lastPost_ ? *lastPost_ : none;
}

// A stamp whose picture and clip names are both free, from `from` on.
std::string UploadViewController::freeTimeStamp(const std::string& photoDir, const std::string& voiceDir) const {
  // Starts at the current stamp, so a stamp still unused comes back unchanged; if only 500.jpg
  // exists, 500 is passed over and 501 returned. A stamp that does not parse starts the search at
  // 0.
  long long stamp = std::atoll(fileName_.c_str());
  for (;; ++stamp) {
    const std::string name = std::to_string(stamp);
    if (!pf::files::exists(photoDir + "/" + name + ".jpg") && !pf::files::exists(voiceDir + "/" + name + ".m4a"))
      return name;
  }
}

// ---- loading ------------------------------------------------------------------------------------

void UploadViewController::viewDidLoad() {
  NaviParentViewController::viewDidLoad();
  auto self = me();
  std::weak_ptr<UploadViewController> weak = self;
  auto shares = ShareManager::sharedShareManager();
  // Each time the screen loads, both kits sync and share exactly when their login is still valid,
  // dropping any earlier choice.
  for (int type : {kSinaKit, kTencentKit})
    if (auto kit = shares->getShareKitByType(type)) {
      const bool valid = kit->isAuthValid() == 1;
      kit->setSynchronizingEnble(valid);
      kit->setShareEnable(valid);
    }

  // The post carries 0, 0 when no location fix arrives before posting.
  latitude_ = longitude_ = 0;
  recordingVoiceView_ = RecordingVoiceView::initWithFrame({0, 0, 100, 100});
  recordingVoiceView_->setDelegate(weak);
  locationManager_ = pf::device::LocationManager::create();
  // A 500-metre distance filter; the first fix also stops the updates, see the location delegate.
  locationManager_->setDistanceFilter(500);
  locationManager_->setDelegate(weak);
  locationManager_->startUpdatingLocation();

  FileOperation::creatFolderForImage();
  // Whole seconds of the platform clock, cut down; freeTimeStamp then moves the stamp on past any
  // name already used in the picture or clip folder.
  fileName_ = std::to_string(static_cast<long long>(std::floor(pf::now())));
  // Two posts in one second must not share their files.
  fileName_ = freeTimeStamp(pf::AppHome::caches() + "/" + FileOperation::folderName(FolderTypeFotRela), pf::AppHome::caches() + "/" + FileOperation::folderName(FolderTypeAudio));

  // The controls, as the interface file lays them out.
  auto v = view();
  v->setBackgroundColor(pf::Color(0xfff2f2f2u));
  const pf::Rect b = v->bounds();
  // Centred horizontally, 12 points from the top; the photo view inside is inset by one point on
  // each side, leaving a white frame. displayPhoto resizes both.
  imageBaseView_ = pf::View::create({(b.width() - kPhotoBox) / 2, 12, kPhotoBox, kPhotoBox});
  imageBaseView_->setBackgroundColor(pf::Color::white());
  photoView_ = pf::ImageView::create(pf::Rect{1, 1, kPhotoBox - 2, kPhotoBox - 2});
  photoView_->setImage(photoImage_);
  photoView_->setClipsToBounds(true);
  imageBaseView_->addSubview(photoView_);
  v->addSubview(imageBaseView_);

  // Laid out for the keyboard-down state, directly above the share panel.
  inputBaseView_ = pf::View::create({0, b.height() - kSharePanelHeight - kInputPanelHeight, b.width(), kInputPanelHeight});
  inputBaseView_->setBackgroundColor(pf::Color(0xfff7f7f7u));
  textViewImage_ = pf::ImageView::create(pf::Rect{5, 6, b.width() - 10, 62});
  inputBaseView_->addSubview(textViewImage_);
  // The text view is 50 points narrower than the panel, leaving the right edge to the clear button
  // and the character counter.
  textView_ = UIPlaceHolderTextView::create({10, 8, b.width() - 50, 58});
  textView_->setBackgroundColor(pf::Color::clear());
  textView_->setFont(pf::Font::system(14));
  textView_->setDelegate(weak);
  inputBaseView_->addSubview(textView_);
  // Makes a custom button inside the input panel; with a null action no target is added, and the
  // record button gets its targets from preRecording instead.
  auto button = [&](const pf::Rect& frame, void (UploadViewController::*action)(), unsigned event) {
    auto btn = pf::Button::create(pf::ButtonType::Custom, frame);
    if (action)
      btn->addTarget(weak, [weak, action] { if (auto s = weak.lock()) ((*s).*action)(); }, event);
    inputBaseView_->addSubview(btn);
    return btn;
  };
  clearBtn_ = button({b.width() - 38, 10, 30, 26}, &UploadViewController::clearText, pf::ControlEvent::TouchUpInside);
  clearBtn_->setTitle("✕", pf::ControlState::Normal);
  clearBtn_->setTitleColor(pf::Color(0xff999999u), pf::ControlState::Normal);
  textCountLabel_ = pf::Label::create({b.width() - 42, 44, 34, 20});
  textCountLabel_->setFont(pf::Font::system(13));
  textCountLabel_->setTextAlignment(pf::TextAlignment::Center);
  inputBaseView_->addSubview(textCountLabel_);
  // Spans the panel below the caption; while a clip exists it is hidden and the play and delete
  // buttons take its place.
  recordBtn_ = button({5, 78, b.width() - 10, 52}, nullptr, 0);
  playBtn_ = KLPlayButton::initWithCoder({51, 79, 60, 50});
  playBtn_->setHidden(true);
  inputBaseView_->addSubview(playBtn_);
  clearVoiceBtn_ = button({122, 89, 30, 30}, &UploadViewController::removeVoice, pf::ControlEvent::TouchUpInside);
  clearVoiceBtn_->setImage(AppImages::named("zq_icon_delete_voice"), pf::ControlState::Normal);
  clearVoiceBtn_->setTitle("✕", pf::ControlState::Normal);
  clearVoiceBtn_->setTitleColor(pf::Color(0xffbf3925u), pf::ControlState::Normal);
  clearVoiceBtn_->setHidden(true);
  timeLabel_ = pf::Label::create({113, 120, 60, 16});
  timeLabel_->setHidden(true);
  inputBaseView_->addSubview(timeLabel_);
  // Shares the record button's spot and is shown only while the keyboard is up.
  dismissKeyboardBtn_ = button({5, 78, 60, 30}, &UploadViewController::dismissKeyboard, pf::ControlEvent::TouchUpInside);
  dismissKeyboardBtn_->setTitle("收起", pf::ControlState::Normal);
  dismissKeyboardBtn_->setTitleColor(kCaptionGrey, pf::ControlState::Normal);
  dismissKeyboardBtn_->setHidden(true);
  // The panels keep to the bottom when the view is fitted under the bar.
  inputBaseView_->setAutoresizingMask(pf::Autoresizing::FlexibleTopMargin);
  v->addSubview(inputBaseView_);

  // Holds a caption and the two share buttons, whose pictures updateShareBtnState sets.
  shareBaseView_ = pf::View::create({0, b.height() - kSharePanelHeight, b.width(), kSharePanelHeight});
  shareBaseView_->setBackgroundColor(pf::Color::white());
  auto shareLabel = pf::Label::create({10, 0, 80, kSharePanelHeight});
  shareLabel->setText("同步到：");
  shareLabel->setFont(pf::Font::system(14));
  shareLabel->setTextColor(kCaptionGrey);
  shareBaseView_->addSubview(shareLabel);
  // Each share button passes itself to shareBtnAction, held weakly because the closure lives on
  // that very button.
  auto shareButton = [&](double x) {
    auto btn = pf::Button::create(pf::ButtonType::Custom, {x, 10, 35, 35});
    std::weak_ptr<pf::Button> weakBtn = btn;
    btn->addTarget(weak, [weak, weakBtn] {
      auto s = weak.lock();
      auto bt = weakBtn.lock();
      if (s && bt) s->shareBtnAction(bt);
    }, pf::ControlEvent::TouchUpInside);
    shareBaseView_->addSubview(btn);
    return btn;
  };
  sinaBtn_ = shareButton(90);
  tencentBtn_ = shareButton(135);
  shareBaseView_->setAutoresizingMask(pf::Autoresizing::FlexibleTopMargin);
  v->addSubview(shareBaseView_);

  setNaviBarWithRigthtBtnTitle_LeftBtnTitle(std::string("发布"), std::string(kBackTitle));
  setTitle("上传");
  isRecording_ = false;
  generateInputUI();
  // The tags must be in place before updateShareBtnState, which finds the buttons with
  // viewWithTag.
  sinaBtn_->setTag(kSinaKit);
  tencentBtn_->setTag(kTencentKit);
  updateShareBtnState();
  preRecording();
  // Shows the full allowance for the empty caption.
  refreshCount();

  auto http = HTTPConnection::sharedInstance();
  // Drops any earlier request of this controller before asking the server whether a clip is
  // required.
  http->cancleDataRequest(self);
  http->requestData_withInfo(self, pf::Value::dict({{kRequestInfoCode, kForceRecordCode},
                                                    {kRequestInfoUrl, std::string(Command::AppServerBase) + "photos/LOGIC/message/get_force_voice.php?"}}));
  const pf::Value force = FileOperation::getUserDefaultsForKey("ForceRecord");
  // Only the stored text "1" turns the mode on; the reply to the request above is stored for later
  // screens, see requestSucces.
  isForceRecord_ = force.isText() && force.asText() == "1";
  if (isForceRecord_) forceRecordViewBegin();

  pf::NotificationCenter::shared().addObserver("SHARELOGINSUCCES", weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->shareKitLoginSuccess(n);
  });
  // The audio session stays inactive until a recording starts.
  pf::AudioSession::shared().setActive(false);
  recordBtn_->setEnabled(true);
}

void UploadViewController::viewWillAppear(bool animated) {
  NaviParentViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  std::weak_ptr<UploadViewController> weak = me();
  auto& centre = pf::NotificationCenter::shared();
  // Removed before being added, so showing the screen again does not register an observer twice.
  centre.removeObserver(weak, pf::kKeyboardWillShowNotification);
  centre.removeObserver(weak, pf::kKeyboardWillHideNotification);
  centre.removeObserver(weak, pf::kApplicationWillResignActiveNotification);
  centre.removeObserver(weak, pf::kApplicationDidBecomeActiveNotification);
  centre.addObserver(pf::kKeyboardWillShowNotification, weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->keyboardWillShow(n);
  });
  centre.addObserver(pf::kKeyboardWillHideNotification, weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->keyboardWillHide(n);
  });
  // Leaving the app ends a running recording, keeping a clip of a second or more; coming back also
  // stops playback and resets the play button.
  centre.addObserver(pf::kApplicationWillResignActiveNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->onlyStopRecording();
  });
  centre.addObserver(pf::kApplicationDidBecomeActiveNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->cancelAudioAction();
  });
  // Fits the photo box to the picture's proportions on each appearance.
  displayPhoto();
  recordBtn_->setEnabled(true);
  // Shown only on the first appearance ever, see displayUserGuideView.
  displayUserGuideView();
}

void UploadViewController::viewDidDisappear(bool animated) {
  NaviParentViewController::viewDidDisappear(animated);
  std::weak_ptr<UploadViewController> weak = me();
  auto& centre = pf::NotificationCenter::shared();
  centre.removeObserver(weak, pf::kKeyboardWillShowNotification);
  centre.removeObserver(weak, pf::kKeyboardWillHideNotification);
  centre.removeObserver(weak, pf::kApplicationWillResignActiveNotification);
  // Any clip playing stops when the screen goes away.
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  // The bar shown in viewWillAppear is hidden again.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  recordBtn_->setEnabled(true);
}

// ---- recording ----------------------------------------------------------------------------------

void UploadViewController::preRecording() {
  // Targets are removed first, so repeated calls leave one of each action.
  recordBtn_->removeTargets(weak_from_this());
  std::weak_ptr<UploadViewController> weak = me();
  // A press starts a recording; a release inside or outside the button ends it.
  recordBtn_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->longPressAction(); }, pf::ControlEvent::TouchDown);
  recordBtn_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->theTouchUpInside(); }, pf::ControlEvent::TouchUpInside);
  recordBtn_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->theTouchUpOutside(); }, pf::ControlEvent::TouchUpOutside);
  recordBtn_->setImage(AppImages::named("zq_icon_sound recording_normal.png"), pf::ControlState::Normal);
  recordBtn_->setTitle("按住说话", pf::ControlState::Normal);
  recordBtn_->setTitle("松开停止录音", pf::ControlState::Highlighted);
  recordBtn_->setHidden(false);
  recordBtn_->setEnabled(true);
}

void UploadViewController::didRecording() {
  // With no targets and disabled, the record button ignores presses until preRecording re-arms it.
  recordBtn_->removeTargets(weak_from_this());
  recordBtn_->setEnabled(false);
  recordBtn_->setImage(nullptr, pf::ControlState::Normal);
  recordBtn_->setTitle("", pf::ControlState::Normal);
  recordBtn_->setTitle("", pf::ControlState::Highlighted);
  // Without its pictures the disabled button would still hide the clip's buttons.
  recordBtn_->setHidden(true);
}

void UploadViewController::restoreRecordBtn() {
  // Lifts the one-second guard set in longPressAction.
  pressGuard_ = false;
  recordBtn_->setEnabled(true);
}

void UploadViewController::setTouchesLocked(bool locked) {
  // While recording, the caption, the navigation bar and the share panel take no touches.
  textView_->setEditable(!locked);
  if (auto nav = navigationController()) nav->navigationBar()->setUserInteractionEnabled(!locked);
  shareBaseView_->setUserInteractionEnabled(!locked);
}

void UploadViewController::longPressAction() {
  // A new press is taken no sooner than a second after the last. The button stays enabled: a
  // disabled button here would never report the release of the press it is in.
  if (pressGuard_) return;
  pressGuard_ = true;
  startRecording();
  photoView_->setClipsToBounds(false);
  const pf::Rect b = view()->bounds();
  // The overlay is centred over the area above the input panel: on a 320 by 480 view at (160, (480
  // - 198) / 2) = (160, 141).
  recordingVoiceView_->setCenter({b.width() / 2, (b.height() - kSharePanelHeight - kInputPanelHeight) / 2});
  view()->addSubview(recordingVoiceView_);
  std::weak_ptr<UploadViewController> weak = me();
  // The guard lifts after a second whether or not the press has ended.
  pf::after(1.0, [weak] { if (auto s = weak.lock()) s->restoreRecordBtn(); });
  setTouchesLocked(true);
}

void UploadViewController::startRecording() {
  // Playback stops and the session is activated even when a recording already runs; only what
  // follows is skipped.
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  pf::AudioSession::shared().setActive(true);
  if (isRecording_) return;
  playBtn_->setHidden(true);
  isRecording_ = true;
  // The clip goes to voicePath(), named after fileName_.
  initRecorder();
  // Added once per controller and kept for the destructor to remove.
  if (interruptionListener_ == 0) {
    // A call or an alarm takes the microphone: the recording ends as at a release.
    std::weak_ptr<UploadViewController> self = me();
    interruptionListener_ = pf::AudioSession::shared().addInterruptionListener([self](pf::AudioSession::Interruption what) {
      // Only the beginning of an interruption matters; its end needs nothing.
      if (what == pf::AudioSession::Interruption::Ended) return;
      auto s = self.lock();
      if (!s || !s->isRecording_) return;
      pf::AudioSession::shared().setActive(false);
      s->cancelAudioAction();
    });
  }
  std::weak_ptr<UploadViewController> weak = me();
  // Runs on a later turn of the run loop, after this press has been handled.
  pf::after(0, [weak] { if (auto s = weak.lock()) s->doRecord(); });
  // Twenty meter readings a second, each feeding the overlay and checking the length limit.
  meterTimer_ = pf::Timer::schedule(0.05, true, [weak](pf::Timer&) {
    if (auto s = weak.lock()) s->setVoiceVolume();
  });
}

void UploadViewController::initRecorder() {
  // An existing recorder is reused. When creation fails recorder_ stays null: doRecord and
  // setVoiceVolume then do nothing, and stopRecording reads a length of 0 and reports the clip as
  // too short.
  if (recorder_) return;
  FileOperation::creatFolderForImage();
  std::string error;
  recorder_ = pf::AudioRecorder::create(voicePath(), pf::AudioRecorderSettings{}, &error);
  if (!recorder_) return;
  recorder_->setDelegate(std::weak_ptr<pf::AudioRecorderDelegate>(me()));
  recorder_->setMeteringEnabled(true);
  // On 7.0 and later recording starts at once; earlier systems start in doRecord.
  if (systemAtLeast7()) recorder_->record();
  else recorder_->prepareToRecord();
}

void UploadViewController::doRecord() {
  if (recorder_ && isRecording_) recorder_->record();
}

void UploadViewController::setVoiceVolume() {
  if (!recorder_) return;
  // Meters must be refreshed before the power is read.
  recorder_->updateMeters();
  const double time = recorder_->currentTime();
  recordingVoiceView_->setVocieVolume_CurrentTime(recorder_->averagePowerForChannel(0), time);
  // At the limit the recording ends by itself, as at a release.
  if (time >= kMaxRecordSeconds) stopRecording();
}

void UploadViewController::theTouchUpInside() {
  std::weak_ptr<UploadViewController> weak = me();
  // The recorder keeps running 0.2 s after the release, so that much more ends up in the clip.
  pf::after(0.2, [weak] { if (auto s = weak.lock()) s->stopRecording(); });
}

void UploadViewController::theTouchUpOutside() { theTouchUpInside(); }

void UploadViewController::stopRecording() {
  // The lock and the overlay are undone even when no recording runs, so a second stop is harmless.
  setTouchesLocked(false);
  if (recordingVoiceView_->superview()) {
    recordingVoiceView_->stopAnimation();
    // Power 0 gives level (0 + 2) / 10 = 0.2, cut to 0, so the last level picture is set as the
    // overlay leaves; removal readies it for its next showing.
    recordingVoiceView_->setVocieVolume_CurrentTime(0, 0);
    recordingVoiceView_->removeFromSuperview();
  }
  if (!isRecording_) return;
  isRecording_ = false;
  // Whole seconds, cut down: 1.9 s counts as 1, 0.8 s as 0.
  duration_ = recorder_ ? static_cast<int>(std::floor(recorder_->currentTime())) : 0;
  // A too-short recording leaves the record button armed, so the next press records to the same
  // path.
  if (duration_ < 1) {
    showError("录音时间太短");
  } else {
    clearVoiceBtn_->setHidden(false);
    playBtn_->setHidden(false);
    // The audio id goes in before the title, as the play button needs: setting the title re-syncs
    // it with the player.
    playBtn_->setAudioID(fileName_ + ".m4a");
    playBtn_->setTitle_forState(std::to_string(duration_), pf::ControlState::Normal);
    didRecording();
    if (isForceRecord_) forceRecordViewFinish();
  }
  // The length was read above, before the recorder stops; the recorder is then dropped so the next
  // recording makes a new one.
  if (recorder_) recorder_->stop();
  recorder_.reset();
  if (meterTimer_) meterTimer_->invalidate();
  meterTimer_.reset();
}

void UploadViewController::audioRecorderDidFinishRecording(pf::AudioRecorder& recorder, bool) {
  // On 7.0 and later a missing file or one under kMinClipBytes counts as failed; the alert's
  // button removes the clip.
  if (systemAtLeast7()) {
    auto size = pf::files::stamp(recorder.path());
    if (!size || size->size < kMinClipBytes) {
      failAlert_ = pf::AlertView::create("录音失败", "录音时间太短，或者您关闭了麦克风", std::weak_ptr<pf::AlertViewDelegate>(me()), "确 定");
      failAlert_->show();
    }
  }
  pf::AudioSession::shared().setActive(false);
}

void UploadViewController::audioRecorderEncodeErrorDidOccur(pf::AudioRecorder&, const std::string&) {
  // An encoding error ends the recording as a release would.
  pf::AudioSession::shared().setActive(false);
  cancelAudioAction();
}

void UploadViewController::onlyStopRecording() {
  // Keeps a clip of at least a second; unlike cancelAudioAction it leaves playback alone.
  pf::AudioSession::shared().setActive(false);
  stopRecording();
}

void UploadViewController::cancelAudioAction() {
  // Stops playback and resets the play button before ending any recording; a clip of a second or
  // more is still kept.
  VoicePlayer::instance()->stopPlaying();
  playBtn_->cleanBtn();
  stopRecording();
}

// The .m4a stays on disk; a duration_ of 0 keeps it out of the next post.
void UploadViewController::removeVoice() {
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  playBtn_->setHidden(true);
  clearVoiceBtn_->setHidden(true);
  timeLabel_->setHidden(true);
  duration_ = 0;
  preRecording();
  // In the required-clip mode the caption and the post button are locked again.
  if (isForceRecord_) forceRecordViewRestart();
}

void UploadViewController::alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) {
  // Any button of the failure alert removes the clip.
  if (failAlert_.get() == &alert) {
    failAlert_.reset();
    removeVoice();
    return;
  }
  if (backAlert_.get() == &alert) {
    backAlert_.reset();
    // Index 1 is the confirm button after cancel: the edited post is left unsaved.
    if (index == 1)
      if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  }
}

// ---- required clip ------------------------------------------------------------------------------

void UploadViewController::setCaptionControlsHidden(bool hidden) {
  textViewImage_->setHidden(hidden);
  textView_->setHidden(hidden);
  clearBtn_->setHidden(hidden);
  textCountLabel_->setHidden(hidden);
}

// centred moves the clip controls to the middle of the view for the required-clip mode; otherwise
// they return to their viewDidLoad x positions. The delete button moves by the record button's
// shift less 5; the record button is always 10 points narrower than the view, so its shift is 0
// and each centring moves the delete button 5 points left, 122 becoming 117.
void UploadViewController::layoutForce(bool centred) {
  const double w = view()->bounds().width();
  auto centreX = [w](const std::shared_ptr<pf::View>& v) {
    pf::Rect f = v->frame();
    return (w - f.width()) / 2;
  };
  auto moveTo = [](const std::shared_ptr<pf::View>& v, double x) {
    pf::Rect f = v->frame();
    v->setFrame({x, f.y(), f.width(), f.height()});
  };
  if (centred) {
    const double shift = centreX(recordBtn_) - recordBtn_->frame().x();
    moveTo(clearVoiceBtn_, clearVoiceBtn_->frame().x() + shift - 5);
    moveTo(recordBtn_, centreX(recordBtn_));
    // On a 320-point view the 60-point play button goes to x = (320 - 60) / 2 = 130.
    moveTo(playBtn_, centreX(playBtn_));
    moveTo(timeLabel_, centreX(timeLabel_));
    moveTo(dismissKeyboardBtn_, centreX(dismissKeyboardBtn_));
  } else {
    moveTo(recordBtn_, 5);
    moveTo(playBtn_, 51);
    moveTo(clearVoiceBtn_, 122);
    moveTo(timeLabel_, 113);
    moveTo(dismissKeyboardBtn_, 5);
  }
}

void UploadViewController::forceRecordViewBegin() {
  setCaptionControlsHidden(true);
  // The post button stays off until a clip is recorded.
  if (auto post = rightButton()) post->setEnabled(false);
  layoutForce(true);
}

void UploadViewController::forceRecordViewFinish() {
  std::weak_ptr<UploadViewController> weak = me();
  // Slides the controls back over 0.5 s; caption and post button return only if a clip of at least
  // a second still exists when the slide ends.
  pf::Animation::animate(0.5, 0, 0, [weak] { if (auto s = weak.lock()) s->layoutForce(false); },
                         [weak](bool) {
                           auto s = weak.lock();
                           if (!s || s->duration_ < 1) return;
                           s->setCaptionControlsHidden(false);
                           if (auto post = s->rightButton()) post->setEnabled(true);
                         });
}

void UploadViewController::forceRecordViewRestart() {
  setCaptionControlsHidden(true);
  if (auto post = rightButton()) post->setEnabled(false);
  std::weak_ptr<UploadViewController> weak = me();
  // No completion: caption and post stay locked until forceRecordViewFinish.
  pf::Animation::animate(0.5, 0, 0, [weak] { if (auto s = weak.lock()) s->layoutForce(true); }, nullptr);
}

void UploadViewController::requestSucces(RequestInfo info) {
  // Replies to other requests, such as the share credit ones, are ignored.
  if (info.get(kRequestInfoCode).asText() != kForceRecordCode) return;
  const auto reply = ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::Strict);
  // Only a successful reply whose object is a dictionary holding "force" is stored.
  if (!reply.succeeded() || !reply.object().isDict() || !reply.object().has("force")) return;
  // Takes effect from the next post screen on.
  FileOperation::setUserDefaults_forKey(pf::Value(reply.object().get("force").asText()), "ForceRecord");
}

// A failed request leaves the stored setting as it was.
void UploadViewController::requestWrong(RequestInfo) {}

// ---- posting ------------------------------------------------------------------------------------

void UploadViewController::leftBarButtonAction() {
  // With no clip on show and an empty caption there is nothing to lose, so the screen pops at
  // once.
  if (playBtn_->isHidden() && textView_->text().empty()) {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    return;
  }
  // The answer arrives in alertView_clickedButtonAtIndex.
  backAlert_ = pf::AlertView::create("", "返回将要丢失正在编辑的内容", std::weak_ptr<pf::AlertViewDelegate>(me()), "取消", {"确认"});
  backAlert_->show();
}

void UploadViewController::rightBarButtonAction() { sendAction(); }

bool UploadViewController::sendAction() {
  // Length in UTF-16 units, as refreshCount counts it; a caption over kMaxCaption is refused and
  // the screen stays.
  if (pf::utf16Length(textView_->text()) > static_cast<std::size_t>(kMaxCaption)) {
    showError("文字太长，请保持在30字以内");
    return false;
  }
  return uploadImage();
}

std::string UploadViewController::compressedDataFromImage(const std::shared_ptr<const pf::Image>& image) {
  return IF::compressedDataFromImage(image);
}

bool UploadViewController::uploadImage() {
  // Ends caption editing first.
  textView_->resignFirstResponder();
  auto session = LoginManage::instance();
  // A logged-out user is sent to log in; nothing is saved and the screen stays for another try.
  if (!session->isLogin()) {
    session->loginAction(me());
    return false;
  }
  if (!photoImage_) return false;
  // A camera picture is also written upright to the photo album when the stored image setting is
  // on; gallery pictures are not written back.
  if (!isSourceFromGallery_ && FileOperation::getDefaultImageStore())
    pf::PhotoAlbum::shared().writeImage(photoImage_->upright(), nullptr);

  FileOperation::creatFolderForImage();
  const std::string photoDir = pf::AppHome::caches() + "/" + FileOperation::folderName(FolderTypeFotRela);
  const std::string voiceDir = pf::AppHome::caches() + "/" + FileOperation::folderName(FolderTypeAudio);
  // Another post of this second may have taken the name meanwhile: the clip moves along.
  if (pf::files::exists(photoDir + "/" + fileName_ + ".jpg")) {
    const std::string oldVoice = voicePath();
    const std::string stamp = freeTimeStamp(photoDir, voiceDir);
    // The clip is renamed only when one was recorded; the stamp changes in either case, and the
    // play button's audio id follows it.
    if (duration_ > 0 && std::rename(oldVoice.c_str(), (voiceDir + "/" + stamp + ".m4a").c_str()) != 0) {
      showError(kVoiceSaveFailed);
      return false;
    }
    fileName_ = stamp;
    playBtn_->setAudioID(fileName_ + ".m4a");
  }
  // A post queued with a clip it cannot find would fail at every send.
  if (duration_ > 0 && !pf::files::exists(voicePath())) {
    showError(kVoiceSaveFailed);
    return false;
  }
  // These bytes are both written to disk and decoded below for sharing, so the shared picture is
  // the saved one.
  const std::string data = compressedDataFromImage(photoImage_);
  const std::string photoPath = FileOperation::getImagePath_folderType(fileName_ + ".jpg", FolderTypeFotRela);
  // An empty compression result, an empty path or a failed write all end the post here.
  if (data.empty() || photoPath.empty() || !pf::files::writeAtomic(photoPath, data).ok()) {
    showError("图片保存失败");
    return false;
  }

  const std::string message = textView_->text();
  // The keys are those of PhotoUploadKeys; coordinates go through floatNumber so they are stored
  // as their short decimals.
  pf::Value post = pf::Value::dict({{PhotoUploadKeys::kTimeStamp, fileName_},
                                    {PhotoUploadKeys::kVoiceDuration, static_cast<std::int64_t>(duration_)},
                                    {PhotoUploadKeys::kMessage, message},
                                    {PhotoUploadKeys::kLatitude, floatNumber(latitude_)},
                                    {PhotoUploadKeys::kLongitude, floatNumber(longitude_)},
                                    // YES for a camera picture: the key says the opposite of its name.
                                    {PhotoUploadKeys::kFromGallery, !isSourceFromGallery_},
                                    {PhotoUploadKeys::kPhotoPath, photoPath}});
  // Added only for a clip, so a post without one has no kVoicePath key.
  if (duration_ > 0) post.set(PhotoUploadKeys::kVoicePath, voicePath());
  // A copy kept for lastPost().
  lastPost_ = std::make_shared<pf::Value>(post);

  // Taken before the screen is dismissed below.
  auto nav = navigationController();
  // The main controller receives the record to queue and send.
  if (auto app = KalimoraAppDelegate::appDelegate())
    if (auto main = app->mainController()) main->beginUpload(post);

  // The shared text is the caption, a space, the sentence and the link; with an empty caption it
  // starts with the space.
  shareWithText_AndPicture(message + " " + kShareSentence + kShortLink, pf::Image::decode(data));
  auto logger = LoggerManager::sharedLoggerManager();
  logger->qtnLogEvent_Label(isSourceFromGallery_ ? "Action_FromGallery" : "Action_FromCapture", "");
  const bool clip = duration_ > 0, text = !message.empty();
  // One label per case: clip and text, clip only, text only, neither.
  logger->qtnLogEvent_Label("Action_RecordText",
                            clip ? (text ? "Label_RecordText" : "Label_Record") : (text ? "Label_Text" : "Label_Null"));

  if (nav) {
    nav->setNavigationBarHidden(true, false);
    // Closes the camera that presented this navigation stack; when the stack has no presenter
    // nothing is dismissed.
    if (auto presenter = nav->presentingViewController()) presenter->dismissViewControllerAnimated(true);
  }
  return true;
}

// ---- sharing ------------------------------------------------------------------------------------

void UploadViewController::updateShareBtnState() {
  auto shares = ShareManager::sharedShareManager();
  // Every kit type is tried, but only those with a tagged button change anything. The picture name
  // carries the type: kit 11 switched on gets "zq_icon_share_11", off "zq_icon_unshare_11".
  for (int type : shares->shareKitKeysArray()) {
    auto tagged = std::dynamic_pointer_cast<pf::Button>(view()->viewWithTag(type));
    if (!tagged) continue;
    auto kit = shares->getShareKitByType(type);
    const bool on = kit && kit->isAuthValid() == 1 && kit->synchronizingEnble();
    char name[32];
    std::snprintf(name, sizeof name, on ? "zq_icon_share_%d" : "zq_icon_unshare_%d", type);
    tagged->setImage(AppImages::named(name), pf::ControlState::Normal);
  }
}

void UploadViewController::shareBtnAction(const std::shared_ptr<pf::Button>& sender) {
  // Stops any playback or recording first.
  cancelAudioAction();
  auto kit = ShareManager::sharedShareManager()->getShareKitByType(sender->tag());
  if (!kit) return;
  // One tap turns sync off, turns it on when the login is valid, or else starts a login.
  if (kit->synchronizingEnble()) {
    kit->setSynchronizingEnble(false);
  } else if (kit->isAuthValid() == 1) {
    kit->setSynchronizingEnble(true);
  } else {
    // Only the kTencentKit kit reports through loginSuccess and loginFailure; the other kit's
    // login comes back as the SHARELOGINSUCCES notification.
    if (sender->tag() == kTencentKit) kit->setDelegate(std::weak_ptr<ShareKitDelegate>(me()));
    kit->loginAction(me());
  }
  updateShareBtnState();
}

void UploadViewController::shareKitLoginSuccess(const pf::Notification& n) {
  // Only a notification whose type is "sina" is handled; it reloads the kit's stored data and
  // turns its sync on.
  if (!n.userInfo.isDict() || n.userInfo.get("type").asText() != "sina") return;
  if (auto kit = ShareManager::sharedShareManager()->getShareKitByType(kSinaKit)) {
    kit->getStoreData();
    kit->setSynchronizingEnble(true);
  }
  updateShareBtnState();
}

void UploadViewController::loginSuccess(int type) {
  auto kit = ShareManager::sharedShareManager()->getShareKitByType(kTencentKit);
  // Sharing and sync are switched on only for a successful kTencentKit login; the delegate set in
  // shareBtnAction is released either way.
  if (type == kTencentKit && kit) {
    kit->setShareEnable(true);
    kit->setSynchronizingEnble(true);
  }
  if (kit) kit->setDelegate({});
  updateShareBtnState();
}

void UploadViewController::loginFailure(int type) {
  auto kit = ShareManager::sharedShareManager()->getShareKitByType(kTencentKit);
  if (type == kTencentKit && kit) {
    // A failed login turns both off, so the button shows the off picture.
    kit->setShareEnable(false);
    kit->setSynchronizingEnble(false);
  }
  if (kit) kit->setDelegate({});
  updateShareBtnState();
}

void UploadViewController::shareWithText_AndPicture(const std::string& text,
                                                    const std::shared_ptr<const pf::Image>& picture) {
  auto shares = ShareManager::sharedShareManager();
  // Empty when no one is logged in.
  const std::string uid = LoginManage::instance()->uid().value_or("");
  // Reports a share to the server; the request carries no code, so requestSucces ignores its
  // reply.
  auto credit = [&](const std::string& channel) {
    HTTPConnection::sharedInstance()->requestData_withInfo(
        me(), pf::Value::dict({{kRequestInfoUrl, Command::uploadSyncLogWithUid_channel(uid, channel)}}));
  };
  // A kit is used only while its sync is on; with a lapsed login nothing is shared and a login is
  // started instead.
  if (auto sina = shares->getShareKitByType(kSinaKit); sina && sina->synchronizingEnble()) {
    if (sina->isAuthValid() == 1) {
      shares->setManagerType(1);
      sina->shareWithText_AndPicture(text, picture);
      LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_Sync", "Label_Sina");
      credit("Sina");
    } else {
      LoginManage::instance()->loginAction_withType(me(), "sina");
    }
  }
  // As above, with the kit's own login and this controller as its delegate.
  if (auto tencent = shares->getShareKitByType(kTencentKit); tencent && tencent->synchronizingEnble()) {
    if (tencent->isAuthValid() != 1) {
      tencent->setDelegate(std::weak_ptr<ShareKitDelegate>(me()));
      tencent->loginAction(me());
    } else {
      shares->setManagerType(1);
      tencent->shareWithText_AndPicture(text, picture);
      LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_Sync", "Label_Tencent");
      credit("TCWB");
    }
  }
}

// ---- caption, keyboard, looks -------------------------------------------------------------------

void UploadViewController::refreshCount() {
  const auto length = static_cast<long>(pf::utf16Length(textView_->text()));
  char text[32];
  // Shows what is left, in grey; past the limit it shows the overrun in red with a minus, so 3
  // units over reads "-3".
  if (length <= kMaxCaption) {
    std::snprintf(text, sizeof text, "%ld", kMaxCaption - length);
    textCountLabel_->setTextColor(kCaptionGrey);
  } else {
    std::snprintf(text, sizeof text, "-%ld", length - kMaxCaption);
    textCountLabel_->setTextColor(pf::Color::red());
  }
  textCountLabel_->setText(text);
}

void UploadViewController::textViewDidBeginEditing(pf::TextView&) {
  // Starting to type stops a playing clip and resets its button.
  if (VoicePlayer::instance()->isPlaying()) {
    VoicePlayer::instance()->stopPlaying();
    playBtn_->cleanBtn();
  }
}

void UploadViewController::textViewDidChange(pf::TextView&) { refreshCount(); }

bool UploadViewController::textView_shouldChangeTextInRange_replacementText(pf::TextView& tv, pf::TextRange,
                                                                            const std::string& text) {
  // A lone newline, the Return key, closes the keyboard instead of being typed; longer text
  // holding newlines is taken as it is.
  if (text == "\n") {
    tv.resignFirstResponder();
    return false;
  }
  return true;
}

void UploadViewController::clearText() {
  // Clearing sets the counter back to the full allowance.
  textView_->setText("");
  refreshCount();
}

void UploadViewController::dismissKeyboard() {
  if (textView_->isFirstResponder()) textView_->resignFirstResponder();
}

void UploadViewController::keyboardWillShow(const pf::Notification& n) {
  const pf::Rect end =
      pf::Keyboard::rectFromValue(n.userInfo.isDict() ? n.userInfo[pf::kKeyboardFrameEndUserInfoKey] : pf::Value());
  keyboardShown_ = true;
  const double h = view()->bounds().height();
  auto panel = inputBaseView_;
  auto dismiss = dismissKeyboardBtn_;
  // The panel's bottom meets the keyboard's top: with a 416-point view and a 216-point keyboard
  // its y is 416 - 143 - 216 = 57. The share panel stays where it is, under the keyboard.
  pf::Animation::animate(0.3, 0, 0, [panel, dismiss, h, end] {
    pf::Rect f = panel->frame();
    panel->setFrame({f.x(), h - f.height() - end.height(), f.width(), f.height()});
    dismiss->setHidden(false);
  }, nullptr);
}

void UploadViewController::keyboardWillHide(const pf::Notification&) {
  keyboardShown_ = false;
  const double h = view()->bounds().height();
  const bool shareShown = !shareBaseView_->isHidden();
  auto panel = inputBaseView_;
  auto dismiss = dismissKeyboardBtn_;
  pf::Animation::animate(0.3, 0, 0, [panel, dismiss, h, shareShown] {
    pf::Rect f = panel->frame();
    // The panel returns above the share panel, or to the very bottom when that panel is hidden.
    panel->setFrame({f.x(), h - f.height() - (shareShown ? kSharePanelHeight : 0), f.width(), f.height()});
    dismiss->setHidden(true);
  }, nullptr);
}

void UploadViewController::displayPhoto() {
  photoView_->layer().borderColor = pf::Color::white();
  photoView_->layer().borderWidth = 4;
  pf::Size size = photoImage_ ? photoImage_->size() : pf::Size{kPhotoBox, kPhotoBox};
  double w = kPhotoBox, h = kPhotoBox;
  // Keeps the picture's proportions inside the 213 box: 640 by 480 gives 213 by 159.75, 480 by 640
  // gives 159.75 by 213, and a square or a missing picture fills the box.
  if (size.width > size.height && size.width > 0) h = size.height * kPhotoBox / size.width;
  else if (size.height > 0) w = size.width * kPhotoBox / size.height;
  const double cx = view()->bounds().width() / 2;
  // Centred again horizontally, keeping its top; the photo view keeps its one-point inset.
  imageBaseView_->setFrame({cx - w / 2, imageBaseView_->frame().y(), w, h});
  photoView_->setFrame({1, 1, w - 2, h - 2});
}

void UploadViewController::generateInputUI() {
  // Cap insets keep the corners of the stretched pictures; a missing picture leaves no background.
  const pf::EdgeInsets caps{8, 7, 9, 7};
  auto stretch = [&](const char* name) {
    auto image = AppImages::named(name);
    return image ? image->withCapInsets(caps) : nullptr;
  };
  recordBtn_->setBackgroundImage(stretch("zq_big button_sound recording_normal"), pf::ControlState::Normal);
  recordBtn_->setBackgroundImage(stretch("zq_big button_sound recording_click"), pf::ControlState::Highlighted);
  recordBtn_->setTitleColor(kCaptionGrey, pf::ControlState::Normal);
  recordBtn_->setFont(pf::Font::system(15));
  textViewImage_->setImage(stretch("zq_bg_input"));
  textView_->setPlaceholder("");
  textView_->setTextColor(kCaptionGrey);
}

void UploadViewController::displayUserGuideView() {
  // Any stored value, of whatever kind, means the guide was shown before.
  if (!FileOperation::getUserDefaultsForKey("isFirstUpload").isNull()) return;
  pf::Rect b = view()->bounds();
  // Covers the view except the bottom 64 points, with its picture at the bottom; a tap removes it.
  auto guide = UserGuideView::initWithFrame({0, 0, b.width(), b.height() - 64});
  guide->setContentMode(pf::ViewContentMode::Bottom);
  guide->setImage(AppImages::named("zq_zq_tishi"));
  view()->addSubview(guide);
  FileOperation::setUserDefaults_forKey(pf::Value(true), "isFirstUpload");
}

void UploadViewController::locationManager_didUpdateToLocation_fromLocation(
    pf::device::LocationManager& manager, const pf::device::Location& now, const std::optional<pf::device::Location>&) {
  // Stored as floats; floatNumber turns them into short decimals at posting.
  latitude_ = static_cast<float>(now.coordinate.latitude);
  longitude_ = static_cast<float>(now.coordinate.longitude);
  // Updates stop after the first fix, so a post carries the first place reported while the screen
  // was open.
  manager.stopUpdatingLocation();
}

void UploadViewController::locationManager_didFailWithError(pf::device::LocationManager& manager, const pf::Error&) {
  // On failure updates stop and the post keeps 0, 0.
  manager.stopUpdatingLocation();
}
