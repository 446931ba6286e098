// ISIrisView: the shutter iris laid over the camera preview. While the camera is stopped it shows
// the picture of a closed iris; when the camera starts, nine blades turn open like a lens
// diaphragm and the view gets out of the way. ISIrisElementLayer is one blade.
//
// Main thread only. The blades turn through layer animations on the platform clock; the view is
// their animation delegate.
#pragma once

#include <memory>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/ui/animation.h"
#include "platform/ui/view.h"

namespace pf {
class ImageView;
class Image;
}  // namespace pf

// The centre of the circle of `radius` through p1 and p2: the right-hand one when `right` is set.
pf::Point ISIrisCircleCenter(pf::Point p1, pf::Point p2, float radius, bool right);

class ISIrisElementLayer : public pf::View {
 public:
  static constexpr double kWidth = 504.6488, kHeight = 600;
  static constexpr double kTilt = 0.02617994;      // 1.5 degrees
  static constexpr double kOpenTurn = 0.60415244;  // how far a blade turns to open

  static std::shared_ptr<ISIrisElementLayer> create(unsigned layerIndex);

  unsigned layerIndex() const { return layerIndex_; }
  // Shows the blade, closed.
  void resetTransform();
  // Blade n's transforms (blade 8 has blade 0's).
  static pf::AffineTransform closedTransform(unsigned layerIndex);
  static pf::AffineTransform openTransform(unsigned layerIndex);
  static pf::Point originAtIndex_withRadius_withCenterPoint_withAngle(int index, float radius, pf::Point center, double angle);

  void draw(pf::Canvas& canvas) override;

 private:
  explicit ISIrisElementLayer(unsigned layerIndex);
  unsigned layerIndex_;
  std::shared_ptr<const pf::Image> pattern_;
};

class ISIrisView : public pf::View, public pf::AnimationDelegate {
 public:
  enum Action { kNone = 0, kOpen = 1, kClose = 2, kShutter = 3 };
  static constexpr double kOpenDuration = 0.4;
  static constexpr double kDismissDelay = 0.6;
  static constexpr double kShutterDuration = 0.5;

  static std::shared_ptr<ISIrisView> initWithFrame(const pf::Rect& frame);

  void openIris();
  void closeIris();
  void shutterIris();
  // Hides the closed-iris picture.
  void dismiss();
  pf::Point originAtIndex_withRadius_withCenterPoint_withAngle(int index, float radius, pf::Point center, double angle) const {
    return ISIrisElementLayer::originAtIndex_withRadius_withCenterPoint_withAngle(index, radius, center, angle);
  }

  void animationDidStart(const pf::LayerAnimation& animation) override;
  void animationDidStop(const pf::LayerAnimation& animation, bool finished) override;
  void didMoveToSuperview() override;

  const std::shared_ptr<pf::ImageView>& statisIrisView() const { return statisIrisView_; }
  int currentAction() const { return currentAction_; }
  const std::vector<std::shared_ptr<ISIrisElementLayer>>& blades() const { return blades_; }

 private:
  explicit ISIrisView(const pf::Rect& frame) : pf::View(frame) {}
  void build();
  void animateBlades(const pf::LayerAnimation& animation, const char* key);

  std::shared_ptr<pf::ImageView> statisIrisView_;
  std::vector<std::shared_ptr<ISIrisElementLayer>> blades_;
  int currentAction_ = kNone;
};
