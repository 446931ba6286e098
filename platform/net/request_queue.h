// A queue of requests with a limit of running requests.
//
// Requests added before start() wait; after start() a request runs as soon as fewer than
// maxConcurrent() requests of the queue are running, in the order added. By default a request
// that fails (for any reason but a cancel) cancels the rest of the queue, each with the failure
// callback; setCancelAllOnFailure(false) turns that off. A request leaves the queue when its
// callback has returned (on the network thread), which is when the next one starts.
//
// Any thread may call every operation. Dropping the last reference to a queue forgets the
// requests still waiting in it (they never run and get no callback); running ones end as usual.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace pf::net {

class HttpClient;
class Request;
struct ClientCore;

class RequestQueue : public std::enable_shared_from_this<RequestQueue> {
 public:
  // On `client`, or on HttpClient::shared() when none is given.
  static std::shared_ptr<RequestQueue> create(std::shared_ptr<HttpClient> client = nullptr);
  ~RequestQueue();

  void setMaxConcurrent(int count);  // at least 1; default 4
  int maxConcurrent() const;
  void setCancelAllOnFailure(bool on);
  bool cancelAllOnFailure() const;

  // A request belongs to one queue and runs once; adding it again, or adding one that has
  // started elsewhere, is ignored and answers false.
  bool add(std::shared_ptr<Request> request);
  void start();
  bool isStarted() const;

  // Waiting and running requests, in the order added.
  std::vector<std::shared_ptr<Request>> operations() const;
  std::size_t operationCount() const;
  std::size_t runningCount() const;

  void cancelAll();          // each with the failure callback
  void cancelAllSilently();  // no callbacks

 private:
  friend class Request;
  friend struct ClientCore;
  explicit RequestQueue(std::shared_ptr<HttpClient> client);

  struct Entry {
    std::shared_ptr<Request> request;
    bool running = false;
  };
  void pump();
  // Removes a waiting request; false when it is running (or gone).
  bool removeWaiting(const Request* request);
  void ended(const Request* request, bool failed);  // network thread, after the callback

  std::shared_ptr<HttpClient> client_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::size_t running_ = 0;
  int max_ = 4;
  bool cancelAllOnFailure_ = true;
  bool started_ = false;
};

}  // namespace pf::net
