/*
 * Gives an OpenGL ES 2 renderbuffer storage at the view's size in pixels and turns what was drawn
 * into the layer's picture. present reads the bound framebuffer into a byte store taken from a
 * per-view pool and flips its rows. It then wraps the store in an Image whose deleter hands it
 * back to the pool, which keeps at most kKept stores. The deleter reaches the pool only through a
 * weak_ptr, so stores that outlive the view are simply freed.
 */
#include "platform/ui/gl_layer_view.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/ui/screen.h"

namespace pf {

std::shared_ptr<GlLayerView> GlLayerView::create(Rect frame) {
  return std::shared_ptr<GlLayerView>(new GlLayerView(frame));
}

int GlLayerView::backingWidth() const { return static_cast<int>(std::lround(bounds().size.width * Screen::scale())); }
int GlLayerView::backingHeight() const { return static_cast<int>(std::lround(bounds().size.height * Screen::scale())); }

bool GlLayerView::renderbufferStorageFromLayer() {
  int w = backingWidth(), h = backingHeight();
  if (w <= 0 || h <= 0) return false;
  // Clears errors left by earlier GL calls, so the check below sees only this allocation's error.
  while (glGetError() != GL_NO_ERROR) {
  }
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
  return glGetError() == GL_NO_ERROR;
}

// A picture's store comes back here when its last holder (the layer, a snapshot, a caller) lets
// go of it, on whatever thread that is; the next present writes it again.
struct GlLayerView::PixelPool {
  static constexpr std::size_t kKept = 2;
  std::mutex mutex;
  std::vector<std::unique_ptr<Pixels>> free;
};

std::unique_ptr<GlLayerView::Pixels> GlLayerView::takePixels(std::size_t bytes) {
  if (!pool_) pool_ = std::make_shared<PixelPool>();
  std::unique_ptr<Pixels> store;
  {
    std::lock_guard lock(pool_->mutex);
    if (!pool_->free.empty()) {
      store = std::move(pool_->free.back());
      pool_->free.pop_back();
    }
  }
  if (!store) store = std::make_unique<Pixels>();
  // A reused store keeps its capacity, so presents of the same size do not reallocate.
  store->resize(bytes);
  return store;
}

bool GlLayerView::present() {
  int w = backingWidth(), h = backingHeight();
  if (w <= 0 || h <= 0 || w > Image::kMaxSide || h > Image::kMaxSide) return false;
  // The rows are tightly packed RGBA: 640 × 1136 gives 2560-byte rows and 2,908,160 bytes.
  std::size_t row = static_cast<std::size_t>(w) * 4, bytes = row * static_cast<std::size_t>(h);
  auto store = takePixels(bytes);
  while (glGetError() != GL_NO_ERROR) {
  }
  // RGBA rows are always multiples of 4 bytes, so alignment 4 adds no padding and `row` is the
  // exact stride.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, store->data());
  if (glGetError() != GL_NO_ERROR) return false;
  // GL's rows run from the bottom; a picture's from the top.
  std::uint8_t* px = store->data();
  std::vector<std::uint8_t> spare(row);
  for (int y = 0; y < h / 2; ++y) {
    std::uint8_t *top = px + row * y, *bottom = px + row * (h - 1 - y);
    std::memcpy(spare.data(), top, row);
    std::memcpy(top, bottom, row);
    std::memcpy(bottom, spare.data(), row);
  }
  std::weak_ptr<PixelPool> pool = pool_;
  std::shared_ptr<const Pixels> shared(store.release(), [pool](Pixels* pixels) {
    std::unique_ptr<Pixels> owned(pixels);
    if (auto kept = pool.lock()) {
      std::lock_guard lock(kept->mutex);
      if (kept->free.size() < PixelPool::kKept) kept->free.push_back(std::move(owned));
    }
  });
  layer().contents = std::make_shared<Image>(w, h, Screen::scale(), Orientation::Up, std::move(shared));
  ++presents_;
  setNeedsDisplay();
  return true;
}

}  // namespace pf
