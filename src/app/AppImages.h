// Pictures of the app bundle by name, as the screens ask for them ("zq_icon_back",
// "bg_top bar_red.png"). Any thread: nothing is cached, each call reads the file.
#pragma once

#include <memory>
#include <string_view>

namespace pf {
class Image;
}

namespace AppImages {

// The bundle's "<name>.png" (or "<name>@2x.png"); a name that already ends in ".png" is looked up
// as given. nullptr when the bundle has no such picture or it does not decode.
std::shared_ptr<const pf::Image> named(std::string_view name);

}  // namespace AppImages
