/*
 * Draws the core's stacked 4:2:0 pictures in a GL layer view and computes the geometry for them.
 * One static quad is rotated and scaled by uniforms that scaleFor, quarterTurnsFor and
 * texelUnitFor supply, and the fragment shader mixes three luminance samples into RGB.
 * setupTexture, on the main context, makes two textures of textureSizeFor's size. updateTexture,
 * on the play thread's shared context, fills the upload texture and swaps it in as the display one
 * under textureMutex_, and mainRender draws that display texture. setupContextShared must run on
 * the play thread before its uploads, and closeContextShared there after them.
 */
#include "player/OstravidEGLView.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/log.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/image.h"
#include "platform/media/photo_album.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"

namespace {

// The Y rows fill the top two thirds of the texture, so texCoord scales v by 2/3. The chroma rows
// start at 2/3 and are half as wide: texUCoord reads their left half and texVCoord the right half.
// The texel_unit term pulls every coordinate half a row inward at the quad's edges (+0.5·unit at
// 0, −0.5·unit at 1), keeping samples off the plane boundaries. vert_scale is applied after
// Modelview, so it scales screen axes, not picture axes.
const char* kVertexShader = R"(
attribute vec3 vPosition;
attribute vec2 vTexcoord;
uniform float texel_unit;
uniform vec2 vert_scale;
uniform mat4 Projection;
uniform mat4 Modelview;
varying vec2 texCoord;
varying vec2 texUCoord;
varying vec2 texVCoord;
void main() {
  vec4 p = Modelview * vec4(vPosition, 1.0);
  p.xy = p.xy * vert_scale;
  gl_Position = p;
  vec2 stack = vec2(1.0, 2.0 / 3.0);
  texCoord = vTexcoord * stack - (vTexcoord - vec2(0.5, 0.5)) * texel_unit;
  texUCoord = vec2(0.0, 2.0 / 3.0) + 0.5 * texCoord - 1.5 * vTexcoord * texel_unit;
  texVCoord = texUCoord + vec2(0.5, 0.0);
}
)";

// The sample read through texUCoord (left chroma half) is used as v, and the right half as u. Each
// sample is offset and then mixed with fixed coefficients into RGB.
const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D sampler;
varying vec2 texCoord;
varying vec2 texUCoord;
varying vec2 texVCoord;
void main() {
  float y = texture2D(sampler, texCoord).r - 0.0625;
  float v = texture2D(sampler, texUCoord).r - 0.5;
  float u = texture2D(sampler, texVCoord).r - 0.5;
  gl_FragColor = vec4(1.1643 * y + 1.2802 * v,
                      1.1643 * y - 0.214821 * u - 0.380589 * v,
                      1.1643 * y + 2.127982 * u, 1.0);
}
)";

// x, y, z, u, v: one triangle strip over the whole view.
const float kVertices[20] = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, -1, 1, 0, 0, 0, 1, 1, 0, 1, 0};

// Formats one unsigned value into at most 127 characters and logs it as an error.
void logf(const char* format, unsigned value) {
  char text[128];
  std::snprintf(text, sizeof text, format, value);
  pf::log::error(text);
}

}  // namespace

// ---- Geometry -------------------------------------------------------------------------------

OstravidEGLView::Scale OstravidEGLView::scaleFor(int mode, int vw, int vh, int bw, int bh, int quarterTurns) {
  // Any non-positive size leaves the quad at full view. f and e are height-over-width of the
  // picture and of the backing; odd quarter turns swap the picture's axes because the scale acts
  // after rotation.
  if (vw <= 0 || vh <= 0 || bw <= 0 || bh <= 0) return {1, 1};
  float f = static_cast<float>(vh) / static_cast<float>(vw);
  if (quarterTurns % 2 != 0) f = 1.0f / f;
  float e = static_cast<float>(bh) / static_cast<float>(bw);
  // Aspect fit for a given ratio. For example, 1920×1080 on a 1080×1920 backing gives ratio 0.5625
  // and e 1.778, so the result is {1, 0.316}.
  auto fit = [&](float ratio) -> Scale {
    if (ratio > e) return {e / ratio, 1};
    return {1, ratio / e};
  };
  switch (mode) {
    // The picture at its own pixel size, relative to the backing.
    case 0: return {static_cast<float>(vw) / static_cast<float>(bw), static_cast<float>(vh) / static_cast<float>(bh)};
    // Fill: the other axis grows above 1, so the picture covers the view and overflows it.
    case 2:
      if (f > e) return {1, f / e};
      return {e / f, 1};
    // Fixed height-to-width ratios fitted in the view, whatever the picture's own shape.
    case 3: return fit(0.8f);
    case 4: return fit(0.75f);
    case 5: return fit(0.5625f);
    case 6: return {1, 1};
    // Mode 1, and any unknown mode, fits the picture's own ratio.
    default: return fit(f);
  }
}

