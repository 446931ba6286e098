// UploadViewController: the post screen the camera pushes for a new post. The user types a
// caption of at most 30 characters (UTF-16 units), may hold the record button for a voice clip
// of 1 to 120 seconds and play it back, switches sync-sharing, and posts: the picture and clip
// are written into the caches, the post record (PhotoUploadInfo) goes to
// MainControl::beginUpload, and the camera closes. When the server requires a clip
// ("ForceRecord" "1", read at load), posting waits for one.
//
// Main thread only. The recording's samples follow the platform clock (pf::AudioRecorder).
#pragma once

#include <memory>
#include <string>

#include "ShareKit/ShareKitInterface.h"
#include "camera/PhotoUploadInfo.h"
#include "net/RequestCallback.h"
#include "platform/device/location.h"
#include "platform/media/audio_recorder.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_view.h"
#include "app/NaviParentViewController.h"

namespace pf {
class Image;
class Timer;
struct Notification;
}  // namespace pf
class KLPlayButton;
class RecordingVoiceView;
class UIPlaceHolderTextView;

// The first-upload guide: a picture over the screen that a tap removes.
class UserGuideView : public pf::ImageView {
 public:
  static std::shared_ptr<UserGuideView> initWithFrame(const pf::Rect& frame);
  void tapAction();
  // Adds the guide to `target` when it is a view; nothing otherwise.
  void addUserGuideViewOn(const std::shared_ptr<pf::Responder>& target);

 protected:
  explicit UserGuideView(const pf::Rect& frame) : pf::ImageView(frame) {}
};

