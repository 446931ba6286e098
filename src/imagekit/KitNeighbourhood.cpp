#include "imagekit/KitNeighbourhood.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "imagekit/KitClones.h"

namespace {

inline int clampByte(double v) { return v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<int>(v)); }

inline int channel(std::uint32_t p, int k) { return static_cast<int>((p >> (16 - 8 * k)) & 0xFF); }  // k: 0 R, 1 G, 2 B

// A mirrored index (j < 0 becomes -j, j >= n becomes 2n - j - 1), then kept inside 0..n - 1: a
// radius as large as the side would otherwise reflect out of the buffer.
inline int mirror(int j, int n) {
  if (j < 0) j = -j;
  if (j >= n) j = 2 * n - j - 1;
  return j < 0 ? 0 : (j >= n ? n - 1 : j);
}

// 1 where all three channels lie within the threshold of the blurred copy's.
KIT_CLONES
void closenessRow(const std::uint32_t* p, const std::uint32_t* b, int w, int threshold, std::uint8_t* close) {
  for (int x = 0; x < w; ++x) {
    const int dr = static_cast<int>((p[x] >> 16) & 0xFF) - static_cast<int>((b[x] >> 16) & 0xFF);
    const int dg = static_cast<int>((p[x] >> 8) & 0xFF) - static_cast<int>((b[x] >> 8) & 0xFF);
    const int db = static_cast<int>(p[x] & 0xFF) - static_cast<int>(b[x] & 0xFF);
    close[x] = (dr < threshold) & (-dr < threshold) & (dg < threshold) & (-dg < threshold) & (db < threshold) &
               (-db < threshold);
  }
}

// c + weight x (blurred c - c), truncated, in double; the pixel's own alpha stays.
KIT_CLONES
void mixRow(PixelBuffer p, const std::uint32_t* b, const double* weights, int w) {
  for (int x = 0; x < w; ++x) {
    const std::uint32_t v = p[x], u = b[x];
    const double k = weights[x];
    const int r = static_cast<int>((v >> 16) & 0xFF), g = static_cast<int>((v >> 8) & 0xFF), bl = static_cast<int>(v & 0xFF);
    const int rb = static_cast<int>((u >> 16) & 0xFF), gb = static_cast<int>((u >> 8) & 0xFF), bb = static_cast<int>(u & 0xFF);
    const std::uint32_t r2 = static_cast<std::uint32_t>(static_cast<int>(r + k * (rb - r)));
    const std::uint32_t g2 = static_cast<std::uint32_t>(static_cast<int>(g + k * (gb - g)));
    const std::uint32_t b2 = static_cast<std::uint32_t>(static_cast<int>(bl + k * (bb - bl)));
    p[x] = (v & 0xFF000000u) | r2 << 16 | g2 << 8 | b2;
  }
}

}  // namespace

void gaussianSmooth(PixelBuffer buffer, int w, int h) {
  if (kitPixelCount(w, h) == 0) return;
  static const int kKernel[5][5] = {{1, 4, 7, 4, 1}, {4, 16, 26, 16, 4}, {7, 26, 41, 26, 7}, {4, 16, 26, 16, 4}, {1, 4, 7, 4, 1}};
  double k[5][5];
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) k[j][i] = kKernel[j][i] / 273.0;
  for (int y = 2; y <= h - 3; ++y)
    for (int x = 2; x <= w - 3; ++x) {
      std::uint32_t& p = buffer[static_cast<std::size_t>(y) * w + x];
      int out[3];
      for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (int j = 0; j < 5; ++j)
          for (int i = 0; i < 5; ++i) s += k[j][i] * channel(buffer[static_cast<std::size_t>(y + j - 2) * w + x + i - 2], c);
        s = std::clamp(s, 0.0, 255.0);
        const int own = channel(p, c);
        out[c] = std::abs(static_cast<int>(s - own)) > 10 ? own : static_cast<int>(s + 0.5);
      }
      p = kitWord(255, out[0], out[1], out[2]);
    }
}

