// KLImageReplyViewController: the picture detail page. One picture large with its owner bar, kiss
// and gift buttons, the latest visitors, the comment count and the comments, 20 a page, above a
// comment bar.
//
// Main thread only. Order: init(), the opener's setters, then the view loads: the remaining votes
// ("kCount", signed in only), then the comments, the detail and the visitors, in that order. The
// comments and the visitors are parsed off the main thread and handed back to it; the page's lists
// change only there. Paging goes on as rows near the end show or a drag ends at the bottom, until
// a page says there are no more.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ShareKit/ShareKitInterface.h"
#include "app/KLNavigationController.h"
#include "detail/ShareBoardView.h"
#include "messages/KLCommentBarView.h"
#include "net/RequestCallback.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/mail_composer.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class HeadView;
class ImageDetailEntity;
class KLImageCommentCell;
class KLImageReplyEntity;
class KLPlayButton;
class KLLoadingMoreView;
class KLPictureInfoBarView;
class VisitorEntity;

namespace pf {
struct Notification;
class Button;
class GestureRecognizerDelegate;
class TapGesture;
class Image;
class ImageView;
class Label;
}  // namespace pf

// What the page tells its opener; both optional.
class KLImageReplyDelegate {
 public:
  virtual ~KLImageReplyDelegate() = default;
  // Comments added less deleted since the page last told; sent on every disappearance, 0 included.
  virtual void countCommentEntity_num(const std::shared_ptr<pf::Object>& entity, int num) { (void)entity, (void)num; }
  virtual void countKissEntity_num(const std::shared_ptr<pf::Object>& entity, int num) { (void)entity, (void)num; }
};

// What a pager page tells its pager.
class KLImageBrowseDelegate {
 public:
  virtual ~KLImageBrowseDelegate() = default;
  virtual void raiseReplyBarChange(bool raised) { (void)raised; }
};

