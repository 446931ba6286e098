// Whole playbacks of generated clips through the dummy audio output, driven the way the core
// object drives them: requests onto the event loop, reports back through the callback entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "player/Clocks.h"
#include "player/MediaSource.h"
#include "player/OstravidEvents.h"
#include "player/PlaybackCore.h"
#include "tests/support/fixture_server.h"
#include "tests/support/media_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ovd {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Everything the callback entry receives, with a way to wait for a report.
struct Recorder {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<int, int>> reports;  // (type, param)
  std::vector<double> times;                 // NP_CURRENTTIME
  std::vector<int> totals;                   // NP_TOTALDURATION
  std::vector<int> avDiffs;                  // NP_AVSYNCDIFF
  MediaInfoRecord info{};
  int frames = 0;
  int frameWidth = 0, frameHeight = 0;
  std::vector<std::uint8_t> firstFrame;  // the stacked planes of the first picture
  std::vector<int> centreLuma;           // of every picture shown

  static void entry(int param, int type, void* data) {
    Recorder* r = type < 20 ? static_cast<Recorder*>(data) : *static_cast<Recorder**>(data);
    std::lock_guard lock(r->mu);
    r->reports.emplace_back(type, param);
    switch (type) {
      case NP_CURRENTTIME: r->times.push_back(static_cast<TimeRecord*>(data)->seconds); break;
      case NP_TOTALDURATION: r->totals.push_back(static_cast<DurationRecord*>(data)->seconds); break;
      case NP_AVSYNCDIFF: r->avDiffs.push_back(param); break;
      case NP_MEDIAINFO: r->info = *static_cast<MediaInfoRecord*>(data); break;
      case NP_FRAME: {
        auto* f = static_cast<FrameRecord*>(data);
        r->centreLuma.push_back(f->pixels[stackedLayout(f->width, f->height).pitch * (f->height / 2) + f->width / 2]);
        if (r->frames++ == 0) {
          r->frameWidth = f->width;
          r->frameHeight = f->height;
          StackedLayout l = stackedLayout(f->width, f->height);
          r->firstFrame.assign(f->pixels, f->pixels + l.bytes);
        }
        break;
      }
      default: break;
    }
    r->cv.notify_all();
  }

  int count(int type) {
    std::lock_guard lock(mu);
    int n = 0;
    for (auto& [t, p] : reports) n += t == type;
    return n;
  }
  bool waitFor(int type, std::chrono::seconds limit = 30s, int times = 1) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, [&] {
      int n = 0;
      for (auto& [t, p] : reports) n += t == type;
      return n >= times;
    });
  }
  std::vector<int> params(int type) {
    std::lock_guard lock(mu);
    std::vector<int> out;
    for (auto& [t, p] : reports) {
      if (t == type) out.push_back(p);
    }
    return out;
  }
};

// A playback on its own play thread.
struct Playback {
  Recorder rec;
  std::thread thread;
  std::atomic<bool> done{false};
  PlaybackResult result;

  explicit Playback(std::vector<std::string> argv) {
    thread = std::thread([this, argv] {
      result = playthreadRun(argv, &Recorder::entry, &rec);
      done = true;
      std::lock_guard lock(rec.mu);
      rec.cv.notify_all();
    });
  }
  ~Playback() {
    if (thread.joinable()) {
      if (!done) sendMessage(FF_EXIT, 0);
      thread.join();
    }
  }
  // Sends a request once the event loop runs (a request before it is dropped).
  void send(std::uint32_t type, int code = 0) {
    auto deadline = Clock::now() + 10s;
    while (!sendMessage(type, code) && Clock::now() < deadline) std::this_thread::yield();
  }
  bool waitDone(std::chrono::seconds limit = 60s) {
    std::unique_lock lock(rec.mu);
    return rec.cv.wait_for(lock, limit, [&] { return done.load(); });
  }
  int finish() {
    EXPECT_TRUE(waitDone());
    if (thread.joinable()) thread.join();
    return result.exitCode;
  }
};

std::vector<std::string> argsFor(const std::string& url, std::vector<std::string> extra = {}) {
  std::vector<std::string> a = {"sdl_app", "-cache", "5000"};
  a.insert(a.end(), extra.begin(), extra.end());
  a.push_back(url);
  return a;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class PlaybackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    dir_ = (std::filesystem::temp_directory_path() /
            ("kl-player-" + std::to_string(getpid()))).string();
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
  void TearDown() override {
    setPointHookForTesting(nullptr);
    setByteSourceResolver(nullptr);
    setSurfaceFailureForTesting(false);
    setPlayerStateFailureForTesting(false);
  }

  static std::string media(const kltest::ClipRecipe& recipe, const std::string& name) {
    std::string error;
    std::string path = kltest::makeMedia(recipe, dir_, name, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }
  static std::string redClip() {
    static std::string path;
    // Made again when a repeated run's suite teardown has taken it away.
    if (path.empty() || !std::filesystem::exists(path)) path = media(kltest::ClipRecipe{}, "red.mp4");
    return path;
  }

  static inline std::string dir_;
};

// ---- Playing to the end ---------------------------------------------------------------------

TEST_F(PlaybackTest, AClipPlaysToItsEndWithItsPicturesTimesAndOneStop) {
  Playback p(argsFor(redClip()));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  EXPECT_EQ(p.rec.info.width, 160);
  EXPECT_EQ(p.rec.info.height, 120);
  EXPECT_GE(p.rec.info.videoStreamIndex, 0);
  EXPECT_NEAR(p.rec.info.duration, 2.0, 0.1);
  ASSERT_TRUE(p.rec.waitFor(NP_VIDEOSIZE));
  EXPECT_EQ(p.rec.params(NP_VIDEOSIZE), (std::vector<int>{160 * 4096 + 120}));
  EXPECT_EQ(p.rec.count(NP_FRAME), 0) << "prepared means paused at the start";

  p.send(FF_TOGGLEPAUSE);
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_EQ(p.rec.count(NP_COMPLETION), 1);
  EXPECT_EQ(p.rec.count(NP_ERROR), 0);
  EXPECT_EQ(p.result.framesDecoded, 50);
  EXPECT_GE(p.rec.frames, 40) << "most pictures are shown, a few may be dropped as late";
  EXPECT_LE(p.rec.frames, 50);
  EXPECT_EQ(p.rec.params(NP_PLAYSTATE).size(), 1u);

  // The picture: a red frame in the stacked layout (Y, then V on the left, U on the right).
  ASSERT_EQ(p.rec.frameWidth, 160);
  StackedLayout l = stackedLayout(160, 120);
  const auto& px = p.rec.firstFrame;
  EXPECT_NEAR(px[l.pitch * 60 + 80], 81, 4) << "Y";
  EXPECT_NEAR(px[l.vOffset + l.pitch * 30 + 40], 240, 4) << "V";
  EXPECT_NEAR(px[l.uOffset + l.pitch * 30 + 40], 90, 4) << "U";

  // Positions move forward and stay within the clip.
  std::lock_guard lock(p.rec.mu);
  ASSERT_GE(p.rec.times.size(), 3u);
  for (std::size_t i = 1; i < p.rec.times.size(); ++i) {
    EXPECT_GE(p.rec.times[i], p.rec.times[i - 1]) << i;
  }
  EXPECT_GT(p.rec.times.back(), 1.0);
  EXPECT_LE(p.rec.times.back(), 2.2);
  EXPECT_EQ(p.rec.totals.back(), 2);
}

TEST_F(PlaybackTest, PicturesKeepInStepWithTheSound) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 6;
  std::string path = media(recipe, "six.mp4");
  Playback p(argsFor(path));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  EXPECT_EQ(p.finish(), kExitNormal);
  std::lock_guard lock(p.rec.mu);
  // The first report comes with the first picture, before the sound runs. The others are
  // taken as a picture is decoded, which is three pictures (two queued, one waiting) before it
  // is due: 120 ms at 25 pictures a second when video and sound are in step.
  ASSERT_GE(p.rec.avDiffs.size(), 3u);
  for (std::size_t i = 1; i < p.rec.avDiffs.size(); ++i) {
    EXPECT_NEAR(p.rec.avDiffs[i], -120, 100) << "A/V difference in ms";
  }
}

TEST_F(PlaybackTest, PositionsRunOnThroughATimestampJumpBack) {
  kltest::ClipRecipe recipe;
  recipe.container = "mpegts";
  recipe.seconds = 4;
  recipe.jumpBack5s = true;
  std::string path = media(recipe, "jump.ts");
  Playback p(argsFor(path));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  EXPECT_EQ(p.finish(), kExitNormal);
  std::lock_guard lock(p.rec.mu);
  ASSERT_GE(p.rec.times.size(), 6u);
  for (std::size_t i = 1; i < p.rec.times.size(); ++i) {
    EXPECT_GE(p.rec.times[i], p.rec.times[i - 1]) << i;
  }
  EXPECT_GT(p.rec.times.back(), 3.0) << "the steady clock ran on through the jump";
}

TEST_F(PlaybackTest, OddSizedPicturesKeepTheirChromaApart) {
  kltest::ClipRecipe recipe;
  recipe.container = "matroska";
  recipe.videoCodec = "ffv1";  // the H.264 encoder takes even sizes only
  recipe.width = 161;
  recipe.height = 121;
  recipe.color = "blue";
  recipe.seconds = 1;
  std::string path = media(recipe, "blue.mkv");
  Playback p(argsFor(path));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  EXPECT_EQ(p.finish(), kExitNormal);
  ASSERT_GE(p.rec.frames, 1);
  ASSERT_EQ(p.rec.frameWidth, 161);
  StackedLayout l = stackedLayout(161, 121);
  const auto& px = p.rec.firstFrame;
  // Blue: Y 41, U 240, V 110. With a pitch as odd as the width, U's first column would land on
  // V's last one.
  int lastRow = l.chromaHeight - 1, lastCol = l.chromaWidth - 1;
  EXPECT_NEAR(px[l.pitch * 120 + 160], 41, 4);
  EXPECT_NEAR(px[l.vOffset + l.pitch * lastRow + lastCol], 110, 4) << "V's last column";
  EXPECT_NEAR(px[l.uOffset + l.pitch * lastRow + 0], 240, 4) << "U's first column";
  EXPECT_NEAR(px[l.uOffset + l.pitch * lastRow + lastCol / 2], 240, 4) << "U's middle";
}

