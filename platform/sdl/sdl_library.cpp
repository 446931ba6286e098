/*
 * Opens the SDL2 shared library once and resolves every function in KL_SDL_FUNCTIONS into an Api
 * table. load() fills all slots or none and records why, logging it once. loaded() keeps the
 * result in a function-local static, so concurrent first calls share one load. Each forwarded
 * function reads its slot from that table.
 */
#include "platform/sdl/sdl_library.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "platform/core/library_forwarding.h"
#include "platform/core/log.h"

// Every SDL function the programs call, with its parameter count and what it gives when SDL
// could not be opened.
#define KL_SDL_FUNCTIONS(X)                                       \
  X(SDL_SetHint, 2, SDL_FALSE)                                    \
  X(SDL_InitSubSystem, 1, -1)                                     \
  X(SDL_QuitSubSystem, 1, void())                                 \
  X(SDL_GetError, 0, failureText())                               \
  X(SDL_GetCurrentVideoDriver, 0, nullptr)                        \
  X(SDL_PollEvent, 1, 0)                                          \
  X(SDL_GetMouseState, 2, 0u)                                     \
  X(SDL_CreateWindow, 6, nullptr)                                 \
  X(SDL_DestroyWindow, 1, void())                                 \
  X(SDL_GetWindowSurface, 1, nullptr)                             \
  X(SDL_GetDisplayUsableBounds, 2, -1)                            \
  X(SDL_UpdateWindowSurface, 1, -1)                               \
  X(SDL_LockSurface, 1, -1)                                       \
  X(SDL_UnlockSurface, 1, void())                                 \
  X(SDL_ConvertPixels, 8, -1)                                     \
  X(SDL_StartTextInput, 0, void())                                \
  X(SDL_GetWindowWMInfo, 2, SDL_FALSE)                            \
  X(SDL_OpenAudioDevice, 5, 0u)                                   \
  X(SDL_QueueAudio, 3, -1)                                        \
  X(SDL_PauseAudioDevice, 2, void())                              \
  X(SDL_ClearQueuedAudio, 1, void())                              \
  X(SDL_CloseAudioDevice, 1, void())                              \
  X(SDL_getenv, 1, nullptr)                                       \
  X(SDL_TLSCleanup, 0, void())

namespace pf::sdl {

// The library's name for the headers this was built with.
#define KL_SDL_STRINGIFY2(x) #x
// Two levels let SDL_MAJOR_VERSION expand to its number before # makes text of it, giving
// "libSDL2-2.0.so.0" for major version 2.
#define KL_SDL_STRINGIFY(x) KL_SDL_STRINGIFY2(x)
std::string& detail::sdlLibraryName() {
  // Returned by reference: a name set before the first load is the one dlopen uses.
  static std::string name = "libSDL2-" KL_SDL_STRINGIFY(SDL_MAJOR_VERSION) ".0.so.0";
  return name;
}

namespace {

struct Api {
// One pointer per listed function, typed from SDL's own declaration.
#define KL_SDL_SLOT(name, n, fails) decltype(&::name) name = nullptr;
  KL_SDL_FUNCTIONS(KL_SDL_SLOT)
#undef KL_SDL_SLOT
};

struct Loaded {
  Api api;              // every slot set, or none
  std::string failure;  // why not, when none
};

Loaded load() {
  Loaded l;
  // Kept open for the life of the process, as a linked library was.
  void* library = dlopen(detail::sdlLibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
  // dlerror() may give null; the reason then says "not found".
  if (!library) {
    const char* why = dlerror();
    l.failure = std::string("cannot load SDL2 (") + (why ? why : "not found") + ")";
  } else {
// Only the first missing name is kept as the reason.
#define KL_SDL_RESOLVE(name, n, fails)                                           \
  l.api.name = reinterpret_cast<decltype(l.api.name)>(dlsym(library, #name));      \
  if (!l.api.name && l.failure.empty()) l.failure = "cannot load SDL2 (" #name " is missing)";
    KL_SDL_FUNCTIONS(KL_SDL_RESOLVE)
#undef KL_SDL_RESOLVE
    if (!l.failure.empty()) {
      // Any missing symbol clears every slot and closes the library, so the table is all or
      // nothing.
      l.api = Api{};
      dlclose(library);
    }
  }
  if (!l.failure.empty()) pf::log::error("sdl: " + l.failure + "; no window or sound");
  return l;
}

}  // namespace

namespace detail {

const Loaded& loaded() {
  // Initialised once on first use; a failed load is never retried.
  static const Loaded l = load();
  return l;
}

// Listed as SDL_GetError's failure value, so after a failed load it returns the reason.
const char* failureText() { return loaded().failure.c_str(); }

}  // namespace detail

bool loadSdl(std::string* error) {
  const Loaded& l = detail::loaded();
  // *error is written only on failure and only when a pointer is given.
  if (!l.failure.empty() && error) *error = l.failure;
  return l.failure.empty();
}

}  // namespace pf::sdl

// The forwarding definitions; the compiler checks each against SDL's own declaration.
using pf::sdl::detail::failureText;
// Each list entry defines that SDL function over its slot in the loaded table, with its parameter
// count and failure value.
#define KL_SDL_FORWARD(name, n, fails) KL_FORWARD_FUNCTION(name, n, pf::sdl::detail::loaded().api.name, fails)
KL_SDL_FUNCTIONS(KL_SDL_FORWARD)
