/*
 * Wraps ICU regular expressions behind pf::Regex. It takes and returns UTF-8, while match
 * positions are counted in UTF-16 code units. compile converts the pattern through the shared
 * toUtf16 and keeps ICU's compiled pattern in Impl. findAll and matchesAnywhere each build a fresh
 * matcher per call, so a compiled Regex keeps no search state. split cuts the text at findAll's
 * matches.
 */
#include "platform/core/regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "platform/core/utf16.h"

namespace pf {

// Keeps the ICU pattern type out of the header.
struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// Through our own conversion, so that an invalid byte counts as one code unit here as it does
// everywhere else positions are counted.
icu::UnicodeString unicode(std::string_view text) {
  std::u16string u = toUtf16(text);
  return icu::UnicodeString(u.data(), static_cast<int32_t>(u.size()));
}

// Converts the UTF-16 range [start, end) of s back to UTF-8.
std::string utf8Of(const icu::UnicodeString& s, int32_t start, int32_t end) {
  return fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(s.getBuffer()) + start,
                                       static_cast<std::size_t>(end - start)));
}

}  // namespace

Regex::~Regex() = default;

std::shared_ptr<const Regex> Regex::compile(std::string_view pattern, std::string* error) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse{};
  std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(unicode(pattern), 0, parse, status));
  if (U_FAILURE(status) || !p) {
    // The error names the ICU status and the pattern offset where parsing failed.
    if (error) *error = std::string(u_errorName(status)) + " at offset " + std::to_string(parse.offset);
    return nullptr;
  }
  std::shared_ptr<Regex> out(new Regex());
  out->pattern_ = std::string(pattern);
  out->impl_ = std::make_unique<Impl>();
  out->impl_->pattern = std::move(p);
  return out;
}

std::vector<RegexMatch> Regex::findAll(std::string_view text) const {
  std::vector<RegexMatch> out;
  const icu::UnicodeString input = unicode(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status) || !m) return out;
  const int32_t groups = m->groupCount();
  // Stops when there is no further match or when ICU reports an error.
  while (m->find(status) && U_SUCCESS(status)) {
    const int32_t s = m->start(status), e = m->end(status);
    if (U_FAILURE(status)) break;
    RegexMatch match;
    match.location = static_cast<std::size_t>(s);
    match.length = static_cast<std::size_t>(e - s);
    match.text = utf8Of(input, s, e);
    for (int32_t g = 1; g <= groups; ++g) {
      const int32_t gs = m->start(g, status), ge = m->end(g, status);
      // A group that took no part in the match gives an empty string. status is reset so that one
      // failed group does not empty the groups after it.
      match.groups.push_back(U_SUCCESS(status) && gs >= 0 ? utf8Of(input, gs, ge) : std::string());
      status = U_ZERO_ERROR;
    }
    out.push_back(std::move(match));
  }
  return out;
}

bool Regex::matchesAnywhere(std::string_view text) const {
  const icu::UnicodeString input = unicode(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  return U_SUCCESS(status) && m && m->find(status) && U_SUCCESS(status);
}

std::vector<std::string> Regex::split(std::string_view text) const {
  std::vector<std::string> parts;
  const std::string whole(text);
  std::size_t at = 0;
  // location and length are in UTF-16 units, the same units utf16Substring takes. For example,
  // splitting "a,b," on "," gives "a", "b" and a final empty part.
  for (const RegexMatch& m : findAll(text)) {
    parts.push_back(utf16Substring(whole, at, m.location - at));
    at = m.location + m.length;
  }
  parts.push_back(utf16Substring(whole, at, utf16Length(whole) - at));
  return parts;
}

}  // namespace pf
