// EGL and GLES2 are opened at their first use (the first GL context, in practice the live video
// view), not at process start: linked directly they loaded the GL dispatch libraries before main
// in every run of the app, although nothing before the first screen draws with GL.
//
// Callers keep the Khronos headers and names: each EGL and GL function this program calls is
// defined in gl_library.cpp and forwards to the opened libraries, which the first call from any
// thread opens. A function not in that file's list fails the link; add it there. When they
// cannot be opened each call fails the way that function reports a failure (no display or
// context, EGL_FALSE, 0, GL_NO_ERROR from glGetError, nothing drawn), and the reason is logged
// once; GlContext::create then gives nullptr.
#pragma once

#include <string>

namespace pf::gfx {

// Opens EGL and GLES2 once; later calls give the first answer. False, with a one-line reason in
// *error, when they cannot be opened. Any thread.
bool loadGl(std::string* error = nullptr);

namespace gl_detail {
// The two libraries' file names (EGL's, then GLES2's), read on the first call; tests change
// them before that.
std::string* glLibraryNames();
}  // namespace gl_detail

}  // namespace pf::gfx
