/*
 * Checks the presets against the kit's filter-type table and against hand-built recipes. It also
 * tests output size, tiling, greyness, concurrent runs and null input. kNumbered lists the 41
 * numbered presets in filter-type order, so its index is the type number, and kNamedOnly holds the
 * five that are reachable only by name. Pictures come from testPicture or uniform and are compared
 * byte for byte through bytesOf. One test also draws a contact sheet of every preset and keeps it
 * as a snapshot.
 */
#include "imagekit/SXCPUFilterImplementation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "imagekit/CommonFilter.h"
#include "imagekit/KitBlendModes.h"
#include "imagekit/KitNeighbourhood.h"
#include "imagekit/KitPixelCore.h"
#include "imagekit/SXImageProcessingKit.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "tests/support/platform_test.h"

namespace {

using F = SXCPUFilterImplementation;
using Preset = std::function<std::shared_ptr<pf::Image>(const std::shared_ptr<pf::Image>&)>;

// A small portrait-like test picture: skin tones, two dark spots, hard edges and a gradient.
std::shared_ptr<pf::Image> testPicture(int w, int h) {
  std::vector<std::uint8_t> rgba;
  // The reservation of w * h * 4 bytes is computed in size_t.
  rgba.reserve(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      // The vertical distance is scaled by 0.8, so the disc stretches taller than it is wide.
      // Inside 0.28 the pixel takes a skin tone that darkens slightly toward the edge.
      const double face = std::hypot(u - 0.5, (v - 0.45) * 0.8);
      // The background is a gradient; for example, v = 0.5 and u = 0.25 give r 135, g 115 and b
      // 130.
      int r = 60 + int(150 * v), g = 90 + int(100 * u), b = 170 - int(80 * v);
      if (face < 0.28) {
        r = 225 - int(40 * face);
        g = 180 - int(50 * face);
        b = 150 - int(40 * face);
      }
      // Two spots of radius 0.035 sit at u 0.4 and 0.6. They are painted after the face, so they
      // show inside it.
      if (std::hypot(u - 0.4, v - 0.38) < 0.035 || std::hypot(u - 0.6, v - 0.38) < 0.035) r = g = b = 30;
      // Columns x = 0, 23, 46 and so on turn near-white, giving hard edges for the blur and
      // sharpen presets to act on.
      if (x % 23 == 0) r = g = b = 250;
      rgba.insert(rgba.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255});
    }
  return pf::Image::fromPixels(w, h, std::move(rgba));
}

std::vector<std::uint8_t> bytesOf(const std::shared_ptr<pf::Image>& image) {
  // Copies the raw bytes so a comparison still holds after the image has been released.
  return std::vector<std::uint8_t>(image->pixels(), image->pixels() + image->byteCount());
}

std::shared_ptr<pf::Image> uniform(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  return pf::Image::fromPixels(w, h, std::move(rgba));
}

// The order must match kPresets in filterImage_filterType, so index i is filter type i. Emission
// gets the fixed seed 7 so its output repeats.
const std::pair<const char*, Preset> kNumbered[41] = {
    {"WeiMei", F::filterWeiMei},       {"Bluetone", F::filterBluetone},       {"QingXin", F::filterQingXin},
    {"Sweety", F::filterSweety},       {"Sunny", F::filterSunny},             {"Emission", [](auto& i) { return F::filterEmission(i, 7); }},
    {"Sketch", F::filterSketch},       {"ClassicLomo", F::filterClassicLomo}, {"XuanCaiLomo", F::filterXuanCaiLomo},
    {"BanBo", F::filterBanBo},         {"JiuShiGuang", F::filterJiuShiGuang}, {"rouguang", F::filterrouguang},
    {"LaoZhaoPian", F::filterLaoZhaoPian}, {"XuanGuang", F::filterXuanGuang}, {"XueHua", F::filterXueHua},
    {"NiHong", F::filterNiHong},       {"StrongConstract", F::filterStrongConstract}, {"YouHua", F::filterYouHua},
    {"PopStyle", F::filterPopStyle},   {"Yellow", F::filterYellow},           {"SCRed", F::filterSCRed},
    {"SCPurple", F::filterSCPurple},   {"XinGuang", F::filterXinGuang},       {"Spoondrift", F::filterSpoondrift},
    {"OldWithFrame", F::filterOldWithFrame}, {"Etoc", F::filterEtoc},         {"SCYellow", F::filterSCYellow},
    {"SCGreen", F::filterSCGreen},     {"SCCyan", F::filterSCCyan},           {"SCBlue", F::filterSCBlue},
    {"Gray", F::filterGray},           {"Autumn", F::filterAutumn},           {"HDR", F::filterHDR},
    {"ClassicHDR", F::filterClassicHDR}, {"Diana", F::filterDiana},           {"Nashville", F::filterNashville},
    {"Memory", F::filterMemory},       {"Lake", F::filterLake},               {"Amaro", F::filterAmaro},
    {"LightLeak", F::filterLightLeak}, {"Ansel", F::filterAnsel},
};
const std::pair<const char*, Preset> kNamedOnly[5] = {
    {"MengLong", F::filterMengLong}, {"Postive", F::filterPostive}, {"LOMOPath", F::filterLOMOPath},
    {"Castle", F::filterCastle},     {"Gothic", F::filterGothic},
};

