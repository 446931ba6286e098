// SingleRelationViewController: one list of one user: whom the user follows (0), the user's
// followers (1) or the visitors of the user's profile (2), 20 rows a page, as user rows with a
// follow button. Follows and unfollows made here are counted and, when the screen leaves,
// written into the signed-in user's cached following count (never below 0), and the delegate
// (the own profile page) is told. Rows follow "NotificationFollow" from profile pages.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/RequestCallback.h"
#include "platform/core/notification_center.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class FansEntity;
class KLAPI;
class KLFollowListCell;

class SingleRelationViewControllerDelegate {
 public:
  virtual ~SingleRelationViewControllerDelegate() = default;
  virtual void followCountChaged() = 0;
};

class SingleRelationViewController : public pf::ViewController,
                                     public RequestCallback,
                                     public pf::TableViewDataSource,
                                     public pf::TableViewDelegate,
                                     public pf::ActionSheetDelegate {
 public:
  static constexpr int kPageSize = 20;
  static constexpr char kPageCode[] = "reqID";

  static std::shared_ptr<SingleRelationViewController> initWithNibName_bundle_RelationType(const std::string& nibName,
                                                                                          const std::string& bundle,
                                                                                          int relationType);
  ~SingleRelationViewController() override;

  int relationType() const { return relationType_; }
  const std::string& uid() const { return uid_; }
  void setUid(std::string uid) { uid_ = std::move(uid); }
  void setDelegate(std::weak_ptr<SingleRelationViewControllerDelegate> d) { delegate_ = std::move(d); }

  // ---- For tests and the tour.
  const std::vector<std::shared_ptr<FansEntity>>& listData() const { return listData_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  bool hasMoreData() const { return hasMoreData_; }
  int followCount() const { return followCount_; }
  // The row's cell as the table would make it now.
  std::shared_ptr<KLFollowListCell> visibleCell(int row) const;

  void loadData();
  void follow(int row);
  void goUserInfo(int row);
  void followCountChanged();
  void followStateChanged(const pf::Value& userInfo);
  void leftBarButtonAction();

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;
  void actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) override;
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 protected:
  SingleRelationViewController() = default;

 private:
  std::shared_ptr<SingleRelationViewController> selfScreen();
  void reframeCell(KLFollowListCell& cell, const FansEntity& fans, int row);
  void sendFollow(int row, bool follow);

  int relationType_ = 0;
  std::string uid_;
  std::weak_ptr<SingleRelationViewControllerDelegate> delegate_;
  std::shared_ptr<pf::TableView> listView_;
  std::vector<std::shared_ptr<FansEntity>> listData_;
  int selectedRow_ = -1;
  bool hasMoreData_ = true;
  int followCount_ = 0;
  std::shared_ptr<KLAPI> bgAPI_;
  pf::ObserverToken followObserver_ = 0;
};
