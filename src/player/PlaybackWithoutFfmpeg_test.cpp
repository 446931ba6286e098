// A playback on a system where FFmpeg cannot be opened ends as an input that cannot be opened.
// In a fresh process (a death test re-runs this program): a process opens FFmpeg once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/media_internal.h"
#include "player/OstravidEvents.h"
#include "player/PlaybackCore.h"

namespace ovd {
namespace {

std::vector<std::pair<int, int>> gReports;  // (type, param); the playback ends before any thread

void record(int param, int type, void*) { gReports.push_back({type, param}); }

[[noreturn]] void playWithoutFfmpeg() {
  pf::media_internal::ffmpegLibraryNames().back() = "libavformat-missing.so.59";
  int core = 0;
  const int code = playthreadRun({"sdl_app", "/no/such/clip.mp4"}, record, &core).exitCode;
  const std::vector<std::pair<int, int>> expected{{NP_LOOPSTART, -1}, {NP_ERROR, kExitOpenFailed}};
  if (code != kExitOpenFailed || gReports != expected) {
    std::fprintf(stderr, "exit %d, %zu reports\n", code, gReports.size());
    std::_Exit(1);
  }
  std::_Exit(0);
}

TEST(PlaybackWithoutFfmpeg, EndsAsAnInputThatCannotBeOpened) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(playWithoutFfmpeg(), ::testing::ExitedWithCode(0), "cannot open FFmpeg");
}

}  // namespace
}  // namespace ovd
