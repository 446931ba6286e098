// Single-picture effects: sketch, two-tone threshold and light streaks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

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
  const int cx = w / 2, cy = h / 2;
  const double r0 = 0.3 * std::min(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx, dy = y - cy;
      const double r = std::sqrt(dx * dx + dy * dy);
      if (!(r > r0)) continue;
      // The sample lies on the circle (rounded toward the centre), so it is never a pixel this
      // loop has already changed.
      const int sx = static_cast<int>(r0 / r * dx + cx), sy = static_cast<int>(r0 / r * dy + cy);
      const std::uint32_t sample = buffer[static_cast<std::size_t>(std::clamp(sy, 0, h - 1)) * w + std::clamp(sx, 0, w - 1)];
      double theta;
      if (dx == 0)
        theta = dy <= 0 ? kPi / 2 : 3 * kPi / 2;
      else if (dx > 0 && dy <= 0)
        theta = -std::atan(dy / dx);
      else if (dx < 0)
        theta = kPi - std::atan(dy / dx);
      else
        theta = 2 * kPi - std::atan(dy / dx);
      const int k = std::clamp(static_cast<int>(theta / kPi * 360 / 2), 0, 359);
      const double g = 0.1 - 18 * (r0 - r) / (20 * r - r0 * table[k]);
      std::uint32_t& p = buffer[static_cast<std::size_t>(y) * w + x];
      auto mix = [g](int s, int c) { return kitClamp(static_cast<int>(g * s + (1 - g) * c)); };
      p = kitWord(kitA(p), mix(kitR(sample), kitR(p)), mix(kitG(sample), kitG(p)), mix(kitB(sample), kitB(p)));
    }
  }
  const double w2 = static_cast<double>(w) * w, h2 = static_cast<double>(h) * h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx, dy = y - cy;
      const double e = (dx * dx / w2 + dy * dy / h2) * 5.56;
      std::uint32_t& p = buffer[static_cast<std::size_t>(y) * w + x];
      if (e < 1) {
        const double f = (1 - e) * 0.6 + 1;
        auto lift = [f](int c) { return std::min(255, static_cast<int>(c * f)); };
        p = kitWord(255, lift(kitR(p)), lift(kitG(p)), lift(kitB(p)));
      } else {
        p |= 0xFF000000u;
      }
    }
  }
}
