/*
 * Builds the emoji keyboard in one pass: build makes a view controller per page with all its keys,
 * a paging strip and hidden dots, then places only pages 0 and 1 in the strip. Later pages are
 * placed by loadScrollViewWithPage as scrolling or the dots reach them. pageControlUsed_ links the
 * two ways of turning: changePage sets it so the animated scroll it starts does not move the dots,
 * and a drag start or a finished deceleration clears it. shown_ only records and toggles whether
 * the dots show.
 */
#include "detail/KLEmojiView.h"

#include <algorithm>
#include <cmath>

#include "app/AppImages.h"
#include "detail/KLEmoji.h"
#include "detail/KLEmojiPageControl.h"
#include "platform/ui/button.h"
#include "platform/ui/view_controller.h"

std::shared_ptr<KLEmojiView> KLEmojiView::initWithFrame(pf::Rect frame) {
  // build hands self() to delegates and targets, so it runs only once the shared pointer owns the
  // view.
  std::shared_ptr<KLEmojiView> v(new KLEmojiView(frame));
  v->build();
  return v;
}

KLEmojiView::KLEmojiView(const pf::Rect& frame) : pf::View(frame) {}

int KLEmojiView::pageCountFor(std::size_t entries) {
  // Ceiling division: 29 entries give (29 + 27) / 28 = 2 pages; 0 entries give 0, raised to 1 so
  // there is always a page.
  return std::max(1, static_cast<int>((entries + kPerPage - 1) / kPerPage));
}

void KLEmojiView::build() {
  const double w = bounds().width(), h = bounds().height();
  const std::vector<EmojiEntity>& entries = KLEmoji::shared()->arrayEmoji();
  const int count = pageCountFor(entries.size());
  for (int p = 0; p < count; ++p) {
    auto page = pf::ViewController::create();
    page->view()->setFrame({0, 0, w, kPagesHeight});
    page->view()->setBackgroundColor(pf::Color::clear());
    initEmojiView_emojiArray_page(*page, entries, p);
    pages_.push_back(std::move(page));
  }

  scrollView_ = pf::ScrollView::create({0, 0, w, kPagesHeight});
  scrollView_->setBackgroundPatternImage(AppImages::named("emoji_keyboard_bg"));
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setTag(1);
  scrollView_->setScrollsToTop(false);
  // Content width is one strip width per page: width 320 with 2 pages gives 640 by 200.
  scrollView_->setContentSize({w * count, kPagesHeight});
  scrollView_->setDelegate(std::static_pointer_cast<KLEmojiView>(self()));
  addSubview(scrollView_);

  pageControl_ = KLEmojiPageControl::initWithFrame({0, h - kDotsHeight, w, kDotsHeight});
  pageControl_->setNumberOfPages(count);
  pageControl_->setCurrentPage(0);
  pageControl_->setBackgroundPatternImage(AppImages::named("emoji_dots_bg"));
  pageControl_->setHidden(true);
  std::weak_ptr<KLEmojiView> weak = std::static_pointer_cast<KLEmojiView>(self());
  // The control keeps this closure; the weak pointer stops it from holding the view alive, and
  // once the view is gone the event is ignored.
  pageControl_->addTarget(weak, [weak] {
    if (auto v = weak.lock()) v->changePage();
  }, pf::ControlEvent::ValueChanged);
  addSubview(pageControl_);

  loadScrollViewWithPage(0);
  loadScrollViewWithPage(1);
  shown_ = false;
}

