/*
 * Checks the pixel routines declared in KitPixelCore.h against hand-worked values: curve files
 * applied in both table orders, the tone, sigmoid, levels and cross-process curves, saturation,
 * colour matrices, the luma-chroma pair, and the two-tone, sketch and emission effects. Each test
 * builds small 0xAARRGGBB buffers with rgb(), runs one routine in place, and compares the words
 * exactly or within a stated tolerance. Tests that read curve files first create a TempBundle, so
 * the files they write land in a private resource folder. The emission tests compare a hash of a
 * fixed-seed result and run eight passes on separate threads against one single-threaded run.
 */
#include "imagekit/KitPixelCore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "imagekit/KitTestSupport.h"
#include "platform/gfx/image.h"
#include "tests/support/platform_test.h"

namespace {

using Words = std::vector<std::uint32_t>;
using imagekit_test::LogCapture;
using imagekit_test::TempBundle;

// The argument order differs from kitWord, which takes alpha first. Alpha defaults to opaque, so
// most expected values need only three channels.
std::uint32_t rgb(int r, int g, int b, int a = 255) { return kitWord(a, r, g, b); }

// T0 inverts, T1 halves, T2 doubles (limited), T3 shifts by 64 (wrapping): no two orders agree.
std::string asymmetricCurve() {
  std::uint8_t t[4][256];
  for (int i = 0; i < 256; ++i) {
    t[0][i] = static_cast<std::uint8_t>(255 - i);
    t[1][i] = static_cast<std::uint8_t>(i / 2);
    // std::min holds inputs from 128 upward at 255, so T2[155] = 255.
    t[2][i] = static_cast<std::uint8_t>(std::min(255, i * 2));
    // This table wraps: T3[55] = 119 and T3[255] = 63.
    t[3][i] = static_cast<std::uint8_t>((i + 64) % 256);
  }
  // Serialised as 1,024 bytes with table 0 first, the same layout as CurveFile::tables.
  return imagekit_test::curveBytes(t);
}

std::string identityCurve() {
  std::uint8_t t[4][256];
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 256; ++i) t[k][i] = static_cast<std::uint8_t>(i);
  return imagekit_test::curveBytes(t);
}

TEST(KitCurves, BothOrdersOfOneAsymmetricFile) {
  TempBundle bundle;
  // Text after the first 1,024 bytes must not change the result.
  bundle.write("odd.hhsl", asymmetricCurve() + "trailing bytes are ignored");
  Words masterFirst = {rgb(10, 100, 200, 255), rgb(0, 0, 0, 128)};
  Words channelFirst = masterFirst;
  applyCurveFile(masterFirst.data(), 2, 1, "odd.hhsl");
  applyCurveFileChannelFirst(channelFirst.data(), 2, 1, "odd.hhsl");
  // Master first: R = T1[T0[10]] = T1[245] = 122, G = T2[155] = 255, B = T3[55] = 119.
  EXPECT_EQ(masterFirst[0], rgb(122, 255, 119));
  // Channel first: R = T0[T1[10]] = T0[5] = 250, G = T0[200] = 55, B = T0[8] = 247.
  EXPECT_EQ(channelFirst[0], rgb(250, 55, 247));
  // Alpha stays as it was.
  EXPECT_EQ(masterFirst[1], rgb(127, 255, 63, 128));
  // Black, master first: T1[T0[0]] = 127, T2[255] = 255, T3[255] = 63. Channel first: T0[T1[0]] =
  // 255, T0[T2[0]] = 255, T0[T3[0]] = T0[64] = 191.
  EXPECT_EQ(channelFirst[1], rgb(255, 255, 191, 128));
}

TEST(KitCurves, AnIdentityFileChangesNothingWithEitherOrder) {
  TempBundle bundle;
  bundle.write("same.curve", identityCurve());
  const Words start = {rgb(1, 2, 3), rgb(250, 128, 0, 200), rgb(0, 0, 0, 0)};
  Words a = start, b = start;
  applyCurveFile(a.data(), 3, 1, "same.curve");
  applyCurveFileChannelFirst(b.data(), 3, 1, "same.curve");
  EXPECT_EQ(a, start);
  EXPECT_EQ(b, start);
}

