// StarViewController: the stars screen among the main card's screens. A grid of the app's star
// users, three tiles a row, 60 to a page, paged by the last star's uid; a tile (starButton) shows
// the star's square picture with a role badge, the nickname and the signature, and opens the
// star's profile. The screen's own top bar ("明星") slides away while the grid is dragged towards
// later rows and comes back when it is dragged back.
//
// Main thread only. Made once by the main card; viewDidLoad asks for the first page. Two empty
// replies in a row (counted for the class) stop paging until a pull-to-refresh. A page let go of
// by a refresh is dropped when it answers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/QRVViewController.h"
#include "net/ReplyGuard.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class StarCell;
class StarEntity;

// One tile: the picture on btnEnlarge, the role under a star icon, name and signature drawn below.
class starButton : public pf::Button {
 public:
  static std::shared_ptr<starButton> create(const pf::Rect& frame);
  void addSubviews();
  void refreshData(const StarEntity& star);
  void draw(pf::Canvas& canvas) override;

  std::weak_ptr<StarCell> delegate;
  std::string strName;
  std::string strDescription;
  std::shared_ptr<pf::Button> btnEnlarge;
  std::shared_ptr<pf::Label> roleTextLabel;
  std::shared_ptr<pf::ImageView> roleImageView;

 protected:
  explicit starButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}

 private:
  void clickAction();
};

class StarCellDelegate {
 public:
  virtual ~StarCellDelegate() = default;
  virtual void cellClickAction_withIdx(StarCell& cell, int index) = 0;
};

class StarCell : public pf::TableViewCell {
 public:
  static std::shared_ptr<StarCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                 const std::string& identifier);
  void buttonClickAction(const starButton& tile);
  void setDelegate(std::weak_ptr<StarCellDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<starButton> tileWithTag(int tag) const;

  std::shared_ptr<starButton> firstEnlarge, secondEnlarge, thirdEnlarge;

 protected:
  explicit StarCell(const std::string& identifier) : pf::TableViewCell(pf::TableViewCellStyle::Default, identifier) {}

 private:
  std::weak_ptr<StarCellDelegate> delegate_;
};

class StarViewController : public QRVViewController, public pf::TableViewDataSource, public StarCellDelegate {
 public:
  static std::shared_ptr<StarViewController> init();
  ~StarViewController() override;

  static constexpr char kCode[] = "LISTDATA";
  static constexpr int kCountOfPage = 60;
  static constexpr int kEmptyRepliesToStop = 2;
  static constexpr double kRowHeight = 143;
  static constexpr int kLoadMoreRows = 15;
  static constexpr double kBarHeight = 44;
  static constexpr char kPictureSize[] = "b190_190";
  static constexpr char kEmptyListMessage[] = "没有找到明星呦，下拉刷新试试";

  static int emptyReplyCount();
  static void resetEmptyReplyCount();  // for tests

  void viewDidLoad() override;
  void initSubTabView();
  void isRequestData();
  void refreshData() override;
  void cancelAllRequest() override;
  void refreshMore(bool gotStars);
  void displayEmptyData();

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  int getNumberOfRow() const;
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) override { return kRowHeight; }
  void cellClickAction_withIdx(StarCell& cell, int index) override;

  void scrollViewWillBeginDragging(pf::ScrollView& sv) override;
  void scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool decelerate) override;

  bool more() const { return more_; }
  const std::string& startID() const { return startID_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const std::vector<std::shared_ptr<StarEntity>>& listData() const { return listData_; }
  const std::shared_ptr<pf::View>& subTabView() const { return subTabView_; }

 protected:
  StarViewController() = default;

 private:
  std::shared_ptr<StarViewController> selfStar();
  void refreshCellData(StarCell& cell, int row);
  void listReplied(const RequestInfo& info);
  void listFailed();

  bool more_ = true;
  int countOfPage_ = kCountOfPage;
  std::string startID_ = "-1";
  double scrollOffsetY_ = 0;
  std::shared_ptr<pf::TableView> listView_;
  std::vector<std::shared_ptr<StarEntity>> listData_;
  std::shared_ptr<pf::View> subTabView_;
  ReplyGuard pages_{kCode};
};
