/*
 * Gives KLTabStrip the two navigation-bar tabs, with white titles whether chosen or not. Tab index
 * 0 maps to GiftListTypeSentRose and index 1 to GiftListTypeSentPaid. btnTabClickWithIndex is the
 * tap path and tells the delegate. btnTabClickWithGiftType only repaints.
 */
#include "gifts/KLNavSubTabView.h"

#include "gifts/GiftListType.h"

KLNavSubTabView::KLNavSubTabView(const pf::Rect& frame)
    : KLTabStrip(frame, Look{{"免费礼物", "收费礼物"},
                             {"zq_present_nav_tab_left", "zq_present_nav_tab_right"},
                             {"zq_present_nav_tab_left_h", "zq_present_nav_tab_right_h"},
                             {10, 6, 101, 30},
                             pf::Color::white(),
                             pf::Color::white()}) {}

std::shared_ptr<KLNavSubTabView> KLNavSubTabView::initWithFrame(pf::Rect frame) {
  auto v = std::shared_ptr<KLNavSubTabView>(new KLNavSubTabView(frame));
  v->build();
  // Tab 0 is selected by hand rather than through btnTabClickWithIndex, so no delegate hears of
  // it.
  v->setButtonSelected(v->tabArray()[0]);
  v->setButtonNormalWithSelectedIndex(0);
  return v;
}

void KLNavSubTabView::btnTabClickWithIndex(int index) {
  // An out-of-range index changes nothing and tells nobody.
  if (index < 0 || index >= static_cast<int>(tabArray().size())) return;
  setButtonSelected(tabArray()[static_cast<std::size_t>(index)]);
  setButtonNormalWithSelectedIndex(index);
  if (auto d = delegate_.lock()) d->btnClickWithType(index == 0 ? GiftListTypeSentRose : GiftListTypeSentPaid);
}

void KLNavSubTabView::btnTabClickWithGiftType(int type) {
  // This never calls the delegate, so restoring a tab causes no reload.
  const int index = type == GiftListTypeSentRose ? 0 : 1;
  setButtonSelected(tabArray()[static_cast<std::size_t>(index)]);
  setButtonNormalWithSelectedIndex(index);
}
