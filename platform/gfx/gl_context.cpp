/*
 * Makes GLES2 contexts on one surfaceless EGL display that the whole process shares. create makes
 * a context of its own, and createShared makes one that shares objects with this one; both go
 * through makeContext and give nullptr when it returns EGL_NO_CONTEXT. A context binds no surface,
 * so it can draw only into framebuffer objects. The destructor releases the context from the
 * calling thread before destroying it.
 */
#include "platform/gfx/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <mutex>

#include "platform/core/log.h"

namespace pf::gfx {
namespace {

// One EGL display for the process, initialised once.
EGLDisplay sharedDisplay() {
  // The lambda runs once, under the static's thread-safe initialisation; a failure is kept as
  // EGL_NO_DISPLAY, so later contexts fail at once without retrying.
  static EGLDisplay display = [] {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
      log::error("EGL: no eglGetPlatformDisplayEXT");
      return EGL_NO_DISPLAY;
    }
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) {
      log::error("EGL: the surfaceless display did not initialise");
      return EGL_NO_DISPLAY;
    }
    return d;
  }();
  return display;
}

EGLContext makeContext(EGLDisplay display, EGLContext share) {
  if (display == EGL_NO_DISPLAY) return EGL_NO_CONTEXT;
  // The API binding is per thread, so it is set on every call, before the context is created as an
  // OpenGL ES one.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return EGL_NO_CONTEXT;
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                  EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // Only the first matching configuration is taken; a count below 1 means none matched.
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
    log::error("EGL: no GLES2 configuration");
    return EGL_NO_CONTEXT;
  }
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, share, contextAttribs);
  if (context == EGL_NO_CONTEXT) {
    char text[64];
    std::snprintf(text, sizeof text, "EGL: eglCreateContext failed (0x%x)", eglGetError());
    log::error(text);
  }
  return context;
}

}  // namespace

std::unique_ptr<GlContext> GlContext::create() {
  EGLDisplay display = sharedDisplay();
  EGLContext context = makeContext(display, EGL_NO_CONTEXT);
  if (context == EGL_NO_CONTEXT) return nullptr;
  std::unique_ptr<GlContext> out(new GlContext());
  out->display_ = display;
  out->context_ = context;
  return out;
}

std::unique_ptr<GlContext> GlContext::createShared() const {
  EGLContext context = makeContext(display_, context_);
  if (context == EGL_NO_CONTEXT) return nullptr;
  std::unique_ptr<GlContext> out(new GlContext());
  out->display_ = display_;
  out->context_ = context;
  return out;
}

GlContext::~GlContext() {
  // Clearing first means the context is no longer current on this thread when it is destroyed.
  if (isCurrent()) clearCurrent();
  eglDestroyContext(display_, context_);
}

bool GlContext::makeCurrent() {
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

bool GlContext::isCurrent() const { return eglGetCurrentContext() == context_; }

// Uses the thread's current display rather than an instance's, so it works as a static and does
// nothing when no display is current.
void GlContext::clearCurrent() {
  EGLDisplay display = eglGetCurrentDisplay();
  if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace pf::gfx
