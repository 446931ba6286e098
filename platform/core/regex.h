// pf::Regex: ICU regular expressions over UTF-8 text, with positions in UTF-16 code units as the
// app counts them. Default options: case-sensitive, "." does not match line terminators.
//
// A compiled Regex is immutable and may be shared by threads; each call makes its own matcher.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

struct RegexMatch {
  std::size_t location = 0;  // UTF-16 code units
  std::size_t length = 0;
  std::string text;                 // the whole match
  std::vector<std::string> groups;  // capture groups 1..n; "" for a group that took no part
};

class Regex {
 public:
  // nullptr (and the reason in `error`) when the pattern does not compile.
  static std::shared_ptr<const Regex> compile(std::string_view pattern, std::string* error = nullptr);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Every match, left to right, without overlap.
  std::vector<RegexMatch> findAll(std::string_view text) const;
  bool matchesAnywhere(std::string_view text) const;
  // The text cut at every match: n matches give n + 1 parts, empty ones included.
  std::vector<std::string> split(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

  struct Impl;

 private:
  Regex() = default;
  std::string pattern_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pf
