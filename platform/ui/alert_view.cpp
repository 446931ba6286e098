/*
 * Shows a centred modal box with title and message labels, optional text fields and a column or
 * row of buttons. Buttons are only appended, and each tap closure captures its index, so a cancel
 * button given to create is index 0. show attaches the alert to the key window and keeps a strong
 * reference in a file-wide list. A tap goes to the delegate's click and then to
 * dismissWithClickedButtonIndex, which removes the alert at once and reports didDismiss.
 * layoutSubviews computes box_ from measured text and counts, and draw fills that box with rounded
 * corners.
 */
#include "platform/ui/alert_view.h"

#include <algorithm>

#include "platform/gfx/canvas.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace pf {
namespace {
// Strong references to alerts on screen, oldest first; these keep an alert alive after its creator
// drops it.
std::vector<std::shared_ptr<AlertView>>& shown() {
  static std::vector<std::shared_ptr<AlertView>> list;
  return list;
}
}  // namespace

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
                                             std::weak_ptr<AlertViewDelegate> delegate, std::string cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
  auto a = std::shared_ptr<AlertView>(new AlertView());
  a->title_ = std::move(title);
  a->message_ = std::move(message);
  a->delegate_ = std::move(delegate);
  a->setBackgroundColor(Color(0x66000000u));
  a->titleLabel_ = Label::create();
  a->titleLabel_->setFont(Font::boldSystem(17));
  a->titleLabel_->setTextColor(Color::white());
  a->titleLabel_->setTextAlignment(TextAlignment::Center);
  a->titleLabel_->setNumberOfLines(0);
  a->messageLabel_ = Label::create();
  a->messageLabel_->setFont(Font::system(15));
  a->messageLabel_->setTextColor(Color::white());
  a->messageLabel_->setTextAlignment(TextAlignment::Center);
  a->messageLabel_->setNumberOfLines(0);
  a->addSubview(a->titleLabel_);
  a->addSubview(a->messageLabel_);
  // The cancel button is added first so it gets index 0.
  if (!cancelButtonTitle.empty()) a->cancelIndex_ = a->addButtonWithTitle(std::move(cancelButtonTitle));
  for (auto& t : otherButtonTitles) a->addButtonWithTitle(t);
  return a;
}

int AlertView::addButtonWithTitle(std::string title) {
  // The index is the count before appending; since buttons are never inserted or removed, the
  // captured index stays correct.
  int index = static_cast<int>(buttons_.size());
  auto b = Button::create(ButtonType::Custom);
  b->setTitle(title, ControlState::Normal);
  b->setBackgroundColor(Color(0xFF4A5A7Au));
  b->layer().cornerRadius = 5;
  // A weak reference, so the closure stored in the button the alert owns does not form a cycle.
  std::weak_ptr<View> weak = self();
  b->addTarget(
      [weak, index] {
        if (auto v = weak.lock()) static_cast<AlertView*>(v.get())->tapButtonAtIndex(index);
      },
      ControlEvent::TouchUpInside);
  titles_.push_back(std::move(title));
  buttons_.push_back(b);
  addSubview(b);
  setNeedsLayout();
  return index;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
  if (index < 0 || index >= numberOfButtons()) return "";
  return titles_[static_cast<std::size_t>(index)];
}

int AlertView::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i)
    if (i != cancelIndex_) return i;
  return -1;
}

std::shared_ptr<Button> AlertView::buttonAtIndex(int index) const {
  if (index < 0 || index >= numberOfButtons()) return nullptr;
  return buttons_[static_cast<std::size_t>(index)];
}

void AlertView::setAlertViewStyle(AlertViewStyle s) {
  style_ = s;
  for (auto& f : fields_) f->removeFromSuperview();
  fields_.clear();
  // Field count by style: Default 0, LoginAndPasswordInput 2, the other two styles 1. Each call
  // replaces the existing fields, so any typed text is lost.
  int n = s == AlertViewStyle::Default ? 0 : (s == AlertViewStyle::LoginAndPasswordInput ? 2 : 1);
  for (int i = 0; i < n; ++i) {
    auto f = TextField::create();
    f->setBorderStyle(TextBorderStyle::Line);
    f->setBackgroundColor(Color::white());
    // SecureTextInput hides its single field; the login style hides only its second field.
    f->setSecureTextEntry(s == AlertViewStyle::SecureTextInput || i == 1);
    fields_.push_back(f);
    addSubview(f);
  }
  setNeedsLayout();
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(fields_.size())) return nullptr;
  return fields_[static_cast<std::size_t>(index)];
}

