// FFmpeg is mapped at its first use, not at start; without it every caller gets an error, never a
// crash. Each case runs in a fresh process (a death test re-runs this program), since a process
// opens FFmpeg once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/library_forwarding_testing.h"
#include "platform/media/audio_player.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/ffmpeg_library.h"
#include "platform/media/media_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

namespace {

using pf::forwarding::testing::finish;
using pf::forwarding::testing::mapped;

// Each case's body runs in a death-test child, so any state it leaves behind, FFmpeg's mappings
// included, ends with that child.
class FfmpegLibraryTest : public ::testing::Test {
 protected:
  // The threadsafe style re-executes this test program for each death test, so the child starts as
  // a new process with FFmpeg unopened; a forked child would inherit whatever the parent had
  // already mapped.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The children's bodies: each ends the process.
[[noreturn]] void openAtFirstUse() {
  // Checked before the first FFmpeg call; the names carry no version suffix, so any mapped variant
  // counts as mapped too early.
  const bool before = mapped("libavcodec.so") || mapped("libavformat.so");
  std::string why;
  const bool loaded = pf::media::loadFfmpeg(&why);
  // A forwarded FFmpeg function: a non-null encoder shows that the call reached the library that
  // was opened.
  const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
  // Each pair is a condition and the message for when it is false; EXPECT_EXIT in the test below
  // expects exit code 0.
  finish({{!before, "FFmpeg was mapped before its first use"},
          {loaded && why.empty(), "FFmpeg did not open"},
          {mapped("libavcodec.so.") && mapped("libavformat.so.") && mapped("libswscale.so."),
           "its libraries are not mapped after the first use"},
          {aac != nullptr, "a forwarded call did not reach the library"}});
}

[[noreturn]] void failWithoutOneLibrary() {
  auto& names = pf::media_internal::ffmpegLibraryNames();
  // Putting a missing name third makes the open fail after the first two libraries have opened. It
  // must happen before anything in this process uses FFmpeg, and the list needs at least two names
  // already.
  names.insert(names.begin() + 2, "libavcodec-missing.so.59");
  std::string why;
  const bool loaded = pf::media::loadFfmpeg(&why);
  std::string again;
  // A second call must give back the cached answer, not try again.
  pf::media::loadFfmpeg(&again);

  // The players' and the recorder's own callers get the reason.
  const std::string dir = ::testing::TempDir() + "ffmpeg_library_test." + std::to_string(::getpid());
  pf::files::makeDirs(dir);
  const std::string clip = dir + "/clip.m4a";
  // The clip exists, so a player failure comes from FFmpeg, not from a missing file.
  const bool written = pf::files::writeAtomic(clip, std::string(64, 'x')).ok();
  std::string playError, recordError;
  auto player = pf::AudioPlayer::create(clip, &playError);
  auto recorder = pf::AudioRecorder::create(dir + "/new.m4a", {}, &recordError);

  // Calls made straight to FFmpeg report their own failures.
  AVFormatContext* format = nullptr;
  const int opened = avformat_open_input(&format, clip.c_str(), nullptr, nullptr);
  // The directory is removed only after the last use of the clip.
  pf::files::remove(dir);
  // These calls return nothing worth checking beyond a null packet; they must not crash while
  // FFmpeg is unopened.
  AVPacket* packet = av_packet_alloc();
  av_packet_free(&packet);
  av_log(nullptr, AV_LOG_ERROR, "%s %d\n", "nothing", 1);
  SwrContext* resampler = nullptr;
  swr_free(&resampler);

  finish({{written, "the clip was not written"},
          {!loaded, "loadFfmpeg succeeded"},
          {why.find("libavcodec-missing.so.59") != std::string::npos, "the reason names no library"},
          {again == why, "a second call gave another answer"},
          {!player && playError == why, "the player did not fail with the reason"},
          {!recorder && recordError == why, "the recorder did not fail with the reason"},
          {opened < 0 && !format, "avformat_open_input did not fail"},
          {!packet, "av_packet_alloc made a packet"},
          {!mapped("libavutil.so."), "the libraries opened before the missing one stayed mapped"}});
}

TEST_F(FfmpegLibraryTest, OpensAtFirstUseOnly) {
  EXPECT_EXIT(openAtFirstUse(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FfmpegLibraryTest, WithoutTheLibrariesEveryCallFailsCleanly) {
  // The pattern matches the reason logged once to stderr, which names the library that could not
  // be opened.
  EXPECT_EXIT(failWithoutOneLibrary(), ::testing::ExitedWithCode(0),
              "cannot open FFmpeg \\(.*libavcodec-missing\\.so\\.59");
}

}  // namespace
