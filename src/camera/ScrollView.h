// ScrollView: the crop view's scroll view; a zoomed-out picture smaller than the view stays
// centred in it. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/scroll_view.h"

class ScrollView : public pf::ScrollView {
 public:
  static std::shared_ptr<ScrollView> create(pf::Rect frame);
  void layoutSubviews() override;

 protected:
  explicit ScrollView(const pf::Rect& frame) : pf::ScrollView(frame) {}
};
