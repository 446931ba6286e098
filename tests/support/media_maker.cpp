/*
 * Builds test media by running ffmpeg (the KL_FFMPEG path if set) on its own lavfi generators:
 * sources() turns a ClipRecipe into the shared input and codec arguments, and makeMedia() adds the
 * output part and picks one of three paths. Clips with a jump or an added tone are made as two
 * transport-stream halves with shifted timestamps and joined byte by byte. Subtitled clips are
 * written as sound and pictures first, then remuxed with a .sup file from supOf(). All other clips
 * are a single ffmpeg run. segmentLines() rewrites a playlist's segment lines under a prefix.
 */
#include "tests/support/media_maker.h"

#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <vector>

#include "tests/support/child_process.h"

namespace kltest {

namespace {

std::string ffmpegPath() {
  const char* env = std::getenv("KL_FFMPEG");
  return env && *env ? env : "/usr/bin/ffmpeg";
}

// Waits up to 120 s for ffmpeg; a child still running then, killed by a signal, or exiting
// non-zero all count as failure with the same message.
bool run(const std::vector<std::string>& args, std::string* error) {
  int pid = startProgram(ffmpegPath(), args, {});
  if (pid < 0) {
    if (error) *error = "ffmpeg could not be started";
    return false;
  }
  ChildEnd end = waitForChild(pid, 120);
  if (!end.ended || !WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0) {
    if (error) *error = "ffmpeg failed";
    return false;
  }
  return true;
}

// Inputs are numbered in the order added: the video generator (if any) is input 0, then one sine
// input per tone above 0.
std::vector<std::string> sources(const ClipRecipe& s) {
  std::vector<std::string> a = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  std::string d = std::to_string(s.seconds);
  if (s.video) {
    std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    std::string rate = std::to_string(s.fps);
    std::string src = s.color == "testsrc" || s.color == "smptebars"
                          ? s.color + "=size=" + size + ":rate=" + rate + ":duration=" + d
                          : "color=c=" + s.color + ":size=" + size + ":rate=" + rate + ":duration=" + d +
                                ",format=rgb24";  // keeps odd sizes
    a.insert(a.end(), {"-f", "lavfi", "-i", src});
  }
  // Example: video with toneHz 440 and secondToneHz 880 gives 3 inputs, so all are mapped; video
  // with one tone gives 2, and ffmpeg's default choice already takes both.
  int inputs = s.video ? 1 : 0;
  if (s.audio) {
    for (double hz : {s.toneHz, s.secondToneHz, s.addedToneHz}) {
      if (hz <= 0) continue;
      a.insert(a.end(), {"-f", "lavfi", "-i",
                         "sine=frequency=" + std::to_string(hz) + ":sample_rate=" +
                             std::to_string(s.sampleRate) + ":duration=" + d});
      ++inputs;
    }
  }
  if (inputs > 2 || (!s.video && inputs > 1)) {
    // Only one stream of each kind is taken unless every input is mapped.
    for (int i = 0; i < inputs; ++i) a.insert(a.end(), {"-map", std::to_string(i)});
  }
  if (s.video) {
    if (s.videoCodec == "libx264") {
      // A GOP of `fps` frames puts a keyframe every second.
      a.insert(a.end(), {"-c:v", "libx264", "-preset", s.x264Preset, "-g", std::to_string(s.fps)});
      if (s.bFrames > 0) a.insert(a.end(), {"-bf", std::to_string(s.bFrames)});
    } else {
      a.insert(a.end(), {"-c:v", s.videoCodec});
    }
    a.insert(a.end(), {"-pix_fmt", "yuv420p"});
  }
  if (s.audio) a.insert(a.end(), {"-c:a", "aac", "-b:a", "64k"});
  return a;
}

// A presentation-graphics subtitle file (".sup"): one display set showing the box, one clearing
// it. Each segment: "PG", presentation and decoding times (90 kHz), type, size, payload.
std::string supOf(const ClipRecipe& s) {
  // Multi-byte fields are written big-endian through u8, which keeps only the low 8 bits of each
  // shifted value.
  std::string out;
  auto u8 = [](std::string& b, int v) { b.push_back(static_cast<char>(v & 0xFF)); };
  auto u16 = [&](std::string& b, int v) { u8(b, v >> 8), u8(b, v); };
  auto u24 = [&](std::string& b, int v) { u8(b, v >> 16), u16(b, v); };
  auto segment = [&](double at, int type, const std::string& payload) {
    // Both timestamps are written as the upper then lower 16 bits; at = 1.5 s gives 135000 =
    // 0x20F58, written as 0x0002 then 0x0F58. The decoding time is left 0.
    auto pts = static_cast<std::uint32_t>(at * 90000);
    out += "PG";
    u16(out, static_cast<int>(pts >> 16)), u16(out, static_cast<int>(pts & 0xFFFF));
    u16(out, 0), u16(out, 0);
    u8(out, type);
    u16(out, static_cast<int>(payload.size()));
    out += payload;
  };
  const ClipRecipe::SubtitleBox& b = s.box;
  auto composition = [&](int number, bool shown) {
    std::string p;
    u16(p, s.width), u16(p, s.height), u8(p, 0x10), u16(p, number);
    u8(p, shown ? 0x80 : 0x00), u8(p, 0), u8(p, 0), u8(p, shown ? 1 : 0);
    if (shown) u16(p, 0), u8(p, 0), u8(p, 0), u16(p, b.x), u16(p, b.y);
    return p;
  };
  std::string window;
  u8(window, 1), u8(window, 0), u16(window, b.x), u16(window, b.y), u16(window, b.w), u16(window, b.h);
  std::string palette;  // entry 1: white (Y 235, Cr 128, Cb 128), opaque
  u8(palette, 0), u8(palette, 0), u8(palette, 1), u8(palette, 235), u8(palette, 128), u8(palette, 128),
      u8(palette, 255);
  std::string rle;  // every row: one run of colour 1, then the end of the line
  for (int y = 0; y < b.h; ++y) {
    // Six bytes per row; the width goes into 14 bits after the 0xC0 flags, so w = 300 writes 0xC1,
    // 0x2C.
    u8(rle, 0), u8(rle, 0xC0 | (b.w >> 8)), u8(rle, b.w), u8(rle, 1), u8(rle, 0), u8(rle, 0);
  }
  std::string object;
  // The length counts the RLE data plus the 4 bytes of width and height that follow; h = 10 rows
  // give 60 + 4 = 64.
  u16(object, 0), u8(object, 0), u8(object, 0xC0), u24(object, static_cast<int>(rle.size()) + 4);
  u16(object, b.w), u16(object, b.h);
  object += rle;
  // The showing set and the clearing set each end with an empty segment, and the clearing set uses
  // composition number 1 and repeats the window.
  segment(b.from, 0x16, composition(0, true));
  segment(b.from, 0x17, window);
  segment(b.from, 0x14, palette);
  segment(b.from, 0x15, object);
  segment(b.from, 0x80, "");
  segment(b.to, 0x16, composition(1, false));
  segment(b.to, 0x17, window);
  segment(b.to, 0x80, "");
  return out;
}

}  // namespace

std::string makeMedia(const ClipRecipe& recipe, const std::string& dir, const std::string& name,
                      std::string* error) {
  std::string out = dir + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(out).parent_path());
  std::vector<std::string> a = sources(recipe);
  if (recipe.jumpBack5s || recipe.addedToneHz > 0) {
    // Two halves joined as one transport stream, the second's timestamps either 5 s behind the
    // end of the first's or following on from it.
    ClipRecipe half = recipe;
    half.jumpBack5s = false;
    half.seconds = recipe.seconds / 2;
    std::vector<std::string> parts;
    // Example: seconds 4 gives halves of 2 s; the second half starts at 10 + 2 - 5 = 7 s with
    // jumpBack5s, else at 12 s, right after the first.
    for (double offset : {10.0, 10.0 + half.seconds - (recipe.jumpBack5s ? 5 : 0)}) {
      // The added tone goes into the second half only, so its stream first appears partway through
      // the joined file.
      half.addedToneHz = parts.empty() ? 0 : recipe.addedToneHz;
      std::vector<std::string> h = sources(half);
      std::string part = out + "." + std::to_string(parts.size()) + ".ts";
      h.insert(h.end(), {"-output_ts_offset", std::to_string(offset), "-f", "mpegts", part});
      if (!run(h, error)) return "";
      parts.push_back(part);
    }
    // Byte by byte: a remux would smooth the jump away.
    std::ofstream joined(out, std::ios::binary);
    for (const std::string& part : parts) {
      std::ifstream in(part, std::ios::binary);
      joined << in.rdbuf();
    }
    if (!joined) {
      if (error) *error = "could not write " + out;
      return "";
    }
    return out;
  }
  if (recipe.subtitle) {
    // Pictures and sound first, then the subtitle file copied in beside them.
    std::string av = out + ".av.mkv", sup = out + ".sup";
    a.insert(a.end(), {"-f", "matroska", av});
    if (!run(a, error)) return "";
    std::ofstream(sup, std::ios::binary) << supOf(recipe);
    // -copyts keeps the .sup's presentation times as written instead of shifting them to the
    // start; -c copy leaves both inputs unencoded.
    if (!run({"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", av, "-i", sup, "-copyts", "-map", "0",
              "-map", "1", "-c", "copy", "-f", "matroska", out},
             error)) {
      return "";
    }
    return out;
  }
  if (recipe.container == "hls") {
    a.insert(a.end(), {"-f", "hls", "-hls_time", std::to_string(recipe.hlsSegment),
                       "-hls_playlist_type", "vod", "-hls_segment_filename",
                       dir + "/" + name + "-%03d.ts", out});
  } else {
    if (recipe.container == "mp4" || recipe.container == "ipod") {
      // Moves the index ahead of the media data so a reader can start without seeking to the end.
      a.insert(a.end(), {"-movflags", "+faststart"});
    }
    a.insert(a.end(), {"-f", recipe.container, out});
  }
  if (!run(a, error)) return "";
  return out;
}

// EXTINF lines are kept as they are, each URI line gets the prefix, and every other tag and blank
// line is dropped.
std::string segmentLines(const std::string& playlist, const std::string& prefix) {
  std::istringstream in(playlist);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.rfind("#EXTINF", 0) == 0) out += line + "\n";
    else if (!line.empty() && line[0] != '#') out += prefix + line + "\n";
  }
  return out;
}

}  // namespace kltest
