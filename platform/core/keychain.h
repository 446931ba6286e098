// The keychain: secrets keyed by (service, account), each with its accessibility attribute text,
// persisted in the app home (library/keychain.plist, readable by its owner only: mode 0600).
//
// Any thread (one mutex). Loaded lazily; every change is written at once, atomically. A damaged
// file reads as empty and is moved aside as "<file>.damaged" by the first change.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/core/value_fwd.h"

namespace pf {

class Keychain {
 public:
  static constexpr const char* kDefaultAccessibility = "afterFirstUnlock";

  static Keychain& shared();
  // For tests: forget what was loaded; the next use loads from the current app home.
  static void resetShared();

  Result<bool> set(std::string_view service, std::string_view account, const Bytes& data,
                   std::string_view accessibility = kDefaultAccessibility);
  Result<bool> setText(std::string_view service, std::string_view account, std::string_view text,
                       std::string_view accessibility = kDefaultAccessibility);
  std::optional<Bytes> get(std::string_view service, std::string_view account) const;
  std::optional<std::string> getText(std::string_view service, std::string_view account) const;
  std::optional<std::string> accessibility(std::string_view service, std::string_view account) const;
  // true when the item was there; an error only when the file could not be written.
  Result<bool> remove(std::string_view service, std::string_view account);

  std::string path() const;

  Keychain();
  ~Keychain();
  Keychain(const Keychain&) = delete;
  Keychain& operator=(const Keychain&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pf
