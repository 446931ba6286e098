/*
 * Decoded pictures are kept in recency order: a list runs from most to least recently used, and a
 * hash map finds a key's list node so a hit moves to the front without a search. put evicts from
 * the tail until the new picture fits the byte limit, keeping a running byte total. One mutex
 * guards all of Impl; entries taken out under it are spliced into a local list that is freed once
 * the lock is released.
 */
#include "common/PictureMemoryCache.h"

#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/gfx/image.h"

struct PictureMemoryCache::Impl {
  using Entry = std::pair<std::string, std::shared_ptr<const pf::Image>>;
  mutable std::mutex mutex;
  std::list<Entry> order;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index;
  std::size_t bytes = 0;
};

PictureMemoryCache::PictureMemoryCache(std::size_t byteLimit)
    : byteLimit_(byteLimit), impl_(std::make_unique<Impl>()) {}

PictureMemoryCache::~PictureMemoryCache() = default;

std::shared_ptr<const pf::Image> PictureMemoryCache::get(const std::string& key) {
  std::lock_guard lock(impl_->mutex);
  auto found = impl_->index.find(key);
  if (found == impl_->index.end()) return nullptr;
  // splice only relinks the node, so the iterator kept in index stays valid.
  impl_->order.splice(impl_->order.begin(), impl_->order, found->second);
  return found->second->second;
}

void PictureMemoryCache::put(const std::string& key, std::shared_ptr<const pf::Image> picture) {
  // Released outside the lock: the last hold on a picture may free megabytes.
  std::list<Impl::Entry> gone;
  std::lock_guard lock(impl_->mutex);
  Impl& im = *impl_;
  if (auto found = im.index.find(key); found != im.index.end()) {
    im.bytes -= found->second->second->byteCount();
    gone.splice(gone.end(), im.order, found->second);
    im.index.erase(found);
  }
  // Reached after the key's old entry is gone, so a null or oversized picture leaves the key
  // forgotten.
  if (!picture || picture->byteCount() > byteLimit_) return;
  while (!im.order.empty() && im.bytes + picture->byteCount() > byteLimit_) {
    auto last = std::prev(im.order.end());
    im.bytes -= last->second->byteCount();
    im.index.erase(last->first);
    gone.splice(gone.end(), im.order, last);
  }
  im.bytes += picture->byteCount();
  im.order.emplace_front(key, std::move(picture));
  im.index.emplace(key, im.order.begin());
}

void PictureMemoryCache::clear() {
  // Declared before the lock, so it is destroyed after the lock is released.
  std::list<Impl::Entry> gone;
  std::lock_guard lock(impl_->mutex);
  gone.swap(impl_->order);
  impl_->index.clear();
  impl_->bytes = 0;
}

std::size_t PictureMemoryCache::bytes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->bytes;
}

std::size_t PictureMemoryCache::count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->order.size();
}
