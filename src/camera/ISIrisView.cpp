/*
 * Draws and animates a camera iris of nine blade views. build places blades 0..7 on a circle of
 * radius 600 round the view's middle, one per eighth of a turn, each turned by its closed
 * transform, and blade 8 repeats blade 0's place and turn. Opening animates each blade from closed
 * to open, the shutter runs open, closed, closed, open, and the view, as each animation's
 * delegate, shows itself when blades start and hides when they stop. A closed-iris picture beside
 * the iris covers the preview when the action is close.
 */
#include "camera/ISIrisView.h"

#include <cmath>
#include <numbers>

#include "app/AppImages.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/path.h"
#include "platform/ui/image_view.h"

namespace {

constexpr double kPi = std::numbers::pi;

double radians(double degrees) { return degrees * kPi / 180; }

}  // namespace

// The centre lies on the chord's perpendicular bisector at sqrt(r*r - half chord squared) from its
// middle; points more than 2r apart leave a negative under the root and give NaN.
pf::Point ISIrisCircleCenter(pf::Point p1, pf::Point p2, float radius, bool right) {
  const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, r = radius;
  const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
  if (y1 == y2) {  // a horizontal chord
    double h = std::sqrt(r * r - (x1 - x2) * (x1 - x2) / 4);
    return {static_cast<float>(mx), static_cast<float>(right ? y1 + h : y2 - h)};
  }
  if (x1 == x2) {  // a vertical chord: the centre lies level with its middle
    double h = std::sqrt(r * r - (y1 - y2) * (y1 - y2) / 4);
    return {static_cast<float>(right ? mx + h : mx - h), static_cast<float>(my)};
  }
  // Along the bisector y = my + t(x - mx), with t the negative reciprocal slope, the squared
  // distance to the chord's middle must equal r*r minus the squared half chord: a quadratic in x
  // whose larger root `right` takes.
  const double s = (y2 - y1) / (x2 - x1), t = -1 / s;
  const double a = 1 + t * t;
  const double b = -(x1 + x2) - (x1 + x2) * t * t;
  const double c = mx * mx + (x1 + x2) * (x1 + x2) * t * t / 4 - (r * r - ((mx - x1) * (mx - x1) + (my - y1) * (my - y1)));
  const double root = std::sqrt(b * b - 4 * a * c);
  const double x = right ? (-b + root) / (2 * a) : (-b - root) / (2 * a);
  const double y = my + t * (x - mx);
  return {static_cast<float>(x), static_cast<float>(y)};
}

// --- a blade -----------------------------------------------------------------------------------

std::shared_ptr<ISIrisElementLayer> ISIrisElementLayer::create(unsigned layerIndex) {
  return std::shared_ptr<ISIrisElementLayer>(new ISIrisElementLayer(layerIndex));
}

ISIrisElementLayer::ISIrisElementLayer(unsigned layerIndex)
    : pf::View({0, 0, kWidth, kHeight}), layerIndex_(layerIndex), pattern_(AppImages::named("is_camera_iris_background.png")) {
  setOpaque(false);
  setUserInteractionEnabled(false);  // a layer: touches go to the iris view
}

pf::Point ISIrisElementLayer::originAtIndex_withRadius_withCenterPoint_withAngle(int index, float radius, pf::Point center, double angle) {
  // Index 0 is at (cx, cy - r); with angle pi/4, index 2 is at (cx - r, cy).
  const double t = index * angle;
  return {center.x - radius * std::sin(t), center.y - radius * std::cos(t)};
}

pf::AffineTransform ISIrisElementLayer::closedTransform(unsigned layerIndex) {
  // Turned by (index + 1) eighths of a turn about the negative z axis, then tilted back.
  return pf::AffineTransform::makeRotation(-static_cast<double>(layerIndex % 8 + 1) * kPi / 4).rotated(kTilt);
}

pf::AffineTransform ISIrisElementLayer::openTransform(unsigned layerIndex) {
  return closedTransform(layerIndex).rotated(kOpenTurn);
}

void ISIrisElementLayer::resetTransform() {
  setHidden(false);
  setTransform(closedTransform(layerIndex_));
}

void ISIrisElementLayer::draw(pf::Canvas& canvas) {
  const double w = bounds().width(), h = bounds().height();
  // For a blade 600 tall, x0 is about 80.38, where the outline meets the bottom edge.
  const double x0 = h * 0.13397458;
  const pf::Point c1 = ISIrisCircleCenter({x0, h}, {w, h * 0.29289323}, static_cast<float>(h), true);
  // The phone's arcs run with increasing angles when its clockwise flag is clear, as ours do
  // when ours is set.
  pf::Path path;
  // Blade 8 has no starting point and no third arc, so its path is the first two arcs closed.
  const bool last = layerIndex_ == 8;
  if (!last) path.moveTo({x0, h});
  path.addArc(c1, h, 3.403392, 4.4505897, true);
  path.addArc({x0, h}, h, radians(-45), radians(-90), false);
  if (!last) {
    // The vertical chord (x0, 0) to (x0, h) with radius h gives the centre (x0 + 519.6, 300),
    // about (600, 300) for h = 600.
    const pf::Point c2 = ISIrisCircleCenter({x0, 0}, {x0, h}, static_cast<float>(h), true);
    path.addArc(c2, h, radians(-150), 2.6179938, false);
  }
  path.close();
  if (last) canvas.setShadow({5, 0}, 5, pf::Color::black().withAlpha(0.5));
  else canvas.setShadow({2, 2}, 10, pf::Color::black().withAlpha(0.6 + 0.05 * layerIndex_));
  // The blade's shape with its shadow, then the metal pattern inside it.
  canvas.setFillColor(pf::Color::fromRGBA(52 / 255.0, 52 / 255.0, 55 / 255.0));
  canvas.fillPath(path);
  // Clearing the shadow first keeps the pattern from casting a second one; the clip keeps it
  // inside the blade.
  canvas.clearShadow();
  if (pattern_) {
    canvas.save();
    canvas.clipToPath(path);
    canvas.drawPattern(*pattern_, bounds());
    canvas.restore();
  }
}