class KLImageReplyViewController : public pf::ViewController,
                                   public RequestCallback,
                                   public pf::TableViewDataSource,
                                   public pf::TableViewDelegate,
                                   public KLCommentBarViewDelegate,
                                   // The user's actions (KLImageReplyViewController_actions.cpp).
                                   public KLNavigationControllerDelegate,
                                   public pf::ActionSheetDelegate,
                                   public ShareBoardViewDelegate,
                                   public ShareKitDelegate,
                                   public pf::MailComposerDelegate {
 public:
  // Request codes of the page's own that have no shared constant.
  static constexpr char kCountCode[] = "kCount";
  static constexpr char kVoteCode[] = "kTouPiao";
  static constexpr int kPageSize = 20;
  static constexpr int kVisitorsShown = 6;
  static constexpr char kBadReplyMessage[] = "服务器返回异常";
  static constexpr char kNoSuchMessage[] = "照片已被删除，请查看其它照片";
  static constexpr char kReportedMessage[] = "举报成功，我们会尽快处理";
  static constexpr char kNoCommentTips[] = "还没有评论哦，快来抢沙发吧";
  static constexpr char kNoVisitorTips[] = "新鲜妹纸哦，快来围观吧";
  static constexpr char kWeakNetworkTips[] = "网络不给力呀，重试下看看";
  static constexpr int kPictureGone = -30;
  static constexpr double kPopDelay = 1.5;
  static constexpr double kTitleDelay = 0.5;
  static constexpr double kBigPictureRetryDelay = 2.0;
  static constexpr char kCommentCellPlaceholder[] = "bnohead70";
  // Row button kinds.
  static constexpr int kRowClosed = 0;
  static constexpr int kRowReport = 1;
  static constexpr int kRowDelete = 2;
  static constexpr double kRowButtonWidth = 50;
  // Labels of the profile-opening statistics event.
  static constexpr char kFromAvatar[] = "FromImageHead";
  static constexpr char kDeletedMessage[] = "删除成功";

  static std::shared_ptr<KLImageReplyViewController> init();
  ~KLImageReplyViewController() override;

  // The display height of a picture of that width and height (texts, as the records keep them).
  static double displayHeight(const std::string& width, const std::string& height);
  // "9999" stays, 10000 and more show "%dw".
  static std::string kissTitle(const std::string& kissCount);

  // ---- Set by the opener before the view loads.
  void setImageDetailEntity(std::shared_ptr<ImageDetailEntity> e) { imageDetailEntity_ = std::move(e); }
  const std::shared_ptr<ImageDetailEntity>& imageDetailEntity() const { return imageDetailEntity_; }
  void setFlagFrom(int flag) { flagFrom_ = flag; }
  int flagFrom() const { return flagFrom_; }
  void setCallBackEntity(std::shared_ptr<pf::Object> e) { callBackEntity_ = std::move(e); }
  const std::shared_ptr<pf::Object>& callBackEntity() const { return callBackEntity_; }
  void setDelegate(std::weak_ptr<KLImageReplyDelegate> d) { delegate_ = std::move(d); }
  void setImageBrowseDelegate(std::weak_ptr<KLImageBrowseDelegate> d) { imageBrowseDelegate_ = std::move(d); }
  void setIsHorizonScroll(bool on) { isHorizonScroll_ = on; }
  bool isHorizonScroll() const { return isHorizonScroll_; }
  void setIsCurrentView(bool on) { isCurrentView_ = on; }
  bool isCurrentView() const { return isCurrentView_; }
  void setViewFrame(pf::Rect frame) { viewFrame_ = frame; }

  // ---- Called by the pager.
  void displayNoSuchMessage();
  void resetCommentBarView();
  void deallocCommentBarView();
  // Cancels the page's requests; a page already parsing for it drops what it parsed.
  void cancelRequests();
  // The big picture from the picture cache; null until it has been stored there.
  std::shared_ptr<const pf::Image> getDetailImage() const;
  // The big picture's address.
  std::string bigPictureURL() const;

  // ---- State, for the opener and tests.
  const std::vector<std::shared_ptr<KLImageReplyEntity>>& arrayReply() const { return arrayReply_; }
  const std::vector<std::shared_ptr<VisitorEntity>>& arrayImageVisitor() const { return arrayImageVisitor_; }
  // The rid the next comments page starts after, as the server sent it ("-1" for the newest).
  const std::string& flagOffset() const { return flagOffset_; }
  int replyCount() const { return replyCount_; }
  int flagCoutChanges() const { return flagCoutChanges_; }
  bool isSubmiting() const { return isSubmiting_; }
  bool enableTopRightBtn() const { return enableTopRightBtn_; }
  bool noSuchMessage() const { return noSuchMessage_; }
  double imageHeightDisplay() const { return imageHeightDisplay_; }

  const std::shared_ptr<pf::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<KLLoadingMoreView>& loadingMoreView() const { return loadingMoreView_; }
  const std::shared_ptr<KLPictureInfoBarView>& pictureInfoBarView() const { return pictureInfoBarView_; }
  const std::shared_ptr<pf::Button>& btnKiss() const { return btnKiss_; }
  const std::shared_ptr<pf::Button>& btnAddGift() const { return btnAddGift_; }
  const std::shared_ptr<KLPlayButton>& btnSound() const { return btnSound_; }
  const std::shared_ptr<pf::ImageView>& btnBigPic() const { return bigPicture_; }
  // The navigation title view (title label and the owner's profile button); null before it is made.
  const std::shared_ptr<pf::View>& titleView() const { return titleView_; }
  const std::shared_ptr<pf::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<pf::Label>& lPicInfo() const { return lPicInfo_; }
  const std::shared_ptr<pf::Label>& lReplyCount() const { return lReplyCount_; }
  const std::shared_ptr<pf::Label>& lNoCommentTips() const { return lNoCommentTips_; }
  const std::shared_ptr<pf::Label>& lNoVisitorTips() const { return lNoVisitorTips_; }
  const std::shared_ptr<pf::View>& viewVisitor() const { return viewVisitor_; }
  const std::shared_ptr<pf::View>& bgVotingView() const { return bgVotingView_; }
  // The avatars of the visitors strip, left to right, and the uid (text) each opens.
  const std::vector<std::shared_ptr<HeadView>>& visitorButtons() const { return visitorButtons_; }
  const std::vector<std::string>& visitorUids() const { return visitorUids_; }
  const std::shared_ptr<pf::Button>& btnVisitorMore() const { return btnVisitorMore_; }
  const std::shared_ptr<KLCommentBarView>& commentBarView() const { return commentBarView_; }
  const std::shared_ptr<pf::TapGesture>& tapRecognizer() const { return tapRecognizer_; }

  // Next comments page, unless one is loading or there are no more.
  void getMore();

  // ---- Comment rows.
  // The open row (its delete or report button shows), if any; the row last tapped.
  std::optional<int> tempIndexPath() const { return tempIndexPath_; }
  std::optional<int> indexPath() const { return indexPath_; }
  const std::shared_ptr<pf::Button>& btnDelete() const { return btnDelete_; }
  const std::shared_ptr<pf::Button>& btnReport() const { return btnReport_; }
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  // Slides the row's cell open with the report (1) or delete (2) button, or closed (0).
  void refreshCellWithIndexPath_showType(int row, int type);
  // Closes the open row.
  void reframeCell();
  // Any avatar (or, `from` the detail, the title's button): opens that user's profile, sign-in
  // first.
  void goUserInfo(const std::string& uid, const char* from = kFromAvatar);

  // ---- Dispatcher.
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  // ---- Table.
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void scrollViewDidScroll(pf::ScrollView& sv) override;
  void scrollViewWillBeginDragging(pf::ScrollView& sv) override;
  void scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool decelerate) override;

  // ---- Comment bar against the keyboards (observers; a pager page only while on screen).
  void keyboardWillShow(const pf::Notification& n);
  void keyboardWillHide(const pf::Notification& n);
  void emojiViewWillShow();
  void emojiViewWillHide();
  void submitClick(pf::Responder* sender) override;

  // ---- The user's actions (KLImageReplyViewController_actions.cpp). Comment rows name their
  // comment by its rid, as text.
  static constexpr char kShareIntro[] =
      "这是我刚刚在@TolvanVelisha 中发现的美女自拍照，好多热辣妹子啊，有图有声音。";
  static constexpr char kShareInvite[] = "快来一起玩TolvanVelisha：";
  static constexpr char kShareLink[] = "http://t.kalimora.example/app";
  enum SheetTag { kSheetDeleteComment = 0, kSheetOwnPicture, kSheetOtherPicture, kSheetReportComment,
                  kSheetWeChat, kSheetReportPicture };
  // A row's reply button: the bar answers that comment.
  void reply(const std::string& rid);
  void showDeleteActionSheet(const std::string& rid);
  void showReportActionSheet(const std::string& rid);
  void rightButtonItemClick(const std::shared_ptr<pf::Button>& button) override;
  void actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) override;
  void deletePicture();
  void savePicture();
  void showReportPicActionSheet();
  void doKiss();
  void addGift();
  void touPiao();
  void goPhotoMaster();
  void goUserInfoWithUid(const std::string& uid);
  // The visitors strip's more button.
  void goVisitorViewController();
  void shareBtnClicked();
  void presentShareBoard();
  void shareKitSelected(int target) override;
  void goShareViewController(int kitType);
  void shareToWeixin(int scene);
  void sendEMail();
  void mailComposeController_didFinishWithResult_error(pf::MailComposer& composer, pf::MailComposeResult result,
                                                       int errorCode) override;
  void shareKitLoginSuccess(const pf::Notification& n);
  void loginSuccess(int type) override;
  void loginFailure(int type) override;
  const std::shared_ptr<pf::Button>& shareBtn() const { return shareBtn_; }
  const std::shared_ptr<ShareBoardView>& shareBoardView() const { return shareBoardView_; }
  const std::shared_ptr<pf::Button>& btnTou() const { return btnTou_; }
  // The comment the next submission answers ("" for a plain comment).
  const std::string& replyRid() const { return replyRid_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 protected:
  KLImageReplyViewController();

 private:
  std::shared_ptr<KLImageReplyViewController> selfPage();
  void send(const std::string& code, const std::string& url);
  void isRequestCount();
  void requestData();
  void requestComments();
  void buildTable();
  void refreshReplyCount();
  void refreshCountInfo();
  void refreshPictureEntity(const pf::Value& reply);
  void showVoiceButton(bool show);
  void showVotingStrip(const pf::Value& prom);
  void setNoCommentTipsShown(bool shown);
  // YES: the reply is not to be used (its message is up, or it is held back).
  bool containUselessData(const std::string& code, const pf::Value& object, int status, bool readable,
                          const pf::Value& desc);
  void commentsReplied(const pf::Value& reply);
  void takeComments(const std::vector<std::shared_ptr<KLImageReplyEntity>>& page);
  void loadVisitorViewWithArray(std::vector<std::shared_ptr<VisitorEntity>> visitors);
  void stopFooter();
  void initCommentBarView();
  void removeCommentBarView();
  void scheduleTitleRefresh();
  void loadOwnerAvatar();
  void requestBigPicture();
  void initNavigationTitleViewWithTitle(const std::string& title);
  void fillCommentCell(KLImageCommentCell& cell, const std::shared_ptr<KLImageReplyEntity>& reply);
  // A row's delete or report button: the sheet for that row's comment.
  void rowButtonTapped(int type);
  bool handlesKeyboard() const { return !isHorizonScroll_ || isCurrentView_; }
  // The table's height over the view's bounds less `below` and the bar.
  void layoutTableAbove(double below);
  double emojiHeight() const;
  void observeKeyboards();
  void stopObserving();
  // ---- Actions' hooks (KLImageReplyViewController_actions.cpp).
  void wireActions();
  void wireVoteButton(const std::shared_ptr<pf::Button>& button);
  // The answers of the actions' requests; false for any other code.
  bool actionReplied(const RequestInfo& info, const pf::Value& reply);
  bool needsLogin();
  void sendAction(const std::string& code, const std::string& url);
  void sendAction(const std::string& code, const std::string& url, const pf::Value& extra);
  void showSheet(const std::shared_ptr<pf::ActionSheet>& sheet);
  void pushFromPage(std::shared_ptr<pf::ViewController> controller);
  void refreshImageReplyViewAfterSubmitSuccess(const pf::Value& reply);
  void refreshImageReplyViewAfterDeleteCommentSuccess(const std::string& rid);
  void goBackAfterDeleteImageSuccess();
  void displayComposerSheet();
  void launchMailAppOnDevice();

  std::shared_ptr<ImageDetailEntity> imageDetailEntity_;
  int flagFrom_ = 0;
  std::shared_ptr<pf::Object> callBackEntity_;
  std::weak_ptr<KLImageReplyDelegate> delegate_;
  std::weak_ptr<KLImageBrowseDelegate> imageBrowseDelegate_;
  bool isHorizonScroll_ = false;
  bool isCurrentView_ = false;
  pf::Rect viewFrame_;

  std::vector<std::shared_ptr<KLImageReplyEntity>> arrayReply_;
  std::vector<std::shared_ptr<VisitorEntity>> arrayImageVisitor_;
  std::string flagOffset_ = "0";
  int replyCount_ = -1;
  // A page came without rows: the last rows, built again by every reload, must not ask for the
  // same page by themselves (once per round trip, for ever). The user's next drag does.
  bool waitsForUser_ = false;
  int flagCoutChanges_ = 0;
  double scrollviewOffsetY_ = 0;
  bool shouldPopViewController_ = true;
  bool isSubmiting_ = false;
  bool enableTopRightBtn_ = true;
  bool noSuchMessage_ = false;
  double imageHeightDisplay_ = 0;
  // Bumped when the page lets its answers go: a parse finished after that is dropped.
  unsigned generation_ = 0;
  std::vector<std::uint64_t> observers_;

  std::shared_ptr<pf::TableView> tableView_;
  std::shared_ptr<KLLoadingMoreView> loadingMoreView_;
  std::shared_ptr<KLPictureInfoBarView> pictureInfoBarView_;
  std::shared_ptr<pf::View> oldView_, currentView_, bgVotingView_, viewVisitor_;
  std::shared_ptr<pf::ImageView> bigPicture_;
  std::shared_ptr<pf::Button> btnKiss_, btnAddGift_, btnVisitorMore_;
  std::shared_ptr<KLPlayButton> btnSound_;
  std::shared_ptr<pf::View> titleView_;
  std::shared_ptr<pf::Label> titleLabel_;
  std::optional<int> tempIndexPath_, indexPath_;
  std::shared_ptr<pf::Button> btnDelete_, btnReport_;
  std::shared_ptr<pf::Label> lPicInfo_, lReplyCount_, lNoCommentTips_, lNoVisitorTips_;
  std::vector<std::shared_ptr<HeadView>> visitorButtons_;
  std::vector<std::string> visitorUids_;
  std::shared_ptr<KLCommentBarView> commentBarView_;
  // Actions' state.
  std::string replyRid_;
  std::string sheetRid_;
  std::shared_ptr<pf::Button> shareBtn_, btnTou_;
  std::shared_ptr<ShareBoardView> shareBoardView_;
  std::uint64_t shareLoginObserver_ = 0;
  // A tap on the table puts a raised bar down; the gate lets only such taps through.
  std::shared_ptr<pf::TapGesture> tapRecognizer_;
  std::shared_ptr<pf::GestureRecognizerDelegate> tapGate_;
};
