// The playback's options, parsed from its argument vector ("sdl_app", "-cache", "5000", url).
// A bad option is an error value: the host process is never ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovd {

struct PlayerOptions {
  static constexpr std::int64_t kDefaultMaxQueueBytes = 5242880;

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
};

struct OptionsResult {
  bool ok = false;
  std::string error;  // the message of the first bad option
  PlayerOptions options;
};

OptionsResult parsePlayerOptions(const std::vector<std::string>& argv);

// The kit's argument vector for a playback.
std::vector<std::string> playerArguments(int cacheKilobytes, const std::string& path);

}  // namespace ovd
