// Colours from 0xAARRGGBB integers (the `Hex` extension of the colour type). Any thread.
#pragma once

#include <cstdint>

#include "platform/gfx/color.h"

namespace Hex {

// Red from bits 16-23, green 8-15, blue 0-7, alpha 24-31: 0x00666666 is fully transparent.
constexpr pf::Color colorWithHex(std::uint32_t aarrggbb) { return pf::Color(aarrggbb); }

}  // namespace Hex
