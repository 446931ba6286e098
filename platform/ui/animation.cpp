/*
 * Keeps one process-wide State: a capped log of AnimationRecords, pending entries by id whose
 * completions fire from timers set with after(), and per-view lists of LayerEntry for
 * LayerAnimation objects. animate, transition, platform, addLayerAnimation and
 * addKeyframeAnimation only record and schedule completion. presentation() computes what a view
 * shows now. It starts from the model transform, alpha, centre and bounds, overrides the transform
 * with the newest key-frame "transform" animation, then applies each layer entry in order.
 * Removals report stop through the run loop, and reset() bumps generation so every earlier timer
 * or post does nothing.
 */
#include "platform/ui/animation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <type_traits>
#include <unordered_map>

#include "platform/core/clock.h"
#include "platform/core/run_loop.h"
#include "platform/ui/view.h"

namespace pf {
namespace {

// A record whose completion has not yet run. view is a raw address used only for matching;
// animated tells whether that view still lives.
struct Pending {
  Animation::Completion completion;
  const View* view = nullptr;
  std::string key;
  bool layer = false;
  std::shared_ptr<const KeyframeAnimation> keyframes;  // a key-frame animation of "transform"
  std::weak_ptr<View> animated;                        // its view (a freed one's address may be reused)
  double startTime = 0;
};

// An animation added with Animation::addAnimation, on its view.
struct LayerEntry {
  // The same id as the log record, used by isRunning and the scheduled callbacks.
  int id = 0;
  std::string key;
  std::shared_ptr<LayerAnimation> animation;
  double begin = 0;  // monotonic time its first pass starts
  bool started = false;
  bool ended = false;  // reached its end and was kept (removedOnCompletion false)
};

struct State {
  std::vector<AnimationRecord> log;
  // A std::map ordered by id, so reverse iteration visits the newest first.
  std::map<int, Pending> pending;
  // Keyed by view address; only removal, forgetView and reset clear a view's list.
  std::unordered_map<const View*, std::vector<LayerEntry>> layers;
  int nextId = 1;
  // Captured by each scheduled callback; a mismatch means reset() ran since it was scheduled.
  unsigned generation = 0;
};

// The timing curves as the usual cubic Bezier curves from (0, 0) to (1, 1): progress y at the
// time fraction x.
double timingProgress(AnimationCurve curve, double x) {
  // Sets the control points' x coordinates; their y coordinates are 0 and 1.
  double x1 = 0, x2 = 1;
  switch (curve) {
    case AnimationCurve::Linear: return x;
    case AnimationCurve::EaseIn: x1 = 0.42; x2 = 1; break;
    case AnimationCurve::EaseOut: x1 = 0; x2 = 0.58; break;
    case AnimationCurve::EaseInOut: x1 = 0.42; x2 = 0.58; break;
  }
  // y1 = 0 and y2 = 1 for all three.
  auto bez = [](double p1, double p2, double s) {
    double r = 1 - s;
    return 3 * p1 * s * r * r + 3 * p2 * s * s * r + s * s * s;
  };
  // Solves bez(x1, x2, s) = x for the curve parameter s by 60 halvings, then returns y at that s.
  double lo = 0, hi = 1, s = x;
  for (int i = 0; i < 60; ++i) {  // x(s) rises monotonically: bisect
    s = (lo + hi) / 2;
    if (bez(x1, x2, s) < x) lo = s;
    else hi = s;
  }
  return bez(0, 1, s);
}

// A flat transform as rotation(angle) * [sx u; 0 v] plus a move: the x axis goes to sx along the
// angle, the y axis to (u, v) in the rotated frame (v is the y scale, u the shear).
struct Parts {
  double tx = 0, ty = 0, angle = 0, sx = 1, u = 0, v = 1;
};

Parts decompose(const AffineTransform& m) {
  Parts p;
  p.tx = m.tx;
  p.ty = m.ty;
  // sx is the length of the image of the x axis and angle its direction; a zero length gives angle
  // 0.
  p.sx = std::hypot(m.a, m.b);
  p.angle = p.sx > 0 ? std::atan2(m.b, m.a) : 0;
  double co = std::cos(p.angle), si = std::sin(p.angle);
  // u and v are the second column rotated back by the angle. Example: a 90-degree rotation (a 0, b
  // 1, c -1, d 0) gives sx 1, angle pi/2, u 0 and v 1.
  p.u = co * m.c + si * m.d;
  p.v = -si * m.c + co * m.d;
  return p;
}

AffineTransform compose(const Parts& p) {
  double co = std::cos(p.angle), si = std::sin(p.angle);
  return {p.sx * co, p.sx * si, co * p.u - si * p.v, si * p.u + co * p.v, p.tx, p.ty};
}

// Blends by parts, turning the shorter way, so a rotation keeps its size half way through.
AffineTransform blend(const AffineTransform& a, const AffineTransform& b, double f) {
  auto mix = [f](double p, double q) { return p + (q - p) * f; };
  Parts pa = decompose(a), pb = decompose(b);
  // The difference is reduced to [-pi, pi]. Example: from 170 to -170 degrees, the raw difference
  // of -340 becomes +20, so it turns 20 degrees rather than 340.
  double turn = std::remainder(pb.angle - pa.angle, 2 * std::numbers::pi);
  Parts r;
  r.tx = mix(pa.tx, pb.tx);
  r.ty = mix(pa.ty, pb.ty);
  r.angle = pa.angle + turn * f;
  r.sx = mix(pa.sx, pb.sx);
  r.u = mix(pa.u, pb.u);
  r.v = mix(pa.v, pb.v);
  return compose(r);
}

AffineTransform valueAt(const KeyframeAnimation& k, double elapsed) {
  const auto& v = k.values;
  // A zero duration jumps straight to the end value.
  double t = k.duration > 0 ? std::clamp(elapsed / k.duration, 0.0, 1.0) : 1.0;
  t = timingProgress(k.timing, t);
  const std::size_t n = v.size();
  if (n == 1) return v[0];
  auto timeOf = [&](std::size_t i) {
    // keyTimes are used only when there is one per value; otherwise values are evenly spaced, so
    // three values sit at 0, 0.5 and 1.
    return k.keyTimes.size() == n ? k.keyTimes[i] : static_cast<double>(i) / static_cast<double>(n - 1);
  };
  if (t <= timeOf(0)) return v[0];
  for (std::size_t i = 0; i + 1 < n; ++i) {
    double t0 = timeOf(i), t1 = timeOf(i + 1);
    // Two equal key times jump to the later value.
    if (t < t1) return t1 > t0 ? blend(v[i], v[i + 1], (t - t0) / (t1 - t0)) : v[i + 1];
  }
  return v[n - 1];
}

// Never destroyed: views that outlive the statics at exit still forget their animations here.
State& state() {
  static auto* s = new State();
  return *s;
}

// --- layer animations --------------------------------------------------------------------------

double passOf(const LayerAnimation& a, double fallback) { return a.duration > 0 ? a.duration : fallback; }

double activeOf(const LayerAnimation& a, double fallback) {
  // A repeatCount of 0 or less counts as one pass, an infinite count gives infinite active time,
  // and autoreverse doubles each pass. Example: 0.5 s with autoreverse and 2 repeats is active for
  // 2 s.
  double n = a.repeatCount > 0 ? a.repeatCount : 1;
  if (std::isinf(n)) return std::numeric_limits<double>::infinity();
  return passOf(a, fallback) * (a.autoreverses ? 2 : 1) * n;
}

// Progress through one pass (after the timing function) at `t` seconds after the start; nullopt
// when the animation shows nothing then.
std::optional<double> progressAt(const LayerAnimation& a, double t, double fallback) {
  const double pass = passOf(a, fallback);
  const double cycle = pass * (a.autoreverses ? 2 : 1);
  const double active = activeOf(a, fallback);
  double inCycle;
  if (t < 0) {
    // Before the start, only the Backwards and Both fill modes show the starting value.
    if (a.fillMode != FillMode::Backwards && a.fillMode != FillMode::Both) return std::nullopt;
    inCycle = 0;
  } else if (t >= active) {
    // The very end still shows the end value: a group held at its end holds its members there.
    if (t > active && a.fillMode != FillMode::Forwards && a.fillMode != FillMode::Both) return std::nullopt;
    double n = a.repeatCount > 0 ? a.repeatCount : 1;
    double part = n - std::floor(n);
    // Example: a repeat of 2.5 with cycle 1 gives part 0.5, so the end holds the point half way
    // through the last cycle.
    inCycle = part == 0 ? cycle : part * cycle;  // where the last pass stopped
  } else {
    inCycle = std::fmod(t, cycle);
  }
  // The second half of an autoreversing cycle runs backwards: pass 1, cycle 2 and inCycle 1.5 give
  // x 0.5.
  double x = inCycle <= pass ? inCycle / pass : (cycle - inCycle) / pass;
  return a.timing.progress(std::clamp(x, 0.0, 1.0));
}

std::optional<AnimatedValue> mixValues(const AnimatedValue& from, const AnimatedValue& to, double f) {
  // Values of different types do not mix; nullopt means nothing is written.
  if (from.index() != to.index()) return std::nullopt;
  auto mix = [f](double p, double q) { return p + (q - p) * f; };
  return std::visit(
      [&](const auto& a) -> AnimatedValue {
        using T = std::decay_t<decltype(a)>;
        const T& b = std::get<T>(to);
        if constexpr (std::is_same_v<T, double>) return mix(a, b);
        else if constexpr (std::is_same_v<T, Point>) return Point{mix(a.x, b.x), mix(a.y, b.y)};
        else if constexpr (std::is_same_v<T, Size>) return Size{mix(a.width, b.width), mix(a.height, b.height)};
        else if constexpr (std::is_same_v<T, Rect>)
          return Rect{mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
        else return blend(a, b, f);
      },
      from);
}

// a + b (sign 1) or a - b (sign -1), for the by-values of basic animations.
std::optional<AnimatedValue> addValues(const AnimatedValue& a, const AnimatedValue& b, double sign) {
  if (a.index() != b.index()) return std::nullopt;
  return std::visit(
      [&](const auto& x) -> AnimatedValue {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b);
        if constexpr (std::is_same_v<T, double>) return x + sign * y;
        else if constexpr (std::is_same_v<T, Point>) return Point{x.x + sign * y.x, x.y + sign * y.y};
        else if constexpr (std::is_same_v<T, Size>) return Size{x.width + sign * y.width, x.height + sign * y.height};
        else if constexpr (std::is_same_v<T, Rect>)
          return Rect{x.x() + sign * y.x(), x.y() + sign * y.y(), x.width() + sign * y.width(),
                      x.height() + sign * y.height()};
        else return sign > 0 ? x.concat(y) : x.concat(y.inverted());
      },
      a);
}

// The value of a key path in `pv`; nullopt for a key path that nothing drawn has.
std::optional<AnimatedValue> readValue(const PresentationValues& pv, const std::string& k) {
  if (k == "transform") return pv.transform;
  if (k == "opacity") return pv.opacity;
  if (k == "position") return pv.position;
  if (k == "position.x") return pv.position.x;
  if (k == "position.y") return pv.position.y;
  if (k == "bounds") return pv.bounds;
  if (k == "bounds.size") return pv.bounds.size;
  if (k == "bounds.origin") return pv.bounds.origin;
  // Sub-keys of transform are read from its decomposition. Any other key gives nullopt, so a basic
  // animation on it is skipped.
  if (k.rfind("transform.", 0) != 0) return std::nullopt;
  Parts p = decompose(pv.transform);
  if (k == "transform.rotation" || k == "transform.rotation.z") return p.angle;
  if (k == "transform.scale" || k == "transform.scale.x") return p.sx;
  if (k == "transform.scale.y") return p.v;
  if (k == "transform.translation.x") return p.tx;
  if (k == "transform.translation.y") return p.ty;
  if (k == "transform.translation") return Size{p.tx, p.ty};
  return std::nullopt;
}

void writeValue(PresentationValues& pv, const std::string& k, const AnimatedValue& value) {
  const double* d = std::get_if<double>(&value);
  if (k == "transform") {
    if (auto* t = std::get_if<AffineTransform>(&value)) pv.transform = *t;
  } else if (k == "opacity") {
    if (d) pv.opacity = std::clamp(*d, 0.0, 1.0);
  } else if (k == "position") {
    if (auto* p = std::get_if<Point>(&value)) pv.position = *p;
  } else if (k == "position.x") {
    if (d) pv.position.x = *d;
  } else if (k == "position.y") {
    if (d) pv.position.y = *d;
  } else if (k == "bounds") {
    if (auto* r = std::get_if<Rect>(&value)) pv.bounds = *r;
  } else if (k == "bounds.size") {
    if (auto* s = std::get_if<Size>(&value)) pv.bounds.size = *s;
  } else if (k == "bounds.origin") {
    if (auto* p = std::get_if<Point>(&value)) pv.bounds.origin = *p;
  } else if (k.rfind("transform.", 0) == 0) {
    Parts p = decompose(pv.transform);
    auto setScaleY = [&p](double v) {
      // Keeps the shear in proportion when the y scale changes; when the old v is 0, the shear is
      // reset to 0.
      p.u = p.v != 0 ? p.u * v / p.v : 0;
      p.v = v;
    };
    if (d && (k == "transform.rotation" || k == "transform.rotation.z")) p.angle = *d;
    else if (d && k == "transform.scale") p.sx = *d, setScaleY(*d);
    else if (d && k == "transform.scale.x") p.sx = *d;
    else if (d && k == "transform.scale.y") setScaleY(*d);
    else if (d && k == "transform.translation.x") p.tx = *d;
    else if (d && k == "transform.translation.y") p.ty = *d;
    else if (auto* s = std::get_if<Size>(&value); s && k == "transform.translation") p.tx = s->width, p.ty = s->height;
    else return;
    // Recomposes only for a recognised transform sub-key with a value of the right type; anything
    // else returned above without writing.
    pv.transform = compose(p);
  }
}

std::optional<AnimatedValue> keyframeValue(const LayerAnimation& a, double f) {
  const auto& v = a.values;
  const std::size_t n = v.size();
  if (n == 0) return std::nullopt;
  auto timeOf = [&](std::size_t i) {
    if (n == 1) return 0.0;
    return a.keyTimes.size() == n ? a.keyTimes[i] : static_cast<double>(i) / static_cast<double>(n - 1);
  };
  // A single value holds for the whole run. Segment i uses timingFunctions[i] when present and is
  // linear otherwise.
  if (n == 1 || f <= timeOf(0)) return v[0];
  for (std::size_t i = 0; i + 1 < n; ++i) {
    double t0 = timeOf(i), t1 = timeOf(i + 1);
    if (f < t1) {
      if (!(t1 > t0)) return v[i + 1];
      double x = (f - t0) / (t1 - t0);
      if (i < a.timingFunctions.size()) x = a.timingFunctions[i].progress(x);
      return mixValues(v[i], v[i + 1], x);
    }
  }
  return v[n - 1];
}

// Applies what `a` shows `t` seconds after its start over `pv`.
void applyAnimation(const LayerAnimation& a, double t, double fallback, PresentationValues& pv) {
  auto f = progressAt(a, t, fallback);
  if (!f) return;
  if (a.kind == LayerAnimation::Kind::Group) {
    const double pass = passOf(a, fallback);
    const double local = *f * pass;
    // Members run on the group's pass clock, offset by their own beginTime, with the group's pass
    // as their fallback duration.
    for (const auto& member : a.animations) applyAnimation(member, local - member.beginTime, pass, pv);
    return;
  }
  std::optional<AnimatedValue> value;
  if (a.kind == LayerAnimation::Kind::Keyframe) {
    value = keyframeValue(a, *f);
  } else {
    auto base = readValue(pv, a.keyPath);
    if (!base) return;
    std::optional<AnimatedValue> from = a.from, to = a.to;
    // by rules: from and by give to = from + by; to and by give from = to - by; by alone goes from
    // the current value to current + by. A missing end is filled with the current value.
    if (from && !to && a.by) to = addValues(*from, *a.by, 1);
    else if (!from && to && a.by) from = addValues(*to, *a.by, -1);
    else if (!from && !to && a.by) from = base, to = addValues(*base, *a.by, 1);
    if (!from) from = base;
    if (!to) to = base;
    if (from && to) value = mixValues(*from, *to, *f);
  }
  if (value) writeValue(pv, a.keyPath, *value);
}

LayerEntry* findEntry(int id) {
  for (auto& [view, list] : state().layers)
    for (auto& e : list)
      if (e.id == id) return &e;
  return nullptr;
}

void reportStart(const std::shared_ptr<LayerAnimation>& a) {
  if (auto d = a->delegate.lock()) d->animationDidStart(*a);
  if (a->onStart) a->onStart();
}

void reportStop(const std::shared_ptr<LayerAnimation>& a, bool finished) {
  if (auto d = a->delegate.lock()) d->animationDidStop(*a, finished);
  if (a->onStop) a->onStop(finished);
}

void markEnded(int id, bool cancelled) {
  for (auto& r : state().log) {
    if (r.id == id) {
      r.finished = !cancelled;
      r.cancelled = cancelled;
    }
  }
}

int record(AnimationRecord r, double total, Animation::Completion completion, bool scheduleEnd = true,
           std::shared_ptr<const KeyframeAnimation> keyframes = nullptr) {
  State& s = state();
  r.id = s.nextId++;
  r.startTime = monotonicNow();
  r.curve = Animation::curveOf(r.options);
  r.beginFromCurrentState = (r.options & AnimationOption::BeginFromCurrentState) != 0;
  // Once the log reaches 512 records, the oldest 128 are dropped, so find() no longer sees their
  // ids.
  if (s.log.size() >= 512) s.log.erase(s.log.begin(), s.log.begin() + 128);
  s.log.push_back(r);
  // The raw address is stored for matching even if the view dies later.
  const View* v = r.view.lock().get();
  s.pending[r.id] = Pending{std::move(completion), v, r.name, r.kind == AnimationRecord::Kind::Layer,
                            std::move(keyframes), r.view, r.startTime};
  if (scheduleEnd) {
    int id = r.id;
    unsigned gen = s.generation;
    // The timer completion is skipped after reset() or when the entry was already removed.
    // Otherwise the record is marked finished before the completion runs with true.
    after(total < 0 ? 0 : total, [id, gen] {
      State& st = state();
      if (gen != st.generation) return;
      auto it = st.pending.find(id);
      if (it == st.pending.end()) return;
      auto done = std::move(it->second.completion);
      st.pending.erase(it);
      markEnded(id, false);
      if (done) done(true);
    });
  }
  return r.id;
}

}  // namespace

int Animation::animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                       Completion completion) {
  AnimationRecord r;
  r.kind = AnimationRecord::Kind::Property;
  r.duration = duration < 0 ? 0 : duration;
  r.delay = delay < 0 ? 0 : delay;
  r.options = options;
  // Changes are applied immediately; the call only records them, and nothing is interpolated.
  if (changes) changes();
  return record(r, r.duration + r.delay, std::move(completion));
}

