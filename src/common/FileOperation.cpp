/*
 * Builds the app's paths under the Documents and Caches folders, hashes texts with an MD5 kept in
 * this file, escapes and unescapes URL text, reads the network interfaces and the volume's
 * figures, and wraps the platform user defaults. The five cache folders in kFolders are indexed by
 * FolderType, so folderName, getImagePath_folderType, creatFolderForImage and clearAllCache all
 * name the same folders. Files to spare from clearing are stored as "<folder>/<name>" places under
 * the KeptCacheFiles key. keepCacheFile and releaseCacheFile change that list under
 * keptFilesMutex, keptCacheFiles turns it back into full paths, and clearAllCache reads it on
 * every run.
 */
#include "common/FileOperation.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/urlEncode.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/user_defaults.h"
#include "platform/core/utf16.h"
#include "platform/core/value.h"

namespace fs = std::filesystem;

namespace {

// Indexed by the FolderType values 0 to 4, so this order must match the enum; these are also the
// only first parts that placeInCaches accepts.
constexpr std::array<const char*, 5> kFolders = {"audio", "cache", "ImageCache", "Message", "fotRela"};
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
constexpr const char* kDefaultStoreKey = "DefaultStore";
// Holds an array of "<folder>/<name>" places that clearAllCache spares.
constexpr const char* kKeptCacheFilesKey = "KeptCacheFiles";

// One read-change-write of the kept list at a time.
std::mutex keptFilesMutex;

// "<folder>/<name>" of a file directly in one of the cache folders; "" for any other path.
std::string placeInCaches(const std::string& path) {
  if (path.empty()) return {};
  const fs::path caches = fs::path(pf::AppHome::caches()).lexically_normal();
  // Both sides are normalized first, so "ImageCache/./x" and "ImageCache/x" give the same place; a
  // path outside Caches comes back starting with "..", and one that cannot be related at all comes
  // back empty.
  const fs::path relative = fs::path(path).lexically_normal().lexically_relative(caches);
  std::vector<std::string> parts;
  for (const auto& part : relative) parts.push_back(part.string());
  // Exactly a folder and a name: "ImageCache/private_802" passes, while "ImageCache" alone (one
  // part) or "Message/inner/b" (three parts) do not.
  if (parts.size() != 2 || parts[1].empty() || parts[1] == "." || parts[1] == "..") return {};
  for (const char* folder : kFolders)
    if (parts[0] == folder) return parts[0] + "/" + parts[1];
  return {};
}

// Non-text and empty entries are skipped, and a missing or non-array value gives an empty list, so
// damaged defaults never make a call fail.
std::vector<std::string> keptPlaces() {
  std::vector<std::string> places;
  const pf::Value stored = pf::UserDefaults::standard().arrayForKey(kKeptCacheFilesKey);
  for (std::size_t i = 0; stored.isArray() && i < stored.size(); ++i)
    if (stored[i].isText() && !stored[i].text().empty()) places.push_back(stored[i].text());
  return places;
}

// Replaces the whole stored list and writes the defaults out at once so the places outlive the
// run; callers hold keptFilesMutex, and a failed write is not reported.
void storeKeptPlaces(const std::vector<std::string>& places) {
  auto& defaults = pf::UserDefaults::standard();
  if (places.empty()) {
    defaults.remove(kKeptCacheFilesKey);
  } else {
    pf::Value list = pf::Value::array();
    for (const auto& place : places) list.push(place);
    defaults.set(kKeptCacheFilesKey, list);
  }
  (void)defaults.synchronize();
}

// The name is not normalized first, so "a/../b" is refused as well as "../../etc/passwd";
// "Message/abc" passes.
bool climbsOut(std::string_view name) {
  for (const auto& part : fs::path(name)) {
    if (part == "..") return true;
  }
  return false;
}

// MD5 (RFC 1321) of a short text. The digest names cache files, thousands a wall page; going
// through the crypto library's generic digest cost several times the hashing itself.
std::uint32_t md5Word(const unsigned char* p) {
  // Little-endian on any host: the bytes 01 02 03 04 give 0x04030201.
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// One step of a round: `f` mixes b, c and d; the result goes into a.
template <int kShift, class F>
inline void md5Step(F f, std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t m,
                    std::uint32_t k) {
  const std::uint32_t sum = a + f(b, c, d) + k + m;
  // Rotates left by kShift; every shift used below lies between 4 and 23, so neither shift reaches
  // 32. All sums wrap modulo 2^32.
  a = b + (sum << kShift | sum >> (32 - kShift));
}

void md5Block(std::uint32_t state[4], const unsigned char* block) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = md5Word(block + 4 * i);
  // Each lambda gives the same bits as the plain and/or form of its round function, with fewer
  // operations.
  constexpr auto F = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); };
  constexpr auto G = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (z & (x ^ y)); };
  constexpr auto H = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; };
  constexpr auto I = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); };
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // Fully unrolled: each step rotates the roles of a, b, c and d.
  md5Step<7>(F, a, b, c, d, m[0], 0xd76aa478);
  md5Step<12>(F, d, a, b, c, m[1], 0xe8c7b756);
  md5Step<17>(F, c, d, a, b, m[2], 0x242070db);
  md5Step<22>(F, b, c, d, a, m[3], 0xc1bdceee);
  md5Step<7>(F, a, b, c, d, m[4], 0xf57c0faf);
  md5Step<12>(F, d, a, b, c, m[5], 0x4787c62a);
  md5Step<17>(F, c, d, a, b, m[6], 0xa8304613);
  md5Step<22>(F, b, c, d, a, m[7], 0xfd469501);
  md5Step<7>(F, a, b, c, d, m[8], 0x698098d8);
  md5Step<12>(F, d, a, b, c, m[9], 0x8b44f7af);
  md5Step<17>(F, c, d, a, b, m[10], 0xffff5bb1);
  md5Step<22>(F, b, c, d, a, m[11], 0x895cd7be);
  md5Step<7>(F, a, b, c, d, m[12], 0x6b901122);
  md5Step<12>(F, d, a, b, c, m[13], 0xfd987193);
  md5Step<17>(F, c, d, a, b, m[14], 0xa679438e);
  md5Step<22>(F, b, c, d, a, m[15], 0x49b40821);
  md5Step<5>(G, a, b, c, d, m[1], 0xf61e2562);
  md5Step<9>(G, d, a, b, c, m[6], 0xc040b340);
  md5Step<14>(G, c, d, a, b, m[11], 0x265e5a51);
  md5Step<20>(G, b, c, d, a, m[0], 0xe9b6c7aa);
  md5Step<5>(G, a, b, c, d, m[5], 0xd62f105d);
  md5Step<9>(G, d, a, b, c, m[10], 0x02441453);
  md5Step<14>(G, c, d, a, b, m[15], 0xd8a1e681);
  md5Step<20>(G, b, c, d, a, m[4], 0xe7d3fbc8);
  md5Step<5>(G, a, b, c, d, m[9], 0x21e1cde6);
  md5Step<9>(G, d, a, b, c, m[14], 0xc33707d6);
  md5Step<14>(G, c, d, a, b, m[3], 0xf4d50d87);
  md5Step<20>(G, b, c, d, a, m[8], 0x455a14ed);
  md5Step<5>(G, a, b, c, d, m[13], 0xa9e3e905);
  md5Step<9>(G, d, a, b, c, m[2], 0xfcefa3f8);
  md5Step<14>(G, c, d, a, b, m[7], 0x676f02d9);
  md5Step<20>(G, b, c, d, a, m[12], 0x8d2a4c8a);
  md5Step<4>(H, a, b, c, d, m[5], 0xfffa3942);
  md5Step<11>(H, d, a, b, c, m[8], 0x8771f681);
  md5Step<16>(H, c, d, a, b, m[11], 0x6d9d6122);
  md5Step<23>(H, b, c, d, a, m[14], 0xfde5380c);
  md5Step<4>(H, a, b, c, d, m[1], 0xa4beea44);
  md5Step<11>(H, d, a, b, c, m[4], 0x4bdecfa9);
  md5Step<16>(H, c, d, a, b, m[7], 0xf6bb4b60);
  md5Step<23>(H, b, c, d, a, m[10], 0xbebfbc70);
  md5Step<4>(H, a, b, c, d, m[13], 0x289b7ec6);
  md5Step<11>(H, d, a, b, c, m[0], 0xeaa127fa);
  md5Step<16>(H, c, d, a, b, m[3], 0xd4ef3085);
  md5Step<23>(H, b, c, d, a, m[6], 0x04881d05);
  md5Step<4>(H, a, b, c, d, m[9], 0xd9d4d039);
  md5Step<11>(H, d, a, b, c, m[12], 0xe6db99e5);
  md5Step<16>(H, c, d, a, b, m[15], 0x1fa27cf8);
  md5Step<23>(H, b, c, d, a, m[2], 0xc4ac5665);
  md5Step<6>(I, a, b, c, d, m[0], 0xf4292244);
  md5Step<10>(I, d, a, b, c, m[7], 0x432aff97);
  md5Step<15>(I, c, d, a, b, m[14], 0xab9423a7);
  md5Step<21>(I, b, c, d, a, m[5], 0xfc93a039);
  md5Step<6>(I, a, b, c, d, m[12], 0x655b59c3);
  md5Step<10>(I, d, a, b, c, m[3], 0x8f0ccc92);
  md5Step<15>(I, c, d, a, b, m[10], 0xffeff47d);
  md5Step<21>(I, b, c, d, a, m[1], 0x85845dd1);
  md5Step<6>(I, a, b, c, d, m[8], 0x6fa87e4f);
  md5Step<10>(I, d, a, b, c, m[15], 0xfe2ce6e0);
  md5Step<15>(I, c, d, a, b, m[6], 0xa3014314);
  md5Step<21>(I, b, c, d, a, m[13], 0x4e0811a1);
  md5Step<6>(I, a, b, c, d, m[4], 0xf7537e82);
  md5Step<10>(I, d, a, b, c, m[11], 0xbd3af235);
  md5Step<15>(I, c, d, a, b, m[2], 0x2ad7d2bb);
  md5Step<21>(I, b, c, d, a, m[9], 0xeb86d391);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

