/*
 * Runs a camera screen in two modes. In shooting mode a live capture preview, the flash, timer and
 * camera switches, the shutter and the album button produce a picture. In review mode that picture
 * is shown with a sideways strip of filtered thumbnails and a smoothing switch before it is handed
 * on. The capture manager, the countdown and the album picker report back through the Callbacks
 * listener, which holds the screen only weakly. A still or a picked photo becomes originalImage_,
 * enterReview swaps the toolbars, and generateFilters builds thumbnails on background queues;
 * filtering and smoothing also run off the main thread. Each background result carries the
 * generation_ and displayTap_ values from when it started, so a stale result is dropped;
 * cancelStill returns to shooting, and didFinishedProcessImage hands shownImage_ on according to
 * cameraType_.
 */
#include "camera/CameraViewController.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <numbers>

#include "app/AppImages.h"
#include "camera/CamCaptureManager.h"
#include "camera/CircleDownCounter.h"
#include "camera/ISIrisView.h"
#include "camera/ImageCropper.h"
#include "camera/ImageUploadViewController.h"
#include "camera/PresentingStack.h"
#include "camera/UploadViewController.h"
#include "camera/VoicePlayer.h"
#include "common/FileOperation.h"
#include "imagekit/SXImageProcessingKit.h"
#include "platform/core/notification_center.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/core/app_home.h"
#include "platform/gfx/image.h"
#include "platform/media/capture.h"
#include "platform/media/capture_preview_view.h"
#include "platform/media/image_picker.h"
#include "platform/media/sound_output.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tap_gesture.h"
#include "stats/LoggerManager.h"

namespace {

// Reuse identifier used both for dequeuing and for creating cells in
// tableView_cellForRowAtIndexPath, so recycled strip cells are always FilterTableViewCell.
constexpr const char* kCellIdentifier = "filtersTableViewCellIdentifier";
// Length of one strip row along the strip. The table is turned, so on screen this runs
// horizontally. It is also the cell height and the step of the selection frame: row 3 sits at 3 ×
// 70 = 210.
constexpr double kRowLength = 70;
// Width of the table and its cells, and the side of each square thumbnail and of the selection
// frame.
constexpr double kCellSide = 55;
// Height of the dock and the distance toggleFiltersButtonPressed slides it. The dock starts at 426
// - 84 = 342, so hiding it moves its top to 426, the bottom edge of the clipped review view.
constexpr double kDockTravel = 84;
// How long the text and error heads-ups stay up.
constexpr double kHudSeconds = 1.5;
// Frame that setupSession gives the capture preview, centred in videoPreviewView_. On a 320-wide
// view it fills the width exactly; on a 375-wide view it leaves 27.5-point bands on each side.
constexpr double kPreviewWidth = 320, kPreviewHeight = 426;
// Countdown length that takePhotos passes to CircleDownCounter when the timer is on.
constexpr float kTimerSeconds = 3.0f;

// Process-wide still path set by setStillPath. It is a function-local static, so it is built on
// first use. Empty means nothing was set, and stillPath then falls back to the environment.
std::string& stillSetting() {
  static std::string path;
  return path;
}

// Process-wide callback that each thumbnail job runs on its background queue after filtering and
// before posting to the main thread. It is empty unless setThumbnailHook sets it.
std::function<void()>& thumbnailHook() {
  static std::function<void()> hook;
  return hook;
}

void logEvent(const std::string& event, const std::string& label) {
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label(event, label);
}

// Shows a spinner heads-up that also swallows touches, so no further filter or smoothing tap can
// start while one is pending. Callers drop the returned pointer and rely on Hud::hideAllInView in
// showResult or skinBtnAction to remove it.
std::shared_ptr<pf::Hud> blockingHud(const std::shared_ptr<pf::View>& view, const std::string& text) {
  auto hud = pf::Hud::showInView(view, pf::HudStyle::Spinner, text);
  hud->setBlocksTouches(true);
  return hud;
}

}  // namespace

// Smoothing is slow: quick toggles share one computation of the picture's smoothed form.
struct CameraViewController::SkinJob {
  // Guards the single computation of result, however many background jobs call smoothed at once.
  std::once_flag once;
  std::shared_ptr<pf::Image> source, result;
  // Counter shared with the screen's skinCount_. It rises only when smoothing actually runs, so
  // toggling smoothing on, off and on again for one picture leaves it at 1.
  std::shared_ptr<std::atomic<int>> computations;

  // Computes the smoothed form on the first call only. Concurrent callers wait in call_once until
  // the first finishes, and then all get the same pointer. If smoothing yields null, the source
  // itself is cached instead, so the result is null only when the source is.
  std::shared_ptr<pf::Image> smoothed() {
    std::call_once(once, [this] {
      result = SXImageProcessingKit::BetterSkinImage_ratio(source, 0.5f);
      if (!result) result = source;
      computations->fetch_add(1);
    });
    return result;
  }
};

// The screen's listener for the capture manager, the countdown and the album picker.
struct CameraViewController::Callbacks : CamCaptureManagerDelegate, CircleCounterDelegate, pf::ImagePickerDelegate {
  // Weak, so the capture manager, counter and picker that hold this listener do not keep the
  // screen alive. The screen in turn owns the listener strongly through callbacks_. Each method
  // below locks the screen and, if it still exists, calls the screen's member of the same name.
  std::weak_ptr<CameraViewController> screen;

  void captureManager_didFailWithError(CamCaptureManager&, const pf::CaptureError& error) override {
    if (auto s = screen.lock()) s->captureManager_didFailWithError(error);
  }
  void captureManagerStillImageCaptured(CamCaptureManager&) override {
    if (auto s = screen.lock()) s->captureManagerStillImageCaptured();
  }
  // A device came or went: nothing to do on this screen.
  void captureManagerDeviceConfigurationChanged(CamCaptureManager&) override {}
  void circleCounterFinished() override {
    if (auto s = screen.lock()) s->circleCounterFinished();
  }
  void imagePickerController_didFinishPickingMediaWithInfo(pf::ImagePickerController& picker,
                                                           const pf::PickedMedia& info) override {
    if (auto s = screen.lock()) s->imagePickerController_didFinishPickingMediaWithInfo(picker, info);
  }
  void imagePickerControllerDidCancel(pf::ImagePickerController& picker) override {
    if (auto s = screen.lock()) s->imagePickerControllerDidCancel(picker);
  }
};

// ---- Strip cell

FilterTableViewCell::FilterTableViewCell(const std::string& reuseIdentifier)
    : pf::TableViewCell(pf::TableViewCellStyle::Default, reuseIdentifier) {}

