/*
 * Keeps one link detector per type mask, made on first request and shared afterwards; a mutex
 * guards the map, so every thread gets the same detector for the same mask.
 */
#include "detail/LinkDetectorCache.h"

#include <map>
#include <mutex>

#include "platform/core/link_detector.h"

namespace LinkDetectorCache {

std::shared_ptr<const pf::LinkDetector> detectorForTypes(std::uint64_t mask) {
  static std::mutex m;
  static std::map<std::uint64_t, std::shared_ptr<const pf::LinkDetector>> detectors;
  if (mask == 0) return nullptr;
  std::lock_guard lock(m);
  auto it = detectors.find(mask);
  if (it == detectors.end()) it = detectors.emplace(mask, pf::LinkDetector::create(mask)).first;
  return it->second;
}

}  // namespace LinkDetectorCache
