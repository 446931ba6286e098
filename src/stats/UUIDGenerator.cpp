/*
 * Makes a random version-4 UUID and keeps it in the keychain under the app's service. getUUID
 * returns the stored text when present; otherwise it generates, stores and returns a new one.
 * removeUDID deletes the item, so the next getUUID makes another.
 */
#include "stats/UUIDGenerator.h"

#include <cstdint>
#include <random>

#include "platform/core/app_home.h"
#include "platform/core/keychain.h"
#include "platform/core/log.h"
#include "platform/device/device_info.h"

std::string UUIDGenerator::keychainService() {
  std::string identifier = pf::device::deviceFacts().bundle.identifier;
  // An empty identifier in the device facts falls back to AppHome's bundle identifier; reading,
  // writing and removal all go through this one function, so they use the same service.
  return identifier.empty() ? pf::AppHome::bundleIdentifier() : identifier;
}

std::string UUIDGenerator::generateUUID() {
  std::random_device device;
  std::uint8_t bytes[16];
  // Each random_device draw contributes only its low eight bits.
  for (auto& b : bytes) b = static_cast<std::uint8_t>(device() & 0xFF);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char* kDigits = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    // Each byte becomes two hex digits, high nibble first. The dashes before bytes 4, 6, 8 and 10
    // give the 8-4-4-4-12 grouping: 32 digits plus 4 dashes make 36 characters.
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

std::string UUIDGenerator::getUUID() {
  std::string service = keychainService();
  auto stored = pf::Keychain::shared().getText(service, kKeychainKey);
  if (stored && !stored->empty()) return *stored;
  std::string fresh = generateUUID();
  auto written = pf::Keychain::shared().setText(service, kKeychainKey, fresh);
  if (!written) pf::log::warn("device identifier not stored: " + written.error().message);
  return fresh;
}

void UUIDGenerator::removeUDID() { (void)pf::Keychain::shared().remove(keychainService(), kKeychainKey); }