void selectiveBoxBlur(PixelBuffer buffer, int w, int h, int radius, int threshold) {
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0 || radius < 0) return;
  // Row y is blurred and mixed in place once the sums have read it; the rows the sums still need
  // after that (at most 2r + 2 back, mirrored ones included) are kept as they were in a ring, so a
  // large picture costs a few rows of memory rather than a whole blurred copy. A picture no taller
  // than the ring keeps every row.
  const int kept = static_cast<int>(std::min<long long>(h, 2LL * radius + 2));
  const std::size_t width = static_cast<std::size_t>(w);
  std::unique_ptr<std::uint32_t[]> ring(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(kept) * width]);
  std::unique_ptr<std::uint32_t[]> blurred(new (std::nothrow) std::uint32_t[width]);
  std::unique_ptr<int[]> columns(new (std::nothrow) int[width * 3]);
  if (!ring || !blurred || !columns) return;
  const int side = 2 * radius + 1;
  const int area = side * side;
  // Division by the area as a multiplication: with m = ceil(2^40 / area) the quotient is exact
  // while every window sum (at most 255 x area) times m's excess (below the area) stays under 2^40,
  // which holds up to radius 127; larger windows divide.
  const std::uint64_t reciprocal = ((std::uint64_t{1} << 40) + static_cast<std::uint64_t>(area) - 1) / static_cast<std::uint64_t>(area);
  const bool multiply = area <= 65536;
  auto divide = [reciprocal, multiply, area](int s) {
    return multiply ? static_cast<int>((static_cast<std::uint64_t>(s) * reciprocal) >> 40) : s / area;
  };
  // Row j as it was before the pass, while row y is the next to be changed.
  auto original = [&](int j, int y) -> const std::uint32_t* {
    return j >= y ? buffer + static_cast<std::size_t>(j) * width : ring.get() + static_cast<std::size_t>(j % kept) * width;
  };
  // Column sums over rows -r..r of row 0, mirrored.
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < 3; ++c) {
      int s = 0;
      for (int j = -radius; j <= radius; ++j) s += channel(buffer[static_cast<std::size_t>(mirror(j, h)) * width + x], c);
      columns[x * 3 + c] = s;
    }
  // The mirrored neighbours of each column, worked out once.
  std::vector<int> addColumn(width), subColumn(width);
  for (int x = 0; x < w; ++x) {
    addColumn[x] = mirror(x + radius, w);
    subColumn[x] = mirror(x - radius - 1, w);
  }
  // A pixel's closeness depends only on its own input and blurred values, so each row's flags are
  // found first and the mix itself has no chain from pixel to pixel.
  std::vector<std::uint8_t> flags(width * 2, 1);
  std::vector<double> weights(width);
  std::uint8_t* above = flags.data();
  std::uint8_t* here = flags.data() + w;
  static const double kWeights[6] = {0.4, 0.6, 0.8, 0.6, 0.8, 1.0};  // far n = 0..2, close n = 0..2
  for (int y = 0; y < h; ++y) {
    if (y > 0) {
      const std::uint32_t* add = original(mirror(y + radius, h), y);
      const std::uint32_t* sub = original(mirror(y - radius - 1, h), y);
      int* col = columns.get();
      for (int x = 0; x < w; ++x) {
        const std::uint32_t a = add[x], d = sub[x];
        col[3 * x] += static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((d >> 16) & 0xFF);
        col[3 * x + 1] += static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((d >> 8) & 0xFF);
        col[3 * x + 2] += static_cast<int>(a & 0xFF) - static_cast<int>(d & 0xFF);
      }
    }
    int window[3] = {0, 0, 0};
    for (int i = -radius; i <= radius; ++i)
      for (int c = 0; c < 3; ++c) window[c] += columns[mirror(i, w) * 3 + c];
    std::uint32_t* out = blurred.get();
    for (int x = 0; x < w; ++x) {
      if (x > 0) {
        const int* a = &columns[addColumn[x] * 3];
        const int* d = &columns[subColumn[x] * 3];
        window[0] += a[0] - d[0];
        window[1] += a[1] - d[1];
        window[2] += a[2] - d[2];
      }
      out[x] = kitWord(255, divide(window[0]), divide(window[1]), divide(window[2]));
    }
    PixelBuffer row = buffer + static_cast<std::size_t>(y) * width;
    std::copy(row, row + w, ring.get() + static_cast<std::size_t>(y % kept) * width);
    if (threshold >= 256) {
      std::copy(out, out + w, row);
      continue;
    }
    closenessRow(row, out, w, threshold, here);
    for (int x = 0; x < w; ++x) {
      const int neighbours = (y == 0 || above[x]) + (x == 0 || here[x - 1]);
      weights[x] = kWeights[here[x] * 3 + neighbours];
    }
    mixRow(row, out, weights.data(), w);
    std::swap(above, here);
  }
}

void boxBlur(PixelBuffer buffer, int w, int h, int radius) { selectiveBoxBlur(buffer, w, h, radius, 256); }

