// PictureWallController: the hall, the home page's picture wall. It pages through the server's
// wall by city or by location (two cursors, pull-to-refresh, load-more near the end, three empty
// replies in a row stop paging), sends kisses, opens the poster's profile, the picture pager and
// the poster's live room, and keeps the user's pending posts in a queue shown above the pictures
// and stored in "uploadItem.plist" so that unfinished posts are sent again at the next launch.
//
// Main thread only: every reply and notification arrives there. Order: init -> viewDidLoad
// (builds the table; the hall restores its upload queue and starts observing) -> switchTabBar
// when the home page shows the hall -> replies. The upload queue, the header city and the
// notification observers belong to this exact class; a subclass (the following feed) reuses
// the paging, cells and actions only.
//
// The queue never loses a post: a post is stored before its upload starts, leaves the file only
// after the server accepted it, and a reply finds its post by the record's identity, never by a
// row that may have moved since.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/QRVViewController.h"
#include "camera/PhotoUploadInfo.h"
#include "detail/ImagesBrowser.h"
#include "feeds/PictureWallCell.h"
#include "feeds/TownViewDelegate.h"
#include "feeds/UploadingCell.h"
#include "net/ReplyGuard.h"
#include "net/ResponseEnvelope.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class PictureWallEntity;

// The home page as the wall uses it (found on homeController()); every operation optional.
class PictureWallHomePage {
 public:
  virtual ~PictureWallHomePage() = default;
  virtual void refreshCityName(const std::string& name) { (void)name; }
  // NO: the top bar without the city button (nobody signed in); YES: with it.
  virtual void refreshTopBarItem(bool withCity) { (void)withCity; }
  // YES when the hall was just switched to from another tab.
  virtual bool firstClick() const { return true; }
};

