// KLPrivateMsgDetailViewController: the one-to-one conversation with another user (the peer). A
// table of chat bubbles, oldest at the top; older messages come 20 a page as the top is reached,
// newer ones by a 5-second poll while the screen shows; an input bar sends text of up to 140
// characters and photos. The same screen carries view-once photos (the receiver sees a mosaic,
// holding it shows the picture once, then it is burnt), the selection and deletion of messages,
// and adding the peer to the blacklist.
//
// Main thread only. Pages and polls are parsed off the main thread; the message list changes only
// on the main thread, where the parsed page is merged. Opening loads two pages in a row and ends
// scrolled to the bottom.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "app/KLNavigationController.h"
#include "camera/CameraImageReceiver.h"
#include "liveroom/KLInputToolBar.h"
#include "net/RequestCallback.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class CommentEntity;
class KLLoadingMoreView;
class KLPrivateCell;
class PrivateMsgListEntity;
namespace pf {
class Image;
class ImageView;
class LongPressGesture;
class TapGesture;
class Timer;
struct Notification;
}  // namespace pf

// What the conversation tells its opener; every operation optional.
class KLPrivateMsgDetailViewControllerDelegate {
 public:
  virtual ~KLPrivateMsgDetailViewControllerDelegate() = default;
  // The user left with the screen's own back button (also after delete-all and the blacklist
  // changes, which leave that way).
  virtual void refreshTable() {}
  // Each time the screen is about to disappear: the conversation's row at opening, its newest
  // message (null for an empty conversation), and whether it had new activity.
  virtual void replaceEntityAtIndexPath_entity_isTop(const std::optional<pf::IndexPath>& indexPath,
                                                     const std::shared_ptr<CommentEntity>& entity, bool isTop) {
    (void)indexPath, (void)entity, (void)isTop;
  }
  // After delete-all or a blacklist change, once the screen has been popped: the conversation to
  // drop from the opener's list. It names the conversation itself (the record the opener set),
  // not its row, which may have moved since the screen opened.
  virtual void deletePrivateSuccessWithIndex(const std::shared_ptr<PrivateMsgListEntity>& conversation) {
    (void)conversation;
  }
};

// The class of a message (CommentEntity::classType, as text).
enum PrivateMessageClass : int {
  PrivateMessageClassText = 0,
  PrivateMessageClassPhotoPending = 1,
  PrivateMessageClassPhoto = 2,
  PrivateMessageClassPhotoBurnt = 3,
  PrivateMessageClassPhotoFailed = 4,
};

// The tag of the status label inside a photo message's picture button.
inline constexpr int PhotoStatusLabelTag = 9527;