// Example: 641×361 gives width 642 and height 361 + 181 = 542.
OstravidEGLView::TextureSize OstravidEGLView::textureSizeFor(int w, int h) {
  // The core's pictures have an even row pitch: for an odd width V's last column is followed by
  // one unused byte, and U starts at half the pitch, where the shader looks for it.
  return {(w + 1) / 2 * 2, h + (h + 1) / 2};
}

// Matches the texture height: h = 1080 gives 1/1620. Heights above 2048 get a fixed 0.001.
float OstravidEGLView::texelUnitFor(int h) {
  if (h > 2048) return 0.001f;
  return 1.0f / static_cast<float>(h + (h + 1) / 2);
}

// Division truncates: 270 → 3, 135 → 1, −90 → −1. Any value beyond ±360 gives 0.
int OstravidEGLView::quarterTurnsFor(int degrees) { return std::abs(degrees) <= 360 ? degrees / 90 : 0; }

// ---- Life -----------------------------------------------------------------------------------

OstravidEGLView::OstravidEGLView(const pf::Rect& frame) : GlLayerView(frame) {}

// A failed context skips vertex and shader setup, but the view is still returned; it simply never
// becomes ready.
std::shared_ptr<OstravidEGLView> OstravidEGLView::initWithFrame(pf::Rect frame) {
  std::shared_ptr<OstravidEGLView> view(new OstravidEGLView(frame));
  view->setBackgroundColor(pf::Color::black());
  if (view->setupContext()) {
    view->setupVertex();
    if (!view->compileShaders()) pf::log::error("video view: no shader program, nothing will be drawn");
  }
  view->displayMode_ = 1;
  std::weak_ptr<OstravidEGLView> weak = view;
  auto& centre = pf::NotificationCenter::shared();
  // The observers hold only a weak pointer, so a notification after the view is gone does nothing.
  view->resignToken_ = centre.addObserver(pf::kApplicationWillResignActiveNotification, weak,
                                          [weak](const pf::Notification&) {
                                            if (auto v = weak.lock()) v->applicationWillResignActive();
                                          });
  view->activeToken_ = centre.addObserver(pf::kApplicationDidBecomeActiveNotification, weak,
                                          [weak](const pf::Notification&) {
                                            if (auto v = weak.lock()) v->setActive(true);
                                          });
  return view;
}

OstravidEGLView::~OstravidEGLView() {
  // The observers are removed first, so no notification reaches a half-destroyed view. Without a
  // main context no GL object was made here.
  pf::NotificationCenter::shared().removeObserver(resignToken_);
  pf::NotificationCenter::shared().removeObserver(activeToken_);
  if (!main_) return;
  // Makes the main context current so the deletions below apply to its objects.
  main_->makeCurrent();
  releaseTexture();
  closeVertex();
  destroyFramebuffer();
  if (program_) glDeleteProgram(program_);
  pf::gfx::GlContext::clearCurrent();
}

void OstravidEGLView::applicationWillResignActive() {
  // Pending GL work is finished before the view turns inactive. While it is inactive, drawing,
  // uploads and captures all return early.
  if (main_ && main_->makeCurrent()) glFinish();
  active_ = false;
}

