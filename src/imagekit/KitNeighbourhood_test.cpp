#include "imagekit/KitNeighbourhood.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Words = std::vector<std::uint32_t>;

std::uint32_t grey(int v, int a = 255) { return kitWord(a, v, v, v); }

Words ramp(int w, int h) {
  Words b(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b[y * w + x] = kitWord(255, (x * 37 + y * 11) % 256, (x * 5 + y * 23) % 256, (x * y) % 256);
  return b;
}

TEST(KitNeighbourhood, BoxBlurOfAUniformPictureAndRadiusZero) {
  Words b(7 * 5, kitWord(200, 10, 20, 30));
  boxBlur(b.data(), 7, 5, 3);
  // The blur gives alpha 255 with the uniform colour.
  for (auto p : b) EXPECT_EQ(p, kitWord(255, 10, 20, 30));
  Words s(7 * 5, kitWord(200, 10, 20, 30));
  selectiveBoxBlur(s.data(), 7, 5, 3, 20);
  for (auto p : s) EXPECT_EQ(p, kitWord(200, 10, 20, 30));  // the mix keeps the input alpha
  Words r = ramp(9, 4);
  const Words start = r;
  boxBlur(r.data(), 9, 4, 0);
  EXPECT_EQ(r, start);
}

TEST(KitNeighbourhood, BoxBlurMirrorsItsEdges) {
  // One row 0, 30, 60, 90 and r = 1: the window at x = 0 is (30, 0, 30), at x = 3 (60, 90, 90).
  Words b = {grey(0), grey(30), grey(60), grey(90)};
  boxBlur(b.data(), 4, 1, 1);
  // Rows mirror too: the single row counts three times, so each value is the row mean.
  EXPECT_EQ(b, (Words{grey(20), grey(30), grey(60), grey(80)}));
}

TEST(KitNeighbourhood, ARadiusAsLargeAsThePictureStaysInside) {
  // The mirrored index alone would leave the buffer here; it is kept inside.
  for (int r : {2, 3, 7, 15}) {
    Words b = ramp(3, 2);
    boxBlur(b.data(), 3, 2, r);
    selectiveBoxBlur(b.data(), 3, 2, r, 40);
    Words one = {grey(99)};
    boxBlur(one.data(), 1, 1, r);
    EXPECT_EQ(one[0], grey(99)) << r;
  }
}

// The window's mean summed pixel by pixel, mirrored and kept inside as the blur does.
Words slowBoxBlur(const Words& in, int w, int h, int r) {
  const auto mirror = [](int j, int n) {
    if (j < 0) j = -j;
    if (j >= n) j = 2 * n - j - 1;
    return j < 0 ? 0 : (j >= n ? n - 1 : j);
  };
  Words out(in.size());
  const long long area = (2LL * r + 1) * (2LL * r + 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      long long s[3] = {0, 0, 0};
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) {
          const std::uint32_t p = in[mirror(y + j, h) * w + mirror(x + i, w)];
          s[0] += kitR(p), s[1] += kitG(p), s[2] += kitB(p);
        }
      out[y * w + x] = kitWord(255, int(s[0] / area), int(s[1] / area), int(s[2] / area));
    }
  return out;
}

TEST(KitNeighbourhood, BoxBlurIsTheWindowMeanOnTallPicturesAndLargeWindows) {
  // Taller than the rows the blur keeps back (2r + 2), so the later rows' sums read kept rows.
  for (int r : {1, 3}) {
    Words b = ramp(9, 40);
    const Words expected = slowBoxBlur(b, 9, 40, r);
    boxBlur(b.data(), 9, 40, r);
    EXPECT_EQ(b, expected) << r;
  }
  // Sums near their largest (255 x area), where a rounded reciprocal would first be off by one.
  for (int r : {126, 127, 128}) {
    Words b(5 * 4);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = kitWord(255, 255 - int(i % 3), 254 + int(i % 2), 255 - int(i % 7));
    const Words expected = slowBoxBlur(b, 5, 4, r);
    boxBlur(b.data(), 5, 4, r);
    EXPECT_EQ(b, expected) << r;
  }
}

