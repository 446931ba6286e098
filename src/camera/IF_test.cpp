#include "camera/IF.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/gfx/image.h"

namespace {

TEST(IF, ScaleWithSizeFitsInsideKeepingTheAspectRatio) {
  auto wide = pf::Image::create(400, 100, 2.0, pf::Color::red());  // 200 x 50 points
  auto fitted = IF::scaleWithSize(wide, 100, 100);
  ASSERT_TRUE(fitted);
  EXPECT_DOUBLE_EQ(fitted->size().width, 100);
  EXPECT_DOUBLE_EQ(fitted->size().height, 25);
  EXPECT_EQ(fitted->scale(), 2.0);
  EXPECT_EQ(IF::scaleWithSize(wide, 0, 100), wide) << "nothing to fit into: the picture itself";
  EXPECT_FALSE(IF::scaleWithSize(nullptr, 10, 10));
}

TEST(IF, CompressionLowersTheQualityThenFallsBackToASmallPicture) {
  std::vector<std::uint8_t> px(300 * 300 * 4);
  std::mt19937 random(3);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(random());
  std::shared_ptr<const pf::Image> noisy = pf::Image::fromPixels(300, 300, std::move(px));
  const std::string full = noisy->encodeJPEG(0.9);
  // A limit the first try meets: that first try.
  EXPECT_EQ(IF::compressedDataFromImage_maxFileSize_compressionQuality(noisy, full.size(), 0.9), full);
  // A limit between quality 0.9 and quality 0.1: a lower quality, same picture size.
  const std::string low = noisy->encodeJPEG(0.1);
  auto lowered = IF::compressedDataFromImage_maxFileSize_compressionQuality(noisy, low.size() + 1, 0.9);
  EXPECT_LE(lowered.size(), low.size() + 1);
  EXPECT_EQ(pf::Image::decode(lowered)->pixelWidth(), 300);
  // No quality is enough: the picture fitted into 100 x 100.
  auto small = IF::compressedDataFromImage_maxFileSize_compressionQuality(noisy, 100, 0.5);
  auto decoded = pf::Image::decode(small);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixelWidth(), 100);
  EXPECT_TRUE(IF::compressedDataFromImage(nullptr).empty());
  EXPECT_EQ(IF::compressedDataFromImage(noisy), full) << "under 501,000 bytes at 0.9";
}

}  // namespace
