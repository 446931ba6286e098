/*
 * A load-more footer with a 44-point centred tip label. The label shows the loading text while the
 * activity indicator runs and the stopping text otherwise. An enabled flag collapses the view to
 * an empty hidden frame and restores its last outside frame later.
 */
#include "app/KLLoadingMoreView.h"

#include "platform/core/utf16.h"

std::shared_ptr<KLLoadingMoreView> KLLoadingMoreView::initWithFrame(pf::Rect frame) {
  return initWithFrame_showDefaultTips(frame, true);
}

std::shared_ptr<KLLoadingMoreView> KLLoadingMoreView::initWithFrame_showDefaultTips(pf::Rect frame,
                                                                                   bool showDefaultTips) {
  auto v = std::shared_ptr<KLLoadingMoreView>(new KLLoadingMoreView(frame));
  if (showDefaultTips) {
    // Without default tips, both texts start empty until the setters fill them.
    v->loadingTips_ = kLoadingTips;
    v->stoppingTips_ = kStoppingTips;
  }
  v->lTips_ = pf::Label::create({0, 0, frame.width(), 44});
  v->lTips_->setTextAlignment(pf::TextAlignment::Center);
  v->lTips_->setFont(pf::Font::boldSystem(14));
  v->lTips_->setBackgroundColor(pf::Color::clear());
  v->lTips_->setText(v->stoppingTips_);
  v->addSubview(v->lTips_);
  return v;
}

void KLLoadingMoreView::setLoadingTips(std::string tips) {
  loadingTips_ = std::move(tips);
  // Only the text for the current state is shown; the other is stored for the next switch.
  if (showActivityIndicator_) lTips_->setText(loadingTips_);
}

void KLLoadingMoreView::setStoppingTips(std::string tips) {
  stoppingTips_ = std::move(tips);
  if (!showActivityIndicator_) lTips_->setText(stoppingTips_);
}

void KLLoadingMoreView::setShowActivityIndicator(bool on) {
  showActivityIndicator_ = on;
  if (on) {
    // When an indicator already exists, only the flag changes.
    if (activityView_) return;
    activityView_ = pf::ActivityIndicator::create(pf::ActivityIndicatorStyle::Gray);
    // Left of the centred tip, for a footer 320 points wide.
    double chars = static_cast<double>(pf::utf16Length(loadingTips_));
    // Example: a 4-character tip gives x (320 − 80) / 2 = 120. y 22 is the middle of the 44-point
    // label.
    activityView_->setCenter({(320 - 20 * chars) / 2, 22});
    addSubview(activityView_);
    activityView_->startAnimating();
    lTips_->setText(loadingTips_);
    return;
  }
  if (activityView_) {
    activityView_->stopAnimating();
    activityView_->removeFromSuperview();
    // The indicator is dropped, so the next setShowActivityIndicator(true) builds a new one placed
    // for the tip of that time.
    activityView_.reset();
  }
  lTips_->setText(stoppingTips_);
}

void KLLoadingMoreView::setEnabled(bool on) {
  enabled_ = on;
  if (on) {
    // Calls the base setFrame directly, so savedFrame_ keeps the last frame set from outside and
    // re-enabling restores it.
    pf::View::setFrame(savedFrame_);
    setHidden(false);
  } else {
    pf::View::setFrame({0, 0, 0, 0});
    setHidden(true);
  }
}

void KLLoadingMoreView::setFrame(const pf::Rect& frame) {
  // Every outside frame is recorded and applied, even while the view is disabled.
  savedFrame_ = frame;
  pf::View::setFrame(frame);
}
