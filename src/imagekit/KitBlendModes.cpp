// Blend modes. Each has one per-channel function that is the formula itself; it serves every
// pixel that the fast paths do not. Runs of pixels whose layer (and, where it is unpremultiplied,
// base) is opaque go through a 256 x 256 table built per pass from that same function, or
// through a loop of plain integer lanes that the compiler vectorises: the same bits, sooner.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "imagekit/KitBlendModes.h"
#include "imagekit/KitClones.h"

// Byte 3 of each word is its alpha only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::size_t kChunk = 256;

inline int truncClamp(double v) { return v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<int>(v)); }
inline int truncClampF(float v) { return v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<int>(v)); }

bool allOpaque(const std::uint32_t* p, std::size_t n) {
  std::uint32_t all = 0xFF000000u;
  for (std::size_t i = 0; i < n; ++i) all &= p[i];
  return (all & 0xFF000000u) == 0xFF000000u;
}

// Every pixel through f(c, a, lc, la) for R, G and B; the base alpha is kept.
template <typename F>
inline void perPixel(std::uint32_t* base, const std::uint32_t* layer, std::size_t n, F f) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t b = base[i], l = layer[i];
    const int a = kitA(b), la = kitA(l);
    base[i] = kitWord(a, f(kitR(b), a, kitR(l), la), f(kitG(b), a, kitG(l), la), f(kitB(b), a, kitB(l), la));
  }
}

// The same with f(c, lc) on 32-bit lanes, for the vectoriser.
template <typename F>
inline void lanes(std::uint32_t* base, const std::uint32_t* layer, std::size_t n, F f) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t b = base[i], l = layer[i];
    base[i] = (b & 0xFF000000u) | f((b >> 16) & 0xFFu, (l >> 16) & 0xFFu) << 16 |
              f((b >> 8) & 0xFFu, (l >> 8) & 0xFFu) << 8 | f(b & 0xFFu, l & 0xFFu);
  }
}

// table[lc * 256 + c] = f(c, 255, lc, 255).
using OpaqueTable = std::unique_ptr<std::uint8_t[]>;
template <typename F>
OpaqueTable opaqueTable(F f) {
  OpaqueTable t(new (std::nothrow) std::uint8_t[256 * 256]);
  if (!t) return nullptr;
  for (int lc = 0; lc < 256; ++lc)
    for (int c = 0; c < 256; ++c) t[lc * 256 + c] = static_cast<std::uint8_t>(f(c, 255, lc, 255));
  return t;
}

void throughTable(std::uint32_t* base, const std::uint32_t* layer, std::size_t n, const std::uint8_t* t) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t b = base[i], l = layer[i];
    base[i] = (b & 0xFF000000u) | static_cast<std::uint32_t>(t[((l >> 8) & 0xFF00u) | ((b >> 16) & 0xFFu)]) << 16 |
              static_cast<std::uint32_t>(t[(l & 0xFF00u) | ((b >> 8) & 0xFFu)]) << 8 |
              t[((l << 8) & 0xFF00u) | (b & 0xFFu)];
  }
}

// Runs the table over chunks whose layer (and base, when `baseToo`) is opaque, f elsewhere.
// Without memory for the table every pixel takes f: slower, same result.
template <typename F>
void tabled(std::uint32_t* base, const std::uint32_t* layer, std::size_t n, bool baseToo, F f) {
  OpaqueTable t = opaqueTable(f);
  for (std::size_t s = 0; s < n; s += kChunk) {
    const std::size_t m = std::min(kChunk, n - s);
    if (t && allOpaque(layer + s, m) && (!baseToo || allOpaque(base + s, m)))
      throughTable(base + s, layer + s, m, t.get());
    else
      perPixel(base + s, layer + s, m, f);
  }
}

// Runs `fast` (lanes) over chunks whose layer is opaque, f elsewhere.
template <typename Fast, typename F>
inline void laned(std::uint32_t* base, const std::uint32_t* layer, std::size_t n, Fast fast, F f) {
  for (std::size_t s = 0; s < n; s += kChunk) {
    const std::size_t m = std::min(kChunk, n - s);
    if (allOpaque(layer + s, m))
      lanes(base + s, layer + s, m, fast);
    else
      perPixel(base + s, layer + s, m, f);
  }
}

// --- The formulas, one channel at a time (c, a: base; lc, la: layer) ---

int darken(int c, int, int lc, int la) {
  if (la == 0) return c;
  const double k = la / 255.0;
  const int u = static_cast<int>(lc / k);
  return c < u ? c : truncClamp(u * k + c * (1 - k));
}

int multiply(int c, int, int lc, int la) {
  if (la == 0) return c;
  const int m = lc * c / la;
  const double k = la / 255.0;
  return truncClamp(m * k + c * (1 - k));
}

int screen(int c, int lc) { return 255 - (255 - lc) * (255 - c) / 255; }

int overlay(int c, int, int lc, int la) {
  const int o = c < 128 ? 2 * lc * c / 255 : 255 - 2 * (255 - lc) * (255 - c) / 255;
  const double k = la / 255.0;
  return truncClamp(o * k + c * (1 - k));
}

