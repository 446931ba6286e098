#include "app/AppImages.h"

#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/core/app_home.h"
#include "platform/core/notification_center.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"

namespace AppImages {
namespace {

// Bundle pictures are icons and backgrounds: all of a screen's fit many times over. Drawn
// pictures are comment lines of about 170 KB at scale 2: a wall page of 20 pictures with three
// comments each fits.
constexpr std::size_t kBundleBytes = 8u << 20;
constexpr std::size_t kDrawnBytes = 16u << 20;

struct Caches {
  PictureMemoryCache bundle{kBundleBytes};
  PictureMemoryCache drawn{kDrawnBytes};
  Caches() {
    pf::NotificationCenter::shared().addObserver(pf::kApplicationDidReceiveMemoryWarningNotification,
                                                 [this](const pf::Notification&) {
                                                   bundle.clear();
                                                   drawn.clear();
                                                 });
  }
};

// Never destroyed: the warning observer stays registered for the life of the process.
Caches& caches() {
  static Caches* c = new Caches();
  return *c;
}

}  // namespace

PictureMemoryCache& bundleCache() { return caches().bundle; }
PictureMemoryCache& drawnCache() { return caches().drawn; }

std::shared_ptr<const pf::Image> named(std::string_view name) {
  if (name.empty()) return nullptr;
  std::string base(name);
  constexpr std::string_view kPng = ".png";
  if (base.size() > kPng.size() && base.compare(base.size() - kPng.size(), kPng.size(), kPng) == 0)
    base.resize(base.size() - kPng.size());
  // The screen's own pictures: "<name>@2x.png" on a 2x screen, loaded at scale 2 (same points).
  const double scale = pf::Screen::scale();
  // Keyed by the bundle and the scale too: tests point the resources at folders of their own
  // and may change the screen.
  const std::string key = pf::AppHome::resources() + '\n' + base + (scale >= 2 ? "\n2" : "\n1");
  if (auto kept = bundleCache().get(key)) return kept;
  std::string path = pf::AppHome::pathForResource(base, "png", scale);
  if (path.empty()) return nullptr;
  std::shared_ptr<const pf::Image> picture = pf::Image::load(path);
  if (picture) bundleCache().put(key, picture);
  return picture;
}

std::shared_ptr<const pf::Image> drawnFile(const std::string& path) {
  if (path.empty()) return nullptr;
  if (auto kept = drawnCache().get(path)) return kept;
  std::shared_ptr<const pf::Image> picture = pf::Image::load(path);
  if (picture) drawnCache().put(path, picture);
  return picture;
}

}  // namespace AppImages
