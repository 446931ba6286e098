// The app's user defaults: a keyed store of property-list values, persisted in the app home
// (library/Preferences/<bundle id>.plist, an XML property list) and loaded lazily on first use.
//
// Any thread (one mutex). Changes are written together at the end of the main run loop's turn
// (once a turn however many keys changed), atomically (temporary file, then rename).
// synchronize() writes what is pending at once and retries a write that failed; the app calls it
// when it goes to the background and at its end, and the standard instance also at exit(). A
// damaged file reads as empty and stays as it is until the first write of a change, which first
// moves it aside as "<file>.damaged".
//
// Values go in and come out as deep copies, so mutating a returned array or dictionary changes
// nothing stored. Only property-list values are stored: null, objects, and arrays or
// dictionaries holding them are refused (set() returns false).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/core/value_fwd.h"

namespace pf {

class UserDefaults {
 public:
  static UserDefaults& standard();
  // For tests: forget what was loaded; the next use loads from the current app home.
  // Pending changes are written first, as at the end of the process.
  static void resetStandard();

  Value objectForKey(std::string_view key) const;  // null when absent
  std::string stringForKey(std::string_view key) const;  // text, or a number's text; else ""
  std::int64_t integerForKey(std::string_view key) const;  // 0 when absent
  bool boolForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  Value arrayForKey(std::string_view key) const;       // null unless an array
  Value dictionaryForKey(std::string_view key) const;  // null unless a dictionary
  bool has(std::string_view key) const;

  bool set(std::string_view key, const Value& value);  // a null value removes the key
  void remove(std::string_view key);
  Result<bool> synchronize();
  std::uint64_t fileWrites() const;  // how many times the file was written (or tried)

  std::string path() const;  // the file for the current app home

  UserDefaults();
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;  // shared with the write posted to the main loop
};

}  // namespace pf
