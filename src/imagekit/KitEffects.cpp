// Single-picture effects: sketch, two-tone threshold and light streaks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "imagekit/KitClones.h"
#include "imagekit/KitPixelCore.h"

namespace {

std::unique_ptr<std::uint8_t[]> lumaOf(const std::uint32_t* p, std::size_t n) {
  std::unique_ptr<std::uint8_t[]> y(new (std::nothrow) std::uint8_t[n]);
  if (!y) return nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t v = p[i];
    y[i] = static_cast<std::uint8_t>((19660 * ((v >> 16) & 0xFF) + 38666 * ((v >> 8) & 0xFF) + 7208 * (v & 0xFF)) >> 16);
  }
  return y;
}

// The C library's sample generator (the one its standard shows), with the state in the pass.
class PassRandom {
 public:
  explicit PassRandom(unsigned seed) : next_(seed) {}
  int operator()() {
    next_ = next_ * 1103515245u + 12345u;
    return static_cast<int>((next_ / 65536u) % 32768u);
  }

 private:
  std::uint32_t next_;
};

constexpr double kPi = 3.14159265358979323846;

}  // namespace

namespace {

KIT_CLONES
void lumaRow(const std::uint32_t* __restrict p, std::uint8_t* __restrict y, int w) {
  for (int x = 0; x < w; ++x) {
    const std::uint32_t v = p[x];
    y[x] = static_cast<std::uint8_t>((19660 * ((v >> 16) & 0xFF) + 38666 * ((v >> 8) & 0xFF) + 7208 * (v & 0xFF)) >> 16);
  }
}

// The maximum of the five around each x, clipped at the ends.
KIT_CLONES
void rowMax5(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, int w) {
  auto clipped = [&](int x) {
    std::uint8_t m = 0;
    for (int k = std::max(0, x - 2); k <= std::min(w - 1, x + 2); ++k) m = std::max(m, src[k]);
    dst[x] = m;
  };
  const int inner = std::max(2, w - 2);
  for (int x = 0; x < std::min(2, w); ++x) clipped(x);
  for (int x = 2; x < inner; ++x)
    dst[x] = std::max(std::max(std::max(src[x - 2], src[x - 1]), std::max(src[x], src[x + 1])), src[x + 2]);
  for (int x = inner; x < w; ++x) clipped(x);
}

KIT_CLONES
void maxInto(std::uint8_t* __restrict m, const std::uint8_t* __restrict row, int w) {
  for (int x = 0; x < w; ++x) m[x] = std::max(m[x], row[x]);
}

// min(255, y 245 / (m + 1)) as grey: (y 245 + 0.5) / (m + 1) in single precision keeps at least
// 1 / 512 from every whole number and is off by far less, so it truncates to the same quotient
// (checked for every y and m).
KIT_CLONES
void sketchRow(const std::uint8_t* __restrict y, const std::uint8_t* __restrict m, std::uint32_t* __restrict out, int w) {
  for (int x = 0; x < w; ++x) {
    const int q = static_cast<int>((static_cast<float>(y[x] * 245) + 0.5f) / static_cast<float>(m[x] + 1));
    const auto v = static_cast<std::uint32_t>(std::min(255, q));
    out[x] = 0xFF000000u | v * 0x010101u;
  }
}

}  // namespace

void sketchLuma(PixelBuffer buffer, int w, int h) {
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0) return;
  // The 5 x 5 maximum, separably: across each row, then down each column (edges clipped). Rows go
  // through rings of five, each row's luma taken before the row is overwritten (two rows ahead).
  const std::size_t width = static_cast<std::size_t>(w);
  std::unique_ptr<std::uint8_t[]> rows(new (std::nothrow) std::uint8_t[width * 11]);
  if (!rows) return;
  std::uint8_t* luma = rows.get();              // 5 rows
  std::uint8_t* rowMax = rows.get() + 5 * width;  // 5 rows
  std::uint8_t* top = rows.get() + 10 * width;
  auto ringRow = [width](std::uint8_t* ring, int r) { return ring + static_cast<std::size_t>(r % 5) * width; };
  auto load = [&](int r) {
    lumaRow(buffer + static_cast<std::size_t>(r) * width, ringRow(luma, r), w);
    rowMax5(ringRow(luma, r), ringRow(rowMax, r), w);
  };
  for (int r = 0; r < std::min(2, h); ++r) load(r);
  for (int r = 0; r < h; ++r) {
    if (r + 2 < h) load(r + 2);
    const int r0 = std::max(0, r - 2), r1 = std::min(h - 1, r + 2);
    std::copy(ringRow(rowMax, r0), ringRow(rowMax, r0) + w, top);
    for (int k = r0 + 1; k <= r1; ++k) maxInto(top, ringRow(rowMax, k), w);
    sketchRow(ringRow(luma, r), top, buffer + static_cast<std::size_t>(r) * width, w);
  }
}

