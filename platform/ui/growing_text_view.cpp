/*
 * Keeps a TextView filling the view and resizes the view between its minimum and maximum line
 * heights as the text changes. The inner view reports edits through the TextViewDelegate methods
 * here, which update the placeholder, call refreshHeight and pass each event on to the
 * GrowingTextViewDelegate. setText, setFont and the line limits call refreshHeight themselves.
 */
#include "platform/ui/growing_text_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/animation.h"

namespace pf {

std::shared_ptr<GrowingTextView> GrowingTextView::create(Rect frame) {
  // setUp calls self(), so it runs here, after g owns the object, rather than in the constructor.
  auto g = std::shared_ptr<GrowingTextView>(new GrowingTextView(frame));
  g->setUp();
  return g;
}

GrowingTextView::GrowingTextView(const Rect& frame) : View(frame) {}

void GrowingTextView::setUp() {
  textView_ = TextView::create(bounds());
  textView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  textView_->setScrollEnabled(false);
  auto me = std::static_pointer_cast<GrowingTextView>(self());
  // The aliasing shared_ptr shares ownership with me but points at the TextViewDelegate base.
  // Passing it as a weak_ptr keeps the inner view, which this view owns, from holding this view
  // alive.
  textView_->setDelegate(std::weak_ptr<TextViewDelegate>(std::shared_ptr<TextViewDelegate>(me, me.get())));
  addSubview(textView_);
  placeholder_ = Label::create({TextView::kPadding, 0, bounds().width() - 2 * TextView::kPadding, bounds().height()});
  placeholder_->setTextColor(Color(0xFFB3B3B3u));
  placeholder_->setFont(textView_->font());
  addSubview(placeholder_);
}

void GrowingTextView::setText(std::string text) {
  textView_->setText(std::move(text));
  placeholder_->setHidden(!textView_->text().empty());
  refreshHeight();
}

void GrowingTextView::setFont(Font f) {
  placeholder_->setFont(f);
  textView_->setFont(std::move(f));
  refreshHeight();
}

void GrowingTextView::setPlaceholder(std::string p) {
  placeholder_->setText(std::move(p));
  placeholder_->setHidden(!textView_->text().empty());
}

void GrowingTextView::setMinNumberOfLines(int n) {
  // There is always at least one line, and raising the minimum above the maximum lifts the
  // maximum: min 5 with max 3 leaves both at 5.
  minLines_ = std::max(1, n);
  maxLines_ = std::max(maxLines_, minLines_);
  refreshHeight();
}

void GrowingTextView::setMaxNumberOfLines(int n) {
  maxLines_ = std::max(minLines_, n);
  refreshHeight();
}

double GrowingTextView::fittingHeight() const {
  double line = std::ceil(textView_->font().lineHeight());
  double pad = 2 * TextView::kPadding;
  // With a ceiled line height of 17 and the default 1 to 3 lines, the text height is clamped to 17
  // to 51 points plus the padding above and below.
  double minH = minLines_ * line + pad, maxH = maxLines_ * line + pad;
  return std::clamp(textView_->textHeight(), minH, maxH);
}

void GrowingTextView::refreshHeight() {
  double h = fittingHeight();
  Rect f = frame();
  // Scrolling turns on only once the text is taller than the maximum; below that, the clamp leaves
  // h at or above the text height.
  bool full = textView_->textHeight() > h;
  textView_->setScrollEnabled(full);
  if (std::fabs(h - f.height()) < 0.5) return;
  auto d = delegate();
  if (d) d->growingTextView_willChangeHeight(*this, h);
  auto apply = [this, f, h] { setFrame({f.x(), f.y(), f.width(), h}); };
  std::weak_ptr<View> weak = self();
  // This may run after the animation ends, so it finds the view again through a weak pointer and
  // does nothing if the view is gone.
  auto done = [weak, h](bool) {
    auto v = weak.lock();
    if (!v) return;
    auto g = static_cast<GrowingTextView*>(v.get());
    if (auto dd = g->delegate()) dd->growingTextView_didChangeHeight(*g, h);
  };
  if (animateHeightChange) {
    Animation::animate(kHeightAnimationDuration, 0, AnimationOption::BeginFromCurrentState, apply, done);
  } else {
    apply();
    done(true);
  }
}

bool GrowingTextView::pressReturn() { return textView_->pressReturn(); }

bool GrowingTextView::textViewShouldBeginEditing(TextView&) {
  auto d = delegate();
  return !d || d->growingTextViewShouldBeginEditing(*this);
}

void GrowingTextView::textViewDidBeginEditing(TextView&) {
  if (auto d = delegate()) d->growingTextViewDidBeginEditing(*this);
}

void GrowingTextView::textViewDidEndEditing(TextView&) {
  if (auto d = delegate()) d->growingTextViewDidEndEditing(*this);
}

bool GrowingTextView::textView_shouldChangeTextInRange_replacementText(TextView&, TextRange range,
                                                                      const std::string& text) {
  auto d = delegate();
  // A replacement of exactly a line break asks growingTextViewShouldReturn first; with no delegate
  // every change is allowed.
  if (d && text == "\n" && !d->growingTextViewShouldReturn(*this)) return false;
  return !d || d->growingTextView_shouldChangeTextInRange_replacementText(*this, range, text);
}

void GrowingTextView::textViewDidChange(TextView&) {
  placeholder_->setHidden(!textView_->text().empty());
  refreshHeight();
  if (auto d = delegate()) d->growingTextViewDidChange(*this);
}

void GrowingTextView::layoutSubviews() {
  textView_->setFrame(bounds());
  // The placeholder is at most one line plus padding tall, and never taller than the view.
  placeholder_->setFrame({TextView::kPadding, 0, bounds().width() - 2 * TextView::kPadding,
                          std::min(bounds().height(), std::ceil(textView_->font().lineHeight()) + 2 * TextView::kPadding)});
}

}  // namespace pf
