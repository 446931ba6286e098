/*
 * Opens the EGL and GLES2 libraries at first use with dlopen, looks up every function in the two
 * X-macro lists into an Api table of typed pointers, and defines each listed function as a forward
 * through that table. load runs once, from loaded's function-local static, so every forwarded call
 * and loadGl share one result for the process. The table is all or nothing: a missing library or
 * symbol leaves every slot null, closes what was opened and logs the first reason.
 */
#include "platform/gfx/gl_library.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <dlfcn.h>

#include "platform/core/library_forwarding.h"
#include "platform/core/log.h"

// Every EGL and GLES2 function the programs call, with its parameter count, in the library
// that exports it.
#define KL_EGL_FUNCTIONS(X)   \
  X(eglBindAPI, 1)            \
  X(eglChooseConfig, 5)       \
  X(eglCreateContext, 4)      \
  X(eglDestroyContext, 2)     \
  X(eglGetCurrentContext, 0)  \
  X(eglGetCurrentDisplay, 0)  \
  X(eglGetError, 0)           \
  X(eglGetProcAddress, 1)     \
  X(eglInitialize, 3)         \
  X(eglMakeCurrent, 4)

// Each name here is looked up in the GLES2 library only; a name that library lacks makes the whole
// load fail.
#define KL_GLES_FUNCTIONS(X)           \
  X(glActiveTexture, 1)                \
  X(glAttachShader, 2)                 \
  X(glBindBuffer, 2)                   \
  X(glBindFramebuffer, 2)              \
  X(glBindRenderbuffer, 2)             \
  X(glBindTexture, 2)                  \
  X(glBufferData, 4)                   \
  X(glCheckFramebufferStatus, 1)       \
  X(glClear, 1)                        \
  X(glClearColor, 4)                   \
  X(glCompileShader, 1)                \
  X(glCreateProgram, 0)                \
  X(glCreateShader, 1)                 \
  X(glDeleteBuffers, 2)                \
  X(glDeleteFramebuffers, 2)           \
  X(glDeleteProgram, 1)                \
  X(glDeleteRenderbuffers, 2)          \
  X(glDeleteShader, 1)                 \
  X(glDeleteTextures, 2)               \
  X(glDrawArrays, 3)                   \
  X(glEnableVertexAttribArray, 1)      \
  X(glFinish, 0)                       \
  X(glFramebufferRenderbuffer, 4)      \
  X(glGenBuffers, 2)                   \
  X(glGenFramebuffers, 2)              \
  X(glGenRenderbuffers, 2)             \
  X(glGenTextures, 2)                  \
  X(glGetAttribLocation, 2)            \
  X(glGetError, 0)                     \
  X(glGetProgramInfoLog, 4)            \
  X(glGetProgramiv, 3)                 \
  X(glGetRenderbufferParameteriv, 3)   \
  X(glGetShaderInfoLog, 4)             \
  X(glGetShaderiv, 3)                  \
  X(glGetUniformLocation, 2)           \
  X(glLinkProgram, 1)                  \
  X(glPixelStorei, 2)                  \
  X(glReadPixels, 7)                   \
  X(glRenderbufferStorage, 4)          \
  X(glShaderSource, 4)                 \
  X(glTexImage2D, 9)                   \
  X(glTexParameteri, 3)                \
  X(glTexSubImage2D, 9)                \
  X(glUniform1f, 2)                    \
  X(glUniform1i, 2)                    \
  X(glUniform2f, 3)                    \
  X(glUniformMatrix4fv, 4)             \
  X(glUseProgram, 1)                   \
  X(glVertexAttribPointer, 6)          \
  X(glViewport, 4)

namespace pf::gfx {

// A static array handed out by pointer, so a test can rename an entry before the first load;
// changes made after the load have no effect.
std::string* gl_detail::glLibraryNames() {
  static std::string names[2] = {"libEGL.so.1", "libGLESv2.so.2"};
  return names;
}

namespace {

struct Api {
// decltype of the Khronos declaration gives each slot the exact function type; the parameter count
// is not used here.
#define KL_GL_SLOT(name, n) decltype(&::name) name = nullptr;
  KL_EGL_FUNCTIONS(KL_GL_SLOT)
  KL_GLES_FUNCTIONS(KL_GL_SLOT)
#undef KL_GL_SLOT
};

struct Loaded {
  Api api;              // every slot set, or none
  std::string failure;  // why not, when none
};

// failure keeps only the first reason, so a later error does not hide the one that caused it; the
// text is dlerror's, or "not found" when dlerror gives none.
void* open(const char* soname, std::string& failure) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library && failure.empty()) {
    const char* why = dlerror();
    failure = std::string("cannot load ") + soname + " (" + (why ? why : "not found") + ")";
  }
  return library;
}

Loaded load() {
  Loaded l;
  // Kept open for the life of the process, as linked libraries were.
  const std::string* names = gl_detail::glLibraryNames();
  void* egl = open(names[0].c_str(), l.failure);
  // GLES2 is opened only after EGL has opened, so a missing EGL is the reason reported.
  void* gles = egl ? open(names[1].c_str(), l.failure) : nullptr;
  if (egl && gles) {
// A missing symbol is recorded, but the lookups go on; the table is cleared after all of them when
// any lookup failed.
#define KL_GL_RESOLVE(library)                                                              \
  [&](const char* name) {                                                                   \
    void* found = dlsym(library, name);                                                     \
    if (!found && l.failure.empty()) l.failure = std::string("GL: ") + name + " is missing"; \
    return found;                                                                           \
  }
    auto fromEgl = KL_GL_RESOLVE(egl);
    auto fromGles = KL_GL_RESOLVE(gles);
#undef KL_GL_RESOLVE
#define KL_EGL_SET(name, n) l.api.name = reinterpret_cast<decltype(l.api.name)>(fromEgl(#name));
#define KL_GLES_SET(name, n) l.api.name = reinterpret_cast<decltype(l.api.name)>(fromGles(#name));
    KL_EGL_FUNCTIONS(KL_EGL_SET)
    KL_GLES_FUNCTIONS(KL_GLES_SET)
#undef KL_EGL_SET
#undef KL_GLES_SET
  }
  // For example, with GLES2 missing, EGL is open, gles is null and failure names the GLES2 file;
  // the slots are reset, EGL is closed again and the reason is logged once.
  if (!l.failure.empty()) {
    l.api = Api{};
    if (gles) dlclose(gles);
    if (egl) dlclose(egl);
    log::error("gfx: " + l.failure + "; nothing is drawn with GL");
  }
  return l;
}

}  // namespace

namespace gl_detail {

const Loaded& loaded() {
  static const Loaded l = load();
  return l;
}

}  // namespace gl_detail

bool loadGl(std::string* error) {
  const Loaded& l = gl_detail::loaded();
  // *error is written only on failure and is otherwise left as the caller had it.
  if (!l.failure.empty() && error) *error = l.failure;
  return l.failure.empty();
}

}  // namespace pf::gfx

// The forwarding definitions; the compiler checks each against the Khronos declaration.
#define KL_GL_FORWARD(name, n) \
  KL_FORWARD_FUNCTION(name, n, pf::gfx::gl_detail::loaded().api.name, KL_FORWARD_FAILED(name))
// Each list entry expands to one definition that calls through loaded().api, so the first call of
// any of them triggers the load.
KL_EGL_FUNCTIONS(KL_GL_FORWARD)
KL_GLES_FUNCTIONS(KL_GL_FORWARD)
