// CamCaptureManager: the camera screen's hold on the capture session: one camera input and one
// JPEG still output, the camera last chosen ("cameraPosition"), the device's orientation applied
// to the next still, flash, torch, focus, exposure and white balance of the camera in use, and
// cameras connected or disconnected while it lives. The screen starts and stops the session and
// builds the preview on `session()`.
//
// Main thread only. The delegate is told on the main thread, also of a still that the platform
// delivers on its capture thread and of devices connected from another thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/core/notification_center.h"
#include "platform/gfx/geometry.h"
#include "platform/media/capture.h"

namespace pf {
class Image;
}

class CamCaptureManager;

class CamCaptureManagerDelegate {
 public:
  virtual ~CamCaptureManagerDelegate() = default;
  virtual void captureManager_didFailWithError(CamCaptureManager& manager, const pf::CaptureError& error) {
    (void)manager, (void)error;
  }
  // A still capture ended, with or without a picture (image() is null without one).
  virtual void captureManagerStillImageCaptured(CamCaptureManager& manager) { (void)manager; }
  virtual void captureManagerDeviceConfigurationChanged(CamCaptureManager& manager) { (void)manager; }
};

class CamCaptureManager : public std::enable_shared_from_this<CamCaptureManager> {
 public:
  static constexpr char kCameraPositionKey[] = "cameraPosition";

  // Registers for device and orientation notices; orientation 1 (portrait).
  static std::shared_ptr<CamCaptureManager> init();
  ~CamCaptureManager();

  // A new session with the remembered camera (front when none is stored), a JPEG still output
  // and the 640 x 480 preset, replacing the ones held. Always true.
  bool setupSession();
  // One still, asynchronously: image() is cleared now and holds the new picture (or nothing
  // when the capture failed) when captureManagerStillImageCaptured arrives.
  void captureStillImage();
  // Front <-> back; false with one camera or when the other camera's input cannot be made.
  bool toggleCamera();
  unsigned cameraCount() const;

  // Points of interest from (0, 0) to (1, 1).
  void autoFocusAtPoint(pf::Point point);
  void continuousFocusAtPoint(pf::Point point);
  void exposureAtPoint(pf::Point point);
  bool hasWhiteBalance() const;
  int whiteBalanceMode() const;
  void setWhiteBalanceMode(int mode);
  void toggleFlashMode(int flashMode);

  // Handler of the device-orientation notice.
  void deviceOrientationDidChange();

  std::shared_ptr<pf::CaptureDevice> cameraWithPosition(int position) const;
  std::shared_ptr<pf::CaptureDevice> frontFacingCamera() const { return cameraWithPosition(2); }
  std::shared_ptr<pf::CaptureDevice> backFacingCamera() const { return cameraWithPosition(1); }

  const std::shared_ptr<pf::CaptureSession>& session() const { return session_; }
  const std::shared_ptr<pf::CaptureDeviceInput>& videoInput() const { return videoInput_; }
  const std::shared_ptr<pf::CaptureStillImageOutput>& stillImageOutput() const { return stillImageOutput_; }
  int orientation() const { return orientation_; }
  void setOrientation(int orientation) { orientation_ = orientation; }
  const std::shared_ptr<const pf::Image>& image() const { return image_; }
  std::shared_ptr<CamCaptureManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<CamCaptureManagerDelegate> delegate) { delegate_ = std::move(delegate); }

  // The focus mode of the camera in use (videoInput's device), nothing while there is no input
  // (a forbidden or missing camera).
  std::optional<int> focusMode() const;
  // Told the new focus mode each time the input is set (even to the same or to none) and each
  // time the camera's focus mode changes, as long as `owner` lives.
  void observeFocusMode(std::weak_ptr<void> owner, std::function<void(std::optional<int>)> observer);

 protected:
  CamCaptureManager() = default;

 private:
  void start();
  void setVideoInput(std::shared_ptr<pf::CaptureDeviceInput> input);
  void notifyFocusMode();
  void deviceConnected(const std::shared_ptr<pf::CaptureDevice>& device);
  void deviceDisconnected(const std::shared_ptr<pf::CaptureDevice>& device);
  // Locks the camera in use and runs `change`; a failed lock goes to the delegate.
  void configure(const std::function<void(pf::CaptureDevice&)>& change);
  void fail(const pf::CaptureError& error);

  std::shared_ptr<pf::CaptureSession> session_;
  std::shared_ptr<pf::CaptureDeviceInput> videoInput_;
  std::shared_ptr<pf::CaptureStillImageOutput> stillImageOutput_;
  std::shared_ptr<const pf::Image> image_;
  std::weak_ptr<CamCaptureManagerDelegate> delegate_;
  int orientation_ = 1;
  pf::ObserverToken deviceConnectedObserver_ = 0, deviceDisconnectedObserver_ = 0;
  pf::ObserverToken orientationObserver_ = 0, focusObserver_ = 0;
  struct FocusObserver {
    std::weak_ptr<void> owner;
    std::function<void(std::optional<int>)> callback;
  };
  std::vector<FocusObserver> focusObservers_;
  unsigned captureSerial_ = 0;
};
