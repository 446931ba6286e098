// The player kit beside FFmpeg doing the same work, each pair in the same run, order alternating:
//  - BM_DecodePathAgainstFfmpeg: the kit's decode path (demux, decode on one thread, each
//    picture converted into the stacked planes the view reads: player/DecodePath.h, the code
//    the playback runs) over a generated 720p30 H.264 file with B-frames and the deblocking
//    filter (libx264's "medium"), against the same demux and one-thread decode done with plain
//    libavformat and libavcodec calls, as `ffmpeg -threads 1 -f null` does them. Both run
//    in-process in a child of this program, FFmpeg opened before the clock: the ratio compares
//    like with like. `ffmpeg -threads 1 -i FILE -f null -` runs too, as a whole process, and its
//    time less its start-up (`ffmpeg -version`) is shown beside. Goal: within 10 %.
//  - BM_HlsFirstPictureAgainstFfplay: a playback of a loopback HLS playlist (2 s segments), read
//    by the kit's HTTP client, segment reader and HLS demuxer, from its start to its first
//    picture, against the road ffplay takes to its first frame: libavformat's HLS reader opens
//    the URL, finds the stream information and the first video frame is decoded by a decoder
//    opened as ffplay and the kit open theirs, with "threads" "auto" (in-process, in a child,
//    FFmpeg opened before the clock). Goal: no later. The same road with a one-thread decoder is
//    shown beside (`reference_one_thread_ms`).
// Run as `bench_player --benchmark_repetitions=8`: a pair takes seconds, so each repetition is
// about one pair, and the aggregate rows give the medians.
// Clips are made at run time by Debian's ffmpeg. Figures: docs/performance.md.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/media/ffmpeg_library.h"
#include "player/Clocks.h"
#include "player/DecodePath.h"
#include "player/OstravidEvents.h"
#include "player/PlaybackCore.h"
#include "player/PlayerOptions.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_server.h"
#include "tests/support/media_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kChildDeadline = 60;  // seconds
const char* const kEnv[] = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::string selfPath() { return fs::read_symlink("/proc/self/exe").string(); }

std::string program(const char* name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    std::string p = std::string(dir) + "/" + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// Which side goes first alternates pair by pair, across repetitions too.
bool kitGoesFirst() {
  static int pairs = 0;
  return pairs++ % 2 == 0;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- The kit's side, run as a child of this program -----------------------------------------

// Demuxes, decodes (one thread) and converts every picture of the file's video stream.
int childDecode(const std::string& path, const std::string& out) {
  auto start = Clock::now();
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return 2;
  if (avformat_find_stream_info(ic, nullptr) < 0) return 2;
  int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) return 2;
  ovd::PlayerOptions options;
  AVCodecContext* dec = ovd::openStreamDecoder(ic->streams[video], options, "1");
  if (!dec) return 2;
  ovd::StackedConverter converter;
  std::vector<std::uint8_t> planes;
  int pictures = 0;
  bool ok = true;
  auto onPicture = [&](AVFrame* f) {
    ovd::StackedLayout l = ovd::stackedLayout(f->width, f->height);
    if (planes.size() < static_cast<std::size_t>(l.bytes)) planes.resize(static_cast<std::size_t>(l.bytes));
    ok = ok && converter.convert(f, planes.data(), l);
    ++pictures;
    return true;
  };
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (av_read_frame(ic, packet) >= 0) {
    if (packet->stream_index == video) ovd::decodePictures(dec, packet, frame, onPicture);
    av_packet_unref(packet);
  }
  ovd::decodePictures(dec, nullptr, frame, onPicture);
  av_frame_free(&frame);
  av_packet_free(&packet);
  ovd::closeStreamDecoder(&dec);
  avformat_close_input(&ic);
  std::ofstream(out) << pictures << " " << msSince(start) << "\n";
  return ok && pictures > 0 ? 0 : 3;
}

// A file or URL opened with plain FFmpeg calls: its stream information found and its best video
// stream's decoder open with `threads` ("1" as `ffmpeg -threads 1`, "auto" as ffplay).
struct PlainVideo {
  AVFormatContext* ic = nullptr;
  int video = -1;
  AVCodecContext* dec = nullptr;

  bool open(const std::string& url, const char* threads) {
    if (avformat_open_input(&ic, url.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(ic, nullptr) < 0) return false;
    video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return false;
    const AVCodec* codec = avcodec_find_decoder(ic->streams[video]->codecpar->codec_id);
    dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!dec || avcodec_parameters_to_context(dec, ic->streams[video]->codecpar) < 0) return false;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "threads", threads, 0);
    int opened = avcodec_open2(dec, codec, &opts);
    av_dict_free(&opts);
    return opened >= 0;
  }
  ~PlainVideo() {
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
  }
};