void twoToneThreshold(PixelBuffer buffer, int w, int h) {
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0) return;
  std::unique_ptr<std::uint8_t[]> y = lumaOf(buffer, n);
  if (!y) return;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += y[i];
  const float mean = static_cast<float>(sum) / static_cast<float>(n);
  const float limit = 0.72f * mean;
  for (int r = 0; r < h; ++r) {
    const float x = static_cast<float>(r) / static_cast<float>(h);
    const std::uint32_t light = kitWord(255, static_cast<int>(1 * x + 255 * (1 - x)), static_cast<int>(219 * x + 239 * (1 - x)),
                                        static_cast<int>(221 * x + 28 * (1 - x)));
    for (int c = 0; c < w; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * w + c;
      buffer[i] = y[i] >= limit ? light : 0xFF000000u;
    }
  }
}

namespace {

// The bin of the angle (0..359 degrees, counter-clockwise from the right, y down) as the
// formula takes it: atan of dy / dx by quadrant, in double, truncated.
int exactStreakBin(double dx, double dy) {
  double theta;
  if (dx == 0)
    theta = dy <= 0 ? kPi / 2 : 3 * kPi / 2;
  else if (dx > 0 && dy <= 0)
    theta = -std::atan(dy / dx);
  else if (dx < 0)
    theta = kPi - std::atan(dy / dx);
  else
    theta = 2 * kPi - std::atan(dy / dx);
  return std::clamp(static_cast<int>(theta / kPi * 360 / 2), 0, 359);
}

// atan on 0..1 within 4e-8 (checked on a fine grid): an odd polynomial.
inline double atanUnit(double z) {
  const double z2 = z * z;
  return z * (0.9999993329 +
              z2 * (-0.3332985605 +
                    z2 * (0.1994653599 +
                          z2 * (-0.1390853351 + z2 * (0.0964200441 + z2 * (-0.0559098861 + z2 * (0.0218612288 - 0.0040540580 * z2)))))));
}

// A row's distances, the samples' columns and rows on the circle, and the angle in degrees from
// the polynomial (within 3e-6 of the formula's, so its whole part is the formula's bin unless it
// lies within kBinMargin of a whole number). Only pixels outside the circle get a sample.
constexpr double kBinMargin = 1e-4;

KIT_CLONES
void streakRow(double dy, int w, int cx, int cy, double r0, double* __restrict distance, int* __restrict sampleX,
               int* __restrict sampleY, double* __restrict degrees) {
  const double b = std::abs(dy);
  for (int x = 0; x < w; ++x) {
    const double dx = x - cx;
    const double r = std::sqrt(dx * dx + dy * dy);
    distance[x] = r;
    const bool outside = r > r0;
    sampleX[x] = outside ? static_cast<int>(r0 / r * dx + cx) : 0;
    sampleY[x] = outside ? static_cast<int>(r0 / r * dy + cy) : 0;
    const double a = std::abs(dx);
    const double big = std::max(a, b), small = std::min(a, b);
    const double p = atanUnit(small / (big > 0 ? big : 1));
    const double alpha = b > a ? kPi / 2 - p : p;  // the angle of (|dx|, |dy|)
    // The formula's angle is that of (dx, -dy), in 0..2 pi.
    const double theta = dx >= 0 ? (dy <= 0 ? alpha : 2 * kPi - alpha) : (dy <= 0 ? kPi - alpha : kPi + alpha);
    degrees[x] = theta / kPi * 180;
  }
}

// Outside the circle each channel becomes g sample + (1 - g) own, g = 0.1 - 18 (r0 - r) /
// (20 r - r0 step), truncated and limited to 0..255.
inline std::uint32_t streakPixel(std::uint32_t p, std::uint32_t s, double r, double r0, double step) {
  const double g = 0.1 - 18 * (r0 - r) / (20 * r - r0 * step);
  auto mix = [g](std::uint32_t sc, std::uint32_t c) {
    return static_cast<std::uint32_t>(kitClamp(static_cast<int>(g * static_cast<double>(sc) + (1 - g) * static_cast<double>(c))));
  };
  return (p & 0xFF000000u) | mix((s >> 16) & 0xFF, (p >> 16) & 0xFF) << 16 | mix((s >> 8) & 0xFF, (p >> 8) & 0xFF) << 8 |
         mix(s & 0xFF, p & 0xFF);
}

// A row at once. Inside the circle (step 0) r0 stands for r, so every lane computes finite
// numbers; the pixels there stay.
KIT_CLONES
void streakMix(PixelBuffer row, const std::uint32_t* __restrict samples, const double* __restrict distance,
               const double* __restrict steps, double r0, int w) {
  for (int x = 0; x < w; ++x) {
    const bool outside = distance[x] > r0;
    const std::uint32_t mixed = streakPixel(row[x], samples[x], outside ? distance[x] : r0, r0, steps[x]);
    row[x] = outside ? mixed : row[x];
  }
}

// (1 - e) 0.6 + 1 times each channel inside the ellipse e < 1 (e from the column's and the
// row's shares, as the formula sums them), made opaque; outside only made opaque.
KIT_CLONES
void liftRow(PixelBuffer row, const double* __restrict columnShare, double rowShare, int w) {
  for (int x = 0; x < w; ++x) {
    const double e = (columnShare[x] + rowShare) * 5.56;
    const std::uint32_t p = row[x];
    const double f = (1 - e) * 0.6 + 1;
    auto lift = [f](std::uint32_t c) { return static_cast<std::uint32_t>(std::min(255, static_cast<int>(static_cast<double>(c) * f))); };
    const std::uint32_t lifted = 0xFF000000u | lift((p >> 16) & 0xFF) << 16 | lift((p >> 8) & 0xFF) << 8 | lift(p & 0xFF);
    row[x] = e < 1 ? lifted : p | 0xFF000000u;
  }
}

}  // namespace