TEST(SXImageProcessingKit, FilterTypeChoosesThePresetAndNothingOutside) {
  auto picture = testPicture(48, 40);
  // Out-of-range types on either side give null.
  EXPECT_EQ(SXImageProcessingKit::filterImage_filterType(picture, -1), nullptr);
  EXPECT_EQ(SXImageProcessingKit::filterImage_filterType(picture, 41), nullptr);
  for (int type = 0; type <= 40; ++type) {
    auto viaKit = SXImageProcessingKit::filterImage_filterType(picture, type);
    ASSERT_TRUE(viaKit) << type;
    EXPECT_EQ(viaKit->pixelWidth(), 48);
    EXPECT_EQ(viaKit->pixelHeight(), 40);
    // The kit calls the unseeded overload, whose seed advances on every call, so type 5 is checked
    // only for size.
    if (type == 5) continue;  // the streaks take a new seed each call
    EXPECT_EQ(bytesOf(viaKit), bytesOf(kNumbered[type].second(picture))) << kNumbered[type].first;
  }
}

TEST(SXCPUFilterImplementation, EveryPresetChangesThePictureAndLeavesItsArgument) {
  auto picture = testPicture(64, 48);
  const auto before = bytesOf(picture);
  std::vector<std::pair<const char*, Preset>> all(std::begin(kNumbered), std::end(kNumbered));
  all.insert(all.end(), std::begin(kNamedOnly), std::end(kNamedOnly));
  // One contact sheet to look at (KL_SNAPSHOT_DIR): the picture, then each preset in order.
  const int cell = 96, cols = 8;
  // The height is counted in rows of 72-pixel cells. The 46 presets plus the original make 47
  // cells, and (47 + 7) / 8 gives 6 rows, or 432 pixels.
  pf::Canvas sheet(pf::Size{double(cols * cell), double((all.size() + 1 + cols - 1) / cols * cell * 3 / 4)}, 1, true);
  // A larger copy of the picture for the sheet; each preset runs on it separately from the 64 x 48
  // check.
  auto big = testPicture(cell, cell * 3 / 4);
  sheet.drawImage(*big, pf::Rect(0, 0, cell, cell * 3 / 4));
  int index = 1;
  for (const auto& [name, preset] : all) {
    auto out = preset(picture);
    ASSERT_TRUE(out) << name;
    // Every preset must change the picture, so a missing layer or a recipe that does nothing fails
    // here.
    EXPECT_NE(bytesOf(out), before) << name;
    auto shown = preset(big);
    sheet.drawImage(*shown, pf::Rect((index % cols) * cell, (index / cols) * cell * 3 / 4, cell, cell * 3 / 4));
    ++index;
  }
  // After all 46 presets the input bytes are unchanged, which shows that no preset edits its
  // argument.
  EXPECT_EQ(bytesOf(picture), before);
  kltest::keepSnapshot("imagekit-presets.png", sheet.makeImage()->encodePNG());
}

