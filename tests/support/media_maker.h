// Short media clips for the player's tests, made at test time with Debian's ffmpeg command from
// its own generators (a solid colour or a test pattern, and a tone): nothing is downloaded.
#pragma once

#include <string>

namespace kltest {

struct ClipRecipe {
  std::string container = "mp4";  // "mp4", "mpegts", "flv", "ipod" (m4a), "hls" (VOD playlist), "matroska"
  double seconds = 2;
  int width = 160, height = 120;   // video size
  bool video = true;
  bool audio = true;
  std::string color = "red";       // the picture: a solid colour, or "testsrc" or "smptebars" for a pattern
  int fps = 25;
  std::string videoCodec = "libx264";  // "ffv1" for odd sizes
  // libx264's preset: "ultrafast" makes no B-frames and no deblocking; "medium" makes both, as a
  // real camera or service would.
  std::string x264Preset = "ultrafast";
  int bFrames = 0;                 // libx264: B-frames between references (decoding order differs)
  int sampleRate = 44100;
  double toneHz = 440;             // the sound: a sine at this frequency
  double secondToneHz = 0;         // above 0: a second sound stream, a sine at this frequency
  double hlsSegment = 1;           // seconds per segment, "hls" only
  // A bitmap subtitle stream ("matroska" only): an opaque white box shown from `from` to `to`
  // seconds.
  struct SubtitleBox {
    double from = 0, to = 0;
    int x = 0, y = 0, w = 0, h = 0;
  };
  bool subtitle = false;
  SubtitleBox box;
  // The timestamps of the second half run 5 s behind those of the first ("mpegts" only).
  bool jumpBack5s = false;
  // Above 0 ("mpegts" only): the second half carries one more sound stream, a sine at this
  // frequency. The halves are joined byte by byte, so the stream appears in the middle of the
  // reading; they stay beside the clip as `name`.0.ts and `name`.1.ts.
  double addedToneHz = 0;
};

// Writes the clip as `dir`/`name` (for "hls", `name` is the playlist next to its segments).
// Returns the path, or "" with `error` set.
std::string makeMedia(const ClipRecipe& recipe, const std::string& dir, const std::string& name,
                      std::string* error = nullptr);

// The EXTINF and segment lines of a playlist, segment names under `prefix`.
std::string segmentLines(const std::string& playlist, const std::string& prefix);

}  // namespace kltest
