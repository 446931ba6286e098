// Test support for the whole app frame: the app delegate launched on the fixture server (every
// host mapped to it) with the manual clock, a fixed location and device, canned replies for the
// launch's endpoints, and every app singleton forgotten afterwards.
// The test's thread is the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/AppTestFixture.h"
#include "app/KalimoraAppDelegate.h"
#include "feeds/PictureWallController.h"
#include "net/UTCSync.h"
#include "platform/device/device_info.h"
#include "platform/device/location.h"
#include "platform/ui/application.h"
#include "stats/kit/TolvanMobStatLogManager.h"

namespace apptest {

inline constexpr char kSetupReply[] =
    R"({"status":0,"desc":"","servertime":"1700000000","imageurl":"http://img.kalimora.example/",)"
    R"("compress_imageurl":"http://imgcomp.kalimora.example/resize.php?","tagid":"0"})";
inline constexpr char kProfileReply[] =
    R"({"status":0,"uid":"10001","nick_name":"小茉","head":"2001","sex":"0","signature":"你好",)"
    R"("title":"2","role":"1","is_realname":"0","rose_can_be_sent":"5"})";
inline constexpr char kCountReply[] =
    R"({"status":0,"notify_followed":"7","notify_kissed":"1","notify_replyed":"3",)"
    R"("notify_privatemessage":"0","title_level":"2","role":"1","is_realname":"0","notify_rose":"0"})";

class LaunchTest : public AppTest {
 protected:
  LaunchTest() {
    location = std::make_shared<pf::device::FixedLocationProvider>(pf::device::Coordinate{39.9, 116.4});
    pf::device::LocationProvider::install(location);
    server.route("*", "/photos/LOGIC/misc/setup.php", reply(200, kSetupReply));
    server.route("*", "/version/getversion.php", reply(200, R"({"status":0,"version":"1.0"})"));
    server.route("*", "/app.gif", reply(200, "", "image/gif"));
    server.route("*", "/photos/LOGIC/message/get_wall.php", reply(200, R"({"status":0,"data":[]})"));
    // The rank tab's home: one strip, so that showing the tab raises no heads-up.
    server.route("*", "/photos/LOGIC/toplist/get_main2.php",
                 reply(200, R"({"status":"0","banner":{"data":[]},"list":[{"type":"user","name":"榜","data":[{"uid":"1"}]}]})"));
    server.route("*", "/photos/LOGIC/user/get_detail.php", reply(200, kProfileReply));
    server.route("*", "/photos/LOGIC/notification/get_count.php", reply(200, kCountReply));
    server.route("*", "/photos/LOGIC/privatemessage/active.php", reply(200, R"({"status":0})"));
    KalimoraAppDelegate::setStepObserver([this](const std::string& step) { steps.push_back(step); });
  }
  ~LaunchTest() override {
    KalimoraAppDelegate::setStepObserver(nullptr);
    finish();
    pf::Application::resetShared();
    delegate.reset();
    // The app's singletons go in AppTest's end (resetAppSingletons).
  }

  // Launches the app as the platform does: the delegate's launch, then activation.
  // The set-up call runs on its own thread and races the root screen for the first home tab, so
  // the tests start from a known value: the one of an earlier set-up reply.
  std::shared_ptr<KalimoraAppDelegate> launch(const pf::Value& options = pf::Value(), const std::string& tagID = "0") {
    UTCSync::instance()->setTagID(tagID);
    delegate = KalimoraAppDelegate::create();
    auto& app = pf::Application::shared();
    app.setDelegate(delegate);
    app.launch(options);
    settleAll();
    return delegate;
  }

  // Every request of the app answered and handed to the main loop, and the statistics kit's.
  void settleAll() {
    // A set-up reply landing later would overwrite a home tab the test has set since.
    UTCSync::instance()->waitForSyncs(10);
    settle();
    TolvanMobStatLogManager::sharedManager()->waitUntilIdle();
    drain();
  }

  void finish() {
    UTCSync::instance()->waitForSyncs(10);
    HTTPConnection::sharedInstance()->cancelAllRequests();
    settle();
  }

  // The paths the server saw, in order.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.path);
    return out;
  }
  std::size_t countOf(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
  }

  // The order in which the app started its launch and activation work (see
  // KalimoraAppDelegate::setStepObserver); requests from different threads reach the server in
  // any order.
  std::vector<std::string> steps;
  // The launch's steps and then the activation's, as launch() runs them.
  static std::vector<std::string> launchAndActivationSteps() {
    return {"RecordManage::startRecord", "status bar", "window", "UTCSync::syncTime", "LoggerManager::loggerInit",
            "LoginManage::setPelkoSettings", "LoginManage::setSinaWeiboData", "FileOperation::creatFolderForImage",
            "KLEmoji::shared", "stored location", "refreshRootController", "pushOptionsAction", "delayedInit in 1 s",
            // activation
            "badge 0", "startLocation", "KLPrivateCheck::checkPrivate", "UTCSync::syncTime",
            "KLNotification::pollNotification", "VersionHandler::requestLatestVersion", "LoginManage::appBecomActive",
            "RecordManage::finishRecord"};
  }

  std::shared_ptr<pf::device::FixedLocationProvider> location;
  std::shared_ptr<KalimoraAppDelegate> delegate;
};

}  // namespace apptest