TEST(KitCurves, AMissingOrShortFileLeavesTheBufferAndIsLogged) {
  TempBundle bundle;
  // 1,023 bytes is one byte short of the 1,024 that a CurveFile needs.
  bundle.write("short.amp", asymmetricCurve().substr(0, 1023));
  const Words start = {rgb(10, 100, 200)};
  // One loop covers both a short file and a file that was never written. Both orders must leave
  // the pixel as it was and log the file name.
  for (const char* name : {"short.amp", "absent.hhsl"}) {
    LogCapture log;
    Words b = start;
    applyCurveFile(b.data(), 1, 1, name);
    applyCurveFileChannelFirst(b.data(), 1, 1, name);
    EXPECT_EQ(b, start) << name;
    EXPECT_TRUE(log.contains(name)) << name;
  }
}

TEST(KitCurves, ToneCurveKeepsItsEndsAndFollowsItsThreeBranches) {
  struct Row {
    double v;
    int in, out;
  };
  // Each row gives a strength, an input grey and the expected output. At v 40, inputs 4 and 246
  // pass through unchanged while 5 and 245 move, and 0 and 255 stay fixed at every strength.
  const Row rows[] = {
      {40, 0, 0},   {40, 4, 4},    {40, 5, 2},    {40, 128, 115}, {40, 245, 243}, {40, 246, 246}, {40, 255, 255},
      {55, 64, 71}, {55, 128, 139}, {55, 255, 255}, {80, 64, 135}, {80, 128, 213}, {80, 0, 0},
  };
  for (const Row& r : rows) {
    // A grey input keeps R, G and B equal, so one expected level checks all three channels.
    std::uint32_t p = rgb(r.in, r.in, r.in, 255);
    toneCurve(&p, 1, 1, r.v);
    EXPECT_EQ(p, rgb(r.out, r.out, r.out)) << "v " << r.v << " value " << r.in;
  }
}

TEST(KitCurves, SigmoidCurve) {
  // At strength 90, 127 maps to itself and 128 to 129, while the ends move inward to 4 and 250.
  const int in[] = {0, 64, 127, 128, 200, 255}, out[] = {4, 29, 127, 129, 232, 250};
  for (int i = 0; i < 6; ++i) {
    std::uint32_t p = rgb(in[i], in[i], in[i]);
    sigmoidCurve(&p, 1, 1, 90);
    EXPECT_EQ(p, rgb(out[i], out[i], out[i])) << in[i];
  }
}

TEST(KitCurves, LevelsMapEndsAndMidpoint) {
  // Inputs at or beyond the second argument (21) and the fourth (151) land on the output ends 0
  // and 255.
  EXPECT_EQ(levelsMap(21, 21, 0.96, 151, 0, 255), 0);
  EXPECT_EQ(levelsMap(151, 21, 0.96, 151, 0, 255), 255);
  EXPECT_EQ(levelsMap(10, 21, 0.96, 151, 0, 255), 0);
  EXPECT_EQ(levelsMap(200, 21, 0.96, 151, 0, 255), 255);
  // gamma 1 puts the midpoint halfway: 127 maps to (0 + 255) / 2 and (20 + 200) / 2.
  EXPECT_EQ(levelsMap(127, 0, 1, 254, 0, 255), 127);
  EXPECT_EQ(levelsMap(127, 0, 1, 254, 20, 200), 110);
  // 63.5 of 254 at gamma 1 is a quarter: 255 / 4 = 63.75, truncated to 63. Likewise 190.5 gives
  // 191.25, truncated to 191.
  EXPECT_EQ(levelsMap(63.5, 0, 1, 254, 0, 255), 63);
  EXPECT_EQ(levelsMap(190.5, 0, 1, 254, 0, 255), 191);
}

