/*
 * Implements the one-line text field. Every edit goes through replaceText, which clips the UTF-16
 * range, lets the delegate veto it, rewrites text_ and reports through changed(): a redraw, the
 * EditingChanged actions and a notification. Editing follows first-responder status.
 * becomeFirstResponder and resignFirstResponder ask the delegate and defer to Control, whose
 * did-become and did-resign hooks set editing_, show or hide the shared keyboard and send the
 * begin and end events. draw picks the border, the text or the placeholder, and a shrunk font from
 * displayFont when fitting is on.
 */
#include "platform/ui/text_field.h"

#include <algorithm>

#include "platform/core/notification_center.h"
#include "platform/core/utf16.h"
#include "platform/gfx/canvas.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"

namespace pf {

std::shared_ptr<TextField> TextField::create(Rect frame) { return std::shared_ptr<TextField>(new TextField(frame)); }

TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::setText(std::string text) {
  setNeedsDisplay();
  text_ = std::move(text);
  setNeedsDisplay();
}

void TextField::changed() {
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEvent::EditingChanged);
  NotificationCenter::shared().post(kTextFieldTextDidChangeNotification, this);
}

// Edits are refused unless editing_ is set, so typing before the field becomes first responder
// changes nothing. The delegate sees the clipped range, not the caller's.
bool TextField::replaceText(TextRange range, const std::string& replacement) {
  if (!editing_) return false;
  TextRange r = clipRange(text_, range);
  if (auto d = delegate(); d && !d->textField_shouldChangeCharactersInRange_replacementString(*this, r, replacement))
    return false;
  text_ = replaceRange(text_, r, replacement);
  setNeedsDisplay();
  changed();
  return true;
}

// Appends at the end. For "ab😀" the range starts at 4, because the emoji is two UTF-16 units.
bool TextField::insertText(const std::string& text) { return replaceText({utf16Length(text_), 0}, text); }

bool TextField::deleteBackward() {
  if (text_.empty()) return false;
  // Removes the last code point, both units of a surrogate pair at once, still subject to the
  // delegate's veto.
  return replaceText(lastCharacterRange(text_), "");
}

bool TextField::pressReturn() {
  if (!editing_) return false;
  // keep holds the field alive while delegate and target callbacks run.
  auto keep = self();
  if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return false;
  // Targets are counted before the actions run. The field resigns here only if someone listens for
  // EditingDidEndOnExit.
  bool listened = targetCount(ControlEvent::EditingDidEndOnExit) > 0;
  sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
  if (listened) resignFirstResponder();
  return true;
}

bool TextField::clear() {
  if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return false;
  if (text_.empty()) return false;
  text_.clear();
  changed();
  return true;
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !window()) return false;
  if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
  return Control::resignFirstResponder();
}

void TextField::didBecomeFirstResponder() {
  auto keep = self();
  setNeedsDisplay();
  editing_ = true;
  // A clear on begin is reported as a change before EditingDidBegin is sent.
  if (clearsOnBegin_ && !text_.empty()) {
    text_.clear();
    changed();
  }
  if (auto w = window()) Keyboard::shared().show(w->bounds());
  sendActionsForControlEvents(ControlEvent::EditingDidBegin);
  NotificationCenter::shared().post(kTextFieldTextDidBeginEditingNotification, this);
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
}

void TextField::didResignFirstResponder() {
  auto keep = self();
  setNeedsDisplay();
  editing_ = false;
  auto w = window();
  auto next = w ? w->firstResponder() : nullptr;
  // The keyboard stays up when the new first responder also shows one, so moving from this field
  // to a text view sends no hide.
  if (!next || !next->showsKeyboard()) Keyboard::shared().hide();
  sendActionsForControlEvents(ControlEvent::EditingDidEnd);
  NotificationCenter::shared().post(kTextFieldTextDidEndEditingNotification, this);
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
}

void TextField::touchesEnded(const std::vector<Touch>& touches) {
  // A touch counts up to 70 points outside the bounds, so a 200x30 field accepts ends in a 340x170
  // area. This is computed before Control handles the touch.
  bool inside = !touches.empty() && bounds().insetBy(-70, -70).contains(touches.front().locationInView(this));
  Control::touchesEnded(touches);
  if (inside && isEnabled()) becomeFirstResponder();
}

std::string TextField::displayText() const {
  if (!secure_) return text_;
  std::string out;
  std::size_t i = 0;
  // Each step consumes one code point, so a multi-byte character becomes a single bullet, and
  // "ab😀" shows three bullets.
  while (i < text_.size()) {
    nextCodePoint(text_, i);
    out += "\xE2\x80\xA2";  // a bullet per character
  }
  return out;
}

Rect TextField::textRectForBounds(Rect bounds) const {
  return border_ == TextBorderStyle::None ? bounds : bounds.insetBy(7, 0);
}

Font TextField::displayFont() const {
  if (!adjustsFont_ || text_.empty()) return font_;
  const Rect b = bounds();
  const double width = (editing_ ? editingRectForBounds(b) : textRectForBounds(b)).width();
  const std::string shown = displayText();
  // The floor is the minimum size clamped to the field's own size and to at least 1. A 15-point
  // font with minimum 8 steps 15, 14.5, 14 and so on, down to 8 at most. A minimum of 0 gives 1.
  const double floor = std::max(1.0, std::min(minimumFontSize_, font_.size));
  Font f = font_;
  // Half-point steps: fine enough that the text fills the rect, few enough to stay cheap.
  while (f.size > floor && measureText(shown, f, {0, 0}, LineBreakMode::Clip, 1).width > width)
    f = f.withSize(std::max(floor, f.size - 0.5));
  return f;
}

void TextField::draw(Canvas& canvas) {
  Rect b = bounds();
  if (border_ == TextBorderStyle::RoundedRect || border_ == TextBorderStyle::Bezel) {
    canvas.setFillColor(Color::white());
    canvas.fillRoundedRect(b, border_ == TextBorderStyle::RoundedRect ? 6 : 0);
    canvas.setStrokeColor(Color(0xFFB0B0B0u));
    canvas.setLineWidth(1);
    canvas.strokeRoundedRect(b.insetBy(0.5, 0.5), border_ == TextBorderStyle::RoundedRect ? 6 : 0);
  } else if (border_ == TextBorderStyle::Line) {
    canvas.setStrokeColor(Color::black());
    canvas.setLineWidth(1);
    canvas.strokeRect(b.insetBy(0.5, 0.5));
  }
  bool empty = text_.empty();
  // The placeholder is drawn only while the text is empty, in its own rect, in the unshrunk font
  // and a fixed grey.
  std::string shown = empty ? placeholder_ : displayText();
  if (shown.empty()) return;
  Rect inner = empty ? placeholderRectForBounds(b) : editing_ ? editingRectForBounds(b) : textRectForBounds(b);
  ParagraphStyle style;
  style.alignment = alignment_;
  style.lineBreakMode = LineBreakMode::Clip;
  style.numberOfLines = 1;
  const Font font = empty ? font_ : displayFont();
  Size s = measureText(shown, font, {inner.width(), 0}, style);
  // Centres the line vertically: an inner height of 30 and a measured height of 20 place the text
  // 5 points down.
  canvas.drawText(shown, {inner.x(), inner.y() + (inner.height() - s.height) / 2, inner.width(), s.height}, font,
                  empty ? Color(0xFFB3B3B3u) : textColor_, style);
}

}  // namespace pf
