// SDL2 is opened when a window is first asked for (Display::probe or Display::open), not at
// process start: linked directly it loaded SDL and some fifty audio and window-system libraries
// before main in every headless run of the app. Until loadSdl() has answered true no SDL
// function may be called.
#pragma once

#include <string>

namespace pf::display {

// Opens the system's SDL2 once; false, with a one-line reason in *error, when it cannot.
// Main thread.
bool loadSdl(std::string* error);

}  // namespace pf::display
