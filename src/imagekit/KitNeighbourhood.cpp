#include "imagekit/KitNeighbourhood.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

// c + n/5 x (blurred c - c), truncated, for n = 2..5: the weights 0.4, 0.6, 0.8 and 1 the mix is
// written with, in integers. (n d + 1275) / 5 is a multiplication for every d in -255..255, and
// the doubles' products round to the same integers (checked for every c, blurred c and n).
// close[-1] is read for the first pixel and must be 1; the pixel's own alpha stays.
KIT_CLONES
void mixRow(PixelBuffer p, const std::uint32_t* b, const std::uint8_t* close, const std::uint8_t* above, int w) {
  for (int x = 0; x < w; ++x) {
    const std::uint32_t v = p[x], u = b[x];
    const int n = 2 + close[x] + above[x] + close[x - 1];
    auto mix = [n](std::uint32_t c, std::uint32_t cb) {
      const auto t = static_cast<std::uint32_t>(n * (static_cast<int>(cb) - static_cast<int>(c)) + 1275);
      return c + ((t * 13108u) >> 16) - 255u;
    };
    const std::uint32_t r2 = mix((v >> 16) & 0xFF, (u >> 16) & 0xFF), g2 = mix((v >> 8) & 0xFF, (u >> 8) & 0xFF),
                        b2 = mix(v & 0xFF, u & 0xFF);
    p[x] = (v & 0xFF000000u) | r2 << 16 | g2 << 8 | b2;
  }
}

// The blur works on each word's four bytes as four lanes (alpha summed too and then replaced), so
// every step below is one loop over 4 w numbers the compiler vectorises, except the sliding window.

// Column sums of the window's rows: the entering row added, the leaving one taken off.
KIT_CLONES
void slideColumns(std::uint32_t* __restrict columns, const std::uint8_t* add, const std::uint8_t* sub, int lanes) {
  for (int i = 0; i < lanes; ++i) columns[i] += static_cast<std::uint32_t>(add[i]) - sub[i];
}

KIT_CLONES
void addColumns(std::uint32_t* __restrict columns, const std::uint8_t* add, int lanes) {
  for (int i = 0; i < lanes; ++i) columns[i] += add[i];
}

// Window sums along the row from the column sums; addColumn / subColumn are the mirrored columns
// entering and leaving at x, used near the edges only. Inside, the four running sums of a pixel
// are one vector.
KIT_CLONES
void slideWindow(const std::uint32_t* __restrict columns, std::uint32_t* __restrict sums, int w, int radius,
                 const int* addColumn, const int* subColumn) {
  std::uint32_t w0 = 0, w1 = 0, w2 = 0, w3 = 0;
  for (int i = -radius; i <= radius; ++i) {
    const std::uint32_t* c = columns + 4 * mirror(i, w);
    w0 += c[0], w1 += c[1], w2 += c[2], w3 += c[3];
  }
  auto put = [&](int x) { sums[4 * x] = w0, sums[4 * x + 1] = w1, sums[4 * x + 2] = w2, sums[4 * x + 3] = w3; };
  auto step = [&](const std::uint32_t* a, const std::uint32_t* d) {
    w0 += a[0] - d[0], w1 += a[1] - d[1], w2 += a[2] - d[2], w3 += a[3] - d[3];
  };
  put(0);
  // Inside [radius + 1, w - radius - 1] both columns are plain x + r and x - r - 1.
  const int innerBegin = std::min(w, std::max(1, radius + 1)), innerEnd = std::max(innerBegin, w - radius);
  int x = 1;
  for (; x < innerBegin; ++x) step(columns + 4 * addColumn[x], columns + 4 * subColumn[x]), put(x);
  const std::uint32_t* entering = columns + 4 * radius;
  const std::uint32_t* leaving = columns - 4 * radius - 4;
  // The inside in two halves at once, the second started from its own window: two chains of
  // additions instead of one.
  const int half = (innerEnd - x) / 2, mid = x + half;
  if (half > 0) {
    std::uint32_t v0 = 0, v1 = 0, v2 = 0, v3 = 0;
    for (int i = mid - 1 - radius; i <= mid - 1 + radius; ++i) {
      const std::uint32_t* c = columns + 4 * i;
      v0 += c[0], v1 += c[1], v2 += c[2], v3 += c[3];
    }
    for (int k = 0; k < half; ++k) {
      const int a = x + k, b = mid + k;
      step(entering + 4 * a, leaving + 4 * a), put(a);
      const std::uint32_t* e = entering + 4 * b;
      const std::uint32_t* d = leaving + 4 * b;
      v0 += e[0] - d[0], v1 += e[1] - d[1], v2 += e[2] - d[2], v3 += e[3] - d[3];
      sums[4 * b] = v0, sums[4 * b + 1] = v1, sums[4 * b + 2] = v2, sums[4 * b + 3] = v3;
    }
    w0 = v0, w1 = v1, w2 = v2, w3 = v3;
    x = mid + half;
  }
  for (; x < innerEnd; ++x) step(entering + 4 * x, leaving + 4 * x), put(x);
  for (; x < w; ++x) step(columns + 4 * addColumn[x], columns + 4 * subColumn[x]), put(x);
}