TEST(SXCPUFilterImplementation, RouguangBlurRadiusFollowsTheWidth) {
  for (auto [w, r] : {std::pair{600, 2}, std::pair{601, 3}, std::pair{1000, 3}, std::pair{1001, 4}}) {
    auto picture = testPicture(w, 3);
    // The expected result rebuilds rouguang's recipe with the radius the width should select. r =
    // r copies the structured binding into the lambda's capture.
    auto expected = CommonFilter::FilterImage_withBlock(picture, [r = r](PixelBuffer p, int bw, int bh) {
      std::vector<std::uint32_t> original(p, p + bw * bh);
      adjustSaturation(p, bw, bh, -0.1f);
      boxBlur(p, bw, bh, r);
      blendScreen(p, original.data(), bw, bh);
    });
    EXPECT_EQ(bytesOf(F::filterrouguang(picture)), bytesOf(expected)) << w;
  }
}

TEST(SXCPUFilterImplementation, TallLayersRepeatEveryTwoAndAHalfWidths) {
  // A uniform 100 x 600 picture: the layer is 100 x 250, so row y and row y + 250 match.
  for (const Preset& preset : {Preset(F::filterXueHua), Preset(F::filterNiHong), Preset(F::filterXinGuang)}) {
    auto out = preset(uniform(100, 600, 90, 100, 110));
    ASSERT_TRUE(out);
    const std::uint8_t* px = out->pixels();
    const std::size_t row = 100 * 4;
    // Rows 10 and 260 are 250 apart, as are rows 249 and 499, so each pair reads the same layer
    // row. Rows 10 and 130 must differ, which shows the layer is not flat.
    EXPECT_EQ(std::vector<std::uint8_t>(px + 10 * row, px + 11 * row), std::vector<std::uint8_t>(px + 260 * row, px + 261 * row));
    EXPECT_EQ(std::vector<std::uint8_t>(px + 249 * row, px + 250 * row), std::vector<std::uint8_t>(px + 499 * row, px + 500 * row));
    EXPECT_NE(std::vector<std::uint8_t>(px + 10 * row, px + 11 * row), std::vector<std::uint8_t>(px + 130 * row, px + 131 * row));
  }
}

TEST(SXCPUFilterImplementation, SunnyExtendsItsSquareLayersLastRow) {
  // 300 x 400: the sun layer is 300 x 300; rows 300..399 repeat its last row (away from the frame).
  auto out = F::filterSunny(uniform(300, 400, 60, 60, 60));
  ASSERT_TRUE(out);
  const std::uint8_t* px = out->pixels();
  // Columns 30 to 250 stay away from the frame. Rows from 300 on lie past the square layer.
  for (int y : {300, 340, 370})
    for (int x = 30; x < 270; x += 20)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(px[(y * 300 + x) * 4 + c], px[(299 * 300 + x) * 4 + c]) << x << "," << y;
}

TEST(SXCPUFilterImplementation, AnselIsGrey) {
  auto out = F::filterAnsel(testPicture(40, 30));
  ASSERT_TRUE(out);
  for (std::size_t i = 0; i < out->byteCount(); i += 4) {
    ASSERT_EQ(out->pixels()[i], out->pixels()[i + 1]) << i / 4;
    ASSERT_EQ(out->pixels()[i], out->pixels()[i + 2]) << i / 4;
  }
}

TEST(SXCPUFilterImplementation, PresetsRunningAtOnceGiveTheirOwnResults) {
  auto picture = testPicture(80, 60);
  // The types mix curve-only, layered and sharpened presets. Each thread writes only its own
  // pre-sized slot in together, so the threads share no written element.
  const int kTypes[10] = {0, 1, 2, 3, 4, 7, 9, 11, 17, 34};
  std::vector<std::vector<std::uint8_t>> alone, together(10);
  // The reference results are produced one at a time before any thread starts.
  for (int t : kTypes) alone.push_back(bytesOf(SXImageProcessingKit::filterImage_filterType(picture, t)));
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i)
    threads.emplace_back([&, i] { together[i] = bytesOf(SXImageProcessingKit::filterImage_filterType(picture, kTypes[i])); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(together[i], alone[i]) << kTypes[i];
}

TEST(SXCPUFilterImplementation, ANullPictureGivesNull) {
  EXPECT_EQ(F::filterWeiMei(nullptr), nullptr);
  EXPECT_EQ(SXImageProcessingKit::filterImage_filterType(nullptr, 3), nullptr);
}

}  // namespace