TEST(KitNeighbourhood, ARadiusPastWhatTheSumsHoldBlursAsTheLargestOne) {
  // A white picture's window sums come to 255 x area: just below 2^31 at the largest radius,
  // past it they would wrap and the picture come out grey.
  for (int r : {kKitMaxBlurRadius, kKitMaxBlurRadius + 1, 23171, INT_MAX}) {
    Words white(3 * 2, grey(255));
    boxBlur(white.data(), 3, 2, r);
    EXPECT_EQ(white, Words(3 * 2, grey(255))) << r;
  }
  Words blurred = ramp(5, 3), mixed = ramp(5, 3);
  boxBlur(blurred.data(), 5, 3, kKitMaxBlurRadius);
  selectiveBoxBlur(mixed.data(), 5, 3, kKitMaxBlurRadius, 60);
  for (int r : {kKitMaxBlurRadius + 1, INT_MAX}) {
    Words b = ramp(5, 3), s = ramp(5, 3);
    boxBlur(b.data(), 5, 3, r);
    selectiveBoxBlur(s.data(), 5, 3, r, 60);
    EXPECT_EQ(b, blurred) << r;
    EXPECT_EQ(s, mixed) << r;
  }
}

// The formula as written: in place in row order, 25 double products in row order per channel.
void slowGaussian(Words& b, int w, int h) {
  static const int k[5][5] = {{1, 4, 7, 4, 1}, {4, 16, 26, 16, 4}, {7, 26, 41, 26, 7}, {4, 16, 26, 16, 4}, {1, 4, 7, 4, 1}};
  const auto ch = [](std::uint32_t p, int c) { return int((p >> (16 - 8 * c)) & 0xFF); };
  for (int y = 2; y <= h - 3; ++y)
    for (int x = 2; x <= w - 3; ++x) {
      int out[3];
      for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (int j = 0; j < 5; ++j)
          for (int i = 0; i < 5; ++i) s += k[j][i] / 273.0 * ch(b[(y + j - 2) * w + x + i - 2], c);
        s = s < 0 ? 0 : (s > 255 ? 255 : s);
        const int own = ch(b[y * w + x], c);
        out[c] = std::abs(int(s - own)) > 10 ? own : int(s + 0.5);
      }
      b[y * w + x] = kitWord(255, out[0], out[1], out[2]);
    }
}

TEST(KitNeighbourhood, GaussianSmoothFollowsItsDoubleFormula) {
  // Narrow value ranges make many channels land exactly 11 away from the smoothed value, where
  // only the doubles' rounding decides; wide ones make long runs of kept pixels. The wide picture
  // spans several stretches of the wavefront's steps and ends in a partly filled band.
  std::uint32_t seed = 5;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int spread : {16, 32, 256}) {
    for (auto [w, h] : {std::pair{5, 5}, std::pair{23, 9}, std::pair{64, 12}, std::pair{64, 40}, std::pair{301, 37}}) {
      Words b(w * h);
      for (auto& p : b) {
        const std::uint32_t v = next();
        p = kitWord(int(v >> 24), 100 + int(v % spread) % 156, 100 + int((v >> 8) % spread) % 156, 100 + int((v >> 16) % spread) % 156);
      }
      Words expected = b;
      slowGaussian(expected, w, h);
      gaussianSmooth(b.data(), w, h);
      EXPECT_EQ(b, expected) << spread << " " << w << "x" << h;
    }
  }
}

TEST(KitNeighbourhood, SelectiveBoxBlurWeighsByCloseness) {
  // 3 x 1, r = 1, threshold 5: blurred (mirrored) of 100, 100, 40 is 100, 80, 60.
  Words b = {grey(100), grey(100), grey(40)};
  selectiveBoxBlur(b.data(), 3, 1, 1, 5);
  // x 0: close, first row and column: weight 1 -> 100. x 1: |100 - 80| not close; above (first
  // row) and left close: 0.8 -> 100 + 0.8 x -20 = 84. x 2: |40 - 60| not close; above yes, left
  // no: 0.6 -> 40 + 0.6 x 20 = 52.
  EXPECT_EQ(b, (Words{grey(100), grey(84), grey(52)}));
}

