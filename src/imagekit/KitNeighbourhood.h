// The kit's routines that look at more than one pixel: smoothing and sharpening, the masks that
// mix a blurred copy back in, and the block warps behind eye enlarging and slimming. Each works
// in place on a w x h PixelBuffer; `blurred` is a second buffer of the same size. A zero size
// leaves everything alone; no routine reads or writes outside its buffers.
#pragma once

#include <cstdint>

#include "imagekit/PixelBuffer.h"

// The 5 x 5 Gaussian (1 4 7 4 1 / 4 16 26 16 4 / 7 26 41 26 7 / ..., over 273), in place in row
// order, skipping channels it would move by more than 10; the outer two rows and columns stay.
void gaussianSmooth(PixelBuffer buffer, int w, int h);
// The largest blur radius: the window sums, up to 255 (2r + 1)^2, must stay below 2^31.
constexpr int kKitMaxBlurRadius = 1450;
// A (2 radius + 1)^2 box blur mixed back by closeness to it (threshold 256 or more: the blur).
// A larger radius blurs as kKitMaxBlurRadius does.
void selectiveBoxBlur(PixelBuffer buffer, int w, int h, int radius, int threshold);
void boxBlur(PixelBuffer buffer, int w, int h, int radius);
// A NaN amount or ratio leaves the buffer alone; past where every result is at its end (0 or
// 255), a larger one (infinity too) gives those ends.
void unsharpMix(PixelBuffer buffer, const std::uint32_t* blurred, int w, int h, double amount);
void skinMix(PixelBuffer buffer, const std::uint32_t* blurred, int w, int h, double ratio);
void radialMix(PixelBuffer buffer, const std::uint32_t* blurred, int w, int h, int cx, int cy, int inner, int outer);
void bandMix(PixelBuffer buffer, const std::uint32_t* blurred, int w, int h, int cx, int cy, int inner, int outer,
             float angle);
void smoothCircle(PixelBuffer buffer, int w, int h, int cx, int cy, int r);
// The integer means of R, G, B over the 7 x 7 square around (x, y) (limited to the buffer), alpha 255.
std::uint32_t mean7x7(const std::uint32_t* buffer, int w, int h, int x, int y);

// A caller's coordinate (a touch, a centre, a distance) truncated toward zero and limited to
// +-kKitMaxCoordinate: far outside any picture, with room left to add a block's size. False for
// NaN, which names no place.
constexpr int kKitMaxCoordinate = 1 << 28;
bool kitCoordinate(double v, int& out);
// A block's radius worked out from a float (a length over an effect's scale), truncated toward
// zero; false for NaN and past +-kKitMaxBlockRadius, whose 2R square is already the largest
// picture the kit takes.
constexpr int kKitMaxBlockRadius = 5000;
bool kitBlockRadius(double v, int& out);

// Warps of a square block (w = h = 2R, centre (R, R)); pixels on and outside the circle of
// radius R are left alone.
void magnifyWarp(PixelBuffer block, int w, int h, int R, double strength);
void pushWarp(PixelBuffer block, int w, int h, double cx, double cy, double ex, double ey, int R, double strength);
// trunc((tl (1 - fy) + bl fy) (1 - fx) + (tr (1 - fy) + br fy) fx) for one channel.
int bilinearSample(int tl, int tr, int bl, int br, double fx, double fy);

// The rectangle (x0, y0, bw, bh) of a buffer into a bw x bh block (0 outside the buffer), and
// back (pixels outside the buffer skipped).
void copyBlock(const std::uint32_t* buffer, int w, int h, int x0, int y0, int bw, int bh, PixelBuffer block);
void pasteBlock(PixelBuffer buffer, int w, int h, int x0, int y0, int bw, int bh, const std::uint32_t* block);