// The slots' memory is taken at the size the stream announces while its decoder opens; a decoder
// that gives smaller pictures (here at half size) still gets slots of its own size.
TEST_F(PlaybackTest, PicturesSmallerThanTheStreamAnnouncesFillSlotsOfTheirOwnSize) {
  kltest::ClipRecipe recipe;
  recipe.container = "matroska";
  recipe.videoCodec = "mpeg4";  // decodes at a lower resolution on request
  recipe.color = "blue";
  recipe.seconds = 1;
  std::string path = media(recipe, "blue-mpeg4.mkv");
  Playback p(argsFor(path, {"-lowres", "1"}));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  EXPECT_EQ(p.finish(), kExitNormal);
  ASSERT_GE(p.rec.frames, 1);
  EXPECT_EQ(p.rec.frameWidth, 80);
  EXPECT_EQ(p.rec.frameHeight, 60);
  StackedLayout l = stackedLayout(80, 60);
  const auto& px = p.rec.firstFrame;
  // Blue: Y 41, U 240, V 110, up to the last row and column.
  EXPECT_NEAR(px[l.pitch * 59 + 79], 41, 6);
  EXPECT_NEAR(px[l.uOffset + l.pitch * (l.chromaHeight - 1) + l.chromaWidth - 1], 240, 6);
  EXPECT_NEAR(px[l.vOffset + l.pitch * (l.chromaHeight - 1) + l.chromaWidth - 1], 110, 6);
}

// Bytes of the process's peak resident size since the mark, and the mark: the kernel's high
// water mark, set back to the present size.
struct ResidentPeak {
  static std::int64_t statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
    }
    return -1;
  }
  ResidentPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    base = statusKb("VmRSS:");
  }
  std::int64_t rise() const { return (statusKb("VmHWM:") - base) * 1024; }
  std::int64_t base;
};

TEST_F(PlaybackTest, AHeaderThatLiesAboutThePictureSizeGetsNoPictureMemory) {
  // FFV1 pictures take their size from the container: a Matroska header patched to 20,000 x
  // 20,000 (past FFmpeg's own check) or 16,000 x 16,000 (within it, past the kit's cap) has no
  // decoder that takes it. The two picture slots at that size would take 1.2 GB and 770 MB.
  kltest::ClipRecipe recipe;
  recipe.container = "matroska";
  recipe.videoCodec = "ffv1";
  recipe.audio = false;
  recipe.width = 300;
  recipe.height = 260;
  recipe.seconds = 0.4;
  std::string clip = readFile(media(recipe, "ffv1-300x260.mkv"));
  // The pixel width and height elements, each a two-byte number.
  std::size_t width = clip.find("\xB0\x82\x01\x2C"), height = clip.find("\xBA\x82\x01\x04");
  ASSERT_NE(width, std::string::npos);
  ASSERT_NE(height, std::string::npos);
  ASSERT_GE(ResidentPeak::statusKb("VmHWM:"), 0) << "the kernel keeps the peak";
  for (int side : {20000, 16000}) {
    std::string lie = clip;
    for (std::size_t at : {width, height}) {
      lie[at + 2] = static_cast<char>(side >> 8);
      lie[at + 3] = static_cast<char>(side & 0xFF);
    }
    std::string path = dir_ + "/lie-" + std::to_string(side) + ".mkv";
    std::ofstream(path, std::ios::binary) << lie;
    ResidentPeak peak;
    Playback p(argsFor(path));
    EXPECT_EQ(p.finish(), kExitNoStreams) << side;
    EXPECT_EQ(p.rec.params(NP_ERROR), (std::vector<int>{kExitNoStreams})) << side;
    EXPECT_LT(peak.rise(), 256 << 20) << side;
  }
}

// ---- A stream whose header claims pictures far larger than its slices -------------------------

// Bits of an H.264 parameter set's payload, read and written most significant first, with the
// exponential-Golomb numbers its fields use.
struct BitsIn {
  const std::vector<std::uint8_t>& data;
  std::size_t pos = 0;
  int bit() {
    int b = pos / 8 < data.size() ? (data[pos / 8] >> (7 - pos % 8)) & 1 : 0;
    ++pos;
    return b;
  }
  std::uint32_t u(int n) {
    std::uint32_t v = 0;
    while (n-- > 0) v = v << 1 | static_cast<std::uint32_t>(bit());
    return v;
  }
  std::uint32_t ue() {
    int zeros = 0;
    while (bit() == 0 && zeros < 32) ++zeros;
    return (std::uint32_t{1} << zeros) - 1 + u(zeros);
  }
};
struct BitsOut {
  std::vector<std::uint8_t> data;
  std::size_t pos = 0;
  void bit(int b) {
    if (pos % 8 == 0) data.push_back(0);
    if (b) data.back() |= static_cast<std::uint8_t>(0x80 >> (pos % 8));
    ++pos;
  }
  void u(std::uint32_t v, int n) {
    while (n-- > 0) bit(static_cast<int>(v >> n & 1));
  }
  void ue(std::uint32_t v) {
    int bits = 0;
    while ((v + 1) >> (bits + 1)) ++bits;
    u(0, bits);
    u(v + 1, bits + 1);
  }
};

// The sequence parameter set `nal` (its header byte first, escaped as in the stream) claiming
// pictures of `mbWidth` x `mbHeight` macroblocks, everything else as it was; empty for a layout
// this does not follow (scaling matrices, the second picture order kind, interlacing).
std::string claimingPictureSize(const std::string& nal, std::uint32_t mbWidth, std::uint32_t mbHeight) {
  std::vector<std::uint8_t> rbsp;  // without the emulation prevention bytes
  int zeros = 0;
  for (std::size_t i = 1; i < nal.size(); ++i) {
    auto b = static_cast<std::uint8_t>(nal[i]);
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    rbsp.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  while (!rbsp.empty() && rbsp.back() == 0) rbsp.pop_back();
  if (rbsp.empty()) return {};
  std::size_t stopBit = rbsp.size() * 8 - 1;
  while (!(rbsp.back() >> (rbsp.size() * 8 - 1 - stopBit) & 1)) --stopBit;
  BitsIn in{rbsp};
  BitsOut out;
  auto copy = [&](int n) { out.u(in.u(n), n); };
  auto copyUe = [&] { out.ue(in.ue()); };
  std::uint32_t profile = in.u(8);
  out.u(profile, 8);
  copy(16);  // constraints, level
  copyUe();  // its id
  if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
      profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134 ||
      profile == 135) {
    std::uint32_t chroma = in.ue();
    out.ue(chroma);
    if (chroma == 3) copy(1);
    copyUe();  // bit depths
    copyUe();
    copy(1);
    if (in.u(1)) return {};
    out.u(0, 1);
  }
  copyUe();  // frame numbers
  std::uint32_t order = in.ue();
  out.ue(order);
  if (order == 1) return {};
  if (order == 0) copyUe();
  copyUe();  // references
  copy(1);
  in.ue();
  in.ue();
  out.ue(mbWidth - 1);
  out.ue(mbHeight - 1);
  if (!in.u(1)) return {};  // fields: the height would count pairs of macroblock rows
  out.u(1, 1);
  while (in.pos <= stopBit) out.bit(in.bit());  // the rest, through the stop bit
  std::string patched(1, nal[0]);
  zeros = 0;
  for (std::uint8_t b : out.data) {
    if (zeros >= 2 && b <= 3) {
      patched += '\3';
      zeros = 0;
    }
    patched += static_cast<char>(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return patched;
}

// An access unit (start codes before each unit) with each sequence parameter set replaced as
// claimingPictureSize does; false when one could not be.
bool claimInUnits(std::string* data, std::uint32_t mbWidth, std::uint32_t mbHeight) {
  std::vector<std::size_t> starts;  // of each unit, past its start code
  for (std::size_t i = 0; i + 2 < data->size(); ++i) {
    if ((*data)[i] == 0 && (*data)[i + 1] == 0 && (*data)[i + 2] == 1) starts.push_back(i + 3);
  }
  std::string out = data->substr(0, starts.empty() ? data->size() : starts[0]);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    std::size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : data->size();
    // A four-byte start code's leading zero is kept, outside the unit before it.
    std::size_t unitEnd = end;
    if (k + 1 < starts.size() && unitEnd > starts[k] && (*data)[unitEnd - 1] == 0) --unitEnd;
    std::string unit = data->substr(starts[k], unitEnd - starts[k]);
    if (!unit.empty() && (unit[0] & 0x1F) == 7) {
      unit = claimingPictureSize(unit, mbWidth, mbHeight);
      if (unit.empty()) return false;
    }
    out += unit;
    out += data->substr(unitEnd, end - unitEnd);
    if (k + 1 < starts.size()) out += std::string("\0\0\1", 3);
  }
  *data = std::move(out);
  return true;
}

// Copies the transport stream `from` to `to`, every sequence parameter set in it claiming
// `mbWidth` x `mbHeight` macroblocks. Nothing is decoded.
bool copyClaimingPictureSize(const std::string& from, const std::string& to, std::uint32_t mbWidth,
                             std::uint32_t mbHeight, std::string* why) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, from.c_str(), nullptr, nullptr) < 0) {
    *why = "cannot open " + from;
    return false;
  }
  AVFormatContext* out = nullptr;
  // The input's header is true: its search is cheap, and gives the sound's parameters.
  bool ok = avformat_find_stream_info(in, nullptr) >= 0 &&
            avformat_alloc_output_context2(&out, nullptr, "mpegts", to.c_str()) >= 0 && out;
  for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
    AVStream* st = avformat_new_stream(out, nullptr);
    ok = st != nullptr;
    if (!ok) break;
    st->codecpar->codec_type = in->streams[i]->codecpar->codec_type;
    st->codecpar->codec_id = in->streams[i]->codecpar->codec_id;
    st->codecpar->sample_rate = in->streams[i]->codecpar->sample_rate;
    av_channel_layout_copy(&st->codecpar->ch_layout, &in->streams[i]->codecpar->ch_layout);
    st->time_base = in->streams[i]->time_base;
  }
  ok = ok && avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  if (!ok) *why = "cannot copy " + from + " to " + to;
  AVPacket* pkt = av_packet_alloc();
  AVPacket* copy = av_packet_alloc();
  while (ok && av_read_frame(in, pkt) >= 0) {
    std::string data(reinterpret_cast<const char*>(pkt->data), static_cast<std::size_t>(pkt->size));
    if (in->streams[pkt->stream_index]->codecpar->codec_id == AV_CODEC_ID_H264 &&
        !claimInUnits(&data, mbWidth, mbHeight)) {
      *why = "a parameter set laid out otherwise";
      ok = false;
    }
    ok = ok && av_new_packet(copy, static_cast<int>(data.size())) >= 0;
    if (ok) {
      std::memcpy(copy->data, data.data(), data.size());
      copy->pts = pkt->pts;
      copy->dts = pkt->dts;
      copy->flags = pkt->flags;
      copy->stream_index = pkt->stream_index;
      ok = av_interleaved_write_frame(out, copy) >= 0;
      if (!ok && why->empty()) *why = "a packet was refused";
    }
    av_packet_unref(copy);
    av_packet_unref(pkt);
  }
  if (ok) ok = av_write_trailer(out) >= 0;
  av_packet_free(&pkt);
  av_packet_free(&copy);
  if (out) avio_closep(&out->pb);
  avformat_free_context(out);
  avformat_close_input(&in);
  return ok;
}