// Builds a cell of kCellSide by kRowLength with rounded, clipped corners, a base view of the same
// size and a square image view on top. The text label is styled but not placed:
// tableView_cellForRowAtIndexPath frames it and adds it inside the image view.
std::shared_ptr<FilterTableViewCell> FilterTableViewCell::create(const std::string& reuseIdentifier) {
  auto cell = std::shared_ptr<FilterTableViewCell>(new FilterTableViewCell(reuseIdentifier));
  cell->setUp();
  cell->setFrame({0, 0, kCellSide, kRowLength});
  cell->setBackgroundColor(pf::Color::clear());
  cell->layer().cornerRadius = 6;
  cell->setClipsToBounds(true);
  cell->baseView = pf::View::create({0, 0, kCellSide, kRowLength});
  cell->baseView->layer().cornerRadius = 6;
  cell->baseView->setClipsToBounds(true);
  cell->contentView()->addSubview(cell->baseView);
  cell->filterImageView = pf::ImageView::create(pf::Rect{0, 0, kCellSide, kCellSide});
  cell->contentView()->addSubview(cell->filterImageView);
  cell->filterTextLabel = pf::Label::create();
  cell->filterTextLabel->setFont(pf::Font::system(11));
  cell->filterTextLabel->setTextColor(pf::Color::white());
  cell->filterTextLabel->setTextAlignment(pf::TextAlignment::Center);
  cell->filterTextLabel->setBackgroundColor(pf::Color::clear());
  return cell;
}

// ---- Creation

CameraViewController::CameraViewController(int type) : cameraType_(type) {
  // Restores the timer choice saved under the key that toggleTimer writes, so the setting carries
  // over between camera screens.
  isTiming_ = FileOperation::getUserDefaultsForKey("cameraTimer").asBool();
}

// Undoes what viewDidLoad and viewDidAppear set up: it hands the capture manager an empty delegate
// and disposes the sound. A zero soundID_ means no sound was created.
CameraViewController::~CameraViewController() {
  pf::NotificationCenter::shared().removeObserver(weak_from_this());
  if (captureManager_) captureManager_->setDelegate({});
  if (soundID_) pf::SystemSound::dispose(soundID_);
}

// Creates the screen under a shared_ptr before anything calls selfCamera, whose shared_from_this
// needs an owner. It then creates the Callbacks listener and points it back at the screen weakly.
// The name and bundle arguments are ignored.
std::shared_ptr<CameraViewController> CameraViewController::initWithNibName_bundle_CameraType(const std::string&,
                                                                                             const std::string&,
                                                                                             int type) {
  auto screen = std::shared_ptr<CameraViewController>(new CameraViewController(type));
  screen->callbacks_ = std::make_shared<Callbacks>();
  screen->callbacks_->screen = screen;
  return screen;
}

// Downcasts the base's shared_from_this, so it works only for screens built through the factory
// above.
std::shared_ptr<CameraViewController> CameraViewController::selfCamera() {
  return std::static_pointer_cast<CameraViewController>(shared_from_this());
}

// Stores the path and gives the loaded image to the capture harness as the scene for both the back
// and front positions. An empty path sets a null scene for both.
void CameraViewController::setStillPath(std::string path) {
  stillSetting() = std::move(path);
  std::shared_ptr<const pf::Image> scene = stillSetting().empty() ? nullptr : pf::Image::load(stillSetting());
  pf::CaptureHarness::setScene(pf::CapturePosition::Back, scene);
  pf::CaptureHarness::setScene(pf::CapturePosition::Front, scene);
}

void CameraViewController::setThumbnailHook(std::function<void()> hook) { thumbnailHook() = std::move(hook); }

// Prefers a path given to setStillPath, then an environment variable; otherwise it returns an
// empty string.
std::string CameraViewController::stillPath() {
  if (!stillSetting().empty()) return stillSetting();
  const char* env = std::getenv("KALIMORA_CAMERA_STILL");
  return env ? env : "";
}

// Labels for the strip rows, matched by index with filterKeys; row 0 is the unfiltered picture.
// Both lists have 11 entries, and tableView_cellForRowAtIndexPath checks each bound separately.
const std::vector<std::string>& CameraViewController::filterNames() {
  static const std::vector<std::string> names = {"原图", "暖阳", "秋色", "复古", "回忆", "湖蓝",
                                                 "流年", "初夏", "时光", "漏光", "黑白"};
  return names;
}

// Key -1 means no filter: generateFilters stores the unfiltered thumbnail under it, and both
// selection paths skip filtering for it. The other keys are passed to SXImageProcessingKit. The
// list's length sets the row count and the number of thumbnails waitForReview waits for.
const std::vector<int>& CameraViewController::filterKeys() {
  static const std::vector<int> keys = {-1, 13, 31, 35, 36, 37, 10, 38, 34, 39, 40};
  return keys;
}

// ---- Views

std::shared_ptr<pf::Button> CameraViewController::toolButton(const std::shared_ptr<pf::View>& bar, const pf::Rect& frame,
                                                              const std::string& picture, const std::string& title,
                                                              void (CameraViewController::*action)()) {
  // Adds a custom button to bar with an optional picture and an optional white bold title. Its tap
  // calls the member action through a weak pointer, so the button does not keep the screen alive.
  auto b = pf::Button::create(pf::ButtonType::Custom, frame);
  if (!picture.empty()) b->setImage(AppImages::named(picture), pf::ControlState::Normal);
  if (!title.empty()) {
    b->setTitle(title, pf::ControlState::Normal);
    b->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
    b->setFont(pf::Font::boldSystem(16));
  }
  std::weak_ptr<CameraViewController> weak = selfCamera();
  b->addTarget(weak, [weak, action] { if (auto s = weak.lock()) ((*s).*action)(); }, pf::ControlEvent::TouchUpInside);
  bar->addSubview(b);
  return b;
}

