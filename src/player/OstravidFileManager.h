// The kit's folder and files: JSON with sorted keys, as UTF-8, wrapped in Base64, in a folder of
// the app's Application Support named "com.tolvan.ostravid"; each file is named by the MD5 of a
// fixed logical name. Also MD5 and URL escaping for the rest of the kit. Any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/value_fwd.h"

class OstravidFileManager {
 public:
  static std::shared_ptr<OstravidFileManager> sharedInstance();
  // For tests: the next sharedInstance() starts afresh (after the app home changed).
  static void resetSharedInstance();

  OstravidFileManager();

  void initOstravidDir();
  std::string getUserActionStatisticsFirstFilePath() const;
  std::string getUserActionStatisticsSecondFilePath() const;
  std::string getUSSwitchInfoFilePath() const;
  std::string getUidFilePath() const;
  static std::string getUSLogServerUrl();

  // The object in a kit file; null when the file is missing or fails any step of the format.
  pf::Value readFileAndGenerateObject(const std::string& path) const;
  // Writes the object (atomically); nothing for null. False when nothing was written.
  bool generateJson(const pf::Value& object, const std::string& path) const;

  static std::string md5(std::string_view text);
  static std::string encodeURL(std::string_view text);

  const std::string& documentDir() const { return documentDir_; }
  void setDocumentDir(std::string dir) { documentDir_ = std::move(dir); }
  const std::string& ostravidDir() const { return ostravidDir_; }
  void setOstravidDir(std::string dir) { ostravidDir_ = std::move(dir); }

  // The statistics endpoint's host (the demo server answers it).
  static constexpr const char* kLogServerHost = "mediastat.tolvan.com";

 private:
  std::string documentDir_;
  std::string ostravidDir_;
};

// The kit's device id: the MD5 of the Wi-Fi interface's hardware address, kept in the id file.
class OstravidIDManager {
 public:
  static std::shared_ptr<OstravidIDManager> sharedInstance();
  static void resetSharedInstance();
  OstravidIDManager();

  // Twelve upper-case hex digits of the "en0" address; "" when there is none.
  static std::string getMACAddress();
  static std::string createSourceUID();
  std::string readUIDValue();
  void clearUIDValue();

 private:
  std::shared_ptr<OstravidFileManager> files_;
  std::string uidPath_;
};
