#include "imagekit/KitBlendModes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imagekit/CommonFilter.h"
#include "platform/gfx/image.h"
#include "tests/support/platform_test.h"

namespace {

using Words = std::vector<std::uint32_t>;
using Blend = std::function<void(PixelBuffer, const std::uint32_t*, int, int, float)>;

Blend mode(const std::string& name) {
  if (name == "Darken") return [](PixelBuffer b, const std::uint32_t* l, int w, int h, float) { blendDarken(b, l, w, h); };
  if (name == "Lighten") return [](PixelBuffer b, const std::uint32_t* l, int w, int h, float) { blendLighten(b, l, w, h); };
  if (name == "Multiply") return [](PixelBuffer b, const std::uint32_t* l, int w, int h, float) { blendMultiply(b, l, w, h); };
  if (name == "ColorBurn") return blendColorBurn;
  if (name == "LinearBurn") return blendLinearBurn;
  if (name == "Screen") return [](PixelBuffer b, const std::uint32_t* l, int w, int h, float) { blendScreen(b, l, w, h); };
  if (name == "Overlay") return [](PixelBuffer b, const std::uint32_t* l, int w, int h, float) { blendOverlay(b, l, w, h); };
  if (name == "OverlayOpacity") return blendOverlayOpacity;
  if (name == "SoftLight") return [](PixelBuffer b, const std::uint32_t* l, int w, int h, float) { blendSoftLight(b, l, w, h); };
  if (name == "SoftLightOpacity") return blendSoftLightOpacity;
  if (name == "Normal") return [](PixelBuffer b, const std::uint32_t* l, int w, int h, float) { blendNormal(b, l, w, h); };
  if (name == "AddDimmed") return [](PixelBuffer b, const std::uint32_t* l, int w, int h, float) { blendAddDimmed(b, l, w, h); };
  return nullptr;
}

const char* const kModes[] = {"Darken",         "Lighten",   "Multiply",         "ColorBurn", "LinearBurn", "Screen",
                              "Overlay",        "OverlayOpacity", "SoftLight", "SoftLightOpacity", "Normal", "AddDimmed"};

struct Case {
  const char* mode;
  std::uint32_t base, layer;
  float op;
  std::uint32_t expected;
};

// Worked out from the formulas by hand-written arithmetic outside the kit (integer division
// truncating, floats where the formula names single precision).
const Case kCases[] = {
    {"Darken", 0xFFC86432u, 0xFF969696u, 0, 0xFF966432u},          // opaque: the smaller value
    {"Darken", 0xFFC86432u, 0x80641478u, 0, 0xFFC74532u},
    {"Lighten", 0xFFC86432u, 0x80641478u, 0, 0xFFC86478u},         // stored values, alpha ignored
    {"Multiply", 0xFFC86432u, 0xFFFFFFFFu, 0, 0xFFC86432u},        // white leaves the base
    {"Multiply", 0xFFC86432u, 0xFF804000u, 0, 0xFF641900u},
    {"Multiply", 0xFFC86432u, 0x80644000u, 0, 0xFFB14A18u},
    {"ColorBurn", 0xFFC86432u, 0xFF80C81Eu, 0.6f, 0xFFA74A13u},
    {"ColorBurn", 0x80643214u, 0xC864961Eu, 0.6f, 0x8056250Au},    // both unpremultiplied
    {"LinearBurn", 0xFFC86432u, 0xFF80C81Eu, 0.75f, 0xFF683A00u},
    {"LinearBurn", 0xFFC86432u, 0x64503C1Eu, 0.75f, 0xFFB94600u},
    {"Screen", 0xFFC86432u, 0xFF000000u, 0, 0xFFC86432u},          // black leaves the base
    {"Screen", 0xFFC86432u, 0xFFFFFFFFu, 0, 0xFFFFFFFFu},          // white gives white
    {"Screen", 0xFFC86432u, 0xFF808080u, 0, 0xFFE4B299u},
    {"Overlay", 0xFF7F8000u, 0xFFC8C8C8u, 0, 0xFFC7C900u},         // 127 multiplies, 128 screens
    {"Overlay", 0xFF7F8000u, 0x64505050u, 0, 0xFF6C6D00u},
    {"OverlayOpacity", 0xFF7F8032u, 0xFFC8C8C8u, 0.8f, 0xFFB8BA48u},
    {"OverlayOpacity", 0x803C4014u, 0xC8966432u, 0.8f, 0x804D3F0Du},
    {"SoftLight", 0xFFC86432u, 0xC864961Eu, 0, 0xFFC87A1Bu},       // red: s = 100 / 200 = 0.5 gives d
    {"SoftLight", 0xFFC86432u, 0xFF80C81Eu, 0, 0xFFC88513u},
    {"SoftLightOpacity", 0xFFC86432u, 0xFF7F801Eu, 0.8f, 0xFFC76419u},  // 127 and 128 either side of 0.5
    {"Normal", 0xFFC86432u, 0x00000000u, 0, 0xFFC86432u},          // clear layer: base unchanged
    {"Normal", 0xFFC86432u, 0xFF0A141Eu, 0, 0xFF0A141Eu},
    {"Normal", 0xFFC86432u, 0x80402000u, 0, 0xFFA35118u},
    {"AddDimmed", 0xFFFF6400u, 0xFF280003u, 0, 0xFFFF5503u},       // 255 + 40 = 255, 100 + 0 = 85
};

std::string hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

TEST(KitBlendModes, GiveTheFormulasResultsPixelByPixel) {
  for (const Case& c : kCases) {
    std::uint32_t base = c.base;
    mode(c.mode)(&base, &c.layer, 1, 1, c.op);
    EXPECT_EQ(hex(base), hex(c.expected)) << c.mode << " base " << hex(c.base) << " layer " << hex(c.layer);
  }
}

// The opaque runs go through tables or vector lanes; the same pixels in a run that holds one
// translucent layer pixel go through the formula itself. Both must agree everywhere.
TEST(KitBlendModes, FastRunsGiveTheSameBitsAsTheFormula) {
  constexpr int kRun = 256;  // the kit decides per run of this many pixels
  Words base(2 * kRun), layer(2 * kRun);
  std::uint32_t s = 12345;
  auto next = [&s] { return s = s * 1664525u + 1013904223u; };
  for (int i = 0; i < kRun; ++i) {
    // Random pairs, shifted each round.
    base[i] = base[kRun + i] = 0xFF000000u | (next() >> 8);
    layer[i] = layer[kRun + i] = 0xFF000000u | (next() >> 8);
  }
  layer[2 * kRun - 1] = 0x80404040u;  // the second run takes the formula
  for (const char* name : kModes) {
    for (std::uint32_t round = 0; round < 8; ++round) {
      Words b = base, l = layer;
      for (int i = 0; i < kRun; ++i) {
        l[i] = l[kRun + i] = 0xFF000000u | ((l[i] + round * 0x1F3D5Bu) & 0xFFFFFFu);
        b[i] = b[kRun + i] = 0xFF000000u | ((b[i] + round * 0x2B1C0Du) & 0xFFFFFFu);
      }
      l[2 * kRun - 1] = 0x80404040u;
      mode(name)(b.data(), l.data(), 2 * kRun, 1, 0.6f);
      for (int i = 0; i < kRun - 1; ++i)
        ASSERT_EQ(hex(b[i]), hex(b[kRun + i])) << name << " pixel " << i << " round " << round;
    }
  }
}

TEST(KitBlendModes, ALayerPixelOfAlphaZeroLeavesTheBaseAndABaseOfAlphaZeroStaysZero) {
  for (const char* name : {"Darken", "Multiply", "ColorBurn", "OverlayOpacity", "SoftLight"}) {
    std::uint32_t base = 0xFFC86432u;
    const std::uint32_t clear = 0x00000000u;
    mode(name)(&base, &clear, 1, 1, 0.6f);
    EXPECT_EQ(hex(base), "FFC86432") << name;
    // A clear layer pixel with stray colour (not premultiplied) is still no layer.
    const std::uint32_t stray = 0x00102030u;
    base = 0xFFC86432u;
    mode(name)(&base, &stray, 1, 1, 0.6f);
    EXPECT_EQ(hex(base), "FFC86432") << name;
    std::uint32_t clearBase = 0x00000000u;
    const std::uint32_t layer = 0xFF80C81Eu;
    mode(name)(&clearBase, &layer, 1, 1, 0.6f);
    EXPECT_EQ(hex(clearBase), "00000000") << name;
  }
}

TEST(KitBlendModes, ZeroSizesAndNullLayersTouchNothing) {
  for (const char* name : kModes) {
    Words b = {0xFF102030u, 0xFF405060u}, l = {0xFFFFFFFFu, 0xFFFFFFFFu};
    for (auto [w, h] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-1, 1}, std::pair{1, -5}}) {
      mode(name)(b.data(), l.data(), w, h, 0.5f);
    }
    mode(name)(b.data(), nullptr, 2, 1, 0.5f);
    EXPECT_EQ(b, (Words{0xFF102030u, 0xFF405060u})) << name;
  }
  Words b = {0xFF102030u};
  blendScreenClamped(b.data(), nullptr, 1, 1, 1, 1);
  blendScreenClamped(b.data(), b.data(), 1, 1, 0, 1);
  blendScreenRepeat(b.data(), b.data(), 1, 1, 0);
  EXPECT_EQ(b[0], 0xFF102030u);
}

