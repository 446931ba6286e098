#include "imagekit/CommonFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imagekit/KitBlendModes.h"
#include "imagekit/KitPixelCore.h"
#include "imagekit/KitTestSupport.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "tests/support/platform_test.h"

namespace {

using imagekit_test::LogCapture;
using imagekit_test::TempBundle;

std::shared_ptr<pf::Image> picture(int w, int h, const std::vector<std::uint8_t>& rgba,
                                   pf::Orientation o = pf::Orientation::Up, double scale = 1) {
  return pf::Image::fromPixels(w, h, rgba, scale, o);
}

std::vector<std::uint8_t> bytesOf(const pf::Image& image) {
  return std::vector<std::uint8_t>(image.pixels(), image.pixels() + image.byteCount());
}

TEST(CommonFilter, OpaquePicturesComeBackByteForByte) {
  const int w = 37, h = 29;  // odd sizes
  std::vector<std::uint8_t> rgba(w * h * 4);
  std::uint32_t s = 99;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    rgba[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(s >> 24);
  }
  int seenW = 0, seenH = 0, calls = 0;
  auto out = CommonFilter::FilterImage_withBlock(picture(w, h, rgba), [&](PixelBuffer, int bw, int bh) {
    seenW = bw;
    seenH = bh;
    ++calls;
  });
  ASSERT_TRUE(out);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenW, w);
  EXPECT_EQ(seenH, h);
  EXPECT_EQ(bytesOf(*out), rgba);
}

TEST(CommonFilter, LargeResultsKeepTheirPixelsWhileLaterPassesReuseMemory) {
  // 9 MB a picture: large enough for a pass to take back the block of a result already dropped.
  const int w = 1500, h = 1500;
  const auto source = picture(w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255));
  auto fill = [&](std::uint32_t word) {
    return CommonFilter::FilterImage_withBlock(source, [word](PixelBuffer p, int bw, int bh) {
      std::fill(p, p + std::size_t(bw) * bh, word);
    });
  };
  auto allAre = [](const pf::Image& image, std::uint32_t rgba) {
    for (std::size_t i = 0; i < image.byteCount(); i += 4) {
      std::uint32_t v;
      std::memcpy(&v, image.pixels() + i, 4);
      if (v != rgba) return false;
    }
    return true;
  };
  auto first = fill(0xFF102030u);  // out as bytes 10 20 30 FF: R, G, B, A
  auto second = fill(0xFF405060u);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->pixels(), second->pixels());
  EXPECT_TRUE(allAre(*first, 0xFF302010u));
  EXPECT_TRUE(allAre(*second, 0xFF605040u));
  // A copy of the picture keeps the block: a later pass must not write into it.
  const std::uint8_t* firstBytes = first->pixels();
  auto copy = first->withScale(2);
  first.reset();
  auto third = fill(0xFF708090u);
  ASSERT_TRUE(third);
  EXPECT_NE(third->pixels(), firstBytes);
  EXPECT_TRUE(allAre(*copy, 0xFF302010u));
  // Once no picture holds it, the block is taken again, and filled anew.
  copy.reset();
  auto fourth = fill(0xFFA0B0C0u);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->pixels(), firstBytes);
  EXPECT_TRUE(allAre(*fourth, 0xFFC0B0A0u));
  EXPECT_TRUE(allAre(*third, 0xFF908070u));
}

TEST(CommonFilter, LargePassesGiveTheBytesOfSmallOnes) {
  // From 16 MB a pass converts through streaming stores, into fresh memory or into the block of a
  // result dropped; each row alone (a small pass) must give the same bytes either way.
  // Odd sizes, opaque rows and rows of every alpha, so both conversions take both of their roads.
  const int w = 2111, h = 2003;
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
  std::uint32_t s = 7;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    const bool opaqueRow = (i / (4 * w)) % 3 != 0;
    rgba[i] = (i % 4 == 3 && opaqueRow) ? 255 : static_cast<std::uint8_t>(s >> 24);
  }
  // Changes every colour, keeps each alpha (colours may end above it), and differs by position
  // only through the pixel's own value.
  auto block = [](PixelBuffer p, int bw, int bh) {
    for (std::size_t i = 0; i < std::size_t(bw) * bh; ++i) p[i] = (p[i] & 0xFF000000u) | ((p[i] ^ 0x5A3C96u) & 0xFFFFFFu);
  };
  std::vector<std::uint8_t> expected;
  expected.reserve(rgba.size());
  for (int y = 0; y < h; ++y) {
    const auto* row = rgba.data() + std::size_t(y) * w * 4;
    auto out = CommonFilter::FilterImage_withBlock(picture(w, 1, std::vector<std::uint8_t>(row, row + w * 4)), block);
    ASSERT_TRUE(out);
    expected.insert(expected.end(), out->pixels(), out->pixels() + out->byteCount());
  }
  const auto source = picture(w, h, rgba);
  auto fresh = CommonFilter::FilterImage_withBlock(source, block);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(bytesOf(*fresh) == expected);
  const std::uint8_t* freshBytes = fresh->pixels();
  fresh.reset();
  auto reused = CommonFilter::FilterImage_withBlock(source, block);
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->pixels(), freshBytes);
  EXPECT_TRUE(bytesOf(*reused) == expected);
}

