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
#include <string>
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
  // Maps elapsed time to progress over the whole animation; values are blended linearly between
  // neighbouring key times (entry by entry, which is exact for scales and moves).
  AnimationCurve timing = AnimationCurve::Linear;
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
  // animation of "transform"; nullopt when none runs (the view's own transform applies).
  static std::optional<AffineTransform> presentationTransform(const View* view);
  // Ends the layer animations of a view under a key ("" for all); their completions run with false.
  static void removeLayerAnimations(const View* view, const std::string& key = "");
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
