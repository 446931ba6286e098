/*
 * Acts as the application delegate. Launch runs in named steps through step(), each reported to an
 * optional process-wide observer before it runs: the window, time sync, logging, session settings,
 * folders, emoji, the stored location, the sign-in action and the root screens. delayedInit is
 * scheduled one second later. Becoming active restarts location, checks and polls services, and
 * finishes the start record begun at launch. A location fix updates latitude, longitude and the
 * flags, saves them under kPrinciple, hands them to the picture wall and posts kLocaiton with a
 * success flag.
 */
#include "app/KalimoraAppDelegate.h"

#include "account/DB.h"
#include "account/LoginManage.h"
#include "app/GBCardStackController.h"
#include "app/HomeController.h"
#include "app/KLNavigationController.h"
#include "ShareKit/ShareKitInterface.h"
#include "ShareKit/ShareManager.h"
#include "app/MainControl.h"
#include "app/NaviParentViewController.h"
#include "common/FileOperation.h"
#include "detail/KLEmoji.h"
#include "messages/KLAttrLabelRef.h"
#include "feeds/PictureWallController.h"
#include "messages/KLNotification.h"
#include "messages/KLPrivateCheck.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "net/UTCSync.h"
#include "net/VersionHandler.h"
#include "platform/core/clock.h"
#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"
#include "platform/device/crash_reporter.h"
#include "platform/ui/navigation_controller.h"
#include "stats/LoggerManager.h"
#include "stats/RecordManage.h"

namespace {
// One key for both the start record made at launch and the finish record made on becoming active,
// so the two pair up.
constexpr char kAppStartTime[] = "app_start_time";
constexpr char kPrinciple[] = "kPrinciple";
constexpr char kLocaiton[] = "kLocaiton";

// A function-local static: one observer for the whole process, empty until setStepObserver is
// called.
KalimoraAppDelegate::StepObserver& stepObserver() {
  static KalimoraAppDelegate::StepObserver observer;
  return observer;
}

}  // namespace

void KalimoraAppDelegate::setStepObserver(StepObserver observer) { stepObserver() = std::move(observer); }

void KalimoraAppDelegate::step(const char* name, const std::function<void()>& work) {
  // The observer hears the step's name before the work runs; without an observer only the work
  // runs.
  if (const auto& observer = stepObserver()) observer(name);
  work();
}

std::shared_ptr<KalimoraAppDelegate> KalimoraAppDelegate::create() {
  return std::shared_ptr<KalimoraAppDelegate>(new KalimoraAppDelegate());
}

std::shared_ptr<KalimoraAppDelegate> KalimoraAppDelegate::appDelegate() {
  // Null when the application has no delegate or its delegate is of another type.
  return std::dynamic_pointer_cast<KalimoraAppDelegate>(pf::Application::shared().delegate());
}

KalimoraAppDelegate::~KalimoraAppDelegate() {
  pf::NotificationCenter::shared().removeObserver(weak_from_this());
  // Stopping location clears the manager's delegate, so it cannot call into the object being
  // destroyed.
  stopLocation();
}

