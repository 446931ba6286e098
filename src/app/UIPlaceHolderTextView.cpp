/*
 * Shows a placeholder label inside a text view while its text is empty, and gives a text field
 * fixed inner margins. The view made by create listens for text-change notifications; those
 * notifications and setText both run textChanged, which shows or hides the label by alpha. The
 * label is built lazily in layoutSubviews once a placeholder is set, and setPlaceholder only asks
 * for that layout. Until that first layout, textChanged finds no view with the tag and does
 * nothing.
 */
#include "app/UIPlaceHolderTextView.h"

#include "platform/core/notification_center.h"
#include "platform/ui/label.h"

std::shared_ptr<UIPlaceHolderTextView> UIPlaceHolderTextView::create(pf::Rect frame) {
  auto v = std::shared_ptr<UIPlaceHolderTextView>(new UIPlaceHolderTextView(frame));
  // The observer holds only a weak pointer, so the notification centre never keeps the view alive,
  // and a notification that arrives after destruction finds nothing to lock.
  std::weak_ptr<UIPlaceHolderTextView> weak = v;
  pf::NotificationCenter::shared().addObserver(pf::kTextViewTextDidChangeNotification, weak,
                                               [weak](const pf::Notification&) {
                                                 if (auto s = weak.lock()) s->textChanged();
                                               });
  return v;
}

UIPlaceHolderTextView::UIPlaceHolderTextView(const pf::Rect& frame) : pf::TextView(frame) {}

UIPlaceHolderTextView::~UIPlaceHolderTextView() { pf::NotificationCenter::shared().removeObserver(weak_from_this()); }

void UIPlaceHolderTextView::setPlaceholder(std::string text) {
  placeholder_ = std::move(text);
  setNeedsLayout();
}

void UIPlaceHolderTextView::setText(std::string text) {
  pf::TextView::setText(std::move(text));
  textChanged();
}

void UIPlaceHolderTextView::textChanged() {
  // With no placeholder there is no label to show or hide.
  if (placeholder_.empty()) return;
  if (auto label = viewWithTag(kPlaceholderTag)) label->setAlpha(text().empty() ? 1 : 0);
}

void UIPlaceHolderTextView::makeLabel() {
  if (placeHolderLabel_) return;
  placeHolderLabel_ = pf::Label::create({8, 8, bounds().width() - 16, 0});
  placeHolderLabel_->setNumberOfLines(0);
  placeHolderLabel_->setLineBreakMode(pf::LineBreakMode::WordWrap);
  placeHolderLabel_->setFont(pf::Font::system(14));
  placeHolderLabel_->setBackgroundColor(pf::Color::clear());
  placeHolderLabel_->setTag(kPlaceholderTag);
  placeHolderLabel_->setAlpha(0);
  addSubview(placeHolderLabel_);
}

void UIPlaceHolderTextView::layoutSubviews() {
  pf::TextView::layoutSubviews();
  if (placeholder_.empty()) return;
  makeLabel();
  placeHolderLabel_->setTextColor(placeholderColor_);
  placeHolderLabel_->setText(placeholder_);
  placeHolderLabel_->setFrame({8, 8, bounds().width() - 16, 0});
  placeHolderLabel_->sizeToFit();
  // This only shows the label; hiding it again while there is text is left to textChanged, and the
  // label starts at alpha 0.
  if (text().empty()) placeHolderLabel_->setAlpha(1);
}

std::shared_ptr<spaceTextField> spaceTextField::create(pf::Rect frame) {
  return std::shared_ptr<spaceTextField>(new spaceTextField(frame));
}

pf::Rect spaceTextField::textRectForBounds(pf::Rect bounds) const {
  return {bounds.x() + 6, bounds.y(), bounds.width() - 6, bounds.height()};
}

pf::Rect spaceTextField::editingRectForBounds(pf::Rect bounds) const {
  return {bounds.x() + 8, bounds.y() + 2, bounds.width(), bounds.height()};
}

// For example, bounds (0, 0, 200, 30) give (8, 2, 184, 28).
pf::Rect spaceTextField::placeholderRectForBounds(pf::Rect bounds) const {
  // Tall enough for the placeholder line to show.
  return {bounds.x() + 8, bounds.y() + 2, bounds.width() - 16, bounds.height() - 2};
}