TEST(KitNeighbourhood, GaussianSmoothSkipsBigStepsAndLeavesTheBorder) {
  const int w = 7, h = 7;
  Words b(w * h, grey(100, 200));
  b[3 * w + 3] = grey(200, 200);  // a bright dot
  b[2 * w + 4] = grey(110, 200);
  gaussianSmooth(b.data(), w, h);
  // The border rows and columns are untouched (alpha 200 stays there).
  for (int i = 0; i < w; ++i) {
    EXPECT_EQ(b[i], grey(100, 200));
    EXPECT_EQ(b[(h - 1) * w + i], grey(100, 200));
    EXPECT_EQ(b[i * w + 1], grey(100, 200));
  }
  // The dot would drop by far more than 10: it keeps its value; alpha becomes 255.
  EXPECT_EQ(b[3 * w + 3], grey(200));
  // (2, 2), the first pixel done, sees the dot with weight 16 / 273 and 110 with 7 / 273:
  // 28970 / 273 = 106.1, within 10 of 100, rounded to 106.
  EXPECT_EQ(b[2 * w + 2], grey(106));
}

TEST(KitNeighbourhood, UnsharpMixTouchesOnlyItsColumnsAndRows) {
  const int w = 9, h = 4;
  Words b(w * h, grey(100)), blurred(w * h, grey(90));
  unsharpMix(b.data(), blurred.data(), w, h, 1.5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = y >= 1 && y <= h - 2 && x >= 5 && x <= w - 2;
      EXPECT_EQ(b[y * w + x], grey(inside ? 115 : 100)) << x << "," << y;
    }
  Words bright(w * h, grey(250));
  unsharpMix(bright.data(), blurred.data(), w, h, 1.5);
  EXPECT_EQ(bright[w + 5], grey(255));  // limited
}

TEST(KitNeighbourhood, SkinMixLiftsRedNearTheMiddle) {
  Words b(3 * 3, kitWord(255, 100, 100, 100)), blurred(3 * 3, kitWord(255, 200, 200, 200));
  b[4] = kitWord(255, 10, 100, 100);
  skinMix(b.data(), blurred.data(), 3, 3, 0.5);
  // v = 10 + 0.5 x 190 = 105; red 105 x (101 - 23 / 128) / 100 = 106; green and blue 150.
  EXPECT_EQ(b[4], kitWord(255, 106, 150, 150));
  EXPECT_EQ(b[0], kitWord(255, 100, 100, 100));  // the border stays
  Words dark(9, kitWord(255, 0, 0, 0)), black(9, kitWord(255, 0, 0, 0));
  skinMix(dark.data(), black.data(), 3, 3, 0.5);
  EXPECT_EQ(dark[4], kitWord(255, 0, 0, 0));  // |0 - 128| / 128 = 1: red x 100 / 100
}

TEST(KitNeighbourhood, RadialAndBandMix) {
  const int w = 11, h = 1;
  Words b(w, grey(0)), blurred(w, grey(200));
  radialMix(b.data(), blurred.data(), w, h, 0, 0, 2, 6);
  // d = x: 0 inside 2, a ramp to 6, full beyond.
  EXPECT_EQ(b, (Words{grey(0), grey(0), grey(0), grey(50), grey(100), grey(150), grey(200), grey(200), grey(200),
                      grey(200), grey(200)}));
  Words same(w, grey(0));
  radialMix(same.data(), blurred.data(), w, h, 0, 0, 6, 6);  // outer <= inner: nothing
  EXPECT_EQ(same, Words(w, grey(0)));
  // A vertical band (angle pi / 2): the distance is |x - cx|.
  Words band(w, grey(0));
  bandMix(band.data(), blurred.data(), w, h, 5, 0, 1, 3, 1.5707964f);
  EXPECT_EQ(band[5], grey(0));
  EXPECT_EQ(band[7], grey(100));
  EXPECT_EQ(band[9], grey(200));
}

TEST(KitNeighbourhood, SmoothCircleAveragesInsideItsLimits) {
  const int w = 12, h = 12;
  Words b = ramp(w, h);
  const Words start = b;
  smoothCircle(b.data(), w, h, 5, 5, 1);
  EXPECT_EQ(b[0], start[0]);
  EXPECT_EQ(b[5 * w + 7], start[5 * w + 7]);  // outside the circle
  EXPECT_NE(b[5 * w + 5], start[5 * w + 5]);
  EXPECT_EQ(kitA(b[5 * w + 5]), 255);
}

