// The tour's contact sheets: pages of twenty screens that a common viewer opens, in step order,
// and no sheet left over from a longer walk.
#include "drive/ContactSheet.h"

#include <gtest/gtest.h>

#include "platform/core/files.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "tests/support/platform_test.h"

namespace {

class ContactSheetTest : public kltest::PlatformTest {};

// A 320 × 568-point screen at 2 pixels a point, all of one colour.
std::shared_ptr<pf::Image> screen(std::uint32_t argb) {
  pf::Canvas canvas({320, 568}, 2, true);
  canvas.clear(pf::Color(argb));
  return canvas.makeImage();
}

std::uint32_t rgbAt(const pf::Image& image, int x, int y) {
  const std::uint8_t* p = image.pixels() + (static_cast<std::size_t>(y) * image.pixelWidth() + x) * 4;
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

TEST_F(ContactSheetTest, AWalkOf45StepsMakesThreeSheetsInOrderAndDropsAnOldFourth) {
  const std::string folder = homePath() + "/tour";
  ASSERT_TRUE(pf::files::makeDirs(folder));
  ASSERT_TRUE(pf::files::writeAtomic(folder + "/tour-4.png", "old").ok());
  std::vector<drive::SheetPicture> pictures;
  for (int i = 0; i < 45; ++i)
    pictures.push_back({std::to_string(i + 1) + ". step", screen(0xFF000000u | static_cast<std::uint32_t>(i * 5) << 16)});

  auto written = drive::writeContactSheets(folder, "tour", pictures);
  ASSERT_EQ(written, (std::vector<std::string>{folder + "/tour-1.png", folder + "/tour-2.png", folder + "/tour-3.png"}));
  EXPECT_FALSE(pf::files::exists(folder + "/tour-4.png"));

  struct Page {
    int rows;
    int firstStep;
  };
  const Page pages[] = {{5, 0}, {5, 20}, {2, 40}};
  for (std::size_t n = 0; n < 3; ++n) {
    auto sheet = pf::Image::load(written[n]);
    ASSERT_TRUE(sheet) << written[n];
    // Four columns of 320 points with 16-point gaps; rows of a 28-point name over the screen.
    EXPECT_EQ(sheet->pixelWidth(), 16 + 4 * (320 + 16));
    EXPECT_EQ(sheet->pixelHeight(), 16 + pages[n].rows * (28 + 568 + 16)) << written[n];
    // The page's first screen top left, its second beside it, its fifth under the first.
    EXPECT_EQ(rgbAt(*sheet, 16 + 160, 16 + 28 + 284), static_cast<std::uint32_t>(pages[n].firstStep * 5) << 16);
    EXPECT_EQ(rgbAt(*sheet, 16 + 336 + 160, 16 + 28 + 284), static_cast<std::uint32_t>((pages[n].firstStep + 1) * 5) << 16);
    EXPECT_EQ(rgbAt(*sheet, 16 + 160, 16 + 612 + 28 + 284), static_cast<std::uint32_t>((pages[n].firstStep + 4) * 5) << 16);
  }
}

}  // namespace
