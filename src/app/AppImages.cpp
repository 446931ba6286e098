#include "app/AppImages.h"

#include <string>

#include "platform/core/app_home.h"
#include "platform/gfx/image.h"

namespace AppImages {

std::shared_ptr<const pf::Image> named(std::string_view name) {
  if (name.empty()) return nullptr;
  std::string base(name);
  constexpr std::string_view kPng = ".png";
  if (base.size() > kPng.size() && base.compare(base.size() - kPng.size(), kPng.size(), kPng) == 0)
    base.resize(base.size() - kPng.size());
  std::string path = pf::AppHome::pathForResource(base, "png");
  if (path.empty()) return nullptr;
  return pf::Image::load(path);
}

}  // namespace AppImages