// sums / area truncated, as bytes. Up to an area of 16,384 (radius 63) (sum + 0.5) / area in
// single precision is off by less than the half a step it keeps from every whole number, so it
// truncates right (checked for every sum of every such area). Larger windows take a
// single-precision estimate put right by one either way (the quotient is at most 255, so the
// estimate is off by far less than one); the sums must stay below 2^31, as before.
KIT_CLONES
void divideSums(const std::uint32_t* __restrict sums, std::uint8_t* __restrict out, int lanes, int area) {
  const float inverse = 1.0f / static_cast<float>(area);
  if (area <= 16384) {
    for (int i = 0; i < lanes; ++i)
      out[i] = static_cast<std::uint8_t>(static_cast<int>((static_cast<float>(static_cast<int>(sums[i])) + 0.5f) * inverse));
    return;
  }
  for (int i = 0; i < lanes; ++i) {
    const int s = static_cast<int>(sums[i]);
    int q = static_cast<int>(static_cast<float>(s) * inverse);
    const int rest = s - q * area;
    q += (rest >= area) - (rest < 0);
    out[i] = static_cast<std::uint8_t>(q);
  }
}

KIT_CLONES
void makeOpaque(PixelBuffer p, int w) {
  for (int x = 0; x < w; ++x) p[x] |= 0xFF000000u;
}

}  // namespace

namespace {

constexpr int kGaussian[5][5] = {{1, 4, 7, 4, 1}, {4, 16, 26, 16, 4}, {7, 26, 41, 26, 7}, {4, 16, 26, 16, 4}, {1, 4, 7, 4, 1}};

// One channel of one pixel as the formula has it, in double: the 25 products summed in row
// order. at(j, i) is the byte at row offset j and column offset i (-2..2) as the formula reads
// it then (above and to the left smoothed); own is the pixel's original value.
template <typename At>
int gaussianExact(At at, int own) {
  double s = 0;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) s += kGaussian[j][i] / 273.0 * at(j - 2, i - 2);
  s = std::clamp(s, 0.0, 255.0);
  return std::abs(static_cast<int>(s - own)) > 10 ? own : static_cast<int>(s + 0.5);
}

// The rows are smoothed as a wavefront, each row three columns behind the one above: a pixel
// reads the row above smoothed up to two columns to its right, so at every step each row of a
// band has what it needs, and the band's rows x channels are one vector of independent chains.
constexpr int kBandRows = 16;
constexpr int kBandLanes = 4 * kBandRows;
constexpr int kHalfLanes = kBandLanes / 2;  // eight rows' lanes, one vector
constexpr int kSkew = 3;
// Everything is worked in d = S - 273 own (S: 273 x the formula's s, exactly), split into the sum
// over the picture as it stands when the band starts (rows above it smoothed, its own rows
// original) and what the band's smoothed neighbours change: at most 11 each, over weights adding
// up to 66 + 17 + 33, so at most 1,276. The first part limited to -kKeep .. kKeep then leaves d
// on the same side of +-3,003 (the only thing that matters beyond it), and never exactly on it.
// A lane at kKeep never changes.
constexpr int kKeep = 3003 + 116 * 11 + 1;