TEST_F(PlaybackTest, AStreamWhoseHeaderClaimsHugePicturesIsSearchedWithinThePictureCap) {
  // A live transport stream's 320 x 240 pictures under parameter sets claiming 16,000 x 12,000.
  // The decoders that search the streams' parameters decoded at the claimed size: a picture of
  // 288 MB, written through where the missing slices were hidden, over 1 GB at the peak.
  kltest::ClipRecipe recipe;
  recipe.container = "mpegts";
  recipe.width = 320;
  recipe.height = 240;
  recipe.seconds = 1;
  std::string truth = media(recipe, "claimed-true.ts");
  std::string lie = dir_ + "/claimed-huge.ts";
  std::string why;
  ASSERT_TRUE(copyClaimingPictureSize(truth, lie, 1000, 750, &why)) << why;
  ASSERT_GE(ResidentPeak::statusKb("VmHWM:"), 0) << "the kernel keeps the peak";
  std::int64_t rise[2] = {};
  for (int i : {0, 1}) {
    ResidentPeak peak;
    Playback p(argsFor(i == 0 ? truth : lie));
    ASSERT_TRUE(p.rec.waitFor(NP_PREPARED)) << i;
    p.send(FF_TOGGLEPAUSE);
    EXPECT_EQ(p.finish(), kExitNormal) << i;
    rise[i] = peak.rise();
  }
  // The claimed size may cost the decoders' tables for it (about 65 MB), never a picture of that
  // size. ThreadSanitizer keeps shadow memory for every byte touched, four or five times it.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KL_TEST_SHADOWED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(KL_TEST_SHADOWED)
  constexpr std::int64_t kAllowance = std::int64_t{640} << 20;
#else
  constexpr std::int64_t kAllowance = std::int64_t{128} << 20;
#endif
  EXPECT_LT(rise[1] - rise[0], kAllowance) << "true header: " << (rise[0] >> 20) << " MB, claimed: "
                                           << (rise[1] >> 20) << " MB";
}

TEST_F(PlaybackTest, AudioFollowsAnotherMasterClockToTheEnd) {
  // With video or the external clock as master the sound's sample counts are adjusted; the
  // external clock runs from the start of the playback, so the sound starts behind it.
  for (const char* sync : {"video", "ext"}) {
    Playback p(argsFor(redClip(), {"-sync", sync}));
    ASSERT_TRUE(p.rec.waitFor(NP_PREPARED)) << sync;
    p.send(FF_TOGGLEPAUSE);
    EXPECT_EQ(p.finish(), kExitNormal) << sync;
    EXPECT_EQ(p.result.framesDecoded, 50) << sync;
    // Late pictures are dropped under a clock other than video's, and a loaded machine makes
    // more of them late: at least some must still be shown.
    EXPECT_GE(p.rec.frames, 10) << sync;
    EXPECT_EQ(p.rec.count(NP_ERROR), 0) << sync;
  }
}

TEST_F(PlaybackTest, ABitmapSubtitleIsBlendedIntoThePicturesOfItsTime) {
  kltest::ClipRecipe recipe;
  recipe.container = "matroska";
  recipe.subtitle = true;
  recipe.box = {0.4, 1.2, 40, 40, 80, 40};  // white, over the picture's centre
  std::string path = media(recipe, "subtitled.mkv");
  Playback p(argsFor(path));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  EXPECT_EQ(p.finish(), kExitNormal);
  std::lock_guard lock(p.rec.mu);
  const std::vector<int>& luma = p.rec.centreLuma;
  ASSERT_GE(luma.size(), 30u);
  EXPECT_NEAR(luma.front(), 81, 4) << "red before the subtitle's time";
  EXPECT_NEAR(luma.back(), 81, 4) << "red again once it was cleared";
  int white = 0;
  for (int y : luma) {
    if (y > 200) ++white;
  }
  EXPECT_GE(white, 10) << "about 20 pictures lie between 0.4 and 1.2 s";
  EXPECT_LE(white, 22);
  // The box's pictures form one run: shown once, cleared once.
  auto first = std::find_if(luma.begin(), luma.end(), [](int y) { return y > 200; });
  auto after = std::find_if(first, luma.end(), [](int y) { return y <= 200; });
  EXPECT_TRUE(std::none_of(after, luma.end(), [](int y) { return y > 200; }));
}

TEST_F(PlaybackTest, TransportStreamAndFlashContainersPlayToTheirEnd) {
  for (const char* container : {"mpegts", "flv"}) {
    kltest::ClipRecipe recipe;
    recipe.container = container;
    recipe.seconds = 1;
    std::string path = media(recipe, std::string("one.") + container);
    Playback p(argsFor(path));
    ASSERT_TRUE(p.rec.waitFor(NP_PREPARED)) << container;
    p.send(FF_TOGGLEPAUSE);
    EXPECT_EQ(p.finish(), kExitNormal) << container;
    EXPECT_EQ(p.result.framesDecoded, 25) << container;
    EXPECT_GE(p.rec.frames, 15) << container << ": a few late pictures may be dropped";
  }
}

TEST_F(PlaybackTest, AudioOnlyMediaIsPreparedByTheReadThreadAndTimedByTheAudio) {
  kltest::ClipRecipe recipe;
  recipe.container = "ipod";
  recipe.video = false;
  recipe.seconds = 1.5;
  std::string path = media(recipe, "tone.m4a");
  Playback p(argsFor(path));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  EXPECT_EQ(p.rec.info.videoStreamIndex, -1);
  PlaybackSnapshot shown = playbackSnapshot();
  EXPECT_EQ(shown.showMode, 2) << "the spectrum when there are no pictures";
  EXPECT_EQ(shown.surfaceWidth, 0) << "but no surface to draw it in";
  EXPECT_EQ(p.rec.params(NP_VIDEOSIZE).size(), 0u);
  p.send(FF_TOGGLEPAUSE);
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_EQ(p.rec.frames, 0);
  EXPECT_EQ(p.rec.count(NP_LOADEDRANGE), 0);
  std::lock_guard lock(p.rec.mu);
  ASSERT_FALSE(p.rec.times.empty());
  EXPECT_GT(p.rec.times.back(), 0.7);
}

// ---- Failures -------------------------------------------------------------------------------

TEST_F(PlaybackTest, FailuresEndWithTheirCodes) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    int code;
  } cases[] = {
      {"missing file", argsFor(dir_ + "/nothing-here.mp4"), kExitOpenFailed},
      {"no audio or video stream", argsFor(redClip(), {"-an", "-vn"}), kExitNoStreams},
      {"no input name", {"sdl_app", "-cache", "5000"}, kExitNoInput},
      {"bad option", {"sdl_app", "-cache", "lots", redClip()}, kExitNoInput},
  };
  for (const Case& c : cases) {
    Playback p(c.argv);
    EXPECT_EQ(p.finish(), c.code) << c.what;
    EXPECT_EQ(p.rec.params(NP_ERROR), (std::vector<int>{c.code})) << c.what;
    EXPECT_EQ(p.rec.count(NP_COMPLETION), 0) << c.what;
    EXPECT_EQ(p.rec.count(NP_PREPARED), 0) << c.what;
  }
}

TEST_F(PlaybackTest, AFailingPictureSurfaceEndsWith304) {
  setSurfaceFailureForTesting(true);
  Playback p(argsFor(redClip()));
  EXPECT_EQ(p.finish(), kExitSurfaceFailed);
  EXPECT_EQ(p.rec.params(NP_ERROR), (std::vector<int>{kExitSurfaceFailed}));
}

TEST_F(PlaybackTest, AStreamThatEndsLongBeforeItsDurationReports305) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 120;
  recipe.width = 64;
  recipe.height = 48;
  recipe.fps = 10;
  std::string path = media(recipe, "long.mp4");
  // The index says 120 s; the data stops after about a second and a half.
  std::string cut = dir_ + "/cut.mp4";
  {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::ofstream out(cut, std::ios::binary);
    std::size_t keep = all.find("mdat");
    ASSERT_NE(keep, std::string::npos);
    out << all.substr(0, keep + (all.size() - keep) / 80);
  }
  Playback p(argsFor(cut));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  EXPECT_EQ(p.finish(), kExitCutShort);
  EXPECT_EQ(p.rec.params(NP_ERROR), (std::vector<int>{kExitCutShort}));
}

// ---- Seeking and stopping -------------------------------------------------------------------

