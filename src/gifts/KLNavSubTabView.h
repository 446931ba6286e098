// KLNavSubTabView: the sent-gifts page's two tabs in the navigation bar, "免费礼物" (roses,
// GiftListType 3) and "收费礼物" (paid, 4). Main thread only.
#pragma once

#include <memory>

#include "gifts/KLTabStrip.h"

class KLNavSubTabViewDelegate {
 public:
  virtual ~KLNavSubTabViewDelegate() = default;
  // The GiftListType of the chosen tab.
  virtual void btnClickWithType(int type) = 0;
};

class KLNavSubTabView : public KLTabStrip {
 public:
  static constexpr double kWidth = 222;
  static constexpr double kHeight = 42;
  // Builds the tabs with tab 0 selected.
  static std::shared_ptr<KLNavSubTabView> initWithFrame(pf::Rect frame);

  void setDelegate(std::weak_ptr<KLNavSubTabViewDelegate> d) { delegate_ = std::move(d); }
  // Selects the tab at that index and tells the delegate its type (3 or 4; nothing for others).
  void btnTabClickWithIndex(int index) override;
  // Selects the tab of a type without telling anybody: tab 0 for 3, tab 1 for any other.
  void btnTabClickWithGiftType(int type);

 protected:
  explicit KLNavSubTabView(const pf::Rect& frame);

 private:
  std::weak_ptr<KLNavSubTabViewDelegate> delegate_;
};
