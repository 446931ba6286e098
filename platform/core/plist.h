// XML property lists to and from pf::Value. Pure functions, any thread.
//
// Kinds: dict (order kept), array, string, integer (signed and unsigned 64-bit), real, boolean,
// data (Bytes) and date (whole seconds, as the format stores them). Malformed input, including
// integers and reals whose text is not a number, gives an Error; it never crashes.
// toXml() fails for what a property list cannot hold: null, objects, integers beyond 64 bits,
// texts with NUL characters and dates more than 68 years away from 2001 (the reader keeps
// 32-bit seconds). Invalid UTF-8 in texts and keys is written as U+FFFD; a dictionary whose keys
// would then read back as one key is refused rather than written with an entry lost.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/core/value_fwd.h"

namespace pf::plist {

enum ErrorCode { kMalformed = 1, kUnsupported = 2 };

Result<Value> parse(std::string_view bytes);
Result<std::string> toXml(const Value& value);
Result<Value> readFile(const std::string& path);

}  // namespace pf::plist
