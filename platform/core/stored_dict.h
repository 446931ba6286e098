// Internal to pf_core: the file handling shared by user defaults and the keychain. A dictionary
// kept as an XML property list, written atomically; a damaged file is kept aside, never lost.
// No state of its own: callers serialise access with their own mutex.
#pragma once

#include <string>

#include "platform/core/result.h"
#include "platform/core/value.h"

namespace pf::detail {

struct LoadedDict {
  Value dict;            // always a dictionary (empty when missing or damaged)
  bool damaged = false;  // the file exists but could not be read as a dictionary
};

LoadedDict loadDict(const std::string& path, const char* what);

// Writes `xml` over `path`. When `damaged` is set, first moves the old file aside as
// "<path>.damaged" (or "<path>.damaged.N" if that is taken) and clears the flag.
Result<bool> saveXml(const std::string& path, const std::string& xml, unsigned mode, bool& damaged,
                     const char* what);

}  // namespace pf::detail
