#include "detail/ImagesBrowser.h"

#include <algorithm>

#include "feeds/HotViewController.h"
#include "feeds/KLRankEntity.h"
#include "feeds/PictureWallEntity.h"
#include "model/ImageDetailEntity.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<ImagesBrowser> ImagesBrowser::init() { return std::shared_ptr<ImagesBrowser>(new ImagesBrowser()); }

void ImagesBrowser::showPage(int index) {
  if (index < 0 || index >= static_cast<int>(datasource_.size())) return;
  currentPageIndex_ = index;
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