bool OstravidEGLView::setupContext() {
  main_ = pf::gfx::GlContext::create();
  if (!main_ || !main_->makeCurrent()) {
    pf::log::error("video view: no drawing context");
    main_.reset();
    return false;
  }
  // Video sizes of −1 ensure that the first setupTexture sees a change for any real size.
  videoWidth_ = -1;
  videoHeight_ = -1;
  framebufferReady_ = false;
  quarterTurns_ = 0;
  frameReady_ = false;
  pf::log::debug("setup context");
  return true;
}

bool OstravidEGLView::setupContextShared() {
  if (!main_) return false;
  // Shares objects with the main context, so textures uploaded here can be drawn there. The
  // context stays current on the calling thread.
  upload_ = main_->createShared();
  if (!upload_ || !upload_->makeCurrent()) {
    pf::log::error("video view: no upload context");
    upload_.reset();
    return false;
  }
  return true;
}

void OstravidEGLView::closeContextShared() {
  // The textures are shared: the upload context can delete them before it goes.
  if (upload_ && (upload_->isCurrent() || upload_->makeCurrent())) {
    // Textures are released only when the upload context can be made current; the context is
    // dropped in either case.
    releaseTexture();
    pf::gfx::GlContext::clearCurrent();
  }
  upload_.reset();
}

// ---- Buffers and shaders --------------------------------------------------------------------

void OstravidEGLView::setupVertex() {
  glGenBuffers(1, &vertexBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
}

void OstravidEGLView::closeVertex() {
  if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
  vertexBuffer_ = 0;
}

// Returns 0 on failure, after logging up to 255 characters of the compiler's message.
unsigned OstravidEGLView::compileShader(const char* source, unsigned type) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char message[256] = {};
    glGetShaderInfoLog(shader, sizeof message, nullptr, message);
    pf::log::error(std::string("video view: shader: ") + message);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

bool OstravidEGLView::compileShaders() {
  GLuint vertex = compileShader(kVertexShader, GL_VERTEX_SHADER);
  GLuint fragment = compileShader(kFragmentShader, GL_FRAGMENT_SHADER);
  if (!vertex || !fragment) {
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    return false;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // Attached shaders can be deleted right after linking: they are freed together with the program.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char message[256] = {};
    glGetProgramInfoLog(program, sizeof message, nullptr, message);
    pf::log::error(std::string("video view: program: ") + message);
    glDeleteProgram(program);
    return false;
  }
  program_ = program;
  glUseProgram(program_);
  aPosition_ = glGetAttribLocation(program_, "vPosition");
  aTexcoord_ = glGetAttribLocation(program_, "vTexcoord");
  uSampler_ = glGetUniformLocation(program_, "sampler");
  uTexelUnit_ = glGetUniformLocation(program_, "texel_unit");
  uVertScale_ = glGetUniformLocation(program_, "vert_scale");
  uModelview_ = glGetUniformLocation(program_, "Modelview");
  // Pushes the current rotation, scale and texel unit into the new program.
  applyUniforms();
  return true;
}

// ---- Framebuffer ----------------------------------------------------------------------------

bool OstravidEGLView::initFramebuffer() {
  glGenFramebuffers(1, &framebuffer_);
  glGenRenderbuffers(1, &renderbuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  // The layer decides the renderbuffer's size, which is then read back as the backing size.
  renderbufferStorageFromLayer();
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &backingWidth_);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &backingHeight_);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  framebufferReady_ = status == GL_FRAMEBUFFER_COMPLETE;
  if (!framebufferReady_) logf("failed to make complete framebuffer object %x", status);
  glViewport(0, 0, backingWidth_, backingHeight_);
  return framebufferReady_;
}

void OstravidEGLView::destroyFramebuffer() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
  framebuffer_ = renderbuffer_ = 0;
  framebufferReady_ = false;
}

