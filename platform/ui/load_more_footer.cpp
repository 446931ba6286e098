/*
 * A table footer with a centred tips label and an optional spinner. setShowActivityIndicator picks
 * which of the two tip strings the label shows, and the two tip setters only touch the label when
 * their tip is the one on display. setEnabled collapses the view or restores saved_, which
 * setFrame keeps current.
 */
#include "platform/ui/load_more_footer.h"

#include "platform/core/utf16.h"

namespace pf {

std::shared_ptr<LoadMoreFooter> LoadMoreFooter::create(Rect frame, bool showDefaultTips) {
  auto f = std::shared_ptr<LoadMoreFooter>(new LoadMoreFooter(frame));
  if (showDefaultTips) {
    f->loadingTips_ = "加载中...";
    f->stoppingTips_ = "更多";
  }
  // The label is 44 points high across the frame's width and starts on the stopping tip.
  f->tips_ = Label::create({0, 0, frame.width(), 44});
  f->tips_->setTextAlignment(TextAlignment::Center);
  f->tips_->setFont(Font::boldSystem(14));
  f->tips_->setBackgroundColor(Color::clear());
  f->tips_->setText(f->stoppingTips_);
  f->addSubview(f->tips_);
  return f;
}

void LoadMoreFooter::setLoadingTips(std::string t) {
  loadingTips_ = std::move(t);
  if (showActivity_) tips_->setText(loadingTips_);
}

void LoadMoreFooter::setStoppingTips(std::string t) {
  stoppingTips_ = std::move(t);
  if (!showActivity_) tips_->setText(stoppingTips_);
}

void LoadMoreFooter::setShowActivityIndicator(bool on) {
  showActivity_ = on;
  if (on) {
    // Turning it on again while a spinner exists changes nothing.
    if (activity_) return;
    activity_ = ActivityIndicator::create(ActivityIndicatorStyle::Gray);
    // Left of the centred text, for a footer 320 points wide.
    double chars = static_cast<double>(utf16Length(loadingTips_));
    activity_->setCenter({(320 - 20 * chars) / 2, 22});
    addSubview(activity_);
    activity_->startAnimating();
    tips_->setText(loadingTips_);
  } else {
    if (activity_) {
      activity_->stopAnimating();
      activity_->removeFromSuperview();
      activity_.reset();
    }
    tips_->setText(stoppingTips_);
  }
}

void LoadMoreFooter::setEnabled(bool on) {
  enabled_ = on;
  if (on) {
    // These calls go to View::setFrame directly, so collapsing and restoring never overwrite
    // saved_.
    View::setFrame(saved_);
    setHidden(false);
  } else {
    View::setFrame({0, 0, 0, 0});
    setHidden(true);
  }
}

void LoadMoreFooter::setFrame(const Rect& frame) {
  // Recorded even while disabled, and also applied at once.
  saved_ = frame;
  View::setFrame(frame);
}

}  // namespace pf