// Builds the views for both modes once, with the shooting parts shown and the review parts hidden.
// The layout is fixed: a 44-point top bar, then a 426-point preview, then bottom bars filling the
// rest. It calls selfCamera, so it needs a factory-built screen.
void CameraViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto self = selfCamera();
  std::weak_ptr<CameraViewController> weak = self;
  // Sound played when smoothing finishes in skinBtnAction; the destructor disposes it.
  soundID_ = pf::SystemSound::create(pf::AppHome::resources() + "/betterSkin.m4a");
  auto v = view();
  v->setBackgroundColor(pf::Color::black());
  const pf::Rect b = v->bounds();
  // These match kPreviewHeight. barTop = 44 + 426 = 470 is where both bottom toolbars start.
  const double previewHeight = 426, topHeight = 44;
  const double barTop = topHeight + previewHeight;

  // Shooting: switches above the preview, shutter below.
  topToolbar_ = pf::View::create({0, 0, b.width(), topHeight});
  topToolbar_->setBackgroundColor(pf::Color::fromWhite(0.1));
  v->addSubview(topToolbar_);
  // Starts with the flash-off picture. startRunningSessionNeedOpen and updateFlashButtonForCamera
  // enable it only for a device that supports flash.
  flashBtn_ = toolButton(topToolbar_, {10, 2, 40, 40}, "zq_icon_stop light.png", "", &CameraViewController::toggleFlash);
  // Gets no picture here; showTimerPicture sets it below from isTiming_.
  timerBtn_ = toolButton(topToolbar_, {b.width() / 2 - 20, 2, 40, 40}, "", "", &CameraViewController::toggleTimer);
  cameraBtn_ = toolButton(topToolbar_, {b.width() - 50, 2, 40, 40}, "zq_icon_camera_switch.png", "",
                          &CameraViewController::toggleCamera);

  videoPreviewView_ = pf::View::create({0, topHeight, b.width(), previewHeight});
  videoPreviewView_->setBackgroundColor(pf::Color::black());
  videoPreviewView_->setClipsToBounds(true);
  v->addSubview(videoPreviewView_);

  // Reviewing: the picture over the preview, its strip and the smoothing switch.
  displayView_ = pf::View::create(videoPreviewView_->bounds());
  displayView_->setBackgroundColor(pf::Color::black());
  displayView_->setClipsToBounds(true);
  displayView_->setHidden(true);
  videoPreviewView_->addSubview(displayView_);
  displayImageView_ = pf::ImageView::create(displayView_->bounds());
  displayImageView_->setContentMode(pf::ViewContentMode::AspectFit);
  displayImageView_->setUserInteractionEnabled(true);
  displayView_->addSubview(displayImageView_);
  // The iris covers the preview while the camera stands still; the review lies above it.
  shelterView_ = ISIrisView::initWithFrame(videoPreviewView_->bounds());
  videoPreviewView_->addSubview(shelterView_);
  // Without this the iris, added after displayView_, would lie above the review and hide it.
  videoPreviewView_->bringSubviewToFront(displayView_);

  takePicToolbar_ = pf::View::create({0, barTop, b.width(), b.height() - barTop});
  takePicToolbar_->setBackgroundColor(pf::Color::fromWhite(0.1));
  v->addSubview(takePicToolbar_);
  // Vertical centre of the bottom bar. Buttons subtract half their height from it, so the 70-point
  // shutter starts at barMid - 35.
  const double barMid = takePicToolbar_->bounds().height() / 2;
  albumBtn_ = toolButton(takePicToolbar_, {20, barMid - 22, 44, 44}, "zq_icon_camera_album.png", "",
                         &CameraViewController::photoAlbumButtonPressed);
  shutterBtn_ = toolButton(takePicToolbar_, {b.width() / 2 - 35, barMid - 35, 70, 70}, "button_camera_body.png", "",
                           &CameraViewController::takePhotos);
  shutterBtn_->setImage(AppImages::named("buttom_camera_body_click.png"), pf::ControlState::Highlighted);
  closeBtn_ = toolButton(takePicToolbar_, {b.width() - 80, barMid - 22, 64, 44}, "", "取消", &CameraViewController::backAction);

  // Same frame as the shooting bar, so the two bars swap in place; enterReview and cancelStill
  // toggle which one is hidden.
  confirmToolbar_ = pf::View::create(takePicToolbar_->frame());
  confirmToolbar_->setBackgroundColor(pf::Color::fromWhite(0.1));
  confirmToolbar_->setHidden(true);
  v->addSubview(confirmToolbar_);
  retakeBtn_ = toolButton(confirmToolbar_, {16, barMid - 22, 80, 44}, "", "重拍", &CameraViewController::cancelStill);
  useBtn_ = toolButton(confirmToolbar_, {b.width() - 136, barMid - 22, 120, 44}, "", "使用照片",
                       &CameraViewController::didFinishedProcessImage);

  isSkined_ = isFlash_ = isPresentImagePicker_ = false;
  // Needs timerBtn_ from above and isTiming_ from the constructor.
  showTimerPicture();
  isFiltersTableViewVisible_ = true;
  // -1 is the no-filter key from filterKeys.
  selectedFilterID_ = -1;

  // The strip: a table turned a quarter anticlockwise runs from left to right.
  filterDockView_ = pf::View::create({0, previewHeight - kDockTravel, b.width(), kDockTravel});
  filterDockView_->setBackgroundColor(pf::Color::fromWhite(0, 0.4));
  filterDockView_->setUserInteractionEnabled(true);
  filterDockView_->setHidden(true);
  displayView_->addSubview(filterDockView_);
  // The frame is given before the turn: 55 wide and 320 tall, with centre (167.5, 38). Turned a
  // quarter, it becomes a 320 by 55 strip.
  filterTableView_ = pf::TableView::create({140, -122, kCellSide, 320}, pf::TableViewStyle::Plain);
  filterTableView_->setBackgroundColor(pf::Color::clear());
  filterTableView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  filterTableView_->setShowsVerticalScrollIndicator(false);
  filterTableView_->setRowHeight(kRowLength);
  filterTableView_->setTransform(pf::AffineTransform::makeRotation(-std::numbers::pi / 2));
  // The screen itself feeds the strip's rows and handles its selections.
  filterTableView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  filterTableView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(self));
  // Frame drawn over the selected thumbnail. generateFilters adds it over row 0, and
  // tableView_didSelectRowAtIndexPath moves it.
  filterSelectedView_ = pf::ImageView::create(AppImages::named("pic_camera_effect_frame.png"));

  // Sits on the review view. toggleFiltersButtonPressed fades it out and in together with the
  // dock.
  betterSkinBtn_ = toolButton(displayView_, {b.width() - 56, 10, 46, 46}, "zq_icon_meifu_normal.png", "",
                              &CameraViewController::skinBtnAction);

  // Hidden until a focus tap. focusModeChanged hides it again when the focus locks.
  focusBox_ = pf::ImageView::create(AppImages::named("focus＿success.png"));
  focusBox_->setHidden(true);
  videoPreviewView_->addSubview(focusBox_);

  // Focus tap on the preview. gestureRecognizer_shouldReceiveTouch decides which touches it sees.
  auto focusTap = pf::TapGesture::create();
  focusTap->addTarget(weak, [weak](pf::GestureRecognizer& g) { if (auto s = weak.lock()) s->tapToAutoFocus(g); });
  focusTap->setDelegate(std::static_pointer_cast<pf::GestureRecognizerDelegate>(self));
  videoPreviewView_->addGestureRecognizer(focusTap);
  // Tapping the reviewed picture slides the strip away or back.
  auto stripTap = pf::TapGesture::create();
  stripTap->addTarget(weak, [weak](pf::GestureRecognizer&) { if (auto s = weak.lock()) s->toggleFiltersButtonPressed(); });
  displayImageView_->addGestureRecognizer(stripTap);

  // Made now but added to the view only when smoothing has been shown.
  initFantasticAnimationView();

  // Starts and stops capture as the app becomes active or inactive. The observers hold the screen
  // weakly.
  auto& centre = pf::NotificationCenter::shared();
  centre.addObserver(pf::kApplicationDidBecomeActiveNotification, weak,
                     [weak](const pf::Notification&) { if (auto s = weak.lock()) s->didBecomeActive(); });
  centre.addObserver(pf::kApplicationWillResignActiveNotification, weak,
                     [weak](const pf::Notification&) { if (auto s = weak.lock()) s->willResignActive(); });
}

