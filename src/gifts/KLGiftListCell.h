// KLGiftListCell: a gift list row: the user row (avatar, name, line, time, fans level) plus the
// follow, private-message and gift buttons, the time above the line and the giver's rank under
// the avatar. Each page shows what its rows need and hides the rest. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "profile/KLFollowListCell.h"

class KLGiftListCell : public KLFollowListCell {
 public:
  static std::shared_ptr<KLGiftListCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                      std::string reuseIdentifier);
  static constexpr double kRowHeight = 65;

  // Also the selection highlight: none while selection is off.
  void setSelectionEnable(bool on);
  void layoutSubviews() override;

  // The gift row's own.
  std::shared_ptr<pf::Button> btnAddFollow, btnPrivate, btnGift;
  std::shared_ptr<pf::Label> lTimeTop, lRank;

 protected:
  using KLFollowListCell::KLFollowListCell;

 private:
  void buildGiftParts();
};
