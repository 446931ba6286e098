// HomeController: the side menu, the left card of the card stack. A menu of seven rows that make
// the main card show the matching screen and, while somebody is signed in, a header
// (LeftCardHeadView) with the user's avatar, nickname, badges, counters and roses left.
//
// Main thread only. The header follows sign-in and sign-out at once; the profile is requested
// at load, at sign-in and each time the menu appears, and every answer refills the header. The
// counters arrive through "kShowNotification" (the poller restarts whenever the menu appears).
#pragma once

#include <memory>
#include <string>

#include "app/GBCardViewController.h"
#include "app/LeftCardHeadView.h"
#include "app/MyPageFirstHead.h"
#include "app/MyPageHeadViewDelegate.h"
#include "net/RequestCallback.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"

inline constexpr char kUserInfoRequestCode[] = "kUserInfo";

// A menu row: the cell's background and its pressed background.
class HomeTableCell : public pf::TableViewCell {
 public:
  static std::shared_ptr<HomeTableCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                      const std::string& identifier);
  std::shared_ptr<pf::ImageView> pressBackImageView;

 protected:
  using pf::TableViewCell::TableViewCell;
};

class HomeController : public GBCardViewController,
                       public RequestCallback,
                       public pf::TableViewDataSource,
                       public pf::TableViewDelegate,
                       public MyPageHeadViewDelegate,
                       public MyPageFirstHeadDelegate,
                       public ShareComViewDelegate {
 public:
  static std::shared_ptr<HomeController> init();
  ~HomeController() override;

  static constexpr int kRowCount = 7;
  static constexpr int kFansRow = 4;
  static constexpr int kBubbleTag = 100010;
  static constexpr int kBubbleLabelTag = 100011;
  static const char* rowTitle(int row);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  void isRequestData();
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;
  void switchItem(int row);
  void refreshNotificationData(const std::shared_ptr<NotificationEntity>& counters);
  void refreshFansTableCell(long long count);
  void refreshHeaderViewTip(int tab);
  void switchToViewController(int code) override;
  void handleTapGes(pf::GestureRecognizer& recognizer) override;
  void handleTapGesture(pf::GestureRecognizer& recognizer) override;
  void HandleMainCell(const std::shared_ptr<MyTableCellButton>& button);
  bool gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer& recognizer, const pf::Touch& touch) override;
  void RefreshSmallImage();
  void RefreshSmallImageForLogin();
  void RefreshSmallImageForLoginout();
  void giftCountChanged(const pf::Value& userInfo);

  // Table.
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;

  const std::shared_ptr<PersonInfoEntity>& personInfo() const { return personInfo_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const std::shared_ptr<LeftCardHeadView>& headerView() const { return headerView_; }

 protected:
  HomeController() = default;

 private:
  std::shared_ptr<HomeController> selfHome();
  void buildHeader(bool inLoadView);

  std::shared_ptr<PersonInfoEntity> personInfo_;
  std::shared_ptr<pf::TableView> listView_;
  std::shared_ptr<LeftCardHeadView> headerView_;
  std::weak_ptr<MyTableCellButton> selectedCellButton_;
};
