// RankViewController: the ranking home, the home page's first tab. From one cached reply it
// shows an auto-scrolling banner of featured items over one horizontal strip per ranking
// (RankCateController): people, pictures or further ranking lists. A banner page or a tile opens
// a person ranking, the hot pictures, a live room, a profile or the voting contest.
//
// Main thread only. Order: init -> viewDidLoad (the table, no request) -> switchTabBar when the
// home page shows the tab (the first request) -> replies; later requests on pull-to-refresh or a
// second tap on the tab. A failed request is answered with the stored reply when there is one;
// it is shown with the network message.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/QRVViewController.h"
#include "feeds/NQCycleScrollView.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class CycleEntity;
class KLRankEntity;

// One strip: the category's icon tile, then one tile per item.
class RankCateController : public pf::ViewController, public pf::ScrollViewDelegate {
 public:
  static std::shared_ptr<RankCateController> init();

  static constexpr double kTileWidth = 77.5;
  static constexpr double kTileHeight = 75;
  static constexpr double kStripWidth = 310;
  static constexpr double kLoadStep = 155;
  static constexpr int kFirstTiles = 5;

  // YES when the category has at least one item.
  bool resolutionData(const pf::Value& category);
  void refreshScrollView();
  void listClickAction(int tag);
  static void pushInfoController(const std::shared_ptr<KLRankEntity>& item);
  void refreshImageForSubview(int page);

  void scrollViewDidScroll(pf::ScrollView& sv) override;

  const std::shared_ptr<pf::ScrollView>& listView() const { return listView_; }
  const std::vector<std::shared_ptr<KLRankEntity>>& listData() const { return listData_; }
  const std::string& listType() const { return listType_; }
  double currentX() const { return currentX_; }
  const std::shared_ptr<pf::Button>& btnTitle() const { return btnTitle_; }
  // The tile of item i (1-based tag), or null.
  std::shared_ptr<pf::Button> tile(int tag) const;

  // The size text of a tile's picture.
  static std::string tileSize(const KLRankEntity& item);

 protected:
  RankCateController() = default;

 private:
  void loadTitleImage(bool thread);
  void loadTileImage(int tag, bool thread);

  std::shared_ptr<pf::ScrollView> listView_;
  std::vector<std::shared_ptr<KLRankEntity>> listData_;
  double currentX_ = 0;
  std::string listType_;
  std::shared_ptr<pf::Button> btnTitle_;
};

class RankViewController : public QRVViewController,
                           public pf::TableViewDataSource,
                           public NQCycleScrollViewDelegate {
 public:
  static std::shared_ptr<RankViewController> init();
  ~RankViewController() override;

  static constexpr char kCode[] = "kListData";
  static constexpr double kRowHeight = 80;

  void viewDidLoad() override;
  void switchTabBar() override;
  void refreshData() override;
  void isRequestData();

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) override { return kRowHeight; }

  std::optional<int> numberOfCycleScrollView() override;
  bool requestIamge_withIndex(const std::shared_ptr<pf::Button>& page, int index) override;
  void cycleView_didSelectAtIndex(NQCycleScrollView& banner, int index) override;

  // Opens a banner item.
  static void clickAction(const std::shared_ptr<CycleEntity>& item);
  // The size text of a banner picture.
  std::string bannerSize(const CycleEntity& item) const;

  bool requesting() const { return requesting_; }
  bool longScreen() const { return longScreen_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const std::vector<std::shared_ptr<CycleEntity>>& topData() const { return topData_; }
  const std::vector<std::shared_ptr<RankCateController>>& listControllers() const { return listControllers_; }
  std::shared_ptr<NQCycleScrollView> banner() const;

 protected:
  RankViewController() = default;

 private:
  std::shared_ptr<RankViewController> selfRank();
  void replied(const RequestInfo& info);

  bool requesting_ = false;
  bool longScreen_ = false;
  std::shared_ptr<pf::TableView> listView_;
  std::vector<std::shared_ptr<CycleEntity>> topData_;
  std::vector<std::shared_ptr<RankCateController>> listControllers_;
};
