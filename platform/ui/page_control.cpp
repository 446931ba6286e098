/*
 * Draws a row of 7-point page dots spaced 16 points apart and centred in the bounds. Every setter
 * keeps the current page inside 0 to pages−1 and asks for a redraw. A lift inside the bounds steps
 * one page by which half was touched.
 */
#include "platform/ui/page_control.h"

#include <algorithm>

#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"

namespace pf {

std::shared_ptr<PageControl> PageControl::create(Rect frame) { return std::shared_ptr<PageControl>(new PageControl(frame)); }

void PageControl::setNumberOfPages(int n) {
  setNeedsDisplay();
  // A negative count is taken as 0; the current page is clamped again afterwards, e.g. page 4 of 5
  // becomes page 2 when the count drops to 3.
  pages_ = std::max(0, n);
  setCurrentPage(current_);
}

void PageControl::setCurrentPage(int p) {
  // With no pages the current page is 0.
  current_ = pages_ > 0 ? std::clamp(p, 0, pages_ - 1) : 0;
  setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorImage(std::shared_ptr<const Image> image) {
  currentImage_ = std::move(image);
  setNeedsDisplay();
}

void PageControl::setPageIndicatorImage(std::shared_ptr<const Image> image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void PageControl::endTracking(const Touch& t) {
  Point p = t.locationInView(this);
  // A lift outside the bounds, or with no pages, changes nothing.
  if (!bounds().contains(p) || pages_ == 0) return;
  int before = current_;
  // At the last page a tap on the right half is clamped back to the same page, so no ValueChanged
  // is sent.
  setCurrentPage(p.x >= bounds().midX() ? current_ + 1 : current_ - 1);
  if (current_ != before) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void PageControl::draw(Canvas& canvas) {
  if (pages_ == 0 || (hidesSingle_ && pages_ == 1)) return;
  Size s = sizeForNumberOfPages(pages_);
  Rect b = bounds();
  // For 3 pages the row is 3·16−9 = 39 wide (three 7-point dots, two 9-point gaps), starting at
  // midX−19.5; y centres the 7-point dot.
  double x = b.midX() - s.width / 2, y = b.midY() - 3.5;
  for (int i = 0; i < pages_; ++i) {
    const Rect dot{x + i * 16.0, y, 7, 7};
    // A picture is drawn at its own size, centred on the dot's centre, so it can be larger than
    // the dot.
    if (const auto& picture = i == current_ ? currentImage_ : image_) {
      const Size p = picture->size();
      canvas.drawImage(*picture, Rect(dot.midX() - p.width / 2, dot.midY() - p.height / 2, p.width, p.height));
      continue;
    }
    canvas.setFillColor(i == current_ ? currentTint_ : tint_);
    canvas.fillEllipse(dot);
  }
}

}  // namespace pf
