// MenuBar: the main card's bottom toolbar view. The main card finds its buttons by tag; the three
// button properties are kept for the layout resource and stay unused. The background picture is
// drawn as a pattern (tiled from the top left).
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"

class MenuBar : public pf::View {
 public:
  static std::shared_ptr<MenuBar> create(pf::Rect frame = {});

  std::shared_ptr<pf::Button> leftBtn, centerBtn, rightBtn;

  const std::shared_ptr<const pf::Image>& patternImage() const { return pattern_; }
  void setPatternImage(std::shared_ptr<const pf::Image> image) { pattern_ = std::move(image); }
  void draw(pf::Canvas& canvas) override;

 protected:
  explicit MenuBar(const pf::Rect& frame) : View(frame) {}

 private:
  std::shared_ptr<const pf::Image> pattern_;
};