TEST(KitCurves, CrossProcessTable) {
  struct Row {
    int in, r, g, b;
  };
  // Grey inputs come out with unequal channels, so each row checks three separate channel curves.
  // Black stays black and white maps to (255, 234, 206).
  const Row rows[] = {{0, 0, 0, 0},         {30, 0, 0, 13},        {100, 0, 86, 112},
                      {128, 0, 129, 141},   {200, 180, 192, 194},  {255, 255, 234, 206}};
  for (const Row& row : rows) {
    std::uint32_t p = rgb(row.in, row.in, row.in, 255);
    crossProcess(&p, 1, 1);
    EXPECT_EQ(p, rgb(row.r, row.g, row.b)) << row.in;
  }
}

TEST(KitColour, AdjustSaturation) {
  struct Row {
    float x;
    std::uint32_t in, out;
  };
  // Each coloured pixel gains 3 on every channel at each strength tested, and x = -1 turns it
  // fully grey. Pixels that are already grey, transparent black included, come back exactly.
  const Row rows[] = {
      {0, rgb(200, 100, 50), rgb(203, 103, 53)},      // +3 even at 0
      {0, rgb(254, 10, 10), rgb(255, 13, 13)},        // limited to 255
      {-1, rgb(200, 100, 50), rgb(128, 128, 128)},    // grey 255 L + 3
      {-1, rgb(254, 10, 10), rgb(135, 135, 135)},
      {-0.3f, rgb(200, 100, 50), rgb(180, 110, 75)},
      {-1, rgb(90, 90, 90), rgb(90, 90, 90)},         // grey pixels are left exactly
      {0, rgb(0, 0, 0, 0), rgb(0, 0, 0, 0)},
      {0, rgb(100, 50, 20, 128), rgb(103, 53, 23, 128)},  // alpha kept
  };
  for (const Row& r : rows) {
    std::uint32_t p = r.in;
    adjustSaturation(&p, 1, 1, r.x);
    EXPECT_EQ(p, r.out) << "x " << r.x << " in " << std::hex << r.in;
  }
}

TEST(KitColour, GreyMatrixAndSelectiveColour) {
  Words b = {rgb(200, 100, 50), rgb(255, 255, 255), rgb(10, 200, 30, 255)};
  // (200, 100, 50) and (10, 200, 30) both land on grey 124, and white stays white.
  colorMatrix(b.data(), 3, 1, kitGreyMatrix);
  EXPECT_EQ(b, (Words{rgb(124, 124, 124), rgb(255, 255, 255), rgb(124, 124, 124)}));

  // Keep reds: pure red stays, blue turns grey, an orange between the thresholds is a mix.
  Words s = {rgb(255, 0, 0), rgb(0, 0, 255), rgb(200, 60, 0), rgb(0, 0, 0)};
  // The target is pure red (1, 0, 0) with thresholds 0.25 and 0.35. Blue is far from it, so it
  // becomes its grey, 28.
  selectiveColor(s.data(), 4, 1, kitGreyMatrix, 1, 0, 0, 0.25f, 0.35f);
  EXPECT_EQ(s[0], rgb(255, 0, 0));
  EXPECT_EQ(s[1], rgb(28, 28, 28));
  // e = (200/260 - 1)^2 + (60/260)^2 = 0.1065: below 0.25, kept.
  EXPECT_EQ(s[2], rgb(200, 60, 0));
  // Black, whose channel sum is zero, is expected back unchanged.
  EXPECT_EQ(s[3], rgb(0, 0, 0));
  // Shares are 150/240 = 0.625 and 90/240 = 0.375, so e = 0.140625 + 0.140625.
  Words mid = {rgb(150, 90, 0)};  // e = 0.28125, between the thresholds
  selectiveColor(mid.data(), 1, 1, kitGreyMatrix, 1, 0, 0, 0.25f, 0.35f);
  const int grey = 98;  // trunc(0.3 x 150 + 0.59 x 90)
  // t runs from 0 at the lower threshold to 1 at the upper: (0.28125 - 0.25) / 0.1 = 0.3125 of the
  // way towards grey.
  const float t = (0.28125f - 0.25f) / 0.1f;
  auto blend = [&](int q, int p) { return static_cast<int>(q * t + p * (1 - t)); };
  // The tolerance of 1 allows for rounding differences between this float blend and the routine's
  // own arithmetic.
  EXPECT_NEAR(kitR(mid[0]), blend(grey, 150), 1);
  EXPECT_NEAR(kitG(mid[0]), blend(grey, 90), 1);
  EXPECT_NEAR(kitB(mid[0]), blend(grey, 0), 1);
}

