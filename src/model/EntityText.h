// Reading reply objects into entity fields: the text form of a JSON value and the rules that
// clean it (whole integers, decimals, display texts), plus the lenient number and flag readings
// that the records apply to texts.
//
// Pure functions, no shared state: any thread (the wall parser runs them on the network thread).
//
// A field "has no value" when its reply key is missing; entities keep texts in std::string, so
// "no value" reads as the empty text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/value_fwd.h"

namespace EntityText {

// The text form of obj[key] (pf::Value::description(): "<null>" for null, "1"/"0" for flags,
// the exact digits of numbers); nothing when obj is not a dictionary or lacks the key.
std::optional<std::string> read(const pf::Value& obj, std::string_view key);
// The same with "" for a missing key.
std::string readOr(const pf::Value& obj, std::string_view key);
// obj[key] when it is a dictionary, else null.
pf::Value dictAt(const pf::Value& obj, std::string_view key);

// The text when it is one whole integer (KLCommon::isPureInt), else the fallback.
std::string intRule(const std::string& text, std::string_view fallback = "0");
// The text when it is one whole decimal number (KLCommon::isPureFloat), else the fallback.
std::string floatRule(const std::string& text, std::string_view fallback = "0");
// "" for "", "<null>" and "<N/A>", else the text (KLCommon::filterString).
std::string textRule(const std::string& text);
// The fallback for an empty text.
std::string emptyOr(std::string text, std::string_view fallback);
// The fallback for an empty text or "<null>".
std::string emptyOrNullOr(std::string text, std::string_view fallback);

// The leading integer after white space and one sign; 0 when there is none. Saturates at the
// limits of the type, as the phone's readings did.
std::int32_t intValue(std::string_view text);
std::int64_t longLongValue(std::string_view text);
// A count kept as text moved by `by`, in 64 bits (saturating): counts outgrow an int.
std::string countPlus(std::string_view count, std::int64_t by);
// The leading decimal number (digits, fraction, exponent); 0 when there is none.
double doubleValue(std::string_view text);
// True when, after white space, one sign and leading zeros, the text starts with 'Y', 'y', 'T',
// 't' or a digit 1 to 9.
bool boolValue(std::string_view text);

// Reading back archived fields leniently: a missing or mistyped key gives "", 0 or false.
std::string archivedText(const pf::Value& keyed, std::string_view key);
std::int32_t archivedInt32(const pf::Value& keyed, std::string_view key);
bool archivedBool(const pf::Value& keyed, std::string_view key);

// The text with every occurrence of `what` removed.
std::string removeAll(std::string text, std::string_view what);
// "%.0f"-style and "%f"-style formatting without locale surprises.
std::string format(const char* pattern, double value);
// The same text appended to `out` (for texts made of several such parts).
void appendFormat(std::string& out, const char* pattern, double value);

}  // namespace EntityText