// The first part of d for lanes [begin, end) of row y (4 w lanes), limited as above, into
// rest[0 .. end - begin): rows y - 2 .. y + 2 as bytes. Alpha and the two columns at each end
// stay (kKeep). The rows are first summed down each column with the weights of the columns two,
// one and zero away (the last without the pixel's own row); `columns` holds 3 x (end - begin + 16)
// of scratch. Alpha's lanes, which meet only alpha's lanes, get sums that limit to kKeep:
// `alpha` is 0xFFFF at every fourth lane (from the third), 0 elsewhere, as long as the scratch.
KIT_CLONES_WIDE
void gaussianRest(const std::uint8_t* __restrict r0, const std::uint8_t* __restrict r1, const std::uint8_t* __restrict r2,
                  const std::uint8_t* __restrict r3, const std::uint8_t* __restrict r4, std::int16_t* __restrict rest,
                  std::uint16_t* __restrict columns, const std::uint16_t* __restrict alpha, int lanes, int begin, int end) {
  using U = std::uint16_t;
  const int inner = std::max(begin, 8), innerEnd = std::max(inner, std::min(end, lanes - 8));
  std::fill(rest, rest + (std::min(inner, end) - begin), static_cast<std::int16_t>(kKeep));
  std::fill(rest + (std::max(innerEnd, begin) - begin), rest + (end - begin), static_cast<std::int16_t>(kKeep));
  if (inner >= innerEnd) return;
  const int lo = inner - 8, n = innerEnd + 8 - lo;  // lo and n are multiples of 4
  U* __restrict two = columns;
  U* __restrict one = columns + n;
  U* __restrict zero = columns + 2 * n;
  r0 += lo, r1 += lo, r2 += lo, r3 += lo, r4 += lo;
  // Each loop runs over whole vectors only: a stretch's last partial vector is done again,
  // overlapping the one before, rather than lane by lane.
  constexpr int kVector = 64;
  auto wholeVectors = [](int count, auto run) __attribute__((always_inline)) {
    const int whole = count - count % kVector;
    run(0, whole);
    if (whole < count) count >= kVector ? run(count - kVector, count) : run(whole, count);
  };
  wholeVectors(n, [&](int from, int to) __attribute__((always_inline)) {
  for (int i = from; i < to; ++i) {
    const auto outer = static_cast<U>(r0[i] + r4[i]), near = static_cast<U>(r1[i] + r3[i]), own = U{r2[i]};
    const auto side = static_cast<U>(outer + 4 * near), twoAway = static_cast<U>(side + 7 * own);
    two[i] = twoAway & static_cast<U>(~alpha[i]);                                  // 1 4 7 4 1
    one[i] = static_cast<U>(4 * twoAway - 2 * own) & static_cast<U>(~alpha[i]);   // 4 16 26 16 4
    zero[i] = static_cast<U>(7 * side - 2 * near) | alpha[i];                     // 7 26 . 26 7
  }
  });
  // The neighbours (at most 232 x 255) and 232 own apart, so that the limits are taken in 16
  // bits: min(p - m, kKeep) or -min(m - p, kKeep).
  std::int16_t* __restrict to = rest + (inner - begin);
  const std::uint8_t* __restrict own = r2 + 8;
  two += 8, one += 8, zero += 8;
  wholeVectors(innerEnd - inner, [&](int from, int end) __attribute__((always_inline)) {
    for (int i = from; i < end; ++i) {
      const auto p = static_cast<U>(two[i - 8] + two[i + 8] + one[i - 4] + one[i + 4] + zero[i]);
      const auto m = static_cast<U>(232 * own[i]);
      const U top = std::max(p, m);
      to[i] = static_cast<std::int16_t>(std::min<U>(top - m, kKeep) - std::min<U>(top - p, kKeep));
    }
  });
}

// Eight vectors of eight elements turned about their diagonal: afterwards r_i holds element i of
// each of the eight, in order. Three rounds of shuffles, no memory.
template <class V>
__attribute__((always_inline)) inline void transpose8x8(V& r0, V& r1, V& r2, V& r3, V& r4, V& r5, V& r6, V& r7) {
  const V t0 = __builtin_shufflevector(r0, r1, 0, 8, 1, 9, 4, 12, 5, 13), t1 = __builtin_shufflevector(r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
  const V t2 = __builtin_shufflevector(r2, r3, 0, 8, 1, 9, 4, 12, 5, 13), t3 = __builtin_shufflevector(r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
  const V t4 = __builtin_shufflevector(r4, r5, 0, 8, 1, 9, 4, 12, 5, 13), t5 = __builtin_shufflevector(r4, r5, 2, 10, 3, 11, 6, 14, 7, 15);
  const V t6 = __builtin_shufflevector(r6, r7, 0, 8, 1, 9, 4, 12, 5, 13), t7 = __builtin_shufflevector(r6, r7, 2, 10, 3, 11, 6, 14, 7, 15);
  const V u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13), u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  const V u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13), u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
  const V u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13), u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
  const V u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13), u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
  r0 = __builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11);
  r1 = __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11);
  r2 = __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11);
  r3 = __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11);
  r4 = __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15);
  r5 = __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15);
  r6 = __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15);
  r7 = __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15);
}

