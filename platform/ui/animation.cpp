#include "platform/ui/animation.h"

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
};

struct State {
  std::vector<AnimationRecord> log;
  std::map<int, Pending> pending;
  int nextId = 1;
  unsigned generation = 0;
};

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

int record(AnimationRecord r, double total, Animation::Completion completion, bool scheduleEnd = true) {
  State& s = state();
  r.id = s.nextId++;
  r.startTime = monotonicNow();
  r.curve = Animation::curveOf(r.options);
  r.beginFromCurrentState = (r.options & AnimationOption::BeginFromCurrentState) != 0;
  if (s.log.size() >= 512) s.log.erase(s.log.begin(), s.log.begin() + 128);
  s.log.push_back(r);
  const View* v = r.view.lock().get();
  s.pending[r.id] = Pending{std::move(completion), v, r.name, r.kind == AnimationRecord::Kind::Layer};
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
