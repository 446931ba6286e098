/*
 * Owns one capture session with a single camera input and a JPEG still output, and rebuilds it
 * from the remembered camera choice. start() registers for platform notices (device connect and
 * disconnect, device orientation, focus-mode changes) and routes them to private handlers through
 * weak references, so a notice arriving after the manager is gone does nothing.
 * captureStillImage() hands the platform's asynchronous result back to the main thread and tags
 * each request with a serial, so only the newest capture reaches the delegate. Camera settings all
 * go through configure(), which locks the current device and sends lock failures to the delegate.
 */
#include "camera/CamCaptureManager.h"

#include <algorithm>

#include "common/FileOperation.h"
#include "platform/core/notification_object.h"
#include "platform/core/run_loop.h"
#include "platform/device/orientation.h"
#include "platform/gfx/image.h"

namespace {

// Runs `task` on the main thread: at once when already there.
void onMainNow(std::function<void()> task) {
  // Running inline when already on the main thread keeps the handler synchronous there; a device
  // disconnected from the main thread reaches the delegate before the call that caused it returns.
  if (pf::isMainThread())
    task();
  else
    pf::onMain(std::move(task));
}

// The device that changed travels in the notice's userInfo under the platform's object key, not as
// the sender.
std::shared_ptr<pf::CaptureDevice> deviceOf(const pf::Notification& n) {
  const pf::Value object = n.userInfo.get(pf::kNotificationObjectKey);
  return object.objectAs<pf::CaptureDevice>();
}

}  // namespace

// The manager must already be owned by a shared_ptr before start() runs, because weak_from_this()
// is empty until then; that is why construction and start() are split and the constructor is
// protected.
std::shared_ptr<CamCaptureManager> CamCaptureManager::init() {
  auto manager = std::shared_ptr<CamCaptureManager>(new CamCaptureManager());
  manager->start();
  return manager;
}

// Each handler holds only a weak reference, so a registered notice never keeps the manager alive,
// and one delivered after destruction finds nothing to lock.
void CamCaptureManager::start() {
  auto& centre = pf::NotificationCenter::shared();
  std::weak_ptr<CamCaptureManager> weak = weak_from_this();
  // The connect and disconnect notices may be posted on another thread; the device is taken out of
  // the notice there, and only the handler call hops to the main thread.
  deviceConnectedObserver_ = centre.addObserver(pf::kCaptureDeviceWasConnectedNotification, [weak](const pf::Notification& n) {
    auto device = deviceOf(n);
    onMainNow([weak, device] {
      if (auto self = weak.lock()) self->deviceConnected(device);
    });
  });
  deviceDisconnectedObserver_ = centre.addObserver(pf::kCaptureDeviceWasDisconnectedNotification, [weak](const pf::Notification& n) {
    auto device = deviceOf(n);
    onMainNow([weak, device] {
      if (auto self = weak.lock()) self->deviceDisconnected(device);
    });
  });
  pf::device::DeviceOrientationSource::shared().beginGeneratingNotifications();
  orientationObserver_ = centre.addObserver(pf::device::kOrientationDidChangeNotification, weak, [weak](const pf::Notification&) {
    if (auto self = weak.lock()) self->deviceOrientationDidChange();
  });
  // Focus-mode notices from any other device are ignored; only the camera behind the current input
  // triggers a report to focus observers.
  focusObserver_ = centre.addObserver(pf::kCaptureDeviceFocusModeDidChangeNotification, weak, [weak](const pf::Notification& n) {
    auto self = weak.lock();
    if (self && self->videoInput_ && n.sender == self->videoInput_->device().get()) self->notifyFocusMode();
  });
  // Starts as 1, the same value that deviceOrientationDidChange() gives portrait, until the first
  // orientation notice arrives.
  orientation_ = 1;
}

// Tokens stay 0 until start() registers them, so only real registrations are removed.
CamCaptureManager::~CamCaptureManager() {
  auto& centre = pf::NotificationCenter::shared();
  for (auto token : {deviceConnectedObserver_, deviceDisconnectedObserver_, orientationObserver_, focusObserver_})
    if (token) centre.removeObserver(token);
  // Pairs with beginGeneratingNotifications() in start().
  pf::device::DeviceOrientationSource::shared().endGeneratingNotifications();
  if (session_) session_->stopRunning();
}