void emissionStreaks(PixelBuffer buffer, int w, int h, unsigned seed) {
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0) return;
  PassRandom rnd(seed);
  int table[360];
  for (int k = 0; k < 360;) {
    const int run = rnd() % 10 + 5;
    const int value = rnd() % 10 + 1;
    for (int j = k; j < k + run && j < 360; ++j) table[j] = value;
    k += run;
  }
  const std::size_t width = static_cast<std::size_t>(w);
  std::unique_ptr<double[]> distance(new (std::nothrow) double[width]), degrees(new (std::nothrow) double[width]),
      columnShare(new (std::nothrow) double[width]);
  std::unique_ptr<double[]> steps(new (std::nothrow) double[width]);
  std::unique_ptr<int[]> sampleX(new (std::nothrow) int[width]), sampleY(new (std::nothrow) int[width]);
  std::unique_ptr<std::uint32_t[]> samples(new (std::nothrow) std::uint32_t[width]);
  if (!distance || !degrees || !columnShare || !steps || !sampleX || !sampleY || !samples) return;
  const int cx = w / 2, cy = h / 2;
  const double r0 = 0.3 * std::min(w, h);
  struct Again {
    int x, sampleX;
    std::uint32_t own;
  };
  std::vector<Again> again;
  for (int y = 0; y < h; ++y) {
    const double dy = y - cy;
    PixelBuffer row = buffer + static_cast<std::size_t>(y) * width;
    streakRow(dy, w, cx, cy, r0, distance.get(), sampleX.get(), sampleY.get(), degrees.get());
    // The samples and table values first (0 inside the circle), then the mix for the whole row.
    // A sample's position is truncated, which on the circle's left and top moves it outward: it
    // can be a pixel outside already changed, in the rows above (done) or earlier in this row,
    // where the pixel is done again after the row's mix, in order, from its own value and the
    // changed sample.
    again.clear();
    for (int x = 0; x < w; ++x) {
      if (!(distance[x] > r0)) {
        samples[x] = 0;
        steps[x] = 0;
        continue;
      }
      const int sx = std::clamp(sampleX[x], 0, w - 1), sy = std::clamp(sampleY[x], 0, h - 1);
      samples[x] = buffer[static_cast<std::size_t>(sy) * width + sx];
      if (sy == y && sx < x && distance[sx] > r0) again.push_back({x, sx, row[x]});
      const double d = degrees[x];
      const int k = std::abs(d - static_cast<int>(d + 0.5)) < kBinMargin ? exactStreakBin(x - cx, dy)
                                                                         : std::clamp(static_cast<int>(d), 0, 359);
      steps[x] = table[k];
    }
    streakMix(row, samples.get(), distance.get(), steps.get(), r0, w);
    for (const Again& a : again) row[a.x] = streakPixel(a.own, row[a.sampleX], distance[a.x], r0, steps[a.x]);
  }
  const double w2 = static_cast<double>(w) * w, h2 = static_cast<double>(h) * h;
  for (int x = 0; x < w; ++x) {
    const double dx = x - cx;
    columnShare[x] = dx * dx / w2;
  }
  for (int y = 0; y < h; ++y) {
    const double dy = y - cy;
    liftRow(buffer + static_cast<std::size_t>(y) * width, columnShare.get(), dy * dy / h2, w);
  }
}