std::array<std::uint8_t, 16> md5Digest(std::string_view text) {
  std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  // Whole blocks come straight from the text; n ends as the 0 to 63 bytes left over.
  for (; n >= 64; p += 64, n -= 64) md5Block(state, p);
  // The tail, the 0x80 marker and the bit length, in one block or two.
  unsigned char tail[128] = {};
  std::memcpy(tail, p, n);
  tail[n] = 0x80;
  // The tail needs n bytes, one marker byte and eight length bytes: n = 55 makes 64 and fits one
  // block, n = 56 makes 65 and needs two. The zeroed buffer supplies the padding between them.
  const std::size_t blocks = n + 9 <= 64 ? 1 : 2;
  const std::uint64_t bits = static_cast<std::uint64_t>(text.size()) * 8;
  // The bit count of the whole text, little-endian, in the last eight bytes of the last block
  // used.
  for (int i = 0; i < 8; ++i) tail[blocks * 64 - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
  for (std::size_t i = 0; i < blocks; ++i) md5Block(state, tail + 64 * i);
  std::array<std::uint8_t, 16> out{};
  // Each state word is written lowest byte first.
  for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FileOperation::MD5(std::string_view text) {
  // The app hashed C strings: the bytes end at the first NUL.
  text = text.substr(0, text.find('\0'));
  // A text that is empty, or starts with NUL, gives "" rather than the digest of no bytes.
  if (text.empty()) return {};
  const std::array<std::uint8_t, 16> digest = md5Digest(text);
  static constexpr char kHex[] = "0123456789abcdef";
  // High nibble first: the byte 0x9e gives "9e".
  std::string out(32, '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return out;
}

std::string FileOperation::macaddress() {
  if (::if_nametoindex("en0") == 0) {
    pf::log::warn("Error: if_nametoindex error");
    return {};
  }
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    pf::log::warn("Error: socket error");
    return {};
  }
  ifreq request{};
  std::strncpy(request.ifr_name, "en0", IFNAMSIZ - 1);
  // The socket only serves as a handle for the hardware-address query, and it is closed before the
  // result is checked so no path leaks it.
  int rc = ::ioctl(fd, SIOCGIFHWADDR, &request);
  ::close(fd);
  if (rc != 0) {
    pf::log::warn("Error: hardware address query failed");
    return {};
  }
  const auto* b = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
  // Six bytes at two digits each plus five colons make 17 characters and the NUL.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return text;
}

std::string FileOperation::IPAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    if ((it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* addr = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    // The first entry in getifaddrs order that converts wins; the list is freed after the loop on
    // both outcomes.
    if (::inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text) != nullptr) {
      found = text;
      break;
    }
  }
  ::freeifaddrs(list);
  return found;
}

std::string FileOperation::encodeURL(std::string_view text) { return urlEncode::encodeURL(text); }

// Bytes are copied as they are until a '%'. UTF-8 is only checked once the whole text is decoded,
// because one character can span several escapes.
std::optional<std::string> FileOperation::urlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // "%2" (size 2, i = 0) and "100%" leave no room for two digits and fail; "%20" (size 3)
    // passes.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexValue(text[i + 1]);
    int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%20" gives 2 * 16 + 0 = 32, a space, and i skips past both digits.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // "%C3" alone decodes to half a character and is refused here, as is any lone byte of 0x80 or
  // above.
  if (!pf::isValidUtf8(out)) return std::nullopt;
  return out;
}

