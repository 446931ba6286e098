// Curves and colour routines. Where a formula depends on one channel only, it is turned into a
// 256-entry table per pass (the same arithmetic, so the same bits) and applied as a lookup.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imagekit/KitClones.h"
#include "imagekit/KitPixelCore.h"
#include "imagekit/KitResources.h"

const ColorMatrix kitGreyMatrix = {{
    {0.3f, 0.59f, 0.11f, 0, 0},
    {0.3f, 0.59f, 0.11f, 0, 0},
    {0.3f, 0.59f, 0.11f, 0, 0},
    {0, 0, 0, 1, 0},
}};

namespace {

// R, G and B each through their own table; alpha kept.
KIT_CLONES
void applyTables(std::uint32_t* p, std::size_t n, const std::uint8_t* tr, const std::uint8_t* tg,
                 const std::uint8_t* tb) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t v = p[i];
    p[i] = (v & 0xFF000000u) | static_cast<std::uint32_t>(tr[(v >> 16) & 0xFF]) << 16 |
           static_cast<std::uint32_t>(tg[(v >> 8) & 0xFF]) << 8 | tb[v & 0xFF];
  }
}

void applyCurve(PixelBuffer buffer, int w, int h, const std::string& name, bool channelFirst) {
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0) return;
  std::optional<CurveFile> curve = loadCurveFile(name);
  if (!curve) return;
  std::uint8_t composed[3][256];
  const std::uint8_t* t0 = curve->tables[0];
  for (int c = 0; c < 3; ++c) {
    const std::uint8_t* tc = curve->tables[c + 1];
    for (int i = 0; i < 256; ++i) composed[c][i] = channelFirst ? t0[tc[i]] : tc[t0[i]];
  }
  applyTables(buffer, n, composed[0], composed[1], composed[2]);
}

void applyOneTable(PixelBuffer buffer, std::size_t n, const std::uint8_t* t) { applyTables(buffer, n, t, t, t); }

}  // namespace

void applyCurveFile(PixelBuffer buffer, int w, int h, const std::string& name) {
  applyCurve(buffer, w, h, name, false);
}

void applyCurveFileChannelFirst(PixelBuffer buffer, int w, int h, const std::string& name) {
  applyCurve(buffer, w, h, name, true);
}

void applyLookupTable(PixelBuffer buffer, int w, int h, const int table[256]) {
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0 || !table) return;
  // A table entry outside 0..255 would spill into the next channel: it is limited instead.
  std::uint8_t t[256];
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(kitClamp(table[i]));
  applyOneTable(buffer, n, t);
}

void toneCurve(PixelBuffer buffer, int w, int h, double v) {
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0) return;
  const double t = v / 100;
  int table[256];
  if (t < 0.5) {
    const double tp = t / 2 + 0.25;
    const double e = std::log(tp) / std::log(0.5);
    for (int i = 0; i < 256; ++i)
      table[i] = (i < 5 || i > 245) ? i : static_cast<int>(255 * std::pow(i / 255.0, e));
  } else {
    const double k = t < 0.6 ? (t - 0.5) / 0.15 + 0.3 : (t - 0.6) * 5 + 1.3;
    for (int i = 0; i < 256; ++i) table[i] = static_cast<int>(255 * std::tanh(k * i / 255) / std::tanh(k));
  }
  applyLookupTable(buffer, w, h, table);
}

void sigmoidCurve(PixelBuffer buffer, int w, int h, double v) {
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0) return;
  double x = v / 10000 * 3 + 0.005;
  if (x == 0) x = 0.01;
  int table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<int>(255 / (std::exp(-x * (i - 127)) + 1));
  applyLookupTable(buffer, w, h, table);
}

int levelsMap(double value, double lo, double gamma, double hi, double outLo, double outHi) {
  const double mid = std::pow(0.5, gamma) * (hi - lo) + lo;
  double r;
  if (value >= hi)
    r = outHi;
  else if (value <= lo)
    r = outLo;
  else if (value <= mid)
    r = (value - lo) / (mid - lo) * (outHi - outLo) / 2 + outLo;
  else
    r = outHi - (hi - value) / (hi - mid) * (outHi - outLo) / 2;
  return static_cast<int>(r);
}

