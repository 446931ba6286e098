// FollowViewController: the signed-in user's following and followers, two tabs of 10 rows a
// page, with a search of users by nickname (10 results a page) that takes the screen over while
// it runs. One of the main card's pages; the side menu sets needRefresh, so the followers tab is
// reloaded from its first row each time the page is chosen there.
//
// Main thread only. A tab's page that answers after the user switched tabs is dropped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/RequestCallback.h"
#include "platform/core/notification_center.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

// FansEntity, KLAPI and KLFollowListCell are only forward-declared, so the header names them
// through pointers and references alone, and the .cpp must include their full definitions.
class FansEntity;
class KLAPI;
class KLFollowListCell;
namespace pf {
class Button;
class ImageView;
}

// One object serves as its own request callback, text-field delegate, and table data source and
// delegate. Each table callback receives the pf::TableView it is serving, which lets one set of
// methods tell followListView_ from searchListView_.
class FollowViewController : public pf::ViewController,
                             public RequestCallback,
                             public pf::TextFieldDelegate,
                             public pf::TableViewDataSource,
                             public pf::TableViewDelegate {
 public:
  static constexpr int kPageSize = 10;
  // A static constexpr data member is implicitly inline, so this string needs no definition
  // outside the class.
  static constexpr char kSearchCode[] = "ReqSearchID";

  // The constructor is protected, so this factory is the way in. Callers get a std::shared_ptr
  // that owns the controller.
  static std::shared_ptr<FollowViewController> init();
  ~FollowViewController() override;

  bool needRefresh() const { return needRefresh_; }
  void setNeedRefresh(bool on) { needRefresh_ = on; }

  // ---- For tests and the tour.
  const std::shared_ptr<pf::Button>& followingBtn() const { return followingBtn_; }
  const std::shared_ptr<pf::Button>& followerBtn() const { return followerBtn_; }
  const std::shared_ptr<pf::Button>& selectedTab() const { return selectedTab_; }
  const std::shared_ptr<pf::ImageView>& tabSelectedLine() const { return tabSelectedLine_; }
  const std::shared_ptr<pf::View>& searchBoxBackgroundView() const { return searchBoxBackgroundView_; }
  const std::shared_ptr<pf::TextField>& searchBox() const { return searchBox_; }
  const std::shared_ptr<pf::Button>& cancelButton() const { return cancelButton_; }
  const std::shared_ptr<pf::TableView>& followListView() const { return followListView_; }
  const std::shared_ptr<pf::TableView>& searchListView() const { return searchListView_; }
  // These hand out the stored vectors by const reference rather than a copy. A caller sees later
  // loads through them, and any iterator it kept is invalidated once the vector grows.
  const std::vector<std::shared_ptr<FansEntity>>& followList() const { return followList_; }
  const std::vector<std::shared_ptr<FansEntity>>& searchList() const { return searchList_; }
  bool isSearching() const { return isSearching_; }
  bool followHasMoreData() const { return followHasMoreData_; }
  bool searchHasMoreData() const { return searchHasMoreData_; }

  void switchTab(const std::shared_ptr<pf::Button>& tab);
  void loadData(const std::shared_ptr<pf::Button>& tab);
  void getMore();
  void isRequestData();
  void clearTableView();
  void cancelSearchAction();
  void goUserInfo(int row);
  void followStateChanged(const pf::Value& userInfo);

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;
  bool textFieldShouldBeginEditing(pf::TextField& tf) override;
  bool textFieldShouldReturn(pf::TextField& tf) override;
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 protected:
  // Being protected, it can be reached only by init() and by subclasses, never by plain
  // construction from outside.
  FollowViewController() = default;

 private:
  std::shared_ptr<FollowViewController> selfScreen();
  void buildViews();
  void requestTab(bool following, bool overlay);
  // Picks the list the table callbacks read: searchList_ while isSearching_ is set, followList_
  // otherwise. It returns a mutable reference, so writing through it changes the stored list
  // itself.
  std::vector<std::shared_ptr<FansEntity>>& currentList() { return isSearching_ ? searchList_ : followList_; }
  void reframeCell(KLFollowListCell& cell, const FansEntity& fans, int row);

  std::shared_ptr<pf::Button> followingBtn_, followerBtn_, selectedTab_, cancelButton_;
  std::shared_ptr<pf::ImageView> tabSelectedLine_;
  std::shared_ptr<pf::View> tabBackgroundView_, searchBoxBackgroundView_;
  std::shared_ptr<pf::TextField> searchBox_;
  std::shared_ptr<pf::TableView> followListView_, searchListView_;
  // The two row stores. Which one is live follows isSearching_, as currentList() shows.
  std::vector<std::shared_ptr<FansEntity>> followList_, searchList_;
  // Starts at -1, an index that no table row can have.
  int selectedRow_ = -1;
  bool needRefresh_ = false;
  bool isSearching_ = false;
  // Both start true, so followHasMoreData() and searchHasMoreData() report more to fetch before
  // any reply has arrived.
  bool followHasMoreData_ = true;
  bool searchHasMoreData_ = true;
  std::shared_ptr<KLAPI> bgAPI_;
  pf::ObserverToken followObserver_ = 0;
};
