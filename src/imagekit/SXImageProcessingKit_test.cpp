#include "imagekit/SXImageProcessingKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdint>
#include <vector>

#include "imagekit/EffectBetterSkin.h"
#include "imagekit/EffectPartialEyeLarger.h"
#include "imagekit/EffectPartialSkinSmooth.h"
#include "imagekit/EffectPartialSlim.h"
#include "imagekit/KitNeighbourhood.h"
#include "platform/gfx/geometry.h"
#include "platform/core/codec.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"

namespace {

using Kit = SXImageProcessingKit;

// Every pixel different: red 7 x, green 5 y (mod 256), blue a mix.
std::shared_ptr<pf::Image> pattern(int w, int h, pf::Orientation o = pf::Orientation::Up) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rgba.insert(rgba.end(), {std::uint8_t(7 * x), std::uint8_t(5 * y), std::uint8_t((x * 3 + y * 11) % 256), 255});
  return pf::Image::fromPixels(w, h, std::move(rgba), 1, o);
}

std::shared_ptr<pf::Image> flat(int w, int h, std::uint8_t v) {
  return pf::Image::fromPixels(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, v));
}

// One opaque colour all over.
std::shared_ptr<pf::Image> solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  return pf::Image::fromPixels(w, h, std::move(rgba));
}

std::vector<std::uint8_t> bytesOf(const std::shared_ptr<pf::Image>& image) {
  return std::vector<std::uint8_t>(image->pixels(), image->pixels() + image->byteCount());
}

std::array<int, 4> at(const std::shared_ptr<pf::Image>& image, int x, int y) {
  const std::uint8_t* p = image->pixels() + (static_cast<std::size_t>(y) * image->pixelWidth() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(SXImageProcessingKitGeometry, ScaledToWidth) {
  auto small = Kit::imageWithImage_scaledToWidth(flat(1000, 500, 200), 110);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->pixelWidth(), 110);
  EXPECT_EQ(small->pixelHeight(), 55);
  // 0, or a width at least the picture's: its own size, upright (a turned 30 x 20 reads 20 x 30).
  for (float width : {0.0f, 20.0f, 500.0f}) {
    auto same = Kit::imageWithImage_scaledToWidth(pattern(30, 20, pf::Orientation::Right), width);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->pixelWidth(), 20);
    EXPECT_EQ(same->pixelHeight(), 30);
    EXPECT_EQ(same->orientation(), pf::Orientation::Up);
    EXPECT_EQ(bytesOf(same), bytesOf(pattern(30, 20, pf::Orientation::Right)->upright()));
  }
}

TEST(SXImageProcessingKitGeometry, TurnsAndFlips) {
  auto picture = pattern(30, 20);
  auto turned = Kit::rotate270(picture);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->pixelWidth(), 20);
  EXPECT_EQ(turned->pixelHeight(), 30);
  // The top edge lies on the left: the top-right corner comes to the top-left.
  EXPECT_EQ(at(turned, 0, 0), at(picture, 29, 0));
  EXPECT_EQ(at(turned, 0, 29), at(picture, 0, 0));
  auto clockwise = Kit::rotate90(picture);
  EXPECT_EQ(at(clockwise, 19, 0), at(picture, 0, 0));  // top-left goes to the top-right
  EXPECT_EQ(bytesOf(Kit::rotate270(Kit::rotate90(picture))), bytesOf(picture));
  EXPECT_EQ(at(Kit::flipHorizontal(picture), 0, 3), at(picture, 29, 3));
  EXPECT_EQ(at(Kit::flipVertical(picture), 4, 0), at(picture, 4, 19));
}

TEST(SXImageProcessingKitGeometry, CropIsMeasuredFromTheBottomLeft) {
  auto picture = pattern(30, 20);
  auto corner = Kit::cropImage_inRect(picture, pf::Rect(0, 0, 10, 5));
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->pixelWidth(), 10);
  EXPECT_EQ(corner->pixelHeight(), 5);
  EXPECT_EQ(at(corner, 0, 4), at(picture, 0, 19));  // the bottom-left pixel
  EXPECT_EQ(at(corner, 0, 0), at(picture, 0, 15));
  auto moved = Kit::cropImage_inRect(picture, pf::Rect(2.4, 3.6, 4, 4));  // rounded to (2, 4)
  EXPECT_EQ(at(moved, 0, 3), at(picture, 2, 15));
  auto beyond = Kit::cropImage_inRect(picture, pf::Rect(28, 0, 4, 2));
  EXPECT_EQ(at(beyond, 3, 0), (std::array<int, 4>{0, 0, 0, 0}));  // outside the picture: clear
  EXPECT_EQ(Kit::cropImage_inRect(picture, pf::Rect(0, 0, 0, 4)), nullptr);
}