bool OstravidEGLView::resizeFromLayer() {
  if (!main_ || !main_->makeCurrent()) return false;
  // The framebuffer is made on the first layout; later layouts only reallocate its storage to the
  // layer's new size.
  if (!framebuffer_) initFramebuffer();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  renderbufferStorageFromLayer();
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &backingWidth_);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &backingHeight_);
  glViewport(0, 0, backingWidth_, backingHeight_);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // A complete framebuffer of zero size still counts as not ready.
  framebufferReady_ = status == GL_FRAMEBUFFER_COMPLETE && backingWidth_ > 0 && backingHeight_ > 0;
  if (!framebufferReady_) logf("Failed to make complete framebuffer object %x", status);
  return framebufferReady_;
}

void OstravidEGLView::layoutSubviews() {
  pf::log::debug("layoutsubview");
  resizeFromLayer();
  char text[64];
  std::snprintf(text, sizeof text, "width=%d;height=%d", backingWidth_, backingHeight_);
  pf::log::debug(text);
  // Recomputes the scale for the new backing size while keeping the current mode.
  setDisplayMode(displayMode_);
  // Redraws the last uploaded picture when there is one; otherwise the view is just cleared to
  // black.
  if (videoWidth_ > 0 && frameReady_) {
    mainRender();
  } else {
    drawView();
  }
}

// ---- Drawing --------------------------------------------------------------------------------

void OstravidEGLView::drawView() {
  if (!active_ || !main_ || !framebufferReady_ || !main_->makeCurrent()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, backingWidth_, backingHeight_);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  present();
}