// Rows' lanes by step (row k at k x stride, `steps` a multiple of 8) to each step's lanes in a
// row: eight steps of eight rows at a time, a row's four lanes one 64-bit element.
KIT_CLONES_WIDE
void stepsFromRows(const std::int16_t* __restrict rows, std::size_t stride, int steps, std::int16_t* __restrict out) {
  typedef std::uint64_t Quads __attribute__((vector_size(64)));
  for (int s = 0; s < steps; s += 8)
    for (int k0 = 0; k0 < kBandRows; k0 += 8) {
      Quads r0, r1, r2, r3, r4, r5, r6, r7;
      auto load = [&](Quads& r, int k) __attribute__((always_inline)) {
        std::memcpy(&r, rows + static_cast<std::size_t>(k0 + k) * stride + 4 * static_cast<std::size_t>(s), sizeof r);
      };
      load(r0, 0), load(r1, 1), load(r2, 2), load(r3, 3), load(r4, 4), load(r5, 5), load(r6, 6), load(r7, 7);
      transpose8x8(r0, r1, r2, r3, r4, r5, r6, r7);
      auto put = [&](int i, const Quads& c) __attribute__((always_inline)) {
        std::memcpy(out + static_cast<std::size_t>(s + i) * kBandLanes + 4 * k0, &c, sizeof c);
      };
      put(0, r0), put(1, r1), put(2, r2), put(3, r3), put(4, r4), put(5, r5), put(6, r6), put(7, r7);
    }
}

// One band's steps; lane 4 k + c is row k's channel c, at step t on column t - 3 k. rest holds
// each step's first parts of d, as above (kKeep off the picture); out receives the changes as
// bytes (two's complement), laid out alike. The band's two halves of eight rows are a vector each: both wait only on the step before, so
// their two chains run side by side. The last steps' changes stay in vectors, and the row above
// is a shift by one row's lanes, the upper half's last row entering the lower half (zeros enter
// the upper half: the rows above the band are final and in rest).
typedef std::uint16_t BandLanes __attribute__((vector_size(2 * kHalfLanes)));
typedef std::uint64_t BandQuads __attribute__((vector_size(2 * kHalfLanes)));
typedef std::uint64_t BandPair __attribute__((vector_size(kHalfLanes)));
typedef std::uint8_t BandBytes __attribute__((vector_size(kHalfLanes)));
static_assert(kBandRows == 16, "the shuffles below are written for two halves of eight rows");
#define KIT_ROW_ABOVE(upper, v) __builtin_shufflevector(upper, v, 28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59)

// The row above weighs steps t - 1 .. t - 5 by 4, 16, 26, 16, 4, the row two above t - 4 .. t - 8
// by 1, 4, 7, 4, 1: 4 g + 2 (t - 3) and g + (t - 6), g being 1, 4, 6, 4, 1, which four running
// pair sums give (u1 .. u4, of the steps up to t - 1). late holds g + (t - 3) of steps t - 1,
// t - 2, t - 3: the row two above at t is the last. The left neighbours are 26 and 7 at t - 1
// and t - 2.
struct BandState {
  BandLanes p1, p2, p3, u1, u2, u3, late1, late2, late3;
};

// Puts right the lanes of step t whose d is exactly +-3003, from the doubles.
[[gnu::noinline]] void fixExactLanes(const BandLanes& dA, const BandLanes& dB, BandLanes& vA, BandLanes& vB, int t,
                                     std::uint8_t (*exact)(void*, int, int, int), void* context) {
  for (int i = 0; i < kBandLanes; ++i) {
    const std::uint16_t d = i < kHalfLanes ? dA[i] : dB[i - kHalfLanes];
    if (d != 3003 && d != static_cast<std::uint16_t>(-3003)) continue;
    const auto fixed = static_cast<std::uint16_t>(static_cast<std::int8_t>(exact(context, i / 4, t - kSkew * (i / 4), i % 4)));
    if (i < kHalfLanes)
      vA[i] = fixed;
    else
      vB[i - kHalfLanes] = fixed;
  }
}

