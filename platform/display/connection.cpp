/*
 * Returns the X11 connection's file descriptor for an SDL window. It returns -1 when not built for
 * X11 or when the window is not on X11.
 */
#include "platform/display/connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

#ifdef KL_DISPLAY_X11
#include <X11/Xlib.h>
#endif

namespace pf::display {

int connectionDescriptor(SDL_Window* window) {
#ifdef KL_DISPLAY_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
    return ConnectionNumber(info.info.x11.display);
#else
  (void)window;
#endif
  return -1;
}

}  // namespace pf::display