std::string FileOperation::getFilePath(std::string_view name) {
  // Only ".." parts are checked; the rest is appended as given, so subpaths such as "Message/abc"
  // are allowed.
  if (climbsOut(name)) return {};
  return pf::AppHome::documents() + "/" + std::string(name);
}

std::string FileOperation::getFilePathOfCache(std::string_view name) {
  if (climbsOut(name)) return {};
  return pf::AppHome::caches() + "/" + std::string(name);
}

std::string FileOperation::folderName(int folderType) {
  if (folderType < 0 || folderType >= static_cast<int>(kFolders.size())) return {};
  return kFolders[static_cast<std::size_t>(folderType)];
}

void FileOperation::creatFolderForImage() {
  const std::string caches = pf::AppHome::caches();
  // Each folder is made one level deep, so when Caches is missing or is not a folder, every
  // creation fails and the loop moves on.
  for (int type = 0; type < static_cast<int>(kFolders.size()); ++type) {
    const std::string path = caches + "/" + folderName(type);
    std::error_code ec;
    // An existing folder, or one whose state cannot be read, is left as it is and not marked, even
    // "cache".
    if (fs::exists(path, ec) || ec) continue;
    if (!fs::create_directory(path, ec)) continue;
    if (type == FolderTypeCache) addSkipBackupAttributeToFile(path);
  }
}

