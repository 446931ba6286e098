// The kit's blend modes: each blends a layer into a base buffer in place, pixel by pixel at the
// same index unless said. Both are w x h PixelBuffers (premultiplied); the result keeps the base
// alpha. A null layer or a zero size leaves the base alone.
//
// Modes that divide by an alpha leave a base pixel unchanged under a layer pixel of alpha 0 and
// keep a base pixel of alpha 0 at 0, where their formulas would divide by zero.
#pragma once

#include "imagekit/PixelBuffer.h"

void blendDarken(PixelBuffer base, const std::uint32_t* layer, int w, int h);
void blendLighten(PixelBuffer base, const std::uint32_t* layer, int w, int h);
void blendMultiply(PixelBuffer base, const std::uint32_t* layer, int w, int h);
void blendColorBurn(PixelBuffer base, const std::uint32_t* layer, int w, int h, float op);
void blendLinearBurn(PixelBuffer base, const std::uint32_t* layer, int w, int h, float op);
void blendScreen(PixelBuffer base, const std::uint32_t* layer, int w, int h);
// The layer is lw x lh; base pixels beyond it take its last column or row.
void blendScreenClamped(PixelBuffer base, const std::uint32_t* layer, int w, int h, int lw, int lh);
// The layer is w x lh, repeated downward.
void blendScreenRepeat(PixelBuffer base, const std::uint32_t* layer, int w, int h, int lh);
void blendOverlay(PixelBuffer base, const std::uint32_t* layer, int w, int h);
void blendOverlayOpacity(PixelBuffer base, const std::uint32_t* layer, int w, int h, float op);
void blendSoftLight(PixelBuffer base, const std::uint32_t* layer, int w, int h);
void blendSoftLightOpacity(PixelBuffer base, const std::uint32_t* layer, int w, int h, float op);
void blendNormal(PixelBuffer base, const std::uint32_t* layer, int w, int h);
void blendAddDimmed(PixelBuffer base, const std::uint32_t* layer, int w, int h);
