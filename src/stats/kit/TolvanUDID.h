// TolvanUDID: the kit's two identifiers kept in the keychain so that they survive reinstalls:
// the device id ("tolvanopenudid") and the Wi-Fi hardware address text ("tolvansdkmacaddress").
// Each item's service and account are both its name; the value is the text in keyed-archive form.
//
// Any thread (the keychain serialises access). An item that is missing, empty or unreadable is
// written anew; a failing write is logged and the value is still returned for this run.
#pragma once

#include <string>

class TolvanUDID {
 public:
  static constexpr const char* kDeviceIdItem = "tolvanopenudid";
  static constexpr const char* kMacAddressItem = "tolvansdkmacaddress";

  static std::string value();       // 40 lower-case hexadecimal digits
  static std::string macAddress();  // "AA:BB:..." or "" without a Wi-Fi interface
};
