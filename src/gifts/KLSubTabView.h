// KLSubTabView: the received-gifts page's two tabs, "最新" (tag 0) and "免费" (tag 1); the tag is
// the GiftListType chosen. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/view.h"

class KLSubTabViewDelegate {
 public:
  virtual ~KLSubTabViewDelegate() = default;
  virtual void btnClickWithType(int type) = 0;
};

class KLSubTabView : public pf::View {
 public:
  // Builds the tabs and selects tab 0 (nobody is told).
  static std::shared_ptr<KLSubTabView> initWithFrame(pf::Rect frame);

  void setDelegate(std::weak_ptr<KLSubTabViewDelegate> d) { delegate_ = std::move(d); }
  const std::vector<std::shared_ptr<pf::Button>>& tabArray() const { return tabArray_; }
  int selectedIndex() const { return selected_; }

  void btnTabClick(const std::shared_ptr<pf::Button>& button);
  // Selects the tab of that tag and tells the delegate.
  void btnTabClickWithIndex(int tag);
  void setButtonSelected(const std::shared_ptr<pf::Button>& button);
  void setButtonNormalWithSelectedIndex(int tag);

 protected:
  explicit KLSubTabView(const pf::Rect& frame) : pf::View(frame) {}

 private:
  void build();
  std::weak_ptr<KLSubTabViewDelegate> delegate_;
  std::vector<std::shared_ptr<pf::Button>> tabArray_;
  int selected_ = 0;
};
