// KLCustomButton: the detail page's kiss and gift buttons. Its touch area reaches 40 points past
// its left edge, 20 past its right, 30 above and 10 below; a number badge is made on first use.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/label.h"

class KLCustomButton : public pf::Button {
 public:
  static std::shared_ptr<KLCustomButton> initWithFrame(pf::Rect frame);

  // The first picture for the normal state, the second for the selected and highlighted ones.
  void setImage_selectedImage(std::shared_ptr<const pf::Image> normal, std::shared_ptr<const pf::Image> selected);
  void setBgImage_selectedBgImage(std::shared_ptr<const pf::Image> normal, std::shared_ptr<const pf::Image> selected);
  std::shared_ptr<pf::View> hitTest(pf::Point point) override;
  const std::shared_ptr<pf::Label>& badgeLabel();
  // Below 1 hides the badge; above 99 shows 99.
  void setBadgeNum(int number);

 protected:
  explicit KLCustomButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}

 private:
  std::shared_ptr<pf::Label> badge_;
};