// The unpremultiplied modes: v = clamp(trunc(C + (la (x - C) / 255) op)), result a v / 255.
template <typename X>
int unpremultiplied(int c, int a, int lc, int la, float op, X x) {
  if (a == 0) return 0;
  if (la == 0) return c;
  const int C = c * 255 / a, LC = lc * 255 / la;
  const int v = truncClampF(C + static_cast<float>(la * (x(C, LC) - C) / 255) * op);
  return a * v / 255;
}

int burnOf(int C, int LC) { return LC > 0 ? std::max(0, 255 - (255 - C) * 255 / LC) : 0; }
int overlayOf(int C, int LC) { return C < 128 ? 2 * LC * C / 255 : 255 - 2 * (255 - LC) * (255 - C) / 255; }

const std::array<double, 256>& sqrtOfFraction() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = std::sqrt(c / 255.0);
    return t;
  }();
  return table;
}

// trunc(255 t) of the soft-light curve for s and d = c / 255.
int softLightT(double s, int c) {
  const double d = c / 255.0;
  const double t = s > 0.5 ? (2 * s - 1) * (sqrtOfFraction()[c] - d) + d : (2 * s - 1) * (d - d * d) + d;
  return static_cast<int>(255 * t);
}

int softLight(int c, int, int lc, int la) {
  if (la == 0) return c;
  const int T = softLightT(static_cast<double>(lc) / la, c);
  const double k = la / 255.0;
  return truncClamp(T * k + c * (1 - k));
}

int normal(int c, int, int lc, int la) {
  if (la == 0) return std::min(255, c + lc);
  if (la == 255) return lc;
  return truncClamp(c * (1 - la / 255.0) + lc);
}

}  // namespace

// Under an opaque layer pixel darken is the smaller stored value, and the alpha byte keeps the
// base's (the smaller of it and 255): a byte-wise minimum, sixteen pixels at a time, wherever
// all sixteen layer pixels are opaque.
KIT_CLONES_WIDE
void blendDarken(PixelBuffer base, const std::uint32_t* layer, int w, int h) {
  if (!base || !layer) return;
  typedef std::uint8_t Bytes __attribute__((vector_size(64)));
  typedef std::uint64_t Quads __attribute__((vector_size(64)));
  const std::size_t n = kitPixelCount(w, h);
  const std::size_t whole = n / 16 * 16;
  Bytes notAlpha;
  for (int k = 0; k < 64; ++k) notAlpha[k] = (k & 3) == 3 ? 0 : 0xFF;
  for (std::size_t i = 0; i < whole; i += 16) {
    Bytes b, l;
    std::memcpy(&b, base + i, sizeof b);
    std::memcpy(&l, layer + i, sizeof l);
    Quads opaque;
    const Bytes marks = l | notAlpha;  // all ones where every layer alpha is 255
    std::memcpy(&opaque, &marks, sizeof opaque);
    if ((opaque[0] & opaque[1] & opaque[2] & opaque[3] & opaque[4] & opaque[5] & opaque[6] & opaque[7]) ==
        ~std::uint64_t{0}) {
      const Bytes smaller = l < b ? l : b;
      std::memcpy(base + i, &smaller, sizeof smaller);
    } else {
      perPixel(base + i, layer + i, 16, darken);
    }
  }
  perPixel(base + whole, layer + whole, n - whole, darken);
}

// The larger stored value, byte by byte; the alpha byte is put back from the base.
KIT_CLONES
void blendLighten(PixelBuffer base, const std::uint32_t* layer, int w, int h) {
  if (!base || !layer) return;
  typedef std::uint8_t Bytes __attribute__((vector_size(32)));
  const std::size_t n = kitPixelCount(w, h);
  const std::size_t whole = n / 8 * 8;
  Bytes alpha = {};
  for (int k = 3; k < 32; k += 4) alpha[k] = 0xFF;
  for (std::size_t i = 0; i < whole; i += 8) {
    Bytes b, l;
    std::memcpy(&b, base + i, sizeof b);
    std::memcpy(&l, layer + i, sizeof l);
    const Bytes larger = b > l ? b : l;
    const Bytes out = (larger & ~alpha) | (b & alpha);
    std::memcpy(base + i, &out, sizeof out);
  }
  lanes(base + whole, layer + whole, n - whole, [](std::uint32_t c, std::uint32_t lc) { return std::max(c, lc); });
}

KIT_CLONES
void blendMultiply(PixelBuffer base, const std::uint32_t* layer, int w, int h) {
  if (!base || !layer) return;
  laned(base, layer, kitPixelCount(w, h), [](std::uint32_t c, std::uint32_t lc) { return lc * c / 255u; }, multiply);
}

void blendColorBurn(PixelBuffer base, const std::uint32_t* layer, int w, int h, float op) {
  if (!base || !layer) return;
  tabled(base, layer, kitPixelCount(w, h), true,
         [op](int c, int a, int lc, int la) { return unpremultiplied(c, a, lc, la, op, burnOf); });
}