int Animation::transition(const std::shared_ptr<View>& view, double duration, TransitionType type,
                          TransitionSubtype subtype, unsigned options, const std::function<void()>& changes,
                          Completion completion) {
  AnimationRecord r;
  r.kind = AnimationRecord::Kind::Transition;
  r.duration = duration < 0 ? 0 : duration;
  r.options = options;
  r.transition = type;
  r.subtype = subtype;
  r.view = view;
  if (changes) changes();
  return record(r, r.duration, std::move(completion));
}

int Animation::addLayerAnimation(const std::shared_ptr<View>& view, const std::string& key, double duration,
                                 Completion completion, double repeatCount) {
  AnimationRecord r;
  r.kind = AnimationRecord::Kind::Layer;
  r.duration = duration < 0 ? 0 : duration;
  r.name = key;
  r.view = view;
  // Negative counts or counts above a million mean forever: no end is scheduled, so the entry
  // stays pending until removed.
  bool forever = repeatCount < 0 || repeatCount > 1e6;
  // Example: 2 s with 3 repeats completes after 6 s; a count of 0 or less counts as one pass.
  double total = r.duration * (repeatCount > 0 ? repeatCount : 1);
  return record(r, total, std::move(completion), !forever);
}

int Animation::addKeyframeAnimation(const std::shared_ptr<View>& view, const std::string& key,
                                    const KeyframeAnimation& animation, Completion completion) {
  AnimationRecord r;
  r.kind = AnimationRecord::Kind::Layer;
  r.duration = animation.duration < 0 ? 0 : animation.duration;
  r.options = static_cast<unsigned>(animation.timing) << 16;
  r.name = key;
  r.view = view;
  r.keyPath = animation.keyPath;
  r.values = animation.values;
  r.keyTimes = animation.keyTimes;
  std::shared_ptr<const KeyframeAnimation> drawn;
  // Only a "transform" key-frame animation with values on a view gets a drawn copy; others are
  // only logged.
  if (view && animation.keyPath == "transform" && !animation.values.empty()) {
    auto k = std::make_shared<KeyframeAnimation>(animation);
    k->duration = r.duration;
    drawn = std::move(k);
  }
  return record(r, r.duration, std::move(completion), true, std::move(drawn));
}