// Steps t0 .. t1 - 1, rest holding theirs and out all of them, each step's lanes in a row; the
// halves' states carry over from the steps before.
KIT_CLONES_WIDE
void gaussianBand(const std::int16_t* __restrict rest, int t0, int t1, std::uint8_t* __restrict out,
                  BandState& upper, BandState& lower, std::uint8_t (*exact)(void*, int, int, int), void* context,
                  const std::uint16_t* weights) {
  using U = std::uint16_t;
  // The left neighbours' weights come in from outside, so that they are one multiplication each
  // (the compiler would make known ones into shifts and additions: more vector work).
  const BandLanes w26 = BandLanes{} + weights[0], w7 = BandLanes{} + weights[1];
  BandState a = upper, b = lower;
  // One step; lanes where d is +-3003 (s exactly 11 away: whether the doubles' sum reaches it
  // decides) are marked in `flagged`, and put right only when `exactly`.
  // Inlined: the vectors must stay in registers, and a lambda would not take the clone's target.
  auto step = [&](int t, bool exactly, BandLanes& flagged) __attribute__((always_inline)) {
    const std::size_t at = 4 * static_cast<std::size_t>(t);
    BandLanes restA, restB;
    std::memcpy(&restA, rest + static_cast<std::size_t>(t - t0) * kBandLanes, sizeof restA);
    std::memcpy(&restB, rest + static_cast<std::size_t>(t - t0) * kBandLanes + kHalfLanes, sizeof restB);
    const BandLanes zero{};
    // All but the previous step's own part is known a step early.
    const BandLanes a2A = a.p2 + a.u1, a3A = a2A + a.u2, a4A = a3A + a.u3;  // u2 .. u4 less p1
    const BandLanes a2B = b.p2 + b.u1, a3B = a2B + b.u2, a4B = a3B + b.u3;
    const BandLanes aboveA = U{4} * a4A + U{2} * a.p3 + KIT_ROW_ABOVE(zero, a.late3);
    const BandLanes aboveB = U{4} * a4B + U{2} * b.p3 + KIT_ROW_ABOVE(a.late3, b.late3);
    const BandLanes earlyA = restA + w7 * a.p2 + KIT_ROW_ABOVE(zero, aboveA);
    const BandLanes earlyB = restB + w7 * b.p2 + KIT_ROW_ABOVE(aboveA, aboveB);
    const BandLanes fourA = U{4} * a.p1, fourB = U{4} * b.p1;
    const BandLanes dA = earlyA + w26 * a.p1 + KIT_ROW_ABOVE(zero, fourA);
    const BandLanes dB = earlyB + w26 * b.p1 + KIT_ROW_ABOVE(fourA, fourB);
    auto advance = [](BandState& s, const BandLanes& a2, const BandLanes& a3, const BandLanes& a4) __attribute__((always_inline)) {
      s.late3 = s.late2, s.late2 = s.late1, s.late1 = s.p1 + a4 + s.p3;
      s.u3 = s.p1 + a3, s.u2 = s.p1 + a2, s.u1 = s.p1 + s.p2;
    };
    advance(a, a2A, a3A, a4A);
    advance(b, a2B, a3B, a4B);
    // Changed (|d| < 3003): by d / 273 rounded, which is (d + 3003 + 136) / 273 - 11, a
    // multiplication for every such d (d / 273 is never half way: 273 is odd).
    auto change = [&](const BandLanes& d, BandLanes& v, BandLanes& hit) __attribute__((always_inline)) {
      const BandLanes e = d + U{3139};
      BandLanes q;
      for (int i = 0; i < kHalfLanes; ++i) q[i] = static_cast<U>((static_cast<std::uint32_t>(e[i]) * 3841u) >> 16);
      const auto changed = d + U{3002} <= U{6004};
      v = changed ? (q >> 4) - U{11} : BandLanes{};
      hit = __builtin_bit_cast(BandLanes, d + U{3003} <= U{6006}) & ~__builtin_bit_cast(BandLanes, changed);
    };
    BandLanes vA, vB, hitA, hitB;
    change(dA, vA, hitA);
    change(dB, vB, hitB);
    flagged |= hitA | hitB;
    if (exactly) {
      // Most steps of such a block have none: the vectors tell, and only a step that has one
      // goes through its lanes, out of line so that the vectors stay in registers.
      const auto hits = __builtin_bit_cast(BandQuads, hitA | hitB);
      const BandPair some = __builtin_shufflevector(hits, hits, 0, 1, 2, 3) | __builtin_shufflevector(hits, hits, 4, 5, 6, 7);
      if (((some[0] | some[2]) | (some[1] | some[3])) != 0) fixExactLanes(dA, dB, vA, vB, t, exact, context);
    }
    const auto bytesA = __builtin_convertvector(vA, BandBytes);
    const auto bytesB = __builtin_convertvector(vB, BandBytes);
    std::memcpy(out + at * kBandRows, &bytesA, sizeof bytesA);
    std::memcpy(out + at * kBandRows + kHalfLanes, &bytesB, sizeof bytesB);
    a.p3 = a.p2, a.p2 = a.p1, a.p1 = vA;
    b.p3 = b.p2, b.p2 = b.p1, b.p1 = vB;
  };
  // Such lanes are rare: the steps run in blocks, and a block that met one runs again from its
  // start, putting them right.
  constexpr int kBlock = 8;
  for (int s0 = t0; s0 < t1; s0 += kBlock) {
    const int n = std::min(kBlock, t1 - s0);
    const BandState startA = a, startB = b;
    BandLanes flagged{};
    for (int j = 0; j < n; ++j) step(s0 + j, false, flagged);
    const auto marks = __builtin_bit_cast(BandQuads, flagged);
    const BandPair halves = __builtin_shufflevector(marks, marks, 0, 1, 2, 3) | __builtin_shufflevector(marks, marks, 4, 5, 6, 7);
    if (((halves[0] | halves[2]) | (halves[1] | halves[3])) != 0) [[unlikely]] {
      a = startA, b = startB;
#pragma GCC unroll 1
      for (int j = 0; j < n; ++j) step(s0 + j, true, flagged);
    }
  }
  upper = a, lower = b;
}