bool KalimoraAppDelegate::application_didFinishLaunchingWithOptions(pf::Application& app, const pf::Value& options) {
  step("RecordManage::startRecord", [] { RecordManage::instance()->startRecord_withType(pf::now(), kAppStartTime); });
  step("status bar", [&] { app.setStatusBarHidden(false); });
  step("window", [this] {
    window_ = pf::Window::create();
    window_->setBackgroundColor(pf::Color::white());
    window_->makeKeyAndVisible();
  });
  intCount = 0;
  step("UTCSync::syncTime", [] { UTCSync::instance()->syncTime(); });
  auto logger = LoggerManager::sharedLoggerManager();
  step("LoggerManager::loggerInit", [&] { logger->loggerInit(); });
  auto session = LoginManage::instance();
  // The uuid comes from the logger, so this step must follow loggerInit.
  step("LoginManage::setPelkoSettings", [&] { session->setPelkoSettings(logger->uuid()); });
  step("LoginManage::setSinaWeiboData", [&] { session->setSinaWeiboData(); });
  step("FileOperation::creatFolderForImage", [] { FileOperation::creatFolderForImage(); });
  step("KLEmoji::shared", [] {
    KLEmoji::shared();
    // Rows are measured as the rich-text label lays them out, emoji pictures included.
    KLAttrLabelRef::installAsRowSizer();
  });

  step("stored location", [this] {
    // No fix has come yet in this session; a non-empty stored dictionary still counts as a known
    // location, and shareLocation publishes it.
    finishLocation = false;
    auto stored = FileOperation::getUserDefaultsForKey(kPrinciple);
    if (stored.isDict() && !stored.empty()) {
      locationed = true;
      latitude = static_cast<float>(stored["latitude"].asReal());
      longitude = static_cast<float>(stored["longitude"].asReal());
    } else {
      locationed = false;
    }
    shareLocation();
  });
  // The delegate is looked up when sign-in is needed; if it is missing, or is not this type,
  // loginAction gets a null controller.
  ResponseEnvelope::setSignInAction([] {
    auto app = appDelegate();
    LoginManage::instance()->loginAction(app ? app->mainController() : nullptr);
  });

  // The root is built before pushOptionsAction runs.
  step("refreshRootController", [this] { refreshRootController(); });
  step("pushOptionsAction", [&] { pushOptionsAction(options); });
  step("delayedInit in 1 s", [this] {
    // Held weakly, so the delayed call is skipped if the delegate is gone within the second.
    std::weak_ptr<KalimoraAppDelegate> weak = weak_from_this();
    pf::after(1.0, [weak] {
      if (auto s = weak.lock()) s->delayedInit();
    });
  });
  return true;
}

void KalimoraAppDelegate::delayedInit() {
  crashReportingStarted_ = pf::device::CrashReporter::shared().startWithKey(kCrashReportingKey);
  displayScoreAlert();
  ShareManager::sharedShareManager()->getShareKitByType(ShareKitTypeTencentWeibo);
}

void KalimoraAppDelegate::refreshRootController() {
  // Pending requests are cancelled before the whole screen tree is replaced.
  HTTPConnection::sharedInstance()->cancelAllRequests();
  rootController_ = GBCardStackController::create();
  homeController_ = HomeController::init();
  rootController_->setLeftCard(homeController_);
  mainController_ = MainControl::init();
  rootController_->setMainCard(mainController_);
  // The card stack, with home as its left card and main as its main card, becomes the navigation
  // root. Without a window the controller is built but not installed.
  auto nav = KLNavigationController::initWithRootViewController(rootController_);
  if (window_) window_->setRootViewController(nav);
}

std::shared_ptr<KLNavigationController> KalimoraAppDelegate::navigationController() const {
  // Null without a window, or when the window's root is not a KLNavigationController.
  return window_ ? std::dynamic_pointer_cast<KLNavigationController>(window_->rootViewController()) : nullptr;
}

namespace {

// A pushed screen whose own subsystem has not landed: the bare screen. The card stack hides the
// navigation bar; a pushed screen shows it again, so its back button can be reached.
class PlaceholderScreen : public NaviParentViewController {
 public:
  static std::shared_ptr<PlaceholderScreen> create() {
    return std::shared_ptr<PlaceholderScreen>(new PlaceholderScreen());
  }
  void viewWillAppear(bool animated) override {
    NaviParentViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  }
};

}  // namespace

void KalimoraAppDelegate::pushPlaceholderScreen(const std::string& title) {
  auto nav = navigationController();
  if (!nav) return;
  auto screen = PlaceholderScreen::create();
  // The base title is set directly, since pushViewController reads it for the title label; the
  // second call goes through the screen's own setTitle.
  screen->pf::ViewController::setTitle(title);
  screen->setTitle(title);
  nav->pushViewController(screen, true);
  // The notification is posted after the push is requested.
  pf::NotificationCenter::shared().post(kFirstLaunchDismissGuideView);
}

