// Camera capture: devices (back and front cameras, microphones), device inputs, a still-image
// output that delivers JPEG stills, and the session that joins them.
//
// This machine has no camera. What a camera "sees" is a scene picture per position that the
// harness or the demo sets (CaptureHarness); a still is that scene as a 640 x 480 sensor
// picture (the scene turned a quarter anticlockwise, as the sensor lies in a phone held upright)
// in a JPEG whose EXIF orientation follows the connection's video orientation: portrait says
// "turned right", so the still displays upright. Which devices exist, whether the camera may be
// used, whether a configuration lock or a still fails: all set by the harness.
//
// Main thread only, except the still's completion, which runs on a capture thread of the
// platform (as the phone's did); it must hop to the main thread before touching the app.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "platform/core/value_fwd.h"
#include "platform/gfx/geometry.h"

namespace pf {

class Image;

enum class CapturePosition : int { Unspecified = 0, Back = 1, Front = 2 };
enum class CaptureMediaType : int { Video = 0, Audio = 1 };
enum class FlashMode : int { Off = 0, On = 1, Auto = 2 };
enum class TorchMode : int { Off = 0, On = 1, Auto = 2 };
enum class FocusMode : int { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };
enum class ExposureMode : int { Locked = 0, AutoExpose = 1, ContinuousAutoExposure = 2 };
enum class WhiteBalanceMode : int { Locked = 0, AutoWhiteBalance = 1, ContinuousAutoWhiteBalance = 2 };
enum class VideoOrientation : int { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

inline constexpr char kCaptureSessionPreset640x480[] = "640x480";
inline constexpr char kCaptureSessionPresetHigh[] = "high";
inline constexpr char kCaptureSessionPresetPhoto[] = "photo";
// The still output's settings: { kVideoCodecKey: kVideoCodecJPEG } asks for JPEG stills.
inline constexpr char kVideoCodecKey[] = "codec";
inline constexpr char kVideoCodecJPEG[] = "jpeg";

// Posted on the default centre on the harness's thread; the device is the notification's object
// (user info, kNotificationObjectKey) and its sender.
inline constexpr char kCaptureDeviceWasConnectedNotification[] = "pf.captureDeviceWasConnected";
inline constexpr char kCaptureDeviceWasDisconnectedNotification[] = "pf.captureDeviceWasDisconnected";
// A device's focus mode changed (also when an auto focus finishes and locks); sender the device.
inline constexpr char kCaptureDeviceFocusModeDidChangeNotification[] = "pf.captureDeviceFocusModeDidChange";

enum CaptureErrorCode : int {
  kCaptureLockFailed = 1,
  kCaptureNotAuthorized = 2,
  kCaptureDeviceNotConnected = 3,
  kCaptureStillFailed = 4,
  kCaptureConnectionInactive = 5,
  kCaptureNoDevice = 6,
};

struct CaptureError {
  int code = 0;
  std::string localizedDescription;
  std::string localizedFailureReason;
};

class CaptureDevice : public Object, public std::enable_shared_from_this<CaptureDevice> {
 public:
  // Connected devices, cameras first (back, then front), then microphones.
  static std::vector<std::shared_ptr<CaptureDevice>> devices();
  static std::vector<std::shared_ptr<CaptureDevice>> devicesWithMediaType(CaptureMediaType type);
  static std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(CaptureMediaType type);

  const std::string& uniqueID() const { return id_; }
  const std::string& localizedName() const { return name_; }
  CapturePosition position() const { return position_; }
  bool hasMediaType(CaptureMediaType type) const { return type == media_; }
  bool isConnected() const { return connected_; }

  // Settings change only between a lock and its unlock; a setter outside one, or of a mode the
  // device does not support, changes nothing and returns false.
  bool lockForConfiguration(CaptureError* error = nullptr);
  void unlockForConfiguration();
  bool isLockedForConfiguration() const { return locked_; }

  bool hasFlash() const;
  bool isFlashModeSupported(FlashMode mode) const;
  FlashMode flashMode() const { return flash_; }
  bool setFlashMode(FlashMode mode);
  bool hasTorch() const;
  bool isTorchModeSupported(TorchMode mode) const;
  TorchMode torchMode() const { return torch_; }
  bool setTorchMode(TorchMode mode);

