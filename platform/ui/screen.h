// pf::Screen: the size and pixel scale of the phone's screen. Main thread only, but scale() may be
// read on any thread; tests may change them (before building windows) and reset them.
#pragma once

#include "platform/gfx/geometry.h"

namespace pf {

class Screen {
 public:
  static Rect bounds();  // 320 x 568 points by default
  static double scale();  // 2 by default
  static void setBounds(const Rect& bounds);
  static void setScale(double scale);
  static void reset();
  // The height of the status bar while it shows.
  static constexpr double kStatusBarHeight = 20;
};

}  // namespace pf
