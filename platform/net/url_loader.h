// The URL loader: one request whose answer comes back on the thread that started it.
//
// Started on the main thread, the answer is posted to the main run loop (pump it to receive
// it). Started on another thread, that thread calls runUntilDone(), which waits and hands the
// answer over there, as a worker thread running its own loop until its connection ends.
// cancel() from the starting thread guarantees that no answer arrives afterwards.
//
// There is no local cache: every policy loads from the network (the app only asks to ignore
// the cache).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/result.h"
#include "platform/net/request.h"

namespace pf::net {

class HttpClient;

class UrlLoader : public std::enable_shared_from_this<UrlLoader> {
 public:
  enum class CachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData };
  // The request's response() or error() tells how it went.
  using Completion = std::function<void(Request& request)>;

  static std::shared_ptr<UrlLoader> create(std::shared_ptr<Request> request, Completion completion,
                                           CachePolicy policy = CachePolicy::UseProtocolCachePolicy,
                                           std::shared_ptr<HttpClient> client = nullptr);
  // Waits for one request on the calling thread (never the network thread).
  static Result<Response> load(std::shared_ptr<Request> request, std::shared_ptr<HttpClient> client = nullptr);

  void start();
  void cancel();
  // On the starting thread: waits up to `seconds` for the answer and delivers it here (on the
  // main thread it pumps the main run loop instead). True when the answer has been delivered.
  bool runUntilDone(double seconds);
  bool isDone() const;
  CachePolicy cachePolicy() const { return policy_; }
  const std::shared_ptr<Request>& request() const { return request_; }

 private:
  UrlLoader(std::shared_ptr<Request> request, Completion completion, CachePolicy policy,
            std::shared_ptr<HttpClient> client);
  void arrived();       // network thread
  void deliverHere();   // starting thread

  std::shared_ptr<Request> request_;
  Completion completion_;
  CachePolicy policy_;
  std::shared_ptr<HttpClient> client_;
  bool onMainLoop_ = false;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool arrived_ = false;
  bool delivered_ = false;
  bool cancelled_ = false;
};

}  // namespace pf::net