void unsharpMix(PixelBuffer buffer, const std::uint32_t* blurred, int w, int h, double amount) {
  if (kitPixelCount(w, h) == 0 || !blurred) return;
  for (int y = 1; y <= h - 2; ++y)
    for (int x = 5; x <= w - 2; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const std::uint32_t p = buffer[i], b = blurred[i];
      int out[3];
      for (int c = 0; c < 3; ++c) out[c] = clampByte(channel(p, c) + amount * (channel(p, c) - channel(b, c)));
      buffer[i] = kitWord(kitA(p), out[0], out[1], out[2]);
    }
}

void skinMix(PixelBuffer buffer, const std::uint32_t* blurred, int w, int h, double ratio) {
  if (kitPixelCount(w, h) == 0 || !blurred) return;
  for (int y = 1; y <= h - 2; ++y)
    for (int x = 1; x <= w - 2; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const std::uint32_t p = buffer[i], b = blurred[i];
      int out[3];
      for (int c = 0; c < 3; ++c) {
        int v = static_cast<int>(channel(p, c) + ratio * (channel(b, c) - channel(p, c)));
        if (c == 0) v = v * (101 - std::abs(v - 128) / 128) / 100;
        out[c] = std::clamp(v, 0, 255);
      }
      buffer[i] = kitWord(kitA(p), out[0], out[1], out[2]);
    }
}

namespace {

template <typename Distance>
void mixByDistance(PixelBuffer buffer, const std::uint32_t* blurred, int w, int h, int inner, int outer, Distance distance) {
  if (kitPixelCount(w, h) == 0 || !blurred || outer <= inner) return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double d = distance(x, y);
      const double f = d <= inner ? 0 : (d <= outer ? (d - inner) / (outer - inner) : 1);
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const std::uint32_t p = buffer[i], b = blurred[i];
      int out[3];
      for (int c = 0; c < 3; ++c) out[c] = clampByte(channel(p, c) * (1 - f) + channel(b, c) * f);
      buffer[i] = kitWord(kitA(p), out[0], out[1], out[2]);
    }
}

}  // namespace

void radialMix(PixelBuffer buffer, const std::uint32_t* blurred, int w, int h, int cx, int cy, int inner, int outer) {
  mixByDistance(buffer, blurred, w, h, inner, outer, [cx, cy](int x, int y) {
    const double dx = cx - x, dy = cy - y;
    return std::sqrt(dx * dx + dy * dy);
  });
}

void bandMix(PixelBuffer buffer, const std::uint32_t* blurred, int w, int h, int cx, int cy, int inner, int outer,
             float angle) {
  const float s = std::sin(angle), k = std::cos(angle);
  const float offset = s * cx - k * cy;
  mixByDistance(buffer, blurred, w, h, inner, outer, [s, k, offset](int x, int y) {
    return static_cast<double>(std::abs(static_cast<int>(s * x - k * y - offset)));
  });
}

std::uint32_t mean7x7(const std::uint32_t* buffer, int w, int h, int x, int y) {
  int sum[3] = {0, 0, 0}, count = 0;
  for (int j = std::max(0, y - 3); j <= std::min(h - 1, y + 3); ++j)
    for (int i = std::max(0, x - 3); i <= std::min(w - 1, x + 3); ++i) {
      const std::uint32_t p = buffer[static_cast<std::size_t>(j) * w + i];
      for (int c = 0; c < 3; ++c) sum[c] += channel(p, c);
      ++count;
    }
  if (count == 0) return 0xFF000000u;
  return kitWord(255, sum[0] / count, sum[1] / count, sum[2] / count);
}

void smoothCircle(PixelBuffer buffer, int w, int h, int cx, int cy, int r) {
  if (kitPixelCount(w, h) == 0 || r < 0) return;
  for (int y = std::max(4, cy - r); y <= std::min(h - 5, cy + r); ++y)
    for (int x = std::max(4, cx - r); x <= std::min(w - 5, cx + r); ++x) {
      const long dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy > static_cast<long>(r) * r) continue;
      buffer[static_cast<std::size_t>(y) * w + x] = mean7x7(buffer, w, h, x, y);
    }
}

int bilinearSample(int tl, int tr, int bl, int br, double fx, double fy) {
  return static_cast<int>((tl * (1 - fy) + bl * fy) * (1 - fx) + (tr * (1 - fy) + br * fy) * fx);
}

