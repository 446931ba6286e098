/*
 * Turns a folder holding a VOD playlist and its segment files into an endless live HLS stream.
 * setLiveStreamFolder parses the playlist into the shared Stream and sums the loop length.
 * serveLiveStream maps the clock onto that loop to write a sliding playlist of up to three
 * entries, and maps each requested media sequence number back onto a segment file by taking it
 * modulo the segment count. The Stream's mutex guards the segments, the loop length and the clock
 * across all three entry points.
 */
#include "tools/demo-server/demo_livestream.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace demo {
namespace {

// Number of entries in a live playlist once the stream is past its first segments; the window
// always ends at the segment on the air.
constexpr int kWindow = 3;
constexpr char kPrefix[] = "/live/";

struct Segment {
  double seconds = 0;
  std::filesystem::path file;
};

// setLiveStreamFolder replaces the segments as a whole; loopSeconds is the sum of their durations,
// and zero when none were read.
struct Stream {
  std::mutex lock;
  std::vector<Segment> segments;
  double loopSeconds = 0;
  // When empty, systemNow is used instead.
  std::function<double()> clock;
};

Stream& stream() {
  static Stream s;
  return s;
}

double systemNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The segments of a VOD playlist: each "#EXTINF:<seconds>," line and the name after it.
std::vector<Segment> readPlaylist(const std::filesystem::path& dir) {
  std::vector<Segment> out;
  std::ifstream in(dir / "live.m3u8");
  std::string line;
  // Holds the duration from the last EXTINF line, or -1 once it has been used or failed to parse.
  // A name line pairs only with the EXTINF just before it, and a non-positive duration drops that
  // segment.
  double pending = -1;
  while (std::getline(in, line)) {
    // Strips the CR of a CRLF playlist; otherwise names and durations would carry it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#EXTINF:", 0) == 0) {
      try {
        // stod stops at the comma after the number, so "#EXTINF:2.000000," gives 2.
        pending = std::stod(line.substr(8));
      } catch (...) {
        pending = -1;
      }
    } else if (!line.empty() && line[0] != '#' && pending > 0) {
      // Names with no regular file beside the playlist are skipped; a missing playlist leaves the
      // stream empty.
      if (std::filesystem::is_regular_file(dir / line)) out.push_back({pending, dir / line});
      pending = -1;
    }
  }
  return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Fixed six decimals, so a 2-second segment is written as "2.000000".
std::string seconds(double s) {
  char out[32];
  std::snprintf(out, sizeof out, "%.6f", s);
  return out;
}

}  // namespace

void setLiveStreamFolder(const std::filesystem::path& dir) {
  // The playlist is read before the lock is taken, so requests are not held up by file reads.
  auto segments = dir.empty() ? std::vector<Segment>{} : readPlaylist(dir);
  auto& s = stream();
  std::lock_guard<std::mutex> hold(s.lock);
  s.segments = std::move(segments);
  s.loopSeconds = 0;
  for (const auto& seg : s.segments) s.loopSeconds += seg.seconds;
}

void setLiveStreamClock(std::function<double()> clock) {
  auto& s = stream();
  std::lock_guard<std::mutex> hold(s.lock);
  s.clock = std::move(clock);
}

bool serveLiveStream(const httplib::Request& req, httplib::Response& res) {
  if (req.path.rfind(kPrefix, 0) != 0) return false;
  // Everything after "/live/", such as "70002.m3u8" or "70002/12.ts".
  const std::string rest = req.path.substr(sizeof kPrefix - 1);
  auto& s = stream();
  std::lock_guard<std::mutex> hold(s.lock);
  const long long n = static_cast<long long>(s.segments.size());
  // Without a clip the path is left to the static files.
  if (n == 0 || s.loopSeconds <= 0) return false;
  if (endsWith(rest, ".m3u8") && rest.find('/') == std::string::npos) {
    // The segment on the air now: whole loops so far, then the place inside this one.
    const double now = s.clock ? s.clock() : systemNow();
    const long long loops = static_cast<long long>(std::floor(now / s.loopSeconds));
    double into = now - static_cast<double>(loops) * s.loopSeconds;
    long long index = 0;
    // The index + 1 < n test keeps index on the last segment even if rounding leaves into at or
    // past the loop's end.
    while (index + 1 < n && into >= s.segments[static_cast<std::size_t>(index)].seconds)
      into -= s.segments[static_cast<std::size_t>(index++)].seconds;
    const long long latest = loops * n + index;
    const long long first = std::max(0LL, latest - (kWindow - 1));
    double target = 0;
    // TARGETDURATION is the longest segment rounded up to whole seconds.
    for (const auto& seg : s.segments) target = std::max(target, std::ceil(seg.seconds));
    // The name only shapes the relative segment URIs: "70002.m3u8" lists "70002/<seq>.ts", which
    // comes back through the .ts branch below. Any name gets the same stream.
    const std::string name = rest.substr(0, rest.size() - 5);
    std::ostringstream out;
    out << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" << static_cast<long long>(target)
        << "\n#EXT-X-MEDIA-SEQUENCE:" << first << "\n";
    for (long long seq = first; seq <= latest; ++seq) {
      // The loop starts over: its timestamps go back to the clip's start.
      if (seq % n == 0 && seq > 0) out << "#EXT-X-DISCONTINUITY\n";
      out << "#EXTINF:" << seconds(s.segments[static_cast<std::size_t>(seq % n)].seconds) << ",\n"
          << name << "/" << seq << ".ts\n";
    }
    // The list changes with every segment, so players must not reuse a cached copy.
    res.set_header("Cache-Control", "no-cache");
    res.set_content(out.str(), "application/vnd.apple.mpegurl");
    return true;
  }
  const auto slash = rest.rfind('/');
  if (slash == std::string::npos || !endsWith(rest, ".ts")) return false;
  long long seq = -1;
  try {
    std::size_t used = 0;
    // The text between the last slash and ".ts" must be all digits, so "abc", "-1" and "3x" are
    // refused and left to the static files.
    const std::string digits = rest.substr(slash + 1, rest.size() - slash - 4);
    seq = std::stoll(digits, &used);
    if (used != digits.size()) seq = -1;
  } catch (...) {
    seq = -1;
  }
  if (seq < 0) return false;
  // Any non-negative sequence is served, past or future: 12 maps to segment 12 % 4 = 0 in a
  // four-segment loop.
  std::ifstream in(s.segments[static_cast<std::size_t>(seq % n)].file, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), {});
  res.set_header("Accept-Ranges", "bytes");
  res.set_content(body, "video/mp2t");
  return true;
}

}  // namespace demo