namespace {

std::optional<AffineTransform> keyframeTransform(const View* view) {
  const State& s = state();
  // The newest wins, as the last animation added to a layer is the one drawn.
  for (auto it = s.pending.rbegin(); it != s.pending.rend(); ++it) {
    const Pending& p = it->second;
    // The expired check keeps an animation on a freed view from applying to a new view at the same
    // address.
    if (p.keyframes && p.view == view && !p.animated.expired()) return valueAt(*p.keyframes, monotonicNow() - p.startTime);
  }
  return std::nullopt;
}

// Takes the view's entries that match out of its list; those not yet ended report their stop
// (finished false) through the run loop.
void removeEntries(const View* view, const std::string& key, bool all) {
  State& s = state();
  auto it = s.layers.find(view);
  if (it == s.layers.end()) return;
  std::vector<LayerEntry> removed;
  auto& list = it->second;
  for (auto e = list.begin(); e != list.end();) {
    if (all || e->key == key) {
      removed.push_back(std::move(*e));
      e = list.erase(e);
    } else {
      ++e;
    }
  }
  // An emptied list is erased so presentation() and animationKeys find nothing for the view.
  if (list.empty()) s.layers.erase(it);
  for (auto& e : removed) {
    if (e.ended) continue;
    markEnded(e.id, true);
    unsigned gen = s.generation;
    // The stop is reported later through the run loop rather than during removal, and is skipped
    // after reset().
    RunLoop::main().post([a = e.animation, gen] {
      if (gen == state().generation) reportStop(a, false);
    });
  }
}

}  // namespace

