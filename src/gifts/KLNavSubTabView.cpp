#include "gifts/KLNavSubTabView.h"

#include "app/AppImages.h"
#include "gifts/GiftListType.h"
#include "platform/ui/scroll_view.h"

namespace {
const char* const kTitles[] = {"免费礼物", "收费礼物"};
const char* const kNormal[] = {"zq_present_nav_tab_left", "zq_present_nav_tab_right"};
const char* const kSelected[] = {"zq_present_nav_tab_left_h", "zq_present_nav_tab_right_h"};
}  // namespace

std::shared_ptr<KLNavSubTabView> KLNavSubTabView::initWithFrame(pf::Rect frame) {
  auto v = std::shared_ptr<KLNavSubTabView>(new KLNavSubTabView(frame));
  v->build();
  return v;
}

void KLNavSubTabView::build() {
  auto scroll = pf::ScrollView::create(bounds());
  scroll->setScrollEnabled(false);
  scroll->setBackgroundColor(pf::Color::clear());
  addSubview(scroll);
  std::weak_ptr<KLNavSubTabView> weak = std::static_pointer_cast<KLNavSubTabView>(self());
  for (int i = 0; i < 2; ++i) {
    auto button = pf::Button::create(pf::ButtonType::Custom, {10.0 + 101.0 * i, 6, 101, 30});
    button->setTag(i);
    button->setExclusiveTouch(true);
    button->setTitle(kTitles[i], pf::ControlState::Normal);
    button->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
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
  setButtonSelected(tabArray_[0]);
  setButtonNormalWithSelectedIndex(0);
}

void KLNavSubTabView::btnTabClick(const std::shared_ptr<pf::Button>& button) { btnTabClickWithIndex(button->tag()); }

void KLNavSubTabView::btnTabClickWithIndex(int index) {
  if (index < 0 || index >= static_cast<int>(tabArray_.size())) return;
  setButtonSelected(tabArray_[static_cast<std::size_t>(index)]);
  setButtonNormalWithSelectedIndex(index);
  if (auto d = delegate_.lock()) d->btnClickWithType(index == 0 ? GiftListTypeSentRose : GiftListTypeSentPaid);
}

void KLNavSubTabView::btnTabClickWithGiftType(int type) {
  const int index = type == GiftListTypeSentRose ? 0 : 1;
  setButtonSelected(tabArray_[static_cast<std::size_t>(index)]);
  setButtonNormalWithSelectedIndex(index);
}

void KLNavSubTabView::setButtonSelected(const std::shared_ptr<pf::Button>& button) {
  selected_ = button->tag();
  button->setBackgroundImage(AppImages::named(kSelected[button->tag() == 0 ? 0 : 1]), pf::ControlState::Normal);
}

void KLNavSubTabView::setButtonNormalWithSelectedIndex(int index) {
  for (const auto& button : tabArray_)
    if (button->tag() != index)
      button->setBackgroundImage(AppImages::named(kNormal[button->tag() == 0 ? 0 : 1]), pf::ControlState::Normal);
}
