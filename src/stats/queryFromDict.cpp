/*
 * Builds percent-escaped query strings from dictionaries. It also returns the Wi-Fi address and
 * the MD5 of a text as optionals, giving nothing when the input is empty.
 */
#include "stats/queryFromDict.h"

#include <cctype>

#include "common/FileOperation.h"
#include "platform/core/value.h"
#include "platform/device/device_info.h"

namespace queryFromDict {

std::string URLEncoding(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // The cast comes first because isalnum on a negative char, as UTF-8 bytes are, is undefined.
    auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      // High nibble, then low: a space (0x20) becomes "%20", and the UTF-8 bytes C3 A9 become
      // "%C3%A9".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string queryStringFromDictionary(const pf::Value& dict) {
  std::string out;
  for (const auto& [key, value] : dict.entries()) {
    if (!value.isText()) continue;
    if (!out.empty()) out += '&';
    out += key;
    out += '=';
    out += URLEncoding(value.text());
  }
  return out;
}

std::optional<std::string> macaddress() {
  std::string mac = pf::device::deviceFacts().wifiHardwareAddress;
  if (mac.empty()) return std::nullopt;
  return mac;
}

std::optional<std::string> md5(const pf::Value& text) {
  if (!text.isText() || text.text().empty()) return std::nullopt;
  return FileOperation::MD5(text.text());
}

}  // namespace queryFromDict
