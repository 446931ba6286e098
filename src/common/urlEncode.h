// Percent-escaping of text for use inside a URL's query value (the `urlEncode` extension of the
// string type). Stateless: any thread.
#pragma once

#include <string>
#include <string_view>

namespace urlEncode {

// Escapes every UTF-8 byte except ASCII letters, digits, '-', '.' and '_' as "%XX" (upper-case
// hex). '%' is escaped too, so text that already holds escapes is escaped again. "" for "".
std::string encodeURL(std::string_view text);

}  // namespace urlEncode
