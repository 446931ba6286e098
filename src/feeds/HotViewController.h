// HotViewController: one picture ranking ("hot" pictures of one list type), pushed from the
// ranking home. It pages through the server's pictures 40 at a time in a grid of two tall tiles
// a row; a tile (HotButton) shows the picture, its kisses on a kiss button, its voice clip and
// its place. Tapping a picture opens the picture pager on the whole list, which asks this screen
// for more pages (HotViewDelegate); tapping the kiss button kisses the picture.
//
// Main thread only. Order: init -> the opener sets rankType and hotName -> pushed -> viewDidLoad
// asks for the first page. Two empty replies in a row (counted for all hot grids together)
// stop paging until a pull-to-refresh. A kiss reply finds its picture through the record it
// carries, so a refresh between the kiss and its answer never bumps another picture. The open
// pager (cycleDelgate) is not retained; every request for more gets an answer, an empty page
// once paging has stopped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "detail/ImagesBrowser.h"
#include "feeds/RankListController.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class HotPhotoCell;
class HotPhotoEntity;
class ImageDetailEntity;
class KLPlayButton;
class KLRankEntity;

class HotButton : public pf::Button {
 public:
  static std::shared_ptr<HotButton> create(const pf::Rect& frame);
  void addRootView();

  std::weak_ptr<HotPhotoCell> delegate;
  std::shared_ptr<pf::ImageView> pmiView;
  std::shared_ptr<pf::Button> btnKiss;
  std::shared_ptr<pf::ImageView> kissView;
  std::shared_ptr<pf::Label> lbCount;
  std::shared_ptr<KLPlayButton> btnVoice;
  std::shared_ptr<pf::Button> btnDistrict;

 protected:
  explicit HotButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}

 private:
  void clickAction();
};

class HotPhotoCellDelegate {
 public:
  virtual ~HotPhotoCellDelegate() = default;
  virtual void hotCell_didSelectAtIndex(HotPhotoCell& cell, int index) = 0;
  virtual void kissAction_didSelectAtIndex(HotPhotoCell& cell, int index) = 0;
};

class HotPhotoCell : public pf::TableViewCell {
 public:
  static std::shared_ptr<HotPhotoCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                     const std::string& identifier);
  void clickAction(const HotButton& tile);
  void kissAction(const HotButton& tile);
  void setDelegate(std::weak_ptr<HotPhotoCellDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<HotButton> tileWithTag(int tag) const { return tag == 1 ? btnFirst : tag == 2 ? btnSecond : nullptr; }

  std::shared_ptr<HotButton> btnFirst, btnSecond;

 protected:
  explicit HotPhotoCell(const std::string& identifier)
      : pf::TableViewCell(pf::TableViewCellStyle::Default, identifier) {}

 private:
  std::weak_ptr<HotPhotoCellDelegate> delegate_;
};

class HotViewController : public RankListController,
                          public pf::AlertViewDelegate,
                          public ImagesBrowserDelegate,
                          public HotPhotoCellDelegate {
 public:
  static std::shared_ptr<HotViewController> init();

  static constexpr char kListCode[] = "LISTDATA";
  static constexpr char kKissCode[] = "KISSIMAGE";
  static constexpr int kCountOfPage = 40;
  static constexpr double kRowHeight = 211;
  static constexpr double kPictureWidth = 305;
  static constexpr double kPictureHeight = 412;

  static int emptyReplyCount();
  static void resetEmptyReplyCount();  // for tests

  // The picture page's record of a hot picture (its picture id serves as the avatar id too).
  static std::shared_ptr<ImageDetailEntity> imageDetailEntityWithHotPhoto(const KLRankEntity& hot);

  void setHotName(std::string name);
  const std::string& hotName() const { return hotName_; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  // Kisses here; pages in RankListController.
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;
  void alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) override;

  void requestMoreImages() override;
  void refreshTableCellIndex(int index) override;

  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) override { return kRowHeight; }

  void hotCell_didSelectAtIndex(HotPhotoCell& cell, int index) override;
  void kissAction_didSelectAtIndex(HotPhotoCell& cell, int index) override;

  const std::vector<std::shared_ptr<HotPhotoEntity>>& listData() const { return listData_; }
  std::shared_ptr<ImagesBrowser> cycleDelgate() const { return cycleDelgate_.lock(); }

 protected:
  HotViewController();

  std::size_t itemCount() const override { return listData_.size(); }
  std::string lastID() const override;
  bool takePage(const pf::Value& data, bool refresh) override;
  void pageAnswered(bool succeeded) override;

 private:
  std::shared_ptr<HotViewController> selfHot();
  void refreshCellData(HotPhotoCell& cell, int row);
  void kissReplied(const RequestInfo& info);
  std::optional<std::size_t> indexOf(const HotPhotoEntity* entity) const;

  std::string hotName_;
  std::vector<std::shared_ptr<HotPhotoEntity>> listData_;
  // The pictures of the page just answered, for the pager.
  std::vector<std::shared_ptr<HotPhotoEntity>> lastPage_;
  std::weak_ptr<ImagesBrowser> cycleDelgate_;
};
