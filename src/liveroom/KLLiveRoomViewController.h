// KLLiveRoomViewController: one anchor's live room. Two message columns polled from the app
// server: the anchor column (what the anchor says, shows and plays; chat rooms only) above the
// audience column (the audience's texts and the room's notices); a video anchor's room shows the
// live video instead of the anchor column. Opened with init(), setAnchorEntity() (at least the
// uid and nickname, and isVideoAnchor where the opener knows it), then pushed.
//
// Main thread only. Replies are parsed into rows on a background queue; the rows come back to
// the main thread in the order their replies arrived, and every change of the columns, lastids,
// mute queue and counters happens there, so no lock is held across a hop.
//
// lmids are compared, sorted and sent as 64-bit numbers. A column asks from its latest lmid once
// it holds rows and nothing in it waits (an anchor picture or clip still uploading, a member
// queued for a mute refresh); otherwise it asks with lastid -1 for the latest 30 rows and keeps
// only those it does not hold.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/CameraImageReceiver.h"
#include "camera/VoicePlayer.h"
#include "liveroom/KLInputToolBar.h"
#include "liveroom/KLVoicePlayerButton.h"
#include "liveroom/LumoraPlayer.h"
#include "model/FansEntity.h"
#include "net/RequestCallback.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/media/audio_recorder.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class GiftListEntity;
class KLLiveRoomAnchorCell;
class KLLiveRoomAudienceCell;
class LiveRoomMsgEntity;
class RecordingVoiceView;
namespace pf {
class Button;
class ImageView;
class Label;
class TapGesture;
class Timer;
struct Notification;
}  // namespace pf

// What the room tells its opener when the user leaves; every operation optional.
class KLLiveRoomViewControllerDelegate {
 public:
  virtual ~KLLiveRoomViewControllerDelegate() = default;
  virtual void refreshTable() {}
  virtual void updateOnlineStatus(const std::shared_ptr<FansEntity>& anchor) { (void)anchor; }
};

// The type of a live-room message (CommentEntity::type).
namespace LiveRoomMsgType {
inline constexpr char kAudienceText[] = "0";
inline constexpr char kAnchorText[] = "1";
inline constexpr char kNotice[] = "2";
inline constexpr char kPicture[] = "3";
inline constexpr char kVoice[] = "4";
}  // namespace LiveRoomMsgType

