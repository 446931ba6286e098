#include "platform/media/sdl_audio.h"

#if KL_MEDIA_SDL
#include "platform/sdl/sdl_library.h"

namespace pf::media_internal {

const SdlAudio* sdlAudio() {
  static const SdlAudio* loaded = []() -> const SdlAudio* {
    // SDL is opened here, on the first sound, not at process start (platform/sdl).
    if (!sdl::loadSdl() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    static const SdlAudio r{&SDL_InitSubSystem, &SDL_OpenAudioDevice, &SDL_QueueAudio,
                            &SDL_PauseAudioDevice, &SDL_ClearQueuedAudio, &SDL_CloseAudioDevice};
    return &r;
  }();
  return loaded;
}

}  // namespace pf::media_internal
#endif
