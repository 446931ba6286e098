#include "platform/ui/gl_layer_view.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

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

bool GlLayerView::present() {
  int w = backingWidth(), h = backingHeight();
  if (w <= 0 || h <= 0) return false;
  std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(w) * h * 4);
  while (glGetError() != GL_NO_ERROR) {
  }
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  if (glGetError() != GL_NO_ERROR) return false;
  // GL's rows run from the bottom; a picture's from the top.
  std::vector<std::uint8_t> rgba(bottomUp.size());
  std::size_t row = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y) std::memcpy(rgba.data() + row * y, bottomUp.data() + row * (h - 1 - y), row);
  auto image = Image::fromPixels(w, h, std::move(rgba), Screen::scale());
  if (!image) return false;
  layer().contents = std::move(image);
  ++presents_;
  setNeedsDisplay();
  return true;
}

}  // namespace pf