// Builds a view-sized, non-interactive view that plays its frames once over 0.3 s. Frames that
// AppImages cannot find are skipped, so the sequence can be shorter than three.
void CameraViewController::initFantasticAnimationView() {
  fantasticAnimationView_ = pf::ImageView::create(view()->bounds());
  std::vector<std::shared_ptr<const pf::Image>> frames;
  for (int i = 1; i <= 3; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "zq_whitephoto_%d@2x.png", i);
    if (auto picture = AppImages::named(name)) frames.push_back(picture);
  }
  fantasticAnimationView_->setAnimationImages(std::move(frames));
  fantasticAnimationView_->setAnimationDuration(0.3);
  fantasticAnimationView_->setAnimationRepeatCount(1);
  fantasticAnimationView_->setContentMode(pf::ViewContentMode::Center);
  fantasticAnimationView_->setUserInteractionEnabled(false);
}

void CameraViewController::showTimerPicture() {
  timerBtn_->setImage(AppImages::named(isTiming_ ? "zq_icon_time3.png" : "zq_icon_time off.png"), pf::ControlState::Normal);
}

void CameraViewController::showFlashPicture() {
  flashBtn_->setImage(AppImages::named(isFlash_ ? "zq_icon_light.png" : "zq_icon_stop light.png"), pf::ControlState::Normal);
}

// ---- Appearing and the session

void CameraViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  // Hides the navigation bar on every appearance. The default case of didFinishedProcessImage
  // shows it again when pushing the next screen.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

// Refits the iris on every appearance but sets up capture only while isFirstInit_ is true. The
// default hand-on path sets it again, so the next appearance rebuilds the session. The manager
// itself is created once and kept.
void CameraViewController::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  shelterView_->setFrame(videoPreviewView_->bounds());
  if (!isFirstInit_) return;
  if (!captureManager_) {
    captureManager_ = CamCaptureManager::init();
    captureManager_->setDelegate(callbacks_);
    std::weak_ptr<CameraViewController> weak = selfCamera();
    // An empty mode from this observer leads to the forbidden-camera alert in focusModeChanged.
    captureManager_->observeFocusMode(weak, [weak](std::optional<int> mode) {
      if (auto s = weak.lock()) s->focusModeChanged(mode);
    });
  }
  setupSession();
  startRunningSessionNeedOpen(true);
  isFirstInit_ = false;
}

void CameraViewController::viewDidDisappear(bool animated) {
  pf::ViewController::viewDidDisappear(animated);
  // Leaves the iris open while the album picker is up. The picker's cancel and failure paths
  // restart capture with open set to false, so an iris closed here would stay closed.
  stopRunningSessionNeedClose(!isPresentImagePicker_);
}

void CameraViewController::setupSession() {
  // Returns early without a manager or when the manager's setup fails, leaving any earlier preview
  // in place.
  if (!captureManager_ || !captureManager_->setupSession()) return;
  auto preview = pf::CapturePreviewView::create(captureManager_->session());
  videoPreviewView_->setClipsToBounds(true);
  preview->setFrame({0, 0, kPreviewWidth, kPreviewHeight});
  const pf::Rect vb = videoPreviewView_->bounds();
  preview->setCenter({vb.width() / 2, vb.height() / 2});
  preview->setVideoGravity(pf::VideoGravity::ResizeAspectFill);
  // The preview takes no touches of its own: the focus tap is the preview view's.
  preview->setUserInteractionEnabled(false);
  // Removes the previous preview, so repeated setups after isFirstInit_ is reset do not stack
  // previews.
  if (captureVideoPreviewLayer_) captureVideoPreviewLayer_->removeFromSuperview();
  captureVideoPreviewLayer_ = preview;
  // Index 0 keeps the preview below the review, the iris and the focus box.
  videoPreviewView_->insertSubview(preview, 0);
}

void CameraViewController::startRunningSessionNeedOpen(bool open) {
  // Does not start capture while a session is already running or while the review is visible, so
  // becoming active during a review keeps the picture on screen. Passing open as true also opens
  // the iris and unlocks the shooting bar; false leaves both as they are.
  if (!captureManager_ || !captureManager_->session()) return;
  auto session = captureManager_->session();
  if (session->isRunning() || !displayView_->isHidden()) return;
  session->startRunning();
  auto device = session->videoDevice();
  if (device && device->isFlashModeSupported(pf::FlashMode::On)) flashBtn_->setEnabled(true);
  if (open) {
    shelterView_->openIris();
    takePicToolbar_->setUserInteractionEnabled(true);
  }
}

void CameraViewController::stopRunningSessionNeedClose(bool close) {
  if (captureManager_ && captureManager_->session()) captureManager_->session()->stopRunning();
  if (close) shelterView_->closeIris();
}

// Passes false while the picker is up, so the iris is not reopened behind it.
void CameraViewController::didBecomeActive() { startRunningSessionNeedOpen(!isPresentImagePicker_); }

// Removes any countdown view and turns preview taps back on, undoing what takePhotos turned off
// for the timer. It then stops capture, closing the iris unless the picker is up.
void CameraViewController::willResignActive() {
  CircleDownCounter::stopCircleViewFromView(view());
  CircleDownCounter::removeCircleViewFromView(view());
  videoPreviewView_->setUserInteractionEnabled(true);
  stopRunningSessionNeedClose(!isPresentImagePicker_);
}

// ---- Alerts

void CameraViewController::focusModeChanged(std::optional<int> mode) {
  // No mode: no camera to use, forbidden in the privacy settings.
  if (!mode) {
    showForbiddenCameraAlert();
    return;
  }
  // The lock ends a focus started by tapToAutoFocus, so the box it showed is hidden.
  if (*mode == static_cast<int>(pf::FocusMode::Locked)) focusBox_->setHidden(true);
}

void CameraViewController::showForbiddenCameraAlert() {
  if (forbiddenAlert_ && forbiddenAlert_->superview()) return;  // one at a time
  // The screen is the alert's delegate; its single button, index 0, reaches
  // alertView_clickedButtonAtIndex.
  std::weak_ptr<pf::AlertViewDelegate> weak = std::static_pointer_cast<pf::AlertViewDelegate>(selfCamera());
  forbiddenAlert_ = pf::AlertView::create("设置提示", "您在隐私设置中禁用了摄像头", weak, "确 定");
  forbiddenAlert_->show();
}

void CameraViewController::alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) {
  // Only the first button of the forbidden-camera alert closes the camera; any other alert sent
  // here is ignored.
  if (&alert == forbiddenAlert_.get() && index == 0) backAction();
}

void CameraViewController::captureManager_didFailWithError(const pf::CaptureError& error) {
  // Shown on a later turn of the main loop, whatever the loop is busy with.
  const std::string title = error.localizedDescription, message = error.localizedFailureReason;
  pf::onMain([title, message] { pf::AlertView::create(title, message, {}, "OK")->show(); });
}

// ---- Switches