// Holds the event loop between a seek's target and its number until the read thread has been
// past its look for a seek and two sound callbacks have begun after that, so that one has ended:
// a callback's end once cleared the new target, taking it for the last seek's. Were the read
// thread asked before the target had its number, it seeks there; the hold then lasts until the
// sound has taken the first packet after the seek ("seek done") and a time is reported. The
// hook takes none of the playback's locks.
struct SeekBetweenTargetAndNumber {
  static inline std::mutex mu;
  static inline std::condition_variable cv;
  static inline bool armed = false, held = false;
  static inline int callbacks = 0, readerLooks = 0, readerSeeks = 0;
  static inline Recorder* rec = nullptr;
  static void hook(PlaybackPoint point) {
    std::unique_lock lock(mu);
    if (point == PlaybackPoint::SoundCallbackBegins) {
      ++callbacks;
    } else if (point == PlaybackPoint::ReaderLookedForSeek || point == PlaybackPoint::ReaderSought) {
      ++readerLooks;
      readerSeeks += point == PlaybackPoint::ReaderSought;
    } else if (point == PlaybackPoint::SeekAsked && armed) {
      armed = false;
      int looks = readerLooks, seeks = readerSeeks;
      held = cv.wait_for(lock, 10s, [&] { return readerLooks > looks; });
      if (readerSeeks > seeks) {
        lock.unlock();
        std::unique_lock r(rec->mu);
        rec->cv.wait_for(r, 10s, [&] { return reportsAfterSeekDone(*rec) > 0; });
        r.unlock();
        lock.lock();
      }
      int from = callbacks;
      held = cv.wait_for(lock, 10s, [&] { return callbacks >= from + 2; }) && held;
      return;
    }
    cv.notify_all();
  }
  // Time reports after the first "seek done" (0 without one); the recorder's lock held.
  static std::size_t reportsAfterSeekDone(const Recorder& r) {
    std::size_t n = 0;
    bool done = false;
    for (auto& [type, param] : r.reports) {
      done = done || type == NP_SEEKDONE;
      n += done && type == NP_CURRENTTIME;
    }
    return n;
  }
};

TEST_F(PlaybackTest, ASeekIsReportedOnceAndMovesThePosition) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 6;
  std::string path = media(recipe, "six.mp4");
  setPointHookForTesting(&SeekBetweenTargetAndNumber::hook);
  Playback p(argsFor(path));
  {
    std::lock_guard lock(SeekBetweenTargetAndNumber::mu);
    SeekBetweenTargetAndNumber::armed = true;
    SeekBetweenTargetAndNumber::held = false;
    SeekBetweenTargetAndNumber::rec = &p.rec;
  }
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.rec.waitFor(NP_FRAME));
  p.send(FF_SEEKTO, 4);
  ASSERT_TRUE(p.rec.waitFor(NP_SEEKDONE));
  p.send(FF_GETCURPOS);
  ASSERT_TRUE(p.rec.waitFor(NP_POSITION));
  // At the target, or at the first packet's time when that lies within a second of it.
  EXPECT_GE(p.rec.params(NP_POSITION).back(), 3);
  {
    std::unique_lock lock(p.rec.mu);
    ASSERT_TRUE(p.rec.cv.wait_for(lock, 20s, [&] { return SeekBetweenTargetAndNumber::reportsAfterSeekDone(p.rec) >= 2; }));
  }
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_EQ(p.rec.count(NP_SEEKDONE), 1);
  {
    std::lock_guard lock(SeekBetweenTargetAndNumber::mu);
    EXPECT_TRUE(SeekBetweenTargetAndNumber::held) << "the seek was asked while the reader and a sound callback ran";
  }
  std::lock_guard lock(p.rec.mu);
  std::size_t after = p.rec.times.size() - SeekBetweenTargetAndNumber::reportsAfterSeekDone(p.rec);
  EXPECT_NEAR(p.rec.times[after], 4.0, 1.0) << "reported times continue from the target";
  for (std::size_t i = after; i < p.rec.times.size(); ++i) EXPECT_GE(p.rec.times[i], 3.0) << i;
}

TEST_F(PlaybackTest, TwoQuickSeeksCarryOutTheSecond) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 6;
  std::string path = media(recipe, "six.mp4");
  Playback p(argsFor(path));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_SEEKTO, 2);
  p.send(FF_SEEKTO, 5);
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.rec.waitFor(NP_SEEKDONE));
  p.send(FF_GETCURPOS);
  ASSERT_TRUE(p.rec.waitFor(NP_POSITION));
  EXPECT_GE(p.rec.params(NP_POSITION).back(), 4);

  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_EQ(p.rec.count(NP_SEEKDONE), 1);
}

TEST_F(PlaybackTest, ASeekToTheEndStopsNormally) {
  Playback p(argsFor(redClip()));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_SEEKTO, 99);
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_EQ(p.rec.count(NP_COMPLETION), 1);
}

// A source that hands out its bytes at the pace the test sets, polling the abort request in
// every wait as a kit byte source must.
class GatedSource : public ByteSource {
 public:
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    std::size_t allowed = 0;  // bytes that may be read so far
    bool openStalls = false;
    std::size_t trickle = 0;  // past `allowed`, this many bytes every 5 ms (0: none)
    int openError = 0;
    bool sizeUnknown = false;  // as a live stream's
    std::atomic<int> waiting{0};
    void allow(std::size_t n) {
      std::lock_guard lock(mu);
      allowed = n;
      cv.notify_all();
    }
  };
  GatedSource(std::string data, Gate* gate) : data_(std::move(data)), gate_(gate) {}
  int open(const std::atomic<int>& abort) override {
    std::unique_lock lock(gate_->mu);
    while (gate_->openStalls) {
      if (abort) return AVERROR_EXIT;
      ++gate_->waiting;
      gate_->cv.wait_for(lock, 5ms);
    }
    return gate_->openError;
  }
  int read(std::uint8_t* buffer, int size, const std::atomic<int>& abort) override {
    std::unique_lock lock(gate_->mu);
    while (pos_ >= gate_->allowed && pos_ < data_.size()) {
      if (abort) return AVERROR_EXIT;
      ++gate_->waiting;
      gate_->cv.wait_for(lock, 5ms);
      if (gate_->trickle && pos_ >= gate_->allowed) gate_->allowed = pos_ + gate_->trickle;
    }
    if (pos_ >= data_.size()) return AVERROR_EOF;
    std::size_t n = std::min({static_cast<std::size_t>(size), data_.size() - pos_,
                              gate_->allowed - pos_});
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<int>(n);
  }
  std::int64_t seek(std::int64_t offset, int whence) override {
    if (gate_->sizeUnknown && (whence == AVSEEK_SIZE || whence == SEEK_END)) return -1;
    if (whence == AVSEEK_SIZE) return static_cast<std::int64_t>(data_.size());
    std::int64_t base = whence == SEEK_CUR ? static_cast<std::int64_t>(pos_)
                        : whence == SEEK_END ? static_cast<std::int64_t>(data_.size())
                                             : 0;
    std::int64_t target = base + offset;
    if (target < 0 || target > static_cast<std::int64_t>(data_.size())) return -1;
    pos_ = static_cast<std::size_t>(target);
    return target;
  }

 private:
  std::string data_;
  Gate* gate_;
  std::size_t pos_ = 0;
};

TEST_F(PlaybackTest, AStopDuringAStalledOpenOrReadIsANormalStop) {
  std::string data = readFile(redClip());
  for (bool stallOpen : {true, false}) {
    GatedSource::Gate gate;
    gate.openStalls = stallOpen;
    gate.allow(stallOpen ? data.size() : 0);
    setByteSourceResolver([&](const std::string& url) -> std::unique_ptr<ByteSource> {
      if (url.rfind("kit://", 0) != 0) return nullptr;
      return std::make_unique<GatedSource>(data, &gate);
    });
    Playback p(argsFor("kit://stalled.mp4"));
    auto deadline = Clock::now() + 10s;
    while (gate.waiting < 3 && Clock::now() < deadline) std::this_thread::yield();
    ASSERT_GE(gate.waiting, 3) << "the source is waiting";
    p.send(FF_STOP, 1);
    EXPECT_EQ(p.finish(), kExitNormal) << (stallOpen ? "open" : "read");
    EXPECT_EQ(p.rec.count(NP_COMPLETION), 1);
    EXPECT_EQ(p.rec.count(NP_ERROR), 0);
  }
}

TEST_F(PlaybackTest, TheKitHttpLayersRefusalsEndWith514) {
  GatedSource::Gate gate;
  gate.openError = -512;
  int opens = 0;
  setByteSourceResolver([&](const std::string&) -> std::unique_ptr<ByteSource> {
    ++opens;
    return std::make_unique<GatedSource>("", &gate);
  });
  Playback p(argsFor("http://refused.example/v.mp4"));
  EXPECT_EQ(p.finish(), kExitHttpRefused);
  EXPECT_EQ(p.rec.params(NP_ERROR), (std::vector<int>{kExitHttpRefused}));
  EXPECT_EQ(opens, 1) << "a refusal is not tried again";
}

TEST_F(PlaybackTest, AThrottledNetworkSourceCachesAndReportsItsRefill) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 8;
  recipe.width = 64;
  recipe.height = 48;
  std::string data = readFile(media(recipe, "eight.mp4"));
  GatedSource::Gate gate;
  gate.allow(data.size() / 5);
  gate.trickle = 8;  // well below the clip's rate
  setByteSourceResolver([&](const std::string&) -> std::unique_ptr<ByteSource> {
    return std::make_unique<GatedSource>(data, &gate);
  });
  Playback p(argsFor("http://slow.example/eight.mp4"));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.rec.waitFor(NP_CACHE)) << "the queue ran low";
  EXPECT_EQ(p.rec.params(NP_CACHE), (std::vector<int>{1}));
  gate.allow(data.size());
  ASSERT_TRUE(p.rec.waitFor(NP_CACHE, 30s, 2));
  EXPECT_EQ(p.rec.params(NP_CACHE), (std::vector<int>{1, 0}));
  std::vector<int> percents = p.rec.params(NP_CACHEPERCENT);
  ASSERT_GE(percents.size(), 3u);
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
  // Only rises are reported; the end of the phase reports 100 once more.
  for (std::size_t i = 1; i + 1 < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
}

