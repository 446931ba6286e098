// BaseFlowController and ShowViewController: the home page's anchors tab ("主播"). The app's
// anchors are shown two to a row with their live state. The list loads in two steps: the server
// names the anchors' uids, then one batch request brings all of those users. There is no paging;
// two empty batch replies in a row (counted for the class) hold further batches until a
// pull-to-refresh. Only a signed-in user sees the list; otherwise a prompt says to sign in. A tap
// opens the live room when it is open, the profile when it is not, and nothing for a user who is
// neither kind of anchor.
//
// Main thread only. init -> viewDidLoad -> switchTabBar each time the tab is tapped -> uid reply
// -> batch reply. A batch reply always replaces the tiles: the uids name the whole list, so
// showing the tab again never shows an anchor twice.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/QRVViewController.h"
#include "feeds/FlowCell.h"
#include "platform/core/value.h"
#include "platform/ui/table_view.h"

class FlowEntity;

class BaseFlowController : public QRVViewController, public pf::TableViewDataSource, public FlowCellDelegate {
 public:
  ~BaseFlowController() override;

  static constexpr char kCodeUserID[] = "ListUserID";
  static constexpr char kCodeList[] = "LISTDATA";
  static constexpr char kPictureSize[] = "b300_300";
  static constexpr double kRowHeight = 195;
  static constexpr char kEmptyListMessage[] = "没有找到美女呦，下拉刷新试试";
  static constexpr char kSignInPrompt[] = "登陆后才能看到主播!";

  static int emptyReplyCount();
  static void resetEmptyReplyCount();  // for tests

  void viewDidLoad() override;
  void switchTabBar() override;
  void refreshData() override;
  void cancelAllRequest() override;
  void requestListUserID();
  virtual void isRequestData() {}

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  void displayLoginStatus(bool signedIn);
  void displayEmptyData_withData(bool success, const RequestInfo& info);
  void refreshMore(bool gotItems);

  int getNumberOfRow() const;
  int numberOfSectionsInTableView(pf::TableView&) override { return 1; }
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) override { return kRowHeight; }
  void refreshCellData_indexPath(FlowCell& cell, pf::IndexPath ip);
  void cellClickAction_withIdx(FlowCell& cell, int index) override;

  bool more() const { return more_; }
  const std::vector<std::shared_ptr<FlowEntity>>& listData() const { return listData_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const pf::Value& listUserID() const { return listUserID_; }
  const std::shared_ptr<pf::View>& backView() const { return backView_; }

 protected:
  BaseFlowController() = default;
  std::shared_ptr<RequestCallback> callback();
  void setMore(bool more) { more_ = more; }

  pf::Value listUserID_;

 private:
  void userIDReplied(const RequestInfo& info);
  void listReplied(const RequestInfo& info);
  void openRoom(const FlowEntity& anchor);
  void openProfile(const FlowEntity& anchor);

  bool more_ = true;
  std::vector<std::shared_ptr<FlowEntity>> listData_;
  std::shared_ptr<pf::TableView> listView_;
  std::shared_ptr<pf::View> backView_;
};

class ShowViewController : public BaseFlowController {
 public:
  static std::shared_ptr<ShowViewController> init();

  // "&data[]=" and one uid for each, in order, each escaped as a query value.
  static std::string userSuffix(const pf::Value& uids);

  // The batch request for the uids of the last uid reply.
  void isRequestData() override;

 protected:
  ShowViewController() = default;
};