void CameraViewController::toggleFlash() {
  // Flips the flag and the picture even without a manager. The mode is passed to the manager as
  // the FlashMode's int value.
  isFlash_ = !isFlash_;
  showFlashPicture();
  if (captureManager_)
    captureManager_->toggleFlashMode(static_cast<int>(isFlash_ ? pf::FlashMode::On : pf::FlashMode::Off));
}

void CameraViewController::toggleCamera() {
  // Logged even when no manager exists.
  logEvent("Action_FrontBackCam", "");
  if (!captureManager_) return;
  captureManager_->toggleCamera();
  // Recentres continuous focus on the newly chosen camera, then refreshes the flash button,
  // because that camera may lack a flash.
  captureManager_->continuousFocusAtPoint({0.5, 0.5});
  updateFlashButtonForCamera();
}

void CameraViewController::updateFlashButtonForCamera() {
  auto input = captureManager_ ? captureManager_->videoInput() : nullptr;
  auto device = input ? input->device() : nullptr;
  // Enables flash only for a flash-capable device that is not the front one. Otherwise the button
  // is disabled and shows the off picture, while isFlash_ keeps its value.
  if (device && device->isFlashModeSupported(pf::FlashMode::On)) {
    flashBtn_->setEnabled(device->position() != pf::CapturePosition::Front);
    showFlashPicture();
  } else {
    flashBtn_->setEnabled(false);
    flashBtn_->setImage(AppImages::named("zq_icon_stop light.png"), pf::ControlState::Normal);
  }
}

void CameraViewController::toggleTimer() {
  logEvent("Action_OnOffCamTimer", "");
  // Saved under the key the constructor reads back.
  isTiming_ = !isTiming_;
  FileOperation::setUserDefaults_forKey(pf::Value(isTiming_), "cameraTimer");
  showTimerPicture();
  // Only switching the timer on shows a heads-up.
  if (isTiming_) pf::Hud::flash(view(), "倒计时已开启", kHudSeconds, pf::HudStyle::Text);
}

// ---- Focus

void CameraViewController::tapToAutoFocus(pf::GestureRecognizer& tap) {
  // Ignores the tap without a device that supports a focus point. Otherwise it converts the tap to
  // a point of interest, focuses there once and pulses the box centred on the tap.
  auto input = captureManager_ ? captureManager_->videoInput() : nullptr;
  if (!input || !input->device() || !input->device()->isFocusPointOfInterestSupported()) return;
  const pf::Point at = tap.locationInView(videoPreviewView_.get());
  captureManager_->autoFocusAtPoint(convertToPointOfInterestFromViewCoordinates(at));
  focusBox_->setCenter(at);
  focusAnimation();
}

// Uses the same guard as tapToAutoFocus, then sets continuous focus at the centre (0.5, 0.5).
void CameraViewController::tapToContinouslyAutoFocus() {
  auto input = captureManager_ ? captureManager_->videoInput() : nullptr;
  if (!input || !input->device() || !input->device()->isFocusPointOfInterestSupported()) return;
  captureManager_->continuousFocusAtPoint({0.5, 0.5});
}

// Removes a running pulse first, so repeated taps restart it. The pulse fades opacity from 1 to 0
// over 0.3 s and back again, once.
void CameraViewController::focusAnimation() {
  pf::Animation::removeLayerAnimations(focusBox_.get(), "animateOpacity");
  focusBox_->setHidden(false);
  auto pulse = pf::LayerAnimation::basic("opacity", 1.0, 0.0, 0.3);
  pulse.repeatCount = 1;
  pulse.autoreverses = true;
  pf::Animation::addAnimation(focusBox_, pulse, "animateOpacity");
}

// Any value other than 0, 1 or 2 gives an empty string.
std::string CameraViewController::stringForFocusMode(int focusMode) {
  switch (focusMode) {
    case 0: return "locked";
    case 1: return "auto";
    case 2: return "continuous";
    default: return "";
  }
}

// Maps a point in videoPreviewView_ to the capture device's point of interest. That point is given
// as ratios in the sensor's landscape frame, so the view's y becomes the first coordinate and x,
// reversed, the second. It returns the centre (0.5, 0.5) when no clean aperture is found or the
// point falls in a ResizeAspect band.
pf::Point CameraViewController::convertToPointOfInterestFromViewCoordinates(pf::Point viewCoordinates) const {
  pf::Point poi{0.5, 0.5};
  const pf::Size frame = videoPreviewView_->frame().size;
  const double w = frame.width, h = frame.height;
  double x = viewCoordinates.x;
  const double y = viewCoordinates.y;
  // Without a preview, ResizeAspectFill is assumed, the gravity setupSession sets.
  const auto gravity = captureVideoPreviewLayer_ ? captureVideoPreviewLayer_->videoGravity() : pf::VideoGravity::ResizeAspectFill;
  // A mirrored preview flips x before any mapping.
  if (captureVideoPreviewLayer_ && captureVideoPreviewLayer_->isMirrored()) x = w - x;
  // A stretched preview maps directly: a tap at (80, 213) in a 320 by 426 view gives (213/426, 1 -
  // 80/320) = (0.5, 0.75).
  if (gravity == pf::VideoGravity::Resize) return {y / h, 1 - x / w};

  // The sensor's picture lies landscape: its aperture's width runs along the view's height.
  pf::Size aperture;
  if (auto input = captureManager_ ? captureManager_->videoInput() : nullptr)
    for (const auto& port : input->ports())
      if (port.mediaType == pf::CaptureMediaType::Video) {
        aperture = port.cleanAperture;
        break;
      }
  // With no video port or an empty aperture, the centre is returned.
  if (aperture.width <= 0 || aperture.height <= 0) return poi;
  const double aw = aperture.width, ah = aperture.height;
  // With a 1920 by 1080 aperture, ar = 1080/1920 = 0.5625; a 320 by 426 view gives vr ≈ 0.751.
  const double ar = ah / aw, vr = w / h;
  // ResizeAspect leaves bands where the picture does not reach; a tap inside a band keeps the
  // centre.
  if (gravity == pf::VideoGravity::ResizeAspect) {
    if (vr > ar) {
      const double x2 = h * ar, bar = (w - x2) / 2;
      if (x >= bar && x <= bar + x2) poi = {y / h, 1 - (x - bar) / x2};
    } else {
      const double y2 = w / ar, bar = (h - y2) / 2;
      if (y >= bar && y <= bar + y2) poi = {(y - bar) / y2, 1 - x / w};
    }
  } else if (gravity == pf::VideoGravity::ResizeAspectFill) {
    // Aspect fill crops the overflow. With the numbers above, vr > ar, so y2 = 1920 × 320/1080 ≈
    // 568.9, about 71.4 points of which lie above the view. A tap at (160, 213) gives ((213 +
    // 71.4)/568.9, (320 - 160)/320) = (0.5, 0.5).
    if (vr > ar) {
      const double y2 = aw * (w / ah);
      poi = {(y + (y2 - h) / 2) / y2, (w - x) / w};
    } else {
      // Here the view is wider than the picture, so the overflow and its half-offset are along x
      // instead.
      const double x2 = ah * (h / aw);
      poi = {y / h, 1 - (x + (x2 - w) / 2) / x2};
    }
  }
  return poi;
}