TEST(KitBlendModes, ScreenClampedExtendsTheLayersLastColumnAndRow) {
  // A 4 x 3 base under a 2 x 2 layer: beyond the layer, its last column and row.
  Words base(12, 0xFF000000u);
  const Words layer = {0xFF010101u, 0xFF020202u, 0xFF030303u, 0xFF040404u};
  blendScreenClamped(base.data(), layer.data(), 4, 3, 2, 2);
  EXPECT_EQ(base, (Words{0xFF010101u, 0xFF020202u, 0xFF020202u, 0xFF020202u,  //
                         0xFF030303u, 0xFF040404u, 0xFF040404u, 0xFF040404u,  //
                         0xFF030303u, 0xFF040404u, 0xFF040404u, 0xFF040404u}));
}

TEST(KitBlendModes, ScreenRepeatRepeatsTheLayerDownward) {
  // Width 3, 5 rows, a layer of 2 rows: rows 0, 1, 0, 1, 0 of the layer.
  Words base(15, 0xFF000000u);
  Words layer(6);
  for (int i = 0; i < 6; ++i) layer[i] = 0xFF000000u | static_cast<std::uint32_t>(i + 1) * 0x010101u;
  blendScreenRepeat(base.data(), layer.data(), 3, 5, 2);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(base[i], layer[i % 6]) << i;
}

