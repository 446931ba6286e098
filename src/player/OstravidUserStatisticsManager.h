// Usage statistics of the kit: one record per playback, kept in two record files of the kit's
// folder and uploaded gzip-compressed to the statistics endpoint when an online playback
// starts. A switch-info file (which the endpoint's answers replace) turns collection on or off
// and sets the upload interval, the age at which unsent records are dropped and the size at
// which record file 1 becomes record file 2.
//
// Any thread: one lock covers the pending records, the files' rotation and the upload's start
// and answer, so records and uploads from different threads never interleave.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/value.h"

class OstravidFileManager;
class OstravidNetwork;

namespace pf::net {
class Request;
}

class OstravidUserStatisticsManager : public std::enable_shared_from_this<OstravidUserStatisticsManager> {
 public:
  static std::shared_ptr<OstravidUserStatisticsManager> sharedInstance();
  static void resetSharedInstance();  // for tests: the next use reads the files afresh

  // The access key sent as "ak" (the kit's transcoding access key); "" when unset.
  static void setAccessKey(std::string key);
  static std::string accessKey();

  void readSwitchInfoFromFile();
  void addupUserAction(pf::Value record);
  void addupUserActionID(int id, int anotherID, const pf::Value& values);
  static std::string getActionID(int id, int forthID);
  static std::string getID(int id, int viewID, int forthID);
  static pf::Value dealWithActionValue(const pf::Value& values, const std::string& actionID);

  void prepareToWriteUserActionData();
  bool isFullFile(const std::string& path) const;
  void deleteFilesAccordingSwitch();
  void writeFileAndCleanCacheWhenEnterBackground();

  // Starts an upload on a background thread when one is due.
  void sendFinalUserStatisticsData();
  void sendFinalUserStatisticsDataBackground();

  pf::Value generateProtocolVersionData() const;
  pf::Value generateCommonData() const;
  pf::Value generateUserActionData() const;
  pf::Value generateWholeJsonData() const;
  std::optional<pf::Bytes> generateZipData() const;
  std::optional<std::string> generateEneryptData() const;

  int getSwitchStatus(int which) const;
  double getSettingInfo(int which) const;
  std::optional<double> getStartTiming(int which) const;
  static float getEffectiveNumber(double secondsSince1970);
  static std::string getCurrentTimestampWithMS();
  bool isTimeout() const;
  bool isTimeup() const;

  // The answer to an upload, as the HTTP client hands it over once its body has arrived.
  void handleAnswer(int status, const std::string& body);

  pf::Value switchInfoDic() const;
  bool isSendingData() const;
  std::size_t pendingRecordCount() const;
  // For tests: waits until no background upload step and no upload is running.
  bool waitUntilIdle(double seconds = 30);

  // The two bytes that replace the gzip magic number of an upload.
  static constexpr unsigned char kMarker[2] = {0x4f, 0x56};

  OstravidUserStatisticsManager();

 private:
  void readSwitchInfoLocked();
  void prepareToWriteLocked();
  void writeDataToFileLocked(const std::string& path);
  bool canSendFileLocked();
  void cleanFilesAndResetInfoIfUploadedLocked();
  void cleanFilesAndCacheIfTimeoutLocked();
  double settingLocked(int which) const;
  bool isFullLocked(const std::string& path) const;
  bool isTimeoutLocked() const;
  bool isTimeupLocked() const;
  pf::Value wholeJsonLocked() const;
  void finishBackground();

  mutable std::mutex mu_;
  std::condition_variable idle_;
  pf::Value switchInfo_;  // null when none is in force
  pf::Value pending_ = pf::Value::array();
  bool sending_ = false;
  int background_ = 0;
  std::shared_ptr<pf::net::Request> request_;
  std::shared_ptr<OstravidFileManager> files_;
  std::shared_ptr<OstravidNetwork> network_;
};