TEST(SXImageProcessingKitGeometry, CropCornersAndSidesThatAreNoNumberOrFarOff) {
  auto picture = pattern(30, 20);
  const double nan = std::nan(""), inf = HUGE_VAL;
  // A corner far off, however far: a crop of the size asked for, all clear.
  for (double v : {inf, -inf, 1e30, -1e30, 1e19, -1e19, 3e9, -3e9}) {
    for (const pf::Rect& rect : {pf::Rect(v, 0, 4, 2), pf::Rect(0, v, 4, 2)}) {
      SCOPED_TRACE(testing::Message() << rect.x() << ", " << rect.y());
      auto out = Kit::cropImage_inRect(picture, rect);
      ASSERT_TRUE(out);
      EXPECT_EQ(out->pixelWidth(), 4);
      EXPECT_EQ(out->pixelHeight(), 2);
      EXPECT_EQ(bytesOf(out), std::vector<std::uint8_t>(4 * 2 * 4, 0));
    }
  }
  // A corner that is no number names no place, and a side no number, infinite or past the
  // largest picture gives no picture: nothing is cropped.
  for (const pf::Rect& rect : {pf::Rect(nan, 0, 4, 2), pf::Rect(0, nan, 4, 2), pf::Rect(0, 0, nan, 2), pf::Rect(0, 0, 4, nan),
                               pf::Rect(0, 0, inf, 2), pf::Rect(0, 0, 4, -inf), pf::Rect(0, 0, 1e30, 2), pf::Rect(0, 0, 4, 3e9),
                               pf::Rect(0, 0, -1e30, 2)}) {
    SCOPED_TRACE(testing::Message() << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height());
    EXPECT_EQ(Kit::cropImage_inRect(picture, rect), nullptr);
  }
}

TEST(SXImageProcessingKitEffects, SkinSmoothStaysNearTheTouchAndAwayFromEdges) {
  auto picture = pattern(120, 100);
  auto out = Kit::SkinSmoothImage_point(picture, {60, 50});
  ASSERT_TRUE(out);
  int changed = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x)
      if (at(out, x, y) != at(picture, x, y)) {
        ++changed;
        EXPECT_LE(std::hypot(x - 60, y - 50), 20.0) << x << "," << y;
      }
  EXPECT_GT(changed, 100);
  EXPECT_EQ(bytesOf(Kit::SkinSmoothImage_point(picture, {25, 50})), bytesOf(picture));
  EXPECT_EQ(bytesOf(Kit::SkinSmoothImage_point(picture, {60, 71})), bytesOf(picture));
}

TEST(SXImageProcessingKitEffects, EyeLargerFindsTheDarkEyeAndLeavesEdgesAlone) {
  // A light 300 x 300 picture with a dark disc of radius 6 at (150, 150).
  std::vector<std::uint8_t> rgba;
  int darkBefore = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      const bool eye = std::hypot(x - 150, y - 150) <= 6;
      darkBefore += eye;
      const std::uint8_t v = eye ? 20 : 210;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  auto picture = pf::Image::fromPixels(300, 300, std::move(rgba));
  auto out = Kit::EyeLargerImage_point(picture, {154, 147});
  ASSERT_TRUE(out);
  int darkAfter = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) darkAfter += at(out, x, y)[0] < 100;
  EXPECT_GT(darkAfter, darkBefore);
  // Enlarged around the eye's centre, not the touch: the disc stays symmetric about (150, 150).
  EXPECT_EQ(at(out, 150 - 7, 150)[0] < 100, at(out, 150 + 7, 150)[0] < 100);
  EXPECT_EQ(bytesOf(Kit::EyeLargerImage_point(picture, {15, 150})), bytesOf(picture));
  EXPECT_EQ(bytesOf(Kit::EyeLargerImage_point(picture, {150, 285})), bytesOf(picture));
}