TEST_F(PlaybackTest, AClipFromTheFixtureServerPlaysOverHttp) {
  kltest::FixtureServer server;
  kltest::Reply reply;
  reply.body = readFile(redClip());
  reply.contentType = "video/mp4";
  server.route("GET", "/clip.mp4", reply);
  ASSERT_TRUE(server.start());
  Playback p(argsFor(server.url("/clip.mp4")));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_GE(p.rec.frames, 40);
  EXPECT_GE(server.requestCount(), 1u);
}

TEST_F(PlaybackTest, AnHlsPlaylistFromTheFixtureServerPlaysItsSegmentsInTurn) {
  kltest::ClipRecipe recipe;
  recipe.container = "hls";
  recipe.seconds = 3;
  recipe.hlsSegment = 1;
  std::string hlsDir = dir_ + "/hls";
  std::string playlist = media(recipe, "hls/index.m3u8");
  ASSERT_FALSE(playlist.empty());
  kltest::FixtureServer server;
  int segments = 0;
  for (const auto& entry : std::filesystem::directory_iterator(hlsDir)) {
    kltest::Reply reply;
    reply.body = readFile(entry.path().string());
    bool isPlaylist = entry.path().extension() == ".m3u8";
    reply.contentType = isPlaylist ? "application/vnd.apple.mpegurl" : "video/mp2t";
    // Without it the kit's client asks a second time, as for any server that cannot seek.
    reply.headers = {{"Accept-Ranges", "bytes"}};
    segments += !isPlaylist;
    server.route("GET", "/live/" + entry.path().filename().string(), reply);
  }
  ASSERT_GE(segments, 3);
  ASSERT_TRUE(server.start());
  Playback p(argsFor(server.url("/live/index.m3u8")));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_EQ(p.result.framesDecoded, 75);
  EXPECT_GE(p.rec.frames, 60);
  std::size_t fetched = 0;
  for (const auto& r : server.requests()) fetched += r.path.find(".ts") != std::string::npos;
  EXPECT_EQ(fetched, static_cast<std::size_t>(segments)) << "each segment once";
}

TEST_F(PlaybackTest, PauseAndQueriesWhilePlaying) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 6;
  std::string path = media(recipe, "six.mp4");
  Playback p(argsFor(path));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_ISPLAYING);
  ASSERT_TRUE(p.rec.waitFor(NP_PLAYING));
  EXPECT_EQ(p.rec.params(NP_PLAYING).back(), 1) << "user-paused until started";
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.rec.waitFor(NP_FRAME));
  p.send(FF_TOGGLEPAUSE);
  p.send(FF_ISPLAYING);
  ASSERT_TRUE(p.rec.waitFor(NP_PLAYING, 30s, 2));
  EXPECT_EQ(p.rec.params(NP_PLAYING).back(), 1);
  EXPECT_EQ(p.rec.params(NP_PAUSETOGGLED), (std::vector<int>{1, 0}));
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
}

// ---- What the playback shows of itself --------------------------------------------------------

// Waits until the running playback's snapshot satisfies `ok`; the last snapshot taken.
template <typename Pred>
PlaybackSnapshot waitSnapshot(Pred ok, std::chrono::seconds limit = 20s) {
  auto deadline = Clock::now() + limit;
  PlaybackSnapshot s = playbackSnapshot();
  while (!ok(s) && Clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    s = playbackSnapshot();
  }
  return s;
}

// Holds the read thread at the end of the first pass until the sound's queue has drained: the
// moment a busy machine could reach by chance, where the end was reported before the pass
// that seeks back looked.
struct EndOfFirstPass {
  static inline std::atomic<bool> armed{false};
  static inline std::atomic<bool> drained{false};
  static void hook(PlaybackPoint point) {
    if (point != PlaybackPoint::ReaderAtTheEnd || !armed.exchange(false)) return;
    drained = waitSnapshot([](const PlaybackSnapshot& s) { return s.audioPackets == 0; }).audioPackets == 0;
  }
};

TEST_F(PlaybackTest, LoopTwicePlaysTheClipTwice) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 1;
  std::string path = media(recipe, "short.mp4");
  EndOfFirstPass::armed = true;
  EndOfFirstPass::drained = false;
  setPointHookForTesting(&EndOfFirstPass::hook);
  Playback p(argsFor(path, {"-loop", "2", "-autoexit"}));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_TRUE(EndOfFirstPass::drained) << "the read thread was held at the end of the first pass";
  EXPECT_EQ(p.result.framesDecoded, 50);
  EXPECT_EQ(p.rec.count(NP_COMPLETION), 1);
}

TEST_F(PlaybackTest, WithoutSoundPositionsFollowThePicturesAndGoBackWithASeek) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 6;
  recipe.audio = false;
  std::string path = media(recipe, "six-silent.mp4");
  Playback p(argsFor(path));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  auto waitTimes = [&](auto ok) {
    std::unique_lock lock(p.rec.mu);
    return p.rec.cv.wait_for(lock, 30s, [&] { return !p.rec.times.empty() && ok(p.rec.times.back()); });
  };
  ASSERT_TRUE(waitTimes([](double t) { return t >= 3.0; }));
  p.send(FF_SEEKTO, 1);
  EXPECT_TRUE(waitTimes([](double t) { return t < 2.5; })) << "reported times go back with the seek";
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
  std::lock_guard lock(p.rec.mu);
  const std::vector<double>& times = p.rec.times;
  for (std::size_t i = 1; i < times.size(); ++i) {
    if (times[i - 1] >= 3.0 && times[i] < 2.5) continue;  // the seek
    EXPECT_GE(times[i], times[i - 1]) << i;
  }
}

// Once armed, parks the next two sound callbacks until the test lets each go. A callback holds
// SDL's device lock, which the read thread takes under the playback's own locks: the hook takes
// none of them, and the test looks at the playback meanwhile.
struct ParkedSoundCallbacks {
  static inline std::mutex mu;
  static inline std::condition_variable cv;
  static inline bool armed = false;
  static inline int parked = 0, released = 0;
  static void hook(PlaybackPoint point) {
    if (point != PlaybackPoint::SoundCallbackBegins) return;
    std::unique_lock lock(mu);
    if (!armed || parked == 2) return;
    int mine = ++parked;
    cv.notify_all();
    cv.wait_for(lock, 30s, [&] { return released >= mine; });
  }
  static void arm() {
    std::lock_guard lock(mu);
    armed = true;
    parked = released = 0;
  }
  static bool waitParked(int n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 30s, [&] { return parked >= n; });
  }
  static void release(int n) {
    std::lock_guard lock(mu);
    released = n;
    cv.notify_all();
  }
  static void disarm() {
    std::lock_guard lock(mu);
    armed = false;
    released = parked;
    cv.notify_all();
  }
};

TEST_F(PlaybackTest, ALateSoundCallbackNeitherRunsThePositionOnNorStepsItBackButASeekMovesIt) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 6;
  std::string path = media(recipe, "six.mp4");
  setPointHookForTesting(&ParkedSoundCallbacks::hook);
  Playback p(argsFor(path));
  struct Disarm {
    ~Disarm() { ParkedSoundCallbacks::disarm(); }
  } disarm;
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  auto waitTimes = [&](auto ok) {
    std::unique_lock lock(p.rec.mu);
    return p.rec.cv.wait_for(lock, 30s, [&] { return ok(p.rec.times); });
  };
  ASSERT_TRUE(waitTimes([](const std::vector<double>& t) { return !t.empty() && t.back() >= 0.5; }));
  // A callback a second late: parked until the clock the pictures follow has run on a second.
  ParkedSoundCallbacks::arm();
  ASSERT_TRUE(ParkedSoundCallbacks::waitParked(1));
  double heldFrom = playbackSnapshot().masterClock;
  waitSnapshot([&](const PlaybackSnapshot& s) { return s.masterClock >= heldFrom + 1.0; });
  std::size_t late;
  {
    std::lock_guard lock(p.rec.mu);
    late = p.rec.times.size();
  }
  ParkedSoundCallbacks::release(1);
  // The user pauses just after it, before the next callback runs.
  ASSERT_TRUE(ParkedSoundCallbacks::waitParked(2));
  p.send(FF_TOGGLEPAUSE);
  EXPECT_TRUE(waitSnapshot([](const PlaybackSnapshot& s) { return s.paused; }).paused);
  ParkedSoundCallbacks::release(2);
  // Two reports while paused after the late callback's own.
  ASSERT_TRUE(waitTimes([&](const std::vector<double>& t) { return t.size() >= late + 3; }));
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(waitTimes([](const std::vector<double>& t) { return t.back() >= 3.0; }));
  p.send(FF_SEEKTO, 1);
  ASSERT_TRUE(p.rec.waitFor(NP_SEEKDONE));
  // The reports before the seek was done, then those after it.
  auto split = [&] {
    std::size_t n = 0;
    for (auto& [t, param] : p.rec.reports) {
      if (t == NP_SEEKDONE) break;
      n += t == NP_CURRENTTIME;
    }
    return n;
  };
  std::size_t before;
  {
    std::lock_guard lock(p.rec.mu);
    before = split();
  }
  ASSERT_TRUE(waitTimes([&](const std::vector<double>& t) { return t.size() >= before + 3; }));
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);

  std::lock_guard lock(p.rec.mu);
  const std::vector<double>& times = p.rec.times;
  ASSERT_LT(late, before);
  EXPECT_LE(times[late], heldFrom + 0.1)
      << "a late callback reads no further than the sound the device was given";
  for (std::size_t i = 1; i < times.size(); ++i) {
    if (i == before) continue;
    EXPECT_GE(times[i], times[i - 1]) << i << (i > late ? " after" : " before") << " the late callback";
  }
  EXPECT_GE(times[before - 1], 3.0);
  EXPECT_NEAR(times[before], 1.0, 1.0) << "reported times go back with the seek";
}

