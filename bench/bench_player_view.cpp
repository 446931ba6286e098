// The video view's work for one picture: upload a 1280 x 720 picture through the play thread's
// shared context, render it into a 640 x 960 backing and read the backing back into the layer
// (what every shown frame costs). A 30 fps stream leaves 33 ms per picture.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/ui/screen.h"
#include "player/OstravidEGLView.h"

namespace {

void BM_VideoViewUploadRenderReadBack(benchmark::State& state) {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  pf::Screen::setScale(2);
  auto view = OstravidEGLView::initWithFrame({{0, 0}, {320, 480}});
  view->layoutIfNeeded();
  if (!view->isReady() || !view->setupContextShared()) {
    state.SkipWithError("no GLES2 context");
    return;
  }
  const int w = 1280, h = 720;
  view->setupTexture(w, h);
  auto size = OstravidEGLView::textureSizeFor(w, h);
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(size.width) * size.height);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7);
  for (auto _ : state) {
    view->updateTexture(picture.data(), w, h);
    view->mainRender();
  }
  view->closeContextShared();
  state.counters["backing_px"] = view->backingWidth() * view->backingHeight();
}
BENCHMARK(BM_VideoViewUploadRenderReadBack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
