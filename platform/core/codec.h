// Base64 as the app's archives, plists and JSON bodies use it. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/value_fwd.h"

namespace pf::base64 {

std::string encode(const pf::Bytes& bytes);  // standard alphabet, padded, no line breaks
// Standard alphabet; whitespace is skipped, padding optional. Anything else: nullopt.
std::optional<pf::Bytes> decode(std::string_view text);

}  // namespace pf::base64