// Sign changes along the middle band's waves: how far each column's white run reaches below
// the centre line (0 where it does not).
int waveSignChanges(const PlaybackSnapshot& s) {
  if (s.surfaceWidth <= 0) return -1;
  int centre = s.surfaceHeight / 2;
  auto white = [&](int x, int y) { return s.surface[static_cast<std::size_t>(y * s.surfaceWidth + x)] == 0xFFFFFF; };
  int changes = 0;
  bool last = false;
  for (int x = 0; x < s.surfaceWidth; ++x) {
    bool below = white(x, centre) && centre + 1 < s.surfaceHeight && white(x, centre + 1);
    if (x > 0 && below != last) ++changes;
    last = below;
  }
  return changes;
}

// Columns of the surface with anything drawn in them.
int drawnColumns(const PlaybackSnapshot& s) {
  int n = 0;
  for (int x = 0; x < s.surfaceWidth; ++x) {
    for (int y = 0; y < s.surfaceHeight; ++y) {
      if (s.surface[static_cast<std::size_t>(y * s.surfaceWidth + x)] != 0) {
        ++n;
        break;
      }
    }
  }
  return n;
}

TEST_F(PlaybackTest, TheWavesOfTheSoundReplaceThePictures) {
  // 441 Hz at 44,100 samples a second: 100 columns a period; 1,764 Hz: 25.
  struct Case {
    double hz;
    int low, high;  // sign changes across the 160 columns
  } cases[] = {{441, 2, 5}, {1764, 10, 15}};
  for (const Case& c : cases) {
    kltest::ClipRecipe recipe;
    recipe.seconds = 4;
    recipe.toneHz = c.hz;
    std::string path = media(recipe, "tone" + std::to_string(static_cast<int>(c.hz)) + ".mp4");
    Playback p(argsFor(path, {"-showmode", "waves"}));
    ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
    p.send(FF_TOGGLEPAUSE);
    PlaybackSnapshot s = waitSnapshot([&](const PlaybackSnapshot& s) {
      int n = waveSignChanges(s);
      return n >= c.low && n <= c.high;
    });
    EXPECT_EQ(s.showMode, 1);
    EXPECT_EQ(s.surfaceWidth, 160);
    EXPECT_EQ(s.surfaceHeight, 120);
    EXPECT_GE(waveSignChanges(s), c.low) << c.hz;
    EXPECT_LE(waveSignChanges(s), c.high) << c.hz;
    EXPECT_EQ(p.finish(), kExitNormal);
    EXPECT_EQ(p.rec.count(NP_FRAME), 0) << "the pictures are not shown";
  }
}

TEST_F(PlaybackTest, TheSpectrumPutsAToneInItsRowAtTheRefreshInterval) {
  // 120 rows take a 256-point transform: 3,445.3 Hz is bin 20 at 44,100 samples a second,
  // drawn at row 100. A refresh draws one column; "rdftspeed" sets how often it comes.
  kltest::ClipRecipe recipe;
  recipe.seconds = 3;
  recipe.toneHz = 20 * 44100.0 / 256;
  std::string path = media(recipe, "bin20.mp4");
  struct Case {
    std::vector<std::string> extra;
    int fewest, most;  // columns after 1.5 s of sound
  } cases[] = {{{"-showmode", "rdft"}, 15, 160}, {{"-showmode", "2", "-rdftspeed", "1000"}, 1, 3}};
  for (const Case& c : cases) {
    Playback p(argsFor(path, c.extra));
    ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
    p.send(FF_TOGGLEPAUSE);
    {
      std::unique_lock lock(p.rec.mu);
      ASSERT_TRUE(p.rec.cv.wait_for(lock, 20s, [&] { return !p.rec.times.empty() && p.rec.times.back() >= 1.5; }));
    }
    PlaybackSnapshot s = playbackSnapshot();
    int columns = drawnColumns(s);
    EXPECT_GE(columns, c.fewest) << c.extra.back();
    EXPECT_LE(columns, c.most) << c.extra.back();
    for (int x = 0; x < s.surfaceWidth; ++x) {
      int brightest = -1;
      std::uint32_t best = 0;
      for (int y = 0; y < s.surfaceHeight; ++y) {
        std::uint32_t red = s.surface[static_cast<std::size_t>(y * s.surfaceWidth + x)] >> 16;
        if (red > best) best = red, brightest = y;
      }
      if (brightest >= 0 && best > 60) {
        EXPECT_NEAR(brightest, 100, 1) << "column " << x;
      }
    }
    p.send(FF_STOP, 1);
    EXPECT_EQ(p.finish(), kExitNormal);
  }
}

// A step on a slow machine. The refresh comes round to the step's picture late: the event loop,
// having set the step going, is held until the clock has run on for more than a picture's time.
// The video thread is slow to queue the next picture: it is held until the stream has paused
// again or the refresh has shown a second picture.
struct SlowStep {
  static inline std::atomic<bool> armed{false};
  static inline std::atomic<int> shownBefore{0};
  static inline Recorder* rec = nullptr;
  static void hook(PlaybackPoint point) {
    if (!armed) return;
    if (point == PlaybackPoint::StepGoing) {
      double from = playbackSnapshot().masterClock;
      waitSnapshot([&](const PlaybackSnapshot& s) { return s.masterClock >= from + 0.1; });
    } else if (point == PlaybackPoint::VideoQueuesPicture) {
      waitSnapshot([](const PlaybackSnapshot& s) {
        int shown = rec->count(NP_FRAME);
        return (s.paused && shown > shownBefore) || shown >= shownBefore + 2;
      });
    }
  }
};

TEST_F(PlaybackTest, AStepShowsOnePictureAndPausesAgain) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 6;
  std::string path = media(recipe, "six.mp4");
  SlowStep::armed = false;
  setPointHookForTesting(&SlowStep::hook);
  Playback p(argsFor(path));
  SlowStep::rec = &p.rec;
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  // Paused at the start, the video thread fills both picture slots and waits: at rest, every
  // picture queued has been shown but the two waiting.
  ASSERT_EQ(waitSnapshot([](const PlaybackSnapshot& s) { return s.picturesQueued == 2; }).picturesQueued, 2);
  SlowStep::armed = true;
  int shown = 0;
  for (int step = 1; step <= 3; ++step) {
    SlowStep::shownBefore = shown;
    while (!stepToNextFrame()) std::this_thread::yield();
    // The step is done once its picture is shown, the stream has paused again and the video
    // thread has filled the slot that picture freed.
    PlaybackSnapshot s = waitSnapshot([&](const PlaybackSnapshot& s) {
      int now = p.rec.count(NP_FRAME);
      return now > shown && s.paused && s.picturesQueued - now == 2;
    });
    int now = p.rec.count(NP_FRAME);
    EXPECT_TRUE(s.paused) << step;
    EXPECT_EQ(now - shown, 1) << step << ": one picture is shown";
    EXPECT_EQ(s.picturesQueued - now, 2) << step << ": none is passed over";
    shown = now;
  }
  SlowStep::armed = false;
  p.send(FF_ISPLAYING);
  ASSERT_TRUE(p.rec.waitFor(NP_PLAYING));
  EXPECT_EQ(p.rec.params(NP_PLAYING).back(), 1) << "still paused for the user";
  EXPECT_TRUE(playbackSnapshot().paused);
  EXPECT_EQ(p.rec.count(NP_FRAME), shown) << "nothing more while paused";
  EXPECT_EQ(p.rec.count(NP_PLAYSTATE), 0);
  p.send(FF_TOGGLEPAUSE);
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_EQ(p.rec.params(NP_PLAYSTATE).size(), 1u);
  EXPECT_GE(p.rec.frames, 100) << "plays on to the end";
}

TEST_F(PlaybackTest, AStepWhilePlayingLeavesThePlaybackPausedForTheUser) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 6;
  std::string path = media(recipe, "six.mp4");
  Playback p(argsFor(path));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.rec.waitFor(NP_FRAME));
  while (!stepToNextFrame()) std::this_thread::yield();
  ASSERT_TRUE(waitSnapshot([](const PlaybackSnapshot& s) { return s.paused; }).paused);
  ASSERT_TRUE(p.rec.waitFor(NP_PLAYSTATE, 10s, 2));
  EXPECT_EQ(p.rec.params(NP_PLAYSTATE).size(), 2u) << "the start, then the step's pause";
  p.send(FF_ISPLAYING);
  ASSERT_TRUE(p.rec.waitFor(NP_PLAYING));
  EXPECT_EQ(p.rec.params(NP_PLAYING).back(), 1);
  // The user's next toggle resumes, as it says.
  int shown = p.rec.count(NP_FRAME);
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.rec.waitFor(NP_PLAYSTATE, 10s, 3));
  {
    std::lock_guard lock(p.rec.mu);
    std::vector<int> states;
    for (auto& [t, param] : p.rec.reports) {
      if (t == NP_PLAYSTATE) states.push_back(param);
    }
    ASSERT_EQ(states.size(), 3u);
  }
  EXPECT_FALSE(waitSnapshot([](const PlaybackSnapshot& s) { return !s.paused; }).paused);
  EXPECT_TRUE(p.rec.waitFor(NP_FRAME, 10s, shown + 5)) << "pictures come again";
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
}

// Ten seconds of pictures with two sounds: a low tone (stream 1), a high one (stream 2).
kltest::ClipRecipe twoSounds() {
  kltest::ClipRecipe recipe;
  recipe.seconds = 10;
  recipe.toneHz = 441;
  recipe.secondToneHz = 1764;
  recipe.container = "matroska";
  return recipe;
}

