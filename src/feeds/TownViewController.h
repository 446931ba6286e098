// TownViewController: the city picker of the hall. One block for the city the device is in
// ("当前定位城市", found by sending the app's location fix to the server and kept in the user
// default "kLocaitonFile" across launches) above the server's city list, grouped by category.
// Choosing a city, or the located-city block, hands id and name to the delegate and pops.
//
// Main thread only. Order: init -> the wall sets itself as delegate and pushes -> viewDidLoad
// shows the stored city, asks for the list and locates silently -> replies, "kLocaiton"
// notifications, taps. A new locate request cancels the pending one and an answer to an older
// one is dropped, so only the newest reply can name the city.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feeds/TownViewDelegate.h"
#include "net/ReplyGuard.h"
#include "net/RequestCallback.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class TownEntity;

class TownViewController : public pf::ViewController,
                           public RequestCallback,
                           public pf::TableViewDataSource,
                           public pf::TableViewDelegate {
 public:
  static std::shared_ptr<TownViewController> init();
  ~TownViewController() override;

  static constexpr char kListCode[] = "kListData";
  static constexpr char kLocationCode[] = "kLocation";
  static constexpr char kStoreKey[] = "kLocaitonFile";
  static constexpr char kLocationNotification[] = "kLocaiton";
  static constexpr char kNoCityTitle[] = "未定位城市";
  static constexpr char kEmptyListMessage[] = "没有相关数据，下拉刷新试试";
  static constexpr char kLocationOffMessage[] = "请打开设备的定位功能";
  static constexpr char kLocationFailedMessage[] = "囧，定位失败啦...";

  void setDelegate(std::weak_ptr<TownViewDelegate> d) { delegate_ = std::move(d); }

  void viewDidLoad() override;
  void isRequestData();
  void refreshLocaion();
  void beginLocation(bool alertWhenOff);
  void appLocation();
  void requestLocaiton();
  void displayLocationMessage();
  void doBack();
  void startActityView();
  void stopActityView();

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  int numberOfSectionsInTableView(pf::TableView& tv) override;
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::shared_ptr<pf::View> tableView_viewForHeaderInSection(pf::TableView& tv, int section) override;
  std::optional<double> tableView_heightForHeaderInSection(pf::TableView&, int) override { return 20; }
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) override { return 50; }
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;

  bool requesting() const { return requesting_; }
  const std::optional<std::string>& cityID() const { return cityID_; }
  const std::optional<std::string>& currentCity() const { return currentCity_; }
  const std::vector<std::shared_ptr<TownEntity>>& listData() const { return listData_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const std::shared_ptr<pf::Button>& btnCity() const { return btnCity_; }
  const std::shared_ptr<pf::Button>& btnRefresh() const { return btnRefresh_; }
  const std::shared_ptr<pf::ActivityIndicator>& actityView() const { return actityView_; }

 protected:
  TownViewController() = default;

 private:
  std::shared_ptr<TownViewController> selfTown();
  void listReplied(const RequestInfo& info);
  void locateReplied(const RequestInfo& info);
  void choose(const std::string& cityID, const std::string& cityName);

  std::weak_ptr<TownViewDelegate> delegate_;
  bool requesting_ = false;
  std::shared_ptr<pf::TableView> listView_;
  std::vector<std::shared_ptr<TownEntity>> listData_;
  std::optional<std::string> cityID_;
  std::optional<std::string> currentCity_;
  std::shared_ptr<pf::Button> btnCity_;
  std::shared_ptr<pf::Button> btnRefresh_;
  std::shared_ptr<pf::ActivityIndicator> actityView_;
  ReplyGuard locate_{kLocationCode};
};
