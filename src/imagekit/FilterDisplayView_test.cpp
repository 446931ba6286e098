/*
 * Tests the filter strip with gradient pictures. It checks that create sets eleven numbers and a
 * width of 11 × 73, and that the cells sit where setOriginalImage places them. It checks that ten
 * thumbnails arrive with the first cell left empty. It also checks that a second picture replaces
 * the row and keeps only its own thumbnails. The fixture holds a manual clock scope, and each test
 * drains the global queue before checking.
 */
#include "imagekit/FilterDisplayView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imagekit/FilterDisplayCell.h"
#include "imagekit/SXImageProcessingKit.h"
#include "platform/core/operation_queue.h"
#include "platform/gfx/image.h"
#include "platform/ui/window.h"
#include "tests/support/platform_test.h"

namespace {

// Red follows x plus shift and blue is 180 minus shift. So two pictures of one size with different
// shifts differ in every pixel; for example, at x = 0 a shift of 60 gives red 60 and blue 120.
std::shared_ptr<pf::Image> picture(int w, int h, std::uint8_t shift) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rgba.insert(rgba.end(), {std::uint8_t(x * 255 / w + shift), std::uint8_t(y * 255 / h), std::uint8_t(180 - shift), 255});
  return pf::Image::fromPixels(w, h, std::move(rgba));
}

class FilterDisplayViewTest : public kltest::PlatformTest {
 protected:
  kltest::ManualClockScope clock_;
};

TEST_F(FilterDisplayViewTest, RendersTenThumbnailsInTheirPlaces) {
  auto strip = FilterDisplayView::create(pf::Rect(0, 0, 320, 75));
  EXPECT_EQ(strip->contentSize().width, 11 * 73);
  EXPECT_EQ(strip->filterKeys.size(), 11u);
  EXPECT_EQ(strip->filterNames[1], "流年");
  strip->setOriginalImage(picture(110, 80, 0));
  ASSERT_EQ(strip->cells().size(), 11u);
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(strip->cells()[i]->frame(), pf::Rect(73.0 * i + 9, 20, 55, 55)) << i;
  // Ten entries, not eleven, because number -1 renders nothing.
  EXPECT_TRUE(kltest::runUntil([&] { return strip->filterImageDict.size() == 10; }));
  // Waits for every render to finish, so none is still running when the checks below are made.
  pf::OperationQueue::global().waitUntilAllDone();
  EXPECT_EQ(strip->filterImageDict.count(-1), 0u);  // no preset -1: the first cell stays empty
  EXPECT_EQ(strip->cells()[0]->imageForState(pf::ControlState::Normal), nullptr);
  // Each cell shows the very object stored for its number.
  for (std::size_t i = 1; i < 11; ++i)
    EXPECT_EQ(strip->cells()[i]->imageForState(pf::ControlState::Normal), strip->filterImageDict[strip->filterKeys[i]]) << i;

  auto window = pf::Window::create(pf::Rect(0, 0, 320, 100));
  window->addSubview(strip);
  window->makeKeyAndVisible();
  // The snapshot at scale 2 is only kept to look at; nothing is compared with it.
  auto shot = window->snapshot(2);
  kltest::keepSnapshot("imagekit-filter-strip.png", shot->encodePNG());
}

TEST_F(FilterDisplayViewTest, ASecondPictureReplacesTheRowAndDropsLateThumbnails) {
  auto strip = FilterDisplayView::create(pf::Rect(0, 0, 320, 75));
  auto first = picture(90, 60, 0), second = picture(90, 60, 60);
  strip->setOriginalImage(first);
  // Copying the pointers keeps the first row's cells alive. Their weak pointers in the renders
  // therefore still lock, so only the generation check keeps late thumbnails off them.
  const auto firstCells = strip->cells();
  strip->setOriginalImage(second);
  // Exactly eleven subviews means the first row was removed, not added to.
  EXPECT_EQ(strip->subviews().size(), 11u);
  for (const auto& cell : firstCells) EXPECT_EQ(cell->superview(), nullptr);
  EXPECT_TRUE(kltest::runUntil([&] { return strip->filterImageDict.size() == 10; }));
  pf::OperationQueue::global().waitUntilAllDone();
  // Turns the run loop for another 0.05 seconds so that any main-thread block still pending gets
  // its chance.
  kltest::runUntil([] { return false; }, 0.05);
  // Every thumbnail is of the second picture; none of the first came through late.
  for (std::size_t i = 1; i < 11; ++i) {
    // The shown thumbnail is a different object, so a fresh render of the second picture is
    // compared byte by byte.
    auto expected = SXImageProcessingKit::filterImage_filterType(second, strip->filterKeys[i]);
    auto shown = strip->filterImageDict[strip->filterKeys[i]];
    ASSERT_TRUE(shown);
    EXPECT_EQ(std::vector<std::uint8_t>(shown->pixels(), shown->pixels() + shown->byteCount()),
              std::vector<std::uint8_t>(expected->pixels(), expected->pixels() + expected->byteCount()))
        << strip->filterKeys[i];
    // A first-row cell that had taken a late thumbnail would show a picture here.
    EXPECT_EQ(firstCells[i]->imageForState(pf::ControlState::Normal), nullptr);
  }
}

}  // namespace
