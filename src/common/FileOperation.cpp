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

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/urlEncode.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/user_defaults.h"
#include "platform/core/utf16.h"
#include "platform/core/value.h"

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 5> kFolders = {"audio", "cache", "ImageCache", "Message", "fotRela"};
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
constexpr const char* kDefaultStoreKey = "DefaultStore";

bool climbsOut(std::string_view name) {
  for (const auto& part : fs::path(name)) {
    if (part == "..") return true;
  }
  return false;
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
  if (text.empty()) return {};
  // Looking the digest up by name costs more than hashing a short name: done once. The fetched
  // digest may be shared by threads.
  // A digest context serves one thread and is reused.
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  thread_local const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!md5 || !context || EVP_DigestInit_ex(context.get(), md5, nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
    return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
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
  int rc = ::ioctl(fd, SIOCGIFHWADDR, &request);
  ::close(fd);
  if (rc != 0) {
    pf::log::warn("Error: hardware address query failed");
    return {};
  }
  const auto* b = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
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
    if (::inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text) != nullptr) {
      found = text;
      break;
    }
  }
  ::freeifaddrs(list);
  return found;
}

std::string FileOperation::encodeURL(std::string_view text) { return urlEncode::encodeURL(text); }

std::optional<std::string> FileOperation::urlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexValue(text[i + 1]);
    int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (!pf::isValidUtf8(out)) return std::nullopt;
  return out;
}

std::string FileOperation::getFilePath(std::string_view name) {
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
  for (int type = 0; type < static_cast<int>(kFolders.size()); ++type) {
    const std::string path = caches + "/" + folderName(type);
    std::error_code ec;
    if (fs::exists(path, ec) || ec) continue;
    if (!fs::create_directory(path, ec)) continue;
    if (type == FolderTypeCache) addSkipBackupAttributeToFile(path);
  }
}

bool FileOperation::clearAllCache() {
  const std::string caches = pf::AppHome::caches();
  bool cleared = true;
  for (const char* folder : kFolders) {
    const fs::path dir = fs::path(caches) / folder;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
      fs::directory_iterator it(dir, ec), end;
      if (ec) cleared = false;
      for (; !ec && it != end; it.increment(ec)) {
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
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) fs::remove(dir, ec);
  }
  creatFolderForImage();
  for (const char* folder : kFolders) {
    const fs::path dir = fs::path(caches) / folder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec) || !fs::is_empty(dir, ec) || ec) cleared = false;
  }
  return cleared;
}

std::string FileOperation::getImagePath_folderType(std::string_view name, int folderType) {
  if (folderType < 0 || folderType >= static_cast<int>(kFolders.size())) return {};
  const std::string_view folder = kFolders[static_cast<std::size_t>(folderType)];
  // An empty name (a nil digest) would name the folder itself, which a caller may then delete.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
      name == "." || name == "..") {
    return {};
  }
  // Built in one buffer: a wall page asks for thousands of these.
  std::string path = pf::AppHome::caches();
  path.reserve(path.size() + folder.size() + name.size() + 2);
  path.append(1, '/').append(folder).append(1, '/').append(name);
  return path;
}

void FileOperation::addSkipBackupAttributeToFile(const std::string& path) {
  const char one = 1;
  // Some file systems (tmpfs without user xattrs, some overlays) refuse: nothing to do then.
  (void)::setxattr(path.c_str(), kSkipBackupAttribute, &one, 1, 0);
}

bool FileOperation::deleteFile(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !fs::exists(fs::symlink_status(path, ec)) || ec) return false;
  fs::remove_all(path, ec);
  return !ec;
}

double FileOperation::getFolderSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<double>(st.st_size);
}

double FileOperation::getTotalDiskSpaceInBytes() {
  struct statvfs st {};
  if (::statvfs(pf::AppHome::root().c_str(), &st) != 0) return 0;
  return static_cast<double>(st.f_frsize) * static_cast<double>(st.f_blocks) / kGiB;
}

double FileOperation::freeSpaceSize() {
  struct statvfs st {};
  if (::statvfs(pf::AppHome::root().c_str(), &st) != 0) return 0;
  auto bytes = static_cast<unsigned long long>(st.f_frsize) * static_cast<unsigned long long>(st.f_bavail);
  return static_cast<double>(bytes / (1ULL << 30));
}

bool FileOperation::getDefaultImageStore() {
  auto& defaults = pf::UserDefaults::standard();
  if (!defaults.has(kDefaultStoreKey)) return true;
  return defaults.boolForKey(kDefaultStoreKey);
}

void FileOperation::setDefaultImageStore(bool store) {
  auto& defaults = pf::UserDefaults::standard();
  defaults.set(kDefaultStoreKey, pf::Value(store));
  (void)defaults.synchronize();
}

void FileOperation::setUserDefaults_forKey(const pf::Value& object, std::string_view key) {
  if (object.isNull() || key.empty()) return;
  auto& defaults = pf::UserDefaults::standard();
  if (defaults.set(key, object)) (void)defaults.synchronize();
}

pf::Value FileOperation::getUserDefaultsForKey(std::string_view key) {
  if (key.empty()) return {};
  return pf::UserDefaults::standard().objectForKey(key);
}
