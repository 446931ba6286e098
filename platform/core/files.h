// Small file helpers on std::filesystem. Any thread; no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace pf::files {

Result<std::string> read(const std::string& path);
// Writes to a temporary file beside `path`, fsyncs it, renames it over `path` and fsyncs the
// folder, so a reader sees the old bytes or the new ones, never a mix. `mode` is applied to the
// new file before the rename.
Result<bool> writeAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0644);
// The same replace without waiting for the disk (no fsync): readers, and a process that crashes,
// still see the old bytes or the new ones; after a power cut the file may hold the old bytes, or
// (on file systems that do not order the data before the rename) be empty. For files whose loss
// costs nothing the app cannot fetch again.
Result<bool> replaceAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0644);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool makeDirs(const std::string& path);   // true when the folder exists afterwards
bool remove(const std::string& path);     // a file or a whole folder; true when gone afterwards
std::string join(std::string_view a, std::string_view b);

// What tells one version of a regular file from another: writeAtomic makes a new file (a new
// inode) each time, so equal stamps mean the same bytes. None for a missing path or a folder.
struct Stamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const Stamp&) const = default;
};
std::optional<Stamp> stamp(const std::string& path);

}  // namespace pf::files
