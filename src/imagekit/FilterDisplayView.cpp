/*
 * Builds the filter strip and fills in its thumbnails. create sets the names, the filter numbers
 * and a width of 73 points per number. setOriginalImage lays out one cell per number and renders
 * each thumbnail on the global queue. A result is kept only if the strip, its cell and the
 * generation it was started under all still hold when it comes back on the main thread.
 */
#include "imagekit/FilterDisplayView.h"

#include "imagekit/FilterDisplayCell.h"
#include "imagekit/SXImageProcessingKit.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"

std::shared_ptr<FilterDisplayView> FilterDisplayView::initWithFrame(pf::Rect frame) {
  return std::shared_ptr<FilterDisplayView>(new FilterDisplayView(frame));
}

std::shared_ptr<FilterDisplayView> FilterDisplayView::create(pf::Rect frame) {
  auto view = initWithFrame(frame);
  view->setBackgroundColor(pf::Color::fromWhite(1, 0.6));
  view->filterNames = {"原图", "流年", "暖阳", "秋色", "时光", "复古", "回忆", "湖蓝", "初夏", "漏光", "黑白"};
  view->filterKeys = {-1, 10, 13, 31, 34, 35, 36, 37, 38, 39, 40};
  // With eleven numbers the content is 803 points wide and 75 tall.
  view->setContentSize(pf::Size{double(view->filterKeys.size()) * 73, 75});
  return view;
}

void FilterDisplayView::setOriginalImage(std::shared_ptr<pf::Image> image) {
  originalImage_ = std::move(image);
  // The earlier picture's cells go, and so do its thumbnails still on their way.
  for (const auto& cell : cells_) cell->removeFromSuperview();
  cells_.clear();
  // Each picture gets a new number. A render started under an older number fails the check below
  // and is dropped.
  const unsigned generation = ++generation_;
  std::weak_ptr<FilterDisplayView> weakSelf = std::static_pointer_cast<FilterDisplayView>(self());
  for (std::size_t i = 0; i < filterKeys.size(); ++i) {
    // Cell i sits at x = 73 i + 9, so the 55-point cells leave 18 points between them. For
    // example, cell 1 starts at 82.
    auto cell = FilterDisplayCell::initWithFrame(pf::Rect(73.0 * i + 9, 20, 55, 55));
    cell->setAlpha(1.0);
    addSubview(cell);
    cells_.push_back(cell);
    const int key = filterKeys[i];
    std::weak_ptr<FilterDisplayCell> weakCell = cell;
    // The block holds its own pointer to the picture, so it renders the picture that was current
    // when it was queued.
    std::shared_ptr<pf::Image> picture = originalImage_;
    pf::dispatchGlobal([weakSelf, weakCell, picture, key, generation] {
      std::shared_ptr<pf::Image> result = SXImageProcessingKit::filterImage_filterType(picture, key);
      // Capturing result by reference holds only because onMainSync runs the block before
      // returning.
      pf::onMainSync([&] {
        auto strip = weakSelf.lock();
        auto target = weakCell.lock();
        // A null result, which the test shows for number -1, stores nothing and leaves the cell
        // without a picture.
        if (!strip || !target || strip->generation_ != generation || !result) return;
        strip->filterImageDict[key] = result;
        target->setImage(result, pf::ControlState::Normal);
      });
    });
  }
}
