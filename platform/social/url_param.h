#pragma once
// Reading a return URL that another app hands back.
#include <string>

namespace pf::social {

// The value of `name` in a URL's query or fragment, "" when absent.
inline std::string urlParam(const std::string& url, const std::string& name) {
  auto start = url.find_first_of("?#");
  while (start != std::string::npos) {
    ++start;
    auto end = url.find_first_of("&#", start);
    std::string pair = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    auto eq = pair.find('=');
    if (pair.substr(0, eq) == name) return eq == std::string::npos ? std::string() : pair.substr(eq + 1);
    start = end;
  }
  return {};
}

}  // namespace pf::social
