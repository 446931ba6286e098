// The playback's options, parsed from its argument vector ("sdl_app", "-cache", "5000", url).
// A bad option is an error value: the host process is never ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovd {

// An option the table does not know, handed on by name to the FFmpeg layer that knows it.
struct LayerOption {
  std::string name, value;
  bool append = false;  // a flags option: repeated values add up
};

struct PlayerOptions {
  static constexpr std::int64_t kDefaultMaxQueueBytes = 5242880;
  static constexpr std::int64_t kBicubic = 4;  // the scaler's default flags

  std::int64_t maxQueueBytes = kDefaultMaxQueueBytes;
  std::string input;        // "" when none was given
  std::string forcedFormat;
  bool audioDisabled = false, videoDisabled = false, noDisplay = false;
  int wantedAudio = -1, wantedVideo = -1, wantedSubtitle = -1;
  std::int64_t startTime = INT64_MIN;  // microseconds, "no value"
  std::int64_t duration = INT64_MIN;
  int seekByBytes = -1;
  bool stats = true;
  int bug = 1;
  bool fast = false, genpts = false;
  int decoderReorderPts = -1;
  int lowres = 0, idct = 0, errorConcealment = 3;
  int skipLoopFilter = 16, skipFrame = 0, skipIdct = 0;
  int syncType = 0;
  bool autoexit = false;
  int loop = 1;
  int framedrop = 1;
  int rdftspeed = 20;
  int showMode = -1;
  std::string audioCodec, videoCodec, subtitleCodec;
  // The catch-all's options for the demuxer, the decoders (names may carry a stream specifier
  // after ':') and the resampler; the scaler's come down to its flags.
  std::vector<LayerOption> formatOptions, codecOptions, resamplerOptions;
  std::int64_t scalerFlags = kBicubic;
};

struct OptionsResult {
  struct Line {
    int level;         // FFmpeg's log level
    std::string text;  // with its line break
  };
  bool ok = false;
  std::string error;  // the message of the first bad option
  std::vector<Line> log;  // what parsing has to say, warnings included, in order
  PlayerOptions options;
};

OptionsResult parsePlayerOptions(const std::vector<std::string>& argv);

// The kit's argument vector for a playback.
std::vector<std::string> playerArguments(int cacheKilobytes, const std::string& path);

}  // namespace ovd
