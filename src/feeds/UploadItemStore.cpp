/*
 * Reads, writes and inspects the property-list file that holds the pending-post queue as an array
 * of dictionaries. load and filesInUse parse the file the same way, but only load moves a damaged
 * file aside. save writes the whole array in one atomic step, and removes the file instead when
 * the queue is empty.
 */
#include "feeds/UploadItemStore.h"

#include <filesystem>
#include <system_error>

#include "camera/PhotoUploadInfo.h"
#include "common/FileOperation.h"
#include "platform/core/files.h"
#include "platform/core/plist.h"

namespace {

// Moves a damaged file out of the way under a name nothing else uses.
std::string keepAside(const std::string& path) {
  std::error_code ec;
  std::string target = path + ".damaged";
  // Tries ".damaged", then ".damaged-1", ".damaged-2" and so on, stopping at the first free name
  // or after "-999".
  for (int n = 1; std::filesystem::exists(target, ec) && n < 1000; ++n) target = path + ".damaged-" + std::to_string(n);
  std::filesystem::rename(path, target, ec);
  // An empty result when the rename failed, the same answer load gives for a sound file.
  return ec ? std::string() : target;
}

}  // namespace

std::string UploadItemStore::defaultPath() { return FileOperation::getFilePath(kFileName); }

UploadItemStore::Loaded UploadItemStore::load(const std::string& path) {
  Loaded out;
  if (path.empty() || !pf::files::exists(path)) return out;
  auto bytes = pf::files::read(path);
  if (!bytes.ok()) {
    // Unreadable now: moved aside whole, or the next save would replace the posts it holds.
    out.keptAside = keepAside(path);
    return out;
  }
  auto parsed = pf::plist::parse(bytes.value());
  // A parse failure or a non-array root gives no items.
  bool damaged = !parsed.ok() || !parsed.value().isArray();
  if (!damaged) {
    for (const auto& item : parsed.value().items()) {
      // A non-dictionary entry marks the file damaged, but the dictionaries around it are still
      // returned: an array of a dictionary and a string loads one item and moves the file aside.
      if (item.isDict()) out.items.push(item);
      else damaged = true;
    }
  }
  if (damaged) out.keptAside = keepAside(path);
  return out;
}

bool UploadItemStore::save(const std::string& path, const pf::Value& items) {
  if (path.empty()) return false;
  // A non-array or empty queue removes the file rather than writing an empty array.
  if (!items.isArray() || items.empty()) return remove(path);
  auto xml = pf::plist::toXml(items);
  if (!xml.ok()) return false;
  auto dir = std::filesystem::path(path).parent_path().string();
  // The folder is made first, so the first save into a fresh documents folder succeeds.
  if (!dir.empty()) pf::files::makeDirs(dir);
  return pf::files::writeAtomic(path, xml.value()).ok();
}

// An empty path counts as success.
bool UploadItemStore::remove(const std::string& path) { return path.empty() || pf::files::remove(path); }

std::vector<std::string> UploadItemStore::filesInUse(const std::string& path) {
  std::vector<std::string> files;
  if (path.empty() || !pf::files::exists(path)) return files;
  auto bytes = pf::files::read(path);
  if (!bytes.ok()) return files;
  auto parsed = pf::plist::parse(bytes.value());
  if (!parsed.ok() || !parsed.value().isArray()) return files;
  for (const auto& item : parsed.value().items()) {
    if (!item.isDict()) continue;
    // Only the photo and voice paths are collected; non-text or empty values are skipped and
    // duplicates are kept.
    for (const char* key : {PhotoUploadKeys::kPhotoPath, PhotoUploadKeys::kVoicePath}) {
      const pf::Value file = item.get(key);
      if (file.isText() && !file.text().empty()) files.push_back(file.text());
    }
  }
  return files;
}
