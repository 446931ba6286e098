// The app's user defaults: a keyed store of property-list values, persisted in the app home
// (library/Preferences/<bundle id>.plist, an XML property list) and loaded lazily on first use.
//
// Any thread (one mutex). Every change is written at once, atomically (temporary file, then
// rename); synchronize() retries a write that failed. A damaged file reads as empty and stays as it
// is until the first change, which first moves it aside as "<file>.damaged".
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

  std::string path() const;  // the file for the current app home

  UserDefaults();
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pf
