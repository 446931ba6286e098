// Pictures of the app bundle by name, as the screens ask for them ("zq_icon_back",
// "bg_top bar_red.png"), and the memory caches that keep decoded pictures for the rows.
//
// Any thread. A bundle picture is read and decoded once, then served from memory until a memory
// warning ("ApplicationDidReceiveMemoryWarningNotification") or the byte limit lets it go.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/PictureMemoryCache.h"

namespace pf {
class Image;
}

namespace AppImages {

// The bundle's picture for the screen: "<name>@2x.png" on a 2x screen (scale 2, the same size in
// points), else "<name>.png"; either when only one exists. A name that already ends in ".png" is
// looked up as given. nullptr when the bundle has no such picture or it does not decode (not kept, so a
// picture added later is found).
std::shared_ptr<const pf::Image> named(std::string_view name);

// The cache of bundle pictures (by name, ".png" or not) and the one of pictures the app draws into its
// caches folder (comment lines, by file path). Both are emptied on a memory warning.
PictureMemoryCache& bundleCache();
PictureMemoryCache& drawnCache();

// The picture file at `path` from drawnCache(), else read, decoded and kept there; nullptr when it
// cannot be read.
std::shared_ptr<const pf::Image> drawnFile(const std::string& path);

}  // namespace AppImages