// Rejects touches on buttons and on any view inside the visible review, so those keep their own
// taps. The focus tap then accepts only points inside the capture preview's frame, or inside the
// whole preview view when there is no preview.
bool CameraViewController::gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer&, const pf::Touch& touch) {
  auto hit = touch.view.lock();
  if (hit && std::dynamic_pointer_cast<pf::Button>(hit) && videoPreviewView_->superview()) return false;
  // The review lies over the preview: its strip and picture keep their own taps.
  if (hit && isReviewing() && hit->isDescendantOf(displayView_.get())) return false;
  const pf::Point at = touch.locationInView(videoPreviewView_.get());
  const pf::Rect area = captureVideoPreviewLayer_ ? captureVideoPreviewLayer_->frame()
                                                  : pf::Rect{0, 0, videoPreviewView_->bounds().width(),
                                                             videoPreviewView_->bounds().height()};
  return area.contains(at);
}

// ---- Shutter

void CameraViewController::takePhotos() {
  // Locks the shooting bar so a second shutter tap cannot start another capture.
  // captureManagerStillImageCaptured unlocks it only when no picture comes back.
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  takePicToolbar_->setUserInteractionEnabled(false);
  if (!isTiming_) {
    captureStillImage();
    return;
  }
  // Stops any earlier countdown before showing a new one. Preview taps stay off until
  // generateFilters, a failed capture or willResignActive turns them back on.
  CircleDownCounter::stopCircleViewFromView(view());
  videoPreviewView_->setUserInteractionEnabled(false);
  CircleDownCounter::showCircleDownWithSeconds_onView_withSize_andType_withDelegate(kTimerSeconds, view(), {200, 200}, 2,
                                                                                    callbacks_);
}

// The countdown's end takes the picture, just as an untimed shutter tap does.
void CameraViewController::circleCounterFinished() { captureStillImage(); }

void CameraViewController::captureStillImage() {
  // A white view over the preview fades out over 0.4 s and then removes itself. The animation
  // holds it strongly, but the completion holds it only weakly.
  auto flash = pf::View::create(videoPreviewView_->bounds());
  flash->setBackgroundColor(pf::Color::white());
  videoPreviewView_->addSubview(flash);
  if (captureManager_) captureManager_->captureStillImage();
  std::weak_ptr<pf::View> weakFlash = flash;
  pf::Animation::animate(0.4, 0, 0, [flash] { flash->setAlpha(0); },
                         [weakFlash](bool) { if (auto f = weakFlash.lock()) f->removeFromSuperview(); });
}

void CameraViewController::captureManagerStillImageCaptured() {
  // Reads the picture the manager keeps after a capture; without a manager there is none.
  auto still = captureManager_ ? captureManager_->image() : nullptr;
  if (!still) {
    // No picture: still shooting, and the shutter works again.
    takePicToolbar_->setUserInteractionEnabled(true);
    videoPreviewView_->setUserInteractionEnabled(true);
    return;
  }
  auto picture = still->withOrientation(still->orientation());
  auto input = captureManager_->videoInput();
  // The front camera's preview is mirrored: so is its picture.
  if (input && input->device() && input->device()->position() == pf::CapturePosition::Front)
    picture = still->withOrientation(pf::Orientation::LeftMirrored);
  // Album pictures are scaled to width 480 instead; this path passes 0.
  originalImage_ = SXImageProcessingKit::imageWithImage_scaledToWidth(picture, 0);
  // generateFilters must come after originalImage_ is set, since it reads the picture's size.
  enterReview();
  isImageFromGallery_ = false;
  generateFilters();
}

// Swaps the shooting bars for the confirm bar, shows the review and recentres the picture view in
// it.
void CameraViewController::enterReview() {
  takePicToolbar_->setHidden(true);
  topToolbar_->setHidden(true);
  confirmToolbar_->setHidden(false);
  displayView_->setHidden(false);
  const pf::Rect db = displayView_->bounds();
  displayImageView_->setCenter({db.width() / 2, db.height() / 2});
}

// ---- Album

void CameraViewController::photoAlbumButtonPressed() {
  // Set before presenting, so viewDidDisappear and didBecomeActive leave the iris open while the
  // picker is up.
  isPresentImagePicker_ = true;
  auto picker = pf::ImagePickerController::create();
  picker->setSourceType(pf::ImagePickerSourceType::PhotoLibrary);
  picker->setDelegate(callbacks_);
  // Presents from the navigation controller when there is one, otherwise from the screen itself.
  std::shared_ptr<pf::ViewController> presenter = navigationController();
  if (!presenter) presenter = selfCamera();
  presenter->presentViewController(picker, true);
}

void CameraViewController::imagePickerController_didFinishPickingMediaWithInfo(pf::ImagePickerController& picker,
                                                                               const pf::PickedMedia& info) {
  isPresentImagePicker_ = false;
  // The dimming spinner is hidden by generateFilters, or by the failure branch below.
  auto hud = pf::Hud::showInView(view(), pf::HudStyle::Spinner, "加载中");
  hud->setDimsBackground(true);
  picker.dismissViewControllerAnimated(true);
  // Without a picture, the user gets an error and capture restarts with the iris left as it was.
  if (!info.originalImage) {
    pf::Hud::hideAllInView(view(), false);
    pf::Hud::flash(view(), "照片格式不对，请重新选择", kHudSeconds, pf::HudStyle::Error);
    startRunningSessionNeedOpen(false);
    return;
  }
  // Cast to non-const for the scaler, and scaled to width 480.
  originalImage_ = SXImageProcessingKit::imageWithImage_scaledToWidth(
      std::const_pointer_cast<pf::Image>(info.originalImage), 480);
  isImageFromGallery_ = true;
  enterReview();
  generateFilters();
}

void CameraViewController::imagePickerControllerDidCancel(pf::ImagePickerController& picker) {
  // Restarts capture without reopening the iris, which viewDidDisappear left open.
  startRunningSessionNeedOpen(false);
  picker.dismissViewControllerAnimated(true);
  isPresentImagePicker_ = false;
}

// ---- Review