std::optional<AffineTransform> Animation::presentationTransform(const View* view) {
  auto old = keyframeTransform(view);
  const State& s = state();
  // With no layer entries, the result is the key-frame transform or nullopt.
  if (!view || s.layers.find(view) == s.layers.end()) return old;
  AffineTransform drawn = presentation(*view).transform;
  // nullopt means the drawn transform equals the model transform.
  if (!old && drawn == view->transform()) return std::nullopt;
  return drawn;
}

PresentationValues Animation::presentation(const View& view) {
  PresentationValues pv{view.transform(), view.alpha(), view.center(), view.bounds()};
  const State& s = state();
  if (!s.pending.empty())
    if (auto t = keyframeTransform(&view)) pv.transform = *t;
  auto it = s.layers.find(&view);
  if (it == s.layers.end()) return pv;
  const double now = monotonicNow();
  // A zero duration falls back to 0.25 s. Entries apply in the order added, so a later one on the
  // same key path overwrites an earlier one.
  for (const auto& e : it->second) applyAnimation(*e.animation, now - e.begin, 0.25, pv);
  return pv;
}

int Animation::addAnimation(const std::shared_ptr<View>& view, const LayerAnimation& animation, const std::string& key) {
  // A null view returns 0, which is never a real id because ids start at 1.
  if (!view) return 0;
  State& s = state();
  auto a = std::make_shared<LayerAnimation>(animation);
  AnimationRecord r;
  r.kind = AnimationRecord::Kind::Layer;
  // A duration of 0 or less is logged as 0.25 s.
  r.duration = passOf(*a, 0.25);
  r.delay = a->beginTime > 0 ? a->beginTime : 0;
  r.name = key;
  r.view = view;
  r.keyPath = a->keyPath;
  r.keyTimes = a->keyTimes;
  // The log keeps only transform values.
  for (const auto& v : a->values)
    if (auto* t = std::get_if<AffineTransform>(&v)) r.values.push_back(*t);
  r.layerAnimation = a;
  r.id = s.nextId++;
  r.startTime = monotonicNow();
  if (s.log.size() >= 512) s.log.erase(s.log.begin(), s.log.begin() + 128);
  s.log.push_back(r);

  // A non-empty key replaces the earlier animation under that key, which reports a stop with
  // false. An empty key never replaces anything.
  if (!key.empty()) removeEntries(view.get(), key, false);
  const int id = r.id;
  const double delay = r.delay;
  // begin is now plus beginTime; until then applyAnimation sees a negative time.
  s.layers[view.get()].push_back(LayerEntry{id, key, a, r.startTime + delay});
  view->setNeedsDisplay();

  const unsigned gen = s.generation;
  // The start is reported after the delay, unless the entry was removed or the end already
  // reported it.
  after(delay, [id, gen] {
    if (gen != state().generation) return;
    LayerEntry* e = findEntry(id);
    if (!e || e->started) return;
    e->started = true;
    reportStart(e->animation);
  });
  const double active = a->activeDuration();
  if (std::isfinite(active)) {
    // An infinite active duration never ends by itself.
    after(delay + active, [id, gen] {
      State& st = state();
      if (gen != st.generation) return;
      for (auto it = st.layers.begin(); it != st.layers.end(); ++it) {
        auto& list = it->second;
        auto e = std::find_if(list.begin(), list.end(), [id](const LayerEntry& x) { return x.id == id; });
        if (e == list.end()) continue;
        auto anim = e->animation;
        // If the end fires before the start timer, the start is reported first, so listeners
        // always see start before stop.
        bool wasStarted = e->started;
        e->started = true;
        // With removedOnCompletion false, the entry stays and keeps its fill but is flagged ended
        // and no longer counts as running.
        if (anim->removedOnCompletion) {
          list.erase(e);
          if (list.empty()) st.layers.erase(it);
        } else {
          e->ended = true;
        }
        markEnded(id, false);
        if (!wasStarted) reportStart(anim);
        reportStop(anim, true);
        return;
      }
    });
  }
  return id;
}