void KalimoraAppDelegate::applicationWillResignActive(pf::Application& app) {
  app.setApplicationIconBadgeNumber(0);
  KLNotification::sharedInstance()->cancelPollNotification();
}

void KalimoraAppDelegate::applicationDidEnterBackground(pf::Application& app) {
  (void)app;
  // The database is closed whenever the app goes to the background.
  DB::close();
}

void KalimoraAppDelegate::applicationWillEnterForeground(pf::Application& app) {
  (void)app;
  displayScoreAlert();
}

void KalimoraAppDelegate::applicationDidBecomeActive(pf::Application& app) {
  step("badge 0", [&] { app.setApplicationIconBadgeNumber(0); });
  step("startLocation", [this] { startLocation(); });
  step("KLPrivateCheck::checkPrivate", [] { KLPrivateCheck::shared()->checkPrivate(); });
  step("UTCSync::syncTime", [] { UTCSync::instance()->syncTime(); });
  step("KLNotification::pollNotification", [] { KLNotification::sharedInstance()->pollNotification(); });
  step("VersionHandler::requestLatestVersion", [] { VersionHandler::sharedVersionHandler()->requestLatestVersion(); });
  step("LoginManage::appBecomActive", [] { LoginManage::instance()->appBecomActive(); });
  step("RecordManage::finishRecord", [] { RecordManage::instance()->finishRecord_withType(pf::now(), kAppStartTime); });
}

void KalimoraAppDelegate::shareLocation() {
  // The location counts as known when a fix came this session or one was stored. With neither, the
  // flag is false.
  PictureWallController::setAppLocation({finishLocation || locationed, latitude, longitude});
}

void KalimoraAppDelegate::startLocation() {
  // Stopping first ensures one manager at a time; each activation makes a new one, with this
  // object as its delegate.
  stopLocation();
  location_ = pf::device::LocationManager::create();
  location_->setDelegate(std::static_pointer_cast<pf::device::LocationManagerDelegate>(shared_from_this()));
  location_->setDesiredAccuracy(pf::device::kAccuracyBest);
  location_->setDistanceFilter(10.0);
  location_->startUpdatingLocation();
}

void KalimoraAppDelegate::stopLocation() {
  if (!location_) return;
  // The delegate is cleared before stopping, so no update arrives afterwards.
  location_->setDelegate({});
  location_->stopUpdatingLocation();
  location_.reset();
}

void KalimoraAppDelegate::locationManager_didUpdateToLocation_fromLocation(
    pf::device::LocationManager&, const pf::device::Location& now, const std::optional<pf::device::Location>&) {
  // The first update is enough: updates stop, and the fix is stored as floats and saved as doubles
  // for the next launch.
  stopLocation();
  finishLocation = true;
  latitude = static_cast<float>(now.coordinate.latitude);
  longitude = static_cast<float>(now.coordinate.longitude);
  FileOperation::setUserDefaults_forKey(
      pf::Value::dict({{"latitude", static_cast<double>(latitude)}, {"longitude", static_cast<double>(longitude)}}),
      kPrinciple);
  shareLocation();
  pf::NotificationCenter::shared().post(kLocaiton, this, pf::Value::dict({{kNotificationObject, true}}));
}

void KalimoraAppDelegate::locationManager_didFailWithError(pf::device::LocationManager&, const pf::Error&) {
  // On failure the previous coordinates and the locationed flag stay as they were, and
  // shareLocation is not called, so what was published last remains.
  stopLocation();
  finishLocation = false;
  pf::NotificationCenter::shared().post(kLocaiton, this, pf::Value::dict({{kNotificationObject, false}}));
}