// Runs three passes: empty each folder of all entries not kept, put folders back where a
// non-folder or nothing stands, then check that each folder holds only kept entries. An error
// makes the result false but never stops the later passes.
bool FileOperation::clearAllCache(const std::vector<std::string>& keep) {
  const std::string caches = pf::AppHome::caches();
  // Paths are compared after lexical normalization on both sides, so "ImageCache/./x" spares the
  // entry "ImageCache/x".
  std::set<fs::path> kept;
  for (const auto& path : keep)
    if (!path.empty()) kept.insert(fs::path(path).lexically_normal());
  for (const auto& path : keptCacheFiles()) kept.insert(fs::path(path).lexically_normal());
  bool cleared = true;
  for (const char* folder : kFolders) {
    const fs::path dir = fs::path(caches) / folder;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
      // An error opening or stepping the iterator ends this folder's loop and marks the clearing
      // failed; entries not yet visited stay.
      fs::directory_iterator it(dir, ec), end;
      if (ec) cleared = false;
      for (; !ec && it != end; it.increment(ec)) {
        if (kept.count(it->path().lexically_normal())) continue;
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
        if (removeError) cleared = false;
      }
      if (ec) cleared = false;
    }
  }
  // Anything that was not a folder (or is gone) is replaced by a fresh, usable one.
  for (const char* folder : kFolders) {
    const fs::path dir = fs::path(caches) / folder;
    std::error_code ec;
    // A plain file where a folder belongs is removed so creatFolderForImage can make the folder in
    // its place.
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) fs::remove(dir, ec);
  }
  creatFolderForImage();
  for (const char* folder : kFolders) {
    const fs::path dir = fs::path(caches) / folder;
    std::error_code ec;
    // If Caches itself is a file, nothing could be made here, and the result turns false.
    if (!fs::is_directory(dir, ec) || ec) {
      cleared = false;
      continue;
    }
    fs::directory_iterator it(dir, ec), end;
    // Any entry still present that is not kept means something could not be removed.
    for (; !ec && it != end; it.increment(ec))
      if (!kept.count(it->path().lexically_normal())) cleared = false;
    if (ec) cleared = false;
  }
  return cleared;
}

void FileOperation::keepCacheFile(const std::string& path) {
  const std::string place = placeInCaches(path);
  if (place.empty()) return;
  // The lock spans read, change and write, so two keeps cannot drop each other's entry; it only
  // orders callers in this process.
  std::lock_guard<std::mutex> hold(keptFilesMutex);
  auto places = keptPlaces();
  // Keeping an existing place again stores nothing, so the list keeps the order in which places
  // were first kept.
  if (std::find(places.begin(), places.end(), place) != places.end()) return;
  places.push_back(place);
  storeKeptPlaces(places);
}