void CameraViewController::generateFilters() {
  // Starts the review of a new picture: capture stops with the iris closed, and generation_ rises
  // so earlier thumbnail, filter and smoothing results are dropped. The smoothing caches are
  // cleared, and the unfiltered picture is shown.
  stopRunningSessionNeedClose(true);
  // Turns preview taps back on after the countdown lock in takePhotos.
  videoPreviewView_->setUserInteractionEnabled(true);
  const unsigned generation = ++generation_;
  skinJob_.reset();
  skinedImage_.reset();
  shownImage_ = originalImage_;
  displayImageView_->setImage(originalImage_);

  const pf::Size size = originalImage_->size();
  // Landscape thumbnails keep a 110 height: 1920 by 1080 gives ceil(1.778 × 110) = 196 wide.
  // Portrait and square ones are 110 wide.
  const double width = size.width > size.height ? std::ceil(size.width / size.height * 110) : 110;
  filterImage_ = SXImageProcessingKit::imageWithImage_scaledToWidth(originalImage_, static_cast<float>(width));
  filterCellsDict_.clear();
  // Row 0's key gets the unfiltered thumbnail at once; the others arrive asynchronously. The map
  // therefore reaches the key count only when every job is done, which is what waitForReview waits
  // for.
  filterCellsDict_[-1] = filterImage_;

  std::weak_ptr<CameraViewController> weak = selfCamera();
  const auto& keys = filterKeys();
  // Row 0 is skipped here; each other filter gets its own background job.
  for (std::size_t row = 1; row < keys.size(); ++row) {
    const int key = keys[row];
    // Each job keeps its own pointer, so a later generateFilters that replaces filterImage_ does
    // not change the base of jobs already running.
    auto base = filterImage_;
    pf::dispatchGlobal([weak, base, key, row, generation] {
      auto result = SXImageProcessingKit::filterImage_filterType(base, key);
      if (const auto& hook = thumbnailHook()) hook();
      // The background thread waits for this main-thread step, so capturing result by reference is
      // valid.
      pf::onMainSync([&] {
        auto s = weak.lock();
        // A thumbnail of an earlier picture is dropped.
        if (!s || !result || s->generation_ != generation) return;
        s->filterCellsDict_[key] = result;
        // Updates the cell if it is loaded; other rows pick up the thumbnail from filterCellsDict_
        // in tableView_cellForRowAtIndexPath.
        if (auto cell = std::dynamic_pointer_cast<FilterTableViewCell>(
                s->filterTableView_->cellForRowAtIndexPath({0, static_cast<int>(row)})))
          cell->filterImageView->setImage(result);
      });
    });
  }

  filterDockView_->setHidden(false);
  // Added again for each review, because cancelStill removes the table.
  filterDockView_->addSubview(filterTableView_);
  filterTableView_->reloadData();
  filterTableView_->layoutIfNeeded();
  const auto selected = filterTableView_->indexPathForSelectedRow();
  // Scrolls to the previous selection, or to row 0 when there is none.
  filterTableView_->scrollToRowAtIndexPath(selected.value_or(pf::IndexPath{0, 0}), pf::TableViewScrollPosition::Bottom,
                                           false);
  // The selection frame starts over row 0.
  filterSelectedView_->setFrame({0, 0, kCellSide, kCellSide});
  filterTableView_->addSubview(filterSelectedView_);
  // Dismisses the album's loading spinner, if there is one.
  pf::Hud::hideAllInView(view(), true);
}

int CameraViewController::tableView_numberOfRowsInSection(pf::TableView&, int) {
  return static_cast<int>(filterKeys().size());
}

std::optional<double> CameraViewController::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) {
  return kRowLength;
}

// Builds the turned thumbnail, its overlay and the label only when dequeuing gives no cell; reused
// cells keep them and only get new text and a thumbnail. A thumbnail not yet computed shows as
// empty until its job fills the cell.
std::shared_ptr<pf::TableViewCell> CameraViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                         pf::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<FilterTableViewCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = FilterTableViewCell::create(kCellIdentifier);
    cell->setSelectionStyle(pf::TableViewCellSelectionStyle::None);
    auto imageView = cell->filterImageView;
    imageView->setContentMode(pf::ViewContentMode::AspectFill);
    imageView->layer().cornerRadius = 6;
    imageView->setClipsToBounds(true);
    // Turned back a quarter so that the picture reads upright in the turned strip.
    imageView->setTransform(pf::AffineTransform::makeRotation(std::numbers::pi / 2));
    // Centre of the 55 by 70 cell, (27.5, 35).
    imageView->setCenter({kCellSide / 2, kRowLength / 2});
    // Placed in the image view's coordinates, so the label turns with the picture.
    cell->filterTextLabel->setFrame({0, 40, kCellSide, 15});
    auto cover = pf::ImageView::create(pf::Rect{0, 0, kCellSide, kCellSide});
    cover->setImage(AppImages::named("pic_camera_effect.png"));
    imageView->addSubview(cover);
    imageView->addSubview(cell->filterTextLabel);
  }
  const std::size_t row = static_cast<std::size_t>(ip.row);
  if (row < filterNames().size()) cell->filterTextLabel->setText(filterNames()[row]);
  const auto found = row < filterKeys().size() ? filterCellsDict_.find(filterKeys()[row]) : filterCellsDict_.end();
  cell->filterImageView->setImage(found != filterCellsDict_.end() ? found->second : nullptr);
  return cell;
}

// Ignores rows past the keys and taps before there is a picture. Otherwise it blocks touches,
// moves the frame, and filters on a background queue, starting from the smoothed picture when
// smoothing is on.
void CameraViewController::tableView_didSelectRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  const std::size_t row = static_cast<std::size_t>(ip.row);
  if (row >= filterKeys().size() || !originalImage_) return;
  logEvent("Action_Filter", std::to_string(ip.row));
  blockingHud(view(), "");
  selectedFilterID_ = filterKeys()[row];
  // Row 3 puts the frame at y = 210 in the table's own coordinates.
  filterSelectedView_->setFrame({0, kRowLength * ip.row, kCellSide, kCellSide});

  // Raising displayTap_ marks this as the newest request. generation_ is only read, so a new
  // picture still voids this result.
  const unsigned generation = generation_, tap = ++displayTap_;
  const int filter = selectedFilterID_;
  auto original = originalImage_;
  // Reuses the shared SkinJob, so any smoothing already done for this picture is not repeated. A
  // null job means the unsmoothed original is used.
  auto job = isSkined_ ? skinJob_ : nullptr;
  std::weak_ptr<CameraViewController> weak = selfCamera();
  pf::dispatchGlobal([weak, generation, tap, filter, original, job] {
    auto base = job ? job->smoothed() : original;
    auto result = filter == -1 ? base : SXImageProcessingKit::filterImage_filterType(base, filter);
    // A failed filter falls back to the unfiltered base.
    if (!result) result = base;
    pf::onMain([weak, generation, tap, result] {
      if (auto s = weak.lock()) s->showResult(generation, tap, result);
    });
  });
}

// Shows a finished filter result on the main thread.
void CameraViewController::showResult(unsigned generation, unsigned tap, std::shared_ptr<pf::Image> result) {
  // The result of an earlier tap (or picture) is dropped; the newest one dismisses the heads-up.
  if (generation != generation_ || tap != displayTap_) return;
  pf::Hud::hideAllInView(view(), true);
  shownImage_ = result;
  displayImageView_->setImage(result);
}

