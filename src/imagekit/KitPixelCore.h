// The kit's curve, colour and single-picture effect routines. Each works in place on a
// PixelBuffer of w x h; a buffer of zero size is left alone. Nothing is kept between calls, so
// any routine may run on any thread, several at once.
#pragma once

#include <string>

#include "imagekit/PixelBuffer.h"

// Rows new R, G, B, A; columns the weights of R, G, B, A and a constant.
struct ColorMatrix {
  float m[4][5];
};
extern const ColorMatrix kitGreyMatrix;

// Curve files: master table first, then the channel's (R' = T1[T0[R]]).
void applyCurveFile(PixelBuffer buffer, int w, int h, const std::string& name);
// The channel's table first, then the master (R' = T0[T1[R]]).
void applyCurveFileChannelFirst(PixelBuffer buffer, int w, int h, const std::string& name);

void applyLookupTable(PixelBuffer buffer, int w, int h, const int table[256]);
void toneCurve(PixelBuffer buffer, int w, int h, double v);  // v in 0..100
void sigmoidCurve(PixelBuffer buffer, int w, int h, double v);
int levelsMap(double value, double lo, double gamma, double hi, double outLo, double outHi);
void crossProcess(PixelBuffer buffer, int w, int h);
void saturationBoost(PixelBuffer buffer, int w, int h);
void adjustSaturation(PixelBuffer buffer, int w, int h, float x);
void colorMatrix(PixelBuffer buffer, int w, int h, const ColorMatrix& matrix);
void selectiveColor(PixelBuffer buffer, int w, int h, const ColorMatrix& matrix, float r0, float g0, float b0,
                    float t1, float t2);
void rgbToKitYcc(PixelBuffer buffer, int w, int h);
void kitYccToRgb(PixelBuffer buffer, int w, int h);
void sketchLuma(PixelBuffer buffer, int w, int h);
void twoToneThreshold(PixelBuffer buffer, int w, int h);
// The streak lengths come from a generator of the pass's own, started from `seed`, so presets
// running at once neither share nor disturb one sequence.
void emissionStreaks(PixelBuffer buffer, int w, int h, unsigned seed);
