#include "camera/ScrollView.h"

std::shared_ptr<ScrollView> ScrollView::create(pf::Rect frame) {
  auto sv = std::shared_ptr<ScrollView>(new ScrollView(frame));
  sv->didMoveToSuperview();  // installs the drag, as the platform's factory does
  return sv;
}

void ScrollView::layoutSubviews() {
  pf::ScrollView::layoutSubviews();
  auto d = delegate();
  auto zoomed = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!zoomed) return;
  zoomed->setBackgroundColor(pf::Color::clear());
  const pf::Rect b = bounds();
  const pf::Rect f = zoomed->frame();
  const double x = b.width() > f.width() ? (b.width() - f.width()) / 2 : 0;
  const double y = b.height() > f.height() ? (b.height() - f.height()) / 2 : 0;
  // Moved by its centre: the frame of a zoomed (scaled) view cannot be set.
  zoomed->setCenter({x + f.width() / 2, y + f.height() / 2});
}