void crossProcess(PixelBuffer buffer, int w, int h) {
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0) return;
  std::uint8_t tr[256], tg[256], tb[256];
  for (int c = 0; c < 256; ++c) {
    const int x = (255 - c) * c / 255;
    tb[c] = static_cast<std::uint8_t>(kitClamp(levelsMap(static_cast<int>(0.5 * x + 0.5 * c), 21, 0.96, 151, 0, 255)));
    const int y = (255 - c) * c / 255;
    tg[c] = static_cast<std::uint8_t>(kitClamp(levelsMap(static_cast<int>(0.2 * y + 0.8 * c), 46, 1.37, 221, 0, 255)));
    const int v = c != 0 ? std::max(0, c - (255 - c) * (255 - c) / c) : 0;
    tr[c] = static_cast<std::uint8_t>(kitClamp(levelsMap(v, 51, 1.28, 255, 0, 255)));
  }
  applyTables(buffer, n, tr, tg, tb);
}

namespace {

// A float limited to 0..255 and truncated: the same as truncating first and limiting after.
inline std::uint32_t truncToByte(float f) {
  f = f < 0 ? 0 : f;
  f = f > 255 ? 255 : f;
  return static_cast<std::uint32_t>(static_cast<int>(f));
}

// c' = clamp(trunc(c + (c - 255 L) x + 3)), single precision; grey pixels are left alone. Every
// pixel is computed and grey ones then keep their word, so the loop has no branch to stop the
// vectoriser. `xOf` gives x from the pixel's max, min and L (a constant, or the boost's own).
template <typename XOf>
inline void saturate(PixelBuffer buffer, std::size_t n, XOf xOf) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = buffer[i];
    const int R = kitR(p), G = kitG(p), B = kitB(p);
    const float r = R / 255.0f, g = G / 255.0f, b = B / 255.0f;
    float mx = r > g ? r : g, mn = r < g ? r : g;
    mx = mx > b ? mx : b;
    mn = mn < b ? mn : b;
    const float l = (mx + mn) / 2;
    const float x = xOf(mx, mn, l);
    const float l255 = 255 * l;
    const std::uint32_t q = (p & 0xFF000000u) | truncToByte(R + (R - l255) * x + 3) << 16 |
                            truncToByte(G + (G - l255) * x + 3) << 8 | truncToByte(B + (B - l255) * x + 3);
    buffer[i] = mx == mn ? p : q;
  }
}

}  // namespace

KIT_CLONES
void adjustSaturation(PixelBuffer buffer, int w, int h, float x) {
  saturate(buffer, kitPixelCount(w, h), [x](float, float, float) { return x; });
}

KIT_CLONES
void saturationBoost(PixelBuffer buffer, int w, int h) {
  saturate(buffer, kitPixelCount(w, h), [](float mx, float mn, float l) {
    // Only grey pixels (whose result is dropped) could make the denominator 0.
    // Both denominators are worked out and one chosen, so the loop has no branch.
    const float below = mx + mn, above = 2 - mx - mn;
    float den = l < 0.5f ? below : above;
    den = den > 0 ? den : 1;
    const float s = (mx - mn) / den;
    const float sum = 0.3f + s;
    const float f = sum >= 1 ? s : 0.7f;
    return 1 / f - 1;
  });
}

namespace {

// trunc(M_row . (R, G, B, A) + constant) in single precision, limited to a byte: a matrix whose
// result leaves 0..255 would otherwise spill into the neighbouring channel.
inline int matrixRow(const float* row, int r, int g, int b, int a) {
  return static_cast<int>(truncToByte(row[0] * r + row[1] * g + row[2] * b + row[3] * a + row[4]));
}

}  // namespace

KIT_CLONES
void colorMatrix(PixelBuffer buffer, int w, int h, const ColorMatrix& matrix) {
  const std::size_t n = kitPixelCount(w, h);
  float m[4][5];
  std::copy(&matrix.m[0][0], &matrix.m[0][0] + 20, &m[0][0]);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = buffer[i];
    const int r = kitR(p), g = kitG(p), b = kitB(p), a = kitA(p);
    buffer[i] = kitWord(matrixRow(m[3], r, g, b, a), matrixRow(m[0], r, g, b, a), matrixRow(m[1], r, g, b, a),
                        matrixRow(m[2], r, g, b, a));
  }
}

namespace {

// The chromaticity's distance from the kept colour, as fractions of the pixel's sum; -1 for
// black (sum 0), which is kept.
inline float chromaDistance(int r, int g, int b, float r0, float g0, float b0) {
  const int s = r + g + b;
  const float sf = static_cast<float>(s > 0 ? s : 1);
  const float dr = r / sf - r0, dg = g / sf - g0, db = b / sf - b0;
  const float e = dr * dr + dg * dg + db * db;
  return s == 0 ? -1.0f : e;
}

}  // namespace

