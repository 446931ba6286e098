/*
 * Builds the gift header: a clear container holds a patterned background, the rose button (tag 0)
 * and the diamond button (tag 1), an attributed count label under each, and two small labels that
 * start hidden. A press goes from the button's closure to btnClick, which passes the tag to the
 * weakly held delegate. hideDiamondBtn recentres the rose group when the diamond side is hidden.
 * updateRoseNum and updateDiamodNum set each caption through showCount, which enlarges and
 * recolours the number inside the caption. The view must be made through initWithFrame, because
 * building it calls shared_from_this.
 */
#include "gifts/KLGiftHeadView.h"

#include "app/AppImages.h"
#include "common/Hex.h"
#include "detail/RQAttributedLabel.h"
#include "platform/gfx/attributed_text.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

namespace {

// Values above 9999 are divided by 10000 with integer division and given the 万 suffix, so the
// remainder is dropped: 12345 gives "1万", 10000 gives "1万", and 9999 stays "9999".
std::string numberText(int n) { return n > 9999 ? std::to_string(n / 10000) + "万" : std::to_string(n); }

}  // namespace

// The object is owned by a shared_ptr before initGiftViewWithFrame runs, because that step calls
// shared_from_this to get the weak pointer its button closures use.
std::shared_ptr<KLGiftHeadView> KLGiftHeadView::initWithFrame(pf::Rect frame) {
  auto v = std::shared_ptr<KLGiftHeadView>(new KLGiftHeadView(frame));
  v->initGiftViewWithFrame(frame);
  return v;
}

void KLGiftHeadView::initGiftViewWithFrame(pf::Rect frame) {
  // Subviews use the view's own coordinates, so the frame's origin is dropped here and not applied
  // twice.
  const pf::Rect whole{0, 0, frame.width(), frame.height()};
  auto container = pf::View::create(whole);
  container->setBackgroundColor(pf::Color::clear());
  auto flowers = pf::View::create(whole);
  flowers->setBackgroundPatternImage(AppImages::named("zq_present_bg_flower"));
  container->addSubview(flowers);
  addSubview(container);

  // The closures hold only weak pointers to the header, so the button (inside the header's
  // container) does not keep the header alive through its own target.
  std::weak_ptr<KLGiftHeadView> weak = std::static_pointer_cast<KLGiftHeadView>(shared_from_this());
  // The lambda captures container and weak by reference, which is sound only because it is called
  // within this function.
  auto giftButton = [&](pf::Rect r, const char* image, int tag) {
    auto b = pf::Button::create(pf::ButtonType::Custom, r);
    b->setImage(AppImages::named(image), pf::ControlState::Normal);
    b->setTag(tag);
    b->setExclusiveTouch(true);
    // The closure also holds the button weakly; a strong capture would make the button own a
    // closure that owns the button.
    std::weak_ptr<pf::Button> weakButton = b;
    b->addTarget(weak, [weak, weakButton] {
      auto s = weak.lock();
      auto button = weakButton.lock();
      // The press is passed on only while both the header and the button are still alive.
      if (s && button) s->btnClick(*button);
    }, pf::ControlEvent::TouchUpInside);
    container->addSubview(b);
    return b;
  };
  // The two button slots are 160 points apart (x 17 and 177), with the counts at y 75 under them;
  // hideDiamondBtn moves the rose group by 80 from these positions.
  btnRose = giftButton({17, 10, 125, 75}, "zq_present_meigui", 0);
  lRoseNum = RQAttributedLabel::initWithFrame({60, 75, 100, 20});
  lRoseNum->setBackgroundColor(pf::Color::clear());
  container->addSubview(lRoseNum);
  btnDiamond = giftButton({177, 10, 125, 75}, "zq_present_zuanshi_three", 1);
  lDiamondNum = RQAttributedLabel::initWithFrame({225, 75, 95, 20});
  lDiamondNum->setBackgroundColor(pf::Color::clear());
  container->addSubview(lDiamondNum);
  // These labels start hidden; shouldHideFreeAndPrice shows them.
  auto small = [&](pf::Rect r, const char* text) {
    auto l = pf::Label::create(r);
    l->setText(text);
    l->setFont(pf::Font::system(12));
    l->setTextColor(pf::Color::black());
    l->setTextAlignment(pf::TextAlignment::Center);
    l->setBackgroundColor(pf::Color::clear());
    l->setHidden(true);
    container->addSubview(l);
    return l;
  };
  lFree = small({0, 90, 160, 20}, "免费");
  // The price label shows only the currency until updatePrice sets its text.
  lPrice = small({160, 90, 160, 20}, "  元");
}

