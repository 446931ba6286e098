#include "platform/ui/animation.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/core/clock.h"
#include "platform/core/run_loop.h"
#include "platform/ui/view.h"

namespace pf {
namespace {

struct Pending {
  Animation::Completion completion;
  const View* view = nullptr;
  std::string key;
  bool layer = false;
  std::shared_ptr<const KeyframeAnimation> keyframes;  // a key-frame animation of "transform"
  std::weak_ptr<View> animated;                        // its view (a freed one's address may be reused)
  double startTime = 0;
};

struct State {
  std::vector<AnimationRecord> log;
  std::map<int, Pending> pending;
  int nextId = 1;
  unsigned generation = 0;
};

// The timing curves as the usual cubic Bezier curves from (0, 0) to (1, 1): progress y at the
// time fraction x.
double timingProgress(AnimationCurve curve, double x) {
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
  double lo = 0, hi = 1, s = x;
  for (int i = 0; i < 60; ++i) {  // x(s) rises monotonically: bisect
    s = (lo + hi) / 2;
    if (bez(x1, x2, s) < x) lo = s;
    else hi = s;
  }
  return bez(0, 1, s);
}

AffineTransform blend(const AffineTransform& a, const AffineTransform& b, double f) {
  auto mix = [f](double p, double q) { return p + (q - p) * f; };
  return {mix(a.a, b.a), mix(a.b, b.b), mix(a.c, b.c), mix(a.d, b.d), mix(a.tx, b.tx), mix(a.ty, b.ty)};
}

AffineTransform valueAt(const KeyframeAnimation& k, double elapsed) {
  const auto& v = k.values;
  double t = k.duration > 0 ? std::clamp(elapsed / k.duration, 0.0, 1.0) : 1.0;
  t = timingProgress(k.timing, t);
  const std::size_t n = v.size();
  if (n == 1) return v[0];
  auto timeOf = [&](std::size_t i) {
    return k.keyTimes.size() == n ? k.keyTimes[i] : static_cast<double>(i) / static_cast<double>(n - 1);
  };
  if (t <= timeOf(0)) return v[0];
  for (std::size_t i = 0; i + 1 < n; ++i) {
    double t0 = timeOf(i), t1 = timeOf(i + 1);
    if (t < t1) return t1 > t0 ? blend(v[i], v[i + 1], (t - t0) / (t1 - t0)) : v[i + 1];
  }
  return v[n - 1];
}

State& state() {
  static State s;
  return s;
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
  if (s.log.size() >= 512) s.log.erase(s.log.begin(), s.log.begin() + 128);
  s.log.push_back(r);
  const View* v = r.view.lock().get();
  s.pending[r.id] = Pending{std::move(completion), v, r.name, r.kind == AnimationRecord::Kind::Layer,
                            std::move(keyframes), r.view, r.startTime};
  if (scheduleEnd) {
    int id = r.id;
    unsigned gen = s.generation;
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
  bool forever = repeatCount < 0 || repeatCount > 1e6;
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
  if (view && animation.keyPath == "transform" && !animation.values.empty()) {
    auto k = std::make_shared<KeyframeAnimation>(animation);
    k->duration = r.duration;
    drawn = std::move(k);
  }
  return record(r, r.duration, std::move(completion), true, std::move(drawn));
}

std::optional<AffineTransform> Animation::presentationTransform(const View* view) {
  const State& s = state();
  // The newest wins, as the last animation added to a layer is the one drawn.
  for (auto it = s.pending.rbegin(); it != s.pending.rend(); ++it) {
    const Pending& p = it->second;
    if (p.keyframes && p.view == view && !p.animated.expired()) return valueAt(*p.keyframes, monotonicNow() - p.startTime);
  }
  return std::nullopt;
}

void Animation::removeLayerAnimations(const View* view, const std::string& key) {
  State& s = state();
  std::vector<std::pair<int, Completion>> ended;
  for (auto it = s.pending.begin(); it != s.pending.end();) {
    if (it->second.layer && it->second.view == view && (key.empty() || it->second.key == key)) {
      ended.emplace_back(it->first, std::move(it->second.completion));
      it = s.pending.erase(it);
    } else {
      ++it;
    }
  }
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
  r.transition = TransitionType::Push;
  return record(r, duration, std::move(completion));
}

bool Animation::isRunning(int id) { return state().pending.count(id) != 0; }
std::size_t Animation::runningCount() { return state().pending.size(); }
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
  ++s.generation;
}

}  // namespace pf
