#include "gifts/KLSubTabView.h"

#include "app/AppImages.h"
#include "common/Hex.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"

namespace {
const char* const kTitles[] = {"最新", "免费"};
const char* const kNormal[] = {"zq_present_tab_left", "zq_present_tab_right"};
const char* const kSelected[] = {"zq_present_tab_left_h", "zq_present_tab_right_h"};
constexpr std::uint32_t kTitleGrey = 0xFF666666;
}  // namespace

std::shared_ptr<KLSubTabView> KLSubTabView::initWithFrame(pf::Rect frame) {
  auto v = std::shared_ptr<KLSubTabView>(new KLSubTabView(frame));
  v->build();
  return v;
}

void KLSubTabView::build() {
  const pf::Rect b = bounds();
  auto scroll = pf::ScrollView::create(b);
  scroll->setScrollEnabled(false);
  scroll->setShowsHorizontalScrollIndicator(false);
  scroll->setShowsVerticalScrollIndicator(false);
  scroll->setBackgroundColor(pf::Color::clear());
  auto back = pf::ImageView::create(b);
  back->setImage(AppImages::named("zq_present_cell_white"));
  scroll->addSubview(back);
  addSubview(scroll);
  std::weak_ptr<KLSubTabView> weak = std::static_pointer_cast<KLSubTabView>(self());
  for (int i = 0; i < 2; ++i) {
    auto button = pf::Button::create(pf::ButtonType::Custom, {54.0 + 101.0 * i, 8, 101, 32});
    button->setShowsTouchWhenHighlighted(true);
    button->setExclusiveTouch(true);
    button->setTag(i);
    button->setTitle(kTitles[i], pf::ControlState::Normal);
    button->setTitleColor(Hex::colorWithHex(kTitleGrey), pf::ControlState::Normal);
    button->setFont(pf::Font::boldSystem(15));
    button->setBackgroundImage(AppImages::named(kNormal[i]), pf::ControlState::Normal);
    std::weak_ptr<pf::Button> weakButton = button;
    button->addTarget(weak, [weak, weakButton] {
      auto s = weak.lock();
      auto b = weakButton.lock();
      if (s && b) s->btnTabClick(b);
    }, pf::ControlEvent::TouchUpInside);
    scroll->addSubview(button);
    tabArray_.push_back(button);
  }
  btnTabClickWithIndex(0);
}

void KLSubTabView::btnTabClick(const std::shared_ptr<pf::Button>& button) { btnTabClickWithIndex(button->tag()); }

void KLSubTabView::btnTabClickWithIndex(int tag) {
  for (const auto& button : tabArray_) {
    if (button->tag() != tag) continue;
    setButtonSelected(button);
    setButtonNormalWithSelectedIndex(tag);
    if (auto d = delegate_.lock()) d->btnClickWithType(tag);
  }
}

void KLSubTabView::setButtonSelected(const std::shared_ptr<pf::Button>& button) {
  selected_ = button->tag();
  button->setBackgroundImage(AppImages::named(kSelected[button->tag() == 0 ? 0 : 1]), pf::ControlState::Normal);
  button->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
}

void KLSubTabView::setButtonNormalWithSelectedIndex(int tag) {
  for (const auto& button : tabArray_) {
    if (button->tag() == tag) continue;
    button->setBackgroundImage(AppImages::named(kNormal[button->tag() == 0 ? 0 : 1]), pf::ControlState::Normal);
    button->setTitleColor(Hex::colorWithHex(kTitleGrey), pf::ControlState::Normal);
  }
}
