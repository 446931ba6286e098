#include "platform/core/link_detector.h"

#include <algorithm>

#include "platform/core/regex.h"

namespace pf {

namespace {

// A scheme or "www." start, or a bare host ending in a common top-level domain; then URL
// characters up to a blank, a non-ASCII character or a square bracket (emoji tokens follow links
// directly in comments).
constexpr const char* kWebPattern =
    "(?i)(?<![A-Za-z0-9@.\\-])"
    "(?:(?:https?|ftp)://[A-Za-z0-9\\-._~:/?#@!$&'()*+,;=%]+"
    "|www\\.[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)+[A-Za-z0-9\\-._~:/?#@!$&'()*+,;=%]*"
    "|[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)*\\.(?:com|cn|net|org|edu|gov|info|io|me|tv|cc)"
    "(?![A-Za-z0-9\\-])(?:[/?#][A-Za-z0-9\\-._~:/?#@!$&'()*+,;=%]*)?)";

// Seven to fifteen digits, grouped by blanks, dashes, dots or brackets, maybe after a "+".
constexpr const char* kPhonePattern = "(?<![A-Za-z0-9+])\\+?\\(?[0-9][0-9 \\-.()]{5,22}[0-9](?![A-Za-z0-9])";

const Regex& webRegex() {
  static const std::shared_ptr<const Regex> r = Regex::compile(kWebPattern);
  return *r;
}

const Regex& phoneRegex() {
  static const std::shared_ptr<const Regex> r = Regex::compile(kPhonePattern);
  return *r;
}

// Sentence punctuation right after a link is not part of it.
void trimTrailing(RegexMatch& m) {
  while (!m.text.empty() && std::string_view(".,;:!?'\")").find(m.text.back()) != std::string_view::npos) {
    if (m.text.back() == ')' && m.text.find('(') != std::string::npos) break;
    m.text.pop_back();
    --m.length;
  }
}

}  // namespace

std::shared_ptr<const LinkDetector> LinkDetector::create(std::uint64_t types) {
  types &= kLink | kPhoneNumber;
  if (types == 0) return nullptr;
  return std::shared_ptr<const LinkDetector>(new LinkDetector(types));
}

std::vector<DetectedLink> LinkDetector::detect(std::string_view text) const {
  std::vector<DetectedLink> out;
  if (types_ & kLink) {
    for (RegexMatch& m : webRegex().findAll(text)) {
      trimTrailing(m);
      if (m.length == 0) continue;
      DetectedLink l{kLink, m.location, m.length, m.text, m.text, {}};
      if (l.url.find("://") == std::string::npos) l.url = "http://" + l.url;
      out.push_back(std::move(l));
    }
  }
  if (types_ & kPhoneNumber) {
    for (RegexMatch& m : phoneRegex().findAll(text)) {
      trimTrailing(m);
      const auto digits = std::count_if(m.text.begin(), m.text.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (digits < 7 || digits > 15) continue;
      DetectedLink l{kPhoneNumber, m.location, m.length, m.text, {}, m.text};
      bool inWebLink = std::any_of(out.begin(), out.end(), [&](const DetectedLink& w) {
        return w.type == kLink && l.location < w.end() && w.location < l.end();
      });
      if (!inWebLink) out.push_back(std::move(l));
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const DetectedLink& a, const DetectedLink& b) { return a.location < b.location; });
  return out;
}

}  // namespace pf
