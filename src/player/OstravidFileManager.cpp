/*
 * Keeps the kit's files in one folder under the application support directory. Each object is
 * written as Base64 of JSON whose dictionary keys are sorted, and read back through the same steps
 * in reverse; any failed step gives a null value. File names are the lowercase hex MD5 of fixed
 * names, and encodeURL escapes text for query strings. A second class derives a device id from the
 * Wi-Fi hardware address, stores it in the id file through the file store and returns it escaped.
 * Both are shared instances created on first use under one mutex, and the file store's reset drops
 * both.
 */
#include "player/OstravidFileManager.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "platform/core/application_support.h"
#include "platform/core/codec.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/value.h"
#include "platform/device/device_info.h"

namespace {

// One mutex guards both shared pointers; std::mutex is not recursive, which shapes how the id
// manager is created below.
std::mutex gSharedMutex;
std::shared_ptr<OstravidFileManager> gFiles;
std::shared_ptr<OstravidIDManager> gIds;

// A copy whose dictionaries list their keys in byte order, at every depth.
pf::Value sortedCopy(const pf::Value& v) {
  // Arrays keep their order and scalars are returned as they are. Only dictionaries are rebuilt,
  // in std::sort's byte order of keys, so equal objects serialise to equal text.
  if (v.isArray()) {
    pf::Value out = pf::Value::array();
    for (const auto& item : v.items()) out.push(sortedCopy(item));
    return out;
  }
  if (v.isDict()) {
    std::vector<std::string> keys = v.keys();
    std::sort(keys.begin(), keys.end());
    pf::Value out = pf::Value::dict();
    for (const auto& k : keys) out.set(k, sortedCopy(v.get(k)));
    return out;
  }
  return v;
}

}  // namespace

std::shared_ptr<OstravidFileManager> OstravidFileManager::sharedInstance() {
  std::lock_guard lock(gSharedMutex);
  // Created on the first call; every caller then shares this instance until resetSharedInstance.
  if (!gFiles) gFiles = std::make_shared<OstravidFileManager>();
  return gFiles;
}

void OstravidFileManager::resetSharedInstance() {
  std::lock_guard lock(gSharedMutex);
  // The id manager goes too, since it holds the old file store and the id path taken from it.
  gFiles.reset();
  gIds.reset();
}

OstravidFileManager::OstravidFileManager() : documentDir_(pf::applicationSupportDirectory()) { initOstravidDir(); }

void OstravidFileManager::initOstravidDir() {
  ostravidDir_ = pf::files::join(documentDir_, "com.tolvan.ostravid");
  // A failure to create the folder is not reported here.
  if (!pf::files::isDirectory(ostravidDir_)) (void)pf::files::makeDirs(ostravidDir_);
}

std::string OstravidFileManager::getUserActionStatisticsFirstFilePath() const {
  // The logical name never appears on disk; each file name is 32 hex digits.
  return pf::files::join(ostravidDir_, md5("ostravid_ue_1"));
}
std::string OstravidFileManager::getUserActionStatisticsSecondFilePath() const {
  return pf::files::join(ostravidDir_, md5("ostravid_ue_2"));
}
std::string OstravidFileManager::getUSSwitchInfoFilePath() const { return pf::files::join(ostravidDir_, md5("usswitchinfo")); }
std::string OstravidFileManager::getUidFilePath() const { return pf::files::join(ostravidDir_, md5("uid.plist")); }

std::string OstravidFileManager::getUSLogServerUrl() {
  return std::string("http://") + kLogServerHost + "/mediasdk/video?method=androidlog";
}

pf::Value OstravidFileManager::readFileAndGenerateObject(const std::string& path) const {
  auto text = pf::files::read(path);
  // A missing or unreadable file, bad Base64 and bad JSON each return a null value, so callers
  // cannot tell these cases apart.
  if (!text) return {};
  auto bytes = pf::base64::decode(text.value());
  if (!bytes) return {};
  auto parsed = pf::json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!parsed) return {};
  return parsed.value();
}

bool OstravidFileManager::generateJson(const pf::Value& object, const std::string& path) const {
  // A null object writes nothing and reports false, leaving any existing file at the path as it
  // was.
  if (object.isNull()) return false;
  std::string json = pf::json::serialize(sortedCopy(object));
  std::string encoded = pf::base64::encode(pf::Bytes(json.begin(), json.end()));
  // Atomically: an interrupted write must not leave half a file that reads as nothing.
  return static_cast<bool>(pf::files::writeAtomic(path, encoded));
}

