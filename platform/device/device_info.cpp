/*
 * Supplies device facts (hardware address, IPv4 address, bundle info, identifier) and volume space
 * through a swappable provider: DeviceProvider::current() lazily builds a SystemDeviceProvider
 * under a mutex unless another was installed, and the free functions deviceFacts() and
 * volumeSpace() go through it. The system namespace reads this machine: network interfaces via
 * getifaddrs, a random hardware address kept in the app home's library folder, a hashed machine
 * id, statvfs, and the bundle's Info.plist.
 */
#include "platform/device/device_info.h"
#include "platform/device/memory.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/plist.h"
#include "platform/core/value.h"

namespace pf::device {

namespace {

std::mutex& providerMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<DeviceProvider>& installedProvider() {
  static std::shared_ptr<DeviceProvider> provider;
  return provider;
}

// Two digits per byte, with the separator only between bytes: {0x0a, 0xff} in upper case with ":"
// gives "0A:FF".
std::string hex(const unsigned char* bytes, std::size_t n, bool upper, const char* separator) {
  static const char* lower = "0123456789abcdef";
  static const char* capital = "0123456789ABCDEF";
  const char* digits = upper ? capital : lower;
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i && separator) out += separator;
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Strips only trailing newlines, carriage returns and spaces, such as the newline the kept address
// file ends with.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

Result<BundleInfo> readBundleInfo(const std::string& path) {
  auto root = plist::readFile(path);
  if (!root) return root.error();
  if (!root->isDict()) return Error{plist::kMalformed, "property list is not a dictionary: " + path};
  // Missing keys and non-text values both become "".
  auto text = [&](const char* key) {
    Value v = root->get(key);
    return v.isText() ? v.text() : std::string();
  };
  BundleInfo info;
  info.shortVersion = text("CFBundleShortVersionString");
  info.version = text("CFBundleVersion");
  info.identifier = text("CFBundleIdentifier");
  info.displayName = text("CFBundleDisplayName");
  info.name = text("CFBundleName");
  return info;
}

// --- providers --------------------------------------------------------------------------------

const DeviceProvider& DeviceProvider::current() {
  std::lock_guard<std::mutex> lock(providerMutex());
  auto& p = installedProvider();
  // After reset(), the next call builds a fresh system provider.
  if (!p) p = std::make_shared<SystemDeviceProvider>();
  return *p;
}

void DeviceProvider::install(std::shared_ptr<DeviceProvider> provider) {
  std::lock_guard<std::mutex> lock(providerMutex());
  installedProvider() = std::move(provider);
}

void DeviceProvider::reset() { install(nullptr); }

// Facts are gathered once here; generatedHardwareAddress() may create the kept address file.
SystemDeviceProvider::SystemDeviceProvider() {
  facts_.wifiHardwareAddress = system::generatedHardwareAddress();
  facts_.ipv4Address = system::firstIPv4Address();
  facts_.bundle = system::mainBundleInfo();
  facts_.deviceIdentifier = system::stableDeviceIdentifier();
}

Result<VolumeSpace> SystemDeviceProvider::volumeSpace(const std::string& path) const {
  return system::statVolume(path);
}

Result<VolumeSpace> FixedDeviceProvider::volumeSpace(const std::string& path) const {
  if (!volume_) return Error{2, "no volume at " + path};
  return *volume_;
}

DeviceFacts deviceFacts() { return DeviceProvider::current().facts(); }

Result<VolumeSpace> volumeSpace(const std::string& path) { return DeviceProvider::current().volumeSpace(path); }

// --- this machine -----------------------------------------------------------------------------

namespace system {

std::string firstHardwareAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string found;
  // The loop stops at the first match, in getifaddrs order.
  for (ifaddrs* it = list; it && found.empty(); it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
    if (it->ifa_flags & IFF_LOOPBACK) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    // Only entries with a 6-byte link-layer address count.
    if (ll->sll_halen != 6) continue;
    bool zero = true;
    for (int i = 0; i < 6; ++i) zero = zero && ll->sll_addr[i] == 0;
    if (zero) continue;
    found = hex(ll->sll_addr, 6, true, ":");
  }
  freeifaddrs(list);
  return found;
}

std::string generatedHardwareAddress() {
  std::string path = files::join(AppHome::library(), "hardware-address");
  if (auto kept = files::read(path)) {
    std::string text = trim(kept.value());
    // A kept address is reused only if it has exactly the form this function writes: 17
    // characters, a colon at indexes 2, 5, 8, 11 and 14, and upper-case hex digits elsewhere.
    bool good = text.size() == 17;
    for (std::size_t i = 0; good && i < text.size(); ++i)
      good = i % 3 == 2 ? text[i] == ':' : std::isxdigit(static_cast<unsigned char>(text[i])) && !std::islower(static_cast<unsigned char>(text[i]));
    if (good) return text;
  }
  unsigned char address[6] = {};
  // Falls back to std::random_device when OpenSSL cannot supply random bytes.
  if (RAND_bytes(address, sizeof address) != 1) {
    std::random_device random;
    for (auto& b : address) b = static_cast<unsigned char>(random());
  }
  // Clears the two low bits of the first byte and sets bit 1: 0xAB becomes 0xAA.
  address[0] = static_cast<unsigned char>((address[0] & 0xFC) | 0x02);  // locally administered, unicast
  std::string text = hex(address, 6, true, ":");
  files::makeDirs(AppHome::library());
  // Unkept (a read-only home), it is still this run's address.
  (void)files::writeAtomic(path, text + "\n", 0600);
  return text;
}

}  // namespace system

std::uint64_t physicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  // When sysconf cannot tell, 2^30 bytes is answered.
  if (pages <= 0 || size <= 0) return 1ull << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

namespace system {

std::string firstIPv4Address() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* it = list; it && found.empty(); it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    // The first up, non-loopback IPv4 address in getifaddrs order wins; "" when there is none or
    // the listing fails.
    if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
  }
  freeifaddrs(list);
  return found;
}

