// QRVViewController: the base of the list screens that page through pictures or people. It
// attaches the pull-to-refresh header to the list's table, keeps the loading flag the header
// asks about, hands the list the shared dispatcher, offers the hooks each list fills in
// (refreshData, cancelAllRequest, switchTabBar) and, while slideTopItem is on, slides the home
// page's top tab bar away as the list is scrolled down and back as it is scrolled up.
//
// Main thread only. A refresh cycle: the header triggers (a pull, or
// reloadTableViewHeaderDataSource) -> refresh YES -> refreshData -> the list's reply or failure
// -> doneLoadingTableViewHeaderData -> refresh NO. While refresh is set the header refuses a
// second trigger. The list sends doneLoadingTableViewHeaderData from both of its callbacks.
#pragma once

#include <memory>

#include "app/GBCardViewController.h"
#include "net/RequestCallback.h"
#include "platform/ui/refresh_header.h"
#include "platform/ui/table_view.h"

class HTTPConnection;

// What a list needs of the home page hosting it as a top tab: the bar that slides. The home page
// controller implements it.
class QRVHomePage {
 public:
  virtual ~QRVHomePage() = default;
  // Null when the page has no bar (the bar rules then do nothing).
  virtual std::shared_ptr<pf::View> topBar() const = 0;
};

class QRVViewController : public GBCardViewController,
                          public RequestCallback,
                          public pf::RefreshHeaderDelegate,
                          public pf::TableViewDelegate {
 public:
  static std::shared_ptr<QRVViewController> init();
  ~QRVViewController() override;

  // The offset a programmatic refresh pulls the table to.
  static constexpr double kPullOffset = -68;
  static constexpr double kHideBarDuration = 0.5;
  static constexpr double kShowBarDuration = 0.1;

  // Called once by a list after it has built its table.
  void loadRefreshTableHeaderView(const std::shared_ptr<pf::TableView>& table);

  // The hooks. The base refreshData stops the playing voice clip; the other two are empty.
  virtual void refreshData();
  virtual void cancelAllRequest() {}
  virtual void switchTabBar() {}

  // Starts a refresh as if the user had pulled; nothing while one runs.
  void reloadTableViewHeaderDataSource();
  // Closes the header, whatever the outcome of the refresh.
  void doneLoadingTableViewHeaderData();

  // The header's delegate.
  void refreshHeaderDidTriggerRefresh(pf::RefreshHeader& header) override;
  bool refreshHeaderDataSourceIsLoading(pf::RefreshHeader& header) override;

  // The table's scrolling (a list that overrides these calls them from its own).
  void scrollViewDidScroll(pf::ScrollView& sv) override;
  void scrollViewWillEndDragging_withVelocity_targetContentOffset(pf::ScrollView& sv, pf::Point velocity,
                                                                  pf::Point* targetContentOffset) override;
  void scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool decelerate) override;
  bool scrollViewShouldScrollToTop(pf::ScrollView& sv) override;

  void viewWillAppear(bool animated) override;

  bool refresh() const { return refresh_; }
  bool slideTopItem() const { return slideTopItem_; }
  void setSlideTopItem(bool on) { slideTopItem_ = on; }
  const pf::Rect& originalRect() const { return originalRect_; }
  const std::shared_ptr<pf::RefreshHeader>& refreshView() const { return refreshView_; }
  // The home page hosting this list (not retained); null outside the home page.
  std::shared_ptr<QRVHomePage> homeController() const { return homeController_.lock(); }
  void setHomeController(std::weak_ptr<QRVHomePage> home) { homeController_ = std::move(home); }
  // The dispatcher (not retained; the shared one again if it was replaced).
  std::shared_ptr<HTTPConnection> httpConnection() const;

 protected:
  QRVViewController();

 private:
  std::shared_ptr<pf::View> topBar() const;
  void moveTopBar(double y, double duration);

  bool refresh_ = false;
  bool slideTopItem_ = false;
  pf::Rect originalRect_;
  std::shared_ptr<pf::RefreshHeader> refreshView_;
  std::weak_ptr<pf::ScrollView> table_;
  std::weak_ptr<QRVHomePage> homeController_;
  std::weak_ptr<HTTPConnection> httpConnection_;
};
