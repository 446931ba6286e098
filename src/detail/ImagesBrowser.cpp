#include "detail/ImagesBrowser.h"

#include <algorithm>

#include "detail/KLImageReplyViewController.h"
#include "feeds/HotViewController.h"
#include "feeds/KLRankEntity.h"
#include "feeds/PictureWallEntity.h"
#include "model/ImageDetailEntity.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<ImagesBrowser> ImagesBrowser::init() { return std::shared_ptr<ImagesBrowser>(new ImagesBrowser()); }

void ImagesBrowser::viewDidLoad() { pf::ViewController::viewDidLoad(); }

void ImagesBrowser::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) {
    nav->setNavigationBarHidden(false, animated);
    view()->setFrame(nav->contentFrame());
  }
  // Made once the bar is up, so the page takes the height left under it.
  if (!currentPage_) loadCurrentPage();
  if (currentPage_) currentPage_->viewWillAppear(animated);
}

void ImagesBrowser::loadCurrentPage() {
  if (currentPage_) {
    currentPage_->deallocCommentBarView();
    currentPage_->view()->removeFromSuperview();
    currentPage_.reset();
  }
  if (currentPageIndex_ < 0 || currentPageIndex_ >= static_cast<int>(datasource_.size())) return;
  auto page = KLImageReplyViewController::init();
  page->setIsHorizonScroll(true);
  page->setImageDetailEntity(datasource_[currentPageIndex_]);
  page->setFlagFrom(flagFrom_);
  if (flagFrom_ == 2) {
    if (currentPageIndex_ < static_cast<int>(initialDatasource_.size()))
      page->setCallBackEntity(initialDatasource_[currentPageIndex_]);
    page->setDelegate(std::dynamic_pointer_cast<KLImageReplyDelegate>(preController_.lock()));
  }
  page->setViewFrame(view()->bounds());
  view()->addSubview(page->view());
  page->setIsCurrentView(true);
  currentPage_ = std::move(page);
}

void ImagesBrowser::showPage(int index) {
  if (index < 0 || index >= static_cast<int>(datasource_.size())) return;
  const bool turned = index != currentPageIndex_;
  currentPageIndex_ = index;
  if (turned && isViewLoaded()) loadCurrentPage();
  if (waiting_) return;
  if (static_cast<int>(datasource_.size()) - 1 - index > kMoreThreshold) return;
  if (auto d = delegate_.lock()) {
    waiting_ = true;
    d->requestMoreImages();
  }
}

void ImagesBrowser::deleteAction(int index) {
  if (index != currentPageIndex_ || index < 0 || index >= static_cast<int>(datasource_.size())) return;
  datasource_.erase(datasource_.begin() + index);
  if (index < static_cast<int>(initialDatasource_.size())) initialDatasource_.erase(initialDatasource_.begin() + index);
  if (datasource_.empty()) {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    return;
  }
  if (currentPageIndex_ >= static_cast<int>(datasource_.size())) currentPageIndex_ = static_cast<int>(datasource_.size()) - 1;
}

void ImagesBrowser::kissCountChanged(int index, int num) {
  if (flagFrom_ != 2 || index < 0 || index >= static_cast<int>(initialDatasource_.size())) return;
  auto entity = std::dynamic_pointer_cast<PictureWallEntity>(initialDatasource_[index]);
  auto receiver = std::dynamic_pointer_cast<ImagesBrowserKissReceiver>(preController_.lock());
  if (entity && receiver) receiver->countKissEntity_num(entity, num);
}

void ImagesBrowser::requestSuccesCycleData_withData(ImagesBrowserDelegate& screen, const pf::Value&) {
  if (!waiting_) return;
  std::vector<std::shared_ptr<ImageDetailEntity>> pages;
  std::vector<std::shared_ptr<pf::Object>> items;
  for (const auto& wall : screen.cycleListData()) {
    if (!wall) continue;
    pages.push_back(ImageDetailEntity::imageDetailEntityWithPictureWallEntity(*wall));
    items.push_back(wall);
  }
  datasource_ = std::move(pages);
  initialDatasource_ = std::move(items);
  waiting_ = false;
}

void ImagesBrowser::requestWrongCycleData(ImagesBrowserDelegate&) { waiting_ = false; }

void ImagesBrowser::requestSuccesHotCycleData_withData(HotViewController& hot,
                                                       const std::vector<std::shared_ptr<HotPhotoEntity>>&) {
  if (!waiting_) return;
  std::vector<std::shared_ptr<ImageDetailEntity>> pages;
  std::vector<std::shared_ptr<pf::Object>> items;
  for (const auto& photo : hot.listData()) {
    if (!photo) continue;
    pages.push_back(HotViewController::imageDetailEntityWithHotPhoto(*photo));
    items.push_back(photo);
  }
  datasource_ = std::move(pages);
  initialDatasource_ = std::move(items);
  if (currentPageIndex_ >= static_cast<int>(datasource_.size()))
    currentPageIndex_ = std::max(0, static_cast<int>(datasource_.size()) - 1);
  waiting_ = false;
}

void ImagesBrowser::requestWrongHotCycleData(HotViewController&) { waiting_ = false; }

void ImagesBrowser::viewDidDisappear(bool animated) {
  pf::ViewController::viewDidDisappear(animated);
  // Gone from the stack: the list scrolls to the page the user saw last.
  if (toldBack_ || navigationController()) return;
  toldBack_ = true;
  if (auto d = delegate_.lock()) d->refreshTableCellIndex(currentPageIndex_);
}