// Flips smoothing, blocks touches, and applies the selected filter over the smoothed or the
// original picture on a background queue. The smoothed form is computed through the shared job
// even when smoothing is turned off, so it is cached for later toggles.
void CameraViewController::skinBtnAction() {
  if (!originalImage_) return;
  isSkined_ = !isSkined_;
  betterSkinBtn_->setImage(AppImages::named(isSkined_ ? "zq_icon_meifu_click.png" : "zq_icon_meifu_normal.png"),
                           pf::ControlState::Normal);
  if (isSkined_) {
    logEvent("Action_BetterSkin", "");
    blockingHud(view(), "正在美肤");
  } else {
    blockingHud(view(), "");
  }
  // Made lazily, once per picture; generateFilters and cancelStill drop it so the next picture
  // gets a new one.
  if (!skinJob_) {
    skinJob_ = std::make_shared<SkinJob>();
    skinJob_->source = originalImage_;
    skinJob_->computations = skinCount_;
  }
  const unsigned generation = generation_, tap = ++displayTap_;
  const bool skined = isSkined_;
  const int filter = selectedFilterID_;
  auto original = originalImage_;
  auto job = skinJob_;
  std::weak_ptr<CameraViewController> weak = selfCamera();
  pf::dispatchGlobal([weak, generation, tap, skined, filter, original, job] {
    auto smoothed = job->smoothed();
    auto base = skined ? smoothed : original;
    auto result = filter == -1 ? base : SXImageProcessingKit::filterImage_filterType(base, filter);
    if (!result) result = base;
    pf::onMainSync([&] {
      auto s = weak.lock();
      // A result for an earlier picture is dropped entirely.
      if (!s || generation != s->generation_) return;
      // Records the smoothed form for this picture even when a newer tap has superseded this one.
      if (!s->skinedImage_) s->skinedImage_ = smoothed;
      // A newer tap owns the spinner and the picture, so this one stops here.
      if (tap != s->displayTap_) return;
      pf::Hud::hideAllInView(s->view(), true);
      s->shownImage_ = result;
      // Turning smoothing off swaps the picture with a reveal from the right.
      if (!skined) {
        pf::Animation::transition(s->displayImageView_, 0.25, pf::TransitionType::Reveal, pf::TransitionSubtype::FromRight,
                                  0, [&] { s->displayImageView_->setImage(result); }, nullptr);
        return;
      }
      // Turning it on fades a 0.7 white veil over 1 s while the picture swaps. When the fade ends,
      // the sound plays and the frame animation runs once.
      auto veil = pf::View::create(s->displayImageView_->bounds());
      veil->setBackgroundColor(pf::Color::white());
      veil->setAlpha(0.7);
      s->displayImageView_->addSubview(veil);
      s->view()->addSubview(s->fantasticAnimationView_);
      std::weak_ptr<pf::View> weakVeil = veil;
      pf::Animation::transition(
          veil, 1.0, pf::TransitionType::None, pf::TransitionSubtype::None, 0,
          [&] {
            veil->setAlpha(0);
            s->displayImageView_->setImage(result);
          },
          [weak, weakVeil](bool) {
            if (auto v = weakVeil.lock()) v->removeFromSuperview();
            auto screen = weak.lock();
            if (!screen) return;
            if (screen->soundID_) pf::SystemSound::play(screen->soundID_);
            screen->fantasticAnimationView_->startAnimating();
          });
    });
  });
}

// Hiding slides the dock down by 84 over 0.5 s and fades out the smoothing button; showing slides
// it back up over 1 s. Each move is relative to the dock's current frame.
void CameraViewController::toggleFiltersButtonPressed() {
  if (isFiltersTableViewVisible_) {
    isFiltersTableViewVisible_ = false;
    auto dock = filterDockView_;
    auto skin = betterSkinBtn_;
    pf::Animation::animate(0.5, 0, 0, [dock, skin] {
      pf::Rect f = dock->frame();
      dock->setFrame({f.x(), f.y() + kDockTravel, f.width(), f.height()});
      skin->setAlpha(0);
    }, nullptr);
  } else {
    isFiltersTableViewVisible_ = true;
    auto dock = filterDockView_;
    auto skin = betterSkinBtn_;
    pf::Animation::animate(1.0, 0, 0, [dock, skin] {
      pf::Rect f = dock->frame();
      dock->setFrame({f.x(), f.y() - kDockTravel, f.width(), f.height()});
      skin->setAlpha(1);
    }, nullptr);
  }
}

// Returns to shooting: removes the strip table, hides the review and restores the shooting bars
// and shutter. It forgets the thumbnails, the selection and smoothing, and raises generation_ so
// pending background results are dropped.
void CameraViewController::cancelStill() {
  filterTableView_->removeFromSuperview();
  videoPreviewView_->layoutIfNeeded();
  displayView_->setHidden(true);
  confirmToolbar_->setHidden(true);
  takePicToolbar_->setHidden(false);
  topToolbar_->setHidden(false);
  takePicToolbar_->setUserInteractionEnabled(true);
  filterTableView_->scrollToRowAtIndexPath({0, 0}, pf::TableViewScrollPosition::Top, false);
  filterCellsDict_.clear();
  selectedFilterID_ = -1;
  ++generation_;
  skinJob_.reset();
  skinedImage_.reset();
  isSkined_ = false;
  betterSkinBtn_->setImage(AppImages::named("zq_icon_meifu_normal.png"), pf::ControlState::Normal);
  // While isFirstInit_ is set (by the default hand-on path), capture starts without reopening the
  // iris, and viewDidAppear redoes the full setup.
  startRunningSessionNeedOpen(!isFirstInit_);
}

// ---- Handing the picture on

void CameraViewController::didFinishedProcessImage() {
  // The last filter or smoothing result shown, or the unfiltered picture.
  auto picture = shownImage_;
  if (!picture || !isReviewing()) return;
  auto nav = navigationController();
  switch (cameraType_) {
    // Passes the picture to sendUploadImageToNearest, then closes the camera.
    case CameraTypeReturn:
      sendUploadImageToNearest(selfCamera(), picture);
      backAction();
      return;
    case CameraTypeConfirm:
      if (nav) nav->pushViewController(ImageUploadViewController::initWithImage(picture), true);
      return;
    // The review is left as it is, so going back from the cropper shows the same picture.
    case CameraTypeAvatar:
      if (nav) nav->pushViewController(ImageCropper::initWithNibName_bundle_Image("ImageCropper", "", picture), true);
      return;
    // Pushes the posting screen and shows the navigation bar that viewWillAppear hid. It then sets
    // isFirstInit_ and calls cancelStill, so coming back finds shooting mode with the session
    // rebuilt in viewDidAppear.
    default: {
      auto post = UploadViewController::initWithNibName_bundle_image_isFromGallery("UploadViewController", "", picture,
                                                                                 isImageFromGallery_);
      if (nav) {
        nav->pushViewController(post, true);
        nav->setNavigationBarHidden(false, false);
      }
      isFirstInit_ = true;
      cancelStill();
      return;
    }
  }
}

// Used by the close button and by the forbidden-camera alert to close the camera.
void CameraViewController::backAction() { dismissCameraOf(selfCamera()); }