TEST(CommonFilter, TheBlockSeesPremultipliedWordsAndTheResultIsStraightAgain) {
  // R, G, B, A bytes in; 0xAARRGGBB premultiplied words in the block.
  const std::vector<std::uint8_t> rgba = {200, 100, 50, 255, 200, 100, 50, 128, 9, 9, 9, 0, 255, 0, 0, 1};
  std::vector<std::uint32_t> seen;
  auto out = CommonFilter::FilterImage_withBlock(picture(4, 1, rgba), [&](PixelBuffer p, int w, int h) {
    seen.assign(p, p + w * h);
  });
  ASSERT_TRUE(out);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0xFFC86432u, 0x80643219u, 0x00000000u, 0x01010000u}));
  // Translucent pixels come back within rounding; clear ones as clear black.
  const std::vector<std::uint8_t> back = bytesOf(*out);
  EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.begin() + 4), (std::vector<std::uint8_t>{200, 100, 50, 255}));
  EXPECT_NEAR(back[4], 200, 1);
  EXPECT_NEAR(back[5], 100, 1);
  EXPECT_NEAR(back[6], 50, 1);
  EXPECT_EQ(back[7], 128);
  EXPECT_EQ(std::vector<std::uint8_t>(back.begin() + 8, back.begin() + 12), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(back.begin() + 12, back.end()), (std::vector<std::uint8_t>{255, 0, 0, 1}));
}

TEST(CommonFilter, AColourAboveItsAlphaComesBackFull) {
  const std::vector<std::uint8_t> rgba = {10, 10, 10, 100};
  auto out = CommonFilter::FilterImage_withBlock(picture(1, 1, rgba), [](PixelBuffer p, int, int) { p[0] = 0x64FF0000u; });
  ASSERT_TRUE(out);
  EXPECT_EQ(bytesOf(*out), (std::vector<std::uint8_t>{255, 0, 0, 100}));
}

TEST(CommonFilter, TheResultIsTheStoredBitmapUprightAtScaleOne) {
  const std::vector<std::uint8_t> rgba = {1, 2, 3, 255, 4, 5, 6, 255};
  auto out = CommonFilter::FilterImage_withBlock(picture(2, 1, rgba, pf::Orientation::Right, 2), [](PixelBuffer, int, int) {});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->orientation(), pf::Orientation::Up);
  EXPECT_EQ(out->scale(), 1);
  EXPECT_EQ(out->pixelWidth(), 2);
  EXPECT_EQ(bytesOf(*out), rgba);
  EXPECT_EQ(CommonFilter::FilterImage_withBlock(nullptr, [](PixelBuffer, int, int) {}), nullptr);
}

