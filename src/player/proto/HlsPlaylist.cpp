/*
 * Parses HLS playlist text line by line into an HlsPlaylist and answers questions about a parsed
 * one. The parser keeps tag state (pending duration, key, IV, discontinuity and sequence flags)
 * and applies it when the next URI line arrives, so tags describe the URI after them. Small
 * helpers validate numbers, attribute values and IVs; any failure aborts with AVERROR_INVALIDDATA.
 * The lookup, variant, reload and renumbering functions read only their arguments.
 */
#include "player/proto/HlsPlaylist.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "player/proto/HttpSource.h"

extern "C" {
#include <libavutil/error.h>
}

namespace ovd::proto {

namespace {

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A duration in seconds: a finite number from 0 to a day.
bool parseDuration(std::string_view text, double* out) {
  // Only the text before the first comma counts, so an EXTINF title is ignored; strtod also
  // accepts "inf" and "nan", which the finiteness check then refuses.
  std::string t(text.substr(0, text.find(',')));
  if (t.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (end == t.c_str() || (end && *end) || !std::isfinite(v) || v < 0 || v > kHlsMaxDuration) return false;
  *out = v;
  return true;
}

// A non-negative decimal that fits 2^53 (sequence numbers, bandwidths).
bool parseCount(std::string_view text, std::int64_t* out) {
  std::size_t end = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  // Only leading digits are read, so a sign fails. Sixteen digits is the most 2^53 has, which also
  // keeps v * 10 from overflowing.
  if (end == 0 || end > 16) return false;
  std::int64_t v = 0;
  for (std::size_t i = 0; i < end; ++i) v = v * 10 + (text[i] - '0');
  if (v > (std::int64_t{1} << 53)) return false;
  *out = v;
  return true;
}

// The value of NAME= in an attribute list (quotes removed); empty when absent.
std::string attribute(std::string_view list, std::string_view name) {
  // Scans KEY=VALUE pairs separated by commas or spaces. A quoted value may hold commas
  // (CODECS="avc1,mp4a") and runs to the closing quote or the end. The first matching key wins,
  // and a pair without '=' ends the scan.
  std::size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && (list[pos] == ',' || list[pos] == ' ')) ++pos;
    std::size_t eq = list.find('=', pos);
    if (eq == std::string_view::npos) break;
    std::string_view key = list.substr(pos, eq - pos);
    std::size_t v = eq + 1;
    std::string value;
    if (v < list.size() && list[v] == '"') {
      std::size_t close = list.find('"', v + 1);
      if (close == std::string_view::npos) close = list.size();
      value = std::string(list.substr(v + 1, close - v - 1));
      pos = close + 1;
    } else {
      std::size_t comma = list.find(',', v);
      if (comma == std::string_view::npos) comma = list.size();
      value = std::string(list.substr(v, comma - v));
      pos = comma;
    }
    if (key == name) return value;
  }
  return {};
}

bool parseIv(const std::string& text, std::array<std::uint8_t, 16>* iv) {
  std::string_view t = text;
  if (startsWith(t, "0x") || startsWith(t, "0X")) t.remove_prefix(2);
  if (t.empty() || t.size() > 32) return false;
  iv->fill(0);
  // Right-aligned, as a 128-bit number.
  std::size_t digits = t.size();
  for (std::size_t i = 0; i < digits; ++i) {
    char c = t[digits - 1 - i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                             : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    (*iv)[15 - i / 2] |= static_cast<std::uint8_t>(d << (4 * (i % 2)));
  }
  return true;
}

}  // namespace

bool probeHls(std::string_view head) {
  // Needs #EXTM3U at the very start plus one of three HLS tags anywhere in the head; a plain M3U
  // with only EXTINF entries fails.
  if (!startsWith(head, "#EXTM3U")) return false;
  return head.find("#EXT-X-STREAM-INF:") != std::string_view::npos ||
         head.find("#EXT-X-TARGETDURATION:") != std::string_view::npos ||
         head.find("#EXT-X-MEDIA-SEQUENCE:") != std::string_view::npos;
}

int parseHlsPlaylist(std::string_view text, const std::string& base, HlsPlaylist* out) {
  HlsPlaylist p;
  bool first = true;
  bool inVariant = false, inSegment = false;
  HlsVariantRef pendingVariant;
  double pendingDuration = 0;
  // The first segment always starts a timeline; a sequence mark waits for a MEDIA-SEQUENCE tag.
  bool nextTimelineStart = true, nextSequenceMark = false;
  double discontinuityBase = 0;
  int keyType = 0;
  std::string keyUrl;
  bool haveIv = false;
  std::array<std::uint8_t, 16> iv{};
  double runningTotal = 0;
  std::size_t pos = 0;
  // The <= reads a last line with no newline; pos then jumps past the end to stop.
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    while (!line.empty() && std::strchr(" \t\r\n\f\v", line.back())) line.remove_suffix(1);
    // The first line must begin with #EXTM3U, so empty text fails here.
    if (first) {
      if (!startsWith(line, "#EXTM3U")) return AVERROR_INVALIDDATA;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    if (startsWith(line, "#EXT-X-STREAM-INF:")) {
      std::string bw = attribute(line.substr(18), "BANDWIDTH");
      pendingVariant = {};
      // A missing BANDWIDTH leaves 0; a present but non-numeric one fails the parse.
      if (!bw.empty() && !parseCount(bw, &pendingVariant.bandwidth)) return AVERROR_INVALIDDATA;
      inVariant = true;
    } else if (startsWith(line, "#EXT-X-KEY:")) {
      std::string_view attrs = line.substr(11);
      std::string method = attribute(attrs, "METHOD");
      std::string uri = attribute(attrs, "URI");
      std::string ivText = attribute(attrs, "IV");
      // Key state stays for every following segment until the next KEY tag; an unknown method
      // gives 2.
      keyType = method == "AES-128" ? 1 : 0;
      if (method != "AES-128" && method != "NONE") keyType = 2;  // refused when opened
      keyUrl = uri.empty() ? std::string() : resolveHttpUrl(base, uri);
      // An explicit IV likewise stays for later segments until a KEY tag without one.
      haveIv = !ivText.empty();
      if (haveIv && !parseIv(ivText, &iv)) return AVERROR_INVALIDDATA;
    } else if (startsWith(line, "#EXT-X-TARGETDURATION:")) {
      if (!parseDuration(line.substr(22), &p.targetDuration)) return AVERROR_INVALIDDATA;
    } else if (startsWith(line, "#EXT-X-MEDIA-SEQUENCE:")) {
      if (!parseCount(line.substr(22), &p.firstSequence)) return AVERROR_INVALIDDATA;
      nextSequenceMark = true;
    } else if (startsWith(line, "#EXT-X-ENDLIST")) {
      p.ended = true;
    } else if (startsWith(line, "#EXT-X-DISCONTINUITY")) {
      nextTimelineStart = true;
      // The whole seconds before the discontinuity, in microseconds: 61.7 s of segments gives
      // 61e6.
      discontinuityBase = std::trunc(runningTotal) * 1e6;
    } else if (startsWith(line, "#EXTINF:")) {
      if (!parseDuration(line.substr(8), &pendingDuration)) return AVERROR_INVALIDDATA;
      inSegment = true;
    } else if (line[0] == '#') {
      continue;
    } else if (inVariant) {
      pendingVariant.url = resolveHttpUrl(base, std::string(line));
      p.variants.push_back(pendingVariant);
      inVariant = false;
    } else if (inSegment) {
      HlsSegment s;
      s.timelineStart = nextTimelineStart;
      s.discontinuityBase = discontinuityBase;
      // Starts round the running sum, not a sum of rounded values: the second of two 4.5 s
      // segments starts at 4500000.
      s.start = std::llround(runningTotal * 1e6);
      s.sequenceMark = nextSequenceMark;
      s.duration = pendingDuration;
      // Numbers count on from firstSequence by index, so a later MEDIA-SEQUENCE tag renumbers: a
      // tag of 20 after nine segments numbers the next one 29.
      s.sequence = p.firstSequence + static_cast<std::int64_t>(p.segments.size());
      s.url = resolveHttpUrl(base, std::string(line));
      s.keyType = keyType;
      s.keyUrl = keyUrl;
      if (haveIv) {
        s.iv = iv;
      } else {
        // Without an IV, the sequence number's low 32 bits fill the last four bytes big-endian:
        // 258 gives iv[14] = 1 and iv[15] = 2.
        auto n = static_cast<std::uint32_t>(s.sequence);
        s.iv[12] = static_cast<std::uint8_t>(n >> 24);
        s.iv[13] = static_cast<std::uint8_t>(n >> 16);
        s.iv[14] = static_cast<std::uint8_t>(n >> 8);
        s.iv[15] = static_cast<std::uint8_t>(n);
      }
      runningTotal += pendingDuration;
      p.segments.push_back(std::move(s));
      nextTimelineStart = nextSequenceMark = false;
      inSegment = false;
    }
  }
  if (first) return AVERROR_INVALIDDATA;
  p.totalDuration = runningTotal;
  // Only an ended playlist at most 1200 s long allows accurate seeking.
  p.accurateSeek = p.ended && runningTotal <= kHlsAccurateSeekLimit;
  *out = std::move(p);
  return 0;
}

int chooseVariant(const std::vector<HlsVariantRef>& variants) {
  int best = -1;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    // Strict > keeps the first of tied bandwidths; an empty list returns -1.
    if (best < 0 || variants[i].bandwidth > variants[static_cast<std::size_t>(best)].bandwidth) {
      best = static_cast<int>(i);
    }
  }
  return best;
}