namespace {

// Reads the source point (sx, sy) of the unwarped copy into block pixel (x, y).
void sampleInto(PixelBuffer block, const std::uint32_t* copy, int w, int h, int x, int y, double sx, double sy) {
  auto limit = [](double v, int n) { return v < 0 ? 0.0 : (v >= n - 1 ? static_cast<double>(n - 2) : v); };
  sx = limit(sx, w);
  sy = limit(sy, h);
  const int X = static_cast<int>(sx), Y = static_cast<int>(sy);
  const double fx = sx - X, fy = sy - Y;
  const std::uint32_t tl = copy[static_cast<std::size_t>(Y) * w + X], tr = copy[static_cast<std::size_t>(Y) * w + X + 1],
                      bl = copy[static_cast<std::size_t>(Y + 1) * w + X], br = copy[static_cast<std::size_t>(Y + 1) * w + X + 1];
  std::uint32_t& out = block[static_cast<std::size_t>(y) * w + x];
  // A neighbour outside the picture (a zero word) would pull black in: the top-left one is taken.
  if (tl == 0 || tr == 0 || bl == 0 || br == 0) {
    out = tl;
    return;
  }
  int v[3];
  for (int c = 0; c < 3; ++c) v[c] = bilinearSample(channel(tl, c), channel(tr, c), channel(bl, c), channel(br, c), fx, fy);
  out = kitWord(kitA(out), v[0], v[1], v[2]);
}

template <typename Source>
void warp(PixelBuffer block, int w, int h, int R, Source source) {
  // The block is 2R square; anything smaller than 2 x 2 has no neighbours to read.
  if (R <= 0 || w != 2 * R || h != 2 * R || kitPixelCount(w, h) == 0) return;
  std::vector<std::uint32_t> copy(block, block + static_cast<std::size_t>(w) * h);
  for (int j = -R; j < R; ++j)
    for (int k = -R; k < R; ++k) {
      if (k * k + j * j >= R * R) continue;
      double sx, sy;
      source(k, j, sx, sy);
      sampleInto(block, copy.data(), w, h, R + k, R + j, sx, sy);
    }
}

}  // namespace

void magnifyWarp(PixelBuffer block, int w, int h, int R, double strength) {
  warp(block, w, h, R, [R, strength](int k, int j, double& sx, double& sy) {
    const double d = std::sqrt(static_cast<double>(k * k + j * j));
    const double f = 1 - ((R - d) * (R - d) / (static_cast<double>(R) * R)) * strength;
    sx = f * k + R;
    sy = f * j + R;
  });
}

void pushWarp(PixelBuffer block, int w, int h, double cx, double cy, double ex, double ey, int R, double strength) {
  if (strength == 0) return;
  auto soft = [R](double d) {
    const double limit = 0.1 * R;
    if (d > limit) return limit + (d - limit) * 0.01;
    if (d / R < -0.1) return -(limit + (-d - limit) * 0.01);
    return d;
  };
  const double dx = soft(ex - cx), dy = soft(ey - cy);
  // Nothing to push: the block stays as it is (the limits at its far edge would otherwise
  // shift its last column and row by one).
  if (dx == 0 && dy == 0) return;
  warp(block, w, h, R, [=](int k, int j, double& sx, double& sy) {
    const double rr = static_cast<double>(R) * R, d2 = static_cast<double>(k * k + j * j);
    const double a = (rr - d2) / ((rr - d2) + rr * 0.3 / strength);
    sx = cx + k - a * a * dx;
    sy = cy + j - a * a * dy;
  });
}

void copyBlock(const std::uint32_t* buffer, int w, int h, int x0, int y0, int bw, int bh, PixelBuffer block) {
  if (!buffer || !block || kitPixelCount(bw, bh) == 0) return;
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      const long sx = static_cast<long>(x0) + x, sy = static_cast<long>(y0) + y;
      const bool inside = sx >= 0 && sy >= 0 && sx < w && sy < h;
      block[static_cast<std::size_t>(y) * bw + x] = inside ? buffer[static_cast<std::size_t>(sy) * w + sx] : 0;
    }
}

void pasteBlock(PixelBuffer buffer, int w, int h, int x0, int y0, int bw, int bh, const std::uint32_t* block) {
  if (!buffer || !block || kitPixelCount(bw, bh) == 0) return;
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      const long sx = static_cast<long>(x0) + x, sy = static_cast<long>(y0) + y;
      if (sx >= 0 && sy >= 0 && sx < w && sy < h) buffer[static_cast<std::size_t>(sy) * w + sx] = block[static_cast<std::size_t>(y) * bw + x];
    }
}
