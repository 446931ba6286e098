// NearbyViewController: the nearby tab of the home page. It takes its own location fix, sends it
// with the signed-in uid and lists the people the server finds near it, 20 a page, in the
// server's order; a row (NearbyCell) shows avatar and badge, nickname, signature, the person's
// four counters, a distance tag, a private-message and a follow button, and opens the profile.
// A signed-out user sees a full-view picture instead of the list.
//
// Main thread only. Made once by the home page; switchTabBar (each time the tab is chosen)
// locates and loads, or refreshes. Without a fix the list is asked for at 0, 0 and shows the
// location-off picture over its first page. Two empty pages in a row (counted for the class)
// stop paging until a pull-to-refresh. A page let go of (refresh, another user signing in) is
// dropped when it answers. A follow reply changes the person it was sent for, whatever the row
// shows by then.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/HeadView.h"
#include "app/QRVViewController.h"
#include "net/ReplyGuard.h"
#include "platform/device/location.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class NearbyInfoView;
class PersonInfoEntity;

class NearbyViewDelegate {
 public:
  virtual ~NearbyViewDelegate() = default;
  virtual void attentionAction(const std::shared_ptr<PersonInfoEntity>& person) = 0;
  virtual void privateMsgAction(const std::shared_ptr<PersonInfoEntity>& person) = 0;
};

class NearbyCell : public pf::TableViewCell, public RequestCallback, public pf::ActionSheetDelegate {
 public:
  static std::shared_ptr<NearbyCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                   const std::string& identifier);
  static constexpr char kUnfollowQuestion[] = "真的要取消关注TA吗?";

  void updateTableCell();
  void attentionButtonAction();
  void privateMsgButtonAction();
  void actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) override;
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  void setPersonInfoEntity(std::shared_ptr<PersonInfoEntity> person) { personInfoEntity_ = std::move(person); }
  const std::shared_ptr<PersonInfoEntity>& personInfoEntity() const { return personInfoEntity_; }
  void setDelegate(std::weak_ptr<NearbyViewDelegate> d) { delegate_ = std::move(d); }

  // Sends a follow ("AddAttenInfo") or unfollow ("DelAttenInfo") of `person` with `callback`
  // answering; the person travels in the record.
  static void sendFollow(const std::shared_ptr<PersonInfoEntity>& person, bool follow,
                         const std::shared_ptr<RequestCallback>& callback);
  // The person a follow record was sent for (null when none).
  static std::shared_ptr<PersonInfoEntity> personOf(const RequestInfo& info);

  std::shared_ptr<HeadView> headImageView;
  std::shared_ptr<pf::ImageView> headFrameView;
  std::shared_ptr<pf::Label> nameLabel, signatureLabel, distanceLabel;
  std::shared_ptr<NearbyInfoView> nearbyInfoView;
  std::shared_ptr<pf::ImageView> distanceBgImageView, distanceImageView;
  std::shared_ptr<pf::Button> privateMsgButton, attentionButton;

 protected:
  explicit NearbyCell(const std::string& identifier) : pf::TableViewCell(pf::TableViewCellStyle::Default, identifier) {}

 private:
  void build();
  void showFollowed(bool followed);

  std::shared_ptr<PersonInfoEntity> personInfoEntity_;
  std::shared_ptr<PersonInfoEntity> sheetPerson_;  // whom the open unfollow question is about
  std::weak_ptr<NearbyViewDelegate> delegate_;
};

class NearbyViewController : public QRVViewController,
                             public pf::TableViewDataSource,
                             public NearbyViewDelegate,
                             public pf::device::LocationManagerDelegate,
                             public pf::ActionSheetDelegate {
 public:
  static std::shared_ptr<NearbyViewController> init();
  ~NearbyViewController() override;

  static constexpr char kCode[] = "kNearbyListData";
  static constexpr int kCountOfPage = 20;
  static constexpr int kEmptyRepliesToStop = 2;
  static constexpr double kRowHeight = 95;
  static constexpr int kLoadMoreRows = 10;
  static constexpr char kEmptyListMessage[] = "没有找到美女呦，下拉刷新试试";
  static constexpr char kLocatingText[] = "正在定位...";

  static int emptyReplyCount();
  static void resetEmptyReplyCount();  // for tests

  void viewDidLoad() override;
  void switchTabBar() override;
  void startLocation();
  void stopLocation();
  void isRequestData();
  void refreshData() override;
  void cancelAllRequest() override;
  void refreshMore(bool gotPeople);
  void clearTableView();
  void refreshListData();
  void followStateChanged(const pf::Value& userInfo);
  void displayEmptyData();

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) override { return kRowHeight; }
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;

  void pushProfile(const std::string& uid);
  void attentionAction(const std::shared_ptr<PersonInfoEntity>& person) override;
  void privateMsgAction(const std::shared_ptr<PersonInfoEntity>& person) override;
  void actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) override;

  void locationManager_didUpdateToLocation_fromLocation(pf::device::LocationManager& manager,
                                                        const pf::device::Location& now,
                                                        const std::optional<pf::device::Location>& from) override;
  void locationManager_didFailWithError(pf::device::LocationManager& manager, const pf::Error& error) override;
  void locationManager_didChangeAuthorizationStatus(pf::device::LocationManager& manager,
                                                    pf::device::AuthorizationStatus status) override;

  bool more() const { return more_; }
  bool openLocation() const { return openLocation_; }
  double latitude() const { return latitude_; }
  double longitude() const { return longitude_; }
  const std::string& startID() const { return startID_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const std::vector<std::shared_ptr<PersonInfoEntity>>& topData() const { return topData_; }
  const std::shared_ptr<pf::Button>& btnPicture() const { return btnPicture_; }
  const std::shared_ptr<pf::device::LocationManager>& location() const { return location_; }

 protected:
  NearbyViewController() = default;

 private:
  std::shared_ptr<NearbyViewController> selfNearby();
  void located(bool withFix);
  void setListHeader();
  void pageReplied(const RequestInfo& info);
  void pageFailed();
  void followReplied(const RequestInfo& info);

  std::shared_ptr<pf::TableView> listView_;
  std::vector<std::shared_ptr<PersonInfoEntity>> topData_;
  std::shared_ptr<pf::device::LocationManager> location_;
  double latitude_ = 0;
  double longitude_ = 0;
  std::size_t currentIndex_ = 0;
  std::shared_ptr<PersonInfoEntity> sheetPerson_;  // whom the open unfollow question is about
  bool more_ = true;
  std::string startID_ = "-1";
  bool openLocation_ = false;
  std::shared_ptr<pf::Button> btnPicture_;
  ReplyGuard pages_{kCode};
};