  bool isFocusPointOfInterestSupported() const;
  bool isFocusModeSupported(FocusMode mode) const;
  FocusMode focusMode() const { return focus_; }
  // An auto focus (mode 1) settles after kAutoFocusDuration on the platform clock and the mode
  // becomes Locked, with a focus-mode notice, as the phone's did.
  bool setFocusMode(FocusMode mode);
  Point focusPointOfInterest() const { return focusPoint_; }
  bool setFocusPointOfInterest(Point p);
  static constexpr double kAutoFocusDuration = 0.3;

  bool isExposurePointOfInterestSupported() const;
  bool isExposureModeSupported(ExposureMode mode) const;
  ExposureMode exposureMode() const { return exposure_; }
  bool setExposureMode(ExposureMode mode);
  Point exposurePointOfInterest() const { return exposurePoint_; }
  bool setExposurePointOfInterest(Point p);

  bool isWhiteBalanceModeSupported(WhiteBalanceMode mode) const;
  WhiteBalanceMode whiteBalanceMode() const { return whiteBalance_; }
  bool setWhiteBalanceMode(WhiteBalanceMode mode);

  // Harness: the next locks of this device fail (or succeed again).
  void setLockFails(bool fails) { lockFails_ = fails; }

  CaptureDevice(CaptureMediaType media, CapturePosition position, std::string id, std::string name);

 private:
  friend class CaptureHarness;
  bool isCamera() const { return media_ == CaptureMediaType::Video; }
  void setFocusModeNow(FocusMode mode);
  CaptureMediaType media_;
  CapturePosition position_;
  std::string id_, name_;
  bool connected_ = true;
  bool locked_ = false;
  bool lockFails_ = false;
  FlashMode flash_ = FlashMode::Off;
  TorchMode torch_ = TorchMode::Off;
  FocusMode focus_ = FocusMode::ContinuousAutoFocus;
  ExposureMode exposure_ = ExposureMode::ContinuousAutoExposure;
  WhiteBalanceMode whiteBalance_ = WhiteBalanceMode::ContinuousAutoWhiteBalance;
  Point focusPoint_{0.5, 0.5}, exposurePoint_{0.5, 0.5};
  unsigned focusRound_ = 0;
};

class CaptureDeviceInput;

// A stream an input offers: a camera's video (clean aperture 640 x 480, the sensor lying
// landscape) or a microphone's audio (no aperture).
struct CaptureInputPort {
  CaptureMediaType mediaType = CaptureMediaType::Video;
  Size cleanAperture;
  std::weak_ptr<CaptureDeviceInput> input;
};

class CaptureDeviceInput : public std::enable_shared_from_this<CaptureDeviceInput> {
 public:
  // nullptr with the reason in `error` when there is no device, it is not connected, or it is a
  // camera the user forbade this app to use.
  static std::shared_ptr<CaptureDeviceInput> create(const std::shared_ptr<CaptureDevice>& device,
                                                    CaptureError* error = nullptr);
  const std::shared_ptr<CaptureDevice>& device() const { return device_; }
  const std::vector<CaptureInputPort>& ports() const { return ports_; }

  explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}

 private:
  std::shared_ptr<CaptureDevice> device_;
  std::vector<CaptureInputPort> ports_;
};

class CaptureSession;

// Joins the session's video input to an output. Stills are taken through it, turned as its
// video orientation says.
class CaptureConnection {
 public:
  // The ports feeding it: the session's video input's, none while it has no camera.
  const std::vector<CaptureInputPort>& inputPorts() const { return ports_; }
  bool isActive() const;
  bool isVideoOrientationSupported() const { return true; }
  VideoOrientation videoOrientation() const { return orientation_; }
  void setVideoOrientation(VideoOrientation o) { orientation_ = o; }

 private:
  friend class CaptureSession;
  friend class CaptureStillImageOutput;
  std::vector<CaptureInputPort> ports_;
  std::weak_ptr<CaptureSession> session_;
  VideoOrientation orientation_ = VideoOrientation::Portrait;
};

// What a still capture delivers: the JPEG bytes.
struct CaptureSampleBuffer {
  std::string jpeg;
};

class CaptureStillImageOutput {
 public:
  static std::shared_ptr<CaptureStillImageOutput> create();
  const Value& outputSettings() const { return settings_; }
  void setOutputSettings(Value settings) { settings_ = std::move(settings); }
  // One video connection once the output is in a session.
  std::vector<std::shared_ptr<CaptureConnection>> connections() const;