TEST(KitBlendModes, OddWidthsCrossTheRunsCleanly) {
  // 257 x 3: runs of the fast paths end mid-row; every pixel gets the same single result.
  const int w = 257, h = 3;
  for (const char* name : kModes) {
    Words b(w * h, 0xFFC86432u), l(w * h, 0xFF80C81Eu);
    l[300] = 0x80404040u;  // one translucent pixel in the second run
    mode(name)(b.data(), l.data(), w, h, 0.75f);
    std::uint32_t one = 0xFFC86432u;
    const std::uint32_t lp = 0xFF80C81Eu;
    mode(name)(&one, &lp, 1, 1, 0.75f);
    for (int i = 0; i < w * h; ++i) {
      if (i != 300) {
        ASSERT_EQ(hex(b[i]), hex(one)) << name << " pixel " << i;
      }
    }
  }
}

// A few results as pictures to look at (KL_SNAPSHOT_DIR): a colour chart under layers that
// cover the cases: a light ramp, a translucent ramp and a hard edge.
TEST(KitBlendModes, SnapshotsOfAFewBlends) {
  const int w = 256, h = 96;
  Words chart(w * h), ramp(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int r = x, g = (y * 255) / (h - 1), b = 255 - x;
      chart[y * w + x] = kitWord(255, r, g, b);
      const int la = y < h / 2 ? 255 : x;               // bottom half: alpha ramps with x
      const int v = (x * 7 + y * 3) % 256;
      ramp[y * w + x] = kitWord(la, v * la / 255, (255 - v) * la / 255, 128 * la / 255);
    }
  auto image = [&](const Words& words) {
    std::vector<std::uint8_t> rgba(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
      rgba[4 * i] = static_cast<std::uint8_t>(kitR(words[i]));
      rgba[4 * i + 1] = static_cast<std::uint8_t>(kitG(words[i]));
      rgba[4 * i + 2] = static_cast<std::uint8_t>(kitB(words[i]));
      rgba[4 * i + 3] = 255;
    }
    return pf::Image::fromPixels(w, h, std::move(rgba));
  };
  for (const char* name : {"Overlay", "SoftLight", "ColorBurn", "Screen", "Multiply", "Normal"}) {
    Words b = chart;
    mode(name)(b.data(), ramp.data(), w, h, 0.8f);
    auto png = image(b)->encodePNG();
    ASSERT_FALSE(png.empty());
    kltest::keepSnapshot(std::string("imagekit-blend-") + name + ".png", png);
  }
}

}  // namespace
