// A view whose layer is drawn by OpenGL ES 2 (pf::gfx::GlContext): its drawable is a
// renderbuffer of the frame's size times the screen scale, and what it presents becomes the
// layer's picture, so window snapshots show it. Main thread only, with the drawing context
// current.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace pf {

class GlLayerView : public View {
 public:
  static std::shared_ptr<GlLayerView> create(Rect frame = {});

  // The drawable's size in pixels: the frame's size times the screen scale, rounded.
  int backingWidth() const;
  int backingHeight() const;
  // Allocates the bound renderbuffer's colour storage (RGBA8) at the backing size; false when
  // the size is empty or GL refuses it.
  bool renderbufferStorageFromLayer();
  // Reads the bound framebuffer (backing size) and shows it as the layer's picture; false when
  // nothing could be read. A picture's pixels are reused once nothing else holds them, so a
  // stream of presents does not touch fresh memory every time.
  bool present();
  // How many pictures were presented (for tests).
  int presentCount() const { return presents_; }

 protected:
  explicit GlLayerView(const Rect& frame) : View(frame) {}

 private:
  using Pixels = std::vector<std::uint8_t>;
  struct PixelPool;
  std::unique_ptr<Pixels> takePixels(std::size_t bytes);

  int presents_ = 0;
  std::shared_ptr<PixelPool> pool_;  // the memory of pictures no one holds any more
};

}  // namespace pf