TEST_F(PlaybackTest, CyclingTheSoundPlaysTheNextSoundStream) {
  std::string path = media(twoSounds(), "two-sounds.mkv");
  Playback p(argsFor(path, {"-showmode", "waves"}));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  // Streams: 0 the pictures, 1 the low tone, 2 the high one.
  auto playing = [&](int stream) {
    bool high = stream == 2;
    return waitSnapshot([&](const PlaybackSnapshot& s) {
      int n = waveSignChanges(s);
      return s.audioStream == stream && (high ? n >= 10 : n >= 2 && n <= 5);
    });
  };
  PlaybackSnapshot s = playing(1);
  ASSERT_EQ(s.audioStream, 1);
  EXPECT_LE(waveSignChanges(s), 5);
  for (int next : {2, 1}) {
    while (!cycleStream(AVMEDIA_TYPE_AUDIO)) std::this_thread::yield();
    s = playing(next);
    EXPECT_EQ(s.audioStream, next);
    int changes = waveSignChanges(s);
    EXPECT_TRUE(next == 2 ? changes >= 10 : changes <= 5) << changes;
  }
  // One picture stream and no subtitles: nothing to change to.
  cycleStream(AVMEDIA_TYPE_VIDEO);
  cycleStream(AVMEDIA_TYPE_SUBTITLE);
  p.send(FF_ISPLAYING);
  ASSERT_TRUE(p.rec.waitFor(NP_PLAYING));
  s = playbackSnapshot();
  EXPECT_EQ(s.videoStream, 0);
  EXPECT_EQ(s.subtitleStream, -1);
  EXPECT_EQ(s.audioStream, 1);
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
}

TEST_F(PlaybackTest, CyclingSubtitlesPassesThroughNone) {
  kltest::ClipRecipe recipe;
  recipe.container = "matroska";
  recipe.subtitle = true;
  recipe.box = {0.0, 5.0, 40, 40, 80, 40};  // white, over the picture's centre, all along
  recipe.seconds = 6;
  std::string path = media(recipe, "subtitled-long.mkv");
  Playback p(argsFor(path));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  ASSERT_EQ(waitSnapshot([](const PlaybackSnapshot& s) { return s.subtitleStream == 2; }).subtitleStream, 2);
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.rec.waitFor(NP_FRAME, 10s, 10));
  {
    std::lock_guard lock(p.rec.mu);
    EXPECT_GT(p.rec.centreLuma.back(), 200) << "the box is shown";
  }
  while (!cycleStream(AVMEDIA_TYPE_SUBTITLE)) std::this_thread::yield();
  EXPECT_EQ(waitSnapshot([](const PlaybackSnapshot& s) { return s.subtitleStream == -1; }).subtitleStream, -1);
  std::size_t before;
  {
    std::lock_guard lock(p.rec.mu);
    before = p.rec.centreLuma.size();
  }
  ASSERT_TRUE(p.rec.waitFor(NP_FRAME, 10s, static_cast<int>(before) + 10));
  {
    std::lock_guard lock(p.rec.mu);
    for (std::size_t i = before + 2; i < p.rec.centreLuma.size(); ++i) {
      EXPECT_NEAR(p.rec.centreLuma[i], 81, 4) << "no box without subtitles";
    }
  }
  while (!cycleStream(AVMEDIA_TYPE_SUBTITLE)) std::this_thread::yield();
  EXPECT_EQ(waitSnapshot([](const PlaybackSnapshot& s) { return s.subtitleStream == 2; }).subtitleStream, 2);
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
}

TEST_F(PlaybackTest, CyclingWaitsForTheReadUnderWayWhileATransportStreamAddsAStream) {
  // Two sounds, then from the middle a third: the second half's program table names it, and
  // the demuxer adds it (moving its array of streams) inside a read.
  kltest::ClipRecipe recipe;
  recipe.container = "mpegts";
  recipe.seconds = 6;
  recipe.width = 64;
  recipe.height = 48;
  recipe.toneHz = 441;
  recipe.secondToneHz = 1764;
  recipe.addedToneHz = 3528;
  std::string path = media(recipe, "added-sound.ts");
  std::string data = readFile(path);
  std::size_t join = std::filesystem::file_size(path + ".0.ts");
  ASSERT_LT(join, data.size());
  GatedSource::Gate gate;
  gate.allow(join);
  gate.sizeUnknown = true;  // nothing looks at the end first
  setByteSourceResolver([&](const std::string& url) -> std::unique_ptr<ByteSource> {
    if (url.rfind("kit://", 0) != 0) return nullptr;
    return std::make_unique<GatedSource>(data, &gate);
  });
  // A transport stream has no header: its streams are searched for as long as this allows.
  Playback p(argsFor("kit://added-sound.ts", {"-analyzeduration", "500000", "-probesize", "32768"}));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  // The reader waits inside a read at the join, before the new program table.
  auto deadline = Clock::now() + 20s;
  while (gate.waiting < 3 && Clock::now() < deadline) std::this_thread::yield();
  ASSERT_GE(gate.waiting, 3);
  ASSERT_EQ(playbackSnapshot().audioStream, 1);
  while (!cycleStream(AVMEDIA_TYPE_AUDIO)) std::this_thread::yield();
  p.send(FF_ISPLAYING);  // answered after the event loop has taken the cycle
  ASSERT_TRUE(p.rec.waitFor(NP_PLAYING));
  EXPECT_EQ(playbackSnapshot().audioStream, 1) << "no cycle while the container may change";
  gate.allow(data.size());
  // The read under way adds the third sound before it ends; then the cycle is carried out.
  // (A cycle passes through no sound stream between closing one and opening the next.)
  EXPECT_EQ(waitSnapshot([](const PlaybackSnapshot& s) { return s.audioStream > 1; }).audioStream, 2);
  // The next walk goes over the added stream too: its program table gives no sound parameters
  // (the reading finds them, the header never will), so the walk goes on round to the first.
  while (!cycleStream(AVMEDIA_TYPE_AUDIO)) std::this_thread::yield();
  EXPECT_EQ(waitSnapshot([](const PlaybackSnapshot& s) { return s.audioStream == 1 || s.audioStream > 2; }).audioStream,
            1);
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
}

// A kit demuxer over an audio-only transport stream whose first read adds a video stream with
// nothing known of it, as a program table can name a stream late; a later read, when the test
// asks, learns its size (64 x 48) and is held there until the test lets it go.
struct LateStream {
  std::mutex mu;
  std::condition_variable cv;
  bool added = false;
  bool learnSize = false;
  bool release = false;
  // Read by the test without synchronising with the reader: nothing it does after the held
  // read's writes orders them before the event loop's answer, so ThreadSanitizer sees a look at
  // the stream from the event loop for the race it is.
  std::atomic<bool> learnt{false};
  void letGo() {
    std::lock_guard lock(mu);
    release = true;
    cv.notify_all();
  }
};

class LateStreamDemuxer : public KitDemuxer {
 public:
  explicit LateStreamDemuxer(LateStream* late) : late_(late) {}
  int open(AVFormatContext** ic) override {
    int r = avformat_open_input(ic, "", av_find_input_format("mpegts"), nullptr);
    if (r >= 0) ic_ = *ic;
    return r;
  }
  void streamsFound() override {}
  int read(AVPacket* packet, int*, double*) override {
    std::unique_lock lock(late_->mu);
    if (!stream_) {
      stream_ = avformat_new_stream(ic_, nullptr);
      if (!stream_) return AVERROR(ENOMEM);
      stream_->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
      stream_->codecpar->codec_id = AV_CODEC_ID_H264;
      late_->added = true;
      late_->cv.notify_all();
    } else if (late_->learnSize && !late_->learnt.load(std::memory_order_relaxed)) {
      stream_->codecpar->width = 64;
      stream_->codecpar->height = 48;
      late_->learnt.store(true, std::memory_order_relaxed);
      late_->cv.wait(lock, [&] { return late_->release; });
    }
    lock.unlock();
    return av_read_frame(ic_, packet);
  }
  int seek(std::int64_t, int) override { return -1; }
  std::int64_t duration() const override { return 0; }

 private:
  LateStream* late_;
  AVFormatContext* ic_ = nullptr;
  AVStream* stream_ = nullptr;
};

class LateStreamSource : public GatedSource {
 public:
  LateStreamSource(std::string data, Gate* gate, LateStream* late) : GatedSource(std::move(data), gate), late_(late) {}
  std::unique_ptr<KitDemuxer> makeDemuxer() override { return std::make_unique<LateStreamDemuxer>(late_); }

 private:
  LateStream* late_;
};

