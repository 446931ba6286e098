// ProfileViewController: one user's page: the header panel (picture, names, counts, levels, the
// live-room banner, the tip bubble) over a grid of the user's photos, three a row. The same
// screen serves the signed-in user's own profile (ProfileTypeOwn) and anyone else's
// (ProfileTypeOther); openers set the uid and the type, then push it.
//
// Main thread only. Person info is asked on every appearance; photos one batch at a time (a
// request while one runs is dropped, and a pager waiting for it is told it failed). Replies
// whose status is not 0 change nothing that is shown. Only the own page observes follow, rose
// and photo-deletion notices.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/KLNavigationController.h"
#include "detail/ImagesBrowser.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "net/RequestCallback.h"
#include "platform/core/notification_center.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "profile/MainPageCell.h"
#include "profile/MyDetail.h"
#include "profile/SingleRelationViewController.h"

class ImageDetailEntity;
class PersonInfoEntity;
class PersonalInfoView;
class PersonalPhotoEntity;
namespace pf {
class ActivityIndicator;
class ImageView;
class Label;
class Button;
}

// Values for setProfileType; isOwn compares only against ProfileTypeOwn, so any other value is
// treated as another user's page.
enum ProfileType : int {
  ProfileTypeOwn = 0,    // the signed-in user's own profile
  ProfileTypeOther = 1,  // another user's
};

