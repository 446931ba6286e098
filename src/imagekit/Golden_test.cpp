// Every preset and effect against a small picture kept in golden/, made by this test once its
// result was checked by eye. KL_REWRITE_GOLDEN=1 writes them anew (then look at them again).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "imagekit/EffectBetterSkin.h"
#include "imagekit/SXCPUFilterImplementation.h"
#include "imagekit/SXImageProcessingKit.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

namespace {

using F = SXCPUFilterImplementation;
using Kit = SXImageProcessingKit;
using ImagePtr = std::shared_ptr<pf::Image>;

// Skin tones in a face, two dark eye spots, hard edges, a background gradient and, on the right,
// an alpha edge (a band of half-transparent pixels, then clear ones).
ImagePtr goldenPicture(int w, int h) {
  // Pixels are written as RGBA bytes, row by row.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      int r = 50 + int(160 * v), g = 80 + int(120 * u), b = 180 - int(90 * v), a = 255;
      // Scaling the x distance by 1.1 makes the face an ellipse that is narrower across: it
      // reaches about 0.27 of the width but 0.3 of the height.
      const double face = std::hypot((u - 0.45) * 1.1, v - 0.5);
      if (face < 0.3) {
        r = 228 - int(60 * face);
        g = 186 - int(70 * face);
        b = 160 - int(60 * face);
      }
      // Two eye spots of radius 0.04, at (0.36, 0.42) and (0.54, 0.42).
      if (std::hypot(u - 0.36, v - 0.42) < 0.04 || std::hypot(u - 0.54, v - 0.42) < 0.04) r = g = b = 25;
      // Grid lines every 17 rows and 29 columns, including row 0 and column 0, overwrite
      // everything drawn before them, eyes included.
      if (y % 17 == 0 || x % 29 == 0) r = g = b = 245;
      // At 64 wide, columns 58 to 61 get alpha 128 and columns 62 and 63 get alpha 0, because 61 /
      // 64 is about 0.953 and 62 / 64 is about 0.969.
      if (u > 0.9) a = 128;
      if (u > 0.96) a = 0;
      // Colour is zeroed only where alpha is 0, so the clear columns are all-zero pixels.
      const auto premultipliedSafe = [a](int c) { return a == 0 ? 0 : c; };
      rgba.insert(rgba.end(), {std::uint8_t(premultipliedSafe(r)), std::uint8_t(premultipliedSafe(g)),
                               std::uint8_t(premultipliedSafe(b)), std::uint8_t(a)});
    }
  return pf::Image::fromPixels(w, h, std::move(rgba));
}

// KL_IMAGEKIT_GOLDEN is a string macro that gives the directory.
std::string goldenPath(const std::string& name) { return std::string(KL_IMAGEKIT_GOLDEN) + "/" + name + ".png"; }

void expectGolden(const std::string& name, const ImagePtr& out) {
  ASSERT_TRUE(out) << name;
  const char* rewrite = std::getenv("KL_REWRITE_GOLDEN");
  // Only a value starting with '1' rewrites. A rewrite run writes the file and compares nothing.
  if (rewrite && *rewrite == '1') {
    std::ofstream(goldenPath(name), std::ios::binary) << out->encodePNG();
    return;
  }
  std::ifstream in(goldenPath(name), std::ios::binary);
  // Reads the whole file; a missing file gives an empty string here.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ImagePtr golden = pf::Image::decode(bytes);
  ASSERT_TRUE(golden) << name << ": no golden picture (KL_REWRITE_GOLDEN=1 writes it)";
  ASSERT_EQ(golden->pixelWidth(), out->pixelWidth()) << name;
  ASSERT_EQ(golden->pixelHeight(), out->pixelHeight()) << name;
  int worst = 0;
  std::size_t at = 0;
  // After the size checks, bytes are compared index by index. The strict comparison keeps the
  // first index where the largest difference occurs.
  for (std::size_t i = 0; i < out->byteCount(); ++i) {
    const int d = std::abs(int(out->pixels()[i]) - int(golden->pixels()[i]));
    if (d > worst) {
      worst = d;
      at = i;
    }
  }
  // Each channel may differ by at most 1. For example, byte 130 is reported as pixel 32, channel
  // 2.
  EXPECT_LE(worst, 1) << name << ": byte " << at << " (pixel " << at / 4 << ", channel " << at % 4 << ")";
}

// Pairs each golden name with its preset. Emission is wrapped in a lambda to pass its extra
// argument of 7.
const std::pair<const char*, std::function<ImagePtr(const ImagePtr&)>> kPresets[] = {
    {"WeiMei", F::filterWeiMei},       {"Bluetone", F::filterBluetone},       {"QingXin", F::filterQingXin},
    {"Sweety", F::filterSweety},       {"Sunny", F::filterSunny},             {"Emission", [](const ImagePtr& i) { return F::filterEmission(i, 7); }},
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
    {"LightLeak", F::filterLightLeak}, {"Ansel", F::filterAnsel},             {"MengLong", F::filterMengLong},
    {"Postive", F::filterPostive},     {"LOMOPath", F::filterLOMOPath},       {"Castle", F::filterCastle},
    {"Gothic", F::filterGothic},
};

TEST(ImageKitGolden, EveryPreset) {
  const ImagePtr picture = goldenPicture(64, 48);
  // Each preset is checked against preset-<name>.png, and each one's result is checked on its own.
  for (const auto& [name, preset] : kPresets) expectGolden(std::string("preset-") + name, preset(picture));
}

TEST(ImageKitGolden, Effects) {
  const ImagePtr picture = goldenPicture(64, 48);
  expectGolden("effect-BetterSkin", Kit::BetterSkinImage_ratio(picture, 0.5f));
  // The vignettes blur with radius round(diagonal / 180): 2 here (at 64 x 48 it would be 0).
  const ImagePtr wide = goldenPicture(256, 192);
  expectGolden("effect-VignetteRound", Kit::vignetteImage_vType_center_inner_Outer_rotation(wide, 0, {115, 96}, 30, 100, 0));
  expectGolden("effect-VignetteBand", Kit::vignetteImage_vType_center_inner_Outer_rotation(wide, 1, {128, 96}, 12, 50, 0.6f));
  expectGolden("effect-Blur", Kit::blurImage(picture));
  expectGolden("effect-Sharpen", Kit::sharpenImage_blur_ratio(picture, Kit::blurImage_radius(picture, 1), 1.5f));
  // The local effects need room for their squares (the eye's is 164 pixels wide at scale 0.5).
  const ImagePtr big = goldenPicture(200, 180);
  // Only the part around the touch is kept.
  auto around = [](const ImagePtr& out, double x, double y, double half) {
    // Keeps a square of side 2 × half centred on the touch. For example, x = 74 with half = 40
    // keeps columns 34 to 113.
    return out ? out->cropped(pf::Rect(x - half, y - half, 2 * half, 2 * half)) : nullptr;
  };
  expectGolden("effect-EyeLarger", around(Kit::EyeLargerImage_point(big, {74, 76}), 74, 76, 40));
  expectGolden("effect-SkinSmooth", around(Kit::SkinSmoothImage_point(big, {90, 110}), 90, 110, 24));
  // The drag runs from (120, 100) to (100, 100), so the crop is centred on its midpoint, x = 110.
  expectGolden("effect-Slim", around(Kit::SlimImage_startPoint_endPoint(big, {120, 100}, {100, 100}), 110, 100, 40));
}

}  // namespace
