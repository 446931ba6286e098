// KLForbidViewController: the blacklist, the users the signed-in user blocked from private
// messages, 20 a page, with pull-to-refresh, a load-more footer, swipe-to-unblock ("解除"), an
// edit mode in which every row can be unblocked, and a tap that opens the conversation with that
// user (KLForbidDetailViewController) without its input bar.
//
// Main thread only. Pages are parsed off the main thread; the rows change only on the main
// thread. Paging state belongs to each screen. A refresh lets go of the pages asked before it: an
// older page answered later is dropped, and a refresh that finds nobody empties the list.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messages/KLPrivateMsgDetailViewController.h"
#include "net/RequestCallback.h"
#include "platform/ui/refresh_header.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class KLLoadingMoreView;
class KLPrivateListCell;
class PrivateMsgListEntity;
namespace pf {
class Button;
}

class KLForbidViewController : public pf::ViewController,
                               public RequestCallback,
                               public pf::TableViewDataSource,
                               public pf::TableViewDelegate,
                               public pf::RefreshHeaderDelegate,
                               public KLPrivateMsgDetailViewControllerDelegate {
 public:
  using Rows = std::vector<std::shared_ptr<PrivateMsgListEntity>>;
  static constexpr int kPageSize = 20;
  static constexpr int kKind = 52;
  static constexpr double kRowHeight = 65;
  static constexpr char kWeakNetworkTips[] = "网络不给力呀，重试下看看";
  static constexpr char kBadReplyMessage[] = "服务器返回异常";

  static std::shared_ptr<KLForbidViewController> init();
  ~KLForbidViewController() override;

  int flagTabSelected() const { return flagTabSelected_; }
  void setFlagTabSelected(int tab) { flagTabSelected_ = tab; }

  // ---- For tests and the tour.
  const Rows& arrayGift() const { return rows_; }
  const std::shared_ptr<pf::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<KLLoadingMoreView>& loadingMoreView() const { return loadingMoreView_; }
  const std::shared_ptr<pf::RefreshHeader>& refreshTableHeaderView() const { return refreshHeader_; }
  const std::shared_ptr<pf::Button>& btnEdit() const { return btnEdit_; }
  const std::shared_ptr<pf::Button>& btnDone() const { return btnDone_; }
  const std::shared_ptr<pf::Button>& btnNoKissTips() const { return btnNoKissTips_; }
  bool reloading() const { return reloading_; }
  bool loadedOnce() const { return loadedOnce_; }
  // The last row's uid as the server wrote it ("-1" before the first page).
  const std::string& nextStartId() const { return nextStartId_; }
  int moreRows() const { return moreRows_; }
  bool editing() const { return editing_; }

  void loadData();
  void getMore();
  void reloadTableViewDataSource();
  void editAction();
  void doneAction();
  void setBtnEditStatus();
  void deletePrivateActionWithIndex(pf::IndexPath ip);
  void deletePrivateSuccessAtRow(int row);
  void goUserInfo(const std::string& uid);
  // Fills a row (kind 52, the only one).
  void refreshCell_rowAtIndexPath_type(KLPrivateListCell& cell, pf::IndexPath ip, int type);
  void reloadData();

  // The conversation screen unblocked its user.
  void deletePrivateSuccessWithIndex(const std::shared_ptr<PrivateMsgListEntity>& conversation) override;

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<std::string> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(pf::TableView& tv,
                                                                                        pf::IndexPath ip) override;
  void tableView_willBeginEditingRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didEndEditingRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_commitEditingStyle_forRowAtIndexPath(pf::TableView& tv, pf::TableViewCellEditingStyle style,
                                                      pf::IndexPath ip) override;
  void scrollViewDidScroll(pf::ScrollView& sv) override;
  void scrollViewWillBeginDragging(pf::ScrollView& sv) override;
  void scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool decelerate) override;
  void refreshHeaderDidTriggerRefresh(pf::RefreshHeader& header) override;
  bool refreshHeaderDataSourceIsLoading(pf::RefreshHeader& header) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 protected:
  KLForbidViewController() = default;

 private:
  std::shared_ptr<KLForbidViewController> selfScreen();
  void initTableView();
  void initNavigationRightButton();
  void requestPage(const std::string& startId);
  void parseForbidData(const pf::Value& reply);
  void takePage(Rows page, std::optional<std::string> nextStartId);
  void refreshTableForbid();
  void doneLoadingTableViewData();
  void initNoKissTips();
  void removeNoKissTips();
  void stopFooter();
  void layoutCell(int row, bool indent);

  int flagTabSelected_ = kKind;
  Rows rows_;
  bool reloading_ = false;
  bool loadedOnce_ = false;
  std::string nextStartId_ = "-1";
  int moreRows_ = -1;
  // A page came without rows: the last rows, built again by every reload, must not ask for the
  // next one by themselves (once per round trip, for ever). The user's next drag or pull does.
  bool waitsForUser_ = false;
  bool editing_ = false;
  // Bumped by each refresh: pages asked before it are dropped when they answer.
  std::uint64_t generation_ = 0;
  double dragStartY_ = 0;
  std::vector<std::uint64_t> observers_;

  std::shared_ptr<pf::TableView> tableView_;
  std::shared_ptr<KLLoadingMoreView> loadingMoreView_;
  std::shared_ptr<pf::RefreshHeader> refreshHeader_;
  std::shared_ptr<pf::Button> btnEdit_, btnDone_, btnNoKissTips_;
};
