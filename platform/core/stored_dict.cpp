/*
 * Reads and writes a dictionary kept in a property-list file. loadDict always returns a
 * dictionary: a missing file reads as empty, and an unreadable or non-dictionary file also reads
 * as empty but sets `damaged` and logs a warning. saveXml uses that flag to rename the old file to
 * a free ".damaged" name before it writes the new XML atomically.
 */
#include "platform/core/stored_dict.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/plist.h"

namespace pf::detail {

LoadedDict loadDict(const std::string& path, const char* what) {
  LoadedDict out;
  out.dict = Value::dict();
  // A missing file is not damaged: it reads as empty, and the flag stays false.
  if (!files::exists(path)) return out;
  auto bytes = files::read(path);
  if (!bytes.ok()) {
    out.damaged = true;
    log::warn(std::string(what) + ": cannot read " + path + ": " + bytes.error().message);
    return out;
  }
  auto parsed = plist::parse(bytes.value());
  if (!parsed.ok() || !parsed.value().isDict()) {
    out.damaged = true;
    log::warn(std::string(what) + ": " + path + " is damaged (" +
              (parsed.ok() ? std::string("not a dictionary") : parsed.error().message) +
              "); reading it as empty");
    return out;
  }
  out.dict = parsed.value();
  return out;
}

Result<bool> saveXml(const std::string& path, const std::string& xml, unsigned mode, bool& damaged,
                     const char* what) {
  if (damaged && files::exists(path)) {
    std::string aside = path + ".damaged";
    // Tries ".damaged", then ".damaged.1" and so on. After 999 taken names the loop stops at
    // ".damaged.999", whatever that file holds.
    for (int n = 1; files::exists(aside) && n < 1000; ++n) aside = path + ".damaged." + std::to_string(n);
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
      int err = errno;
      return Error{err, std::string(what) + ": cannot move the damaged " + path + " aside: " +
                            std::strerror(err)};
    }
    log::warn(std::string(what) + ": kept the damaged file as " + aside);
  }
  // The flag is cleared before the write, so a failed write does not move anything aside a second
  // time.
  damaged = false;
  return files::writeAtomic(path, xml, mode);
}

}  // namespace pf::detail
