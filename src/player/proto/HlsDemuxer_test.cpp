// The kit's HLS demuxer over generated playlists served by the fixture server: one timeline
// across discontinuities, the packet record's two values, seeks within the playlist.
#include "player/proto/HlsDemuxer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "player/proto/HlsSource.h"
#include "player/proto/ProtoSettings.h"
#include "tests/support/fixture_server.h"
#include "tests/support/media_maker.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace ovd::proto {
namespace {

using kltest::segmentLines;

namespace fs = std::filesystem;

// Returns the file's whole contents; binary mode keeps segment bytes unchanged.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every routed reply, playlists included, is served with the MPEG-TS content type and an
// Accept-Ranges: bytes header.
kltest::Reply reply(std::string body) {
  kltest::Reply r;
  r.body = std::move(body);
  r.contentType = "video/mp2t";
  r.headers = {{"Accept-Ranges", "bytes"}};
  return r;
}

// One packet as the tests check it. The fields are the stream index, whether that stream is video,
// the key flag and the timestamps in seconds (NaN when absent). The last two are the values read()
// hands back beside the packet.
struct Packet {
  int stream = 0;
  bool video = false, key = false;
  double pts = 0, dts = 0;  // seconds
  int sequenceChanged = 0;
  double correction = 0;
};

// The reader, the demuxer and the container as the playback core puts them together.
struct Opened {
  std::atomic<int> abort{0};
  std::unique_ptr<HlsSource> source;
  std::unique_ptr<KitDemuxer> demuxer;
  AVIOContext* io = nullptr;
  AVFormatContext* ic = nullptr;

