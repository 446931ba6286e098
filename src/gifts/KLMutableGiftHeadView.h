// KLMutableGiftHeadView: the received-gifts page's header: six tiles in two rows of three, one per
// gift kind, each with the count received. The tiles take no touches. Main thread only.
#pragma once

#include <memory>

#include "gifts/KLMutableGiftButton.h"
#include "platform/ui/view.h"

class MutableGiftEntity;

class KLMutableGiftHeadView : public pf::View {
 public:
  static std::shared_ptr<KLMutableGiftHeadView> initWithFrame(pf::Rect frame);

  // Each tile its count (an empty or unreadable count shows 0).
  void updateNumWithEntity(const MutableGiftEntity& entity);
  void disableGiftBtn();

  std::shared_ptr<KLMutableGiftButton> btnRose, btnDiamond, btnNecklace, btnCrown, btnCar, btnVilla;

 protected:
  explicit KLMutableGiftHeadView(const pf::Rect& frame) : pf::View(frame) {}

 private:
  void initGiftViewWithFrame(pf::Rect frame);
};