const LayerAnimation* Animation::animationForKey(const View* view, const std::string& key) {
  const State& s = state();
  auto it = s.layers.find(view);
  // An empty key never matches, even though entries added without a key store an empty key.
  if (it == s.layers.end() || key.empty()) return nullptr;
  for (const auto& e : it->second)
    if (e.key == key) return e.animation.get();
  return nullptr;
}

std::vector<std::string> Animation::animationKeys(const View* view) {
  std::vector<std::string> keys;
  const State& s = state();
  if (auto it = s.layers.find(view); it != s.layers.end())
    for (const auto& e : it->second)
      if (!e.key.empty()) keys.push_back(e.key);
  return keys;
}

// Drops the entries without stop reports; pending records are untouched.
void Animation::forgetView(const View* view) { state().layers.erase(view); }

void Animation::removeLayerAnimations(const View* view, const std::string& key) {
  // An empty key means every entry on the view.
  removeEntries(view, key, key.empty());
  State& s = state();
  std::vector<std::pair<int, Completion>> ended;
  for (auto it = s.pending.begin(); it != s.pending.end();) {
    // Only layer-kind pending entries for this view are taken; property and transition records are
    // untouched.
    if (it->second.layer && it->second.view == view && (key.empty() || it->second.key == key)) {
      ended.emplace_back(it->first, std::move(it->second.completion));
      it = s.pending.erase(it);
    } else {
      ++it;
    }
  }
  // Completions run after the loop so they can add animations without disturbing the iteration.
  for (auto& [id, done] : ended) {
    markEnded(id, true);
    if (done) done(false);
  }
}