class UploadViewController : public NaviParentViewController,
                             public RequestCallback,
                             public pf::AudioRecorderDelegate,
                             public pf::TextViewDelegate,
                             public pf::device::LocationManagerDelegate,
                             public pf::AlertViewDelegate,
                             public ShareKitDelegate {
 public:
  static constexpr int kMaxCaption = 30;
  static constexpr double kMaxRecordSeconds = 120;
  // A finished clip smaller than this is taken for a muted microphone (checked on systems 7.0
  // and later, as the phone did).
  static constexpr long kMinClipBytes = 16397;
  static constexpr char kForceRecordCode[] = "ForceRecordRequest";
  // Shown when the clip cannot be kept under the post's name: nothing is posted.
  static constexpr char kVoiceSaveFailed[] = "录音保存失败";

  static std::shared_ptr<UploadViewController> initWithNibName_bundle_image_isFromGallery(
      const std::string& nib, const std::string& bundle, std::shared_ptr<pf::Image> image, bool fromGallery);
  static std::shared_ptr<UploadViewController> initWithImage_fromGallery(std::shared_ptr<pf::Image> image,
                                                                         bool fromGallery);
  ~UploadViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // Recording.
  void longPressAction();
  void theTouchUpInside();
  void theTouchUpOutside();
  void startRecording();
  void initRecorder();
  void doRecord();
  void setVoiceVolume();
  void stopRecording();
  void onlyStopRecording();
  void cancelAudioAction();
  void removeVoice();
  void preRecording();
  void didRecording();
  void restoreRecordBtn();
  void forceRecordViewBegin();
  void forceRecordViewFinish();
  void forceRecordViewRestart();

  // Bar buttons: back and post.
  void leftBarButtonAction() override;
  void rightBarButtonAction() override;
  // Posts; false when nothing was handed on (caption too long, not signed in, no picture, the
  // picture could not be stored).
  bool uploadImage();
  // The post button's action (kept for the camera's callers).
  bool sendAction();
  static std::string compressedDataFromImage(const std::shared_ptr<const pf::Image>& image);
  void shareBtnAction(const std::shared_ptr<pf::Button>& sender);
  void updateShareBtnState();
  void shareWithText_AndPicture(const std::string& text, const std::shared_ptr<const pf::Image>& picture);
  void displayPhoto();
  void generateInputUI();
  void dismissKeyboard();
  void clearText();
  void displayUserGuideView();
  void refreshCount();

  // Fields.
  const std::string& fileName() const { return fileName_; }
  int duration() const { return duration_; }
  bool isRecording() const { return isRecording_; }
  bool isForceRecord() const { return isForceRecord_; }
  float latitude() const { return latitude_; }
  float longitude() const { return longitude_; }
  const std::shared_ptr<pf::AudioRecorder>& recorder() const { return recorder_; }
  // The clip file of this post (fileName + ".m4a" in the clip cache).
  std::string voicePath() const;

  const std::shared_ptr<pf::ImageView>& photoView() const { return photoView_; }
  const std::shared_ptr<pf::View>& imageBaseView() const { return imageBaseView_; }
  const std::shared_ptr<pf::View>& inputBaseView() const { return inputBaseView_; }
  const std::shared_ptr<UIPlaceHolderTextView>& textView() const { return textView_; }
  const std::shared_ptr<pf::ImageView>& textViewImage() const { return textViewImage_; }
  const std::shared_ptr<pf::Button>& clearBtn() const { return clearBtn_; }
  const std::shared_ptr<pf::Label>& textCountLabel() const { return textCountLabel_; }
  const std::shared_ptr<pf::Button>& recordBtn() const { return recordBtn_; }
  const std::shared_ptr<KLPlayButton>& playBtn() const { return playBtn_; }
  const std::shared_ptr<pf::Button>& clearVoiceBtn() const { return clearVoiceBtn_; }
  const std::shared_ptr<pf::Label>& timeLabel() const { return timeLabel_; }
  const std::shared_ptr<pf::Button>& dismissKeyboardBtn() const { return dismissKeyboardBtn_; }
  const std::shared_ptr<pf::View>& shareBaseView() const { return shareBaseView_; }
  const std::shared_ptr<pf::Button>& sinaBtn() const { return sinaBtn_; }
  const std::shared_ptr<pf::Button>& tencentBtn() const { return tencentBtn_; }
  const std::shared_ptr<RecordingVoiceView>& recordingVoiceView() const { return recordingVoiceView_; }
  // The post button (the bar's right button).
  std::shared_ptr<pf::Button> sendButton() const { return rightButton(); }
  // The record last handed on (null before).
  const PhotoUploadInfo& lastPost() const;

  // Callbacks.
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;
  void audioRecorderDidFinishRecording(pf::AudioRecorder& recorder, bool successfully) override;
  void audioRecorderEncodeErrorDidOccur(pf::AudioRecorder& recorder, const std::string& error) override;
  void textViewDidBeginEditing(pf::TextView& tv) override;
  void textViewDidChange(pf::TextView& tv) override;
  bool textView_shouldChangeTextInRange_replacementText(pf::TextView& tv, pf::TextRange range,
                                                        const std::string& text) override;
  void locationManager_didUpdateToLocation_fromLocation(pf::device::LocationManager& manager,
                                                        const pf::device::Location& now,
                                                        const std::optional<pf::device::Location>& before) override;
  void locationManager_didFailWithError(pf::device::LocationManager& manager, const pf::Error& error) override;
  void alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) override;
  void loginSuccess(int type) override;
  void loginFailure(int type) override;

 protected:
  UploadViewController(std::shared_ptr<pf::Image> image, bool fromGallery);

 private:
  std::shared_ptr<UploadViewController> me();
  void setTouchesLocked(bool locked);
  void keyboardWillShow(const pf::Notification& n);
  void keyboardWillHide(const pf::Notification& n);
  void shareKitLoginSuccess(const pf::Notification& n);
  void layoutForce(bool centred);
  void setCaptionControlsHidden(bool hidden);
  std::string freeTimeStamp(const std::string& photoDir, const std::string& voiceDir) const;

  std::shared_ptr<pf::Image> photoImage_;
  bool isSourceFromGallery_;
  std::string fileName_;
  int duration_ = 0;
  bool isRecording_ = false;
  bool isForceRecord_ = false;
  float latitude_ = 0, longitude_ = 0;
  std::shared_ptr<pf::AudioRecorder> recorder_;
  std::shared_ptr<pf::Timer> meterTimer_;
  int interruptionListener_ = 0;
  std::shared_ptr<pf::device::LocationManager> locationManager_;
  std::shared_ptr<pf::AlertView> backAlert_, failAlert_;

  std::shared_ptr<pf::ImageView> photoView_;
  std::shared_ptr<pf::View> imageBaseView_, inputBaseView_, shareBaseView_;
  std::shared_ptr<UIPlaceHolderTextView> textView_;
  std::shared_ptr<pf::ImageView> textViewImage_;
  std::shared_ptr<pf::Button> clearBtn_, recordBtn_, clearVoiceBtn_, dismissKeyboardBtn_, sinaBtn_, tencentBtn_;
  std::shared_ptr<pf::Label> textCountLabel_, timeLabel_;
  std::shared_ptr<KLPlayButton> playBtn_;
  std::shared_ptr<RecordingVoiceView> recordingVoiceView_;
  std::shared_ptr<PhotoUploadInfo> lastPost_;
  bool keyboardShown_ = false;
  bool pressGuard_ = false;
};
