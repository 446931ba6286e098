/*
 * Builds, lays out, draws and dismisses the heads-up box. layoutSubviews centres the box around
 * whichever of the icon, label and detail are present. draw fills the box and strokes a success or
 * error mark in the spinner's slot. show and hide share hideToken_: each call bumps it, and a
 * delayed or fading hide that sees a newer token stops.
 */
#include "platform/ui/hud.h"

#include <algorithm>
#include <cmath>

#include "platform/core/run_loop.h"
#include "platform/gfx/canvas.h"
#include "platform/ui/animation.h"

namespace pf {

std::shared_ptr<Hud> Hud::showInView(const std::shared_ptr<View>& view, HudStyle style, std::string text, bool animated) {
  auto h = std::shared_ptr<Hud>(new Hud());
  h->setUp();
  h->setStyle(style);
  h->setText(std::move(text));
  // With no view the hud is still made and shown, just not added anywhere.
  if (view) {
    h->setFrame(view->bounds());
    h->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    view->addSubview(h);
  }
  h->show(animated);
  return h;
}

std::shared_ptr<Hud> Hud::flash(const std::shared_ptr<View>& view, std::string text, double seconds, HudStyle style) {
  auto h = showInView(view, style, std::move(text), true);
  // The hud waits `seconds` and then fades for kFadeDuration: 1.5 seconds means the completion
  // runs at 1.8.
  h->hide(true, seconds);
  return h;
}

std::shared_ptr<Hud> Hud::hudForView(const std::shared_ptr<View>& view) {
  if (!view) return nullptr;
  auto subs = view->subviews();
  // Searched from the back of subviews(), so the last Hud in the list wins.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    if (auto h = std::dynamic_pointer_cast<Hud>(*it)) return h;
  return nullptr;
}

int Hud::hideAllInView(const std::shared_ptr<View>& view, bool animated) {
  if (!view) return 0;
  int n = 0;
  // Walks a copy, because a hide without animation removes the hud from the list. Every Hud found
  // is counted, even one that is already hidden.
  for (auto& v : std::vector<std::shared_ptr<View>>(view->subviews()))
    if (auto h = std::dynamic_pointer_cast<Hud>(v)) {
      h->hide(animated);
      ++n;
    }
  return n;
}

void Hud::setUp() {
  spinner_ = ActivityIndicator::create(ActivityIndicatorStyle::WhiteLarge);
  picture_ = ImageView::create();
  label_ = Label::create();
  label_->setFont(Font::boldSystem(16));
  label_->setTextColor(Color::white());
  label_->setTextAlignment(TextAlignment::Center);
  label_->setNumberOfLines(0);
  detail_ = Label::create();
  detail_->setFont(Font::boldSystem(12));
  detail_->setTextColor(Color::white());
  detail_->setTextAlignment(TextAlignment::Center);
  detail_->setNumberOfLines(0);
  for (auto v : std::vector<std::shared_ptr<View>>{spinner_, picture_, label_, detail_}) addSubview(v);
}

void Hud::setStyle(HudStyle s) {
  style_ = s;
  if (s == HudStyle::Spinner) spinner_->startAnimating();
  else spinner_->stopAnimating();
  setNeedsLayout();
}

void Hud::setText(std::string t) {
  label_->setText(std::move(t));
  setNeedsLayout();
}

void Hud::setDetailText(std::string t) {
  detail_->setText(std::move(t));
  setNeedsLayout();
}

void Hud::setPicture(std::shared_ptr<const Image> picture) {
  custom_ = std::move(picture);
  // A null picture keeps the current style; setStyle runs again to update the spinner and the
  // layout.
  if (custom_) style_ = HudStyle::Picture;
  setStyle(style_);
}

void Hud::setDimsBackground(bool on) {
  dims_ = on;
  setBackgroundColor(on ? Color(0x80000000u) : Color::clear());
}

void Hud::show(bool animated) {
  // Bumping the token cancels any pending hide, whether it is still waiting out its delay or is
  // mid-fade.
  ++hideToken_;
  showing_ = true;
  setHidden(false);
  setAlpha(1);
  if (animated) Animation::animate(kFadeDuration, 0, 0, nullptr, nullptr);
}

void Hud::hide(bool animated, double delay) {
  if (!showing_) return;
  unsigned token = ++hideToken_;
  std::weak_ptr<View> weak = self();
  auto go = [weak, token, animated] {
    auto v = weak.lock();
    if (!v) return;
    auto h = static_cast<Hud*>(v.get());
    if (h->hideToken_ != token || !h->showing_) return;
    if (!animated) return h->finishHide();
    // Fades to alpha 0.02, then finishes only if no show or hide came in between.
    Animation::animate(kFadeDuration, 0, 0, [h] { h->setAlpha(0.02); }, [weak, token](bool) {
      auto v2 = weak.lock();
      if (!v2) return;
      auto h2 = static_cast<Hud*>(v2.get());
      if (h2->hideToken_ == token) h2->finishHide();
    });
  };
  if (delay > 0) after(delay, go);
  else go();
}

void Hud::finishHide() {
  // Holds the hud alive through removeFromSuperview, which may drop the last reference while this
  // method is still running.
  auto keep = self();
  showing_ = false;
  spinner_->stopAnimating();
  removeFromSuperview();
  // Moved out first, so each completion that is set runs at most once.
  if (auto f = std::move(completion_)) f();
}

std::shared_ptr<View> Hud::hitTest(Point p) {
  if (!showing_ || isHidden()) return nullptr;
  // The mask takes touches anywhere in the bounds; without it only the box is hit and the rest
  // falls through to the views below.
  if (blocksTouches_) return bounds().contains(p) ? self() : nullptr;
  return box_.contains(p) ? self() : nullptr;
}

void Hud::layoutSubviews() {
  Rect b = bounds();
  double inner = std::min(200.0, b.width() - 60);
  Size ls = label_->text().empty() ? Size{} : label_->sizeThatFits({inner, 0});
  Size ds = detail_->text().empty() ? Size{} : detail_->sizeThatFits({inner, 0});
  bool icon = style_ != HudStyle::Text;
  double iconSide = style_ == HudStyle::Picture && custom_ ? std::max(custom_->size().width, custom_->size().height) : 37;
  if (style_ == HudStyle::Picture && !custom_) icon = false;
  double w = std::max({icon ? iconSide : 0.0, ls.width, ds.width}) + 40;
  // For example, with 320-wide bounds, a spinner and an 80×20 label: w = max(37, 80) + 40 = 120, h
  // = 20 + 37 + 8 + 20 + 20 = 105, so the box is 120 × 105.
  double h = 20 + (icon ? iconSide : 0) + (ls.height > 0 ? (icon ? 8 : 0) + ls.height : 0) + (ds.height > 0 ? 4 + ds.height : 0) + 20;
  w = std::max(w, h);  // never narrower than tall
  box_ = {(b.width() - w) / 2, (b.height() - h) / 2, w, h};
  double y = box_.y() + 20;
  spinner_->setHidden(style_ != HudStyle::Spinner);
  picture_->setHidden(style_ != HudStyle::Picture || !custom_);
  // 18.5 is half the 37-point icon side, which centres the spinner in its slot.
  if (style_ == HudStyle::Spinner) spinner_->setCenter({box_.midX(), y + 18.5});
  if (style_ == HudStyle::Picture && custom_) {
    Size s = custom_->size();
    picture_->setImage(custom_);
    picture_->setFrame({box_.midX() - s.width / 2, y, s.width, s.height});
  }
  if (icon) y += iconSide + (ls.height > 0 ? 8 : 0);
  label_->setFrame({box_.midX() - ls.width / 2, y, ls.width, ls.height});
  y += ls.height + (ds.height > 0 ? 4 : 0);
  detail_->setFrame({box_.midX() - ds.width / 2, y, ds.width, ds.height});
}

void Hud::draw(Canvas& canvas) {
  canvas.setFillColor(Color(0xCC000000u));
  canvas.fillRoundedRect(box_, 10);
  if (style_ == HudStyle::Success || style_ == HudStyle::Error) {
    // The mark fills the same 37-point slot below the top padding that the spinner uses.
    Rect mark{box_.midX() - 18.5, box_.y() + 20, 37, 37};
    canvas.setStrokeColor(Color::white());
    canvas.setLineWidth(4);
    canvas.setLineCap(LineCap::Round);
    if (style_ == HudStyle::Success) {
      canvas.strokeLine({mark.x() + 5, mark.midY()}, {mark.x() + 15, mark.maxY() - 6});
      canvas.strokeLine({mark.x() + 15, mark.maxY() - 6}, {mark.maxX() - 4, mark.y() + 6});
    } else {
      canvas.strokeLine({mark.x() + 6, mark.y() + 6}, {mark.maxX() - 6, mark.maxY() - 6});
      canvas.strokeLine({mark.maxX() - 6, mark.y() + 6}, {mark.x() + 6, mark.maxY() - 6});
    }
  }
}

}  // namespace pf
