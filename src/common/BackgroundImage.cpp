#include "common/BackgroundImage.h"

#include "platform/gfx/canvas.h"

namespace BackgroundImage {

namespace {
std::shared_ptr<const pf::Image>& shared() {
  static std::shared_ptr<const pf::Image> image;
  return image;
}
}  // namespace

void additionSetBackgroundImage_forBarMetrics(const std::shared_ptr<pf::NavigationBar>& bar,
                                              std::shared_ptr<const pf::Image> image, pf::BarMetrics /*metrics*/) {
  if (!bar) return;
  // Every bar of the platform keeps per-metrics backgrounds; the shared picture is the fallback
  // of bars that do not and is drawn by drawRect.
  bar->setBackgroundImage(std::move(image), pf::BarMetrics::Default);
}

void drawRect(const pf::NavigationBar& bar, pf::Canvas& canvas) {
  const auto& image = shared();
  if (!image) return;
  const pf::Rect frame = bar.frame();
  canvas.drawImage(*image, pf::Rect(0, 0, frame.size.width, frame.size.height));
}

std::shared_ptr<const pf::Image> sharedBackgroundImage() { return shared(); }

void setSharedBackgroundImage(std::shared_ptr<const pf::Image> image) { shared() = std::move(image); }

}  // namespace BackgroundImage
