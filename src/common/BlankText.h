// BlankText: the one rule for what counts as blank in text a user types or a label shows: white
// space and line breaks as the text system counts them (separators of every kind, the no-break
// and ideographic spaces among them, tab to carriage return, next-line, the line and paragraph
// separators). Any thread.
#pragma once

#include <string_view>

namespace BlankText {

bool isBlank(char32_t c);
// The text without the blanks at both ends (a view into `text`).
std::string_view trimmed(std::string_view text);
// Nothing but blanks (the empty text included).
bool isBlank(std::string_view text);

}  // namespace BlankText