TEST(SXImageProcessingKitEffects, EyeLargerOnAUniformAreaEnlargesAroundTheTouch) {
  // Flat light grey within 30 pixels of (150, 150), a light pattern beyond it: nothing is dark, so
  // no eye is found and the 164 x 164 block around the touch point itself is magnified.
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint32_t> words;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      const std::uint8_t v = std::hypot(x - 150, y - 150) <= 30 ? 200 : std::uint8_t(150 + (x * 7 + y * 13) % 100);
      rgba.insert(rgba.end(), {v, v, v, 255});
      words.push_back(0xFF000000u | std::uint32_t(v) << 16 | std::uint32_t(v) << 8 | v);
    }
  auto picture = pf::Image::fromPixels(300, 300, std::move(rgba));
  std::vector<std::uint32_t> block(164 * 164);
  copyBlock(words.data(), 300, 300, 150 - 82, 150 - 82, 164, 164, block.data());
  magnifyWarp(block.data(), 164, 164, 82, 0.1);
  pasteBlock(words.data(), 300, 300, 150 - 82, 150 - 82, 164, 164, block.data());
  std::vector<std::uint8_t> expected;
  for (const std::uint32_t v : words)
    expected.insert(expected.end(), {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), std::uint8_t(v >> 24)});

  auto out = Kit::EyeLargerImage_point(picture, {150, 150});
  ASSERT_TRUE(out);
  EXPECT_NE(bytesOf(out), bytesOf(picture));
  EXPECT_EQ(bytesOf(out), expected);
}

TEST(SXImageProcessingKitEffects, EyeSearchStopsAtItsCap) {
  auto eye = EffectPartialEyeLarger::init();
  EXPECT_EQ(eye->RADIUS, 40);
  EXPECT_EQ(eye->eyePixelMaxNum, 2000);
  // An all-dark region far bigger than 2000 pixels gives no diameter.
  std::vector<std::uint32_t> dark(100 * 100, 0xFF101010u);
  eye->binaryThreshold = 100;
  EXPECT_EQ(eye->getDiameterOfEye_width_height_center(dark.data(), 100, 100, 50, 50), 0.0f);
  EXPECT_GT(eye->eyePixelNum, 2000);
  // Nothing dark near a light centre: 0.
  std::vector<std::uint32_t> light(100 * 100, 0xFFE0E0E0u);
  EXPECT_EQ(eye->getDiameterOfEye_width_height_center(light.data(), 100, 100, 50, 50), 0.0f);
}

TEST(SXImageProcessingKitEffects, EyeSearchTakesTheLastPushedPointFirst) {
  // All dark, a cap of 3: from (50, 50) the fill goes up first, as (x, y - 1) is pushed last, and
  // stops once it has counted more than 3 pixels.
  auto eye = EffectPartialEyeLarger::init();
  eye->eyePixelMaxNum = 3;
  eye->eyeLeftSide = eye->eyeUpSide = 10000;
  eye->eyeRightSide = eye->eyeDownSide = -10000;
  const std::vector<std::uint8_t> dark(100 * 100, 0);
  eye->findMaxRegion_x_y_width_height(dark, 50, 50, 100, 100);
  EXPECT_EQ(eye->eyePixelNum, 4);
  EXPECT_EQ(eye->eyeUpSide, 47);
  EXPECT_EQ(eye->eyeDownSide, 50);
  EXPECT_EQ(eye->eyeLeftSide, 50);
  EXPECT_EQ(eye->eyeRightSide, 50);
}

TEST(SXImageProcessingKitEffects, SlimWarpsInsideAndPartlyOutside) {
  auto picture = pattern(400, 400);
  auto inside = Kit::SlimImage_startPoint_endPoint(picture, {200, 200}, {230, 200});
  ASSERT_TRUE(inside);
  EXPECT_NE(bytesOf(inside), bytesOf(picture));
  EXPECT_EQ(at(inside, 5, 5), at(picture, 5, 5));  // outside the square
  auto edge = Kit::SlimImage_startPoint_endPoint(picture, {20, 30}, {40, 30});
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->pixelWidth(), 400);
  EXPECT_NE(bytesOf(edge), bytesOf(picture));
}

