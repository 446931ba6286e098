// pf::Color: a colour with straight (not premultiplied) alpha, stored as 0xAARRGGBB.
// A value: any thread.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pf {

// Channels are packed eight bits each, alpha highest; red, green and blue are never premultiplied,
// so changing alpha leaves them as they are.
struct Color {
  std::uint32_t argb = 0;  // 0 is fully transparent black

  constexpr Color() = default;
  constexpr explicit Color(std::uint32_t aarrggbb) : argb(aarrggbb) {}

  // Components 0..1, clamped.
  static constexpr Color fromRGBA(double r, double g, double b, double a = 1.0) {
    // Each component goes through byte, so fromRGBA(1, 0.5, 0) gives 0xFF, 0x80 (0.5 * 255 + 0.5 =
    // 128) and 0x00, with alpha 0xFF: 0xFFFF8000.
    return Color((byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b));
  }
  static constexpr Color fromWhite(double w, double a = 1.0) { return fromRGBA(w, w, w, a); }
  static constexpr Color clear() { return Color(0x00000000u); }
  static constexpr Color black() { return Color(0xFF000000u); }
  static constexpr Color white() { return Color(0xFFFFFFFFu); }
  static constexpr Color red() { return Color(0xFFFF0000u); }
  static constexpr Color green() { return Color(0xFF00FF00u); }
  static constexpr Color blue() { return Color(0xFF0000FFu); }

  // Each accessor shifts its byte down, and the cast to uint8_t drops the higher bits.
  constexpr std::uint8_t alpha8() const { return static_cast<std::uint8_t>(argb >> 24); }
  constexpr std::uint8_t red8() const { return static_cast<std::uint8_t>(argb >> 16); }
  constexpr std::uint8_t green8() const { return static_cast<std::uint8_t>(argb >> 8); }
  constexpr std::uint8_t blue8() const { return static_cast<std::uint8_t>(argb); }
  // Components 0..1.
  constexpr double r() const { return red8() / 255.0; }
  constexpr double g() const { return green8() / 255.0; }
  constexpr double b() const { return blue8() / 255.0; }
  constexpr double a() const { return alpha8() / 255.0; }

  // Masks out the old alpha byte and ORs in the new one; red, green and blue stay unchanged.
  constexpr Color withAlpha(double a) const { return Color((argb & 0x00FFFFFFu) | (byte(a) << 24)); }
  constexpr bool isOpaque() const { return alpha8() == 0xFF; }

  friend constexpr bool operator==(Color, Color) = default;

 private:
  // Clamps to 0..1, then rounds half up onto 0..255: -0.2 gives 0, 1.7 gives 255 and 0.5 gives
  // 128.
  static constexpr std::uint32_t byte(double v) {
    double c = std::clamp(v, 0.0, 1.0);
    return static_cast<std::uint32_t>(c * 255.0 + 0.5);
  }
};

}  // namespace pf