bool CamCaptureManager::setupSession() {
  // The back camera's flash and torch follow the light by themselves; a camera that cannot be
  // locked just keeps its settings.
  if (auto back = backFacingCamera()) {
    if (back->hasFlash() && back->lockForConfiguration()) {
      if (back->isFlashModeSupported(pf::FlashMode::Auto)) back->setFlashMode(pf::FlashMode::Auto);
      back->unlockForConfiguration();
    }
    if (back->hasTorch() && back->lockForConfiguration()) {
      if (back->isTorchModeSupported(pf::TorchMode::Auto)) back->setTorchMode(pf::TorchMode::Auto);
      back->unlockForConfiguration();
    }
  }
  // An absent value counts as front: nothing stored gives the front camera, stored true gives
  // front, stored false gives back.
  const pf::Value stored = FileOperation::getUserDefaultsForKey(kCameraPositionKey);
  const bool front = stored.isNull() || stored.asBool();
  auto camera = front ? frontFacingCamera() : backFacingCamera();
  // A device with one camera shows that one rather than nothing.
  if (!camera) camera = front ? backFacingCamera() : frontFacingCamera();
  // When no camera can be used (for example access denied in the tests), the session ends up with
  // no input and setVideoInput() reports no focus mode to observers.
  auto input = pf::CaptureDeviceInput::create(camera);
  auto output = pf::CaptureStillImageOutput::create();
  output->setOutputSettings(pf::Value::dict({{pf::kVideoCodecKey, pf::Value(pf::kVideoCodecJPEG)}}));
  auto session = pf::CaptureSession::create();
  // This acts on the camera of the session being replaced (nothing the first time).
  setWhiteBalanceMode(2);
  if (session->canAddInput(input)) session->addInput(input);
  if (session->canAddOutput(output)) session->addOutput(output);
  session->setSessionPreset(pf::kCaptureSessionPreset640x480);
  // The new session is fully built before the old one is stopped and replaced.
  if (session_) session_->stopRunning();
  stillImageOutput_ = std::move(output);
  setVideoInput(std::move(input));
  session_ = std::move(session);
  // Returns true even when the session got no input or no output.
  return true;
}

// Every assignment notifies focus observers, even when the input is unchanged or null.
void CamCaptureManager::setVideoInput(std::shared_ptr<pf::CaptureDeviceInput> input) {
  videoInput_ = std::move(input);
  notifyFocusMode();
}

std::optional<int> CamCaptureManager::focusMode() const {
  if (!videoInput_ || !videoInput_->device()) return std::nullopt;
  return static_cast<int>(videoInput_->device()->focusMode());
}

void CamCaptureManager::observeFocusMode(std::weak_ptr<void> owner, std::function<void(std::optional<int>)> observer) {
  focusObservers_.push_back({std::move(owner), std::move(observer)});
}

// A callback runs only while its owner can be locked; the owner stays alive for the length of that
// call.
void CamCaptureManager::notifyFocusMode() {
  const auto mode = focusMode();
  // Iterating over a copy lets a callback register another observer without invalidating the loop;
  // one added that way is first told at the next report.
  auto observers = focusObservers_;
  for (auto& o : observers)
    if (auto alive = o.owner.lock()) o.callback(mode);
  // Entries whose owner has died are dropped only after every live observer has been told.
  std::erase_if(focusObservers_, [](const FocusObserver& o) { return o.owner.expired(); });
}

void CamCaptureManager::captureStillImage() {
  // A capture that brings nothing must not pass the previous picture off as new.
  image_.reset();
  // Each request gets a new serial. If two captures overlap, serial 1's result sees captureSerial_
  // == 2 and is discarded; only serial 2's result sets image_ and calls the delegate.
  const unsigned serial = ++captureSerial_;
  std::shared_ptr<pf::CaptureConnection> videoConnection;
  // Picks the first output connection that has a video input port; with no output or no match,
  // videoConnection stays null.
  if (stillImageOutput_)
    for (auto& connection : stillImageOutput_->connections()) {
      for (auto& port : connection->inputPorts())
        if (port.mediaType == pf::CaptureMediaType::Video) {
          videoConnection = connection;
          break;
        }
      if (videoConnection) break;
    }
  // The stored orientation (1 to 4) is cast straight into the platform's video orientation for
  // this still only.
  if (videoConnection && videoConnection->isVideoOrientationSupported())
    videoConnection->setVideoOrientation(static_cast<pf::VideoOrientation>(orientation_));
  std::weak_ptr<CamCaptureManager> weak = weak_from_this();
  // finish may be called on the capture thread; it always posts to the main thread, even when it
  // is called from the main thread itself.
  auto finish = [weak, serial](std::shared_ptr<const pf::Image> picture) {
    pf::onMain([weak, serial, picture = std::move(picture)] {
      auto self = weak.lock();
      // Only the latest capture speaks; an earlier one still on its way is dropped.
      if (!self || serial != self->captureSerial_) return;
      self->image_ = picture;
      if (auto d = self->delegate()) d->captureManagerStillImageCaptured(*self);
    });
  };
  // Without an output, the capture still ends in one delegate call with no picture. Because that
  // call is posted, image() stays empty right after this method returns.
  if (!stillImageOutput_) {
    finish(nullptr);
    return;
  }
  // The platform's error is ignored; a missing buffer only means no picture, and nothing reaches
  // the delegate's failure handler.
  stillImageOutput_->captureStillImageAsynchronouslyFromConnection(
      videoConnection, [finish](std::shared_ptr<const pf::CaptureSampleBuffer> buffer, std::optional<pf::CaptureError>) {
        std::shared_ptr<const pf::Image> picture;
        if (buffer) picture = pf::Image::decode(pf::CaptureStillImageOutput::jpegStillImageDataRepresentation(*buffer));
        finish(std::move(picture));
      });
}