TEST(KitColour, LumaChromaRoundTrip) {
  struct Row {
    std::uint32_t in, ycc, back;
  };
  // The middle word holds luma in the R byte and the two chroma values in G and B, centred on 128.
  // The return trip can drift a few levels, as white comes back as (252, 255, 254), and alpha 77
  // is carried through.
  const Row rows[] = {
      {rgb(200, 100, 50), rgb(117, 151, 165), rgb(197, 100, 49)},
      {rgb(0, 0, 0), rgb(0, 128, 128), rgb(0, 0, 0)},
      {rgb(255, 255, 255), rgb(255, 127, 128), rgb(252, 255, 254)},
      {rgb(10, 200, 30, 77), rgb(147, 36, 189, 77), rgb(7, 201, 31, 77)},
  };
  for (const Row& r : rows) {
    std::uint32_t p = r.in;
    rgbToKitYcc(&p, 1, 1);
    EXPECT_EQ(p, r.ycc) << std::hex << r.in;
    kitYccToRgb(&p, 1, 1);
    EXPECT_EQ(p, r.back) << std::hex << r.in;
  }
  // Over a grid of colours the pair comes back within 5 of where it started.
  int worst = 0;
  // A step of 15 reaches both 0 and 255, so the grid of 18 values per channel (5,832 colours)
  // includes the extremes.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15) {
        std::uint32_t p = rgb(r, g, b);
        rgbToKitYcc(&p, 1, 1);
        kitYccToRgb(&p, 1, 1);
        worst = std::max({worst, std::abs(kitR(p) - r), std::abs(kitG(p) - g), std::abs(kitB(p) - b)});
      }
  EXPECT_LE(worst, 5);
}

TEST(KitColour, ExtremeChromaDoesNotOverflow) {
  // 100922 x 174 x 127 is beyond 32 bits; these are the 64-bit results, limited to 0..255.
  Words b = {rgb(128, 255, 128), rgb(128, 0, 128), rgb(255, 255, 0), rgb(0, 0, 255)};
  kitYccToRgb(b.data(), 4, 1);
  EXPECT_EQ(b, (Words{rgb(255, 49, 132), rgb(0, 209, 123), rgb(255, 185, 255), rgb(0, 71, 0)}));
}

