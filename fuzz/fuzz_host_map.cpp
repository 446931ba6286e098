// Any text as the host map (KALIMORA_HOSTS): loading never crashes, and whatever it accepts only
// ever sends traffic to this machine.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/host_map.h"

namespace {

bool loopbackTarget(const std::string& address) {
  // "address:port" with the address possibly in brackets.
  std::string host = address;
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string::npos) return false;
    host = host.substr(1, close - 1);
  } else if (auto colon = host.rfind(':'); colon != std::string::npos) {
    host = host.substr(0, colon);
  }
  return pf::net::HostMap::isLoopbackHost(host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto& map = pf::net::HostMap::shared();
  map.clear();
  (void)map.load(text);
  for (const auto& entry : map.connectToEntries()) {
    // "host:port:address:port": the address part follows the second colon outside brackets.
    std::size_t colons = 0, at = 0;
    bool bracket = false;
    for (; at < entry.size() && colons < 2; ++at) {
      if (entry[at] == '[') bracket = true;
      if (entry[at] == ']') bracket = false;
      if (entry[at] == ':' && !bracket) ++colons;
    }
    if (colons < 2) std::abort();
    std::string target = entry.substr(at);
    if (!target.empty() && !loopbackTarget(target)) std::abort();
  }
  for (std::string_view host : {"api.kalimora.test", "localhost", "x"}) {
    auto to = map.resolve(host, 80);
    if (to && !loopbackTarget(*to)) std::abort();
  }
  // The same text pieces used as a host name to look up.
  (void)map.resolve(text, 0);
  map.clear();
  return 0;
}