int locateSegment(const HlsPlaylist& playlist, double seconds) {
  if (!std::isfinite(seconds)) return -1;
  // Compares whole microseconds, like start. Both ends are inclusive and the first hit wins, so a
  // boundary goes to the earlier segment. With 4.5 s segments, 450 s is segment 99's end.
  std::int64_t target = std::llround(seconds * 1e6);
  for (std::size_t i = 0; i < playlist.segments.size(); ++i) {
    const HlsSegment& s = playlist.segments[i];
    std::int64_t end = s.start + std::llround(s.duration * 1e6);
    if (s.start <= target && target <= end) return static_cast<int>(i);
  }
  return -1;
}

std::int64_t hlsReloadInterval(const HlsPlaylist& playlist, bool afterReload, bool unreadRemain) {
  double us;
  if (!afterReload) {
    us = (playlist.segments.empty() ? playlist.targetDuration : playlist.segments.back().duration) * 1e6;
  } else {
    // Half or three tenths of the target in microseconds: a 5 s target gives 2.5 s or 1.5 s.
    us = playlist.targetDuration * (unreadRemain ? 500000.0 : 300000.0);
  }
  auto v = static_cast<std::int64_t>(us);
  // The floor also catches zero durations and a missing target.
  return v < kHlsMinReloadUs ? kHlsMinReloadUs : v;
}

bool hlsSequenceJumped(int liveMode, std::int64_t current, std::int64_t first, double targetDuration) {
  if (liveMode != 1 || current <= 0) return false;
  std::int64_t jump = 0;
  // When first - current overflows, the signs alone decide, and only a first number above current
  // counts as a jump.
  if (__builtin_sub_overflow(first, current, &jump)) return first > current;
  // A tiny target gives a limit no number reaches (infinity compares false).
  double limit = targetDuration > 0 ? 3600.0 / targetDuration : 10.0;
  // A 10 s target gives a limit of 360, so going from 100 to 461 (361 ahead) is a jump.
  return static_cast<double>(jump) > limit;
}

}  // namespace ovd::proto