std::string OstravidFileManager::md5(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // MD5 yields 16 bytes, so the result is 32 lowercase hex digits.
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned i = 0; i < length; ++i) {
    // pair holds the two digits plus the terminating NUL.
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

std::string OstravidFileManager::encodeURL(std::string_view text) {
  // Letters, digits and "-._" pass; everything else (the reserved and unsafe characters, the
  // tilde and every byte of a non-ASCII character) is escaped.
  static const char* hexDigits = "0123456789ABCDEF";
  std::string out;
  // Escaping every byte would take three characters each, so this one reservation covers the worst
  // case.
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble comes first: the bytes 0xC3 0xA9 of "é" become %C3%A9.
      out += hexDigits[c >> 4];
      out += hexDigits[c & 15];
    }
  }
  return out;
}

// ---- Device id ------------------------------------------------------------------------------

std::shared_ptr<OstravidIDManager> OstravidIDManager::sharedInstance() {
  {
    // An existing instance is returned under the lock without building a new one.
    std::lock_guard lock(gSharedMutex);
    if (gIds) return gIds;
  }
  // Built outside the lock, because the constructor calls OstravidFileManager::sharedInstance,
  // which locks the same non-recursive mutex.
  auto made = std::make_shared<OstravidIDManager>();  // takes the file store's lock itself
  std::lock_guard lock(gSharedMutex);
  // Another thread may have stored one meanwhile; the first one stored wins and this one is
  // discarded.
  if (!gIds) gIds = std::move(made);
  return gIds;
}

void OstravidIDManager::resetSharedInstance() {
  std::lock_guard lock(gSharedMutex);
  gIds.reset();
}

// files_ is initialised before uidPath_ in declaration order, so the path comes from the file
// store this instance holds.
OstravidIDManager::OstravidIDManager()
    : files_(OstravidFileManager::sharedInstance()), uidPath_(files_->getUidFilePath()) {}

std::string OstravidIDManager::getMACAddress() {
  // The platform's Wi-Fi interface stands for "en0".
  std::string address = pf::device::deviceFacts().wifiHardwareAddress;
  std::string digits;
  for (char c : address) {
    // Separators and other characters are dropped and hex letters upper-cased, so
    // "AA:BB:CC:DD:EE:01" becomes "AABBCCDDEE01". Anything other than exactly 12 digits gives "".
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return digits.size() == 12 ? digits : std::string();
}

std::string OstravidIDManager::createSourceUID() {
  std::string mac = getMACAddress();
  // Without an address a fixed text is hashed, so every such device gets the same id.
  return OstravidFileManager::md5(mac.empty() ? std::string("ostravid") : mac);
}

std::string OstravidIDManager::readUIDValue() {
  const std::string key = OstravidFileManager::md5("ostravid_deviceid");
  pf::Value object = pf::Value::dict();
  // A file that exists but holds no dictionary is removed, and a new one is written below with a
  // fresh id.
  if (pf::files::exists(uidPath_)) {
    pf::Value read = files_->readFileAndGenerateObject(uidPath_);
    if (read.isDict()) {
      object = read;
    } else {
      (void)pf::files::remove(uidPath_);
    }
  }
  const pf::Value* stored = object.find(key);
  std::string id = stored && stored->isText() ? stored->asText() : std::string();
  // A missing, non-text or empty entry counts as absent: a new id is made and saved, keeping the
  // file's other entries.
  if (id.empty()) {
    id = createSourceUID();
    object.set(key, id);
    (void)files_->generateJson(object, uidPath_);
  }
  // An MD5 hex id has only letters and digits, so escaping leaves it unchanged.
  return OstravidFileManager::encodeURL(id);
}

void OstravidIDManager::clearUIDValue() {
  pf::Value object = files_->readFileAndGenerateObject(uidPath_);
  // A missing or non-dictionary file is removed; otherwise only the id entry goes and the rest is
  // written back.
  if (!object.isDict()) {
    (void)pf::files::remove(uidPath_);
    return;
  }
  object.remove(OstravidFileManager::md5("ostravid_deviceid"));
  (void)files_->generateJson(object, uidPath_);
}