bool CamCaptureManager::toggleCamera() {
  // A camera in an unspecified position also makes this return false, in the default branch below.
  if (cameraCount() < 2 || !videoInput_ || !session_) return false;
  std::shared_ptr<pf::CaptureDevice> target;
  switch (videoInput_->device()->position()) {
    case pf::CapturePosition::Front:
      // The new choice is stored before its input exists, so a switch that fails below still
      // leaves the stored choice flipped.
      FileOperation::setUserDefaults_forKey(pf::Value(false), kCameraPositionKey);
      target = backFacingCamera();
      break;
    case pf::CapturePosition::Back:
      FileOperation::setUserDefaults_forKey(pf::Value(true), kCameraPositionKey);
      target = frontFacingCamera();
      break;
    default:
      return false;
  }
  pf::CaptureError error;
  auto input = pf::CaptureDeviceInput::create(target, &error);
  // A failure that carries error code 0 returns false without telling the delegate.
  if (!input) {
    if (error.code) fail(error);
    return false;
  }
  // The swap runs inside one configuration, so the session never runs with both cameras or with
  // none. The old input is removed first because the session may refuse a second video input.
  session_->beginConfiguration();
  auto old = videoInput_;
  session_->removeInput(old);
  if (session_->canAddInput(input)) {
    session_->addInput(input);
    setVideoInput(input);
  } else {
    // If the new input is refused, the old one goes back, videoInput_ is unchanged, and the method
    // still returns true.
    session_->addInput(old);
  }
  session_->setSessionPreset(pf::kCaptureSessionPreset640x480);
  session_->commitConfiguration();
  return true;
}

// Counts every video device the platform lists, not just front and back.
unsigned CamCaptureManager::cameraCount() const {
  return static_cast<unsigned>(pf::CaptureDevice::devicesWithMediaType(pf::CaptureMediaType::Video).size());
}

void CamCaptureManager::fail(const pf::CaptureError& error) {
  if (auto d = delegate()) d->captureManager_didFailWithError(*this, error);
}

// Without a current device nothing happens and nothing is reported; the lock is released right
// after `change` runs.
void CamCaptureManager::configure(const std::function<void(pf::CaptureDevice&)>& change) {
  auto device = videoInput_ ? videoInput_->device() : nullptr;
  if (!device) return;
  pf::CaptureError error;
  if (!device->lockForConfiguration(&error)) {
    fail(error);
    return;
  }
  change(*device);
  device->unlockForConfiguration();
}

void CamCaptureManager::autoFocusAtPoint(pf::Point point) {
  auto device = videoInput_ ? videoInput_->device() : nullptr;
  // An unsupported point or mode returns quietly, with no delegate report; only a failed lock
  // inside configure() is reported.
  if (!device || !device->isFocusPointOfInterestSupported() || !device->isFocusModeSupported(pf::FocusMode::AutoFocus)) return;
  configure([point](pf::CaptureDevice& d) {
    d.setFocusPointOfInterest(point);
    d.setFocusMode(pf::FocusMode::AutoFocus);
  });
}

void CamCaptureManager::continuousFocusAtPoint(pf::Point point) {
  auto device = videoInput_ ? videoInput_->device() : nullptr;
  if (!device || !device->isFocusPointOfInterestSupported() ||
      !device->isFocusModeSupported(pf::FocusMode::ContinuousAutoFocus))
    return;
  configure([point](pf::CaptureDevice& d) {
    d.setFocusPointOfInterest(point);
    d.setFocusMode(pf::FocusMode::ContinuousAutoFocus);
  });
}