void FileOperation::releaseCacheFile(const std::string& path) {
  const std::string place = placeInCaches(path);
  if (place.empty()) return;
  std::lock_guard<std::mutex> hold(keptFilesMutex);
  auto places = keptPlaces();
  const auto before = places.size();
  std::erase(places, place);
  if (places.size() != before) storeKeptPlaces(places);
}

std::vector<std::string> FileOperation::keptCacheFiles() {
  std::vector<std::string> paths;
  std::lock_guard<std::mutex> hold(keptFilesMutex);
  for (const auto& place : keptPlaces()) {
    // Only what keepCacheFile could have stored: a hand-edited entry cannot spare a folder.
    const std::string path = pf::AppHome::caches() + "/" + place;
    // Rebuilding the path and parsing it again drops stored places whose normalized form differs
    // from the text, such as "ImageCache/../audio/x", which parses as "audio/x".
    if (placeInCaches(path) == place) paths.push_back(path);
  }
  return paths;
}

// Only the name's form is checked, not whether the file exists: "x.jpg" with type 2 gives
// Caches/ImageCache/x.jpg.
std::string FileOperation::getImagePath_folderType(std::string_view name, int folderType) {
  if (folderType < 0 || folderType >= static_cast<int>(kFolders.size())) return {};
  const std::string_view folder = kFolders[static_cast<std::size_t>(folderType)];
  // An empty name (a nil digest) would name the folder itself, which a caller may then delete.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
      name == "." || name == "..") {
    return {};
  }
  // Built in one buffer: a wall page asks for thousands of these.
  return pf::AppHome::inCaches(folder, name);
}

void FileOperation::addSkipBackupAttributeToFile(const std::string& path) {
  // The attribute value is the single byte 1; flags 0 let setxattr create it or replace an
  // existing one.
  const char one = 1;
  // Some file systems (tmpfs without user xattrs, some overlays) refuse: nothing to do then.
  (void)::setxattr(path.c_str(), kSkipBackupAttribute, &one, 1, 0);
}

bool FileOperation::deleteFile(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present; a missing path or
  // a status error returns false without removing anything.
  if (path.empty() || !fs::exists(fs::symlink_status(path, ec)) || ec) return false;
  fs::remove_all(path, ec);
  return !ec;
}

double FileOperation::getFolderSize(const std::string& path) {
  struct stat st {};
  // stat follows links, and a folder's size is that of its own entry; a missing path gives 0, the
  // same as an empty file.
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<double>(st.st_size);
}

double FileOperation::getTotalDiskSpaceInBytes() {
  struct statvfs st {};
  if (::statvfs(pf::AppHome::root().c_str(), &st) != 0) return 0;
  // Fragment size times fragment count, in GiB with fraction: 4096 bytes times 524288 gives 2.0.
  return static_cast<double>(st.f_frsize) * static_cast<double>(st.f_blocks) / kGiB;
}

double FileOperation::freeSpaceSize() {
  struct statvfs st {};
  if (::statvfs(pf::AppHome::root().c_str(), &st) != 0) return 0;
  auto bytes = static_cast<unsigned long long>(st.f_frsize) * static_cast<unsigned long long>(st.f_bavail);
  // Counts only the blocks open to unprivileged users; integer division truncates, so 1.5 GiB free
  // gives 1, and less than 1 GiB gives 0, the same as a failure.
  return static_cast<double>(bytes / (1ULL << 30));
}

bool FileOperation::getDefaultImageStore() {
  auto& defaults = pf::UserDefaults::standard();
  // An unset key reads as true.
  if (!defaults.has(kDefaultStoreKey)) return true;
  return defaults.boolForKey(kDefaultStoreKey);
}

void FileOperation::setDefaultImageStore(bool store) {
  auto& defaults = pf::UserDefaults::standard();
  defaults.set(kDefaultStoreKey, pf::Value(store));
  (void)defaults.synchronize();
}

void FileOperation::setUserDefaults_forKey(const pf::Value& object, std::string_view key) {
  // Such a call can neither clear a stored value nor write under an empty key.
  if (object.isNull() || key.empty()) return;
  auto& defaults = pf::UserDefaults::standard();
  // The defaults are written out only when set reports success.
  if (defaults.set(key, object)) (void)defaults.synchronize();
}

pf::Value FileOperation::getUserDefaultsForKey(std::string_view key) {
  if (key.empty()) return {};
  return pf::UserDefaults::standard().objectForKey(key);
}
