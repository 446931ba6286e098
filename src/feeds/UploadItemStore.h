// UploadItemStore: the file that keeps the wall's pending posts ("uploadItem.plist" in the
// documents folder) across launches.
//
// Any thread, but one writer at a time per file (the wall writes from the main thread). A save
// writes a temporary file, syncs it and renames it over the old one, so after a crash at any
// moment the file holds either the previous queue or the new one, never a mix. A file that does
// not read back as a queue is renamed aside (never overwritten) and the queue starts empty.
#pragma once

#include <string>
#include <vector>

#include "platform/core/value.h"

class UploadItemStore {
 public:
  static constexpr char kFileName[] = "uploadItem.plist";

  struct Loaded {
    pf::Value items = pf::Value::array();  // the queue's dictionaries, in order
    // Where a damaged file was moved; "" when the file was fine or missing.
    std::string keptAside;
  };

  // The queue file in the app's documents folder.
  static std::string defaultPath();

  // Reads the queue. A missing file is an empty queue. A damaged file (unreadable, not a property
  // list, not an array, or holding entries that are not dictionaries) is moved aside as
  // "<path>.damaged[-N]"; the dictionaries it still holds in good order are returned.
  static Loaded load(const std::string& path);
  // Writes the whole queue atomically; an empty queue removes the file. False when the queue
  // cannot be stored (the old file is then left as it was).
  static bool save(const std::string& path, const pf::Value& items);
  static bool remove(const std::string& path);
  // The picture and clip files the stored posts still need, for whoever clears the caches. Reads
  // only: a damaged file is left where it is, its readable posts counted.
  static std::vector<std::string> filesInUse(const std::string& path);
};
