// SDL's audio functions, opened at run time (platform/sdl, not linked): a headless run that
// plays nothing never loads SDL and its audio back ends. Internal to pf_media.
#pragma once

#if KL_MEDIA_SDL
#include <SDL.h>

namespace pf::media_internal {

struct SdlAudio {
  int (*initSubSystem)(Uint32) = nullptr;
  SDL_AudioDeviceID (*openDevice)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int) = nullptr;
  int (*queue)(SDL_AudioDeviceID, const void*, Uint32) = nullptr;
  void (*pauseDevice)(SDL_AudioDeviceID, int) = nullptr;
  void (*clear)(SDL_AudioDeviceID) = nullptr;
  void (*closeDevice)(SDL_AudioDeviceID) = nullptr;
};

// Null when SDL or its audio cannot be opened.
const SdlAudio* sdlAudio();

}  // namespace pf::media_internal
#endif
