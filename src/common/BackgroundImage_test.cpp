/*
 * Checks that setting a bar background stores the picture under the default metrics, whatever
 * metrics are passed, and leaves the shared background empty. A null bar is ignored. drawRect
 * paints the shared picture only once one is set, stretched over the bar's width and height from
 * the canvas origin. The fixture clears that process-wide value after each test.
 */
#include "common/BackgroundImage.h"

#include <gtest/gtest.h>

#include "platform/gfx/canvas.h"
#include "tests/support/platform_test.h"

namespace {

class BackgroundImageTest : public kltest::PlatformTest {
 protected:
  ~BackgroundImageTest() override { BackgroundImage::setSharedBackgroundImage(nullptr); }
};

TEST_F(BackgroundImageTest, SetsTheDefaultMetricsBackground) {
  auto bar = pf::NavigationBar::create(pf::Rect(0, 0, 320, 44));
  std::shared_ptr<const pf::Image> image = pf::Image::create(4, 4, 1.0, pf::Color::red());
  BackgroundImage::additionSetBackgroundImage_forBarMetrics(bar, image, pf::BarMetrics::LandscapePhone);
  EXPECT_EQ(bar->backgroundImage(pf::BarMetrics::Default), image);
  EXPECT_EQ(BackgroundImage::sharedBackgroundImage(), nullptr);
  BackgroundImage::additionSetBackgroundImage_forBarMetrics(nullptr, image, pf::BarMetrics::Default);
}

TEST_F(BackgroundImageTest, DrawsTheSharedBackgroundOverTheBarOnlyWhenSet) {
  // The bar sits at y 20, yet drawRect fills (0, 0, 40, 10), so pixels at x 45 and y 15 stay
  // clear.
  auto bar = pf::NavigationBar::create(pf::Rect(0, 20, 40, 10));
  pf::Canvas canvas(pf::Size{60, 40});
  BackgroundImage::drawRect(*bar, canvas);
  EXPECT_EQ(canvas.makeImage()->pixel(5, 5), pf::Color::clear());

  BackgroundImage::setSharedBackgroundImage(pf::Image::create(2, 2, 1.0, pf::Color::blue()));
  BackgroundImage::drawRect(*bar, canvas);
  auto drawn = canvas.makeImage();
  EXPECT_EQ(drawn->pixel(5, 5), pf::Color::blue());
  EXPECT_EQ(drawn->pixel(39, 9), pf::Color::blue());
  EXPECT_EQ(drawn->pixel(45, 5), pf::Color::clear());   // only the bar's width
  EXPECT_EQ(drawn->pixel(5, 15), pf::Color::clear());   // and height, from (0, 0)
}

}  // namespace