void blendLinearBurn(PixelBuffer base, const std::uint32_t* layer, int w, int h, float op) {
  if (!base || !layer) return;
  tabled(base, layer, kitPixelCount(w, h), false,
         [op](int c, int, int lc, int la) { return truncClampF(c + lc * op - la * op); });
}

KIT_CLONES
void blendScreen(PixelBuffer base, const std::uint32_t* layer, int w, int h) {
  if (!base || !layer) return;
  lanes(base, layer, kitPixelCount(w, h), [](std::uint32_t c, std::uint32_t lc) { return 255u - (255u - lc) * (255u - c) / 255u; });
}

void blendScreenClamped(PixelBuffer base, const std::uint32_t* layer, int w, int h, int lw, int lh) {
  if (!base || !layer || kitPixelCount(w, h) == 0 || kitPixelCount(lw, lh) == 0) return;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = layer + static_cast<std::size_t>(std::min(y, lh - 1)) * lw;
    std::uint32_t* out = base + static_cast<std::size_t>(y) * w;
    const int inside = std::min(w, lw);
    blendScreen(out, row, inside, 1);
    const std::uint32_t last = row[lw - 1];
    for (int x = inside; x < w; ++x) {
      const std::uint32_t b = out[x];
      out[x] = kitWord(kitA(b), screen(kitR(b), kitR(last)), screen(kitG(b), kitG(last)), screen(kitB(b), kitB(last)));
    }
  }
}

void blendScreenRepeat(PixelBuffer base, const std::uint32_t* layer, int w, int h, int lh) {
  if (!base || !layer || kitPixelCount(w, h) == 0 || kitPixelCount(w, lh) == 0) return;
  // Band by band of lh rows: the layer's index is the base index mod w x lh.
  for (int y = 0; y < h; y += lh) blendScreen(base + static_cast<std::size_t>(y) * w, layer, w, std::min(lh, h - y));
}

KIT_CLONES
void blendOverlay(PixelBuffer base, const std::uint32_t* layer, int w, int h) {
  if (!base || !layer) return;
  laned(base, layer, kitPixelCount(w, h),
        [](std::uint32_t c, std::uint32_t lc) {
          return c < 128 ? 2u * lc * c / 255u : 255u - 2u * (255u - lc) * (255u - c) / 255u;
        },
        overlay);
}

void blendOverlayOpacity(PixelBuffer base, const std::uint32_t* layer, int w, int h, float op) {
  if (!base || !layer) return;
  tabled(base, layer, kitPixelCount(w, h), true,
         [op](int c, int a, int lc, int la) { return unpremultiplied(c, a, lc, la, op, overlayOf); });
}

void blendSoftLight(PixelBuffer base, const std::uint32_t* layer, int w, int h) {
  if (!base || !layer) return;
  tabled(base, layer, kitPixelCount(w, h), false, softLight);
}

void blendSoftLightOpacity(PixelBuffer base, const std::uint32_t* layer, int w, int h, float op) {
  if (!base || !layer) return;
  // s comes from the stored layer value and k is the opacity, so no alpha takes part: every
  // pixel goes through the table.
  auto f = [op](int c, int, int lc, int) { return truncClampF(softLightT(lc / 255.0, c) * op + c * (1 - op)); };
  OpaqueTable t = opaqueTable(f);
  const std::size_t n = kitPixelCount(w, h);
  if (t)
    throughTable(base, layer, n, t.get());
  else
    perPixel(base, layer, n, f);
}

KIT_CLONES
void blendNormal(PixelBuffer base, const std::uint32_t* layer, int w, int h) {
  if (!base || !layer) return;
  const std::size_t n = kitPixelCount(w, h);
  for (std::size_t s = 0; s < n; s += kChunk) {
    const std::size_t m = std::min(kChunk, n - s);
    std::uint32_t any = 0, all = 0xFF000000u;
    for (std::size_t i = s; i < s + m; ++i) {
      any |= layer[i];
      all &= layer[i];
    }
    if (any == 0) continue;  // a clear run of the cover: the base shows through unchanged
    if ((all & 0xFF000000u) == 0xFF000000u) {
      for (std::size_t i = s; i < s + m; ++i) base[i] = (base[i] & 0xFF000000u) | (layer[i] & 0x00FFFFFFu);
      continue;
    }
    perPixel(base + s, layer + s, m, normal);
  }
}

void blendAddDimmed(PixelBuffer base, const std::uint32_t* layer, int w, int h) {
  if (!base || !layer) return;
  // trunc(c x 0.85) in single precision, once per value.
  std::uint32_t dim[256];
  for (int c = 0; c < 256; ++c) dim[c] = static_cast<std::uint32_t>(c * 0.85f);
  const std::size_t n = kitPixelCount(w, h);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t b = base[i], l = layer[i];
    auto add = [&](int shift) { return std::min(255u, ((l >> shift) & 0xFFu) + dim[(b >> shift) & 0xFFu]) << shift; };
    base[i] = (b & 0xFF000000u) | add(16) | add(8) | add(0);
  }
}
