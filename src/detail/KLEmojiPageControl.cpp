/*
 * A page control whose dot pictures are two app images loaded at construction; the constructor and
 * every setCurrentPage apply them again through updateDots.
 */
#include "detail/KLEmojiPageControl.h"

#include "app/AppImages.h"

std::shared_ptr<KLEmojiPageControl> KLEmojiPageControl::initWithFrame(pf::Rect frame) {
  return std::shared_ptr<KLEmojiPageControl>(new KLEmojiPageControl(frame));
}

KLEmojiPageControl::KLEmojiPageControl(const pf::Rect& frame)
    : pf::PageControl(frame),
      activeImage_(AppImages::named("icon_expression_switch_select")),
      inactiveImage_(AppImages::named("icon_expression_switch_normal")) {
  updateDots();
}

void KLEmojiPageControl::setCurrentPage(int page) {
  // The base class takes the new page first, so updateDots runs with it.
  pf::PageControl::setCurrentPage(page);
  updateDots();
}

void KLEmojiPageControl::updateDots() {
  // The platform control draws each dot from these two by its index.
  setCurrentPageIndicatorImage(activeImage_);
  setPageIndicatorImage(inactiveImage_);
}
