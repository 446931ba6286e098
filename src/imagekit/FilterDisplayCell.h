// FilterDisplayCell: one rounded thumbnail button of the filter strip.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/label.h"

class FilterDisplayCell : public pf::Button {
 public:
  // Clear background, corners rounded 6 points, contents clipped to them. Main thread.
  static std::shared_ptr<FilterDisplayCell> initWithFrame(pf::Rect frame);

  // Kept for whoever uses the cell; the strip sets neither.
  std::shared_ptr<pf::View> baseView;
  std::shared_ptr<pf::Label> filterTextLabel;

 protected:
  explicit FilterDisplayCell(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}
};
