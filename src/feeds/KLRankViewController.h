// KLRankViewController: one person ranking in full, pushed from the ranking home. It pages
// through the server's people for one list type, 60 at a time, three to a row: the first row
// shows the top three on large tiles, every further row three small ones. A tile (RankButton)
// shows the avatar, nickname, counts and badges; tapping it opens the person's profile.
//
// Main thread only. Order: init -> the opener sets rankType and rankName -> pushed ->
// viewDidLoad asks for the first page -> pages as rows near the end show (RankListController: the
// paging, the reply reading and the stale-reply guard). Two empty replies in a row (counted for
// all person rankings together) stop paging until a pull-to-refresh.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "feeds/RankListController.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class Fluorescence;
class KLRankEntity;
class KLRankBaseCell;

// One tile: the avatar as background, a frame picture in front, counts and badges.
class RankButton : public pf::Button {
 public:
  static std::shared_ptr<RankButton> create(const pf::Rect& frame);
  // Counts and badges; type 0 the first place, 1 second and third, 2 the small tiles.
  void addTopSubviews(int type);
  // The same plus the glowing nickname.
  void addAllSubviews(int type);

  std::shared_ptr<pf::Label> lbPhoto;
  std::shared_ptr<Fluorescence> fluoresce;
  std::shared_ptr<pf::Button> rankView;
  std::shared_ptr<pf::ImageView> iconFavorite;
  std::shared_ptr<pf::Label> favoriteCountLabel;
  std::shared_ptr<pf::Button> btnSt;
  std::shared_ptr<pf::Button> btnGift;

 protected:
  explicit RankButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}
};

class KLRankCellDelegate {
 public:
  virtual ~KLRankCellDelegate() = default;
  virtual void clickAction_indexPath(KLRankBaseCell& cell, int index) = 0;
};

class KLRankBaseCell : public pf::TableViewCell {
 public:
  // Lays out and fills the badges of one tile for a person and a place type.
  static void refreshRankView_placeType_withRankView(const KLRankEntity& person, int placeType, RankButton& tile);
  void clickAction(const RankButton& tile);

  std::shared_ptr<RankButton> btnFirst, btnSecond, btnThird;
  std::shared_ptr<RankButton> tileWithTag(int tag) const;
  bool isTop() const { return top_; }

 protected:
  KLRankBaseCell(std::string identifier, bool top);
  void build(std::weak_ptr<KLRankCellDelegate> delegate);

 private:
  std::weak_ptr<KLRankCellDelegate> delegate_;
  bool top_;
};

class KLRankTopCell : public KLRankBaseCell {
 public:
  static std::shared_ptr<KLRankTopCell> initWithStyle_reuseIdentifier_withDelegate(
      pf::TableViewCellStyle style, const std::string& identifier, std::weak_ptr<KLRankCellDelegate> delegate);

 protected:
  explicit KLRankTopCell(const std::string& identifier) : KLRankBaseCell(identifier, true) {}
};

class KLRankMainCell : public KLRankBaseCell {
 public:
  static std::shared_ptr<KLRankMainCell> initWithStyle_reuseIdentifier_withDelegate(
      pf::TableViewCellStyle style, const std::string& identifier, std::weak_ptr<KLRankCellDelegate> delegate);

 protected:
  explicit KLRankMainCell(const std::string& identifier) : KLRankBaseCell(identifier, false) {}
};

class KLRankViewController : public RankListController, public KLRankCellDelegate {
 public:
  static std::shared_ptr<KLRankViewController> init();

  static constexpr char kCode[] = "kListData";
  static constexpr int kCountOfPage = 60;
  static constexpr double kTopRowHeight = 340;
  static constexpr double kRowHeight = 105;

  // The empty-reply counter shared by every person ranking.
  static int emptyReplyCount();
  static void resetEmptyReplyCount();  // for tests

  void setRankName(std::string name);
  const std::string& rankName() const { return rankName_; }

  void viewDidLoad() override;

  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;

  void clickAction_indexPath(KLRankBaseCell& cell, int index) override;

  const std::vector<std::shared_ptr<KLRankEntity>>& listData() const { return listData_; }

 protected:
  KLRankViewController();

  std::size_t itemCount() const override { return listData_.size(); }
  std::string lastID() const override;
  bool takePage(const pf::Value& data, bool refresh) override;

 private:
  void refreshCellData(KLRankBaseCell& cell, int row);

  std::string rankName_;
  std::vector<std::shared_ptr<KLRankEntity>> listData_;
};