// Most pixels are either kept or fully changed; those between the thresholds are mixed in a
// second, scalar look at each run, which keeps the main loop free of branches and divisions.
KIT_CLONES
void selectiveColor(PixelBuffer buffer, int w, int h, const ColorMatrix& matrix, float r0, float g0, float b0,
                    float t1, float t2) {
  constexpr std::size_t kRun = 256;
  const std::size_t n = kitPixelCount(w, h);
  float m[4][5];
  std::copy(&matrix.m[0][0], &matrix.m[0][0] + 20, &m[0][0]);
  std::uint32_t original[kRun];
  float distance[kRun];
  for (std::size_t start = 0; start < n; start += kRun) {
    const std::size_t count = std::min(kRun, n - start);
    std::uint32_t* run = buffer + start;
    std::copy(run, run + count, original);
    int between = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t p = run[i];
      const int r = kitR(p), g = kitG(p), b = kitB(p), a = kitA(p);
      const float e = chromaDistance(r, g, b, r0, g0, b0);
      distance[i] = e;
      const std::uint32_t full = kitWord(matrixRow(m[3], r, g, b, a), matrixRow(m[0], r, g, b, a),
                                         matrixRow(m[1], r, g, b, a), matrixRow(m[2], r, g, b, a));
      run[i] = e < t1 ? p : full;
      between |= (e >= t1) & (e < t2);
    }
    for (std::size_t i = 0; between && i < count; ++i) {
      const float e = distance[i];
      if (!(e >= t1 && e < t2)) continue;
      const std::uint32_t p = original[i];
      const int in[4] = {kitR(p), kitG(p), kitB(p), kitA(p)};
      int out[4];
      for (int k = 0; k < 4; ++k) {
        const int q = matrixRow(m[k], in[0], in[1], in[2], in[3]);
        out[k] = static_cast<int>(truncToByte(q * (e - t1) / (t2 - t1) + in[k] * (t2 - e) / (t2 - t1)));
      }
      run[i] = kitWord(out[3], out[0], out[1], out[2]);
    }
  }
}

// The ranges stay inside 0..255 and the products inside 32 bits (the largest, 22218 x 255 x 377,
// is just below 2^31), so the pass runs in 32-bit lanes.
KIT_CLONES
void rgbToKitYcc(PixelBuffer buffer, int w, int h) {
  const std::size_t n = kitPixelCount(w, h);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = buffer[i];
    const std::int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    const std::int32_t y = (13933 * r + 46871 * g + 4732 * b) >> 16;
    const std::int32_t c1 = (((14503 * r - 22218 * g + 7714 * b) * 377) >> 24) + 128;
    const std::int32_t c2 = (((12773 * r + 39695 * g - 52468 * b) * 160) >> 24) + 128;
    buffer[i] = (p & 0xFF000000u) | static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(c1) << 8 |
                static_cast<std::uint32_t>(c2);
  }
}

// The formula's products (100922 x 174 x 127 among them) overflow 32 bits. Folded into one
// factor each, and R's four times smaller with two bits fewer shifted, every sum stays below
// 2^31 with the same floors (checked for every G, B), so the lanes stay 32 bits wide.
KIT_CLONES
void kitYccToRgb(PixelBuffer buffer, int w, int h) {
  const std::size_t n = kitPixelCount(w, h);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = buffer[i];
    const std::int32_t y = static_cast<std::int32_t>((p >> 16) & 0xFF);
    const std::int32_t u = static_cast<std::int32_t>((p >> 8) & 0xFF) - 128;
    const std::int32_t v = static_cast<std::int32_t>(p & 0xFF) - 128;
    // (100922 x 174 u + 17790 x 410 v) >> 23, (30176 x 174 u + 1481 x 410 v) >> 23,
    // (1740 x 174 u - 37719 x 410 v) >> 23.
    const std::int32_t r = y + ((4390107 * u + 1823475 * v) >> 21);
    const std::int32_t g = y - ((5250624 * u + 607210 * v) >> 23);
    const std::int32_t b = y + ((302760 * u - 15464790 * v) >> 23);
    auto cl = [](std::int32_t c) { return static_cast<std::uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c)); };
    buffer[i] = (p & 0xFF000000u) | cl(r) << 16 | cl(g) << 8 | cl(b);
  }
}