TEST(SXImageProcessingKitEffects, VignetteKeepsTheCentreAndBlursBeyond) {
  auto picture = pattern(180, 180);
  auto blurred = Kit::blurImage_radius(picture, 1);  // sqrt(2) x 180 / 180 rounds to 1
  auto round = Kit::vignetteImage_vType_center_inner_Outer_rotation(picture, 0, {90, 90}, 20, 60, 0);
  ASSERT_TRUE(round);
  EXPECT_EQ(at(round, 90, 95), at(picture, 90, 95));
  EXPECT_EQ(at(round, 5, 5), at(blurred, 5, 5));
  EXPECT_EQ(bytesOf(Kit::vignetteImage_vType_center_inner_Outer_rotation(picture, 2, {90, 90}, 20, 60, 0)), bytesOf(picture));
}

TEST(SXImageProcessingKitEffects, PointsAndScalesThatAreNoNumberOrFarOff) {
  auto picture = pattern(200, 200);
  const auto same = bytesOf(picture);
  const double nan = std::nan(""), inf = HUGE_VAL;
  // Nowhere, or far off the picture: the local effects have nothing to change.
  for (double v : {nan, inf, -inf, 1e30, -1e30, 3e9}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(bytesOf(Kit::SlimImage_startPoint_endPoint(picture, {v, 100}, {110, 100})), same);
    EXPECT_EQ(bytesOf(Kit::EyeLargerImage_point(picture, {100, v})), same);
    EXPECT_EQ(bytesOf(Kit::SkinSmoothImage_point(picture, {v, 100})), same);
  }
  // A push towards no number does nothing; towards a far point, as far as the limit (the block
  // inside the picture, where the push has picture to pull in).
  auto large = pattern(400, 400);
  EXPECT_EQ(bytesOf(Kit::SlimImage_startPoint_endPoint(large, {200, 200}, {nan, 200})), bytesOf(large));
  const auto farPush = bytesOf(Kit::SlimImage_startPoint_endPoint(large, {200, 200}, {kKitMaxCoordinate, 200}));
  EXPECT_NE(farPush, bytesOf(large));
  EXPECT_EQ(bytesOf(Kit::SlimImage_startPoint_endPoint(large, {200, 200}, {1e30, 200})), farPush);
  // A vignette centred far off is the blurred picture everywhere; without a centre, distance or
  // line it leaves the picture alone.
  const auto blurred = bytesOf(Kit::blurImage_radius(picture, 2));  // sqrt(2) x 200 / 180 rounds to 2
  EXPECT_EQ(bytesOf(Kit::vignetteImage_vType_center_inner_Outer_rotation(picture, 0, {-1e30, 1e30}, 20, 60, 0)), blurred);
  EXPECT_EQ(bytesOf(Kit::vignetteImage_vType_center_inner_Outer_rotation(picture, 0, {100, 100}, -1e30, 1e30, 0)),
            bytesOf(Kit::vignetteImage_vType_center_inner_Outer_rotation(picture, 0, {100, 100}, -kKitMaxCoordinate,
                                                                         kKitMaxCoordinate, 0)));
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(bytesOf(Kit::vignetteImage_vType_center_inner_Outer_rotation(picture, type, {nan, 100}, 20, 60, 0)), same);
    EXPECT_EQ(bytesOf(Kit::vignetteImage_vType_center_inner_Outer_rotation(picture, type, {100, 100}, 20, float(nan), 0)),
              same);
  }
  for (float angle : {float(nan), float(inf)})
    EXPECT_EQ(bytesOf(Kit::vignetteImage_vType_center_inner_Outer_rotation(picture, 1, {100, 100}, 20, 60, angle)), same);
  // A scale of 0 or next to it would make a block of no size or of no end.
  for (float scale : {0.0f, 1e-30f, -1e-30f, float(nan)}) {
    SCOPED_TRACE(scale);
    EXPECT_EQ(bytesOf(EffectPartialSlim::editImage_lastPoint_point_scale(picture, {100, 100}, {110, 100}, scale)), same);
    EXPECT_EQ(bytesOf(EffectPartialSkinSmooth::editImage_point_scale(picture, {100, 100}, scale)), same);
    EXPECT_EQ(bytesOf(EffectPartialEyeLarger::init()->editImage_point_scale(picture, {100, 100}, scale)), same);
  }
  // A negative width, however large, gives a picture one pixel wide.
  for (float width : {-3.0f, -1e30f, float(-inf)}) {
    auto thin = Kit::imageWithImage_scaledToWidth(picture, width);
    ASSERT_TRUE(thin) << width;
    EXPECT_EQ(thin->pixelWidth(), 1) << width;
  }
}

