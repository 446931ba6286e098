/*
 * Implements the multi-line text view on top of the scroll view. An edit replaces a range, puts
 * the caret (an empty selection) just after the inserted text and recomputes the content size from
 * the wrapped text height. As in the text field, editing follows first-responder status: the text
 * delegate is asked before begin and end, and the shared keyboard is shown or hidden. Touches
 * inside an editable view start editing; all others go to the scroll view.
 */
#include "platform/ui/text_view.h"

#include "platform/core/notification_center.h"
#include "platform/core/utf16.h"
#include "platform/gfx/canvas.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"

namespace pf {

std::shared_ptr<TextView> TextView::create(Rect frame) {
  auto tv = std::shared_ptr<TextView>(new TextView(frame));
  tv->didMoveToSuperview();
  return tv;
}

TextView::TextView(const Rect& frame) : ScrollView(frame) { setBackgroundColor(Color::white()); }

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> d) {
  textDelegate_ = d;
  // The same delegate object also becomes the scroll view's delegate, passed through a temporary
  // shared pointer. If d has already expired, the scroll view gets an empty one.
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

void TextView::setEditable(bool on) {
  editable_ = on;
  // Turning editing off also ends an edit in progress, subject to the delegate's should-end.
  if (!on) resignFirstResponder();
}

void TextView::setText(std::string text) {
  setNeedsDisplay();
  text_ = std::move(text);
  // The caret goes to the end, e.g. {5, 0} for "hello".
  selection_ = {utf16Length(text_), 0};
  updateContentSize();
}

void TextView::setSelectedRange(TextRange r) {
  setNeedsDisplay();
  selection_ = clipRange(text_, r);
  if (auto d = textDelegate()) d->textViewDidChangeSelection(*this);
}

ParagraphStyle TextView::style() const {
  ParagraphStyle s;
  s.alignment = alignment_;
  s.lineBreakMode = LineBreakMode::WordWrap;
  return s;
}

double TextView::textHeight() const {
  double w = bounds().width() - 2 * kPadding;
  // Empty text still takes one line, so an empty view's height is lineHeight + 16. The wrap width
  // is kept at least 1 for very narrow views.
  Size s = text_.empty() ? Size{0, font_.lineHeight()} : measureText(text_, font_, {w > 0 ? w : 1, 0}, style());
  return s.height + 2 * kPadding;
}

void TextView::updateContentSize() {
  setContentSize({bounds().width(), textHeight()});
  setNeedsDisplay();
}

void TextView::boundsDidChange(const Rect& old) {
  ScrollView::boundsDidChange(old);
  // Only a width change re-wraps the text; height changes keep the content size.
  if (old.size.width != bounds().width()) updateContentSize();
}

bool TextView::replaceText(TextRange range, const std::string& replacement) {
  if (!editing_) return false;
  TextRange r = clipRange(text_, range);
  // keep holds the view alive while the delegate and notification callbacks run.
  auto keep = self();
  if (auto d = textDelegate(); d && !d->textView_shouldChangeTextInRange_replacementText(*this, r, replacement))
    return false;
  text_ = replaceRange(text_, r, replacement);
  setNeedsDisplay();
  // The caret lands after the insertion: replacing {2, 3} with "xy" leaves it at {4, 0}.
  selection_ = {r.location + utf16Length(replacement), 0};
  updateContentSize();
  NotificationCenter::shared().post(kTextViewTextDidChangeNotification, this);
  if (auto d = textDelegate()) d->textViewDidChange(*this);
  return true;
}

// Typing replaces the selection, clipped in case the text has become shorter.
bool TextView::insertText(const std::string& text) { return replaceText(clipRange(text_, selection_), text); }

bool TextView::deleteBackward() {
  TextRange sel = clipRange(text_, selection_);
  if (sel.length > 0) return replaceText(sel, "");
  // A selection is deleted whole. With a bare caret, the character just before it goes: caret 4 in
  // "ab😀c" deletes {2, 2}.
  if (sel.location == 0) return false;
  std::string before = utf16Substring(text_, 0, sel.location);
  TextRange last = lastCharacterRange(before);
  return replaceText(last, "");
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !window()) return false;
  if (auto d = textDelegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
  return ScrollView::becomeFirstResponder();
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (auto d = textDelegate(); d && !d->textViewShouldEndEditing(*this)) return false;
  return ScrollView::resignFirstResponder();
}

void TextView::didBecomeFirstResponder() {
  auto keep = self();
  editing_ = true;
  // Editing always starts with the caret at the end of the text.
  selection_ = {utf16Length(text_), 0};
  if (auto w = window()) Keyboard::shared().show(w->bounds());
  NotificationCenter::shared().post(kTextViewTextDidBeginEditingNotification, this);
  if (auto d = textDelegate()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
  auto keep = self();
  editing_ = false;
  auto w = window();
  auto next = w ? w->firstResponder() : nullptr;
  // As in the text field, the keyboard stays up when the next first responder also shows one.
  if (!next || !next->showsKeyboard()) Keyboard::shared().hide();
  NotificationCenter::shared().post(kTextViewTextDidEndEditingNotification, this);
  if (auto d = textDelegate()) d->textViewDidEndEditing(*this);
}

void TextView::touchesEnded(const std::vector<Touch>& touches) {
  // Unlike the field, only touches inside the bounds start editing.
  if (editable_ && !touches.empty() && bounds().contains(touches.front().locationInView(this))) becomeFirstResponder();
  else ScrollView::touchesEnded(touches);
}

void TextView::draw(Canvas& canvas) {
  if (text_.empty()) return;
  // Lays the text out in a rect as tall as the content, inset by the padding, so the wrapping
  // matches textHeight.
  Rect b{0, 0, bounds().width(), contentSize().height};
  canvas.drawText(text_, b.insetBy(kPadding, kPadding), font_, textColor_, style());
}

}  // namespace pf
