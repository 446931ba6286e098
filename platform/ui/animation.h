// Animations as the app sees them: changes apply at once (as the phone's model layer did) and the
// completion runs once the duration (plus delay) has passed on the platform clock, through the
// main run loop. Each animation is recorded, with its duration, delay, options, curve and kind,
// in a log that tests read and clear.
//
// Key-frame animations of a view's transform are the exception: the view is drawn with the
// transform they give at the current platform time, while its own transform (the model value)
// stays as it was set; once one ends it is removed and the view is drawn as its model says.
//
// Main thread only. Completions run in the order they fall due; one whose animation was
// cancelled runs with finished = false at once.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/gfx/geometry.h"

namespace pf {

class View;

// Bits of the options argument. The curve and the transition are small numbers in their fields.
namespace AnimationOption {
constexpr unsigned LayoutSubviews = 1u << 0;
constexpr unsigned AllowUserInteraction = 1u << 1;
constexpr unsigned BeginFromCurrentState = 1u << 2;
constexpr unsigned Repeat = 1u << 3;
constexpr unsigned Autoreverse = 1u << 4;
constexpr unsigned CurveEaseInOut = 0u << 16;
constexpr unsigned CurveEaseIn = 1u << 16;
constexpr unsigned CurveEaseOut = 2u << 16;
constexpr unsigned CurveLinear = 3u << 16;
constexpr unsigned TransitionNone = 0u << 20;
constexpr unsigned TransitionFlipFromLeft = 1u << 20;
constexpr unsigned TransitionFlipFromRight = 2u << 20;
constexpr unsigned TransitionCurlUp = 3u << 20;
constexpr unsigned TransitionCurlDown = 4u << 20;
constexpr unsigned TransitionCrossDissolve = 5u << 20;
}  // namespace AnimationOption

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };
enum class TransitionType { None, Fade, MoveIn, Push, Reveal, FlipFromLeft, FlipFromRight, CurlUp, CurlDown, CrossDissolve };
enum class TransitionSubtype { None, FromLeft, FromRight, FromTop, FromBottom };

// A key-frame animation of one layer property: the values it passes through and when. Only the
// "transform" key path changes how the view is drawn; the platform's transforms are flat, so a
// scale's depth factor has no counterpart here.
struct KeyframeAnimation {
  std::string keyPath;
  std::vector<AffineTransform> values;
  // Fractions of the duration (0 to 1, not decreasing), one per value; when empty or of another
  // length the values are spread evenly.
  std::vector<double> keyTimes;
  double duration = 0;
  // Maps elapsed time to progress over the whole animation; values are blended between
  // neighbouring key times by their parts (move, rotation by the shorter way, scale, shear).
  AnimationCurve timing = AnimationCurve::Linear;
};

// A timing function: the cubic Bezier curve from (0, 0) through (x1, y1) and (x2, y2) to (1, 1)
// that maps a time fraction to a progress fraction.
struct TimingFunction {
  double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
  static TimingFunction linear() { return {0, 0, 1, 1}; }
  static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
  static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
  static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
  static TimingFunction of(AnimationCurve curve);
  double progress(double fraction) const;
  friend bool operator==(const TimingFunction&, const TimingFunction&) = default;
};

// A value of an animated layer property. Which kind a key path takes:
//   "transform"                                    AffineTransform
//   "transform.rotation", "transform.rotation.z"   double (radians; sets the rotation part)
//   "transform.scale", "transform.scale.x", ".y"   double (sets the scale part)
//   "transform.translation.x", ".y"                double; "transform.translation": Size
//   "opacity"                                      double
//   "position"                                     Point; "position.x", "position.y": double
//   "bounds"                                       Rect; "bounds.size": Size; "bounds.origin": Point
// Other key paths are kept and reported but change nothing that is drawn.
using AnimatedValue = std::variant<double, Point, Size, Rect, AffineTransform>;

// Which side of its active time an animation still shows its values on.
enum class FillMode { Removed, Forwards, Backwards, Both };

struct LayerAnimation;

// Told when an animation added with Animation::addAnimation starts and stops, on the main
// thread through the run loop (never from inside the call that added or removed it).
class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  virtual void animationDidStart(const LayerAnimation& animation) { (void)animation; }
  // finished is false when it was removed, or replaced under its key, before its end.
  virtual void animationDidStop(const LayerAnimation& animation, bool finished) {
    (void)animation;
    (void)finished;
  }
};

// An animation of a view's layer properties: a basic one (from, to, by), a key-frame one (values
// at key times, one timing function per segment) or a group of others running on the group's
// time. The model values of the view never change; the view is drawn with the values the
// animation gives at the platform clock's time.
struct LayerAnimation {
  enum class Kind { Basic, Keyframe, Group };
  Kind kind = Kind::Basic;
  std::string keyPath;

  // Basic: from and to; from and from + by; to - by and to. A missing end is the value the
  // property has without this animation.
  std::optional<AnimatedValue> from, to, by;

  // Key-frame: the values; key times (0 to 1, not decreasing, one per value; spread evenly when
  // of another length); timing functions per segment (linear where missing).
  std::vector<AnimatedValue> values;
  std::vector<double> keyTimes;
  std::vector<TimingFunction> timingFunctions;

  // Group: its members, timed within the group (their beginTime is an offset into it, a
  // duration of 0 takes the group's); the group's duration cuts them off.
  std::vector<LayerAnimation> animations;

