// KLTabStrip: the set-up both gift pages' tab views share: two image tabs side by side on a
// still scroll view, 101 points apart, a tap choosing the tab under it. KLSubTabView and
// KLNavSubTabView give their look and say what a choice means. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/view.h"

class KLTabStrip : public pf::View {
 public:
  const std::vector<std::shared_ptr<pf::Button>>& tabArray() const { return tabArray_; }
  int selectedIndex() const { return selected_; }

  void btnTabClick(const std::shared_ptr<pf::Button>& button) { btnTabClickWithIndex(button->tag()); }
  // The tab of that index (its tag) chosen, as a tap does.
  virtual void btnTabClickWithIndex(int index) = 0;
  void setButtonSelected(const std::shared_ptr<pf::Button>& button);
  void setButtonNormalWithSelectedIndex(int index);

 protected:
  struct Look {
    const char* titles[2];
    const char* normal[2];    // the tabs' background pictures
    const char* selected[2];  // and when chosen
    pf::Rect first;           // tab 0's frame; tab 1 sits 101 points to its right
    pf::Color title;
    pf::Color selectedTitle;
    const char* background = nullptr;  // a picture under the tabs, if any
    bool showsTouch = false;
  };
  KLTabStrip(const pf::Rect& frame, const Look& look) : pf::View(frame), look_(look) {}
  // Lays out the tabs; called once, from the factory.
  void build();

 private:
  Look look_;
  std::vector<std::shared_ptr<pf::Button>> tabArray_;
  int selected_ = 0;
};
