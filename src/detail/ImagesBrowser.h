// ImagesBrowser: the full-screen picture pager opened from a list of pictures. Only the part the
// lists rely on exists so far: its configuration, the page shown, asking the opening list for
// more pictures near the end, rebuilding from the list's (or the hot grid's) new pages, deleting the shown page, and
// telling the list which page was shown when the user goes back. The picture page itself
// extends it.
//
// Main thread only. Order: made with init(), configured (delegate, preController, pages), pushed;
// showPage() as the pages scroll; the list answers a request for more with
// requestSuccesCycleData_withData or requestWrongCycleData; on leaving, refreshTableCellIndex.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/value_fwd.h"
#include "platform/ui/view_controller.h"

class HotPhotoEntity;
class HotViewController;
class KLImageReplyViewController;
class ImageDetailEntity;
class PictureWallEntity;

// What the pager asks of the list that opened it; both optional.
class ImagesBrowserDelegate {
 public:
  virtual ~ImagesBrowserDelegate() = default;
  virtual void requestMoreImages() {}
  virtual void refreshTableCellIndex(int index) { (void)index; }
  // The list's whole picture list, for rebuilding the pages after a new page arrived.
  virtual std::vector<std::shared_ptr<PictureWallEntity>> cycleListData() const { return {}; }
};

// Sent to the preController (origin 2) when a page's kiss count changes; optional.
class ImagesBrowserKissReceiver {
 public:
  virtual ~ImagesBrowserKissReceiver() = default;
  virtual void countKissEntity_num(const std::shared_ptr<PictureWallEntity>& entity, int num) = 0;
};

// How the hot-picture grid tells the pager it opened of a page asked for (both required).
class HotViewDelegate {
 public:
  virtual ~HotViewDelegate() = default;
  // A page arrived (possibly empty); the pages are rebuilt from the grid's whole list.
  virtual void requestSuccesHotCycleData_withData(HotViewController& hot,
                                                  const std::vector<std::shared_ptr<HotPhotoEntity>>& page) = 0;
  virtual void requestWrongHotCycleData(HotViewController& hot) = 0;
};

class ImagesBrowser : public pf::ViewController, public HotViewDelegate {
 public:
  static std::shared_ptr<ImagesBrowser> init();

  // A page within this many of the end asks the delegate for more.
  static constexpr int kMoreThreshold = 4;

  void setDelegate(std::weak_ptr<ImagesBrowserDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ImagesBrowserDelegate> delegate() const { return delegate_.lock(); }
  void setPreController(std::weak_ptr<pf::ViewController> c) { preController_ = std::move(c); }
  std::shared_ptr<pf::ViewController> preController() const { return preController_.lock(); }
  void setCurrentPageIndex(int index) { currentPageIndex_ = index; }
  int currentPageIndex() const { return currentPageIndex_; }
  // Copied.
  void setDatasource(std::vector<std::shared_ptr<ImageDetailEntity>> pages) { datasource_ = std::move(pages); }
  const std::vector<std::shared_ptr<ImageDetailEntity>>& datasource() const { return datasource_; }
  void setInitialDatasource(std::vector<std::shared_ptr<pf::Object>> items) { initialDatasource_ = std::move(items); }
  const std::vector<std::shared_ptr<pf::Object>>& initialDatasource() const { return initialDatasource_; }
  void setImageDetailEntity(std::shared_ptr<ImageDetailEntity> e) { imageDetailEntity_ = std::move(e); }
  const std::shared_ptr<ImageDetailEntity>& imageDetailEntity() const { return imageDetailEntity_; }
  void setFlagFrom(int flag) { flagFrom_ = flag; }
  int flagFrom() const { return flagFrom_; }
  bool isWaitingForMore() const { return waiting_; }

  // The page under the middle of the view became `index` (the pages scrolled).
  void showPage(int index);
  // Removes the page shown when `index` is that page; closes the pager when it was the last one.
  void deleteAction(int index);
  // A page's kiss count changed by `num`: told to the opening list (origin 2 only).
  void kissCountChanged(int index, int num);

  void requestSuccesCycleData_withData(ImagesBrowserDelegate& screen, const pf::Value& items);
  void requestWrongCycleData(ImagesBrowserDelegate& screen);
  void requestSuccesHotCycleData_withData(HotViewController& hot,
                                          const std::vector<std::shared_ptr<HotPhotoEntity>>& page) override;
  void requestWrongHotCycleData(HotViewController& hot) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  // The detail page of the picture shown; null before the view loads.
  const std::shared_ptr<KLImageReplyViewController>& currentPage() const { return currentPage_; }

 protected:
  ImagesBrowser() = default;

 private:
  std::weak_ptr<ImagesBrowserDelegate> delegate_;
  std::weak_ptr<pf::ViewController> preController_;
  int currentPageIndex_ = 0;
  std::vector<std::shared_ptr<ImageDetailEntity>> datasource_;
  std::vector<std::shared_ptr<pf::Object>> initialDatasource_;
  std::shared_ptr<ImageDetailEntity> imageDetailEntity_;
  int flagFrom_ = 0;
  bool waiting_ = false;
  bool toldBack_ = false;
  std::shared_ptr<KLImageReplyViewController> currentPage_;

  // Shows the page of the current index in place of the one shown.
  void loadCurrentPage();
};
