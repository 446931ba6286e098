/*
 * Checks the playlist functions against hand-written playlists. The tests cover fractional
 * durations and their starts, segment lookup at boundaries, discontinuity and sequence marks, key
 * URLs and IVs, and variant choice and probing. They also cover refusal of malformed numbers,
 * reload pacing and live renumbering. Most media playlists come from vod().
 */
#include "player/proto/HlsPlaylist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

namespace ovd::proto {
namespace {

// Relative URIs resolve against this base, landing under its live/ directory.
const std::string kBase = "http://media.example/live/list.m3u8";

// A 5 s target and sequence 0, then `segments` entries of `each` seconds named seg0.ts onward;
// to_string writes 4.5 as 4.500000, and ENDLIST is added only when ended.
std::string vod(int segments, double each, bool ended = true) {
  std::string s = "#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXT-X-MEDIA-SEQUENCE:0\n";
  for (int i = 0; i < segments; ++i) s += "#EXTINF:" + std::to_string(each) + ",\nseg" + std::to_string(i) + ".ts\n";
  if (ended) s += "#EXT-X-ENDLIST\n";
  return s;
}

TEST(HlsPlaylist, FractionalDurationsSumAndDecideTheAccurateSeek) {
  HlsPlaylist p;
  // 266 × 4.5 s sums to 1197 s, just under the 1200 s limit.
  ASSERT_EQ(parseHlsPlaylist(vod(266, 4.5), kBase, &p), 0);
  EXPECT_DOUBLE_EQ(p.totalDuration, 1197.0);
  EXPECT_TRUE(p.accurateSeek);
  EXPECT_EQ(p.segments[1].start, 4500000);
  EXPECT_EQ(p.segments[3].url, "http://media.example/live/seg3.ts");
  EXPECT_TRUE(p.segments[0].timelineStart);
  EXPECT_FALSE(p.segments[1].timelineStart);
  // 1201 × 1 s is over the limit.
  ASSERT_EQ(parseHlsPlaylist(vod(1201, 1.0), kBase, &p), 0);
  EXPECT_FALSE(p.accurateSeek);
  ASSERT_EQ(parseHlsPlaylist(vod(10, 1.0, false), kBase, &p), 0);
  EXPECT_FALSE(p.accurateSeek) << "a live playlist never seeks accurately";
}

TEST(HlsPlaylist, SeeksLocateSegmentsByExactStarts) {
  HlsPlaylist p;
  ASSERT_EQ(parseHlsPlaylist(vod(200, 4.5), kBase, &p), 0);
  // 450 s is the end of segment 99; truncated 4 s starts would have chosen segment 112 (504 s).
  EXPECT_EQ(locateSegment(p, 450.0), 99);
  // 450.1 s is past segment 99's end, inside segment 100 (450 to 454.5 s).
  EXPECT_EQ(locateSegment(p, 450.1), 100);
  EXPECT_EQ(locateSegment(p, 0.0), 0);
  // 2000 s is beyond the 900 s total.
  EXPECT_EQ(locateSegment(p, 2000.0), -1);
  ASSERT_EQ(parseHlsPlaylist(vod(3, 10.0), kBase, &p), 0);
  EXPECT_EQ(locateSegment(p, 10.0), 0) << "a boundary belongs to the earlier segment";
}

TEST(HlsPlaylist, DiscontinuitiesAndSequenceTagsMarkTheirSegments) {
  std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:7\n";
  for (int i = 0; i < 6; ++i) text += "#EXTINF:10.0,\na" + std::to_string(i) + ".ts\n";
  text += "#EXTINF:1.7,\na6.ts\n#EXT-X-DISCONTINUITY\n#EXTINF:10,\nb0.ts\n#EXTINF:10,\nb1.ts\n";
  // The second MEDIA-SEQUENCE tag comes before b2, the tenth segment, and marks it.
  text += "#EXT-X-MEDIA-SEQUENCE:20\n#EXTINF:10,\nb2.ts\n";
  HlsPlaylist p;
  ASSERT_EQ(parseHlsPlaylist(text, kBase, &p), 0);
  ASSERT_EQ(p.segments.size(), 10u);
  EXPECT_DOUBLE_EQ(p.segments[6].discontinuityBase, 0);
  EXPECT_TRUE(p.segments[7].timelineStart);
  EXPECT_DOUBLE_EQ(p.segments[7].discontinuityBase, 61e6) << "61.7 s of playlist: moved by 61 s";
  EXPECT_DOUBLE_EQ(p.segments[8].discontinuityBase, 61e6);
  EXPECT_FALSE(p.segments[8].timelineStart);
  EXPECT_TRUE(p.segments[0].sequenceMark);
  EXPECT_FALSE(p.segments[1].sequenceMark);
  EXPECT_TRUE(p.segments[9].sequenceMark);
  EXPECT_EQ(p.segments[0].sequence, 7);
  EXPECT_FALSE(p.ended);
}

TEST(HlsPlaylist, KeysCarryTheirUrlAndIv) {
  std::string text =
      "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:258\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"../keys/k1.bin\"\n#EXTINF:4,\ns1.ts\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/k2\",IV=0x000102030405060708090a0b0c0d0e0f\n"
      "#EXTINF:4,\ns2.ts\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:4,\ns3.ts\n";
  HlsPlaylist p;
  ASSERT_EQ(parseHlsPlaylist(text, kBase, &p), 0);
  ASSERT_EQ(p.segments.size(), 3u);
  EXPECT_EQ(p.segments[0].keyType, 1);
  // "../keys/k1.bin" climbs out of the base's live/ directory.
  EXPECT_EQ(p.segments[0].keyUrl, "http://media.example/keys/k1.bin");
  std::array<std::uint8_t, 16> seqIv{};
  seqIv[14] = 1;
  seqIv[15] = 2;  // sequence 258, big-endian
  EXPECT_EQ(p.segments[0].iv, seqIv);
  EXPECT_EQ(p.segments[1].keyUrl, "https://keys.example/k2");
  // In the explicit IV, byte i holds the value i.
  EXPECT_EQ(p.segments[1].iv[1], 1);
  EXPECT_EQ(p.segments[1].iv[15], 15);
  EXPECT_EQ(p.segments[2].keyType, 0);
}

TEST(HlsPlaylist, AMasterPlaylistOpensTheFirstHighestBandwidth) {
  std::string text =
      "#EXTM3U\n#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=300000\nlow.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS=\"avc1,mp4a\"\nmid.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=800000\nhigh.m3u8\n";
  HlsPlaylist p;
  ASSERT_EQ(parseHlsPlaylist(text, kBase, &p), 0);
  ASSERT_EQ(p.variants.size(), 3u);
  // mid and high tie at 800000, and the first of them, index 1, wins.
  EXPECT_EQ(chooseVariant(p.variants), 1);
  EXPECT_EQ(p.variants[1].url, "http://media.example/live/mid.m3u8");
  EXPECT_TRUE(probeHls(text));
  EXPECT_TRUE(probeHls(vod(1, 1)));
  // Has #EXTM3U but none of the three HLS tags.
  EXPECT_FALSE(probeHls("#EXTM3U\n#EXTINF:1,\na.mp3\n"));
}

TEST(HlsPlaylist, MalformedPlaylistsAreRefused) {
  // The inputs fail in turn on: a missing header, NaN, a negative value, a value over a day, and a
  // non-numeric duration. The rest fail on an infinite target, a 20-digit sequence, a signed
  // sequence, a non-numeric bandwidth and a non-hex IV.
  for (const char* text : {
           "",
           "#EXTINF:1,\na.ts\n",
           "#EXTM3U\n#EXTINF:nan,\na.ts\n",
           "#EXTM3U\n#EXTINF:-4,\na.ts\n",
           "#EXTM3U\n#EXTINF:1e300,\na.ts\n",
           "#EXTM3U\n#EXTINF:abc,\na.ts\n",
           "#EXTM3U\n#EXT-X-TARGETDURATION:inf\n",
           "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:99999999999999999999\n",
           "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:-3\n",
           "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=lots\nv.m3u8\n",
           "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0xZZ\n",
       }) {
    HlsPlaylist p;
    EXPECT_EQ(parseHlsPlaylist(text, kBase, &p), AVERROR_INVALIDDATA) << text;
  }
}

TEST(HlsPlaylist, ReloadsKeepTheirPaceAndNeverSpin) {
  HlsPlaylist p;
  ASSERT_EQ(parseHlsPlaylist(vod(3, 6.0, false), kBase, &p), 0);
  // After a load the interval is the last segment's 6 s.
  EXPECT_EQ(hlsReloadInterval(p, false, true), 6000000);
  EXPECT_EQ(hlsReloadInterval(p, true, true), 2500000);   // half the 5 s target
  EXPECT_EQ(hlsReloadInterval(p, true, false), 1500000);  // three tenths
  // No target tag and a zero duration, so every interval falls to the 500 ms floor.
  ASSERT_EQ(parseHlsPlaylist("#EXTM3U\n#EXTINF:0,\na.ts\n", kBase, &p), 0);
  EXPECT_EQ(hlsReloadInterval(p, false, false), kHlsMinReloadUs);
  EXPECT_EQ(hlsReloadInterval(p, true, false), kHlsMinReloadUs);
}

TEST(HlsPlaylist, ALiveNumberOverAnHourAheadIsANewNumbering) {
  struct Case {
    int mode;
    std::int64_t current, first;
    double target;
    bool jumped;
  };
  // The last two rows take the overflow check: INT64_MAX - 1 fits and is far over the limit, while
  // INT64_MIN - INT64_MAX overflows and a lower first is no jump.
  for (const Case& c : {
           Case{1, 100, 461, 10.0, true},    // 361 segments of 10 s: over an hour
           Case{1, 100, 460, 10.0, false},   // exactly the limit
           Case{1, 100, 901, 4.5, true},     // 800 segments of 4.5 s
           Case{1, 100, 900, 4.5, false},
           Case{1, 0, 100000, 10.0, false},  // the reader has not counted yet
           Case{0, 100, 100000, 10.0, false},
           Case{2, 100, 100000, 10.0, false},
           Case{1, 5, 16, 0.0, true},        // without a target the limit is 10
           Case{1, 5, 15, 0.0, false},
           Case{1, 5, 2, 10.0, false},       // numbers going back are not a jump
           Case{1, 1, std::int64_t{1} << 53, 1e-320, false},  // a limit no number reaches
           Case{1, 1, INT64_MAX, 10.0, true},
           Case{1, INT64_MAX, INT64_MIN, 10.0, false},
       }) {
    EXPECT_EQ(hlsSequenceJumped(c.mode, c.current, c.first, c.target), c.jumped)
        << c.mode << " " << c.current << " " << c.first << " " << c.target;
  }
}

}  // namespace
}  // namespace ovd::proto