void AlertView::show() {
  // Ignored while visible. Always uses the key window; without one, the alert is marked visible
  // and listed but not attached.
  if (visible_) return;
  auto w = Application::shared().keyWindow();
  auto keep = std::static_pointer_cast<AlertView>(self());
  if (auto d = delegate()) d->willPresentAlertView(*this);
  visible_ = true;
  shown().push_back(keep);
  if (w) {
    setFrame(w->bounds());
    w->addOverlay(keep);
    layoutIfNeeded();
  }
  // didPresent is reported straight after attaching, with no animation in between.
  if (auto d = delegate()) d->didPresentAlertView(*this);
}

bool AlertView::tapButtonAtIndex(int index) {
  if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
  // Keeps the alert alive across the delegate callback.
  auto keep = self();
  if (auto d = delegate()) d->alertView_clickedButtonAtIndex(*this, index);
  dismissWithClickedButtonIndex(index, true);
  return true;
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
  // The alert leaves at once: willDismiss, hide, resign the fields, detach, unlist, then
  // didDismiss. keep holds the alert until the end, even when shown() had the last reference.
  if (!visible_) return;
  auto keep = std::static_pointer_cast<AlertView>(self());
  if (auto d = delegate()) d->alertView_willDismissWithButtonIndex(*this, index);
  visible_ = false;
  for (auto& f : fields_) f->resignFirstResponder();
  removeFromSuperview();
  auto& list = shown();
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
  if (auto d = delegate()) d->alertView_didDismissWithButtonIndex(*this, index);
}

// Returns a copy of the list; visible_ and list membership always change together.
std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return shown(); }

void AlertView::dismissAll() {
  // Moves the list out and clears it, so every alert is removed without delegate calls.
  auto list = std::move(shown());
  shown().clear();
  for (auto& a : list) {
    a->visible_ = false;
    a->removeFromSuperview();
  }
}

void AlertView::layoutSubviews() {
  Rect b = bounds();
  // Width is at most 280, or 10 points in from each side on narrow screens; inner leaves 12 points
  // of padding on each side.
  double w = std::min(280.0, b.width() - 20), inner = w - 24;
  titleLabel_->setText(title_);
  messageLabel_->setText(message_);
  Size ts = title_.empty() ? Size{} : titleLabel_->sizeThatFits({inner, 0});
  Size ms = message_.empty() ? Size{} : messageLabel_->sizeThatFits({inner, 0});
  // Example: title 20 and message 36 high, no fields and three buttons give 16 + 20 + 8 + 36 + 12
  // + 156 = 248.
  double h = 16 + ts.height + (ms.height > 0 ? 8 + ms.height : 0) + 12;
  h += fields_.size() * 36.0;
  // Exactly two buttons share one row; any other count stacks them 52 points apart.
  bool sideBySide = buttons_.size() == 2;
  h += sideBySide ? 52 : buttons_.size() * 52.0;
  box_ = {(b.width() - w) / 2, (b.height() - h) / 2, w, h};
  double y = box_.y() + 16;
  titleLabel_->setFrame({box_.x() + 12, y, inner, ts.height});
  y += ts.height + (ms.height > 0 ? 8 : 0);
  messageLabel_->setFrame({box_.x() + 12, y, inner, ms.height});
  y += ms.height + 12;
  for (auto& f : fields_) {
    f->setFrame({box_.x() + 12, y, inner, 29});
    y += 36;
  }
  if (sideBySide) {
    // Example: inner 256 gives two 124-point buttons with an 8-point gap, the second starting at
    // 12 + bw + 8.
    double bw = (inner - 8) / 2;
    // The cancel button sits on the left.
    buttons_[0]->setFrame({box_.x() + 12, y, bw, 43});
    buttons_[1]->setFrame({box_.x() + 20 + bw, y, bw, 43});
  } else {
    for (auto& bt : buttons_) {
      bt->setFrame({box_.x() + 12, y, inner, 43});
      y += 52;
    }
  }
}

void AlertView::draw(Canvas& canvas) {
  canvas.setFillColor(Color(0xE6102040u));
  canvas.fillRoundedRect(box_, 10);
}

}  // namespace pf