#undef KIT_ROW_ABOVE

struct GaussianBandContext {
  const std::uint8_t* picture;  // the buffer's bytes: rows above the band smoothed, the band's rows original
  const std::uint8_t* out;      // the band's changes so far
  int w, y0;
};

// The change of row k's channel c at column x, from the doubles.
std::uint8_t gaussianExactAt(void* context, int k, int x, int c) {
  const auto& b = *static_cast<const GaussianBandContext*>(context);
  const std::size_t lanes = 4 * static_cast<std::size_t>(b.w);
  auto original = [&](int j, int i) { return b.picture[static_cast<std::size_t>(b.y0 + k + j) * lanes + 4 * (x + i) + c]; };
  auto at = [&](int j, int i) -> int {
    const int row = k + j;  // within the band when 0..k; above it when negative
    const bool smoothed = j < 0 || (j == 0 && i < 0);
    if (!smoothed || row < 0) return original(j, i);
    return original(j, i) + static_cast<std::int8_t>(b.out[static_cast<std::size_t>(x + i + kSkew * row) * kBandLanes + 4 * row + c]);
  };
  return static_cast<std::uint8_t>(gaussianExact(at, original(0, 0)) - original(0, 0));
}

// Adds each byte's change (two's complement; the sums stay within 0..255) to a word's bytes;
// alpha becomes 255.
inline std::uint32_t withChange(std::uint32_t word, std::uint32_t change) {
  return (((word & 0x7F7F7F7Fu) + (change & 0x7F7F7F7Fu)) ^ ((word ^ change) & 0x80808080u)) | 0xFF000000u;
}

// Puts a band's changes (each step's lanes in a row, `steps` a multiple of 8) into its rows,
// columns 2 .. w - 3. Eight steps of eight rows are turned into eight columns of each row at
// once, every row's eight words then added to the picture's.
KIT_CLONES
void applyChanges(PixelBuffer band, int w, int rows, const std::uint8_t* __restrict changes, int steps) {
  typedef std::uint32_t Words __attribute__((vector_size(32)));
  typedef std::uint8_t Bytes __attribute__((vector_size(32)));
  for (int s = 0; s < steps; s += 8)
    for (int half = 0; half < 2; ++half) {
      const int k0 = 8 * half;
      if (k0 >= rows) break;
      Words r0, r1, r2, r3, r4, r5, r6, r7;
      auto load = [&](Words& r, int i) __attribute__((always_inline)) {
        std::memcpy(&r, changes + (static_cast<std::size_t>(s + i) * kBandRows + k0) * 4, sizeof r);
      };
      load(r0, 0), load(r1, 1), load(r2, 2), load(r3, 3), load(r4, 4), load(r5, 5), load(r6, 6), load(r7, 7);
      transpose8x8(r0, r1, r2, r3, r4, r5, r6, r7);
      auto put = [&](int j, const Words& c) __attribute__((always_inline)) {
        const int k = k0 + j, x0 = s - kSkew * k;  // row k's columns x0 .. x0 + 7
        if (k >= rows) return;
        PixelBuffer row = band + static_cast<std::size_t>(k) * static_cast<std::size_t>(w);
        if (x0 >= 2 && x0 + 8 <= w - 2) {
          Bytes word;
          std::memcpy(&word, row + x0, sizeof word);
          const Words opaque = __builtin_bit_cast(Words, word + __builtin_bit_cast(Bytes, c)) | 0xFF000000u;
          std::memcpy(row + x0, &opaque, sizeof opaque);
        } else {
          for (int i = std::max(0, 2 - x0); i < 8 && x0 + i <= w - 3; ++i) row[x0 + i] = withChange(row[x0 + i], c[i]);
        }
      };
      put(0, r0), put(1, r1), put(2, r2), put(3, r3), put(4, r4), put(5, r5), put(6, r6), put(7, r7);
    }
}

}  // namespace

