// The kit's HLS playlist parser: master playlists (variants by bandwidth) and media playlists
// (segments with their starts, keys, discontinuities and sequence marks). Pure functions over
// the playlist text, so the reader and the fuzz target share them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovd::proto {

struct HlsSegment {
  bool timelineStart = false;      // first of the playlist or first after a discontinuity
  double discontinuityBase = 0;    // microseconds: whole seconds before the last discontinuity
  std::int64_t start = 0;          // microseconds from the playlist's start (exact sum)
  bool sequenceMark = false;       // a media-sequence tag came since the previous segment
  double duration = 0;             // seconds
  std::int64_t sequence = 0;
  std::string url;
  std::string keyUrl;
  int keyType = 0;                 // 1 AES-128, 0 none
  std::array<std::uint8_t, 16> iv{};
  // Set while playing: video packets read from the segment, and the time correction (seconds)
  // a seek left for its next audio packet.
  int videoPackets = 0;
  double correction = 0;
};

struct HlsVariantRef {
  std::int64_t bandwidth = 0;
  std::string url;
};

struct HlsPlaylist {
  std::vector<HlsVariantRef> variants;  // a master playlist's; empty for a media playlist
  std::vector<HlsSegment> segments;
  double targetDuration = 0;
  double totalDuration = 0;
  std::int64_t firstSequence = 0;
  bool ended = false;
  bool accurateSeek = false;  // ended and at most 1,200 s long
};

inline constexpr double kHlsAccurateSeekLimit = 1200.0;
// Durations beyond a day are not media.
inline constexpr double kHlsMaxDuration = 86400.0;

// Whether the first bytes look like an HLS playlist.
bool probeHls(std::string_view head);

// Parses `text`, resolving URLs against `base` (the playlist's last redirect location or its
// URL). 0, AVERROR_INVALIDDATA for malformed input (no "#EXTM3U", NaN, negative or absurd
// numbers, sequence numbers that overflow).
int parseHlsPlaylist(std::string_view text, const std::string& base, HlsPlaylist* out);

// The variant to open: the first with the highest bandwidth; -1 when there are none.
int chooseVariant(const std::vector<HlsVariantRef>& variants);

// The segment holding `seconds` by exact starts (a boundary belongs to the earlier segment);
// -1 when none does.
int locateSegment(const HlsPlaylist& playlist, double seconds);

// Microseconds until the next reload of a live playlist: after a load, the last segment's
// duration (the target's without segments); after a reload, half the target while unread
// segments remain, else three tenths. Never below 500 ms, so zero or missing durations
// cannot make the reader spin.
std::int64_t hlsReloadInterval(const HlsPlaylist& playlist, bool afterReload, bool unreadRemain);
inline constexpr std::int64_t kHlsMinReloadUs = 500000;

// Whether a reloaded live playlist (mode 1) starts a new numbering: its first sequence number lies
// more than an hour of target durations (3,600 / target segments; 10 without a target) ahead of
// the reader's, and the reader has counted past 0.
bool hlsSequenceJumped(int liveMode, std::int64_t current, std::int64_t first, double targetDuration);

}  // namespace ovd::proto
