/*
 * Tests for the IF picture helpers on pictures made in memory: fitting into a box, JPEG data under
 * a size limit, drawing every orientation upright, quarter turns, crops and the quality steps.
 * Pixel checks compare against the platform's own upright, rotated and cropped pictures rather
 * than hand-written pixel values.
 */
#include "camera/IF.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/gfx/image.h"

namespace {

// The 400 x 100 pixel picture at scale 2 is 200 x 50 points; the 100 x 100 box gives ratio
// min(100/200, 100/50) = 0.5, so 100 x 25 points.
TEST(IF, ScaleWithSizeFitsInsideKeepingTheAspectRatio) {
  auto wide = pf::Image::create(400, 100, 2.0, pf::Color::red());  // 200 x 50 points
  auto fitted = IF::scaleWithSize(wide, 100, 100);
  ASSERT_TRUE(fitted);
  EXPECT_DOUBLE_EQ(fitted->size().width, 100);
  EXPECT_DOUBLE_EQ(fitted->size().height, 25);
  EXPECT_EQ(fitted->scale(), 1.0);
  struct Case {
    int w, h;
    double boxW, boxH, outW, outH;
  };
  // 640 x 480 into 100 x 100 has ratio 100/640 = 0.15625, giving 100 x 75; the tall case mirrors
  // it; 50 x 50 has ratio 2, so a smaller picture is enlarged to fill the box.
  for (const Case& c : {Case{640, 480, 100, 100, 100, 75}, Case{480, 640, 100, 100, 75, 100},
                        Case{50, 50, 100, 100, 100, 100}}) {
    auto out = IF::scaleWithSize(pf::Image::create(c.w, c.h, 1.0, pf::Color::red()), c.boxW, c.boxH);
    EXPECT_EQ(out->size(), (pf::Size{c.outW, c.outH})) << c.w << "x" << c.h;
  }
  EXPECT_EQ(IF::scaleWithSize(wide, 0, 100), wide) << "nothing to fit into: the picture itself";
  EXPECT_FALSE(IF::scaleWithSize(nullptr, 10, 10));
}

TEST(IF, CompressionLowersTheQualityThenFallsBackToASmallPicture) {
  std::vector<std::uint8_t> px(300 * 300 * 4);
  std::mt19937 random(3);
  // Random bytes in every colour channel, with alpha always 255, make a picture that JPEG
  // compresses poorly, so the size limits below bite; the fixed seed keeps the sizes the same on
  // every run.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(random());
  std::shared_ptr<const pf::Image> noisy = pf::Image::fromPixels(300, 300, std::move(px));
  const std::string full = noisy->encodeJPEG(0.9);
  // A limit the first try meets: that first try.
  EXPECT_EQ(IF::compressedDataFromImage_maxFileSize_compressionQuality(noisy, full.size(), 0.9), full);
  // A limit between quality 0.9 and quality 0.1: a lower quality, same picture size.
  const std::string low = noisy->encodeJPEG(0.1);
  // The limit is one byte above the size at quality 0.1, so the lowering must stop at 0.1 or
  // earlier; the pixel width shows the picture was not shrunk.
  auto lowered = IF::compressedDataFromImage_maxFileSize_compressionQuality(noisy, low.size() + 1, 0.9);
  EXPECT_LE(lowered.size(), low.size() + 1);
  EXPECT_EQ(pf::Image::decode(lowered)->pixelWidth(), 300);
  // No quality is enough: the picture fitted into 100 x 100.
  auto small = IF::compressedDataFromImage_maxFileSize_compressionQuality(noisy, 100, 0.5);
  // With a 100-byte limit every quality from 0.5 down to the clamp at 0 fails, so the result is
  // the 100 x 100 fallback.
  auto decoded = pf::Image::decode(small);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixelWidth(), 100);
  EXPECT_TRUE(IF::compressedDataFromImage(nullptr).empty());
  EXPECT_EQ(IF::compressedDataFromImage(noisy), full) << "under 501,000 bytes at 0.9";
}

// A 3 x 2 bitmap with a different colour in each pixel, so every turn and mirror shows.
std::shared_ptr<pf::Image> asymmetric(pf::Orientation o) {
  std::vector<std::uint8_t> px;
  // Pixel i gets red 40i and green 250 - 40i, so the six pixels all differ.
  for (int i = 0; i < 6; ++i) px.insert(px.end(), {static_cast<std::uint8_t>(40 * i), static_cast<std::uint8_t>(250 - 40 * i), 90, 255});
  return pf::Image::fromPixels(3, 2, std::move(px))->withOrientation(o);
}

