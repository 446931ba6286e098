/*
 * Gives KLTabStrip the received-gifts tabs: grey titles that turn black when chosen, a white cell
 * background picture and a touch highlight. The tapped button's tag is handed to the delegate as
 * the GiftListType.
 */
#include "gifts/KLSubTabView.h"

#include "common/Hex.h"

namespace {
constexpr std::uint32_t kTitleGrey = 0xFF666666;
}  // namespace

KLSubTabView::KLSubTabView(const pf::Rect& frame)
    : KLTabStrip(frame, Look{{"最新", "免费"},
                             {"zq_present_tab_left", "zq_present_tab_right"},
                             {"zq_present_tab_left_h", "zq_present_tab_right_h"},
                             {54, 8, 101, 32},
                             Hex::colorWithHex(kTitleGrey),
                             pf::Color::black(),
                             "zq_present_cell_white",
                             true}) {}

std::shared_ptr<KLSubTabView> KLSubTabView::initWithFrame(pf::Rect frame) {
  auto v = std::shared_ptr<KLSubTabView>(new KLSubTabView(frame));
  v->build();
  // This goes through the tap path, but no delegate is set yet, so nobody is told.
  v->btnTabClickWithIndex(0);
  return v;
}

void KLSubTabView::btnTabClickWithIndex(int tag) {
  for (const auto& button : tabArray()) {
    // A tag matching no button does nothing. A matching tag selects that tab, repaints the other
    // and tells the delegate.
    if (button->tag() != tag) continue;
    setButtonSelected(button);
    setButtonNormalWithSelectedIndex(tag);
    if (auto d = delegate_.lock()) d->btnClickWithType(tag);
  }
}
