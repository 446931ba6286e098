/*
 * Draws a rounded progress bar and builds the table cell for one pending upload. The cell shows a
 * thumbnail, plus either the bar and a percent label while uploading, or a failure label with
 * retry and cancel buttons. uploadFailed switches between these two sets of controls. Button taps
 * reach the weakly held delegate, which is handed the cell.
 */
#include "feeds/UploadingCell.h"

#include "app/AppImages.h"
#include "platform/gfx/canvas.h"

std::shared_ptr<UploadProgressView> UploadProgressView::create(const pf::Rect& frame) {
  return std::shared_ptr<UploadProgressView>(new UploadProgressView(frame));
}

void UploadProgressView::draw(pf::Canvas& canvas) {
  pf::View::draw(canvas);
  const pf::Rect& b = bounds();
  canvas.setFillColor(pf::Color::fromWhite(0.85));
  // The grey track fills the bounds with a radius of half the height, so the ends are round: 4.5
  // for the 9-point bar.
  canvas.fillRoundedRect(b, b.height() / 2);
  // Nothing is filled at zero or below; at 0.5 on the 173-wide bar the fill is 86.5 points wide.
  if (progress_ <= 0) return;
  canvas.setFillColor(tint_);
  canvas.fillRoundedRect({b.x(), b.y(), b.width() * progress_, b.height()}, b.height() / 2);
}

std::shared_ptr<UploadingCell> UploadingCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                           const std::string& identifier) {
  auto cell = std::shared_ptr<UploadingCell>(new UploadingCell(style, identifier));
  // build runs after setUp, and its self() needs the cell already owned by the shared_ptr made
  // just above.
  cell->setUp();
  cell->build();
  return cell;
}

void UploadingCell::build() {
  setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  auto content = contentView();

  thumImageView_ = pf::ImageView::create({14, 9, 42, 56});
  thumImageView_->setBackgroundColor(pf::Color::clear());
  content->addSubview(thumImageView_);

  progressView_ = UploadProgressView::create({80, 36, 173, 9});
  progressView_->setProgress(0);
  progressView_->setProgressTintColor(pf::Color::red());
  content->addSubview(progressView_);

  auto label = [](const pf::Rect& frame, std::string text) {
    auto l = pf::Label::create(frame);
    l->setBackgroundColor(pf::Color::clear());
    l->setTextColor(pf::Color::black());
    l->setTextAlignment(pf::TextAlignment::Center);
    l->setFont(pf::Font::system(17));
    l->setText(std::move(text));
    return l;
  };
  failedLabel_ = label({107, 29, 93, 21}, kFailedText);
  content->addSubview(failedLabel_);
  percentLabel_ = label({255, 29, 60, 21}, "0%");
  content->addSubview(percentLabel_);

  // The buttons capture the cell weakly, so they do not keep it alive.
  std::weak_ptr<UploadingCell> weak = std::static_pointer_cast<UploadingCell>(self());
  reUploadBtn_ = pf::Button::create(pf::ButtonType::Custom, {219, 15, 42, 44});
  reUploadBtn_->setImage(AppImages::named("uploadagain.png"), pf::ControlState::Normal);
  reUploadBtn_->addTarget(weak, [weak] { if (auto c = weak.lock()) c->reUploadBtnAction(); }, pf::ControlEvent::TouchUpInside);
  content->addSubview(reUploadBtn_);

  cancelBtn_ = pf::Button::create(pf::ButtonType::Custom, {269, 15, 42, 44});
  cancelBtn_->setImage(AppImages::named("iconcancelupload.png"), pf::ControlState::Normal);
  cancelBtn_->addTarget(weak, [weak] { if (auto c = weak.lock()) c->cancelBtnAction(); }, pf::ControlEvent::TouchUpInside);
  content->addSubview(cancelBtn_);
  // A new cell starts in the uploading state, with the failure controls hidden.
  uploadFailed(false);
}

void UploadingCell::uploadFailed(bool failed) {
  // Each control is visible in exactly one of the two states.
  failedLabel_->setHidden(!failed);
  reUploadBtn_->setHidden(!failed);
  cancelBtn_->setHidden(!failed);
  progressView_->setHidden(failed);
  percentLabel_->setHidden(failed);
}

void UploadingCell::prepareForReuse() {
  pf::TableViewCell::prepareForReuse();
  // Reuse resets the bar and the percent text, but leaves the failed state as it was.
  progressView_->setProgress(0);
  percentLabel_->setText("0%");
}

void UploadingCell::reUploadBtnAction() {
  // Nothing happens when the delegate is gone.
  if (auto d = delegate_.lock()) d->uploadRepeatOnCell(*this);
}

void UploadingCell::cancelBtnAction() {
  if (auto d = delegate_.lock()) d->uploadCancelOnCell(*this);
}