TEST_F(PlaybackTest, TheSizeAnsweredDuringAReadIsTheOneTheReadThreadLastRecorded) {
  kltest::ClipRecipe recipe;
  recipe.container = "mpegts";
  recipe.video = false;
  recipe.seconds = 4;
  std::string data = readFile(media(recipe, "tone.ts"));
  GatedSource::Gate gate;
  gate.allow(data.size());
  LateStream late;
  setByteSourceResolver([&](const std::string& url) -> std::unique_ptr<ByteSource> {
    if (url.rfind("kit://", 0) != 0) return nullptr;
    return std::make_unique<LateStreamSource>(data, &gate, &late);
  });
  struct LetGo {
    LateStream& late;
    ~LetGo() { late.letGo(); }  // before the playback ends, whatever the test found
  };
  Playback p(argsFor("kit://tone.ts"));
  LetGo letGo{late};
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  auto answer = [&](std::uint32_t request, int type) {
    int before = p.rec.count(type);
    p.send(request);
    EXPECT_TRUE(p.rec.waitFor(type, 20s, before + 1));
    std::vector<int> all = p.rec.params(type);
    return all.empty() ? -2 : all.back();
  };
  {
    std::unique_lock lock(late.mu);
    ASSERT_TRUE(late.cv.wait_for(lock, 20s, [&] { return late.added; }));
    late.learnSize = true;
  }
  auto deadline = Clock::now() + 20s;
  while (!late.learnt.load(std::memory_order_relaxed) && Clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(late.learnt.load(std::memory_order_relaxed));
  // The read that learns the size is under way: the container is the read thread's.
  EXPECT_EQ(answer(FF_GETVIDEOWIDTH, NP_VIDEOWIDTH), -1);
  EXPECT_EQ(answer(FF_GETVIDHEIGHT, NP_VIDEOHEIGHT), -1);
  late.letGo();
  // Once it has returned, its size is the one answered.
  deadline = Clock::now() + 20s;
  while (answer(FF_GETVIDHEIGHT, NP_VIDEOHEIGHT) != 48 && Clock::now() < deadline) {
  }
  EXPECT_EQ(answer(FF_GETVIDHEIGHT, NP_VIDEOHEIGHT), 48);
  EXPECT_EQ(answer(FF_GETVIDEOWIDTH, NP_VIDEOWIDTH), 64);
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
}

// The video thread's look at the queues, held while cycling closes the sound it saw.
struct QueueLook {
  std::mutex mu;
  std::condition_variable cv;
  bool armed = false, held = false, soundClosed = false, lookDone = false;
  template <typename Pred>
  bool wait(std::unique_lock<std::mutex>& lock, Pred pred) {
    return cv.wait_for(lock, 10s, pred);
  }
  static QueueLook& shared() {
    static QueueLook look;
    return look;
  }
  static void hook(PlaybackPoint point) {
    QueueLook& q = shared();
    std::unique_lock lock(q.mu);
    switch (point) {
      case PlaybackPoint::VideoLooksAtQueues:
        if (!q.armed || q.held) return;
        q.held = true;
        q.cv.notify_all();
        q.wait(lock, [&] { return q.soundClosed; });
        break;
      case PlaybackPoint::VideoLookedAtQueues:
        if (q.held && q.soundClosed && !q.lookDone) {
          q.lookDone = true;
          q.cv.notify_all();
        }
        break;
      case PlaybackPoint::SoundClosedForCycle:
        q.soundClosed = true;
        q.cv.notify_all();
        q.wait(lock, [&] { return q.lookDone; });
        break;
      default:
        break;
    }
  }
};

TEST_F(PlaybackTest, TheVideoThreadReadsTheSoundQueueItLookedAtWhileCyclingClosesIt) {
  std::string path = media(twoSounds(), "two-sounds.mkv");
  Playback p(argsFor(path));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.rec.waitFor(NP_FRAME));
  QueueLook& look = QueueLook::shared();
  setPointHookForTesting(&QueueLook::hook);
  {
    std::unique_lock lock(look.mu);
    look.armed = true;
    ASSERT_TRUE(look.wait(lock, [&] { return look.held; })) << "the video thread looks at the queues";
  }
  while (!cycleStream(AVMEDIA_TYPE_AUDIO)) std::this_thread::yield();
  {
    std::unique_lock lock(look.mu);
    EXPECT_TRUE(look.wait(lock, [&] { return look.lookDone; })) << "its look ended while the sound was closed";
  }
  EXPECT_EQ(waitSnapshot([](const PlaybackSnapshot& s) { return s.audioStream == 2; }).audioStream, 2);
  setPointHookForTesting(nullptr);
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
}

// ---- Options handed on to FFmpeg, and its log -------------------------------------------------

// FFmpeg's log while it lives: every line with its level.
class LogCapture {
 public:
  LogCapture() {
    std::lock_guard lock(mu());
    lines().clear();
    av_log_set_callback(&LogCapture::record);
  }
  ~LogCapture() { av_log_set_callback(av_log_default_callback); }
  bool has(int level, const std::string& text) {
    std::lock_guard lock(mu());
    return std::find(lines().begin(), lines().end(), std::make_pair(level, text)) != lines().end();
  }

 private:
  static std::mutex& mu() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::pair<int, std::string>>& lines() {
    static std::vector<std::pair<int, std::string>> l;
    return l;
  }
  static void record(void*, int level, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard lock(mu());
    lines().emplace_back(level, text);
  }
};

std::string versionLine(const char* name, unsigned built, unsigned loaded) {
  char line[128];
  std::snprintf(line, sizeof line, "  lib%-11s %2d.%3d.%3d / %2d.%3d.%3d\n", name, built >> 16,
                built >> 8 & 0xFF, built & 0xFF, loaded >> 16, loaded >> 8 & 0xFF, loaded & 0xFF);
  return line;
}

TEST_F(PlaybackTest, TheLibrariesBannerGoesThroughFfmpegsLog) {
  LogCapture log;
  Playback p(argsFor(dir_ + "/nothing-here.mp4"));
  EXPECT_EQ(p.finish(), kExitOpenFailed);
  struct Library {
    const char* name;
    unsigned built, loaded;
  } libraries[] = {
      {"avutil", LIBAVUTIL_VERSION_INT, avutil_version()},
      {"avcodec", LIBAVCODEC_VERSION_INT, avcodec_version()},
      {"avformat", LIBAVFORMAT_VERSION_INT, avformat_version()},
      {"swscale", LIBSWSCALE_VERSION_INT, swscale_version()},
      {"swresample", LIBSWRESAMPLE_VERSION_INT, swresample_version()},
  };
  for (const Library& l : libraries) {
    EXPECT_TRUE(log.has(AV_LOG_INFO, versionLine(l.name, l.built, l.loaded))) << versionLine(l.name, l.built, l.loaded);
  }
  EXPECT_FALSE(log.has(AV_LOG_INFO, "  WARNING: library configuration mismatch\n"))
      << "Debian builds its libraries alike";
}

TEST_F(PlaybackTest, OptionsTheTableDoesNotKnowReachTheDemuxerAndTheDecoders) {
  // Raw grey pictures, 16 x 8, whose size and format only the options can tell.
  std::string raw = dir_ + "/grey.raw";
  std::filesystem::create_directories(dir_);
  {
    std::ofstream out(raw, std::ios::binary);
    out << std::string(16 * 8 * 10, static_cast<char>(200));
  }
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    int code;
    std::vector<std::string> log;  // lines FFmpeg's log must have shown, at error or warning level
    int frames;                    // pictures decoded (at least, when negative); 0: not counted
    int width = 0, height = 0;     // of the pictures shown, when checked
  } cases[] = {
      {"the size and format of raw pictures", argsFor(raw, {"-f", "rawvideo", "-s", "16x8", "-pix_fmt", "gray"}),
       kExitNormal,
       {"Option -s is deprecated, use -video_size.\n", "Option -pix_fmt is deprecated, use -pixel_format.\n"},
       10, 16, 8},
      {"raw pictures without a size", argsFor(raw, {"-f", "rawvideo"}), kExitOpenFailed, {}, 0},
      {"a size the demuxer leaves unused", argsFor(redClip(), {"-s", "16x8"}), kExitNormal,
       {"Option video_size not found.\n"}, 0},
      {"key frames only, for the video decoder", argsFor(redClip(), {"-an", "-skip_frame:v", "nokey"}),
       kExitNormal, {}, 2},
      // Without sound the playback ends once the last packet is taken, a few pictures short.
      {"key frames only, for a sound decoder", argsFor(redClip(), {"-an", "-skip_frame:a", "nokey"}),
       kExitNormal, {}, -30},
      {"a name no layer knows", argsFor(redClip(), {"-nosuch", "1"}), kExitNoInput,
       {"Unrecognized option 'nosuch'\n", "Failed to set value '1' for option 'nosuch'\n"}, 0},
  };
  for (const Case& c : cases) {
    LogCapture log;
    Playback p(c.argv);
    if (c.code == kExitNormal && c.frames != 0) {
      ASSERT_TRUE(p.rec.waitFor(NP_PREPARED)) << c.what;
      p.send(FF_TOGGLEPAUSE);
    }
    EXPECT_EQ(p.finish(), c.code) << c.what;
    for (const std::string& line : c.log) {
      EXPECT_TRUE(log.has(AV_LOG_ERROR, line) || log.has(AV_LOG_WARNING, line)) << c.what << ": " << line;
    }
    if (c.frames > 0) {
      EXPECT_EQ(p.result.framesDecoded, c.frames) << c.what;
    } else if (c.frames < 0) {
      EXPECT_GE(p.result.framesDecoded, -c.frames) << c.what;
    }
    if (c.code == kExitNormal && c.frames == 0) {
      EXPECT_EQ(p.rec.count(NP_PREPARED), 0) << c.what << ": ends before it is prepared";
      EXPECT_EQ(p.rec.count(NP_COMPLETION), 1) << c.what;
    }
    if (c.width) {
      EXPECT_EQ(p.rec.frameWidth, c.width) << c.what;
      EXPECT_EQ(p.rec.frameHeight, c.height) << c.what;
    }
  }
}

// ---- Ends without a player state, and byte seeks ----------------------------------------------

TEST_F(PlaybackTest, APlaybackWhoseStateCannotBeMadeEndsNormally) {
  setPlayerStateFailureForTesting(true);
  Playback p(argsFor(redClip()));
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_EQ(p.rec.params(NP_COMPLETION), (std::vector<int>{0}));
  EXPECT_EQ(p.rec.count(NP_ERROR), 0);
  EXPECT_EQ(p.rec.count(NP_LOOPSTART), 0) << "no event loop ran";
}

TEST_F(PlaybackTest, AByteSeekStartsFromTheSoundBeingHeard) {
  // Over the network the reader runs far ahead of what is heard: a byte seek counted from its
  // read position would land near the end.
  kltest::ClipRecipe recipe;
  recipe.container = "ipod";
  recipe.video = false;
  recipe.seconds = 8;
  std::string data = readFile(media(recipe, "eight.m4a"));
  GatedSource::Gate gate;
  gate.allow(data.size());
  setByteSourceResolver([&](const std::string&) -> std::unique_ptr<ByteSource> {
    return std::make_unique<GatedSource>(data, &gate);
  });
  Playback p(argsFor("http://bytes.example/eight.m4a", {"-bytes", "1"}));
  ASSERT_TRUE(p.rec.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  {
    std::unique_lock lock(p.rec.mu);
    ASSERT_TRUE(p.rec.cv.wait_for(lock, 20s, [&] { return !p.rec.times.empty() && p.rec.times.back() >= 1.0; }));
  }
  p.send(FF_SEEKTO, 2);
  p.send(FF_GETCURPOS);
  ASSERT_TRUE(p.rec.waitFor(NP_POSITION));
  int position = p.rec.params(NP_POSITION).back();
  EXPECT_GE(position, 2);
  EXPECT_LE(position, 4) << "about 1 s heard, 2 s on";
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
}

}  // namespace
}  // namespace ovd
