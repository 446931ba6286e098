/*
 * Runs one request on the client and hands its answer to the thread that called start(). The
 * network thread calls arrived(), which posts deliverHere() to the main run loop or sets arrived_
 * and wakes a worker blocked in runUntilDone(). deliverHere() runs the completion at most once,
 * and cancel() prevents it.
 */
#include "platform/net/url_loader.h"

#include <chrono>

#include "platform/core/run_loop.h"
#include "platform/net/http_client.h"

namespace pf::net {

std::shared_ptr<UrlLoader> UrlLoader::create(std::shared_ptr<Request> request, Completion completion,
                                             CachePolicy policy, std::shared_ptr<HttpClient> client) {
  if (!client) client = HttpClient::shared();
  return std::shared_ptr<UrlLoader>(new UrlLoader(std::move(request), std::move(completion), policy, std::move(client)));
}

UrlLoader::UrlLoader(std::shared_ptr<Request> request, Completion completion, CachePolicy policy,
                     std::shared_ptr<HttpClient> client)
    : request_(std::move(request)), completion_(std::move(completion)), policy_(policy), client_(std::move(client)) {}

Result<Response> UrlLoader::load(std::shared_ptr<Request> request, std::shared_ptr<HttpClient> client) {
  if (!client) client = HttpClient::shared();
  // A null request or a call from the network thread gives kInternal without running anything.
  if (!request || client->isNetworkThread()) return Error{kInternal, "cannot wait on the network thread", 0};
  if (client->perform(request)) return request->response();
  // A failed perform gives the request's error when it carries a code, kCancelled otherwise.
  if (request->error().code) return request->error();
  return Error{kCancelled, "cancelled", 0};
}

void UrlLoader::start() {
  if (!request_) return;
  // Recorded here because arrived() and runUntilDone() choose their path by it.
  onMainLoop_ = isMainThread();
  auto self = shared_from_this();  // kept by the request's handlers until the answer is in
  auto arrivedFn = [self](Request&) { self->arrived(); };
  request_->setOnFinished(arrivedFn);
  request_->setOnFailed(arrivedFn);
  // A refused start marks the loader cancelled, so isDone() is true and runUntilDone() answers
  // false.
  if (!client_->start(request_)) {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
}

void UrlLoader::arrived() {
  if (onMainLoop_) {
    onMain([self = shared_from_this()] { self->deliverHere(); });
    return;
  }
  {
    std::lock_guard lock(mutex_);
    arrived_ = true;
  }
  cv_.notify_all();
}

void UrlLoader::deliverHere() {
  Completion completion;
  {
    std::lock_guard lock(mutex_);
    arrived_ = true;
    if (delivered_ || cancelled_) return;
    delivered_ = true;
    // Moved out and run after the lock is released, so the completion may call cancel() or
    // isDone() without locking mutex_ twice.
    completion = std::move(completion_);
  }
  if (completion) completion(*request_);
}

void UrlLoader::cancel() {
  {
    std::lock_guard lock(mutex_);
    if (delivered_) return;
    cancelled_ = true;
    completion_ = nullptr;
  }
  if (request_) request_->cancelSilently();
  cv_.notify_all();
  wakeMain();  // a main loop in runUntilDone() looks again
}

bool UrlLoader::runUntilDone(double seconds) {
  if (onMainLoop_) {
    return RunLoop::main().runUntil([this] { return isDone(); }, seconds);
  }
  {
    std::unique_lock lock(mutex_);
    // Fractional seconds are kept: 0.5 waits half a second.
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    if (!cv_.wait_until(lock, until, [this] { return arrived_ || cancelled_; })) return false;
    // A cancel that ended the wait delivers nothing.
    if (cancelled_) return false;
  }
  deliverHere();
  return true;
}

bool UrlLoader::isDone() const {
  std::lock_guard lock(mutex_);
  return delivered_ || cancelled_;
}

}  // namespace pf::net