TEST(SXImageProcessingKitEffects, VignetteOfAPictureWithATinyScaleBlursAsTheLargestRadius) {
  // Its size in points, and so the blur's radius, is as large as the scale is small (squared,
  // infinite); centred far off, the vignette is that blur everywhere.
  auto picture = pattern(40, 30);
  const auto largest = bytesOf(Kit::blurImage_radius(picture, kKitMaxBlurRadius));
  ASSERT_NE(largest, bytesOf(Kit::blurImage_radius(picture, kKitMaxBlurRadius / 2)));
  for (double scale : {1e-6, 1e-12, 1e-300}) {
    SCOPED_TRACE(scale);
    auto out = Kit::vignetteImage_vType_center_inner_Outer_rotation(picture->withScale(scale), 0, {-1e30, 0}, 20, 60, 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(bytesOf(out), largest);
  }
}

TEST(SXImageProcessingKitEffects, SharpenAndSkinAmountsThatAreNoNumberOrHuge) {
  // Red below its blur, green equal to it, blue above; an infinite amount times green's
  // difference of 0 is no number. The mixes leave the border (and sharpening the first five
  // columns) alone, so (5, 1) is the one pixel they change.
  auto picture = solid(7, 3, 100, 100, 200), blurred = solid(7, 3, 140, 100, 150);
  using Px = std::array<int, 4>;
  const Px same{100, 100, 200, 255};
  const float nan = std::nanf(""), inf = HUGE_VALF;
  struct Row {
    float amount;
    Px sharpened, skin;
  };
  const Row rows[] = {
      {0.5f, {80, 100, 225, 255}, {121, 100, 175, 255}},  // an ordinary amount, for scale
      {nan, same, same},
      {inf, {0, 100, 255, 255}, {0, 100, 0, 255}},
      {1e30f, {0, 100, 255, 255}, {0, 100, 0, 255}},
      {3e9f, {0, 100, 255, 255}, {0, 100, 0, 255}},
      {1e5f, {0, 100, 255, 255}, {0, 100, 0, 255}},  // red's own curve past 32 bits
      {-inf, {255, 100, 0, 255}, {255, 100, 255, 255}},
      {-1e30f, {255, 100, 0, 255}, {255, 100, 255, 255}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.amount);
    auto sharpened = Kit::sharpenImage_blur_ratio(picture, blurred, row.amount);
    auto skin = EffectBetterSkin::srcImage_blur_ratio(picture, blurred, row.amount);
    ASSERT_TRUE(sharpened && skin);
    EXPECT_EQ(at(sharpened, 5, 1), row.sharpened);
    EXPECT_EQ(at(skin, 5, 1), row.skin);
    EXPECT_EQ(at(sharpened, 4, 1), same);
    EXPECT_EQ(at(skin, 5, 0), same);
  }
  // The facade's skin smoothing blurs for itself: no number leaves the picture, a huge ratio is
  // the largest one.
  auto face = pattern(64, 48);
  EXPECT_EQ(bytesOf(Kit::BetterSkinImage_ratio(face, nan)), bytesOf(face));
  const auto up = bytesOf(Kit::BetterSkinImage_ratio(face, 16384)), down = bytesOf(Kit::BetterSkinImage_ratio(face, -16384));
  EXPECT_NE(up, bytesOf(face));
  EXPECT_NE(down, up);
  for (float ratio : {inf, 1e30f, 3e9f}) {
    EXPECT_EQ(bytesOf(Kit::BetterSkinImage_ratio(face, ratio)), up) << ratio;
    EXPECT_EQ(bytesOf(Kit::BetterSkinImage_ratio(face, -ratio)), down) << -ratio;
  }
}

TEST(SXImageProcessingKitEffects, BetterSkinSmoothsAndMismatchedBlursChangeNothing) {
  auto picture = pattern(64, 48);
  auto smooth = Kit::BetterSkinImage_ratio(picture, 0.5f);
  ASSERT_TRUE(smooth);
  EXPECT_NE(bytesOf(smooth), bytesOf(picture));
  EXPECT_EQ(at(smooth, 0, 0), at(picture, 0, 0));  // the mix leaves the border
  EXPECT_EQ(bytesOf(Kit::sharpenImage_blur_ratio(picture, pattern(10, 10), 1.5f)), bytesOf(picture));
  EXPECT_EQ(bytesOf(Kit::sharpenImage_blur_ratio(picture, nullptr, 1.5f)), bytesOf(picture));
}

}  // namespace

