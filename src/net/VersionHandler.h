// The update check: asks "version/getversion.php" for the newest version and, when it is newer
// than the installed one, offers it in an alert whose "马上更新" button opens the store page.
//
// Threads: call everything from the main thread. The request completes on the HTTP client's
// network thread, which only reads the reply; the values are stored and the alert is raised on
// the main thread (pf::onMain), so the main thread never reads half-written fields. One check
// runs at a time; requestLatestVersion() during a check does nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/ui/alert_view.h"

namespace pf::net {
class HttpClient;
class Request;
}  // namespace pf::net

class VersionHandler : public std::enable_shared_from_this<VersionHandler>, public pf::AlertViewDelegate {
 public:
  static constexpr std::string_view kVersionPath =
      "version/getversion.php?appname=rovavozove&buildid=1&channel=&extension=&version=";
  static constexpr double kTimeout = 10;

  static std::shared_ptr<VersionHandler> sharedVersionHandler();
  static void releaseLoginController();

  // Starts a check unless one is under way.
  void requestLatestVersion();
  // Whether the installed version is older than the newest known one, comparing versions part
  // by part as numbers ("1.10" is newer than "1.9"). NO while no version is known.
  bool isNeedUpdate() const;
  // The installed version, the bundle's "CFBundleShortVersionString".
  static std::string getCurrentVersion();

  // The steps after a reply (the argument is not used).
  void displayVersionInfo(const pf::Value& unused = {});
  void checkVersionStatus();
  void updateNewVersion();
  // YES when the offer is optional (force 0); otherwise shows the offer and answers NO.
  bool getVersionStatus();

  void alertView_clickedButtonAtIndex(pf::AlertView& alertView, int buttonIndex) override;

  bool requesting() const { return requesting_; }
  bool showAlert() const { return showAlert_; }
  void setShowAlert(bool on) { showAlert_ = on; }
  const std::string& version() const { return version_; }
  const std::string& note() const { return note_; }
  const std::string& appUrl() const { return appUrl_; }
  int force() const { return force_; }

  // The client for the check; the shared client when none is set.
  void setHttpClient(std::shared_ptr<pf::net::HttpClient> client) { client_ = std::move(client); }

  // -1, 0 or 1 as `a` is older than, the same as or newer than `b`. Parts are split at "." and
  // compared by their leading number, then by the rest as text; missing parts count as 0.
  static int compareVersions(std::string_view a, std::string_view b);

  // A version reply: false unless it is a JSON object with a non-blank "version". Any thread.
  struct Reply {
    std::string version, note, appUrl;
    int force = 0;
  };
  static bool parseReply(const pf::Bytes& body, Reply& out);

 protected:
  VersionHandler() = default;

 private:
  void requestFinished(pf::net::Request& request);  // network thread
  void requestFailed(pf::net::Request& request);    // network thread
  void applyReply(const Reply& reply);  // main thread

  bool requesting_ = false;
  bool showAlert_ = false;
  std::string version_;
  std::string note_;
  std::string appUrl_;
  int force_ = 0;
  std::shared_ptr<pf::net::HttpClient> client_;
};
