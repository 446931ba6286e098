// JSON to and from pf::Value. Pure functions, any thread; no shared state.
//
// parse() reads one JSON text (any value at the root, surrounded by optional whitespace) of
// strictly valid UTF-8. Numbers keep their exact digits (integers of any size stay Integer with
// their text; the rest become Real). Nesting depth is limited only by memory: nothing recurses.
// Malformed input gives an Error with a message and the byte offset of the fault.
//
// serialize() writes dictionaries in insertion order, integers with their exact digits, reals
// in their shortest round-trip form (NaN and infinities as null), bytes as base64 text, dates
// as seconds since 1970 and objects as null. Non-ASCII text stays UTF-8; invalid UTF-8 in a
// text is written as U+FFFD so the output is always valid JSON.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/core/value_fwd.h"

namespace pf::json {

enum ErrorCode { kSyntax = 1, kEncoding = 2, kNumberRange = 3 };

Result<Value> parse(std::string_view text);
std::string serialize(const Value& value, bool pretty = false);

}  // namespace pf::json
