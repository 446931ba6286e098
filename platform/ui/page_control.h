// pf::PageControl: a row of dots for pages. A tap on the right half goes one page on, on the
// left half one page back, sending ValueChanged. Dots are drawn as discs in the tint colours, or
// as pictures when the app gives them (centred on the dot). Main thread only.
#pragma once

#include <memory>

#include "platform/ui/control.h"

namespace pf {

class Image;

class PageControl : public Control {
 public:
  static std::shared_ptr<PageControl> create(Rect frame = {});
  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int n);
  int currentPage() const { return current_; }
  void setCurrentPage(int p);
  bool hidesForSinglePage() const { return hidesSingle_; }
  void setHidesForSinglePage(bool on) { hidesSingle_ = on; setNeedsDisplay(); }
  Color pageIndicatorTintColor() const { return tint_; }
  void setPageIndicatorTintColor(Color c) { tint_ = c; setNeedsDisplay(); }
  Color currentPageIndicatorTintColor() const { return currentTint_; }
  void setCurrentPageIndicatorTintColor(Color c) { currentTint_ = c; setNeedsDisplay(); }
  // Pictures for the current page's dot and for the others; nullptr draws the tinted disc.
  const std::shared_ptr<const Image>& currentPageIndicatorImage() const { return currentImage_; }
  void setCurrentPageIndicatorImage(std::shared_ptr<const Image> image);
  const std::shared_ptr<const Image>& pageIndicatorImage() const { return image_; }
  void setPageIndicatorImage(std::shared_ptr<const Image> image);
  static Size sizeForNumberOfPages(int n) { return {n > 0 ? n * 16.0 - 9 : 0, 36}; }
  void draw(Canvas& canvas) override;

 protected:
  explicit PageControl(const Rect& frame) : Control(frame) {}
  void endTracking(const Touch& t) override;

 private:
  int pages_ = 0, current_ = 0;
  bool hidesSingle_ = false;
  Color tint_ = Color(0x80FFFFFFu), currentTint_ = Color::white();
  std::shared_ptr<const Image> currentImage_, image_;
};

}  // namespace pf
