// SDL is mapped at its first use, not at start; without it every call fails the way that
// function reports a failure, never a crash. Each case runs in a fresh process (a death test
// re-runs this program), since a process opens SDL once.
#include "platform/sdl/sdl_library.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/library_forwarding_testing.h"

namespace {

using pf::forwarding::testing::finish;
using pf::forwarding::testing::mapped;

class SdlLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void openAtFirstUse() {
  const bool before = mapped("libSDL2");
  // The first forwarded call opens the library.
  const int timer = SDL_InitSubSystem(SDL_INIT_TIMER);
  std::string why;
  const bool loaded = pf::sdl::loadSdl(&why);
  SDL_QuitSubSystem(SDL_INIT_TIMER);
  finish({{!before, "SDL was mapped before its first use"},
          {timer == 0, "a forwarded call did not reach the library"},
          {loaded && why.empty(), "SDL did not open"},
          {mapped("libSDL2-2.0.so.0"), "SDL is not mapped after its first use"}});
}

[[noreturn]] void failWithoutTheLibrary() {
  pf::sdl::detail::sdlLibraryName() = "libSDL2-missing.so.0";
  std::string why;
  const bool loaded = pf::sdl::loadSdl(&why);
  std::string again;
  pf::sdl::loadSdl(&again);
  const int init = SDL_InitSubSystem(SDL_INIT_AUDIO);
  const char* error = SDL_GetError();
  SDL_Event event;
  const int polled = SDL_PollEvent(&event);
  SDL_AudioSpec want{}, have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  SDL_Window* window = SDL_CreateWindow("x", 0, 0, 10, 10, 0);
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  finish({{!loaded, "loadSdl succeeded"},
          {why.find("libSDL2-missing.so.0") != std::string::npos, "the reason names no library"},
          {again == why, "a second call gave another answer"},
          {init < 0, "SDL_InitSubSystem did not fail"},
          {error && why == error, "SDL_GetError does not give the reason"},
          {polled == 0, "SDL_PollEvent reported an event"},
          {device == 0, "SDL_OpenAudioDevice gave a device"},
          {!window, "SDL_CreateWindow made a window"}});
}

TEST_F(SdlLibraryTest, OpensAtFirstUseOnly) { EXPECT_EXIT(openAtFirstUse(), ::testing::ExitedWithCode(0), ""); }

TEST_F(SdlLibraryTest, WithoutTheLibraryEveryCallFailsCleanly) {
  // The reason is logged once.
  EXPECT_EXIT(failWithoutTheLibrary(), ::testing::ExitedWithCode(0), "cannot load SDL2 \\(.*libSDL2-missing\\.so\\.0");
}

}  // namespace
