// Small file helpers on std::filesystem. Any thread; no shared state.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace pf::files {

Result<std::string> read(const std::string& path);
// Writes to a temporary file beside `path`, fsyncs it, renames it over `path` and fsyncs the
// folder, so a reader sees the old bytes or the new ones, never a mix. `mode` is applied to the
// new file before the rename.
Result<bool> writeAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0644);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool makeDirs(const std::string& path);   // true when the folder exists afterwards
bool remove(const std::string& path);     // a file or a whole folder; true when gone afterwards
std::string join(std::string_view a, std::string_view b);

}  // namespace pf::files
