// PelkoSettings: the identity under which the app talks to the passport service (environment,
// device identifier, app id, template id, app key). Each passport screen builds its adapter from
// these. One instance for the whole run; main thread only.
#pragma once

#include <memory>
#include <string>

class PelkoSettings {
 public:
  // The app key the passport service issued to the app; requests are signed with it.
  static constexpr const char* kAppKey = "7e3a91c4d2f05b86a1e4c7d90b3f25e6";
  // The device identifier until the real one is stored at launch.
  static constexpr const char* kPlaceholderImei = "000000000000000";

  static std::shared_ptr<PelkoSettings> sharedSettings();
  // For tests: the next sharedSettings() makes fresh defaults.
  static void releaseSharedSettings();

  long environmentType = 0;
  std::string imei = kPlaceholderImei;
  std::string appid = "1";
  std::string tpl = "lo";
  std::string appkey = kAppKey;

 protected:
  PelkoSettings() = default;
};
