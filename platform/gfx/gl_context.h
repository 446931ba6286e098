// OpenGL ES 2 contexts without a display: Mesa's surfaceless EGL platform (llvmpipe here).
// A context draws into framebuffer objects only; a shared context sees the textures and
// buffers of the one it was made from. A context is current on one thread at a time.
//
// Every failure is an empty result with a logged reason, never an exit: a host that cannot
// draw simply shows nothing.
#pragma once

#include <memory>

namespace pf::gfx {

class GlContext {
 public:
  // A GLES2 context of its own; nullptr when EGL or GLES2 is unavailable.
  static std::unique_ptr<GlContext> create();
  // A context sharing this one's objects (textures, buffers, programs); nullptr on failure.
  std::unique_ptr<GlContext> createShared() const;
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool makeCurrent();         // on the calling thread; false on failure
  bool isCurrent() const;     // on the calling thread
  static void clearCurrent();  // the calling thread then has no context

 private:
  GlContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace pf::gfx
