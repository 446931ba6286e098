#include "player/AudioDisplay.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/tx.h>
}

namespace ovd {

namespace {

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlue = 0x0000FF;
// How far back the waves look for a rising edge to start at, in samples.
constexpr int kEdgeSearch = 1000;

int wrapIndex(int a, int b) { return a < 0 ? a % b + b : a % b; }

std::uint32_t rgb(int r, int g, int b) {
  return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
         static_cast<std::uint32_t>(b);
}

}  // namespace

void DisplaySurface::resize(int w, int h) {
  width = std::max(w, 0);
  height = std::max(h, 0);
  // Black is all zero: a surface that only ever shows pictures never touches its pixels.
  static_assert(kBlack == 0);
  if (!pixels.reset(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))) width = height = 0;
}

void DisplaySurface::fill(int x, int y, int w, int h, std::uint32_t color) {
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + w, width), y1 = std::min(y + h, height);
  for (int row = y0; row < y1; ++row) {
    std::uint32_t* line = pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    std::fill(line + x0, line + std::max(x0, x1), color);
  }
}

// The sample arrays come untouched: a playback that never shows its sound touches only the pages
// the audio output writes.
AudioDisplay::AudioDisplay() {
  if (!samples_.reset(kSampleArraySize) || !copy_.reset(kSampleArraySize)) throw std::bad_alloc();
}

AudioDisplay::~AudioDisplay() { av_tx_uninit(&tx_); }

void AudioDisplay::addSamples(const std::int16_t* samples, int count) {
  std::lock_guard lock(mu_);
  while (count > 0) {
    int n = std::min(kSampleArraySize - index_, count);
    std::memcpy(samples_.data() + index_, samples, static_cast<std::size_t>(n) * sizeof(std::int16_t));
    samples += n;
    count -= n;
    index_ += n;
    if (index_ >= kSampleArraySize) index_ = 0;
  }
}

void AudioDisplay::draw(DisplaySurface& s, int mode, int channels, int delayFrames, bool paused) {
  if (channels <= 0 || s.width <= 0 || s.height <= 0) return;
  int bits = 1;
  while ((1 << bits) < 2 * s.height) ++bits;
  int freqs = 1 << (bits - 1);
  int index;
  {
    // A copy of the whole array costs less than holding the audio output up while drawing.
    std::lock_guard lock(mu_);
    copy_.copyFrom(samples_);
    index = index_;
  }
  int start = lastStart_;
  if (!paused) {
    // Centred on the samples being heard: the device's backlog behind the newest sample, and
    // twice the window so the whole window has been written.
    int used = mode == kShowWaves ? s.width : 2 * freqs;
    long long delay = static_cast<long long>(delayFrames) + 2LL * used;
    delay = std::clamp<long long>(delay, used, kSampleArraySize);
    start = wrapIndex(index - static_cast<int>(delay) * channels, kSampleArraySize);
    if (mode == kShowWaves) {
      // Start at the strongest rising edge shortly before, so a steady tone stands still.
      int best = INT_MIN;
      int x = start;
      for (int i = 0; i < kEdgeSearch; i += channels) {
        int idx = (kSampleArraySize + x - i) % kSampleArraySize;
        int a = copy_[idx];
        int b = copy_[(idx + 4 * channels) % kSampleArraySize];
        int c = copy_[(idx + 5 * channels) % kSampleArraySize];
        int d = copy_[(idx + 9 * channels) % kSampleArraySize];
        int score = a - d;
        if (best < score && (b ^ c) < 0) {
          best = score;
          start = idx;
        }
      }
    }
    lastStart_ = start;
  }
  if (mode == kShowWaves) drawWaves(s, copy_.data(), start, channels);
  else drawSpectrum(s, copy_.data(), start, channels, bits, paused);
}

void AudioDisplay::drawWaves(DisplaySurface& s, const std::int16_t* a, int start,
                             int channels) {
  s.fill(0, 0, s.width, s.height, kBlack);
  int h = s.height / channels;  // each channel's band
  int h2 = h * 9 / 20;          // half the graph's height
  for (int ch = 0; ch < channels; ++ch) {
    int i = start + ch;
    int centre = ch * h + h / 2;
    for (int x = 0; x < s.width; ++x) {
      int y = (a[static_cast<std::size_t>(i)] * h2) >> 15;
      int top = centre;
      if (y < 0) {
        y = -y;
        top = centre - y;
      }
      s.fill(x, top, 1, y + 1, kWhite);
      i += channels;
      if (i >= kSampleArraySize) i -= kSampleArraySize;
    }
  }
  for (int ch = 1; ch < channels; ++ch) s.fill(0, ch * h, s.width, 1, kBlue);
}

void AudioDisplay::drawSpectrum(DisplaySurface& s, const std::int16_t* a, int start,
                                int channels, int bits, bool paused) {
  int shown = std::min(channels, 2);
  int freqs = 1 << (bits - 1);
  int size = 2 * freqs;
  if (bits != txBits_) {
    av_tx_uninit(&tx_);
    txFn_ = nullptr;
    float scale = 1.0f;
    av_tx_fn fn = nullptr;
    if (av_tx_init(&tx_, &fn, AV_TX_FLOAT_RDFT, 0, size, &scale, AV_TX_UNALIGNED) < 0) {
      tx_ = nullptr;
      txBits_ = 0;
      return;
    }
    txFn_ = fn;
    txBits_ = bits;
    txIn_.assign(static_cast<std::size_t>(size), 0.0f);
    txOut_.assign(static_cast<std::size_t>(4 * (freqs + 1)), 0.0f);  // two channels' bins
  }
  if (!txFn_) return;
  for (int ch = 0; ch < shown; ++ch) {
    int i = start + ch;
    for (int x = 0; x < size; ++x) {
      double w = (x - freqs) * (1.0 / freqs);  // a parabolic window over the transform
      txIn_[static_cast<std::size_t>(x)] = static_cast<float>(a[static_cast<std::size_t>(i)] * (1.0 - w * w));
      i += channels;
      if (i >= kSampleArraySize) i -= kSampleArraySize;
    }
    txFn_(tx_, txOut_.data() + static_cast<std::size_t>(2 * (freqs + 1) * ch), txIn_.data(),
          sizeof(float));
  }
  const float* first = txOut_.data();
  const float* second = shown == 2 ? txOut_.data() + 2 * (freqs + 1) : first;
  double w = 1 / std::sqrt(static_cast<double>(freqs));
  for (int y = 0; y < s.height; ++y) {
    auto level = [&](const float* bins) {
      double re = bins[2 * y], im = bins[2 * y + 1];
      return std::min(static_cast<int>(std::sqrt(w * std::sqrt(re * re + im * im))), 255);
    };
    int l = level(first), r = level(second);
    // Bin y lands on row height - y: the constant bin falls just below the surface.
    s.fill(column_, s.height - y, 1, 1, rgb(l, r, (l + r) / 2));
  }
  if (!paused) ++column_;
  if (column_ >= s.width) column_ = 0;
}

}  // namespace ovd
