// KLGiftListCell: a gift list row: the user row's avatar, name, line and time, plus the follow,
// private-message and gift buttons, the time above the line and the giver's rank under the
// avatar. Each page shows what its rows need and hides the rest. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"

class HeadView;

class KLGiftListCell : public pf::TableViewCell {
 public:
  static std::shared_ptr<KLGiftListCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                      std::string reuseIdentifier);
  static constexpr double kRowHeight = 65;

  void setSelectionEnable(bool on);
  bool selectionEnable() const { return selectionEnable_; }
  void layoutSubviews() override;

  // The user row's parts.
  std::shared_ptr<HeadView> btnHeadView;
  std::shared_ptr<pf::Label> lNickName, lSign, lTime;
  std::shared_ptr<pf::ImageView> ivGender, ivBackground, seperateLine;
  std::shared_ptr<pf::Button> btnFansLevel;
  // The gift row's own.
  std::shared_ptr<pf::Button> btnAddFollow, btnPrivate, btnGift;
  std::shared_ptr<pf::Label> lTimeTop, lRank;

 protected:
  using pf::TableViewCell::TableViewCell;

 private:
  void build();
  bool selectionEnable_ = true;
};