void OstravidEGLView::mainRender() {
  if (!active_ || !isReady() || !main_->makeCurrent()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport(0, 0, backingWidth_, backingHeight_);
  glUseProgram(program_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glEnableVertexAttribArray(static_cast<GLuint>(aPosition_));
  // Stride 20 is five floats per vertex. The texture coordinates start 12 bytes in, after x, y and
  // z.
  glVertexAttribPointer(static_cast<GLuint>(aPosition_), 3, GL_FLOAT, GL_FALSE, 20, nullptr);
  glEnableVertexAttribArray(static_cast<GLuint>(aTexcoord_));
  glVertexAttribPointer(static_cast<GLuint>(aTexcoord_), 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
  GLuint texture;
  {
    // The display name is read under the lock, so it never overlaps updateTexture's swap.
    std::lock_guard lock(textureMutex_);
    texture = displayTexture_;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(uSampler_, 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  present();
}

void OstravidEGLView::applyUniforms() {
  if (!program_) return;
  glUseProgram(program_);
  // Each quarter turn is −90° in radians. Turn 1 gives c ≈ 0 and s ≈ −1; the column-major matrix
  // {c,s | −s,c} then rotates the quad clockwise.
  float a = static_cast<float>(quarterTurns_) * -90.0f * 3.14159f / 180.0f;
  float c = std::cos(a), s = std::sin(a);
  const float modelview[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  glUniformMatrix4fv(uModelview_, 1, GL_FALSE, modelview);
  glUniform2f(uVertScale_, scale_.sx, scale_.sy);
  glUniform1f(uTexelUnit_, texelUnit_);
}

// Only stored; it takes effect at the next setDisplayMode or applyUniforms.
void OstravidEGLView::setDisplayRotation(int degrees) { quarterTurns_ = quarterTurnsFor(degrees); }

void OstravidEGLView::setDisplayMode(int mode) {
  displayMode_ = mode;
  scale_ = scaleFor(mode, videoWidth_, videoHeight_, backingWidth_, backingHeight_, quarterTurns_);
  // The mode and scale are always kept, but reach the program only when the main context can be
  // made current.
  if (main_ && main_->makeCurrent()) applyUniforms();
}

// ---- Textures -------------------------------------------------------------------------------

bool OstravidEGLView::checkDimChange(int w, int h) const { return w != videoWidth_ || h != videoHeight_; }

void OstravidEGLView::setupTexture(int w, int h) {
  // Nothing happens for an unchanged size or a non-positive one.
  if (!checkDimChange(w, h) || w <= 0 || h <= 0) return;
  if (!main_ || !main_->makeCurrent()) return;
  releaseTexture();
  TextureSize size = textureSizeFor(w, h);
  GLuint names[2];
  // Two textures for double buffering: main draws one while the play thread fills the other. Both
  // are allocated with no pixels.
  glGenTextures(2, names);
  for (GLuint name : names) {
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, size.width, size.height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  {
    std::lock_guard lock(textureMutex_);
    textures_[0] = names[0];
    textures_[1] = names[1];
    displayTexture_ = names[0];
    // names[0] is shown first and names[1] receives the first upload.
    writeIndex_ = 1;
    uploadTexture_ = names[1];
    textureSize_ = size;
  }
  videoWidth_ = w;
  videoHeight_ = h;
  // No picture exists for the new size yet, so layout clears instead of drawing.
  frameReady_ = false;
  texelUnit_ = texelUnitFor(h);
  setDisplayMode(1);  // every new video size returns to aspect fit
}

void OstravidEGLView::updateTexture(const std::uint8_t* bytes, int w, int h) {
  if (!active_ || !upload_ || !bytes) return;
  GLuint target;
  TextureSize size;
  {
    std::lock_guard lock(textureMutex_);
    target = uploadTexture_;
    size = textureSize_;
  }
  // Frames are dropped while inactive, without textures, or when their size differs from the
  // current textures, such as a frame left over from the previous size.
  if (!target || w != videoWidth_ || h != videoHeight_) return;
  if (!upload_->isCurrent() && !upload_->makeCurrent()) return;
  // The row pitch is even but not always a multiple of 4. The whole texture is read from bytes,
  // for example 642 × 542 bytes for 641×361.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width, size.height, GL_LUMINANCE, GL_UNSIGNED_BYTE, bytes);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Finished, not only flushed: the main context draws it next, from another thread.
  glFinish();
  frameReady_ = true;
  std::lock_guard lock(textureMutex_);
  // A remade texture pair must not receive a name that setupTexture has already deleted.
  if (uploadTexture_ != target) return;  // the textures were made again meanwhile
  displayTexture_ = target;
  // Example with writeIndex_ 1: names[1] becomes the display texture, writeIndex_ goes to 0, and
  // names[0] becomes the next upload target.
  writeIndex_ ^= 1;
  uploadTexture_ = textures_[writeIndex_];
}

void OstravidEGLView::releaseTexture() {
  std::lock_guard lock(textureMutex_);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Either context may delete the names, since the two share objects.
  if (textures_[0]) glDeleteTextures(2, textures_);
  textures_[0] = textures_[1] = 0;
  displayTexture_ = uploadTexture_ = 0;
  textureSize_ = {0, 0};
  // Resets the sizes so the next setupTexture reallocates for any size.
  videoWidth_ = -1;
  videoHeight_ = -1;
}

std::shared_ptr<pf::Image> OstravidEGLView::captureToUIImage() {
  if (!active_ || !framebufferReady_ || backingWidth_ <= 0 || backingHeight_ <= 0) return nullptr;
  if (!main_ || !main_->makeCurrent()) return nullptr;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  int w = backingWidth_, h = backingHeight_;
  std::size_t row = static_cast<std::size_t>(w) * 4;
  std::vector<std::uint8_t> rgba(row * static_cast<std::size_t>(h));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL's rows run from the bottom: turned in place, one spare row.
  std::vector<std::uint8_t> spare(row);
  // Swaps row y with row h−1−y. For h = 5, rows 0↔4 and 1↔3 are swapped and row 2 stays.
  for (int y = 0; y < h / 2; ++y) {
    std::uint8_t *top = rgba.data() + row * y, *bottom = rgba.data() + row * (h - 1 - y);
    std::memcpy(spare.data(), top, row);
    std::memcpy(top, bottom, row);
    std::memcpy(bottom, spare.data(), row);
  }
  return pf::Image::fromPixels(w, h, std::move(rgba), 1.0);
}

void OstravidEGLView::captureToPhotoAlbum() {
  auto image = captureToUIImage();
  if (!image) return;
  // The album reports an empty string on success; any other text is logged.
  pf::PhotoAlbum::shared().writeImage(image, [](const std::string& error) {
    if (!error.empty()) pf::log::error("video view: the picture was not saved to the album: " + error);
  });
}
