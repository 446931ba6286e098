// File and platform utilities every screen leans on: MD5 texts, URL escaping, the Documents and
// Caches paths, the five cache folders, backup exclusion, disk figures and the user-defaults
// wrappers. All operations are class-level and keep no state of their own (the user defaults are
// the platform's); any thread may call them, each call runs on the caller's thread.
//
// Texts that the app treated as "nil" come back as the empty text, except urlDecode, where an
// empty text is a real answer and a failure is std::nullopt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value_fwd.h"

// The cache folders directly under the Caches folder. Any other number names no folder.
enum FolderType : int {
  FolderTypeAudio = 0,       // "audio": voice clips
  FolderTypeCache = 1,       // "cache": rendered comment lines; excluded from backup
  FolderTypeImageCache = 2,  // "ImageCache": downloaded and uploaded pictures
  FolderTypeMessage = 3,     // "Message": cached replies and the message store's files
  FolderTypeFotRela = 4,     // "fotRela"
};

class FileOperation {
 public:
  // 32 lower-case hex digits of the MD5 of the text's bytes up to the first NUL; "" for "".
  static std::string MD5(std::string_view text);

  // "XX:XX:XX:XX:XX:XX" of the interface "en0"; "" (and one log line) when there is none.
  static std::string macaddress();
  // Dotted IPv4 address of the first interface that is up, not loopback and has one; "" if none.
  static std::string IPAddress();

  // Same as urlEncode::encodeURL.
  static std::string encodeURL(std::string_view text);
  // Replaces "%XX" escapes and reads the result as UTF-8. '+' stays '+'. Nothing when an escape
  // is malformed or the result is not valid UTF-8.
  static std::optional<std::string> urlDecode(std::string_view text);

  // Documents/<name> and Caches/<name>; "" for a name that would climb out with "..".
  static std::string getFilePath(std::string_view name);
  static std::string getFilePathOfCache(std::string_view name);

  // Creates the five cache folders that are missing; only a "cache" folder made by this call is
  // marked excluded from backup. Errors are ignored.
  static void creatFolderForImage();
  // Removes everything inside the five cache folders but the files named in `keep` (full paths
  // of files lying directly in one of them: what a queued post still needs) and the files kept
  // with keepCacheFile; the folders themselves stay (or are made again) so they remain usable.
  // True when every folder holds nothing else and is usable again; false when something could
  // not be removed (what could be removed is gone).
  static bool clearAllCache(const std::vector<std::string>& keep = {});
  // Files in the cache folders that every clearing spares until they are released: a chat
  // photo's local copy is its only one until the server has it. Remembered in the user defaults
  // ("KeptCacheFiles") by their place under Caches ("ImageCache/private_801"), so they outlive
  // the run. A path that is no file name directly in one of the five folders is ignored.
  static void keepCacheFile(const std::string& path);
  static void releaseCacheFile(const std::string& path);
  // Their full paths under the current Caches folder, in the order they were kept.
  static std::vector<std::string> keptCacheFiles();
  // Caches/<folder of type>/<name>; "" for an unknown folder type or a name that is not a plain
  // file name (empty, holding '/', or "." or ".."). Creates nothing.
  static std::string getImagePath_folderType(std::string_view name, int folderType);

  // Marks a file or folder as excluded from backup with the extended attribute
  // kSkipBackupAttribute; errors (a file system without extended attributes) are ignored.
  static void addSkipBackupAttributeToFile(const std::string& path);
  static constexpr const char* kSkipBackupAttribute = "user.kalimora.skip-backup";

  // Removes a file or a whole folder; true when something was there and is gone.
  static bool deleteFile(const std::string& path);
  // The size attribute of the item itself (a folder's entries are not summed); 0 when missing.
  static double getFolderSize(const std::string& path);
  // Size of the volume holding the app home in GiB (2^30 bytes), with fraction; 0 on failure.
  static double getTotalDiskSpaceInBytes();
  // Free space of that volume in whole GiB; 0 on failure.
  static double freeSpaceSize();

  // "DefaultStore": whether a camera photo is also saved to the album when posted; true if unset.
  static bool getDefaultImageStore();
  static void setDefaultImageStore(bool store);
  // Stores the value under the key and writes the defaults at once; does nothing for a null
  // value or an empty key.
  static void setUserDefaults_forKey(const pf::Value& object, std::string_view key);
  // The stored value; null for an empty or unknown key.
  static pf::Value getUserDefaultsForKey(std::string_view key);

  // The folder name of a FolderType; "" for any other number.
  static std::string folderName(int folderType);
};
