// One inline emoji picture of a rich text: which picture, and the UTF-16 index of the placeholder
// character it is painted over. Made by RQASMarkupParser, painted by RQAttributedLabel.
#pragma once

#include <cstddef>
#include <string>

struct InlineImageRecord {
  int width = 20;
  int height = 20;
  std::string fileName;
  std::string type;
  std::size_t location = 0;

  friend bool operator==(const InlineImageRecord&, const InlineImageRecord&) = default;
};
