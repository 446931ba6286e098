// ReplyGate: holds a route's replies in the server's threads until the test opens the gate, so a
// test decides when an answer leaves instead of racing a delay against its own steps. Opening is
// final (later requests pass at once); the destructor opens it, so a held handler never outlives
// the test and the server can stop. Declare the gate after the server it holds, or open it
// before the server stops.
//
//   kltest::ReplyGate gate;
//   server.route("GET", "/clip", gate.holding(reply));
//   ... assert on what happens while the answer is held ...
//   gate.open();
//
// A client with a no-progress time-out in real time would give up on a reply held too long on a
// loaded machine; for it, answer at once and pad until the gate opens:
//
//   server.fault("POST", "/send", {.chunked = true, .padWhile = gate.closed()});
//
// release(n) lets only the n-th reply to come (1-based) go, so a test can decide in which order
// two requests in flight are answered.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "tests/support/fixture_server.h"

namespace kltest {

class ReplyGate {
 public:
  ReplyGate() : state_(std::make_shared<State>()) {}
  ~ReplyGate() { open(); }
  ReplyGate(const ReplyGate&) = delete;
  ReplyGate& operator=(const ReplyGate&) = delete;

  // A handler that waits for the gate, then answers `reply`.
  FixtureServer::Handler holding(Reply reply) {
    return holding([reply = std::move(reply)](const RecordedRequest&) { return reply; });
  }
  // A handler that waits for the gate, then answers what `inner` makes of the request.
  FixtureServer::Handler holding(FixtureServer::Handler inner) {
    return [state = state_, inner = std::move(inner)](const RecordedRequest& request) {
      {
        std::unique_lock lock(state->mutex);
        const std::size_t arrival = ++state->held;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->open || state->released.count(arrival) != 0; });
      }
      return inner(request);
    };
  }
  void open() {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
  }
  void release(std::size_t arrival) {
    std::lock_guard lock(state_->mutex);
    state_->released.insert(arrival);
    state_->changed.notify_all();
  }
  // Until `count` replies have come to the gate (held, or passed once it was open).
  bool waitForHeld(std::size_t count, double seconds = 30) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                    [&] { return state_->held >= count; });
  }
  // Whether the gate is still shut, for a reply that goes out at once but pads until it opens
  // (Fault::padWhile).
  std::function<bool()> closed() const {
    return [state = state_] {
      std::lock_guard lock(state->mutex);
      return !state->open;
    };
  }
  std::size_t held() const {
    std::lock_guard lock(state_->mutex);
    return state_->held;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::size_t held = 0;
    std::set<std::size_t> released;
    bool open = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kltest
