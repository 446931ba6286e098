// The light part of platform/core/value.h: enough for a header that passes a pf::Value along
// (by reference, pointer or return type), names Bytes, or derives from pf::Object. Code that
// makes, reads or stores a Value by value includes platform/core/value.h.
#pragma once

#include <cstdint>
#include <vector>

namespace pf {

// Base of app records that travel inside a Value (for example a list of entities in a request
// record).
class Object {
 public:
  virtual ~Object() = default;
};

using Bytes = std::vector<std::uint8_t>;

class Value;

}  // namespace pf
