/*
 * Simulates camera capture without hardware: a process-wide harness state holds the device list,
 * the access and failure switches, and a scene for each position. Devices accept settings only
 * while locked for configuration and model what each camera supports; an input wraps one device in
 * one port; a session copies its inputs' video ports into the connection of each still output it
 * holds. A still capture decides success or failure on the calling thread, then frames the scene
 * like a sensor, encodes it as a JPEG with an EXIF turn on a single-threaded queue and hands it to
 * the handler there. CaptureHarness lets tests and the demo swap cameras, connect or disconnect
 * devices and reset everything.
 */
#include "platform/media/capture.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/notification_center.h"
#include "platform/core/notification_object.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"

namespace pf {

namespace {

// serial only grows, even across reset, so device ids never repeat; made records that the three
// default devices exist.
struct HarnessState {
  std::vector<std::shared_ptr<CaptureDevice>> devices;
  bool denied = false;
  bool stillsFail = false;
  std::shared_ptr<const Image> scenes[3];
  unsigned serial = 0;
  bool made = false;
};

HarnessState& state() {
  static HarnessState s;
  return s;
}

std::shared_ptr<CaptureDevice> makeDevice(CaptureMediaType type, CapturePosition position) {
  auto& s = state();
  // Ids are "pf.capture." followed by the serial, e.g. pf.capture.1 for the first device made.
  const std::string id = "pf.capture." + std::to_string(++s.serial);
  std::string name = type == CaptureMediaType::Audio ? "Microphone"
                     : position == CapturePosition::Front ? "Front Camera"
                                                          : "Back Camera";
  return std::make_shared<CaptureDevice>(type, position, id, std::move(name));
}

// Built once until reset clears made; the back camera comes first, so it is the default video
// device, then the front camera and the microphone.
void ensureDevices() {
  auto& s = state();
  if (s.made) return;
  s.made = true;
  s.devices = {makeDevice(CaptureMediaType::Video, CapturePosition::Back),
               makeDevice(CaptureMediaType::Video, CapturePosition::Front),
               makeDevice(CaptureMediaType::Audio, CapturePosition::Unspecified)};
}

// Stills are encoded off the main thread, one at a time, as the camera's own queue delivered them.
OperationQueue& stillQueue() {
  // A width of 1 runs stills one after another in the order they were queued.
  static auto* queue = new OperationQueue("pf.capture.still", 1);  // outlives every static
  return *queue;
}

CaptureError error(int code, std::string description, std::string reason) {
  return CaptureError{code, std::move(description), std::move(reason)};
}

// Four quarters in colours that tell the cameras apart and show any turn or mirroring.
std::shared_ptr<const Image> testCard(CapturePosition position) {
  // Portrait 480 by 640, the size sensorFrom frames scenes to.
  const int w = 480, h = 640;
  const bool front = position == CapturePosition::Front;
  // Only the top-left and bottom-left quarters differ between the front and back cards.
  const Color quarters[4] = {front ? Color(0xFFE08020u) : Color(0xFFD02020u), Color(0xFF20A040u),
                             front ? Color(0xFF8040C0u) : Color(0xFF2050D0u), Color(0xFFF0F0F0u)};
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The top half picks 0 or 1 and the bottom half 2 or 3, plus 1 on the right; e.g. pixel
      // (300, 400) has y at least 320 and x at least 240, so quarter 3.
      const Color c = quarters[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      // A soft shading so the picture is not flat.
      const double shade = 0.8 + 0.2 * (1.0 - static_cast<double>(y % (h / 2)) / (h / 2));
      // RGBA bytes, 4 per pixel, rows of w pixels. Each half starts at shade 1.0 and falls toward
      // 0.8, e.g. y = 160 gives 0.8 + 0.2 * 0.5 = 0.9.
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(c.red8() * shade);
      p[1] = static_cast<std::uint8_t>(c.green8() * shade);
      p[2] = static_cast<std::uint8_t>(c.blue8() * shade);
      p[3] = 255;
    }
  return Image::fromPixels(w, h, std::move(px));
}

// The sensor picture lies a quarter turn from upright, so each connection orientation maps to the
// EXIF orientation that turns it back: portrait needs Right, landscape right none (Up). The final
// return covers values outside the enum.
Orientation exifFor(VideoOrientation o) {
  switch (o) {
    case VideoOrientation::Portrait: return Orientation::Right;
    case VideoOrientation::PortraitUpsideDown: return Orientation::Left;
    case VideoOrientation::LandscapeRight: return Orientation::Up;
    case VideoOrientation::LandscapeLeft: return Orientation::Down;
  }
  return Orientation::Right;
}

// Aspect-fills the scene into 480 by 640, then turns it one quarter turn, giving a 640 by 480
// buffer like the port's clean aperture; null when there is no scene or scaling fails.
std::shared_ptr<const Image> sensorFrom(const std::shared_ptr<const Image>& scene) {
  if (!scene) return nullptr;
  auto framed = scene->scaled(480, 640, ContentMode::AspectFill);
  return framed ? framed->rotatedQuarterTurns(-1) : nullptr;
}

}  // namespace

// ----- devices -----

CaptureDevice::CaptureDevice(CaptureMediaType media, CapturePosition position, std::string id, std::string name)
    : media_(media), position_(position), id_(std::move(id)), name_(std::move(name)) {}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devices() {
  ensureDevices();
  return state().devices;
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devicesWithMediaType(CaptureMediaType type) {
  std::vector<std::shared_ptr<CaptureDevice>> out;
  for (auto& d : devices())
    if (d->hasMediaType(type)) out.push_back(d);
  return out;
}

// The first matching device in list order: the back camera by default, or the first position given
// to setCameras.
std::shared_ptr<CaptureDevice> CaptureDevice::defaultDeviceWithMediaType(CaptureMediaType type) {
  auto list = devicesWithMediaType(type);
  return list.empty() ? nullptr : list.front();
}

bool CaptureDevice::lockForConfiguration(CaptureError* err) {
  // When both hold, a lock failure is reported rather than the disconnection.
  if (lockFails_ || !connected_) {
    if (err)
      *err = lockFails_ ? error(kCaptureLockFailed, "The camera could not be configured.",
                                "Another application is using the camera.")
                        : error(kCaptureDeviceNotConnected, "The device is not connected.",
                                "The device was disconnected.");
    return false;
  }
  locked_ = true;
  return true;
}

void CaptureDevice::unlockForConfiguration() { locked_ = false; }

// Only a back camera has flash and torch, and then every mode is supported.
bool CaptureDevice::hasFlash() const { return isCamera() && position_ == CapturePosition::Back; }
bool CaptureDevice::isFlashModeSupported(FlashMode) const { return hasFlash(); }
bool CaptureDevice::setFlashMode(FlashMode mode) {
  // Every setter here needs a prior lockForConfiguration and a supported mode; otherwise it
  // returns false and leaves the setting unchanged.
  if (!locked_ || !isFlashModeSupported(mode)) return false;
  flash_ = mode;
  return true;
}

bool CaptureDevice::hasTorch() const { return hasFlash(); }
bool CaptureDevice::isTorchModeSupported(TorchMode) const { return hasTorch(); }
bool CaptureDevice::setTorchMode(TorchMode mode) {
  if (!locked_ || !isTorchModeSupported(mode)) return false;
  torch_ = mode;
  return true;
}

// The front camera of the phones of the time had a fixed focus.
bool CaptureDevice::isFocusPointOfInterestSupported() const {
  return isCamera() && position_ != CapturePosition::Front;
}
bool CaptureDevice::isFocusModeSupported(FocusMode mode) const {
  if (!isCamera()) return false;
  // A front camera accepts only Locked focus; the microphone accepts no focus mode.
  return position_ != CapturePosition::Front || mode == FocusMode::Locked;
}

void CaptureDevice::setFocusModeNow(FocusMode mode) {
  // The notification is posted only when the mode actually changes.
  const bool changed = mode != focus_;
  focus_ = mode;
  if (changed) NotificationCenter::shared().post(kCaptureDeviceFocusModeDidChangeNotification, this);
}

bool CaptureDevice::setFocusMode(FocusMode mode) {
  if (!locked_ || !isFocusModeSupported(mode)) return false;
  const unsigned round = ++focusRound_;
  setFocusModeNow(mode);
  if (mode == FocusMode::AutoFocus) {
    // Every set starts a new round, so a later set is never undone by an earlier one's end.
    std::weak_ptr<CaptureDevice> weak = weak_from_this();
    // Example: AutoFocus (round 1), then Locked (round 2), then AutoFocus (round 3): the round 1
    // timer sees round 3 and does nothing, and the round 3 timer locks. The weak pointer skips
    // devices already gone.
    after(kAutoFocusDuration, [weak, round] {
      auto self = weak.lock();
      if (self && self->focusRound_ == round && self->focus_ == FocusMode::AutoFocus) self->setFocusModeNow(FocusMode::Locked);
    });
  }
  return true;
}

bool CaptureDevice::setFocusPointOfInterest(Point p) {
  if (!locked_ || !isFocusPointOfInterestSupported()) return false;
  focusPoint_ = p;
  return true;
}

bool CaptureDevice::isExposurePointOfInterestSupported() const { return isCamera(); }
bool CaptureDevice::isExposureModeSupported(ExposureMode) const { return isCamera(); }
bool CaptureDevice::setExposureMode(ExposureMode mode) {
  if (!locked_ || !isExposureModeSupported(mode)) return false;
  exposure_ = mode;
  return true;
}
bool CaptureDevice::setExposurePointOfInterest(Point p) {
  if (!locked_ || !isExposurePointOfInterestSupported()) return false;
  exposurePoint_ = p;
  return true;
}

bool CaptureDevice::isWhiteBalanceModeSupported(WhiteBalanceMode) const { return isCamera(); }
bool CaptureDevice::setWhiteBalanceMode(WhiteBalanceMode mode) {
  if (!locked_ || !isWhiteBalanceModeSupported(mode)) return false;
  whiteBalance_ = mode;
  return true;
}

// ----- inputs -----

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(const std::shared_ptr<CaptureDevice>& device,
                                                              CaptureError* err) {
  auto fail = [&](CaptureError e) -> std::shared_ptr<CaptureDeviceInput> {
    if (err) *err = std::move(e);
    return nullptr;
  };
  // Checked in order: no device, disconnected, then denied access, which applies to video devices
  // only, so a microphone input is still made while camera access is denied.
  if (!device) return fail(error(kCaptureNoDevice, "No device.", "There is no such device."));
  if (!device->isConnected())
    return fail(error(kCaptureDeviceNotConnected, "The device is not connected.", "The device was disconnected."));
  if (device->hasMediaType(CaptureMediaType::Video) && state().denied)
    return fail(error(kCaptureNotAuthorized, "Cannot use the camera.", "This app is not allowed to use the camera."));
  auto input = std::make_shared<CaptureDeviceInput>(device);
  CaptureInputPort port;
  // One port per input: video with a 640 by 480 clean aperture for cameras, audio otherwise; the
  // port links back to its input weakly.
  port.mediaType = device->hasMediaType(CaptureMediaType::Video) ? CaptureMediaType::Video : CaptureMediaType::Audio;
  if (port.mediaType == CaptureMediaType::Video) port.cleanAperture = {640, 480};
  port.input = input;
  input->ports_.push_back(port);
  return input;
}

// ----- connections and outputs -----

bool CaptureConnection::isActive() const {
  // Active only while attached to a live session with at least one linked port whose device is
  // still connected; only the first port is checked.
  auto session = session_.lock();
  if (!session || ports_.empty()) return false;
  auto input = ports_.front().input.lock();
  return input && input->device()->isConnected();
}

// Each output owns one connection for its whole life; sessions attach it and detach it.
CaptureStillImageOutput::CaptureStillImageOutput() : connection_(std::make_shared<CaptureConnection>()) {}

std::shared_ptr<CaptureStillImageOutput> CaptureStillImageOutput::create() {
  return std::make_shared<CaptureStillImageOutput>();
}

std::vector<std::shared_ptr<CaptureConnection>> CaptureStillImageOutput::connections() const {
  if (connection_->session_.expired()) return {};
  return {connection_};
}

void CaptureStillImageOutput::captureStillImageAsynchronouslyFromConnection(
    const std::shared_ptr<CaptureConnection>& connection, StillHandler handler) {
  // The outcome is decided now, on the caller's thread, against the current session: a wrong or
  // inactive connection first, then a stopped session, then the harness's forced failure. The
  // queued work only encodes.
  std::optional<CaptureError> failure;
  std::shared_ptr<const Image> scene;
  auto session = connection_->session_.lock();
  if (!connection || connection != connection_ || !connection->isActive()) {
    failure = error(kCaptureConnectionInactive, "The picture could not be taken.", "The connection is not active.");
  } else if (!session || !session->isRunning()) {
    failure = error(kCaptureStillFailed, "The picture could not be taken.", "The session is not running.");
  } else if (state().stillsFail) {
    failure = error(kCaptureStillFailed, "The picture could not be taken.", "The camera did not deliver a picture.");
  } else {
    scene = CaptureHarness::scene(session->videoDevice()->position());
  }
  // The orientation is read at the call, so changing it afterwards does not affect this still.
  const Orientation turn = exifFor(connection_->videoOrientation());
  // The handler runs on the still queue, not the main thread, for failures as well as pictures.
  stillQueue().add([handler = std::move(handler), failure, scene, turn] {
    if (failure) {
      handler(nullptr, failure);
      return;
    }
    auto sensor = sensorFrom(scene);
    // Quality 0.9 with the EXIF turn; an empty result counts as a failed picture.
    std::string jpeg = sensor ? sensor->encodeJPEG(0.9, turn) : std::string();
    if (jpeg.empty()) {
      handler(nullptr, error(kCaptureStillFailed, "The picture could not be taken.", "The picture could not be encoded."));
      return;
    }
    handler(std::make_shared<CaptureSampleBuffer>(CaptureSampleBuffer{std::move(jpeg)}), std::nullopt);
  });
}

// ----- sessions -----

std::shared_ptr<CaptureSession> CaptureSession::create() {
  // Shared ownership from the start lets addOutput hand outputs a weak_from_this link.
  return std::shared_ptr<CaptureSession>(new CaptureSession());
}

CaptureSession::~CaptureSession() {
  // Clearing the ports leaves any output that outlives the session inactive.
  for (auto& o : outputs_) o->connection_->ports_.clear();
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
  // Refused when disconnected, already added, or sharing a media type with an input already added,
  // so a session holds at most one camera input and one microphone input.
  if (!input || !input->device()->isConnected()) return false;
  for (auto& in : inputs_) {
    if (in == input) return false;
    for (auto type : {CaptureMediaType::Video, CaptureMediaType::Audio})
      if (in->device()->hasMediaType(type) && input->device()->hasMediaType(type)) return false;
  }
  return true;
}

void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input) {
  if (!canAddInput(input)) return;
  inputs_.push_back(input);
  relink();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input) {
  auto it = std::find(inputs_.begin(), inputs_.end(), input);
  if (it == inputs_.end()) return;
  inputs_.erase(it);
  relink();
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureStillImageOutput>& output) const {
  // An output belongs to at most one session: its connection must not link to a live session.
  return output && output->connection_->session_.expired() &&
         std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureStillImageOutput>& output) {
  if (!canAddOutput(output)) return;
  outputs_.push_back(output);
  output->connection_->session_ = weak_from_this();
  relink();
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureStillImageOutput>& output) {
  auto it = std::find(outputs_.begin(), outputs_.end(), output);
  if (it == outputs_.end()) return;
  // Detached by hand, since relink only touches outputs still in the list.
  output->connection_->session_.reset();
  output->connection_->ports_.clear();
  outputs_.erase(it);
}

bool CaptureSession::canSetSessionPreset(const std::string& preset) const {
  // Any other preset is ignored by setSessionPreset, which keeps the previous one.
  return preset == kCaptureSessionPreset640x480 || preset == kCaptureSessionPresetHigh ||
         preset == kCaptureSessionPresetPhoto;
}

void CaptureSession::setSessionPreset(const std::string& preset) {
  if (canSetSessionPreset(preset)) preset_ = preset;
}

void CaptureSession::commitConfiguration() {
  // Nested configuration only relinks at the outermost commit; a commit with no configuration open
  // relinks at once.
  if (configuring_ > 0) --configuring_;
  if (configuring_ == 0) relink();
}

void CaptureSession::startRunning() {
  // Starting and stopping are idempotent; each real change bumps generation_, as relink does.
  if (running_) return;
  running_ = true;
  ++generation_;
}

void CaptureSession::stopRunning() {
  if (!running_) return;
  running_ = false;
  ++generation_;
}

// The first video input's device, or null when the session has no camera.
std::shared_ptr<CaptureDevice> CaptureSession::videoDevice() const {
  for (auto& in : inputs_)
    if (in->device()->hasMediaType(CaptureMediaType::Video)) return in->device();
  return nullptr;
}

void CaptureSession::relink() {
  // generation_ moves even while configuring, so the change is counted although linking waits for
  // the commit.
  ++generation_;
  if (configuring_ > 0) return;
  std::vector<CaptureInputPort> video;
  for (auto& in : inputs_)
    for (auto& p : in->ports())
      if (p.mediaType == CaptureMediaType::Video) video.push_back(p);
  // Every output gets a copy of all video ports; audio ports never reach a still output.
  for (auto& o : outputs_) o->connection_->ports_ = video;
}

// ----- harness -----

void CaptureHarness::setCameras(const std::vector<CapturePosition>& positions) {
  // Making the defaults first keeps a later ensureDevices from rebuilding them over the new list.
  ensureDevices();
  auto& s = state();
  std::vector<std::shared_ptr<CaptureDevice>> devices;
  // New cameras get fresh ids in the given order, so the first becomes the default; the microphone
  // is kept, and the old cameras are marked disconnected so their inputs and connections stop
  // working.
  for (auto p : positions) devices.push_back(makeDevice(CaptureMediaType::Video, p));
  for (auto& d : s.devices)
    if (d->hasMediaType(CaptureMediaType::Audio)) devices.push_back(d);
  for (auto& d : s.devices)
    if (d->hasMediaType(CaptureMediaType::Video)) d->connected_ = false;
  s.devices = std::move(devices);
}

std::shared_ptr<CaptureDevice> CaptureHarness::connect(CaptureMediaType type, CapturePosition position) {
  ensureDevices();
  // Appended at the end, so the new device is the default only when no other device of its type is
  // listed.
  auto device = makeDevice(type, position);
  state().devices.push_back(device);
  Value info = Value::dict();
  info.set(kNotificationObjectKey, Value(device));
  NotificationCenter::shared().post(kCaptureDeviceWasConnectedNotification, device.get(), info);
  return device;
}

void CaptureHarness::disconnect(const std::shared_ptr<CaptureDevice>& device) {
  // Ignored for a device already disconnected, so the notification is posted once per device.
  if (!device || !device->connected_) return;
  auto& list = state().devices;
  list.erase(std::remove(list.begin(), list.end(), device), list.end());
  device->connected_ = false;
  Value info = Value::dict();
  info.set(kNotificationObjectKey, Value(device));
  NotificationCenter::shared().post(kCaptureDeviceWasDisconnectedNotification, device.get(), info);
}

void CaptureHarness::setCameraAccessDenied(bool denied) { state().denied = denied; }
bool CaptureHarness::cameraAccessDenied() { return state().denied; }
void CaptureHarness::setStillsFail(bool fail) { state().stillsFail = fail; }

void CaptureHarness::setScene(CapturePosition position, std::shared_ptr<const Image> scene) {
  // The position's integer value modulo 3 picks the slot; a null scene returns that position to
  // the fallbacks.
  state().scenes[static_cast<int>(position) % 3] = std::move(scene);
}

std::shared_ptr<const Image> CaptureHarness::scene(CapturePosition position) {
  // Fallbacks in order: the scene set here, then the image named by KALIMORA_CAMERA_STILL, decoded
  // upright with its EXIF orientation applied, then the test card.
  if (auto set = state().scenes[static_cast<int>(position) % 3]) return set;
  if (const char* path = std::getenv("KALIMORA_CAMERA_STILL"); path && *path) {
    DecodeOptions upright;
    upright.applyOrientation = true;
    if (auto picture = Image::load(path, upright)) return picture;
  }
  return testCard(position);
}

std::shared_ptr<const Image> CaptureHarness::sensorPicture(CapturePosition position) {
  // The same framing a still gets, without the JPEG encoding.
  return sensorFrom(scene(position));
}

void CaptureHarness::reset() {
  // Queued stills finish first, so none runs while the state is cleared.
  waitForStills();
  auto& s = state();
  // Old devices are marked disconnected; serial is kept, so the rebuilt defaults get new ids.
  for (auto& d : s.devices) d->connected_ = false;
  s.devices.clear();
  s.made = false;
  s.denied = false;
  s.stillsFail = false;
  for (auto& scene : s.scenes) scene.reset();
  ensureDevices();
}

void CaptureHarness::waitForStills() { stillQueue().waitUntilAllDone(); }

}  // namespace pf