void gaussianSmooth(PixelBuffer buffer, int w, int h) {
  if (kitPixelCount(w, h) == 0 || w < 5 || h < 5) return;
  // The formula runs in place in row order, so each pixel sees its two left neighbours and the
  // two rows above already smoothed. The sums over the picture as it stands are taken for a band
  // of rows at once (vectorised, in whole numbers); the band then runs as a wavefront in 16-bit
  // integers carrying only the changes, falling back to the doubles only where their rounding
  // decides.
  const std::size_t width = static_cast<std::size_t>(w);
  const int lanes = 4 * w;
  const int steps = w + kSkew * (kBandRows - 1);
  const int padded = (steps + 7) / 8 * 8;  // whole blocks of eight steps for applyChanges
  // The first parts of d are made a stretch of steps at a time: little memory, still in the
  // cache when the band reads them.
  constexpr int kStretch = 128;
  constexpr std::size_t kRestStride = 4 * kStretch;
  std::unique_ptr<std::int16_t[]> rest(new (std::nothrow) std::int16_t[2 * kRestStride * kBandRows]);
  std::unique_ptr<std::uint8_t[]> out(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(padded) * kBandLanes]);
  std::unique_ptr<std::uint16_t[]> columns(new (std::nothrow) std::uint16_t[4 * (kRestStride + 16)]);
  if (!rest || !out || !columns) return;
  // The padding's changes are read (none lands on the picture) but never made.
  std::fill(out.get() + static_cast<std::size_t>(steps) * kBandLanes, out.get() + static_cast<std::size_t>(padded) * kBandLanes, 0);
  std::uint16_t* alpha = columns.get() + 3 * (kRestStride + 16);
  for (std::size_t i = 0; i < kRestStride + 16; ++i) alpha[i] = (i & 3) == 3 ? 0xFFFF : 0;
  auto bytes = [&](int y) { return reinterpret_cast<const std::uint8_t*>(buffer + static_cast<std::size_t>(y) * width); };
  static const std::uint16_t kLeftWeights[2] = {26, 7};
  for (int y0 = 2; y0 <= h - 3; y0 += kBandRows) {
    const int rows = std::min(kBandRows, h - 2 - y0);
    GaussianBandContext context{reinterpret_cast<const std::uint8_t*>(buffer), out.get(), w, y0};
    BandState upper{}, lower{};
    for (int t0 = 0; t0 < steps; t0 += kStretch) {
      const int t1 = std::min(steps, t0 + kStretch), span = (t1 - t0 + 7) / 8 * 8;
      for (int k = 0; k < kBandRows; ++k) {
        // Row k at step t is on column t - 3 k; off the picture, and in rows past the end, kept.
        std::int16_t* restRow = rest.get() + k * kRestStride;
        const int first = k < rows ? std::clamp(kSkew * k - t0, 0, t1 - t0) : t1 - t0;
        const int last = k < rows ? std::clamp(kSkew * k + w - t0, first, t1 - t0) : t1 - t0;
        std::fill(restRow, restRow + 4 * first, static_cast<std::int16_t>(kKeep));
        std::fill(restRow + 4 * last, restRow + 4 * span, static_cast<std::int16_t>(kKeep));
        if (first == last) continue;
        const int y = y0 + k, x0 = t0 + first - kSkew * k;
        gaussianRest(bytes(y - 2), bytes(y - 1), bytes(y), bytes(y + 1), bytes(y + 2), restRow + 4 * first, columns.get(), alpha, lanes,
                     4 * x0, 4 * (x0 + last - first));
      }
      std::int16_t* bySteps = rest.get() + kRestStride * kBandRows;
      stepsFromRows(rest.get(), kRestStride, span, bySteps);
      gaussianBand(bySteps, t0, t1, out.get(), upper, lower, gaussianExactAt, &context, kLeftWeights);
    }
    applyChanges(buffer + static_cast<std::size_t>(y0) * width, w, rows, out.get(), padded);
  }
}