int Animation::platform(const std::string& name, double duration, Completion completion) {
  AnimationRecord r;
  r.kind = AnimationRecord::Kind::Transition;
  r.duration = duration;
  r.name = name;
  // Logged as a Push transition under the given name, tied to no view.
  r.transition = TransitionType::Push;
  return record(r, duration, std::move(completion));
}

bool Animation::isRunning(int id) {
  // Running means pending, or a layer entry that has not ended.
  if (state().pending.count(id) != 0) return true;
  const LayerEntry* e = findEntry(id);
  return e && !e->ended;
}

std::size_t Animation::runningCount() {
  std::size_t n = state().pending.size();
  for (const auto& [view, list] : state().layers)
    for (const auto& e : list) n += e.ended ? 0 : 1;
  return n;
}
const std::vector<AnimationRecord>& Animation::log() { return state().log; }

const AnimationRecord* Animation::find(int id) {
  for (const auto& r : state().log)
    if (r.id == id) return &r;
  return nullptr;
}

void Animation::clearLog() { state().log.clear(); }

void Animation::reset() {
  State& s = state();
  s.log.clear();
  s.pending.clear();
  s.layers.clear();
  // Bumping generation makes every timer and post scheduled before now return without effect.
  ++s.generation;
}

// --- layer animation values ------------------------------------------------------------------

