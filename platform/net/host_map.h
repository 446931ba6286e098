// Host mapping: sends a host (and port) that the app has compiled in to an address on this
// machine, while the URL and the Host header stay as they are. Filled from the environment
// variable KALIMORA_HOSTS on first use ("host=127.0.0.1:port,host2:8080=127.0.0.1:port2";
// "*=127.0.0.1:port" maps every host) and from code in tests.
//
// Any thread may call it; changes apply to requests that start afterwards. Only loopback
// addresses are accepted as targets, so a mapping can never send traffic off the machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf::net {

class HostMap {
 public:
  static HostMap& shared();  // reads KALIMORA_HOSTS the first time

  // `port` 0 maps every port of the host. `address` is "127.0.0.1:port", "[::1]:port",
  // "localhost:port" or the same without a port (the request's own port is kept). False, and
  // nothing changes, when the host is empty or the address is not a loopback address.
  bool map(std::string_view host, int port, std::string_view address);
  bool mapAll(std::string_view address);  // every host not mapped on its own
  void unmap(std::string_view host, int port);
  void clear();  // also clears the local-only switch

  // Parses a KALIMORA_HOSTS text and adds its entries; false when any entry was refused (the
  // good ones are kept).
  bool load(std::string_view mapping);
  bool loadFromEnvironment();

  // Where a connection to host:port goes: "address:port", or nothing when unmapped. Exact
  // host:port first, then the host on any port, then the catch-all. Host names compare
  // without case. Our own resolvers use this too.
  std::optional<std::string> resolve(std::string_view host, int port) const;

  // When on, requests to hosts that are neither mapped nor loopback literals fail before any
  // name lookup, and connections to addresses off this machine are refused. Tests turn it on.
  void setLocalOnly(bool on);
  bool localOnly() const;

  // The mapping as libcurl's connect-to entries ("host:port:address:port"), catch-all last.
  std::vector<std::string> connectToEntries() const;

  static bool isLoopbackHost(std::string_view host);  // "127.x.y.z", "::1", "localhost"

 private:
  HostMap() = default;
  void ensureLoaded();
};

}  // namespace pf::net
