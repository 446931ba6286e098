/*
 * Builds the strip of four counters and lays it out again each time counts arrive. Each
 * icon-and-label pair starts at a fixed x. On refresh, each label is sized to its text and the
 * next icon is moved just past it, so the strip packs from the left. countText turns each raw
 * string into the number shown.
 */
#include "feeds/NearbyInfoView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/AppImages.h"
#include "model/EntityText.h"
#include "platform/gfx/text.h"

namespace {

// The one label style that all four counters share.
std::shared_ptr<pf::Label> counter(pf::Rect frame) {
  auto l = pf::Label::create(frame);
  l->setBackgroundColor(pf::Color::clear());
  l->setTextColor(pf::Color::black());
  l->setFont(pf::Font::system(11));
  return l;
}

// The label keeps x, y and height and takes the width of its text within `box` points.
void fit(pf::Label& label, const std::string& text, double x, double box) {
  const pf::Rect f = label.frame();
  // The width is rounded up so the text is not clipped, and it is capped at `box`: 70 points for
  // the first three counters and 100 for visitors.
  const double w = std::ceil(pf::measureText(text, label.font(), {box, f.height()}).width);
  label.setFrame({x, f.y(), w, f.height()});
  label.setText(text);
}

void moveTo(pf::View& v, double x) {
  const pf::Rect f = v.frame();
  v.setFrame({x, f.y(), f.width(), f.height()});
}

}  // namespace

std::shared_ptr<NearbyInfoView> NearbyInfoView::initWithFrame(pf::Rect frame) {
  auto v = std::shared_ptr<NearbyInfoView>(new NearbyInfoView(frame));
  v->build();
  return v;
}

void NearbyInfoView::build() {
  const double h = frame().height();
  auto icon = [&](const char* name, pf::Rect r) {
    auto iv = pf::ImageView::create(r);
    iv->setImage(AppImages::named(name));
    addSubview(iv);
    return iv;
  };
  _picNumImageView = icon("zq_vicinity_icon_pic_.png", {0, (h - 15) / 2, 15, 15});
  _picNumLabel = counter({16, 0, 50, h});
  addSubview(_picNumLabel);
  _likeNumImageView = icon("zq_vicinity_icon_like1_.png", {62, (h - 15) / 2, 15, 15});
  _likeNumLabel = counter({75, 0, 50, h});
  addSubview(_likeNumLabel);
  _fansNumImageView = icon("zq_vicinity_icon_like_.png", {125, (h - 15) / 2, 17, 15});
  _fansNumLabel = counter({137, 0, 50, h});
  addSubview(_fansNumLabel);
  _visitorNumImageView = icon("zq_vicinity_icon_look_.png", {185, (h - 16) / 2, 15, 15});
  _visitorNumLabel = counter({197, 0, 50, h});
  addSubview(_visitorNumLabel);
}

std::string NearbyInfoView::countText(const std::string& value) {
  double n = EntityText::doubleValue(value);
  // For example, 25000 becomes 2.5, and the int conversion truncates it to "2万"; 9999 stays
  // "9999".
  const bool wan = n >= 10000;
  if (wan) n /= 10000;
  // A count beyond what an int holds is shown at its limit, never converted out of range.
  n = std::isfinite(n) ? std::clamp(n, -2147483648.0, 2147483647.0) : 0;
  char out[32];
  std::snprintf(out, sizeof out, wan ? "%i万" : "%i", static_cast<int>(n));
  return out;
}

void NearbyInfoView::refreshView_likeNum_fansNum_visitorNum(const std::string& pictures, const std::string& kisses,
                                                            const std::string& fans, const std::string& visitors) {
  // Gives the right edge of v plus the gap. Pairs are 3 points apart, and each label sits 1 point
  // after its icon (2 points for visitors).
  auto after = [](const pf::View& v, double gap) { return v.frame().x() + v.frame().width() + gap; };
  // The picture label keeps its built x of 16; everything to its right follows it.
  fit(*_picNumLabel, countText(pictures), _picNumLabel->frame().x(), 70);
  moveTo(*_likeNumImageView, after(*_picNumLabel, 3));
  fit(*_likeNumLabel, countText(kisses), after(*_likeNumImageView, 1), 70);
  moveTo(*_fansNumImageView, after(*_likeNumLabel, 3));
  fit(*_fansNumLabel, countText(fans), after(*_fansNumImageView, 1), 70);
  moveTo(*_visitorNumImageView, after(*_fansNumLabel, 3));
  fit(*_visitorNumLabel, countText(visitors), after(*_visitorNumImageView, 2), 100);
}
