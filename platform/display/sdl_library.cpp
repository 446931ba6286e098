/*
 * Loads SDL2 at run time with dlopen and defines C functions under SDL's own names that forward to
 * the loaded ones, so the rest of the code calls SDL as if it were linked. loadSdl opens the
 * library once, resolves each name into the Api table and remembers the outcome and its reason;
 * later calls only report it. Each forwarder calls loadSdl before using its slot, so the first SDL
 * call from anywhere in the process opens the library. Both the table and the forwarders take
 * their types from SDL's headers.
 */
#include "platform/display/sdl_library.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace pf::display {

namespace {

// Each SDL function the display calls, resolved from the library.
struct Api {
  // Taking decltype of SDL's own function gives each slot SDL's exact pointer type, so a signature
  // change shows up at compile time.
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver = nullptr;
  decltype(&SDL_PollEvent) PollEvent = nullptr;
  decltype(&SDL_GetMouseState) GetMouseState = nullptr;
  decltype(&SDL_CreateWindow) CreateWindow = nullptr;
  decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
  decltype(&SDL_GetWindowSurface) GetWindowSurface = nullptr;
  decltype(&SDL_UpdateWindowSurface) UpdateWindowSurface = nullptr;
  decltype(&SDL_LockSurface) LockSurface = nullptr;
  decltype(&SDL_UnlockSurface) UnlockSurface = nullptr;
  decltype(&SDL_ConvertPixels) ConvertPixels = nullptr;
  decltype(&SDL_StartTextInput) StartTextInput = nullptr;
  decltype(&SDL_GetWindowWMInfo) GetWindowWMInfo = nullptr;
};

Api& api() {
  // One table for the process, with every slot null until loadSdl fills it.
  static Api a;
  return a;
}

template <class F>
bool resolve(void* library, const char* name, F& slot) {
  // F is the slot's pointer type, so the void* from dlsym is cast to the exact SDL signature;
  // false when the name is absent.
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

}  // namespace

bool loadSdl(std::string* error) {
  // Keeps the reason across calls, so every failing call reports the same text.
  static std::string failure;
  // A static local's initialiser runs once, on the first call, so later calls neither reopen the
  // library nor retry after a failure.
  static bool loaded = [] {
    // Kept open for the life of the process, as a linked library was.
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      failure = std::string("cannot load SDL2 (") + (why ? why : "not found") + ")";
      return false;
    }
    Api& a = api();
    // dlsym on this handle searches SDL2 and its dependencies, not the whole process, so it finds
    // SDL's functions rather than the forwarders of the same names below. The && chain stops at
    // the first name not found.
    const bool all = resolve(library, "SDL_SetHint", a.SetHint) &&
                     resolve(library, "SDL_InitSubSystem", a.InitSubSystem) &&
                     resolve(library, "SDL_QuitSubSystem", a.QuitSubSystem) &&
                     resolve(library, "SDL_GetError", a.GetError) &&
                     resolve(library, "SDL_GetCurrentVideoDriver", a.GetCurrentVideoDriver) &&
                     resolve(library, "SDL_PollEvent", a.PollEvent) &&
                     resolve(library, "SDL_GetMouseState", a.GetMouseState) &&
                     resolve(library, "SDL_CreateWindow", a.CreateWindow) &&
                     resolve(library, "SDL_DestroyWindow", a.DestroyWindow) &&
                     resolve(library, "SDL_GetWindowSurface", a.GetWindowSurface) &&
                     resolve(library, "SDL_UpdateWindowSurface", a.UpdateWindowSurface) &&
                     resolve(library, "SDL_LockSurface", a.LockSurface) &&
                     resolve(library, "SDL_UnlockSurface", a.UnlockSurface) &&
                     resolve(library, "SDL_ConvertPixels", a.ConvertPixels) &&
                     resolve(library, "SDL_StartTextInput", a.StartTextInput) &&
                     resolve(library, "SDL_GetWindowWMInfo", a.GetWindowWMInfo);
    if (!all) failure = "cannot load SDL2 (a function is missing from it)";
    return all;
  }();
  // On success *error is left as it was.
  if (!loaded && error) *error = failure;
  return loaded;
}

namespace {

// These forwarders stand in for SDL's own functions in the whole process: the player kit's calls
// reach them too, with or without a window, so the library is opened on first use.
Api& loadedApi() {
  // After the first call this only reads the stored result.
  loadSdl(nullptr);
  return api();
}

}  // namespace

}  // namespace pf::display

// The display's calls, forwarded to the opened library; the compiler checks each against SDL's
// own declaration.
extern "C" {
using pf::display::loadedApi;
// Each forwarder passes its arguments and result through unchanged.
SDL_bool SDL_SetHint(const char* name, const char* value) { return loadedApi().SetHint(name, value); }
int SDL_InitSubSystem(Uint32 flags) { return loadedApi().InitSubSystem(flags); }
void SDL_QuitSubSystem(Uint32 flags) { loadedApi().QuitSubSystem(flags); }
const char* SDL_GetError(void) { return loadedApi().GetError(); }
const char* SDL_GetCurrentVideoDriver(void) { return loadedApi().GetCurrentVideoDriver(); }
int SDL_PollEvent(SDL_Event* event) { return loadedApi().PollEvent(event); }
Uint32 SDL_GetMouseState(int* x, int* y) { return loadedApi().GetMouseState(x, y); }
SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
  return loadedApi().CreateWindow(title, x, y, w, h, flags);
}
void SDL_DestroyWindow(SDL_Window* window) { loadedApi().DestroyWindow(window); }
SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) { return loadedApi().GetWindowSurface(window); }
int SDL_UpdateWindowSurface(SDL_Window* window) { return loadedApi().UpdateWindowSurface(window); }
int SDL_LockSurface(SDL_Surface* surface) { return loadedApi().LockSurface(surface); }
void SDL_UnlockSurface(SDL_Surface* surface) { loadedApi().UnlockSurface(surface); }
int SDL_ConvertPixels(int width, int height, Uint32 src_format, const void* src, int src_pitch, Uint32 dst_format,
                      void* dst, int dst_pitch) {
  return loadedApi().ConvertPixels(width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch);
}
void SDL_StartTextInput(void) { loadedApi().StartTextInput(); }
SDL_bool SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info) { return loadedApi().GetWindowWMInfo(window, info); }
}
