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

namespace pf {
class Image;
}

// Decoded pictures by key, within a byte limit (the pictures' pixel bytes): when a new picture
// would pass it, the least recently used ones leave first; a picture larger than the whole limit
// is not kept. Dropping a picture only drops the cache's hold: views showing it keep it. Any thread.
class PictureMemoryCache {
 public:
  explicit PictureMemoryCache(std::size_t byteLimit);
  ~PictureMemoryCache();
  PictureMemoryCache(const PictureMemoryCache&) = delete;
  PictureMemoryCache& operator=(const PictureMemoryCache&) = delete;

  // nullptr when not kept; a hit counts as a use.
  std::shared_ptr<const pf::Image> get(const std::string& key);
  // Keeps `picture` under `key`, in place of what the key held; nullptr forgets the key.
  void put(const std::string& key, std::shared_ptr<const pf::Image> picture);
  void clear();

  std::size_t bytes() const;
  std::size_t count() const;
  std::size_t byteLimit() const { return byteLimit_; }

 private:
  struct Impl;
  const std::size_t byteLimit_;
  std::unique_ptr<Impl> impl_;
};

namespace AppImages {

// The bundle's "<name>.png" (or "<name>@2x.png"); a name that already ends in ".png" is looked up
// as given. nullptr when the bundle has no such picture or it does not decode (not kept, so a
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