TEST(KitColour, YccBackFollowsItsFormulaForEveryChroma) {
  // The formula with its own factors, in 64 bits, against every G, B at three lumas.
  Words b;
  // This gives 3 x 256 x 256 words with every G and B byte at luma 0, 128 and 255. It is passed
  // below as a buffer 256 wide and 768 rows tall.
  for (int y : {0, 128, 255})
    for (int g = 0; g < 256; ++g)
      for (int c = 0; c < 256; ++c) b.push_back(rgb(y, g, c, 200));
  Words expected = b;
  for (auto& p : expected) {
    // The chroma bytes are centred on 128 and scaled in 64 bits, so the products below cannot
    // overflow.
    const std::int64_t y = kitR(p), c1 = 174 * (std::int64_t{kitG(p)} - 128), c2 = 410 * (std::int64_t{kitB(p)} - 128);
    auto cl = [](std::int64_t v) { return int(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    // Each channel is luma plus a fixed-point mix of c1 and c2 shifted right by 23, then limited
    // to 0..255.
    p = kitWord(kitA(p), cl(y + ((100922 * c1 + 17790 * c2) >> 23)), cl(y - ((30176 * c1 + 1481 * c2) >> 23)),
                cl(y + ((1740 * c1 - 37719 * c2) >> 23)));
  }
  kitYccToRgb(b.data(), 256, 3 * 256);
  EXPECT_EQ(b, expected);
}

TEST(KitEffects, TwoToneOfAUniformPictureIsTheWholeGradient) {
  // In a uniform 3 x 4 picture every pixel equals the mean and passes, so each row takes one
  // colour of a vertical gradient, from (255, 239, 28) down to (64, 224, 172).
  Words b(3 * 4, rgb(90, 90, 90));
  twoToneThreshold(b.data(), 3, 4);
  const std::uint32_t rows[] = {rgb(255, 239, 28), rgb(191, 234, 76), rgb(128, 229, 124), rgb(64, 224, 172)};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b[i], rows[i / 3]) << i;

  Words mixed = {rgb(0, 0, 0), rgb(255, 255, 255), rgb(20, 20, 20, 128), rgb(200, 200, 200)};
  twoToneThreshold(mixed.data(), 2, 2);  // mean 118: only the light pixels pass 0.72 x mean
  // With two rows the gradient steps from its first colour to the one half-way down. Failing
  // pixels become opaque black, even the half-transparent one.
  EXPECT_EQ(mixed, (Words{rgb(0, 0, 0), rgb(255, 239, 28), rgb(0, 0, 0), rgb(128, 229, 124)}));
}

TEST(KitEffects, SketchDividesByTheBrightestNeighbour) {
  // 7 x 7 grey 100 with one 200 at (1, 1): pixels within two of it are divided by its 201.
  Words b(49, rgb(100, 100, 100));
  b[1 * 7 + 1] = rgb(200, 200, 200);
  sketchLuma(b.data(), 7, 7);
  // The weights sum to 65,534, just under 65,536, so grey 100 gives 99 and grey 200 gives 199.
  const int luma100 = (19660 * 100 + 38666 * 100 + 7208 * 100) >> 16;  // 99
  const int luma200 = (19660 * 200 + 38666 * 200 + 7208 * 200) >> 16;
  // Output is luma x 245 / (max + 1), limited to 255. The bright pixel itself gives 199 x 245 /
  // 200 = 243.
  auto v = [](int y, int m) { return std::min(255, y * 245 / (m + 1)); };
  EXPECT_EQ(b[1 * 7 + 1], rgb(v(luma200, luma200), v(luma200, luma200), v(luma200, luma200)));
  // (3, 3) is two steps from (1, 1) on both axes, so the 200 is inside its window. (4, 1) is three
  // rows away and sees only 99s: 99 x 245 / 100 = 242.
  EXPECT_EQ(b[3 * 7 + 3], rgb(v(luma100, luma200), v(luma100, luma200), v(luma100, luma200)));
  EXPECT_EQ(b[4 * 7 + 1], rgb(v(luma100, luma100), v(luma100, luma100), v(luma100, luma100)));
  EXPECT_EQ(b[6 * 7 + 6], rgb(v(luma100, luma100), v(luma100, luma100), v(luma100, luma100)));
}

// An FNV-style 64-bit hash that folds in each 32-bit word whole, so it depends on every pixel and
// on their order.
std::uint64_t fnv(const Words& w) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint32_t v : w) h = (h ^ v) * 1099511628211ull;
  return h;
}

constexpr int kEw = 160, kEh = 120;

// A colour ramp with a bright ring crossing the streak circle, so the streaks show.
Words emissionPicture() {
  Words b(kEw * kEh);
  for (int y = 0; y < kEh; ++y)
    for (int x = 0; x < kEw; ++x) {
      const int dx = x - kEw / 2, dy = y - kEh / 2;
      // Pixels whose squared distance from the centre lies within 120 of 34 squared form a thin
      // ring about 34 pixels out.
      const bool ring = std::abs(dx * dx + dy * dy - 34 * 34) < 120;
      b[y * kEw + x] = ring ? rgb(250, 240, 200) : rgb(x * 255 / kEw, y * 255 / kEh, 120, 255);
    }
  return b;
}