class PictureWallController : public QRVViewController,
                              public pf::TableViewDataSource,
                              public PictureWallCellDelegate,
                              public UploadingCellDelegate,
                              public ImagesBrowserDelegate,
                              public ImagesBrowserKissReceiver,
                              public TownViewDelegate {
 public:
  static std::shared_ptr<PictureWallController> init();
  ~PictureWallController() override;

  // What the app provides that the wall reads: the launch location fix and the sign-in.
  struct AppLocation {
    bool located = false;  // a fix was had (finishLocation or locationed)
    double latitude = 0;
    double longitude = 0;
  };
  static void setAppLocation(AppLocation location);
  static AppLocation appLocation();
  // Starts the full sign-in (LoginManage's login action on the main card); the same hook as
  // ResponseEnvelope::setSignInAction.
  static void setLoginAction(std::function<void()> action);
  static void startLogin();

  static constexpr int kCountOfPage = 20;
  static constexpr int kEmptyRepliesToStop = 3;
  static constexpr double kHudSeconds = 2.0;
  static constexpr const char* kAccountOccupiedMessage = ResponseEnvelope::kSignedInElsewhereMessage;

  // The empty-reply counter shared by every wall screen.
  static int emptyReplyCount();
  static void resetEmptyReplyCount();  // for tests

  // ---- The home page and the app.
  void viewDidLoad() override;
  void switchTabBar() override;
  void refreshData() override;
  void cancelAllRequest() override;
  void beginUpload(PhotoUploadInfo item);
  // Opens the city picker with the wall as its delegate.
  void pushTownList();
  void didSelectCity_cityName(const std::string& cityID, const std::string& cityName) override;

  // ---- The cells.
  void kissAction(PictureWallCell& cell) override;
  void pushProfile(PictureWallCell& cell) override;
  void pushInfo(PictureWallCell& cell) override;
  void doComment(PictureWallCell& cell) override;
  void showAction(PictureWallCell& cell) override;
  void uploadRepeatOnCell(UploadingCell& cell) override;
  void uploadCancelOnCell(UploadingCell& cell) override;

  // ---- The picture pager.
  void requestMoreImages() override;
  void refreshTableCellIndex(int index) override;
  std::vector<std::shared_ptr<PictureWallEntity>> cycleListData() const override { return listData_; }
  void countKissEntity_num(const std::shared_ptr<PictureWallEntity>& entity, int num) override;

  // ---- Replies.
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  // ---- Table.
  int numberOfSectionsInTableView(pf::TableView& tv) override;
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  bool tableView_canEditRowAtIndexPath(pf::TableView&, pf::IndexPath) override { return false; }

  // ---- Internal operations, public for the home page and tests.
  void isRequestData();
  void refreshMore(bool gotPictures);
  void accountIsOccupied();
  void clearTableView();
  // The loading line under the list while a later page comes; the following feed has none.
  virtual void refreshFootView(bool loading);
  void addLogoutIcon();
  void removeLogoutIcon();
  void initUploadData();
  // The stored posts of the signed-in user become the queue and are sent again; those of
  // another user stay stored, untouched.
  void loadUploadQueue();
  void clearUploadItem();
  void saveUploadInfo();
  void uploadEntity(PhotoUploadInfo item);

  // The reuse identifier of a picture row by its comment count.
  static std::string identifierForReplyCount(const std::string& replyCount);

  // ---- State.
  bool more() const { return more_; }
  int countOfPage() const { return countOfPage_; }
  bool locationed() const { return locationed_; }
  const std::string& startID() const { return startID_; }
  const std::string& lastID() const { return lastID_; }
  const std::string& cityID() const { return cityID_; }
  const std::string& cityName() const { return cityName_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const pf::Value& uploadList() const { return uploadList_; }
  const std::vector<std::shared_ptr<PictureWallEntity>>& listData() const { return listData_; }
  const std::shared_ptr<pf::Button>& btnPicture() const { return btnPicture_; }
  const std::shared_ptr<pf::Label>& lbFootView() const { return lbFootView_; }
  std::shared_ptr<ImagesBrowser> cycleDelgate() const { return cycleDelgate_.lock(); }
  // Where the queue is kept; the documents folder's "uploadItem.plist" unless a test moves it.
  const std::string& uploadFilePath() const { return uploadFilePath_; }

 protected:
  PictureWallController();

  // The hall alone keeps the header city, the upload queue and the observers.
  bool isHall() const;
  // The URL of the next page; the following feed asks for its own.
  virtual std::string wallURL(const std::string& start, const std::string& last);
  // The label of the usage events for the profile and the picture pager.
  virtual std::string usageLabel() const { return "FromIndexHall"; }
  // Run by viewDidLoad in this order; the following feed lays itself out on its own.
  virtual void setRootView();
  virtual void addListView();
  // An empty list and its table at `frame`, with the pull-to-refresh header.
  void makeListView(const pf::Rect& frame);
  void observeDeletions();
  void deleteImage(const pf::Value& userInfo);

 private:
  std::shared_ptr<PictureWallController> selfWall();
  std::shared_ptr<PictureWallHomePage> homePage() const;
  std::shared_ptr<RequestCallback> callback();
  void refreshData_indexPath_withData(PictureWallCell& cell, pf::IndexPath ip,
                                      const std::shared_ptr<PictureWallEntity>& entity);
  void refreshImage_index_withData(PictureWallCell& cell, const std::shared_ptr<PictureWallEntity>& entity);
  void displayEmptyData_withData(bool success, const RequestInfo& info);
  void wallReplied(const RequestInfo& info);
  void wallFailed(const RequestInfo& info, bool showError);
  void kissReplied(const RequestInfo& info);
  void kissFailed(const RequestInfo& info);
  void uploadReplied(const RequestInfo& info);
  void uploadFailedFor(const pf::Value& item);
  std::optional<std::size_t> uploadIndexOf(const pf::Value& item) const;
  std::optional<std::size_t> indexOfEntity(const PictureWallEntity* entity) const;
  void refreshKissLabel(const std::shared_ptr<PictureWallEntity>& entity);
  void openPager(PictureWallCell& cell);
  void reloadUploadSection();
  void refreshListData();
  static void showHud(const std::string& text, bool error);
  void logFirstRow();

  bool more_ = true;
  int countOfPage_ = kCountOfPage;
  std::weak_ptr<ImagesBrowser> cycleDelgate_;
  bool locationed_ = false;
  std::string startID_ = "-1";
  std::string lastID_ = "-1";
  std::string cityID_;
  std::string cityName_;
  std::shared_ptr<pf::TableView> listView_;
  pf::Value uploadList_ = pf::Value::array();
  std::vector<pf::Value> uploading_;  // queue items whose upload is in flight
  pf::Value otherUsersUploads_ = pf::Value::array();  // stored posts of a user not signed in
  std::vector<std::shared_ptr<PictureWallEntity>> listData_;
  std::shared_ptr<pf::Button> btnPicture_;
  std::shared_ptr<pf::Label> lbFootView_;
  std::shared_ptr<pf::ActivityIndicator> activtyView_;
  std::string uploadFilePath_;
  bool pageCheckPending_ = false;
  // The wall's page requests ("LISTDATA"); a page let go of is dropped when it answers.
  ReplyGuard pages_{"LISTDATA"};
};
