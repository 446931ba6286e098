/*
 * Reads each identifier from the keychain item named for it, and otherwise makes a fresh value and
 * writes it back in archived form. readItem decodes the stored bytes and accepts only text.
 * keptValue returns a non-empty stored text, or fills, replaces the item and returns the fresh
 * value even when the write fails.
 */
#include "stats/kit/TolvanUDID.h"

#include <optional>

#include "platform/core/archive.h"
#include "platform/core/keychain.h"
#include "platform/core/log.h"
#include "platform/core/value.h"
#include "platform/device/device_info.h"
#include "stats/kit/TolvanMobStatDeviceInfo.h"

namespace {

std::optional<std::string> readItem(const char* item) {
  auto bytes = pf::Keychain::shared().get(item, item);
  if (!bytes) return std::nullopt;
  // A missing item, an undecodable archive and a non-text value all read as nothing, so keptValue
  // replaces them like an empty text.
  auto decoded = pf::archive::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!decoded || !decoded->isText()) return std::nullopt;
  return decoded->text();
}

// A stored non-empty text wins; anything else is replaced by a fresh value.
template <class Fill>
std::string keptValue(const char* item, Fill fill) {
  auto stored = readItem(item);
  if (stored && !stored->empty()) return *stored;
  std::string fresh = fill();
  auto& keychain = pf::Keychain::shared();
  (void)keychain.remove(item, item);
  std::string archived = pf::archive::encode(pf::Value(fresh));
  auto written = keychain.set(item, item, pf::Bytes(archived.begin(), archived.end()));
  if (!written) pf::log::warn("statistics: cannot keep " + std::string(item) + ": " + written.error().message);
  return fresh;
}

}  // namespace

std::string TolvanUDID::value() {
  return keptValue(kDeviceIdItem, [] { return pf::device::deviceFacts().deviceIdentifier; });
}

std::string TolvanUDID::macAddress() {
  return keptValue(kMacAddressItem, [] { return TolvanMobStatDeviceInfo::getMacAddress(); });
}
