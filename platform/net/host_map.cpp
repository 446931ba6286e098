/*
 * Keeps one process-wide table that sends host names, or host:port pairs, to loopback addresses,
 * behind a mutex in a state that is never destroyed. The table is filled once from KALIMORA_HOSTS
 * through std::call_once on first use, and by map, mapAll and load. resolve picks the closest
 * entry for a request, and connectToEntries writes the same table as libcurl connect-to lines.
 * Every host is checked against a narrow alphabet and every target has to be a loopback literal,
 * so no entry can point off the machine.
 */
#include "platform/net/host_map.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace pf::net {
namespace {

// An entry is keyed by host and port: map replaces an older entry with the same pair.
struct Entry {
  std::string host;  // lower case; "*" for the catch-all
  int port = 0;      // 0: any port
  std::string address;
  int targetPort = 0;  // 0: keep the request's port
};

struct State {
  std::mutex mutex;
  // Guards the single environment read; clear() does not reset it, so KALIMORA_HOSTS is never read
  // a second time.
  std::once_flag loaded;
  std::vector<Entry> entries;
  bool localOnly = false;
};

State& state() {
  static State* s = new State;  // never destroyed: requests may still ask during exit
  return *s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool parsePort(std::string_view text, int& port) {
  // At most five digits keep `value` within an int before the range check: "99999" parses and is
  // then refused, while "08080" gives 8080.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

// "host", "host:port", "[v6]" or "[v6]:port" into its parts; port 0 when absent.
bool splitHostPort(std::string_view text, std::string& host, int& port) {
  port = 0;
  text = trim(text);
  if (text.empty()) return false;
  // "[::1]:90" gives host "::1" and port 90; "[::1]" alone gives port 0, and "[]" or "[::1]x" are
  // refused.
  if (text.front() == '[') {
    auto close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = std::string(text.substr(1, close - 1));
    auto rest = text.substr(close + 1);
    if (rest.empty()) return !host.empty();
    if (rest.front() != ':') return false;
    return !host.empty() && parsePort(rest.substr(1), port);
  }
  auto colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    // More than one colon means an IPv6 literal without brackets, such as "fe80::1", so the whole
    // text is the host and no port is read.
    if (text.find(':') != colon) {  // a bare IPv6 literal
      host = std::string(text);
      return true;
    }
    host = std::string(text.substr(0, colon));
    return !host.empty() && parsePort(text.substr(colon + 1), port);
  }
  host = std::string(text);
  return true;
}

// A host name (letters, digits, '.', '-', '_') or an IPv6 literal. Anything else could break
// out of its place in a connect-to entry ("host:port:address:port") and name another target.
// The alphabet is checked byte by byte before the literal is parsed: the parser reads a C string
// and would stop at a NUL, passing whatever follows it.
bool validHost(const std::string& host) {
  if (host.empty()) return false;
  const bool literal = host.find(':') != std::string::npos;
  for (char c : host) {
    const bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'z';
    if (literal ? !(digit || (c >= 'a' && c <= 'f') || c == ':' || c == '.')
                : !(digit || letter || c == '.' || c == '-' || c == '_'))
      return false;
  }
  // A name needs no parsing; a literal must also parse as an IPv6 address.
  if (!literal) return true;
  in6_addr address{};
  return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

std::string hostForUrl(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

HostMap& HostMap::shared() {
  static HostMap map;
  map.ensureLoaded();
  return map;
}

void HostMap::ensureLoaded() {
  std::call_once(state().loaded, [this] { loadFromEnvironment(); });
}

bool HostMap::isLoopbackHost(std::string_view host) {
  std::string h = lower(host);
  if (h == "localhost" || h == "::1" || h == "[::1]") return true;
  if (h.rfind("127.", 0) != 0) return false;
  int dots = 0;
  // Each byte has to be a digit or a dot, which also rejects an embedded NUL that inet_pton would
  // never see because it reads a C string.
  for (char c : h) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  // Only a real address literal: "127..." or "127.0.0.999" is a name, looked up through DNS.
  in_addr address{};
  return dots == 3 && inet_pton(AF_INET, h.c_str(), &address) == 1;
}

bool HostMap::map(std::string_view host, int port, std::string_view address) {
  std::string h = lower(trim(host));
  // A host of "*" skips validHost and becomes the catch-all; any other host must pass the alphabet
  // check.
  if (h.empty() || port < 0 || port > 65535 || (h != "*" && !validHost(h))) return false;
  Entry e;
  if (!splitHostPort(address, e.address, e.targetPort) || !isLoopbackHost(e.address)) return false;
  e.host = std::move(h);
  e.port = port;
  std::lock_guard lock(state().mutex);
  auto& entries = state().entries;
  // Removing the old entry with the same host and port before the append makes a repeated map a
  // replacement, and leaves the new entry last.
  std::erase_if(entries, [&](const Entry& x) { return x.host == e.host && x.port == e.port; });
  entries.push_back(std::move(e));
  return true;
}

bool HostMap::mapAll(std::string_view address) { return map("*", 0, address); }

void HostMap::unmap(std::string_view host, int port) {
  std::string h = lower(trim(host));
  std::lock_guard lock(state().mutex);
  std::erase_if(state().entries, [&](const Entry& x) { return x.host == h && x.port == port; });
}

void HostMap::clear() {
  std::lock_guard lock(state().mutex);
  state().entries.clear();
  state().localOnly = false;
}

bool HostMap::load(std::string_view mapping) {
  bool allGood = true;
  while (!mapping.empty()) {
    auto comma = mapping.find(',');
    std::string_view item = trim(mapping.substr(0, comma));
    mapping = comma == std::string_view::npos ? std::string_view() : mapping.substr(comma + 1);
    if (item.empty()) continue;
    auto eq = item.find('=');
    if (eq == std::string_view::npos) {
      allGood = false;
      continue;
    }
    std::string host;
    int port = 0;
    std::string_view left = trim(item.substr(0, eq));
    // A "*" on the left maps every host on any port.
    if (left == "*") {
      host = "*";
    } else if (!splitHostPort(left, host, port)) {
      allGood = false;
      continue;
    }
    if (!map(host, port, item.substr(eq + 1))) allGood = false;
  }
  return allGood;
}

bool HostMap::loadFromEnvironment() {
  const char* mapping = std::getenv("KALIMORA_HOSTS");
  return mapping ? load(mapping) : true;
}

std::optional<std::string> HostMap::resolve(std::string_view host, int port) const {
  std::string h = lower(trim(host));
  // A bracketed IPv6 host such as "[::1]" is compared without its brackets, in the form map
  // stores.
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  std::lock_guard lock(state().mutex);
  const Entry* best = nullptr;
  int rank = 0;
  for (const auto& e : state().entries) {
    int r = 0;
    if (e.host == h && e.port == port) r = 3;
    else if (e.host == h && e.port == 0) r = 2;
    else if (e.host == "*") r = 1;
    // The strict comparison keeps the earliest entry on a tie. Example: for img.kalimora.test port
    // 80, with entries for port 8080 and "*", only the catch-all ranks (1), so it wins.
    if (r > rank) {
      rank = r;
      best = &e;
    }
  }
  if (!best) return std::nullopt;
  // A target with no port of its own keeps the request's port: mapping e.test to "localhost"
  // resolves port 8443 to "localhost:8443"; an IPv6 target gets brackets, as in "[::1]:90".
  return hostForUrl(best->address) + ":" + std::to_string(best->targetPort ? best->targetPort : port);
}

void HostMap::setLocalOnly(bool on) {
  std::lock_guard lock(state().mutex);
  state().localOnly = on;
}

bool HostMap::localOnly() const {
  std::lock_guard lock(state().mutex);
  return state().localOnly;
}

std::vector<std::string> HostMap::connectToEntries() const {
  std::lock_guard lock(state().mutex);
  std::vector<std::string> out;
  auto entry = [](const Entry& e) {
    std::string from = e.host == "*" ? ":" : hostForUrl(e.host) + ":" + (e.port ? std::to_string(e.port) : "");
    return from + ":" + hostForUrl(e.address) + ":" + (e.targetPort ? std::to_string(e.targetPort) : "");
  };
  // libcurl takes the first entry that matches: exact ports, then any port, then the catch-all.
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& e : state().entries) {
      // Each pass keeps table order, so within a group the entries come out in the order they were
      // mapped.
      bool wildcard = e.host == "*";
      if ((pass == 0 && !wildcard && e.port) || (pass == 1 && !wildcard && !e.port) || (pass == 2 && wildcard))
        out.push_back(entry(e));
    }
  }
  return out;
}

}  // namespace pf::net