namespace {

class SendrixHandOff : public ::testing::Test {
 protected:
  void SetUp() override { pf::Application::resetShared(); }
  void TearDown() override { pf::Application::resetShared(); }
};

TEST_F(SendrixHandOff, OpensTheEditorOnlyWhenInstalled) {
  auto picture = pattern(12, 8);
  EXPECT_FALSE(Kit::jumpToSendrixEditingWithPNGRepresentation_callback_appName(picture, "klcb", "Kali mora"));
  pf::Application::shared().setInstalledSchemes({"sendrix"});
  struct Row {
    bool (*jump)(const std::shared_ptr<pf::Image>&, const std::string&, const std::string&);
    const char* start;
  };
  const Row rows[] = {
      {Kit::jumpToSendrixEditingWithJPEGRepresentation_callback_appName,
       "sendrix://sendrixinteraction?app=Kali%20mora&action=edit&callback=kl%2Fcb&imagetype=jpg&img="},
      {Kit::jumpToSendrixEditingWithPNGRepresentation_callback_appName,
       "sendrix://sendrixinteraction?app=Kali%20mora&action=edit&callback=kl%2Fcb&imagetype=png&img="},
      {Kit::jumpToSendrixFilteringWithJPEGRepresentation_callback_appName,
       "sendrix://sendrixinteraction?app=Kali%20mora&action=filter&callback=kl%2Fcb&imagetype=jpg&img="},
      {Kit::jumpToSendrixFilteringWithPNGRepresentation_callback_appName,
       "sendrix://sendrixinteraction?app=Kali%20mora&action=filter&callback=kl%2Fcb&imagetype=png&img="},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(r.jump(picture, "kl/cb", "Kali mora")) << r.start;
    const std::string url = pf::Application::shared().openedURLs().back();
    ASSERT_EQ(url.rfind(r.start, 0), 0u) << url.substr(0, 120);
    // The picture comes back out of the Base64 text as it went in.
    auto bytes = pf::base64::decode(url.substr(std::string(r.start).size()));
    ASSERT_TRUE(bytes);
    auto back = pf::Image::decode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 12);
  }
  EXPECT_TRUE(Kit::openSendrixAtAppStore());
  EXPECT_EQ(pf::Application::shared().openedURLs().back(), Kit::kSendrixAppStoreURL);
}

TEST_F(SendrixHandOff, ReadsTheEditorsAnswerAndDistrustsIt) {
  const std::string png = pattern(5, 4)->encodePNG();
  std::string text = pf::base64::encode(pf::Bytes(png.begin(), png.end()));
  std::string escaped;
  for (char c : text) escaped += c == '+' ? std::string("%2B") : c == '/' ? std::string("%2F") : std::string(1, c);
  auto marker = pattern(1, 1);
  std::shared_ptr<pf::Image> image = marker;
  EXPECT_TRUE(Kit::retrieveImageFromSendrixURL_callbackURL_image("klcb://sendrixinteraction?type=confirm&img=" + escaped,
                                                                 "klcb", image));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 5);
  // Another answer type, a missing picture, bad Base64, bytes that are no picture: true, nothing.
  for (const std::string& query : {std::string("type=cancel&img=") + escaped, std::string("type=confirm"),
                                   std::string("type=confirm&img=***"), std::string("type=confirm&img=aGVsbG8="),
                                   std::string("junk&type=confirm&=x&img")}) {
    image = marker;
    EXPECT_TRUE(Kit::retrieveImageFromSendrixURL_callbackURL_image("klcb://sendrixinteraction?" + query, "klcb", image)) << query;
    EXPECT_EQ(image, nullptr) << query;
  }
  // Not the editor's answer: false, and the picture is left as it was.
  image = marker;
  EXPECT_FALSE(Kit::retrieveImageFromSendrixURL_callbackURL_image("other://sendrixinteraction?type=confirm", "klcb", image));
  EXPECT_FALSE(Kit::retrieveImageFromSendrixURL_callbackURL_image("klcb://elsewhere?type=confirm", "klcb", image));
  EXPECT_EQ(image, marker);
}

}  // namespace
