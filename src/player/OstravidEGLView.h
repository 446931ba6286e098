// The kit's video view: a GL layer view that shows the core's stacked 4:2:0 pictures (Y rows,
// then V and U side by side on each chroma row) converted to RGB by a fragment shader.
//
// Threads: the main thread lays out, renders, clears and sets up textures with the view's main
// context; the play thread uploads pictures with a context sharing it (setupContextShared).
// The display and upload textures are exchanged under the view's lock. A failing context,
// shader or framebuffer is logged and leaves the view not ready (it draws nothing).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/core/notification_center.h"
#include "platform/ui/gl_layer_view.h"

namespace pf {
class Image;
namespace gfx {
class GlContext;
}
}  // namespace pf

class OstravidEGLView : public pf::GlLayerView {
 public:
  static std::shared_ptr<OstravidEGLView> initWithFrame(pf::Rect frame);
  ~OstravidEGLView() override;

  // The scale of the full-view quad for a display mode (vert_scale).
  struct Scale {
    float sx, sy;
  };
  static Scale scaleFor(int mode, int videoWidth, int videoHeight, int backingWidth, int backingHeight,
                        int quarterTurns);
  // The luminance texture a w x h picture takes: the core's even row pitch wide, the Y rows and
  // then the chroma rows high.
  struct TextureSize {
    int width, height;
  };
  static TextureSize textureSizeFor(int w, int h);
  static float texelUnitFor(int h);
  static int quarterTurnsFor(int degrees);

  void layoutSubviews() override;
  bool setupContextShared();  // on the play thread
  void closeContextShared();  // on the play thread
  bool resizeFromLayer();
  void drawView();
  void mainRender();
  bool checkDimChange(int w, int h) const;
  void setupTexture(int w, int h);
  void updateTexture(const std::uint8_t* bytes, int w, int h);  // on the play thread
  void setDisplayRotation(int degrees);
  void setDisplayMode(int mode);
  void releaseTexture();
  // The picture on screen, top row first, owning its pixels; none while inactive, before the
  // first layout or when the view is not ready.
  std::shared_ptr<pf::Image> captureToUIImage();
  // That picture saved to the photo album (a failure is logged); nothing when there is none.
  void captureToPhotoAlbum();
  void setActive(bool active) { active_ = active; }
  bool isActive() const { return active_.load(); }

  // For tests and the host.
  bool isReady() const { return program_ != 0 && framebufferReady_; }
  int displayMode() const { return displayMode_; }
  int quarterTurns() const { return quarterTurns_; }
  Scale vertScale() const { return scale_; }
  float texelUnit() const { return texelUnit_; }
  TextureSize textureSize() const { return textureSize_; }
  int videoWidth() const { return videoWidth_.load(); }
  int videoHeight() const { return videoHeight_.load(); }
  bool frameReady() const { return frameReady_.load(); }

 protected:
  explicit OstravidEGLView(const pf::Rect& frame);

 private:
  bool setupContext();
  void setupVertex();
  void closeVertex();
  bool compileShaders();
  unsigned compileShader(const char* source, unsigned type);
  bool initFramebuffer();
  void destroyFramebuffer();
  void applyUniforms();
  void applicationWillResignActive();

  std::unique_ptr<pf::gfx::GlContext> main_;
  std::unique_ptr<pf::gfx::GlContext> upload_;
  unsigned framebuffer_ = 0, renderbuffer_ = 0, vertexBuffer_ = 0, program_ = 0;
  int backingWidth_ = -1, backingHeight_ = -1;
  bool framebufferReady_ = false;
  int aPosition_ = -1, aTexcoord_ = -1, uSampler_ = -1, uTexelUnit_ = -1, uVertScale_ = -1, uModelview_ = -1;

  std::mutex textureMutex_;  // the texture names and write index
  unsigned textures_[2] = {0, 0};
  unsigned displayTexture_ = 0, uploadTexture_ = 0;
  int writeIndex_ = 0;
  TextureSize textureSize_{0, 0};
  std::atomic<int> videoWidth_{-1}, videoHeight_{-1};

  int quarterTurns_ = 0;
  int displayMode_ = 1;
  Scale scale_{1, 1};
  float texelUnit_ = 0;
  std::atomic<bool> active_{true};
  std::atomic<bool> frameReady_{false};
  pf::ObserverToken resignToken_ = 0, activeToken_ = 0;
};
