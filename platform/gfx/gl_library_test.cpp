// EGL and GLES2 are mapped at their first use, not at start; without them every call fails the
// way that function reports a failure and no context is made, never a crash. Each case runs in a
// fresh process (a death test re-runs this program), since a process opens them once.
#include "platform/gfx/gl_library.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/library_forwarding_testing.h"
#include "platform/gfx/gl_context.h"

namespace {

using pf::forwarding::testing::finish;
using pf::forwarding::testing::mapped;

class GlLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void openAtFirstUse() {
  const bool before = mapped("libEGL") || mapped("libGLESv2");
  auto context = pf::gfx::GlContext::create();
  const bool current = context && context->makeCurrent();
  GLuint texture = 0;
  if (current) glGenTextures(1, &texture);
  const GLenum error = current ? glGetError() : GL_INVALID_OPERATION;
  finish({{!before, "EGL or GLES2 was mapped before its first use"},
          {pf::gfx::loadGl(), "EGL and GLES2 did not open"},
          {mapped("libEGL.so.1") && mapped("libGLESv2.so.2"), "they are not mapped after their first use"},
          {current, "no context was made current through the forwarded calls"},
          {texture != 0 && error == GL_NO_ERROR, "a forwarded GL call did not reach the library"}});
}

[[noreturn]] void failWithoutGles() {
  pf::gfx::gl_detail::glLibraryNames()[1] = "libGLESv2-missing.so.2";
  std::string why;
  const bool loaded = pf::gfx::loadGl(&why);
  auto context = pf::gfx::GlContext::create();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  finish({{!loaded, "loadGl succeeded"},
          {why.find("libGLESv2-missing.so.2") != std::string::npos, "the reason names no library"},
          {!context, "a context was made"},
          {glGetError() == GL_NO_ERROR, "glGetError reports an error (a caller's loop would not end)"},
          {glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE, "a framebuffer is complete"},
          {texture == 0, "glGenTextures named a texture"},
          {eglGetCurrentContext() == EGL_NO_CONTEXT, "a context is current"},
          {!mapped("libEGL.so.1"), "EGL, opened before the missing library, stayed mapped"}});
}

TEST_F(GlLibraryTest, OpensAtFirstUseOnly) { EXPECT_EXIT(openAtFirstUse(), ::testing::ExitedWithCode(0), ""); }

TEST_F(GlLibraryTest, WithoutTheLibrariesEveryCallFailsCleanly) {
  EXPECT_EXIT(failWithoutGles(), ::testing::ExitedWithCode(0), "cannot load libGLESv2-missing\\.so\\.2");
}

}  // namespace