void KLEmojiView::initEmojiView_emojiArray_page(pf::ViewController& page, const std::vector<EmojiEntity>& entries,
                                                int index) {
  auto root = page.view();
  auto inner = pf::ScrollView::create({0, 0, bounds().width(), root->bounds().height()});
  inner->setAutoresizingMask(pf::Autoresizing::FlexibleHeight);
  inner->setBackgroundColor(pf::Color::clear());
  inner->setScrollEnabled(true);
  // Content height equals the inner view's own 200-point height, so gestureRecognizerShouldBegin
  // refuses its pan and drags go to the strip.
  inner->setContentSize({inner->bounds().width(), kPagesHeight});
  inner->panGestureRecognizer()->setDelegate(std::static_pointer_cast<KLEmojiView>(self()));
  root->addSubview(inner);
  const std::size_t first = static_cast<std::size_t>(index) * kPerPage;
  const std::size_t last = std::min(first + kPerPage, entries.size());
  std::weak_ptr<KLEmojiView> weak = std::static_pointer_cast<KLEmojiView>(self());
  for (std::size_t i = first; i < last; ++i) {
    // k is the slot within the page: k = 9 gives column 2, row 1, frame (90, 50, 45, 50).
    const int k = static_cast<int>(i % kPerPage);
    auto key = pf::Button::create(pf::ButtonType::Custom,
                                  {(k % kColumns) * kKeyWidth, (k / kColumns) * kKeyHeight, kKeyWidth, kKeyHeight});
    // The tag carries the entry's id; emojiIconClick turns it back into a token, so entries that
    // share an id send the same token.
    key->setTag(entries[i].tid);
    key->setBackgroundColor(pf::Color::clear());
    key->setImage(AppImages::named(entries[i].png), pf::ControlState::Normal);
    key->addTarget(weak, [weak](pf::Control& c) {
      if (auto v = weak.lock()) v->emojiIconClick(static_cast<pf::Button&>(c));
    }, pf::ControlEvent::TouchUpInside);
    inner->addSubview(key);
  }
}

void KLEmojiView::loadScrollViewWithPage(int page) {
  // Neighbour loads pass -1 or pageCount, which this check ignores; a page that already has a
  // superview is already placed.
  if (page < 0 || page >= pageCount()) return;
  auto view = pages_[static_cast<std::size_t>(page)]->view();
  if (view->superview()) return;
  const pf::Rect strip = scrollView_->bounds();
  view->setFrame({strip.width() * page, 0, strip.width(), strip.height()});
  scrollView_->addSubview(view);
}

void KLEmojiView::riseEmoji() {
  if (shown_) return;
  shown_ = true;
  pageControl_->setHidden(false);
}

void KLEmojiView::hideEmoji() {
  if (!shown_) return;
  shown_ = false;
  pageControl_->setHidden(true);
}

void KLEmojiView::scrollViewDidScroll(pf::ScrollView& sv) {
  if (pageControlUsed_) return;
  const double w = sv.bounds().width();
  if (w <= 0) return;
  const double x = sv.contentOffset().x;
  // Turns at half a page: with w = 320, x = 159 gives floor(-0.003) + 1 = 0 and x = 160 gives
  // floor(0) + 1 = 1.
  const double turned = std::floor((x - w / 2) / w) + 1;
  const int page = static_cast<int>(std::clamp(turned, -1.0, static_cast<double>(pageCount())));
  pageControl_->setCurrentPage(page);
  loadScrollViewWithPage(page - 1);
  loadScrollViewWithPage(page);
  loadScrollViewWithPage(page + 1);
}

bool KLEmojiView::gestureRecognizerShouldBegin(pf::GestureRecognizer& recognizer) {
  auto inner = std::dynamic_pointer_cast<pf::ScrollView>(recognizer.view());
  return inner && inner->contentSize().height > inner->bounds().height();
}

void KLEmojiView::scrollViewWillBeginDragging(pf::ScrollView&) { pageControlUsed_ = false; }

void KLEmojiView::scrollViewDidEndDecelerating(pf::ScrollView&) { pageControlUsed_ = false; }

void KLEmojiView::changePage() {
  const int c = pageControl_->currentPage();
  // The neighbours are placed before the animated scroll, so they are already in the strip as it
  // moves.
  loadScrollViewWithPage(c - 1);
  loadScrollViewWithPage(c);
  loadScrollViewWithPage(c + 1);
  const pf::Rect strip = scrollView_->bounds();
  scrollView_->scrollRectToVisible({strip.width() * c, 0, strip.width(), strip.height()}, true);
  pageControlUsed_ = true;
}

void KLEmojiView::emojiIconClick(pf::Button& key) {
  // The token is looked up by the key's tag in the shared table; once no delegate is left, the tap
  // does nothing.
  const std::string token = KLEmoji::shared()->emojiNameWithTid(key.tag());
  if (auto d = delegate()) d->emojiSelected(token);
}
