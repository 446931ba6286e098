// SDL2 is opened at its first use (a window asked for, a sound played, a player started), not
// at process start: linked directly it loaded SDL and some fifty audio and window-system
// libraries before main in every run of the app, none of them on the road to the first screen.
//
// Callers keep SDL's own headers and names: each SDL function this program calls is defined in
// sdl_library.cpp and forwards to the opened library, which the first call from any thread
// opens. A function not in that file's list fails the link; add it there. When SDL cannot be
// opened each call fails the way that function reports a failure (-1, no object, no event,
// nothing done; SDL_GetError gives the reason), and the reason is logged once.
#pragma once

#include <string>

namespace pf::sdl {

// Opens SDL2 once; later calls give the first answer. False, with a one-line reason in *error,
// when it cannot be opened. Any thread.
bool loadSdl(std::string* error = nullptr);

namespace detail {
// The library's file name, read on the first call; tests change it before that.
std::string& sdlLibraryName();
}  // namespace detail

}  // namespace pf::sdl