TEST(KitWarps, MagnifyKeepsTheRimAndTheCentre) {
  const int R = 8, s = 2 * R;
  Words block = ramp(s, s);
  const Words start = block;
  magnifyWarp(block.data(), s, s, R, 0.5);
  for (int j = -R; j < R; ++j)
    for (int k = -R; k < R; ++k) {
      if (k * k + j * j >= R * R) {
        EXPECT_EQ(block[(R + j) * s + R + k], start[(R + j) * s + R + k]);
      }
    }
  EXPECT_EQ(block[R * s + R], start[R * s + R]);
  EXPECT_NE(block, start);
}

TEST(KitWarps, PushWithoutADistanceChangesNothingAndIsLimitedSoftly) {
  const int R = 8, s = 2 * R;
  Words block = ramp(s, s);
  const Words start = block;
  pushWarp(block.data(), s, s, R, R, R, R, R, 0.8);
  EXPECT_EQ(block, start);
  // On a ramp whose red is 10 x, the centre's red shows where it was read from. At the centre
  // A = 64 / (64 + 64 x 0.3 / 0.8), A^2 = 0.5289; a push of 100 is limited to 0.8 + 99.2 x 0.01.
  auto centreAfterPush = [&](double ex) {
    Words ramp10(s * s);
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x) ramp10[y * s + x] = kitWord(255, 10 * x, 0, 0);
    pushWarp(ramp10.data(), s, s, R, R, ex, R, R, 0.8);
    return kitR(ramp10[R * s + R]);
  };
  EXPECT_EQ(centreAfterPush(R + 0.8), 75);   // within 0.1 R: read from x = 8 - 0.42
  EXPECT_EQ(centreAfterPush(R + 100), 70);   // x = 8 - 0.95, not far off the block
  EXPECT_EQ(centreAfterPush(R - 100), 89);   // x = 8 + 0.95
}

TEST(KitWarps, ZeroNeighboursCopyTheTopLeftWord) {
  // A block half outside the picture: its left half is zero words.
  const int R = 4, s = 2 * R;
  Words picture = ramp(6, 8);
  Words block(s * s);
  copyBlock(picture.data(), 6, 8, -4, 0, s, s, block.data());
  EXPECT_EQ(block[0], 0u);
  EXPECT_EQ(block[4], picture[0]);
  magnifyWarp(block.data(), s, s, R, 0.9);
  // Every pixel that read a zero neighbour took its top-left word, so none is a blend with black.
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      const std::uint32_t p = block[y * s + x];
      if (p == 0) continue;
      EXPECT_EQ(kitA(p), 255);
    }
  Words back = picture;
  pasteBlock(back.data(), 6, 8, -4, 0, s, s, block.data());
  EXPECT_EQ(back.size(), picture.size());
}

TEST(KitWarps, BilinearSample) {
  EXPECT_EQ(bilinearSample(0, 100, 200, 40, 0, 0), 0);
  EXPECT_EQ(bilinearSample(0, 100, 200, 40, 1, 0), 100);
  EXPECT_EQ(bilinearSample(0, 100, 200, 40, 0.5, 0.5), 85);
}

TEST(KitNeighbourhood, ZeroSizesTouchNothing) {
  Words b = {grey(5)}, l = {grey(9)};
  for (auto [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-2, 3}}) {
    gaussianSmooth(b.data(), w, h);
    boxBlur(b.data(), w, h, 2);
    unsharpMix(b.data(), l.data(), w, h, 1.5);
    skinMix(b.data(), l.data(), w, h, 0.5);
    radialMix(b.data(), l.data(), w, h, 0, 0, 1, 2);
    smoothCircle(b.data(), w, h, 0, 0, 3);
    magnifyWarp(b.data(), w, h, 1, 0.5);
    pushWarp(b.data(), w, h, 0, 0, 1, 1, 1, 0.5);
  }
  EXPECT_EQ(b[0], grey(5));
}

}  // namespace