// One object plays every role the page needs: request callback, table source and delegate, sheet
// and alert delegate, and delegate of the screens it opens. Each of those reaches it through its
// own base-class pointer.
class ProfileViewController : public pf::ViewController,
                              public RequestCallback,
                              public pf::TableViewDataSource,
                              public pf::TableViewDelegate,
                              public pf::ActionSheetDelegate,
                              public pf::AlertViewDelegate,
                              public KLNavigationControllerDelegate,
                              public ImagesBrowserDelegate,
                              public MainPageDelegate,
                              public SingleRelationViewControllerDelegate,
                              public KLLiveRoomViewControllerDelegate,
                              public ProfileViewControllerDelegate {
 public:
  // The only way to build one, since the constructor is protected.
  static std::shared_ptr<ProfileViewController> init();
  ~ProfileViewController() override;

  const std::string& uid() const { return uid_; }
  // Set before the screen appears; for the own page viewWillAppear overwrites it with the session
  // uid.
  void setUid(std::string uid) { uid_ = std::move(uid); }
  int profileType() const { return profileType_; }
  // viewDidLoad reads this through isOwn to choose which buttons show and whether notices are
  // observed, so it must be set before the view loads.
  void setProfileType(int type) { profileType_ = type; }
  bool isNeedRefreshData() const { return needRefresh_; }
  // Setting this before the view loads has no effect, since viewDidLoad sets it to true;
  // afterwards, true makes the next appearance reload the first photo batch.
  void setIsNeedRefreshData(bool on) { needRefresh_ = on; }
  // Photos in grid order, three to a row; later batches are appended and photo-deletion notices
  // remove entries.
  const std::vector<std::shared_ptr<PersonalPhotoEntity>>& listData() const { return listData_; }
  const std::shared_ptr<PersonInfoEntity>& personInfoEntity() const { return personInfoEntity_; }
  // The pager's pages for the photos held: each with the profile's nickname and picture.
  std::vector<std::shared_ptr<ImageDetailEntity>> pagerPages() const;

  // The follow notice posted after a follow or unfollow, and its user-info keys.
  static constexpr char kNotificationFollow[] = "NotificationFollow";
  static constexpr char kIsFollowed[] = "IsFollowed";
  static constexpr char kFollowedUid[] = "FollowedUid";
  // Request codes put in each request's info; requestSucces and requestWrong route replies by
  // them, and the photo codes also tell a first batch from a later one.
  static constexpr char kPersonInfoCode[] = "requestPersionalInfo";
  static constexpr char kPhotoCode[] = "requestPhotoMetaData";
  static constexpr char kPhotoMoreCode[] = "requestPhotoMetaMoreData";
  static constexpr char kAddFollowCode[] = "AddAttenInfo";
  static constexpr char kDelFollowCode[] = "DelAttenInfo";
  static constexpr char kReportCode[] = "ReportRequest";
  // Photos asked per request; a full first batch of 40 fills 14 rows.
  static constexpr int kPhotoBatch = 40;
  // Tags that tell the three sheets and the alert apart when their button callbacks arrive.
  static constexpr int kReportSheetTag = 13000;
  static constexpr int kUnfollowSheetTag = 13001;
  static constexpr int kElsewhereAlertTag = 13002;
  static constexpr int kReportConfirmSheetTag = 13003;

  // ---- For tests and the tour.
  const std::shared_ptr<PersonalInfoView>& personalInfoView() const { return personalInfoView_; }
  const std::shared_ptr<pf::View>& headerView() const { return headerView_; }
  const std::shared_ptr<pf::Button>& headerImageView() const { return headerImageView_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const std::shared_ptr<pf::ImageView>& titleImageView() const { return titleImageView_; }
  const std::shared_ptr<pf::ImageView>& roleImageView() const { return roleImageView_; }
  const std::shared_ptr<pf::ImageView>& isRealNameImageView() const { return isRealNameImageView_; }
  const std::shared_ptr<pf::ImageView>& anchorImageView() const { return anchorImageView_; }
  const std::shared_ptr<pf::Button>& bannerView() const { return banner_; }
  const std::shared_ptr<pf::ImageView>& bannerIcon() const { return bannerIcon_; }
  const std::shared_ptr<pf::Label>& bannerTitle() const { return bannerTitle_; }
  const std::shared_ptr<pf::Label>& bannerCount() const { return bannerCount_; }
  const std::shared_ptr<pf::Label>& bannerText() const { return bannerText_; }
  const std::shared_ptr<pf::Button>& bannerButton() const { return bannerButton_; }
  const std::shared_ptr<pf::Button>& btnTips() const { return btnTips_; }
  const std::shared_ptr<pf::ActivityIndicator>& footerSpinner() const { return spinner_; }
  const std::shared_ptr<pf::Label>& joinLabel() const { return joinLabel_; }
  // True from sending a photo request until its reply, its failure or the screen's disappearance;
  // requestPhotos drops calls while it is set.
  bool requesting() const { return requesting_; }
  // Set true by any non-empty batch and false by an empty one; scrolling near the end asks for
  // more only while it is true.
  bool hasMorePhotos() const { return hasMorePhotos_; }
  // Follow state as last read from the entity or set by a follow reply.
  bool isFollowed() const { return isFollowed_; }
  bool isOnline() const { return isOnline_; }

  // ---- Requests and header.
  void requestPersonInfo();
  void requestPhotos(bool more);
  void setHeaderInfo();
  void relayoutHeaderView();
  void showAllureTips(const std::string& text);
  void refreshTitleImageView_roleCount_isRealName_anchorEnable(int title, int role, int isRealName, int anchorRole);
  // ---- Actions.
  void followAction();
  void reportAction();
  void detailAction();
  void privateMsgAction();
  void giftAction();
  void giftRecordAction();
  void rankAction(int type);
  void relationAction(int relationType);
  void liveRoomAction();

  // ---- Callbacks.
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;
  void rightButtonItemClick(const std::shared_ptr<pf::Button>& button) override;
  void refreshProfileView() override;
  void followCountChaged() override;
  // Not an override; asks the server for the person info again.
  void refreshProfile();
  void updateOnlineStatus(const std::shared_ptr<FansEntity>& anchor) override;
  void requestMoreImages() override;
  void refreshTableCellIndex(int index) override;
  void clickAction_withIndex(MainPageCell& cell, int index) override;
  void actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) override;
  void alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) override;

  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_willDisplayCell_forRowAtIndexPath(pf::TableView& tv, pf::TableViewCell& cell, pf::IndexPath ip) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 protected:
  // Protected so that every instance comes from init and is owned by a shared_ptr from the start.
  ProfileViewController() = default;

 private:
  std::shared_ptr<ProfileViewController> selfScreen();
  std::shared_ptr<pf::NavigationController> appNav();
  bool isOwn() const { return profileType_ == ProfileTypeOwn; }
  void buildFooter();
  void wireButtons();
  void observeOwnNotices();
  void refreshCellData(MainPageCell& cell, int row);
  void personInfoReplied(const RequestInfo& info);
  void photosReplied(const RequestInfo& info);
  void followReplied(const RequestInfo& info);
  void reportReplied(const RequestInfo& info);
  void showElsewhereAlert();
  void sendFollow(bool follow);
  void sendReport();
  void reloadFromCache();
  void giftCountChanged(const pf::Value& userInfo);
  void imageDeleted(const pf::Value& userInfo);
  void showBanner();
  void stopSpinner();

  // The profile owner's id, used in every request and passed to the relation and gift screens;
  // when it is empty, reporting is refused.
  std::string uid_;
  int profileType_ = ProfileTypeOther;
  bool needRefresh_ = false;
  // Latest person info: the session copy for the own page, replaced by each successful reply.
  // Several actions return early while it is null.
  std::shared_ptr<PersonInfoEntity> personInfoEntity_;
  std::vector<std::shared_ptr<PersonalPhotoEntity>> listData_;
  // Pager opened from the grid, held weakly so this screen does not keep it alive; it is told how
  // more-photo requests end and which photo was deleted, and refreshTableCellIndex resets the
  // link.
  std::weak_ptr<ImagesBrowser> requestMoreDelegate_;
  // All five start false in viewDidLoad; isFollowed_ then tracks the follow state.
  bool isFollowed_ = false, isOnline_ = false, isChatRoomEnable_ = false, isVideoAnchor_ = false, isAnchor_ = false;
  bool requesting_ = false;
  bool hasMorePhotos_ = false;
  // Tokens for the own page's notice observers, removed in the destructor.
  std::vector<pf::ObserverToken> observers_;

  // Header panel, placed inside headerView_, which the table uses as its header view.
  std::shared_ptr<PersonalInfoView> personalInfoView_;
  std::shared_ptr<pf::View> headerView_;
  std::shared_ptr<pf::Button> headerImageView_;
  // The photo grid, sized to the root view and resizing with it.
  std::shared_ptr<pf::TableView> listView_;
  std::shared_ptr<pf::ImageView> titleImageView_, roleImageView_, isRealNameImageView_, anchorImageView_;
  std::shared_ptr<pf::Button> banner_, bannerButton_;
  std::shared_ptr<pf::ImageView> bannerIcon_;
  std::shared_ptr<pf::Label> bannerTitle_, bannerCount_, bannerText_;
  std::shared_ptr<pf::Button> btnTips_;
  std::shared_ptr<pf::View> footer_;
  // Footer spinner, running while a photo request is out.
  std::shared_ptr<pf::ActivityIndicator> spinner_;
  std::shared_ptr<pf::Label> joinLabel_;
};
