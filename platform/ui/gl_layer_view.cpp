#include "platform/ui/gl_layer_view.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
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
  while (glGetError() != GL_NO_ERROR) {
  }
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
  return glGetError() == GL_NO_ERROR;
}

std::shared_ptr<GlLayerView::Pixels> GlLayerView::takePixels(std::size_t bytes) {
  // A store held only here belongs to no picture any more (the layer, a snapshot or a caller
  // would hold one more reference), so its memory can be written again.
  for (auto& store : pixelStores_) {
    if (store && store.use_count() == 1) {
      std::atomic_thread_fence(std::memory_order_acquire);
      store->resize(bytes);
      return store;
    }
  }
  for (auto& store : pixelStores_) {
    if (!store) return store = std::make_shared<Pixels>(bytes);
  }
  // Every store is still held elsewhere: a new one, which the oldest slot lets go of.
  std::rotate(std::begin(pixelStores_), std::begin(pixelStores_) + 1, std::end(pixelStores_));
  return pixelStores_[2] = std::make_shared<Pixels>(bytes);
}

bool GlLayerView::present() {
  int w = backingWidth(), h = backingHeight();
  if (w <= 0 || h <= 0 || w > Image::kMaxSide || h > Image::kMaxSide) return false;
  std::size_t row = static_cast<std::size_t>(w) * 4, bytes = row * static_cast<std::size_t>(h);
  auto store = takePixels(bytes);
  while (glGetError() != GL_NO_ERROR) {
  }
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
  layer().contents = std::make_shared<Image>(w, h, Screen::scale(), Orientation::Up, std::move(store));
  ++presents_;
  setNeedsDisplay();
  return true;
}

}  // namespace pf
