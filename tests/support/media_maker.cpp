#include "tests/support/media_maker.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <vector>

#include "tests/support/child_process.h"

namespace kltest {

namespace {

std::string ffmpegPath() {
  const char* env = std::getenv("KL_FFMPEG");
  return env && *env ? env : "/usr/bin/ffmpeg";
}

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

std::vector<std::string> sources(const MediaSpec& s) {
  std::vector<std::string> a = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  std::string d = std::to_string(s.seconds);
  if (s.video) {
    std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    std::string rate = std::to_string(s.fps);
    std::string src = s.color == "testsrc"
                          ? "testsrc=size=" + size + ":rate=" + rate + ":duration=" + d
                          : "color=c=" + s.color + ":size=" + size + ":rate=" + rate + ":duration=" + d +
                                ",format=rgb24";  // keeps odd sizes
    a.insert(a.end(), {"-f", "lavfi", "-i", src});
  }
  if (s.audio) {
    a.insert(a.end(), {"-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=" + std::to_string(s.sampleRate) +
                           ":duration=" + d});
  }
  if (s.video) {
    if (s.videoCodec == "libx264") {
      a.insert(a.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-g", std::to_string(s.fps)});
    } else {
      a.insert(a.end(), {"-c:v", s.videoCodec});
    }
    a.insert(a.end(), {"-pix_fmt", "yuv420p"});
  }
  if (s.audio) a.insert(a.end(), {"-c:a", "aac", "-b:a", "64k"});
  return a;
}

}  // namespace

std::string makeMedia(const MediaSpec& spec, const std::string& dir, const std::string& name,
                      std::string* error) {
  std::string out = dir + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(out).parent_path());
  std::vector<std::string> a = sources(spec);
  if (spec.jumpBack5s) {
    // Two halves joined as one transport stream, the second's timestamps 5 s behind the end of
    // the first's.
    MediaSpec half = spec;
    half.jumpBack5s = false;
    half.seconds = spec.seconds / 2;
    std::vector<std::string> parts;
    for (double offset : {10.0, 10.0 + half.seconds - 5}) {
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
  if (spec.container == "hls") {
    a.insert(a.end(), {"-f", "hls", "-hls_time", std::to_string(spec.hlsSegment),
                       "-hls_playlist_type", "vod", "-hls_segment_filename",
                       dir + "/" + name + "-%03d.ts", out});
  } else {
    if (spec.container == "mp4" || spec.container == "ipod") {
      a.insert(a.end(), {"-movflags", "+faststart"});
    }
    a.insert(a.end(), {"-f", spec.container, out});
  }
  if (!run(a, error)) return "";
  return out;
}

}  // namespace kltest