  double beginTime = 0;   // delay after being added (for a member: offset into its group)
  double duration = 0;    // seconds of one pass; 0 means 0.25
  double repeatCount = 0; // passes (0 is one; fractions end part way; infinity never ends)
  bool autoreverses = false;  // each pass runs forwards and then back
  TimingFunction timing = TimingFunction::linear();  // over each pass
  bool removedOnCompletion = true;
  FillMode fillMode = FillMode::Removed;

  std::weak_ptr<AnimationDelegate> delegate;
  std::function<void()> onStart;              // beside the delegate, for callers without one
  std::function<void(bool finished)> onStop;
  std::map<std::string, std::string> userInfo;  // values the app keeps on the animation

  static LayerAnimation basic(std::string keyPath, std::optional<AnimatedValue> from,
                              std::optional<AnimatedValue> to, double duration);
  static LayerAnimation keyframes(std::string keyPath, std::vector<AnimatedValue> values, double duration,
                                  std::vector<double> keyTimes = {});
  static LayerAnimation group(std::vector<LayerAnimation> animations, double duration);

  // Seconds from its start to its end (beginTime not included); infinity when it never ends.
  double activeDuration() const;
};

// What a view is drawn with at a moment: its model values with its animations applied.
struct PresentationValues {
  AffineTransform transform;
  double opacity = 1;
  Point position;
  Rect bounds;
};

struct AnimationRecord {
  enum class Kind { Property, Transition, Layer };
  int id = 0;
  Kind kind = Kind::Property;
  double duration = 0;
  double delay = 0;
  unsigned options = 0;
  AnimationCurve curve = AnimationCurve::EaseInOut;
  bool beginFromCurrentState = false;
  TransitionType transition = TransitionType::None;
  TransitionSubtype subtype = TransitionSubtype::None;
  std::string name;  // a layer animation's key, or what the platform animated ("push", "present")
  // A key-frame animation's property, values and key times (as given; empty otherwise).
  std::string keyPath;
  std::vector<AffineTransform> values;
  std::vector<double> keyTimes;
  std::weak_ptr<View> view;
  // An animation added with Animation::addAnimation, as given.
  std::shared_ptr<const LayerAnimation> layerAnimation;
  double startTime = 0;  // monotonic platform time when it was made
  bool finished = false;
  bool cancelled = false;
};

class Animation {
 public:
  using Completion = std::function<void(bool finished)>;

  // A property animation: `changes` runs now; `completion` after delay + duration.
  static int animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                     Completion completion);
  // A transition on a view (fade, move-in, flips...): recorded like the above.
  static int transition(const std::shared_ptr<View>& view, double duration, TransitionType type,
                        TransitionSubtype subtype, unsigned options, const std::function<void()>& changes,
                        Completion completion);
  // A layer or key-frame effect the app adds under a key (a spin, a pulse): recorded and
  // completed the same way. repeatCount < 0 repeats until removed (no completion until then).
  static int addLayerAnimation(const std::shared_ptr<View>& view, const std::string& key, double duration,
                               Completion completion = nullptr, double repeatCount = 1);
  // A key-frame animation on a view's layer, recorded under a key as a layer effect (each call
  // adds one more). The view is drawn as it animates; at the end it is removed and the
  // completion runs with true.
  static int addKeyframeAnimation(const std::shared_ptr<View>& view, const std::string& key,
                                  const KeyframeAnimation& animation, Completion completion = nullptr);
  // The transform a view is drawn with now: that of its most recently added running key-frame
  // animation of "transform", with the animations added by addAnimation applied over it; nullopt
  // when none of them changes it (the view's own transform applies).
  static std::optional<AffineTransform> presentationTransform(const View* view);
  // Ends the layer animations of a view under a key ("" for all); their completions run with
  // false at once, and those added by addAnimation report their stop (finished false) through
  // the run loop.
  static void removeLayerAnimations(const View* view, const std::string& key = "");

  // Adds a layer animation to a view under a key, as the phone's layers took them: one under a
  // key already in use replaces it (the old one reports its stop with finished false). The
  // delegate hears animationDidStart once its beginTime has passed and animationDidStop when it
  // ends, both on the platform clock through the main run loop. At its end it is removed, unless
  // removedOnCompletion is false: then it stays under its key, and with FillMode::Forwards (or
  // Both) the view stays drawn with its end values until it is removed. An empty key replaces
  // nothing. Returns its id in log().
  static int addAnimation(const std::shared_ptr<View>& view, const LayerAnimation& animation,
                          const std::string& key = "");
  // The animation under a key on a view (running, or ended and kept); nullptr when none.
  static const LayerAnimation* animationForKey(const View* view, const std::string& key);
  // The keys of a view's animations added by addAnimation, oldest first.
  static std::vector<std::string> animationKeys(const View* view);
  // The values a view is drawn with now (its model values when nothing animates it).
  static PresentationValues presentation(const View& view);
  // A view is gone: its animations are dropped without reports.
  static void forgetView(const View* view);
  // The platform's own animated steps (navigation pushes, modal presentation) record here too.
  static int platform(const std::string& name, double duration, Completion completion);

  static bool isRunning(int id);
  static std::size_t runningCount();
  // The last animations, oldest first (at most 512 are kept).
  static const std::vector<AnimationRecord>& log();
  static const AnimationRecord* find(int id);
  static void clearLog();
  // For tests: forget everything, including pending completions (they never run).
  static void reset();

  static AnimationCurve curveOf(unsigned options) { return static_cast<AnimationCurve>((options >> 16) & 0xF); }
};

}  // namespace pf