// Hiding moves the rose group 80 points right so that it sits centred: button x 17→97, count x
// 60→140, free label x 0→80. Showing puts them back. The price label is hidden together with the
// diamond, so a later shouldHideFreeAndPrice(false) shows it again.
void KLGiftHeadView::hideDiamondBtn(bool hide) {
  btnDiamond->setHidden(hide);
  lDiamondNum->setHidden(hide);
  lPrice->setHidden(hide);
  auto moveX = [](pf::View& v, double x) {
    const pf::Rect f = v.frame();
    v.setFrame({x, f.y(), f.width(), f.height()});
  };
  moveX(*btnRose, hide ? 97 : 17);
  moveX(*lRoseNum, hide ? 140 : 60);
  moveX(*lFree, hide ? 80 : 0);
}

void KLGiftHeadView::shouldHideFreeAndPrice(bool hide) {
  lFree->setHidden(hide);
  lPrice->setHidden(hide);
}

// If the delegate is gone, the press does nothing.
void KLGiftHeadView::btnClick(const pf::Button& button) {
  if (auto d = delegate_.lock()) d->btnGiftClickWithIndex(button.tag());
}

// Only touches are turned off; the buttons look the same as before.
void KLGiftHeadView::disableGiftBtn() {
  btnRose->setUserInteractionEnabled(false);
  btnDiamond->setUserInteractionEnabled(false);
}

void KLGiftHeadView::updatePrice(const std::string& text) { lPrice->setText(text + " 元"); }

// The -1 case has no number, so four spaces take its place. Otherwise the result is name, space,
// number, space: ("钻石", 25) gives "钻石 25 ".
std::string KLGiftHeadView::captionText(const std::string& name, int n) {
  if (n == -1) return name + "    ";
  return name + " " + numberText(n) + " ";
}

// The number's range starts after the name and one space, and its length is that of numberText,
// both measured by AttributedText. For "玫瑰花" with 15000, the caption is "玫瑰花 1万 " and the range is
// {4, 2}.
void KLGiftHeadView::showCount(RQAttributedLabel& label, const std::string& name, int n) {
  pf::AttributedText caption(captionText(name, n), pf::Font::system(13), pf::Color::black());
  if (n != -1) {
    // Ranges count UTF-16 units.
    const pf::TextRange number{pf::AttributedText(name + " ").length(), pf::AttributedText(numberText(n)).length()};
    caption.setFont(pf::Font::boldSystem(18), number);
    caption.setColor(Hex::colorWithHex(kNumberColour), number);
  }
  label.setAttributedText(caption);
  label.setNeedsDisplay();
}

void KLGiftHeadView::updateRoseNum(int n) {
  // Sets x to 140 for -1 and 130 otherwise. This replaces whatever x hideDiamondBtn gave the
  // label, so the two calls must be made in a consistent order.
  lRoseNum->setFrame({n == -1 ? 140.0 : 130.0, 75, 100, 20});
  showCount(*lRoseNum, "玫瑰花", n);
}

void KLGiftHeadView::updateDiamodNum(int n) {
  // Puts the diamond count back at its built frame each time.
  lDiamondNum->setFrame({225, 75, 95, 20});
  showCount(*lDiamondNum, "钻石", n);
}
