// The display surface and the audio visualisations a playback draws into it when its show mode
// asks for them: the waves of the samples being heard, or their spectrum, one column per
// refresh moving right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "player/ZeroedBuffer.h"

struct AVTXContext;

namespace ovd {

// The show modes of a playback.
enum ShowMode : int { kShowNone = -1, kShowVideo = 0, kShowWaves = 1, kShowRdft = 2 };

// 32-bit pixels 0x00RRGGBB, top row first; black (all zero) when made.
struct DisplaySurface {
  int width = 0, height = 0;
  ZeroedBuffer<std::uint32_t> pixels;

  void resize(int w, int h);
  // Fills the rectangle; what lies outside the surface is left out.
  void fill(int x, int y, int w, int h, std::uint32_t color);
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

class AudioDisplay {
 public:
  static constexpr int kSampleArraySize = 65536;

  AudioDisplay();
  ~AudioDisplay();
  AudioDisplay(const AudioDisplay&) = delete;
  AudioDisplay& operator=(const AudioDisplay&) = delete;

  // Newly decoded interleaved 16-bit samples, from the audio output.
  void addSamples(const std::int16_t* samples, int count);

  // Draws the waves or the spectrum of `channels` interleaved channels. `delayFrames` is how
  // many sample frames the newest sample lies ahead of what is heard now. While paused the
  // window of the last draw is drawn again and the spectrum's column stays where it is.
  void draw(DisplaySurface& surface, int mode, int channels, int delayFrames, bool paused);

 private:
  using TxFn = void (*)(AVTXContext*, void*, void*, std::ptrdiff_t);

  void drawWaves(DisplaySurface& s, const std::int16_t* a, int start, int channels);
  void drawSpectrum(DisplaySurface& s, const std::int16_t* a, int start,
                    int channels, int bits, bool paused);

  std::mutex mu_;  // the sample array and its index: the audio output writes them
  ZeroedBuffer<std::int16_t> samples_;
  int index_ = 0;

  // The drawing side's own: only the refresh step draws.
  ZeroedBuffer<std::int16_t> copy_;
  int lastStart_ = 0;
  int column_ = 0;
  AVTXContext* tx_ = nullptr;
  TxFn txFn_ = nullptr;
  int txBits_ = 0;
  std::vector<float> txIn_, txOut_;
};

}  // namespace ovd