// The reference: the same demux and one-thread decode with plain FFmpeg calls, no conversion.
int childReferenceDecode(const std::string& path, const std::string& out) {
  auto start = Clock::now();
  int pictures = 0;
  {
    PlainVideo in;
    if (!in.open(path, "1")) return 2;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(in.dec, frame) >= 0) {
        ++pictures;
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(in.ic, packet) >= 0) {
      if (packet->stream_index == in.video && avcodec_send_packet(in.dec, packet) >= 0) drain();
      av_packet_unref(packet);
    }
    avcodec_send_packet(in.dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
  }  // closed inside the time, as the kit's side closes its own
  std::ofstream(out) << pictures << " " << msSince(start) << "\n";
  return pictures > 0 ? 0 : 3;
}

// The reference's road to its first frame: libavformat's own HLS reader opens
// the playlist and its first segment, the stream information is found, and
// video is decoded to the first picture.
int childReferenceFirstPicture(const std::string& url, const char* threads, const std::string& out) {
  av_log_set_level(AV_LOG_ERROR);
  avformat_network_init();
  auto start = Clock::now();
  double ms = -1;
  {
    PlainVideo in;
    if (!in.open(url, threads)) return 2;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (ms < 0 && av_read_frame(in.ic, packet) >= 0) {
      if (packet->stream_index == in.video && avcodec_send_packet(in.dec, packet) >= 0 &&
          avcodec_receive_frame(in.dec, frame) >= 0)
        ms = msSince(start);
      av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avformat_network_deinit();
  std::ofstream(out) << ms << "\n";
  return ms >= 0 ? 0 : 3;
}

struct FirstPicture {
  Clock::time_point start;
  std::atomic<double> ms{-1};
};

void firstPictureEntry(int, int type, void* data) {
  auto* fp = type < 20 ? static_cast<FirstPicture*>(data) : *static_cast<FirstPicture**>(data);
  if (type == ovd::NP_PREPARED) ovd::sendMessage(ovd::FF_TOGGLEPAUSE, 0);  // the user's start
  if (type == ovd::NP_FRAME && fp->ms < 0) {
    fp->ms = msSince(fp->start);
    ovd::sendMessage(ovd::FF_EXIT, 0);
  }
}

// A playback of the URL until its first picture.
int childFirstPicture(const std::string& url, const std::string& out) {
  FirstPicture fp;
  fp.start = Clock::now();
  ovd::playthreadRun(ovd::playerArguments(5000, url), firstPictureEntry, &fp);
  std::ofstream(out) << fp.ms.load() << "\n";
  return fp.ms >= 0 ? 0 : 3;
}

// ---- The parent ------------------------------------------------------------------------------

struct Media {
  fs::path dir;
  std::string clip;      // 720p30 H.264, video only
  std::string playlist;  // HLS directory with 2 s segments
  std::string error;

  Media() {
    dir = fs::temp_directory_path() / ("bench_player." + std::to_string(::getpid()));
    kltest::ClipRecipe recipe;
    recipe.width = 1280;
    recipe.height = 720;
    recipe.fps = 30;
    recipe.color = "testsrc";
    recipe.seconds = 10;
    recipe.audio = false;
    recipe.x264Preset = "medium";  // B-frames and the deblocking filter
    clip = kltest::makeMedia(recipe, dir.string(), "decode.mp4", &error);
    recipe.x264Preset = "ultrafast";
    recipe.audio = true;
    recipe.seconds = 6;
    recipe.container = "hls";
    recipe.hlsSegment = 2;
    if (!clip.empty()) playlist = kltest::makeMedia(recipe, dir.string(), "hls/index.m3u8", &error);
  }
  ~Media() { fs::remove_all(dir); }
};

Media& media() {
  static Media* m = new Media;
  static bool once = [] { return std::atexit([] { delete m; }) == 0; }();
  (void)once;
  return *m;
}

// Runs a program to its end: milliseconds from spawn to exit, or -1 when it failed.
double runProgram(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> env(std::begin(kEnv), std::end(kEnv));
  auto start = Clock::now();
  int pid = kltest::startProgram(path, args, env);
  if (pid < 0) return -1;
  kltest::ChildEnd end = kltest::waitForChild(pid, kChildDeadline);
  double ms = msSince(start);
  if (!end.ended || !WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0) return -1;
  return ms;
}

std::vector<double> readNumbers(const fs::path& file) {
  std::ifstream in(file);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// The reference command; the first four words only quieten it.
std::vector<std::string> ffmpegArgs() {
  return {"-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-i", media().clip, "-f", "null", "-"};
}

void BM_DecodePathAgainstFfmpeg(benchmark::State& state) {
  std::string ffmpeg = program("ffmpeg");
  if (ffmpeg.empty() || media().clip.empty()) {
    state.SkipWithError(ffmpeg.empty() ? "no ffmpeg program" : media().error.c_str());
    return;
  }
  fs::path kitOut = media().dir / "decode.out", refOut = media().dir / "reference.out";
  std::vector<double> kit, ref, process, start;
  double pictures = 0, refPictures = 0;
  for (auto _ : state) {
    bool kitFirst = kitGoesFirst();
    auto runReference = [&] { return runProgram(selfPath(), {"--reference-decode", media().clip, refOut.string()}); };
    double r = kitFirst ? 0 : runReference();
    double k = runProgram(selfPath(), {"--decode", media().clip, kitOut.string()});
    if (kitFirst) r = runReference();
    double p = runProgram(ffmpeg, ffmpegArgs());
    double s = runProgram(ffmpeg, {"-hide_banner", "-version"});
    std::vector<double> kn = readNumbers(kitOut), rn = readNumbers(refOut);
    if (k < 0 || r < 0 || p < 0 || s < 0 || kn.size() != 2 || rn.size() != 2) {
      state.SkipWithError(k < 0 ? "the kit's decode path failed" : "the reference failed");
      return;
    }
    state.SetIterationTime(kn[1] / 1000);
    pictures = kn[0];
    refPictures = rn[0];
    kit.push_back(kn[1]);
    ref.push_back(rn[1]);
    process.push_back(p);
    start.push_back(s);
  }
  if (pictures != refPictures) {
    state.SkipWithError("the kit and the reference decoded different picture counts");
    return;
  }
  state.counters["kit_ms"] = median(kit);
  state.counters["reference_ms"] = median(ref);
  state.counters["ffmpeg_process_ms"] = median(process);
  state.counters["ffmpeg_start_ms"] = median(start);
  state.counters["ffmpeg_less_start_ms"] = median(process) - median(start);
  state.counters["pictures"] = pictures;
  state.counters["ratio"] = median(kit) / median(ref);
}
BENCHMARK(BM_DecodePathAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_HlsFirstPictureAgainstFfplay(benchmark::State& state) {
  if (media().playlist.empty()) {
    state.SkipWithError(media().error.c_str());
    return;
  }
  kltest::FixtureServer server;
  for (const auto& entry : fs::directory_iterator(media().dir / "hls")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    kltest::Reply reply;
    reply.body = body.str();
    bool isPlaylist = entry.path().extension() == ".m3u8";
    reply.contentType = isPlaylist ? "application/vnd.apple.mpegurl" : "video/mp2t";
    // As the demo server: a reply that says nothing about ranges is fetched twice by the kit.
    reply.headers = {{"Accept-Ranges", "bytes"}};
    server.route("GET", "/hls/" + entry.path().filename().string(), reply);
  }
  if (!server.start()) {
    state.SkipWithError("the HLS server did not start");
    return;
  }
  std::string url = server.url("/hls/index.m3u8");
  fs::path kitOut = media().dir / "first.out", refOut = media().dir / "first-reference.out";
  fs::path oneOut = media().dir / "first-reference-one-thread.out";
  std::vector<double> kit, ref, one;
  for (auto _ : state) {
    bool kitFirst = kitGoesFirst();
    auto runReference = [&] { return runProgram(selfPath(), {"--reference-first-picture", url, refOut.string()}); };
    double r = kitFirst ? 0 : runReference();
    double k = runProgram(selfPath(), {"--first-picture", url, kitOut.string()});
    if (kitFirst) r = runReference();
    double o = runProgram(selfPath(), {"--reference-first-picture-one-thread", url, oneOut.string()});
    std::vector<double> kn = readNumbers(kitOut), rn = readNumbers(refOut), on = readNumbers(oneOut);
    if (k < 0 || r < 0 || o < 0 || kn.size() != 1 || rn.size() != 1 || on.size() != 1) {
      state.SkipWithError(k < 0 ? "the playback showed no picture" : "the reference found no picture");
      return;
    }
    state.SetIterationTime(kn[0] / 1000);
    kit.push_back(kn[0]);
    ref.push_back(rn[0]);
    one.push_back(on[0]);
  }
  state.counters["kit_first_picture_ms"] = median(kit);
  state.counters["reference_first_picture_ms"] = median(ref);
  state.counters["reference_one_thread_ms"] = median(one);
  state.counters["ratio"] = median(kit) / median(ref);
}
BENCHMARK(BM_HlsFirstPictureAgainstFfplay)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  // The kit's side opens FFmpeg before its clock starts, as its linked libraries were before
  // main: the in-process figures stay the kit's own work.
  if (argc == 4 && !pf::media::loadFfmpeg()) return 2;
  if (argc == 4 && std::string(argv[1]) == "--decode") return childDecode(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--first-picture") return childFirstPicture(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--reference-decode") return childReferenceDecode(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--reference-first-picture")
    return childReferenceFirstPicture(argv[2], "auto", argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--reference-first-picture-one-thread")
    return childReferenceFirstPicture(argv[2], "1", argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