class KLLiveRoomViewController : public pf::ViewController,
                                 public RequestCallback,
                                 public pf::TableViewDataSource,
                                 public pf::TableViewDelegate,
                                 public pf::GestureRecognizerDelegate,
                                 public pf::ActionSheetDelegate,
                                 public pf::AlertViewDelegate,
                                 public KLInputToolBarDelegate,
                                 public VoicePlayerDelegate,
                                 public KLVoicePlayerButtonDelegate,
                                 public pf::AudioRecorderDelegate,
                                 public CameraImageReceiver,
                                 public PlayerDelegate {
 public:
  using Rows = std::vector<std::shared_ptr<LiveRoomMsgEntity>>;
  using Gifts = std::vector<std::shared_ptr<GiftListEntity>>;

  static constexpr int kPageSize = 30;
  static constexpr double kFirstPollInterval = 5.0;
  static constexpr std::size_t kColumnLimit = 100;
  static constexpr double kEnterNoticeSeconds = 1800;
  static constexpr double kBarHeight = 44;
  static constexpr double kEmojiRise = 216;
  static constexpr double kMoveDuration = 0.25;
  static constexpr std::size_t kMaxTextLength = 140;
  static constexpr double kMaxRecordSeconds = 120;
  static constexpr double kRecordMeterInterval = 0.05;
  static constexpr double kReleaseDelay = 0.2;
  static constexpr double kAutoPlayDelay = 1.0;
  // A denied microphone records silence: on 7.0 and later a clip this small is refused.
  static constexpr long kMaxSilentClipBytes = 16396;
  static constexpr std::size_t kMaxGiftsPerCall = 3;
  static constexpr double kGiftSeconds = 4.0;
  static constexpr char kGiftAnimationKey[] = "GiftAnimation";
  static constexpr int kMultiLoginAlertTag = 3159988;
  static constexpr int kAnchorTableTag = 2;
  static constexpr int kAudienceTableTag = 3;
  static constexpr char kWelcomeText[] = "欢迎进入秀场，请文明聊天\n涉嫌不文明行为，将被永久封禁账号";
  static constexpr char kBadReplyMessage[] = "服务器返回异常";
  // Request codes.
  static constexpr char kRequestAnchorData[] = "kRequestAnchorDataNotification";
  static constexpr char kPollAnchor[] = "kPollAnchorNotification";
  static constexpr char kRequestAudienceData[] = "kRequestAudienceDataNotification";
  static constexpr char kPollAudience[] = "kPollAudienceNotification";
  static constexpr char kEnter[] = "kLiveRoomEnterNotification";
  static constexpr char kVideoUrl[] = "kLiveRoomVideoUrlNotification";
  static constexpr char kForbidAdd[] = "kLiveRoomForbidAddNotification";
  static constexpr char kForbidDelete[] = "kLiveRoomForbidDeleteNotification";
  static constexpr char kAddAnchorData[] = "kAddAnchorDataNotification";
  static constexpr char kAddAudienceData[] = "kAddAudienceDataNotification";
  static constexpr char kAddImageMsg[] = "ChatRoomAddImageMsg";
  static constexpr char kAddAudioMsg[] = "ChatRoomAddAudioMsg";
  static constexpr char kUploadImage[] = "ChatRoomUploadImage";
  static constexpr char kUploadAudio[] = "ChatRoomUploadAudio";
  // Defaults of the entry notice.
  static constexpr char kLatestAnchorId[] = "kLatestAnchorId";
  static constexpr char kLastEnterLiveRoomTime[] = "kLastEnterLiveRoomTime";
  // Action sheet tags.
  enum SheetTag { kSheetAnchor = 0, kSheetHostOnAudience = 1, kSheetForbidConfirm = 2, kSheetAudience = 3 };

  static std::shared_ptr<KLLiveRoomViewController> init();
  ~KLLiveRoomViewController() override;

  // ---- Set by the opener.
  const std::shared_ptr<FansEntity>& anchorEntity() const { return anchorEntity_; }
  void setAnchorEntity(std::shared_ptr<FansEntity> anchor) { anchorEntity_ = std::move(anchor); }
  std::shared_ptr<KLLiveRoomViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLLiveRoomViewControllerDelegate> d) { delegate_ = std::move(d); }
  int flagFrom() const { return flagFrom_; }
  void setFlagFrom(int from) { flagFrom_ = from; }

  // ---- Life cycle.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- The room's kind and role. The kind is fixed when the view loads: a room opened without
  // isVideoAnchor stays a chat room whatever the server's anchor record says later.
  bool isVideoRoom() const { return isVideoRoom_; }
  bool isHostAnchor() const { return isHostAnchor_; }
  double tableViewHeight() const;

  // ---- Server traffic.
  void requestAnchorData();
  void requestAudienceData();
  void requestEnterLog();
  void requestVideoUrl();
  void pollAnchorRequest();
  void pollAudienceRequest();
  void pollAnchorAction();
  void pollAudienceAction();
  void cancelPollAnchorAction();
  void cancelPollAudienceAction();
  void cancelPollAction();
  void updatePollStatus();
  void forbidAddActionWithUid(const std::string& uid);
  void forbidDeleteActionWithUid(const std::string& uid);
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;
  void dismissMultiLoginAlert();
  void updateAnchorStatus(const pf::Value& reply);

  // ---- Merge rules (the columns are changed on the main thread only).
  // Appends each row unless its lmid is held, rows appended by this call included.
  static void insertLiveRoomMsgEntityToArray_oriArray(Rows& column, const Rows& rows);
  // Appends the rows of lmids the column does not hold, in ascending numeric lmid order, then
  // drops as many of the oldest rows as were appended once the column reaches 100; answers the
  // number of new lmids.
  static int compareMergeRows(Rows& column, const Rows& rows);
  int comparePollAnchorDataWithArray(const Rows& rows) { return compareMergeRows(arrayAnchor_, rows); }
  int comparePollAudienceDataWithArray(const Rows& rows) { return compareMergeRows(arrayAudience_, rows); }
  // Replaces the first pending anchor row that the reply brings complete; at most one a poll.
  bool replaceUploadedSuccessDataWithArray(const Rows& rows);
  // Replaces every held row of the queued members by the reply's copy; empties the queue.
  bool replaceForbidDataWithForbidList_newDat(std::vector<std::string>& forbidList, const Rows& rows);
  static std::shared_ptr<LiveRoomMsgEntity> liveRoomMsgEntityWithLmid_inArray(const std::string& lmid,
                                                                             const Rows& rows);
  // A row whose picture or clip has not arrived yet. A failed picture (lstatus 2) is final.
  static bool isPendingRow(const LiveRoomMsgEntity& row);
  // An lmid as a number; 0 for anything that is not a decimal number.
  static std::int64_t lmidNumber(const std::string& lmid);
  // Rows meet by lmid: numbers by value ("007" is 7), anything else by its text; a number never
  // meets a text. Order: texts first (by text), then numbers by value.
  static bool isNumericLmid(const std::string& lmid);
  static bool sameLmid(const std::string& a, const std::string& b);
  static bool lmidBefore(const std::string& a, const std::string& b);

  // ---- Screen.
  void refreshAnchorListCell(const Rows& rows);
  void refreshAudienceListCell(const Rows& rows);
  void refreshTableStatus();
  void updateTableViewFrameInKeyboardShowedStatus(double keyboardHeight);
  void updateTableViewFrameInEmojiShowedStatus();
  void updateTableViewFrameInNormalStatus();
  void tapGestureDeal();
  void backPush();
  void goUserInfoWithUid(const std::string& uid);
  void goImageReplyWithLmid(std::int64_t lmid);
  void anchorPortraitClick();
  void anchorClickAudiencePortrait(std::int64_t lmid);
  void audienceClickAudiencePortrait(std::int64_t lmid);
  void showForbidActionSheet();
  void markSomeBody(const std::string& nickname);
  void markAnchor();
  void initVideoViewWithUrl(const std::string& url);
  // The live video's taps: the top bar shows or hides; reload asks for the address again.
  void singleClickAction(LumoraPlayer& player) override;
  void playSuspend(LumoraPlayer& player) override;
  void initNavigationTitleViewWithTitle(const std::string& title);

  // ---- Sending and playing (the room's side of its input bar and voice bubbles).
  void toolBar_btnSubmitAction(KLInputToolBar& bar, pf::View* sender) override;
  void toolBar_btnGiftAction(KLInputToolBar& bar, pf::View* sender) override;
  void toolBar_btnCameraAction(KLInputToolBar& bar, pf::View* sender) override;
  void toolBar_btnSpeakHoldStartAction(KLInputToolBar& bar, pf::View* sender) override;
  void toolBar_btnSpeakHoldStopAction(KLInputToolBar& bar, pf::View* sender) override;
  void toolBar_btnSpeakHoldCancelAction(KLInputToolBar& bar, pf::View* sender) override;
  void toolBar_btnSpeakHoldChangeToCancelStatusAction(KLInputToolBar& bar, pf::View* sender) override;
  void toolBar_btnSpeakHoldChangeToContinueStatusAction(KLInputToolBar& bar, pf::View* sender) override;
  // The camera (confirm mode) in its own navigation controller; the picture comes back by
  // uploadImage.
  void presentCamera();

  // ---- Recording (the hold-to-speak button).
  void startRecording();
  void initRecorder();
  void doRecord();
  // The meter timer: feeds the overlay and ends the clip at 120 s.
  void setVoiceVolume();
  void stopRecording();
  // Stops any clip and recording without an upload; automatic playing stays off until the
  // screen is shown again.
  void cancelAudioAction();
  void audioRecorderDidFinishRecording(pf::AudioRecorder& recorder, bool successfully) override;
  void audioRecorderEncodeErrorDidOccur(pf::AudioRecorder& recorder, const std::string& error) override;

  // ---- Posting a picture or a clip (the host): a message record first, then the file for its lmid.
  void uploadImage(const std::shared_ptr<const pf::Image>& picture) override;
  void uploadImageInternal_withLmid(const std::shared_ptr<const pf::Image>& picture, const std::string& lmid);
  // The clip of the recording that just finished; its file name and length travel in the record.
  void uploadAudio();
  void uploadAudioInternal(const std::string& lmid, const std::string& fileName, int duration);

  // ---- Playing the anchor's clips (the audience hears unheard ones in turn).
  // Plays the clip, or stops it when it is the one playing; nothing while another plays.
  void startAndStop(const std::string& voiceId);
  void startPlaying(const std::string& voiceId);
  void stopPlaying(const std::string& voiceId);
  bool hasAudioPlayed(const std::string& voiceId) const;
  void updateAudioStatus(const std::string& voiceId);
  void playWaitingAudio();
  void playerStarted(VoicePlayer& player) override;
  void playerFinished(VoicePlayer& player) override;
  void klVoicPlayerBtn_voiceStartPlay(KLVoicePlayerButton& button, const std::string& voiceId) override;
  void klVoicPlayerBtn_voiceStopPlay(KLVoicePlayerButton& button, const std::string& voiceId) override;
  void klVoicPlayerBtn_voiceFinishedPlay(KLVoicePlayerButton& button, const std::string& voiceId) override;

  // ---- Gift animations: the first three gifts of a list, one after another.
  void showGiftAnimation(const Gifts& gifts);
  void doAnimationOnView(const std::shared_ptr<pf::ImageView>& view);
  void animationDidStop_finished(bool finished);
  // The big picture of a gift kind; "" for roses and unknown kinds (not shown).
  static std::string giftPictureName(const std::string& gtype);

  // ---- Delegates.
  int numberOfSectionsInTableView(pf::TableView& tv) override;
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void scrollViewWillBeginDragging(pf::ScrollView& sv) override;
  void scrollViewDidScroll(pf::ScrollView& sv) override;
  bool gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer& recognizer, const pf::Touch& touch) override;
  void actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) override;
  void alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) override;

  // ---- State (read by tests and the tour).
  const Rows& arrayAnchor() const { return arrayAnchor_; }
  const Rows& arrayAudience() const { return arrayAudience_; }
  const std::vector<std::string>& arrayForbid() const { return arrayForbid_; }
  std::int64_t flagOffsetAnchor() const { return flagOffsetAnchor_; }
  std::int64_t flagOffsetAudience() const { return flagOffsetAudience_; }
  double timerDuration() const { return timerDuration_; }
  bool isSubmiting() const { return isSubmiting_; }
  bool shouldPollAnchor() const { return shouldPollAnchor_; }
  bool shouldPollAudience() const { return shouldPollAudience_; }
  int newMsgCount() const { return newMsgCount_; }
  std::int64_t lmidSelected() const { return lmidSelected_; }
  const std::string& videoUrl() const { return videoUrl_; }
  const std::string& currentAudienceCount() const { return currentAudienceCount_; }
  const std::string& allAudienceCount() const { return allAudienceCount_; }
  const std::vector<std::string>& audioPlayedArray() const { return audioPlayedArray_; }
  const std::vector<std::string>& audioWaitingPlayArray() const { return audioWaitingPlayArray_; }
  std::size_t currWaitingPlayAudioIndex() const { return currWaitingPlayAudioIndex_; }
  const std::string& currAutoPlayingVoiceId() const { return currAutoPlayingVoiceId_; }
  bool isAutoPlaying() const { return isAutoPlaying_; }
  bool isStopPlaying() const { return stopPlaying_; }
  bool isRecording() const { return isRecording_; }
  int duration() const { return duration_; }
  const std::string& fileName() const { return fileName_; }
  const std::shared_ptr<RecordingVoiceView>& recordingVoiceView() const { return recordingVoiceView_; }
  const std::vector<std::shared_ptr<pf::ImageView>>& giftImgViewArray() const { return giftImgViewArray_; }
  bool shouldScrollToBottom() const { return shouldScrollToBottom_; }
  bool isPollingAnchor() const { return timerPollAnchor_ != nullptr; }
  bool isPollingAudience() const { return timerPollAudience_ != nullptr; }
  // The interval the running audience timer was made with (0 when none runs).
  double audiencePollInterval() const;
  // The monotonic time of the polls' next tick, the later timer's (0 when none runs).
  double nextPollTime() const;

  // ---- Views.
  const std::shared_ptr<pf::TableView>& tableViewAnchor() const { return tableViewAnchor_; }
  const std::shared_ptr<pf::TableView>& tableViewAudience() const { return tableViewAudience_; }
  const std::shared_ptr<pf::ImageView>& ivAnchorBackground() const { return ivAnchorBackground_; }
  const std::shared_ptr<pf::ImageView>& ivAudienceBackground() const { return ivAudienceBackground_; }
  const std::shared_ptr<KLInputToolBar>& inputToolBar() const { return inputToolBar_; }
  const std::shared_ptr<pf::Label>& defaultTipLabel() const { return defaultTipLabel_; }
  const std::shared_ptr<pf::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }
  // The view over a video room's top, or null.
  const std::shared_ptr<pf::View>& videoAnchorTopBar() const { return videoAnchorTopBar_; }
  void setVideoAnchorTopBar(std::shared_ptr<pf::View> bar) { videoAnchorTopBar_ = std::move(bar); }
  const std::shared_ptr<pf::Label>& videoAnchorTitleLabel() const { return videoAnchorTitleLabel_; }

 protected:
  KLLiveRoomViewController();

 private:
  struct Parsed;
  std::shared_ptr<KLLiveRoomViewController> selfRoom();
  std::string ownUid() const;
  bool isHost() const;
  // Request plumbing.
  void send(const char* code, const std::string& url);
  void send(const char* code, const std::string& url, pf::Value extra);
  std::string anchorListUrl() const;
  std::string audienceListUrl() const;
  // Parse off the main thread; `apply` runs on the main thread in the order of the replies.
  void parseInBackground(const pf::Value& reply, std::function<void(Parsed&)> parse,
                         std::function<void(KLLiveRoomViewController&, Parsed&)> apply);
  void drainParsed();
  void handleReply(const std::string& code, const pf::Value& reply, const RequestInfo& info);
  void mergeFirstAnchorPage(Parsed& p);
  void mergeFirstAudiencePage(Parsed& p);
  void mergeAnchorPoll(Parsed& p);
  void mergeAudiencePoll(Parsed& p);
  void mergeOwnAnchorRow(Parsed& p);
  void mergeOwnAudienceRow(Parsed& p);
  void muteChanged();
  void updateLastIds();
  void showMultiLoginAlert();
  void releaseSubmit(const std::string& code);
  // Screen plumbing.
  void buildBackgrounds();
  void initTableViewAnchorWithFrame(pf::Rect frame);
  void initTableViewAudienceWithFrame(pf::Rect frame);
  void initTipsView();
  void initInputToolBar();
  void initTapGesture();
  void initBackButton();
  void initVideoAnchorTopBar();
  void addNotification();
  void removeNotification();
  void keyboardWillShow(const pf::Notification& n);
  void keyboardWillHide();
  void startAnimationWithView(const std::shared_ptr<pf::View>& view, pf::Rect frame);
  void refreshAnchorCell(KLLiveRoomAnchorCell& cell, const pf::IndexPath& ip);
  void refreshAudienceCell(KLLiveRoomAudienceCell& cell, const pf::IndexPath& ip);
  void openSheet(int tag, std::vector<std::string> titles);
  std::shared_ptr<LiveRoomMsgEntity> selectedAudienceRow() const;
  void openProfileOfSelected();
  void setTitleText(const std::string& text);
  // Media plumbing.
  void initRecordingVoiceView();
  void stopRecordingQuietly(bool quiet);
  void updateVisibleVoiceButtons();
  // A delayed call that a disappearance cancels.
  void afterDelay(double seconds, void (KLLiveRoomViewController::*call)());
  void addMediaReply(const std::string& code, const RequestInfo& info, const pf::Value& body);

  std::weak_ptr<KLLiveRoomViewControllerDelegate> delegate_;
  std::shared_ptr<FansEntity> anchorEntity_ = FansEntity::create();
  int flagFrom_ = 0;
  bool isVideoRoom_ = false;
  bool isHostAnchor_ = false;

  std::int64_t flagOffsetAnchor_ = -1;
  std::int64_t flagOffsetAudience_ = -1;
  // The first anchor page is out: a poll answered before it asked the same lastid -1 and must not
  // pass for new messages (the queue of unheard clips would start at the newest).
  bool anchorPageOut_ = false;
  double timerDuration_ = kFirstPollInterval;
  bool isSubmiting_ = false;
  bool shouldPollAnchor_ = true;
  bool shouldPollAudience_ = true;
  bool shouldScrollToBottom_ = true;
  bool stopPlaying_ = false;
  bool isAutoPlaying_ = false;
  Rows arrayAnchor_, arrayAudience_;
  std::vector<std::string> arrayForbid_;
  std::vector<std::string> audioPlayedArray_, audioWaitingPlayArray_;
  std::size_t currWaitingPlayAudioIndex_ = 0;
  int newMsgCount_ = 0;
  std::string allAudienceCount_ = "0", currentAudienceCount_ = "0";
  std::string videoUrl_;
  std::string currAutoPlayingVoiceId_, currUserPlayingVoiceId_;
  std::int64_t lmidSelected_ = 0;
  std::shared_ptr<pf::Timer> timerPollAnchor_, timerPollAudience_;
  double audienceTimerInterval_ = 0;

  // Replies parsed in the background, applied in arrival order.
  std::uint64_t nextTicket_ = 0, nextApply_ = 0;
  std::map<std::uint64_t, std::function<void(KLLiveRoomViewController&)>> parsed_;

  std::shared_ptr<pf::TableView> tableViewAnchor_, tableViewAudience_;
  std::shared_ptr<pf::ImageView> ivAnchorBackground_, ivAudienceBackground_;
  std::shared_ptr<pf::Label> defaultTipLabel_, titleLabel_;
  std::shared_ptr<KLInputToolBar> inputToolBar_;
  std::shared_ptr<pf::TapGesture> tapRecognizerAnchor_, tapRecognizerAudience_;
  std::shared_ptr<pf::Button> backButton_;
  std::shared_ptr<pf::View> videoAnchorTopBar_;
  std::shared_ptr<pf::Label> videoAnchorTitleLabel_;
  std::shared_ptr<pf::AlertView> multiLoginAlert_;
  bool observing_ = false;
  bool logoutObserved_ = false;

  // Recording.
  bool isRecording_ = false;
  int duration_ = 0;
  std::string fileName_;
  std::string recordedFilePath_;
  std::shared_ptr<pf::AudioRecorder> audioRecorder_;
  std::shared_ptr<pf::Timer> recordTimer_;
  std::shared_ptr<RecordingVoiceView> recordingVoiceView_;
  int interruptionListener_ = 0;
  // Delayed calls made before the last disappearance are dropped.
  std::uint64_t delayedGeneration_ = 0;
  // The gift queue; the first view is the one on screen.
  std::vector<std::shared_ptr<pf::ImageView>> giftImgViewArray_;
};
