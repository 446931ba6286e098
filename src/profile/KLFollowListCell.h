// KLFollowListCell: the table row of one user: the picture with its badges, the nickname with a
// gender icon, the signature and, when the owner asks for it, a follow button; a time line and a
// fans-level badge stay hidden for owners that show them. The owner fills the views and wires
// the buttons. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"

class HeadView;

class KLFollowListCell : public pf::TableViewCell {
 public:
  static std::shared_ptr<KLFollowListCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                         const std::string& reuseIdentifier);
  void initFrame();
  // Makes the follow button; owners that offer follow call it once, right after creating the cell.
  void generateFollowBtn();

  bool selectionEnable() const { return selectionEnable_; }
  void setSelectionEnable(bool on) { selectionEnable_ = on; }
  void setSelected(bool selected, bool animated = false) override;
  void layoutSubviews() override;

  std::shared_ptr<pf::ImageView> ivBackground;
  std::shared_ptr<HeadView> btnHeadView;
  std::shared_ptr<pf::Label> lNickName, lSign, lTime;
  std::shared_ptr<pf::ImageView> ivGender, seperateLine;
  std::shared_ptr<pf::Button> btnFansLevel;
  std::shared_ptr<pf::Button> btnFollow;  // null unless generateFollowBtn ran

 protected:
  KLFollowListCell(pf::TableViewCellStyle style, const std::string& reuseIdentifier)
      : pf::TableViewCell(style, reuseIdentifier) {}
  // The user row's views; subclasses add theirs after it.
  void build();

 private:
  bool selectionEnable_ = true;
  bool selectedBackgroundSet_ = false;
};