class KLPrivateMsgDetailViewController : public pf::ViewController,
                                         public RequestCallback,
                                         public pf::TableViewDataSource,
                                         public pf::TableViewDelegate,
                                         public KLInputToolBarDelegate,
                                         public KLNavigationControllerDelegate,
                                         public pf::ActionSheetDelegate,
                                         public CameraImageReceiver {
 public:
  using Messages = std::vector<std::shared_ptr<CommentEntity>>;

  static constexpr int kPageSize = 20;
  static constexpr double kPollInterval = 5.0;
  static constexpr std::size_t kMaxTextLength = 140;
  static constexpr double kBarHeight = 44;
  static constexpr double kEmojiRise = 216;
  static constexpr double kMoveDuration = 0.25;
  static constexpr double kCellsDuration = 0.3;
  static constexpr double kSpinnerStopDelay = 1.5;
  static constexpr char kBadReplyMessage[] = "服务器返回异常";
  static constexpr char kTooLongMessage[] = "私信内容已超出%d字";
  static constexpr char kEmptyMessage[] = "私信内容不能为空";
  static constexpr char kPressCancelledMessage[] = "雅蠛蝶~~~ (^_^) ";
  static constexpr char kTipsText[] = "私信中收到照片后按下可查看大图，松手后\n照片会销毁哦~请不要发送色情或不良信息";
  // Request codes of the photo messages.
  static constexpr char kAddImageMsgCode[] = "kPrivateMsgAddImageMsg";
  static constexpr char kUploadImageCode[] = "kPrivateMsgUploadImage";
  static constexpr char kPhotoBurnCode[] = "kPrivatePhotoBurn";
  // Action sheet tags.
  enum SheetTag { kSheetMore = 0, kSheetForbid = 2, kSheetDeleteSelected = 3, kSheetDeleteAll = 4 };

  static std::shared_ptr<KLPrivateMsgDetailViewController> init();
  ~KLPrivateMsgDetailViewController() override;

  // ---- Set by the opener before the push. The title becomes the peer's nickname.
  void setPrivateMsgListEntity(std::shared_ptr<PrivateMsgListEntity> entity);
  const std::shared_ptr<PrivateMsgListEntity>& privateMsgListEntity() const { return entity_; }
  void setIndexPathParent(std::optional<pf::IndexPath> ip) { indexPathParent_ = ip; }
  const std::optional<pf::IndexPath>& indexPathParent() const { return indexPathParent_; }
  void setDelegate(std::weak_ptr<KLPrivateMsgDetailViewControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<KLPrivateMsgDetailViewControllerDelegate> delegate() const { return delegate_.lock(); }
  // When its width is not zero at view load, the view takes this frame.
  void setFrame(pf::Rect frame) { frame_ = frame; }

  // ---- Views (also for subclasses).
  const std::shared_ptr<pf::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<KLInputToolBar>& inputToolBar() const { return inputToolBar_; }
  const std::shared_ptr<pf::Button>& cancelButton() const { return cancelButton_; }
  const std::shared_ptr<pf::Button>& deleteButton() const { return deleteButton_; }
  const std::shared_ptr<pf::Button>& btnDeleteAll() const { return btnDeleteAll_; }
  const std::shared_ptr<pf::View>& viewEditBar() const { return viewEditBar_; }
  const std::shared_ptr<pf::TapGesture>& tapRecognizer() const { return tapRecognizer_; }
  bool tapRecognizerInstalled() const { return tapInstalled_; }
  const std::shared_ptr<KLLoadingMoreView>& loadingMoreView() const { return loadingMoreView_; }
  const std::shared_ptr<pf::ImageView>& ivTips() const { return ivTips_; }
  const std::shared_ptr<pf::ImageView>& ivPhotoBg() const { return ivPhotoBg_; }
  const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }

  // ---- State.
  const Messages& arrayData() const { return arrayData_; }
  // The rid the next older page starts from, as the server wrote it ("-1": the newest page).
  const std::string& flagOffset() const { return flagOffset_; }
  int replyCount() const { return replyCount_; }
  bool firstGetMore() const { return firstGetMore_; }
  bool isTop() const { return isTop_; }
  bool shouldPollPrivate() const { return shouldPollPrivate_; }
  bool isSubmiting() const { return isSubmiting_; }
  bool isPolling() const;
  const std::optional<pf::IndexPath>& indexPath() const { return indexPath_; }
  const std::string& pidBurn() const { return pidBurn_; }
  const std::string& pidReUpload() const { return pidReUpload_; }
  bool shouldReUploadPhoto() const { return shouldReUploadPhoto_; }
  // How often the camera was asked for (presentCamera).
  int cameraRequests() const { return cameraRequests_; }
  const std::string& peerUid() const;

  // ---- Loading and polling.
  void requestData();
  void getMore();
  void pollPrivateAction();
  void cancelPollPrivateAction();
  void pollPrivateRequest();

  // ---- Input bar.
  void toolBar_btnSubmitAction(KLInputToolBar& bar, pf::View* sender) override;
  void toolBar_btnCameraAction(KLInputToolBar& bar, pf::View* sender) override;

  // ---- Leaving and returning.
  void backPush();
  virtual void refreshTableStatus();
  void closeAction();
  void goUserInfo(const std::string& uid);

  // ---- Photos.
  // Opens the camera for a picture; the camera hands it to uploadImage.
  void presentCamera();
  // The finished picture from the camera.
  void uploadImage(const std::shared_ptr<const pf::Image>& picture) override;
  void uploadImageInternal_withPid(const std::shared_ptr<const pf::Image>& picture, const std::string& pid);
  void reuploadPhotoWithPid(const std::string& pid);
  // The press on a delivered photo at that row (began, ended, cancelled).
  void handleLongPressAtRow(int row, int state);
  void initBtnPhotoWithPid(const std::string& pid);
  void burnPhotoWithPid(const std::string& pid = {});
  void removeBtnPhoto();
  void burnPrivatePhotoWithPid(const std::string& pid, bool again = false);
  // The signed-in user's viewed photos whose burn the server has not confirmed (kept by the
  // message store, per account).
  static std::set<std::string> unansweredBurns();
  // The first photo message with that photo id; none for an id that names no photo ("0", what
  // every text message reads as).
  static std::shared_ptr<CommentEntity> entityWithPid_inArray(const std::string& pid, const Messages& list);
  static int indexOfRidInArray_entity(const Messages& list, const CommentEntity& entity);
  // The local copy of a sent picture: Caches/ImageCache/private_<pid>.
  static std::string localPhotoPath(const std::string& pid);
  // The URL of a photo message's picture.
  static std::string photoURL(const CommentEntity& message);

  // ---- Selection, deletion, blacklist.
  void rightButtonItemClick(const std::shared_ptr<pf::Button>& button) override;
  void showForbidActionSheet();
  void showDeletePrivareActionSheet();
  void showDeleteAllPrivareActionSheet();
  void actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) override;
  virtual void editAction();
  void cancelAction();
  void resetUI();
  void showEditBar();
  void hideEditBar();
  void deleteSelectedRowsAction();
  void deleteAllPrivateAction();
  void forbidDeleteAction();

  // ---- Dispatcher.
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  // ---- Table.
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didDeselectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  pf::TableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void scrollViewDidScroll(pf::ScrollView& sv) override;
  void scrollViewWillBeginDragging(pf::ScrollView& sv) override;
  static double heightForMessage(const CommentEntity* message);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 protected:
  KLPrivateMsgDetailViewController();
  std::shared_ptr<KLPrivateMsgDetailViewController> selfScreen();
  void send(const std::string& code, const std::string& url);
  void send(const std::string& code, const std::string& url, pf::Value extra);

 private:
  struct Page;
  void initFlag();
  void initEditViews();
  void buildTips();
  void fitTableUnderTips();
  void addObservers();
  void removeObservers();
  void moveTable(double y);
  void installTap(bool on);
  void keyboardWillShow(const pf::Notification& n);
  void keyboardWillHide();
  void emojiWillShow();
  void barWillHide();
  void pageReplied(const pf::Value& reply);
  void pollReplied(const pf::Value& reply);
  static Page parsePage(const pf::Value& reply);
  void mergePage(Page page);
  void mergePoll(Page page);
  void refreshPrivateMsgCell(std::size_t pageCount, const std::shared_ptr<CommentEntity>& newest);
  void stopSpinner();
  void updateTableViewAfterAddedPrivate_isPhoto(const pf::Value& reply, bool isPhoto);
  bool updateTableViewAfterUploadImageSuccessWithData(const pf::Value& reply, const std::string& pid);
  bool replaceUploadedSuccessDataWithArray(const Messages& page);
  void photoMessageReplied(const RequestInfo& info, const pf::Value& reply,
                           const std::shared_ptr<const pf::Image>& picture);
  std::shared_ptr<const pf::Image> takePendingPicture(const RequestInfo& info);
  void burnReplied(const std::string& uid, const std::string& pid);
  // `refused`: the server answered with another status (not a failure to reach it).
  void burnFailed(const RequestInfo& info, bool refused);
  // Each poll asks again to burn the photos viewed whose burn was not answered.
  void burnUnansweredPhotos();
  // Burnt photos of a page leave the picture cache; those viewed here read burnt.
  void forgetBurntPictures(Messages& messages);
  void forgetViewedPicture(CommentEntity& message);
  void refreshCell_rowAtIndexPath(KLPrivateCell& cell, pf::IndexPath ip);
  void refreshPhotoState(KLPrivateCell& cell, const CommentEntity& message, bool mine);
  void deleteSelectedRowsSuccess(const std::vector<std::string>& rids);
  void leaveAfterChange();
  void refreshDeleteButton();
  void layoutVisibleCells(bool indent);
  void showSheet(int tag);
  bool needsLogin();

  std::shared_ptr<PrivateMsgListEntity> entity_;
  std::optional<pf::IndexPath> indexPathParent_;
  std::weak_ptr<KLPrivateMsgDetailViewControllerDelegate> delegate_;
  pf::Rect frame_;

  Messages arrayData_;
  std::string flagOffset_ = "-1";
  int flagSize_ = kPageSize;
  int replyCount_ = -1;
  bool firstGetMore_ = true;
  bool firstGetMoreBegin_ = false;
  bool isTop_ = false;
  bool shouldPollPrivate_ = true;
  bool isSubmiting_ = false;
  bool observing_ = false;
  bool logoutObserved_ = false;
  bool tapInstalled_ = false;
  std::shared_ptr<pf::Timer> timerPoll_;
  std::optional<pf::IndexPath> indexPath_;

  std::shared_ptr<pf::TableView> tableView_;
  std::shared_ptr<KLInputToolBar> inputToolBar_;
  std::shared_ptr<KLLoadingMoreView> loadingMoreView_;
  std::shared_ptr<pf::ImageView> ivTips_;
  std::shared_ptr<pf::TapGesture> tapRecognizer_;
  std::shared_ptr<pf::GestureRecognizerDelegate> touchGate_;
  std::shared_ptr<pf::Button> backButton_;
  std::shared_ptr<pf::Button> cancelButton_, btnDeleteAll_, deleteButton_;
  std::shared_ptr<pf::View> viewEditBar_;
  std::shared_ptr<const pf::Image> bubbleMine_, bubbleOthers_;

  // Photos.
  std::string pidBurn_;
  std::set<std::string> burnsInFlight_;
  static constexpr char kBurnAgainKey[] = "burnAgain";
  std::string pidReUpload_;
  bool shouldReUploadPhoto_ = false;
  std::shared_ptr<pf::ImageView> ivPhotoBg_;
  // Pictures waiting for their message's photo id, by the token their request carries.
  std::map<std::string, std::shared_ptr<const pf::Image>> pendingPictures_;
  std::uint64_t pictureTokens_ = 0;
  int cameraRequests_ = 0;
};