  using StillHandler = std::function<void(std::shared_ptr<const CaptureSampleBuffer>, std::optional<CaptureError>)>;
  // Takes one still; `handler` runs on the platform's capture thread with the buffer, or with no
  // buffer and an error (a connection that is not this output's or not active, a session that
  // is not running, a harness failure).
  void captureStillImageAsynchronouslyFromConnection(const std::shared_ptr<CaptureConnection>& connection,
                                                     StillHandler handler);
  static std::string jpegStillImageDataRepresentation(const CaptureSampleBuffer& buffer) { return buffer.jpeg; }

  CaptureStillImageOutput();

 private:
  friend class CaptureSession;
  Value settings_;
  std::shared_ptr<CaptureConnection> connection_;
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
 public:
  static std::shared_ptr<CaptureSession> create();
  ~CaptureSession();

  // One input per media type: a second camera (or microphone) is refused.
  bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
  void addInput(const std::shared_ptr<CaptureDeviceInput>& input);  // ignored unless canAddInput
  void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
  const std::vector<std::shared_ptr<CaptureDeviceInput>>& inputs() const { return inputs_; }
  bool canAddOutput(const std::shared_ptr<CaptureStillImageOutput>& output) const;
  void addOutput(const std::shared_ptr<CaptureStillImageOutput>& output);
  void removeOutput(const std::shared_ptr<CaptureStillImageOutput>& output);
  const std::vector<std::shared_ptr<CaptureStillImageOutput>>& outputs() const { return outputs_; }

  const std::string& sessionPreset() const { return preset_; }
  bool canSetSessionPreset(const std::string& preset) const;
  void setSessionPreset(const std::string& preset);  // ignored unless canSetSessionPreset

  // Changes between begin and commit apply together (nesting counted).
  void beginConfiguration() { ++configuring_; }
  void commitConfiguration();
  bool isConfiguring() const { return configuring_ > 0; }

  void startRunning();
  void stopRunning();
  bool isRunning() const { return running_; }

  // The camera it shows: the device of its video input, nullptr when it has none.
  std::shared_ptr<CaptureDevice> videoDevice() const;
  // Counted on every change of running state or inputs, for views that draw it.
  unsigned generation() const { return generation_; }

 private:
  CaptureSession() = default;
  void relink();
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
  std::vector<std::shared_ptr<CaptureStillImageOutput>> outputs_;
  std::string preset_ = kCaptureSessionPresetHigh;
  int configuring_ = 0;
  bool running_ = false;
  unsigned generation_ = 0;
};

// What the harness, the tests and the demo set about the cameras.
class CaptureHarness {
 public:
  // Which cameras exist: none, one or two (the microphone stays). Every device object is new.
  static void setCameras(const std::vector<CapturePosition>& positions);
  // Connects a new device (posting the connected notice) and returns it.
  static std::shared_ptr<CaptureDevice> connect(CaptureMediaType type, CapturePosition position);
  // Disconnects it (posting the disconnected notice when it was connected).
  static void disconnect(const std::shared_ptr<CaptureDevice>& device);
  // The user forbade this app the camera: camera inputs cannot be made.
  static void setCameraAccessDenied(bool denied);
  static bool cameraAccessDenied();
  // The next stills fail (no buffer, an error) while set.
  static void setStillsFail(bool fail);

  // What a camera sees, upright as a phone held in portrait would frame it; any size (it is
  // scaled to fill 480 x 640). nullptr goes back to the default: the picture in the file
  // $KALIMORA_CAMERA_STILL when it names one, else a test card of four coloured quarters that
  // differs between the cameras.
  static void setScene(CapturePosition position, std::shared_ptr<const Image> scene);
  static std::shared_ptr<const Image> scene(CapturePosition position);
  // The scene as the sensor delivers it: 640 x 480, turned a quarter anticlockwise.
  static std::shared_ptr<const Image> sensorPicture(CapturePosition position);

  // For tests: two cameras and a microphone, all new; access allowed; stills succeed; default
  // scenes. Waits for stills still being made.
  static void reset();
  // Waits until every still asked for so far has been handed to its handler.
  static void waitForStills();
};

}  // namespace pf