Result<VolumeSpace> statVolume(const std::string& path) {
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) return Error{errno, "statvfs failed for " + path};
  // f_frsize is the unit of the block counts, with f_bsize used when it is 0; each size is a count
  // times the block, so 1000 blocks of 4096 give 4096000 bytes.
  std::uint64_t block = st.f_frsize ? st.f_frsize : st.f_bsize;
  return VolumeSpace{block * st.f_blocks, block * st.f_bfree, block * st.f_bavail};
}

std::string stableDeviceIdentifier() {
  std::string seed;
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    // The first of the two files whose trimmed content is non-empty gives the seed.
    if (auto id = files::read(path); id && !trim(id.value()).empty()) {
      seed = trim(id.value());
      break;
    }
  }
  if (seed.empty()) {
    char host[256] = {};
    // One byte short of the zeroed buffer, so the name stays NUL-terminated even if truncated.
    gethostname(host, sizeof host - 1);
    seed = std::string(host) + "/" + firstHardwareAddress();
  }
  // Salted so the identifier does not reveal the machine id it came from.
  seed = "kalimora-device:" + seed;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // SHA-1 yields 20 bytes, written as 40 lower-case hex characters; a failed digest gives a fixed
  // string of the same length.
  if (!EVP_Digest(seed.data(), seed.size(), digest, &length, EVP_sha1(), nullptr) || length != 20)
    return std::string(40, '0');
  return hex(digest, length, false, nullptr);
}

BundleInfo mainBundleInfo() {
  std::string path = AppHome::pathForResource("Info", "plist");
  // No Info.plist found, or one that cannot be read, gives an empty BundleInfo.
  if (path.empty()) return {};
  auto info = readBundleInfo(path);
  return info ? info.value() : BundleInfo{};
}

}  // namespace system

}  // namespace pf::device