void selectiveBoxBlur(PixelBuffer buffer, int w, int h, int radius, int threshold) {
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0 || radius < 0) return;
  static_assert(255LL * (2 * kKitMaxBlurRadius + 1) * (2 * kKitMaxBlurRadius + 1) < (1LL << 31));
  radius = std::min(radius, kKitMaxBlurRadius);
  // Row y is blurred and mixed in place once the sums have read it; the rows the sums still need
  // after that (at most 2r + 2 back, mirrored ones included) are kept as they were in a ring, so a
  // large picture costs a few rows of memory rather than a whole blurred copy. A picture no taller
  // than the ring keeps every row.
  const int kept = static_cast<int>(std::min<long long>(h, 2LL * radius + 2));
  const std::size_t width = static_cast<std::size_t>(w);
  const int lanes = 4 * w;
  std::unique_ptr<std::uint32_t[]> ring(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(kept) * width]);
  std::unique_ptr<std::uint32_t[]> blurred(new (std::nothrow) std::uint32_t[width]);
  std::unique_ptr<std::uint32_t[]> columns(new (std::nothrow) std::uint32_t[width * 4]());
  std::unique_ptr<std::uint32_t[]> sums(new (std::nothrow) std::uint32_t[width * 4]);
  if (!ring || !blurred || !columns || !sums) return;
  const int side = 2 * radius + 1;
  const int area = side * side;
  auto bytes = [](const std::uint32_t* row) { return reinterpret_cast<const std::uint8_t*>(row); };
  // Row j as it was before the pass, while row y is the next to be changed.
  auto original = [&](int j, int y) -> const std::uint32_t* {
    return j >= y ? buffer + static_cast<std::size_t>(j) * width : ring.get() + static_cast<std::size_t>(j % kept) * width;
  };
  // Column sums over rows -r..r of row 0, mirrored.
  for (int j = -radius; j <= radius; ++j)
    addColumns(columns.get(), bytes(buffer + static_cast<std::size_t>(mirror(j, h)) * width), lanes);
  // The mirrored neighbours of each column, worked out once.
  std::vector<int> addColumn(width), subColumn(width);
  for (int x = 0; x < w; ++x) {
    addColumn[x] = mirror(x + radius, w);
    subColumn[x] = mirror(x - radius - 1, w);
  }
  // A pixel's closeness depends only on its own input and blurred values, so each row's flags are
  // found first and the mix itself has no chain from pixel to pixel. Each flag row has a 1 before
  // its first pixel (the first column counts its missing left neighbour as close), and the first
  // row's "above" is all ones.
  std::vector<std::uint8_t> flags((width + 1) * 2, 1);
  std::uint8_t* above = flags.data() + 1;
  std::uint8_t* here = flags.data() + width + 2;
  for (int y = 0; y < h; ++y) {
    if (y > 0)
      slideColumns(columns.get(), bytes(original(mirror(y + radius, h), y)), bytes(original(mirror(y - radius - 1, h), y)),
                   lanes);
    slideWindow(columns.get(), sums.get(), w, radius, addColumn.data(), subColumn.data());
    PixelBuffer row = buffer + static_cast<std::size_t>(y) * width;
    std::copy(row, row + w, ring.get() + static_cast<std::size_t>(y % kept) * width);
    PixelBuffer out = threshold >= 256 ? row : blurred.get();
    divideSums(sums.get(), reinterpret_cast<std::uint8_t*>(out), lanes, area);
    makeOpaque(out, w);
    if (threshold >= 256) continue;
    closenessRow(row, out, w, threshold, here);
    mixRow(row, out, here, above, w);
    std::swap(above, here);
  }
}

void boxBlur(PixelBuffer buffer, int w, int h, int radius) { selectiveBoxBlur(buffer, w, h, radius, 256); }

void unsharpMix(PixelBuffer buffer, const std::uint32_t* blurred, int w, int h, double amount) {
  if (kitPixelCount(w, h) == 0 || !blurred || std::isnan(amount)) return;
  // From +-255 on, every channel unlike its blur is already 0 or 255, so a larger amount (an
  // infinite one too, whose product with a channel equal to its blur is no number) is taken as that.
  amount = std::clamp(amount, -255.0, 255.0);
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
  if (kitPixelCount(w, h) == 0 || !blurred || std::isnan(ratio)) return;
  // From +-13,439 on, every channel unlike its blur is at its end (red's curve too: 0 far up,
  // 255 far down; checked for every pair), so a larger ratio is taken as 2^14. Red's product,
  // up to 2^37 there, is worked in 64 bits.
  ratio = std::clamp(ratio, -16384.0, 16384.0);
  for (int y = 1; y <= h - 2; ++y)
    for (int x = 1; x <= w - 2; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const std::uint32_t p = buffer[i], b = blurred[i];
      int out[3];
      for (int c = 0; c < 3; ++c) {
        long long v = static_cast<int>(channel(p, c) + ratio * (channel(b, c) - channel(p, c)));
        if (c == 0) v = v * (101 - std::abs(v - 128) / 128) / 100;
        out[c] = static_cast<int>(std::clamp(v, 0LL, 255LL));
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
  if (!std::isfinite(angle)) return;  // no line to measure from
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

bool kitCoordinate(double v, int& out) {
  if (std::isnan(v)) return false;
  out = static_cast<int>(std::clamp(v, -double(kKitMaxCoordinate), double(kKitMaxCoordinate)));
  return true;
}

bool kitBlockRadius(double v, int& out) {
  if (!(std::abs(v) < kKitMaxBlockRadius + 1)) return false;
  out = static_cast<int>(v);
  return true;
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
