// PictureMemoryCache: decoded pictures kept in memory within a byte limit, for the bundle
// pictures, the drawn comment lines and the picture cache's files.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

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
