/*
 * Drives the pull-to-refresh header from the scroll callbacks its owner forwards. Scrolling under
 * the finger moves between Normal and Pulling, a release past the trigger enters Loading and opens
 * the top inset, and the finished-loading call animates the inset shut and refreshes the
 * last-updated line. setState is the one place that keeps the status text and spinner in step with
 * state_, and draw paints the arrow only in the two non-loading states. The delegate is held
 * weakly and looked up on each call, so a delegate that has gone reads as not loading and without
 * a date.
 */
#include "platform/ui/refresh_header.h"

#include <algorithm>

#include "platform/core/date_format.h"
#include "platform/gfx/canvas.h"
#include "platform/ui/animation.h"

namespace pf {

std::shared_ptr<RefreshHeader> RefreshHeader::create(Rect frame) {
  auto h = std::shared_ptr<RefreshHeader>(new RefreshHeader(frame));
  h->setUp();
  return h;
}

void RefreshHeader::setUp() {
  setBackgroundColor(Color(0xFFE2E7EDu));
  status_ = Label::create();
  status_->setFont(Font::boldSystem(13));
  status_->setTextColor(Color(0xFF576C89u));
  status_->setTextAlignment(TextAlignment::Center);
  // texts_[0] is the Normal text, which matches the state state_ starts in.
  status_->setText(texts_[0]);
  addSubview(status_);
  lastUpdated_ = Label::create();
  lastUpdated_->setFont(Font::system(12));
  lastUpdated_->setTextColor(Color(0xFF576C89u));
  lastUpdated_->setTextAlignment(TextAlignment::Center);
  addSubview(lastUpdated_);
  spinner_ = ActivityIndicator::create(ActivityIndicatorStyle::Gray);
  addSubview(spinner_);
}

void RefreshHeader::setTexts(std::string normal, std::string pulling, std::string loading) {
  texts_[0] = std::move(normal);
  texts_[1] = std::move(pulling);
  texts_[2] = std::move(loading);
  // Indexing texts_ by the enum's value relies on Normal, Pulling and Loading being 0, 1 and 2, in
  // the array's order.
  status_->setText(texts_[static_cast<int>(state_)]);
}

bool RefreshHeader::loading() {
  auto d = delegate();
  // With no delegate, or one that has been destroyed, the header counts as idle, so a pull can
  // still trigger.
  return d && d->refreshHeaderDataSourceIsLoading(*this);
}

void RefreshHeader::setState(RefreshState s) {
  state_ = s;
  status_->setText(texts_[static_cast<int>(s)]);
  if (s == RefreshState::Loading) spinner_->startAnimating();
  else spinner_->stopAnimating();
}

void RefreshHeader::refreshLastUpdatedDate() {
  auto d = delegate();
  // A missing delegate and a delegate with no date both give nullopt, which sets the line to an
  // empty string.
  auto when = d ? d->refreshHeaderDataSourceLastUpdated(*this) : std::nullopt;
  lastUpdated_->setText(when ? "最后更新: " + DateFormatter("yyyy-MM-dd HH:mm").format(*when) : "");
}

void RefreshHeader::refreshScrollViewDidScroll(ScrollView& sv) {
  double y = sv.contentOffset().y;
  if (state_ == RefreshState::Loading) {
    // Example: while loading, an offset of -30 gives an inset of 30 and -90 clamps to 60; a
    // positive offset gives 0, so the header folds away as rows scroll over it.
    double inset = std::clamp(-y, 0.0, kLoadingInset);
    EdgeInsets e = sv.contentInset();
    e.top = inset;
    sv.setContentInset(e);
    return;
  }
  // Only a finger changes the state; offsets reached while settling after release leave it as it
  // is.
  if (!sv.isDragging()) return;
  bool isLoading = loading();
  // With kTriggerOffset 68, Normal at -70 becomes Pulling and Pulling at -40 becomes Normal;
  // exactly -68 changes neither.
  if (state_ == RefreshState::Pulling && y > -kTriggerOffset && y < 0 && !isLoading) setState(RefreshState::Normal);
  else if (state_ == RefreshState::Normal && y < -kTriggerOffset && !isLoading) setState(RefreshState::Pulling);
  // Outside loading the top inset is forced back to 0, undoing any inset still left from a load.
  if (sv.contentInset().top != 0) {
    EdgeInsets e = sv.contentInset();
    e.top = 0;
    sv.setContentInset(e);
  }
}

void RefreshHeader::refreshScrollViewDidEndDragging(ScrollView& sv) {
  // A release at -68 or further (for example -80) triggers, while -60 does not; nothing triggers
  // while the delegate reports a load.
  if (sv.contentOffset().y > -kTriggerOffset || loading()) return;
  auto d = delegate();
  if (d) d->refreshHeaderDidTriggerRefresh(*this);
  // The delegate hears the trigger first, then Loading starts the spinner and stops the arrow from
  // being drawn.
  setState(RefreshState::Loading);
  ScrollView* target = &sv;
  Animation::animate(kOpenDuration, 0, 0, [target] {
    EdgeInsets e = target->contentInset();
    e.top = kLoadingInset;
    target->setContentInset(e);
  }, nullptr);
}

void RefreshHeader::refreshScrollViewDataSourceDidFinishedLoading(ScrollView& sv) {
  ScrollView* target = &sv;
  Animation::animate(kCloseDuration, 0, 0, [target] {
    EdgeInsets e = target->contentInset();
    e.top = 0;
    target->setContentInset(e);
    // The offset snaps to 0 only while content still shows above its top and no finger holds it.
    if (target->contentOffset().y < 0 && !target->isDragging()) target->setContentOffset({target->contentOffset().x, 0});
  }, nullptr);
  setState(RefreshState::Normal);
  refreshLastUpdatedDate();
}

void RefreshHeader::layoutSubviews() {
  Rect b = bounds();
  // Every frame is measured from the bottom edge, the strip that shows first when pulled, so a
  // taller header only adds space above.
  status_->setFrame({0, b.height() - 48, b.width(), 20});
  lastUpdated_->setFrame({0, b.height() - 30, b.width(), 18});
  spinner_->setFrame({25, b.height() - 38, 20, 20});
}

void RefreshHeader::draw(Canvas& canvas) {
  if (state_ == RefreshState::Loading) return;
  // The arrow points down while pulling would refresh on release, up otherwise.
  Rect b = bounds();
  double x = 35, y = b.height() - 30;
  canvas.setStrokeColor(Color(0xFF576C89u));
  canvas.setLineWidth(2);
  // With dir 1 the shaft runs from y-12 to y+12 and the 5-point wings meet at y+12; Pulling
  // mirrors both about y.
  double dir = state_ == RefreshState::Pulling ? -1 : 1;
  canvas.strokeLine({x, y - 12 * dir}, {x, y + 12 * dir});
  canvas.strokeLine({x, y + 12 * dir}, {x - 5, y + 6 * dir});
  canvas.strokeLine({x, y + 12 * dir}, {x + 5, y + 6 * dir});
}

}  // namespace pf
