// UUIDGenerator: the device identifier that survives reinstalls, kept in the keychain under the
// app's service (its bundle identifier) and the account "device.uniqueIdentifier".
// Any thread (the keychain serialises access).
#pragma once

#include <string>

class UUIDGenerator {
 public:
  static constexpr const char* kKeychainKey = "device.uniqueIdentifier";

  // The stored identifier; a missing or empty one is replaced by a fresh UUID, stored and
  // returned (a failing store is logged; the next launch makes another).
  static std::string getUUID();
  // A fresh random UUID text, 36 characters, upper-case, "8-4-4-4-12"; not stored.
  static std::string generateUUID();
  static void removeUDID();
  // The keychain service of the app's items.
  static std::string keychainService();
};
