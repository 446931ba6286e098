// Fluorescence: the app's glowing label. It draws its text over a blurred copy of the text in
// its shadow colour (shadowColor, shadowOffset and shadowBlur), so that white text stays
// readable on any picture. Without a shadow colour it is a plain label.
//
// Main thread only, like every view.
#pragma once

#include <memory>

#include "platform/ui/label.h"

class Fluorescence : public pf::Label {
 public:
  static std::shared_ptr<Fluorescence> create(const pf::Rect& frame = {});

  // The blur radius of the glow, in points.
  double shadowBlur() const { return shadowBlur_; }
  void setShadowBlur(double blur);

  void draw(pf::Canvas& canvas) override;

 protected:
  explicit Fluorescence(const pf::Rect& frame) : pf::Label(frame) {}

 private:
  double shadowBlur_ = 0;
};
