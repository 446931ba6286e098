// One link detector per link-type mask, shared by every rich-text label. Any thread.
#pragma once

#include <cstdint>
#include <memory>

namespace pf {
class LinkDetector;
}

namespace LinkDetectorCache {

// nullptr for a mask that asks for no known type (0 included).
std::shared_ptr<const pf::LinkDetector> detectorForTypes(std::uint64_t mask);

}  // namespace LinkDetectorCache
