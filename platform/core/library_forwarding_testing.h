// For the tests of a library opened at its first use: each check runs in a child process (a death
// test), so that what is mapped there says what the first call did.
#pragma once

#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace pf::forwarding::testing {

// Whether a loaded object's path contains `name`.
inline bool mapped(const char* name) {
  struct Search {
    const char* name;
    bool found = false;
  } search{name};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name && std::strstr(info->dlpi_name, s->name)) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

// Ends the child: 0 when every check held, else 1 with the first failed check on stderr.
[[noreturn]] inline void finish(const std::vector<std::pair<bool, const char*>>& checks) {
  for (const auto& [ok, what] : checks) {
    if (!ok) {
      std::fprintf(stderr, "failed: %s\n", what);
      std::_Exit(1);
    }
  }
  std::_Exit(0);
}

}  // namespace pf::forwarding::testing