  // Builds the chain in the order its parts depend on. The source opens the URL and makes the
  // demuxer, then a custom AVIO over the source is attached to a fresh context. The demuxer opens
  // the container, stream info is probed, and only then does streamsFound() run. Any nonzero step
  // result is returned unchanged.
  int open(const std::string& url) {
    source = std::make_unique<HlsSource>(url, false);
    if (int r = source->open(abort)) return r;
    demuxer = source->makeDemuxer();
    if (!demuxer) return -1;
    io = makeSourceIO(source.get(), &abort);
    // Marks the byte stream as not seekable, so probing cannot move it by bytes.
    io->seekable = 0;
    ic = avformat_alloc_context();
    ic->pb = io;
    // With this flag avformat_close_input leaves pb alone, so the destructor must free io itself.
    ic->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (int r = demuxer->open(&ic)) return r;
    if (avformat_find_stream_info(ic, nullptr) < 0) return -1;
    demuxer->streamsFound();
    return 0;
  }
  // The next packet; false at the end.
  bool next(Packet* out) {
    // A fresh packet per call, freed before returning; only the converted fields survive in out.
    AVPacket* pkt = av_packet_alloc();
    int r = demuxer->read(pkt, &out->sequenceChanged, &out->correction);
    if (r >= 0) {
      AVStream* st = ic->streams[pkt->stream_index];
      out->stream = pkt->stream_index;
      out->video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
      out->key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
      // Time-base ticks to seconds: 90000 ticks at a 1/90000 time base give 1.0 s.
      out->pts = pkt->pts == AV_NOPTS_VALUE ? NAN : static_cast<double>(pkt->pts) * av_q2d(st->time_base);
      out->dts = pkt->dts == AV_NOPTS_VALUE ? NAN : static_cast<double>(pkt->dts) * av_q2d(st->time_base);
    }
    av_packet_free(&pkt);
    return r >= 0;
  }
  // Closes the container first, since it still points at io, then drops the demuxer and frees io
  // last; ic is null when open() stopped before allocating it.
  ~Opened() {
    if (ic) avformat_close_input(&ic);
    demuxer.reset();
    freeSourceIO(&io);
  }
};

struct HlsDemuxerTest : ::testing::Test {
  // One temporary directory per process, shared by all tests and removed after the suite.
  static void SetUpTestSuite() {
    dir_ = (fs::temp_directory_path() / ("kl-hlsdmx-" + std::to_string(getpid()))).string();
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  // Each test swaps in a wait function that returns at once; TearDown passes null again.
  void SetUp() override { setWaitFunction([](int) {}); }
  void TearDown() override { setWaitFunction(nullptr); }
  // Makes an HLS clip under `name`/ and routes its files under "/name/"; returns its playlist.
  std::string clip(kltest::ClipRecipe recipe, const std::string& name) {
    recipe.container = "hls";
    std::string error;
    std::string playlist = kltest::makeMedia(recipe, dir_, name + "/index.m3u8", &error);
    EXPECT_FALSE(playlist.empty()) << error;
    for (const auto& entry : fs::directory_iterator(dir_ + "/" + name)) {
      server.route("GET", "/" + name + "/" + entry.path().filename().string(), reply(readFile(entry.path())));
    }
    return readFile(playlist);
  }
  // Counts recorded requests whose path matches exactly, i.e. how often one file was fetched.
  std::size_t fetches(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
  }
  kltest::FixtureServer server;
  static std::string dir_;
};
std::string HlsDemuxerTest::dir_;

TEST_F(HlsDemuxerTest, ADiscontinuityContinuesTheTimelineAndTheFirstAudioPacketCarriesTheSequenceFlag) {
  kltest::ClipRecipe a;
  a.seconds = 3;
  kltest::ClipRecipe b = a;
  b.color = "blue";
  // Two 3 s clips differing only in colour, served under /a/ and /b/ and joined by one
  // discontinuity.
  std::string listA = clip(a, "a"), listB = clip(b, "b");
  server.route("GET", "/joined.m3u8",
               reply("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n" + segmentLines(listA, "a/") +
                     "#EXT-X-DISCONTINUITY\n" + segmentLines(listB, "b/") + "#EXT-X-ENDLIST\n"));
  ASSERT_TRUE(server.start());
  Opened o;
  ASSERT_EQ(o.open(server.url("/joined.m3u8")), 0);
  // Duration in microseconds: the two clips' 3 s summed.
  EXPECT_EQ(o.demuxer->duration(), 6000000);
  std::map<int, double> lastDts;
  double firstVideo = NAN, lastVideo = NAN;
  int videoPackets = 0, flagged = 0, audioPackets = 0;
  bool firstAudioFlagged = false;
  Packet p;
  while (o.next(&p)) {
    // The joined clips' sounds may overlap by a frame; without the move they would go back 3 s.
    if (lastDts.count(p.stream)) {
      // The 0.1 s slack lets the joined sounds overlap by a frame without failing.
      EXPECT_GT(p.dts, lastDts[p.stream] - 0.1) << "stream " << p.stream << " went back";
    }
    lastDts[p.stream] = p.dts;
    if (p.video) {
      ++videoPackets;
      if (std::isnan(firstVideo)) firstVideo = p.pts;
      lastVideo = std::isnan(lastVideo) ? p.pts : std::max(lastVideo, p.pts);
    } else {
      // Only the first audio packet's flag is kept here; the running sum then proves no later
      // packet is flagged.
      if (audioPackets++ == 0) firstAudioFlagged = p.sequenceChanged == 1;
      flagged += p.sequenceChanged;
    }
    // Without a seek no correction is ever handed out.
    EXPECT_EQ(p.correction, 0.0);
  }
  // 150 video packets over 6 s is 25 per second.
  EXPECT_EQ(videoPackets, 150) << "both clips, nothing lost at the end";
  // The second clip starts where the first ends: its timestamps moved by the first's 3 s.
  EXPECT_NEAR(lastVideo - firstVideo, 6.0 - 0.04, 0.05);
  EXPECT_TRUE(firstAudioFlagged);
  EXPECT_EQ(flagged, 1);
}

TEST_F(HlsDemuxerTest, ASeekStartsAtTheKeyFrameOfTheTargetsSegmentWithItsCorrection) {
  kltest::ClipRecipe r;
  r.seconds = 10;
  r.fps = 30;  // measured, against the 25 assumed without a measurement
  clip(r, "ten");
  ASSERT_TRUE(server.start());
  Opened o;
  ASSERT_EQ(o.open(server.url("/ten/index.m3u8")), 0);
  ASSERT_EQ(o.demuxer->duration(), 10000000);
  Packet p;
  double start = NAN;
  int video = 0;
  // Reads 100 video packets before seeking, so the frame rate can be measured from packets read
  // rather than assumed.
  while (video < 100 && o.next(&p)) {
    if (p.video && std::isnan(start)) start = p.pts;
    video += p.video;
  }
  ASSERT_EQ(video, 100);

  // 11 s is past the 10 s duration, and byte seeks are refused outright; neither call may disturb
  // the later seek.
  EXPECT_EQ(o.demuxer->seek(11000000, 0), AVERROR(EIO)) << "beyond the duration";
  EXPECT_EQ(o.demuxer->seek(0, AVSEEK_FLAG_BYTE), AVERROR(ENOSYS));
  // 6.5 s lies inside the segment starting at 6.0 s, whose first packet is its key frame.
  ASSERT_EQ(o.demuxer->seek(6500000, 0), 0);
  EXPECT_DOUBLE_EQ(static_cast<HlsDemuxer*>(o.demuxer.get())->frameRate(), 30.0);
  ASSERT_TRUE(o.next(&p));
  EXPECT_TRUE(p.video && p.key) << "the first packet after the seek is a key frame";
  EXPECT_NEAR(p.pts - start, 6.0, 0.001) << "the key frame of the segment holding 6.5 s";
  bool audioSeen = false;
  while (!audioSeen && o.next(&p)) {
    if (p.video) continue;
    audioSeen = true;
    // The key frame is the segment's first: estimated at 6.0 s, half a second before the target.
    EXPECT_DOUBLE_EQ(p.correction, -0.5);
  }
  EXPECT_TRUE(audioSeen);
  // The packet after the first audio one must carry no correction, so it is given only once.
  ASSERT_TRUE(o.next(&p));
  EXPECT_EQ(p.correction, 0.0) << "handed on once";
  // The target's segment was fetched exactly once after the seek.
  EXPECT_EQ(fetches("/ten/index.m3u8-006.ts"), 1u);
  int rest = 0;
  while (o.next(&p)) rest += p.video;
  // Bounds the remaining video packets from the key frame to the end at 30 per second.
  EXPECT_GT(rest, 100);
  EXPECT_LT(rest, 120) << "the last 3.5 s, from the key frame on";
}

// The first packet's presentation time (B-frames make it differ from its decoding time) is kept
// from the first read on; every stream names the bandwidth of the variant read, and a playlist
// without variants names none.
TEST_F(HlsDemuxerTest, TheFirstPresentationTimeAndTheVariantsBitrateAreKept) {
  // A video-only clip with B-frames, so the first packet's pts differs from its dts.
  kltest::ClipRecipe r;
  r.audio = false;
  r.bFrames = 2;
  clip(r, "bf");
  // The master lists an unrouted low variant beside bf/; the metadata checks below expect the
  // 800000 one.
  server.route("GET", "/master.m3u8",
               reply("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000\nlow/index.m3u8\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=800000\nbf/index.m3u8\n"));
  ASSERT_TRUE(server.start());
  // Opens once through the master playlist and once through the media playlist directly.
  for (const char* path : {"/master.m3u8", "/bf/index.m3u8"}) {
    bool master = std::string(path) == "/master.m3u8";
    Opened o;
    ASSERT_EQ(o.open(server.url(path)), 0) << path;
    auto* demuxer = static_cast<HlsDemuxer*>(o.demuxer.get());
    EXPECT_EQ(demuxer->firstTimestamp(), kHlsNoTimestamp) << "nothing read yet";
    ASSERT_GE(o.ic->nb_streams, 1u);
    for (unsigned i = 0; i < o.ic->nb_streams; ++i) {
      AVDictionaryEntry* e = av_dict_get(o.ic->streams[i]->metadata, "variant_bitrate", nullptr, 0);
      if (master) {
        ASSERT_NE(e, nullptr) << "stream " << i;
        EXPECT_STREQ(e->value, "800000");
      } else {
        EXPECT_EQ(e, nullptr) << "stream " << i;
      }
    }
    AVPacket* pkt = av_packet_alloc();
    int changed = 0;
    double correction = 0;
    ASSERT_EQ(o.demuxer->read(pkt, &changed, &correction), 0);
    ASSERT_NE(pkt->pts, AV_NOPTS_VALUE);
    ASSERT_NE(pkt->pts, pkt->dts) << "the clip must decode out of presentation order";
    // firstTimestamp is compared in raw time-base units, not seconds.
    double first = static_cast<double>(pkt->pts);
    EXPECT_EQ(demuxer->firstTimestamp(), first);
    // Thirty more reads must leave the first timestamp unchanged.
    for (int k = 0; k < 30; ++k) {
      av_packet_unref(pkt);
      ASSERT_EQ(o.demuxer->read(pkt, &changed, &correction), 0);
    }
    EXPECT_EQ(demuxer->firstTimestamp(), first) << "kept from the first packet";
    av_packet_free(&pkt);
  }
}

}  // namespace
}  // namespace ovd::proto