// --- the iris ----------------------------------------------------------------------------------

std::shared_ptr<ISIrisView> ISIrisView::initWithFrame(const pf::Rect& frame) {
  auto v = std::shared_ptr<ISIrisView>(new ISIrisView(frame));
  v->build();
  return v;
}

void ISIrisView::build() {
  const pf::Size size = bounds().size;
  statisIrisView_ = pf::ImageView::create(pf::Rect{0, 0, size.width, size.height});
  statisIrisView_->setContentMode(pf::ViewContentMode::ScaleToFill);
  statisIrisView_->setAutoresizingMask(pf::Autoresizing::FlexibleTopMargin | pf::Autoresizing::FlexibleHeight |
                                       pf::Autoresizing::FlexibleBottomMargin);
  statisIrisView_->setImage(AppImages::named("is_camera_static_iris.png"));
  setClipsToBounds(true);
  setOpaque(false);
  const pf::Point middle{size.width / 2, size.height / 2};
  auto place = [&](unsigned index, int n) {
    auto blade = ISIrisElementLayer::create(index);
    blade->setAnchorPoint({0.1339746, 0});
    // Blade n (1..8) sits n eighths of a turn round the circle with closed transform n - 1, its
    // own index for blades 0..7.
    blade->setPosition(originAtIndex_withRadius_withCenterPoint_withAngle(n, 600, middle, kPi / 4));
    blade->setTransform(ISIrisElementLayer::closedTransform(static_cast<unsigned>(n - 1)));
    blades_.push_back(blade);
    addSubview(blade);
  };
  for (int n = 1; n <= 8; ++n) place(static_cast<unsigned>(n - 1), n);
  place(8, 1);  // lies over blade 0
}

void ISIrisView::didMoveToSuperview() {
  // The picture goes into the superview, not the iris, because closeIris hides the iris while
  // showing the picture.
  if (auto parent = superview()) parent->addSubview(statisIrisView_);
}

void ISIrisView::animateBlades(const pf::LayerAnimation& animation, const char* key) {
  for (auto& blade : blades_) {
    pf::LayerAnimation a = animation;
    const auto open = ISIrisElementLayer::openTransform(blade->layerIndex());
    const auto closed = ISIrisElementLayer::closedTransform(blade->layerIndex());
    // Keyframes run open, closed, closed, open; a basic animation runs closed to open.
    if (a.kind == pf::LayerAnimation::Kind::Keyframe) a.values = {open, closed, closed, open};
    else a.from = closed, a.to = open;
    a.delegate = std::static_pointer_cast<ISIrisView>(shared_from_this());
    pf::Animation::addAnimation(blade, a, key);
    // The model is set to open, so a blade stays open once its animation is removed.
    blade->setTransform(open);
  }
}

void ISIrisView::openIris() {
  // Blades are shown and closed first, so the opening starts from closed after an earlier run.
  for (auto& blade : blades_) blade->resetTransform();
  currentAction_ = kOpen;
  animateBlades(pf::LayerAnimation::basic("transform", std::nullopt, std::nullopt, kOpenDuration), "open");
  std::weak_ptr<ISIrisView> weak = std::static_pointer_cast<ISIrisView>(shared_from_this());
  // The timer holds only a weak pointer, so it neither keeps a released iris alive nor calls into
  // it.
  pf::Timer::schedule(kDismissDelay, false, [weak](pf::Timer&) {
    if (auto self = weak.lock()) self->dismiss();
  });
}

void ISIrisView::closeIris() {
  currentAction_ = kClose;
  statisIrisView_->setHidden(false);
  // A running animation still reaches animationDidStop, which then shows the picture because the
  // action is kClose.
  setHidden(true);
}

void ISIrisView::shutterIris() {
  for (auto& blade : blades_) blade->resetTransform();
  currentAction_ = kShutter;
  // Key times of 0.5 s: closed by 0.25 s, held until 0.375 s, open again at 0.5 s, each part
  // linear.
  auto shutter = pf::LayerAnimation::keyframes("transform", {}, kShutterDuration, {0, 0.5, 0.75, 1});
  shutter.timingFunctions.assign(3, pf::TimingFunction::linear());
  shutter.fillMode = pf::FillMode::Forwards;
  animateBlades(shutter, "shutter");
}

void ISIrisView::dismiss() { statisIrisView_->setHidden(true); }

void ISIrisView::animationDidStart(const pf::LayerAnimation&) {
  setHidden(false);
  statisIrisView_->setHidden(true);
}

void ISIrisView::animationDidStop(const pf::LayerAnimation&, bool finished) {
  // The first finished stop hides the view; the other blades' stops find it hidden and return, and
  // interrupted animations are ignored.
  if (!finished || isHidden()) return;
  setHidden(true);
  if (currentAction_ == kClose) statisIrisView_->setHidden(false);
}