TEST(CommonFilter, ResizedImageIsUprightInAllEightOrientations) {
  // A 3 x 2 picture whose every pixel differs: stored S(x, y) has red 10 x + 1 and green 10 y + 1.
  const int w = 3, h = 2;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rgba.insert(rgba.end(), {static_cast<std::uint8_t>(10 * x + 1), static_cast<std::uint8_t>(10 * y + 1), 0, 255});
  struct Row {
    pf::Orientation o;
    bool quarter;
    // The stored pixel shown at upright (x, y).
    std::pair<int, int> (*from)(int x, int y);
  };
  const Row rows[] = {
      {pf::Orientation::Up, false, [](int x, int y) { return std::pair{x, y}; }},
      {pf::Orientation::Down, false, [](int x, int y) { return std::pair{2 - x, 1 - y}; }},
      {pf::Orientation::UpMirrored, false, [](int x, int y) { return std::pair{2 - x, y}; }},
      {pf::Orientation::DownMirrored, false, [](int x, int y) { return std::pair{x, 1 - y}; }},
      // Turned a quarter: upright is 2 x 3.
      {pf::Orientation::Left, true, [](int x, int y) { return std::pair{2 - y, x}; }},
      {pf::Orientation::Right, true, [](int x, int y) { return std::pair{y, 1 - x}; }},
      // The mirrored quarter turns: transposed, and transposed the other way.
      {pf::Orientation::LeftMirrored, true, [](int x, int y) { return std::pair{y, x}; }},
      {pf::Orientation::RightMirrored, true, [](int x, int y) { return std::pair{2 - y, 1 - x}; }},
  };
  for (const Row& r : rows) {
    const int uw = r.quarter ? h : w, uh = r.quarter ? w : h;
    auto out = CommonFilter::resizedImage_size_interpolationQuality(*picture(w, h, rgba, r.o, 2),
                                                                     pf::Size{double(uw), double(uh)}, 3);
    ASSERT_TRUE(out) << static_cast<int>(r.o);
    ASSERT_EQ(out->pixelWidth(), uw);
    ASSERT_EQ(out->pixelHeight(), uh);
    EXPECT_EQ(out->orientation(), pf::Orientation::Up);
    EXPECT_EQ(out->scale(), 1);
    for (int y = 0; y < uh; ++y)
      for (int x = 0; x < uw; ++x) {
        auto [sx, sy] = r.from(x, y);
        const std::uint8_t* p = out->pixels() + (y * uw + x) * 4;
        EXPECT_EQ(p[0], 10 * sx + 1) << "orientation " << static_cast<int>(r.o) << " at " << x << "," << y;
        EXPECT_EQ(p[1], 10 * sy + 1) << "orientation " << static_cast<int>(r.o) << " at " << x << "," << y;
      }
  }
  // Another size is the upright picture scaled: 2 x 3 turned, drawn at 4 x 6.
  auto big = CommonFilter::resizedImage_size_interpolationQuality(*picture(w, h, rgba, pf::Orientation::Right), {4, 6}, 3);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->pixelWidth(), 4);
  EXPECT_EQ(big->pixelHeight(), 6);
  EXPECT_EQ(CommonFilter::resizedImage_size_interpolationQuality(*picture(w, h, rgba), {0, 5}, 3), nullptr);
}

TEST(CommonFilter, ManipulateImagePixelDataInRect) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 12; ++i) rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i), 0, 0, 255});
  auto image = picture(4, 3, rgba);
  OwnedPixelBuffer part = CommonFilter::ManipulateImagePixelData_inRect(*image, pf::Rect(1, 1, 2, 2));
  ASSERT_TRUE(part);
  EXPECT_EQ(std::vector<std::uint32_t>(part.get(), part.get() + 4),
            (std::vector<std::uint32_t>{0xFF050000u, 0xFF060000u, 0xFF090000u, 0xFF0A0000u}));
  EXPECT_EQ(CommonFilter::ManipulateImagePixelData_inRect(*image, pf::Rect(10, 10, 2, 2)), nullptr);
  auto context = CommonFilter::CreateARGBBitmapContext(*image);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->bytesPerRow, 16);
  EXPECT_EQ(context->bitmapInfo, 8194);
}

TEST(CommonFilter, CurveAndCoverInOnePass) {
  TempBundle bundle;
  std::uint8_t t[4][256];
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 256; ++i) t[k][i] = static_cast<std::uint8_t>(k == 1 ? 255 - i : i);  // red inverted
  bundle.write("red.curve", imagekit_test::curveBytes(t));
  // A 2 x 1 cover: clear on the left, half-transparent white on the right.
  bundle.write("cover.png", pf::Image::fromPixels(2, 1, {0, 0, 0, 0, 255, 255, 255, 128})->encodePNG());
  auto image = picture(2, 1, {200, 100, 50, 255, 200, 100, 50, 255});
  auto out = CommonFilter::FilterImage_WithCurve_coverLayer(image, "red.curve", "cover.png");
  ASSERT_TRUE(out);
  // Left: the curve only. Right: c (1 - 128 / 255) + 128, each truncated.
  EXPECT_EQ(bytesOf(*out), (std::vector<std::uint8_t>{55, 100, 50, 255, 155, 177, 152, 255}));
  auto curveOnly = CommonFilter::FilterImage_WithCurve(image, "red.curve");
  ASSERT_TRUE(curveOnly);
  EXPECT_EQ(bytesOf(*curveOnly), (std::vector<std::uint8_t>{55, 100, 50, 255, 55, 100, 50, 255}));
  // A missing cover leaves the curve's result.
  LogCapture log;
  auto noCover = CommonFilter::FilterImage_WithCurve_coverLayer(image, "red.curve", "gone.png");
  ASSERT_TRUE(noCover);
  EXPECT_EQ(bytesOf(*noCover), bytesOf(*curveOnly));
  EXPECT_TRUE(log.contains("gone.png"));
}

}  // namespace
