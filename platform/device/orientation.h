// The device's physical orientation and its change notices. The harness or the demo turns the
// device (setOrientation); while at least one client asked for notices
// (beginGeneratingNotifications), each change posts kOrientationDidChangeNotification on the
// default centre, sender &DeviceOrientationSource::shared(), on the calling thread.
// Main thread only.
#pragma once

namespace pf::device {

enum class DeviceOrientation : int {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,   // the home button on the right
  LandscapeRight = 4,  // the home button on the left
  FaceUp = 5,
  FaceDown = 6,
};

inline constexpr char kOrientationDidChangeNotification[] = "pf.deviceOrientationDidChange";

class DeviceOrientationSource {
 public:
  static DeviceOrientationSource& shared();

  // Counted: notices flow until every begin has been matched by an end. The orientation reads
  // Unknown while nobody asked, as the phone's did.
  void beginGeneratingNotifications();
  void endGeneratingNotifications();
  bool isGeneratingNotifications() const { return generating_ > 0; }
  DeviceOrientation orientation() const;

  // For the harness and the demo: the device is turned; a notice follows when it changed.
  void setOrientation(DeviceOrientation orientation);

  // For tests: upright, nobody listening.
  void reset();

 private:
  DeviceOrientationSource() = default;
  DeviceOrientation physical_ = DeviceOrientation::Portrait;
  int generating_ = 0;
};

}  // namespace pf::device
