#include "platform/media/sdl_audio.h"

#if KL_MEDIA_SDL
#include <dlfcn.h>

namespace pf::media_internal {

const SdlAudio* sdlAudio() {
  static const SdlAudio* loaded = []() -> const SdlAudio* {
    static SdlAudio r;
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    r.initSubSystem = reinterpret_cast<int (*)(Uint32)>(dlsym(lib, "SDL_InitSubSystem"));
    r.openDevice = reinterpret_cast<decltype(r.openDevice)>(dlsym(lib, "SDL_OpenAudioDevice"));
    r.queue = reinterpret_cast<decltype(r.queue)>(dlsym(lib, "SDL_QueueAudio"));
    r.pauseDevice = reinterpret_cast<decltype(r.pauseDevice)>(dlsym(lib, "SDL_PauseAudioDevice"));
    r.clear = reinterpret_cast<decltype(r.clear)>(dlsym(lib, "SDL_ClearQueuedAudio"));
    r.closeDevice = reinterpret_cast<decltype(r.closeDevice)>(dlsym(lib, "SDL_CloseAudioDevice"));
    bool ok = r.initSubSystem && r.openDevice && r.queue && r.pauseDevice && r.clear && r.closeDevice &&
              r.initSubSystem(SDL_INIT_AUDIO) == 0;
    return ok ? &r : nullptr;
  }();
  return loaded;
}

}  // namespace pf::media_internal
#endif