bool samePixels(const pf::Image& a, const pf::Image& b) {
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

TEST(IF, EveryOrientationIsDrawnUprightThroughTheYUpTransform) {
  EXPECT_EQ(IF::transformForOrientation(0, {300, 400}), pf::AffineTransform::identity());
  // Orientation 2 must send the origin to (300, 0), so its transform carries a move by the full
  // width.
  const pf::Point origin = IF::transformForOrientation(2, {300, 400}).apply(pf::Point{0, 0});
  EXPECT_NEAR(origin.x, 300, 1e-9);
  EXPECT_NEAR(origin.y, 0, 1e-9);
  for (int o = 0; o < 8; ++o) {
    auto picture = asymmetric(static_cast<pf::Orientation>(o));
    auto upright = picture->upright();
    // Drawing at the upright size with no interpolation keeps pixels exact, so the comparison can
    // demand equal pixels.
    auto drawn = IF::resizedImage_interpolationQuality(picture, upright->size(), pf::Interpolation::None);
    ASSERT_TRUE(drawn) << o;
    EXPECT_TRUE(samePixels(*drawn, *upright)) << "orientation " << o;
    EXPECT_EQ(drawn->orientation(), pf::Orientation::Up);
  }
}

TEST(IF, RotationTurnsClockwiseAndCropsCutTheUprightBitmap) {
  auto picture = asymmetric(pf::Orientation::Up);
  auto turned = IF::imageRotatedByDegrees(picture, 90);
  ASSERT_TRUE(turned);
  ASSERT_EQ(turned->pixelWidth(), 2);
  ASSERT_EQ(turned->pixelHeight(), 3);
  // Clockwise: the top-left pixel goes to the top right, the bottom-left to the top left.
  EXPECT_EQ(turned->pixel(1, 0), picture->pixel(0, 0));
  EXPECT_EQ(turned->pixel(0, 0), picture->pixel(0, 1));
  EXPECT_TRUE(samePixels(*IF::imageRotatedByDegrees(picture, -90), *picture->rotatedQuarterTurns(-1)));

  // A picture turned right: bounds count in pixels of the picture as it shows.
  auto right = asymmetric(pf::Orientation::Right);
  auto cut = IF::cropImageWithBounds(right, {1, 0, 1, 2});
  ASSERT_TRUE(cut);
  EXPECT_TRUE(samePixels(*cut, *right->upright()->cropped({1, 0, 1, 2})));
  // Past the edge: cut to the bitmap; wholly outside: nothing.
  auto edge = IF::cropImageWithBounds(picture, {2, 1, 5, 5});
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->pixelWidth(), 1);
  EXPECT_EQ(edge->pixelHeight(), 1);
  EXPECT_EQ(edge->pixel(0, 0), picture->pixel(2, 1));
  EXPECT_FALSE(IF::cropImageWithBounds(picture, {10, 10, 4, 4}));
  EXPECT_FALSE(IF::cropImageWithBounds(picture, {-8, 0, 4, 2}));
}

TEST(IF, QualityStepsAreTakenInDoubleAndKeptInSingle) {
  std::vector<float> from1{1.0f};
  while (from1.back() > 0) from1.push_back(IF::lowerQuality(from1.back()));
  // From 1.0 the values are 0.8, 0.6, 0.4, 0.2, then about 3.3e-8 (still above 0) and about -0.2:
  // seven in all.
  ASSERT_EQ(from1.size(), 7u);
  EXPECT_FLOAT_EQ(from1[4], 0.2f);
  EXPECT_GT(from1[5], 0.0f) << "not 0: one more try";
  EXPECT_NEAR(from1[5], 0.000000033, 0.00000001);
  EXPECT_NEAR(from1[6], -0.2, 1e-6);
  std::vector<float> from05{0.5f};
  while (from05.back() > 0) from05.push_back(IF::lowerQuality(from05.back()));
  // From 0.5: 0.3, 0.1, then about -0.1, four values.
  ASSERT_EQ(from05.size(), 4u);
  EXPECT_NEAR(from05[3], -0.1, 1e-6);
}

}  // namespace
