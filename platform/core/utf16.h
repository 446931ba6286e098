// Counting and cutting UTF-8 text in UTF-16 code units, as the phone's text did: a character
// beyond the Basic Multilingual Plane (most emoji) counts as two. Pure functions, any thread.
//
// Invalid UTF-8 never causes undefined behaviour: each byte that does not start a valid
// sequence reads as one U+FFFD (one code unit) and is written out as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pf {

std::size_t utf16Length(std::string_view utf8);
// The code units [start, start + length), clamped to the text. A surrogate pair cut by either
// end is dropped whole, so the result is always valid UTF-8.
std::string utf16Substring(std::string_view utf8, std::size_t start, std::size_t length);
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);  // lone surrogates become U+FFFD
// The byte offset of the character holding code unit `utf16Index` (rounded down to the start of
// a surrogate pair); the text's size when the index is at or past its end.
std::size_t utf16ToByteOffset(std::string_view utf8, std::size_t utf16Index);
// The code units before byte `byteOffset` (rounded down to the start of its character).
std::size_t byteToUtf16Offset(std::string_view utf8, std::size_t byteOffset);
bool isValidUtf8(std::string_view text);
// The byte offset of the first invalid sequence, or std::string_view::npos.
std::size_t firstInvalidUtf8(std::string_view text);

// Lower-level helpers for the codecs.
// Decodes the character at `i` and advances `i` past it; an invalid byte gives U+FFFD and
// advances by one. `i` must be below the text's size.
char32_t nextCodePoint(std::string_view utf8, std::size_t& i);
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace pf
