// Inside pf_net only: the network thread shared by a client's requests and queues.
// submit/cancel/deliver may be called from any thread; the work happens on the network thread
// in the order posted.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pf::net {

class Request;

struct ClientCore : std::enable_shared_from_this<ClientCore> {
  static std::shared_ptr<ClientCore> create();
  ~ClientCore();

  // False when the core has stopped; the caller then ends the request silently.
  bool submit(std::shared_ptr<Request> request);   // start its transfer
  bool cancel(std::shared_ptr<Request> request);   // stop its transfer (if any), then deliver
  bool deliver(std::shared_ptr<Request> request);  // run its callback on the network thread
  // Work on the network thread with the client's cookie share (a CURLSH*), in order with the rest.
  using Job = std::function<void(void* share)>;
  bool runJob(Job job);
  void setCaFile(std::string path);
  void shutdown();
  bool stopped() const;
  bool isNetworkThread() const;

  struct Impl;
  std::unique_ptr<Impl> impl;

 private:
  ClientCore();
};

}  // namespace pf::net