// Alpha is forced to 255, so the snapshot shows only the colour channels.
std::string png(const Words& words, int w, int h) {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t p : words)
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(kitR(p)), static_cast<std::uint8_t>(kitG(p)),
                             static_cast<std::uint8_t>(kitB(p)), 255});
  return pf::Image::fromPixels(w, h, std::move(rgba))->encodePNG();
}

TEST(KitEffects, EmissionWithAFixedSeedMatchesItsReference) {
  Words b = emissionPicture();
  emissionStreaks(b.data(), kEw, kEh, 7);
  kltest::keepSnapshot("imagekit-emission.png", png(b, kEw, kEh));
  // The reference: this picture and seed, checked by eye once (the snapshot above).
  EXPECT_EQ(fnv(b), 0xe47533e1a8e99dfbull) << std::hex << fnv(b);
  // The centre keeps its colour, brightened 1.6 times (limited to 255).
  const Words start = emissionPicture();
  // The centre pixel: row 60, column 80.
  const std::uint32_t c = start[kEh / 2 * kEw + kEw / 2];
  EXPECT_EQ(b[kEh / 2 * kEw + kEw / 2], rgb(std::min(255, static_cast<int>(kitR(c) * 1.6)), std::min(255, static_cast<int>(kitG(c) * 1.6)),
                                 std::min(255, static_cast<int>(kitB(c) * 1.6))));
  Words other = emissionPicture();
  emissionStreaks(other.data(), kEw, kEh, 8);
  // A different seed must give a different result.
  EXPECT_NE(other, b);
}

TEST(KitEffects, EmissionPassesRunningAtOnceDoNotDisturbEachOther) {
  Words alone = emissionPicture();
  emissionStreaks(alone.data(), kEw, kEh, 7);
  // Eight copies of the start picture each run on a thread of their own with seed 7. Every one
  // must equal the single run, so concurrent calls cannot change one another's output.
  std::vector<Words> results(8, emissionPicture());
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&r] { emissionStreaks(r.data(), kEw, kEh, 7); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, alone);
}

TEST(KitPixelCore, ZeroSizesTouchNothing) {
  TempBundle bundle;
  bundle.write("same.curve", identityCurve());
  Words b = {rgb(1, 2, 3)};
  // An all-zero table would blacken the pixel if it were applied, so any write would show.
  const int table[256] = {};
  // Sizes 0 x 1, 1 x 0 and a negative width must each leave the one pixel untouched by every
  // routine.
  for (auto [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-3, 2}}) {
    applyCurveFile(b.data(), w, h, "same.curve");
    applyLookupTable(b.data(), w, h, table);
    toneCurve(b.data(), w, h, 40);
    crossProcess(b.data(), w, h);
    adjustSaturation(b.data(), w, h, -1);
    saturationBoost(b.data(), w, h);
    colorMatrix(b.data(), w, h, kitGreyMatrix);
    rgbToKitYcc(b.data(), w, h);
    kitYccToRgb(b.data(), w, h);
    sketchLuma(b.data(), w, h);
    twoToneThreshold(b.data(), w, h);
    emissionStreaks(b.data(), w, h, 1);
  }
  EXPECT_EQ(b[0], rgb(1, 2, 3));
}

TEST(KitPixelCore, ALookupTableEntryOutsideAByteIsLimited) {
  int table[256];
  // Entries run from -200 to 565: 10 gives -170, limited to 0; 100 gives 100; 200 gives 400,
  // limited to 255. Alpha 99 is kept.
  for (int i = 0; i < 256; ++i) table[i] = i * 3 - 200;
  std::uint32_t p = rgb(10, 100, 200, 99);
  applyLookupTable(&p, 1, 1, table);
  EXPECT_EQ(p, rgb(0, 100, 255, 99));
}

}  // namespace
