// KLSubTabView: the received-gifts page's two tabs, "最新" (tag 0) and "免费" (tag 1); the tag is
// the GiftListType chosen. Main thread only.
#pragma once

#include <memory>

#include "gifts/KLTabStrip.h"

class KLSubTabViewDelegate {
 public:
  virtual ~KLSubTabViewDelegate() = default;
  virtual void btnClickWithType(int type) = 0;
};

class KLSubTabView : public KLTabStrip {
 public:
  // Builds the tabs and selects tab 0 (nobody is told).
  static std::shared_ptr<KLSubTabView> initWithFrame(pf::Rect frame);

  void setDelegate(std::weak_ptr<KLSubTabViewDelegate> d) { delegate_ = std::move(d); }
  // Selects the tab of that tag and tells the delegate.
  void btnTabClickWithIndex(int tag) override;

 protected:
  explicit KLSubTabView(const pf::Rect& frame);

 private:
  std::weak_ptr<KLSubTabViewDelegate> delegate_;
};
