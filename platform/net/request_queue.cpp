/*
 * Keeps requests in added order and, once start() has been called, submits at most max_ of them at
 * a time to the client's core. add() links a fresh request to this queue. pump() picks waiting
 * entries under mutex_ and submits them after releasing it. ended() drops a finished entry, may
 * cancel the rest, and pumps again. mutex_ guards entries_, running_ and the flags, and is never
 * held together with a request's mutex.
 */
#include "platform/net/request_queue.h"

#include <algorithm>

#include "platform/core/run_loop.h"
#include "platform/net/client_core.h"
#include "platform/net/http_client.h"
#include "platform/net/request.h"

namespace pf::net {

// The constructor is private, so every queue is owned by a shared_ptr, which weak_from_this() in
// add() and shared_from_this() in ended() rely on.
std::shared_ptr<RequestQueue> RequestQueue::create(std::shared_ptr<HttpClient> client) {
  if (!client) client = HttpClient::shared();
  return std::shared_ptr<RequestQueue>(new RequestQueue(std::move(client)));
}

RequestQueue::RequestQueue(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}
RequestQueue::~RequestQueue() = default;

void RequestQueue::setMaxConcurrent(int count) {
  {
    std::lock_guard lock(mutex_);
    // Values below 1 become 1: 0 or -3 both give a limit of one.
    max_ = std::max(1, count);
  }
  // Outside the lock: a higher limit may let waiting requests start now.
  pump();
}

int RequestQueue::maxConcurrent() const {
  std::lock_guard lock(mutex_);
  return max_;
}

void RequestQueue::setCancelAllOnFailure(bool on) {
  std::lock_guard lock(mutex_);
  cancelAllOnFailure_ = on;
}

bool RequestQueue::cancelAllOnFailure() const {
  std::lock_guard lock(mutex_);
  return cancelAllOnFailure_;
}

bool RequestQueue::add(std::shared_ptr<Request> request) {
  if (!request) return false;
  {
    std::lock_guard lock(request->mutex_);
    // Only a fresh request is taken; one already queued, started or delivered is refused and left
    // untouched.
    if (request->phase_ != Request::Phase::Idle || request->delivered_) return false;
    request->phase_ = Request::Phase::Queued;
    // A weak link, so the request does not keep its queue alive.
    request->queue_ = weak_from_this();
    request->core_ = client_->core_;
  }
  {
    std::lock_guard lock(mutex_);
    entries_.push_back({request, false});
  }
  // Checked after the entry is in entries_, so removeWaiting() can take it out again; add still
  // answers true.
  if (request->isCancelled()) {
    // Cancelled before it was added: it fails at once, like a request started after a cancel.
    if (removeWaiting(request.get()) && !client_->core_->deliver(request)) request->finishSilently();
    return true;
  }
  pump();
  return true;
}

void RequestQueue::start() {
  {
    std::lock_guard lock(mutex_);
    started_ = true;
  }
  pump();
}

bool RequestQueue::isStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

std::vector<std::shared_ptr<Request>> RequestQueue::operations() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Request>> out;
  out.reserve(entries_.size());
  // A copy of the pointers, so cancelAll() and cancelAllSilently() call into requests without
  // mutex_ held.
  for (const auto& e : entries_) out.push_back(e.request);
  return out;
}

std::size_t RequestQueue::operationCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t RequestQueue::runningCount() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void RequestQueue::cancelAll() {
  for (auto& r : operations()) r->cancel();
}

void RequestQueue::cancelAllSilently() {
  for (auto& r : operations()) r->cancelSilently();
}

void RequestQueue::pump() {
  auto& core = client_->core_;
  std::vector<std::shared_ptr<Request>> toStart;
  std::vector<std::shared_ptr<Request>> dropped;
  {
    std::lock_guard lock(mutex_);
    if (core->stopped()) {
      // Nothing will run any more: end the waiting requests so that nobody waits for them.
      auto waiting = std::stable_partition(entries_.begin(), entries_.end(), [](const Entry& e) { return e.running; });
      // stable_partition put running entries first, in order; the waiting tail is collected,
      // erased, and finished without callbacks after the lock is released.
      for (auto it = waiting; it != entries_.end(); ++it) dropped.push_back(it->request);
      entries_.erase(waiting, entries_.end());
    } else if (started_) {
      // Marks waiting entries in added order until running_ reaches max_: with a limit of 2, one
      // running and three waiting, only the first waiting one is marked.
      for (auto& e : entries_) {
        if (running_ >= static_cast<std::size_t>(max_)) break;
        if (e.running) continue;
        e.running = true;
        ++running_;
        toStart.push_back(e.request);
      }
    }
  }
  for (auto& r : dropped) r->finishSilently();
  for (auto& r : toStart) {
    {
      std::lock_guard lock(r->mutex_);
      if (r->phase_ == Request::Phase::Queued) r->phase_ = Request::Phase::Started;
    }
    // A refused submit frees its slot through ended() with failed false, so cancelAllOnFailure is
    // not triggered.
    if (!core->submit(r)) {
      r->finishSilently();
      ended(r.get(), false);
    }
  }
}

bool RequestQueue::removeWaiting(const Request* request) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.request.get() == request; });
  if (it == entries_.end() || it->running) return false;
  entries_.erase(it);
  return true;
}

void RequestQueue::ended(const Request* request, bool failed) {
  auto self = shared_from_this();  // a callback may have dropped the last outside reference
  std::vector<std::shared_ptr<Request>> rest;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.request.get() == request; });
    if (it != entries_.end()) {
      // Lowers running_ only for an entry that was picked; a waiting one just leaves.
      if (it->running) --running_;
      entries_.erase(it);
    }
    // Gathered under the lock and cancelled after it is released.
    if (failed && cancelAllOnFailure_)
      for (const auto& e : entries_) rest.push_back(e.request);
  }
  for (auto& r : rest) r->cancel();
  pump();
  // A main loop waiting for the queues to empty looks again.
  wakeMain();
}

}  // namespace pf::net