void CamCaptureManager::exposureAtPoint(pf::Point point) {
  auto device = videoInput_ ? videoInput_->device() : nullptr;
  if (!device || !device->isExposurePointOfInterestSupported() ||
      !device->isExposureModeSupported(pf::ExposureMode::ContinuousAutoExposure))
    return;
  configure([point](pf::CaptureDevice& d) {
    d.setExposurePointOfInterest(point);
    d.setExposureMode(pf::ExposureMode::ContinuousAutoExposure);
  });
}

// True if the camera supports either the locked or the auto white-balance mode.
bool CamCaptureManager::hasWhiteBalance() const {
  auto device = videoInput_ ? videoInput_->device() : nullptr;
  return device && (device->isWhiteBalanceModeSupported(pf::WhiteBalanceMode::Locked) ||
                    device->isWhiteBalanceModeSupported(pf::WhiteBalanceMode::AutoWhiteBalance));
}

int CamCaptureManager::whiteBalanceMode() const {
  auto device = videoInput_ ? videoInput_->device() : nullptr;
  return device ? static_cast<int>(device->whiteBalanceMode()) : 0;
}

void CamCaptureManager::setWhiteBalanceMode(int mode) {
  if (mode == 1) mode = 2;  // a one-time balance drifts; keep following the light
  auto device = videoInput_ ? videoInput_->device() : nullptr;
  const auto m = static_cast<pf::WhiteBalanceMode>(mode);
  // Returning early when the mode is already set avoids a lock, and with it any lock-failure
  // report.
  if (!device || !device->isWhiteBalanceModeSupported(m) || device->whiteBalanceMode() == m) return;
  configure([m](pf::CaptureDevice& d) { d.setWhiteBalanceMode(m); });
}

void CamCaptureManager::toggleFlashMode(int flashMode) {
  auto device = videoInput_ ? videoInput_->device() : nullptr;
  const auto m = static_cast<pf::FlashMode>(flashMode);
  // An unsupported mode, such as any flash mode on a camera without a flash, changes nothing and
  // reports nothing.
  if (!device || !device->isFlashModeSupported(m)) return;
  configure([m](pf::CaptureDevice& d) { d.setFlashMode(m); });
}

void CamCaptureManager::deviceOrientationDidChange() {
  using O = pf::device::DeviceOrientation;
  switch (pf::device::DeviceOrientationSource::shared().orientation()) {
    case O::Portrait: orientation_ = 1; break;
    case O::PortraitUpsideDown: orientation_ = 2; break;
    case O::LandscapeLeft: orientation_ = 3; break;   // the still's landscape right
    case O::LandscapeRight: orientation_ = 4; break;  // the still's landscape left
    default: break;  // face up, face down, unknown: the last upright one stays
  }
}

// Returns the first video device whose position, cast to int, equals `position`, or nullptr when
// there is none.
std::shared_ptr<pf::CaptureDevice> CamCaptureManager::cameraWithPosition(int position) const {
  for (auto& device : pf::CaptureDevice::devicesWithMediaType(pf::CaptureMediaType::Video))
    if (static_cast<int>(device->position()) == position) return device;
  return nullptr;
}

void CamCaptureManager::deviceConnected(const std::shared_ptr<pf::CaptureDevice>& device) {
  std::optional<pf::CaptureMediaType> type;
  // Audio is checked first, so a device with both media types is treated as audio.
  if (device && device->hasMediaType(pf::CaptureMediaType::Audio))
    type = pf::CaptureMediaType::Audio;
  else if (device && device->hasMediaType(pf::CaptureMediaType::Video))
    type = pf::CaptureMediaType::Video;
  if (type && session_) {
    const auto& inputs = session_->inputs();
    // A new input is added only when no session input already carries that media type, so a second
    // camera never joins the session this way.
    const bool has = std::any_of(inputs.begin(), inputs.end(), [&](const auto& in) { return in->device()->hasMediaType(*type); });
    if (!has) {
      auto input = pf::CaptureDeviceInput::create(device);
      if (session_->canAddInput(input)) session_->addInput(input);
    }
  }
  // The delegate is told even when nothing was added or the device was null.
  if (auto d = delegate()) d->captureManagerDeviceConfigurationChanged(*this);
}

void CamCaptureManager::deviceDisconnected(const std::shared_ptr<pf::CaptureDevice>& device) {
  // Any video device leaving drops the current camera input and reports no focus mode; an audio
  // device leaving removes nothing.
  if (device && device->hasMediaType(pf::CaptureMediaType::Video)) {
    if (session_ && videoInput_) session_->removeInput(videoInput_);
    setVideoInput(nullptr);
  }
  if (auto d = delegate()) d->captureManagerDeviceConfigurationChanged(*this);
}
