// SafeSetObject: setting a dictionary entry only when there is a value (an extension of the
// mutable dictionary type). Same threading as the dictionary itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/value.h"

namespace SafeSetObject {

inline void safeSetObject_forKey(pf::Value& dict, const std::optional<std::string>& value, std::string_view key) {
  if (value) dict.set(key, *value);
}

inline void safeSetObject_forKey(pf::Value& dict, const pf::Value& value, std::string_view key) {
  if (!value.isNull()) dict.set(key, value);
}

}  // namespace SafeSetObject