TimingFunction TimingFunction::of(AnimationCurve curve) {
  switch (curve) {
    case AnimationCurve::EaseIn: return easeIn();
    case AnimationCurve::EaseOut: return easeOut();
    case AnimationCurve::EaseInOut: return easeInEaseOut();
    case AnimationCurve::Linear: break;
  }
  return linear();
}

double TimingFunction::progress(double x) const {
  // Equal control points lie on the diagonal, so the curve is the identity.
  if (x1 == y1 && x2 == y2) return x;  // a straight line
  auto bez = [](double p1, double p2, double s) {
    double r = 1 - s;
    return 3 * p1 * s * r * r + 3 * p2 * s * s * r + s * s * s;
  };
  double lo = 0, hi = 1, s = x;
  // The same bisection as timingProgress, but using this function's own y control points.
  for (int i = 0; i < 60; ++i) {  // x(s) rises monotonically for control x within 0..1: bisect
    s = (lo + hi) / 2;
    if (bez(x1, x2, s) < x) lo = s;
    else hi = s;
  }
  return bez(y1, y2, s);
}

LayerAnimation LayerAnimation::basic(std::string keyPath, std::optional<AnimatedValue> from,
                                     std::optional<AnimatedValue> to, double duration) {
  LayerAnimation a;
  a.keyPath = std::move(keyPath);
  a.from = std::move(from);
  a.to = std::move(to);
  a.duration = duration;
  return a;
}

LayerAnimation LayerAnimation::keyframes(std::string keyPath, std::vector<AnimatedValue> values, double duration,
                                         std::vector<double> keyTimes) {
  LayerAnimation a;
  a.kind = Kind::Keyframe;
  a.keyPath = std::move(keyPath);
  a.values = std::move(values);
  a.keyTimes = std::move(keyTimes);
  a.duration = duration;
  return a;
}

LayerAnimation LayerAnimation::group(std::vector<LayerAnimation> animations, double duration) {
  LayerAnimation a;
  a.kind = Kind::Group;
  a.animations = std::move(animations);
  a.duration = duration;
  return a;
}

// Uses the same 0.25 s fallback as presentation() and addAnimation.
double LayerAnimation::activeDuration() const { return activeOf(*this, 0.25); }

}  // namespace pf
