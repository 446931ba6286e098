// queryFromDict: query texts from dictionaries, and the text helpers the performance monitor uses
// (an extension of the string type). Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/value_fwd.h"

namespace queryFromDict {

// Percent-escapes UTF-8 text: everything but ASCII letters, digits and "-._~" (so "!*'();:@&=+$,/?%#[]"
// are escaped too).
std::string URLEncoding(std::string_view text);
// "key=escaped value" for each entry whose value is text, in the dictionary's order, joined by
// "&". Keys are not escaped; entries of other kinds are skipped.
std::string queryStringFromDictionary(const pf::Value& dict);
// The device's Wi-Fi hardware address, "AA:BB:CC:DD:EE:FF"; nothing when it has none.
std::optional<std::string> macaddress();
// 32 lower-case hex digits of the MD5 of the text's UTF-8 bytes; nothing for a missing, non-text
// or empty argument.
std::optional<std::string> md5(const pf::Value& text);

}  // namespace queryFromDict
