// Background pictures of navigation bars (the `BackgroundImage` extension of the navigation
// bar). Main thread only: the shared background is written and read there.
#pragma once

#include <memory>

#include "platform/ui/navigation_bar.h"

namespace BackgroundImage {

// Sets the image as the bar's background for the default metrics when the bar keeps per-metrics
// backgrounds; a bar that cannot gets the image as the shared background that drawRect draws.
// The metrics argument is not consulted, as the screens with their own top bar expect.
void additionSetBackgroundImage_forBarMetrics(const std::shared_ptr<pf::NavigationBar>& bar,
                                              std::shared_ptr<const pf::Image> image, pf::BarMetrics metrics);

// Draws the shared background over (0, 0, bar width, bar height); nothing while none is set.
void drawRect(const pf::NavigationBar& bar, pf::Canvas& canvas);

// The one background shared by every bar of the process (empty until set).
std::shared_ptr<const pf::Image> sharedBackgroundImage();
void setSharedBackgroundImage(std::shared_ptr<const pf::Image> image);

}  // namespace BackgroundImage
