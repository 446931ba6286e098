// The HTTP client: one network thread of its own running libcurl's multi interface. It sleeps
// (no CPU) while nothing runs and wakes when a request is started or cancelled.
//
// Every callback of its requests runs on that network thread: it must not touch main-thread
// state directly (hand over with pf::onMain). Any thread may call start(), perform() (never
// the network thread itself) and shutdown().
//
// HttpClient::shared() is the app's client, created on first use and shut down at exit. Tests
// may create clients of their own; a client shuts down when its last reference goes (running
// requests are dropped silently then).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pf::net {

class Request;
struct ClientCore;

// A cookie of the shared cookie storage. A domain that begins with a dot covers its subdomains.
struct Cookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  bool secure = false;
};

class HttpClient {
 public:
  static std::shared_ptr<HttpClient> shared();
  static std::shared_ptr<HttpClient> create();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Runs a request now, outside any queue. False when it already started, or when the client
  // is shut down (the request then ends silently, without a callback).
  bool start(const std::shared_ptr<Request>& request);
  // Runs a request and waits for it on the calling thread; true when it finished (any HTTP
  // status), false when it failed (read request->error()).
  bool perform(const std::shared_ptr<Request>& request);

  // Extra trusted certificates (a PEM file) besides the system's. Verification stays on.
  void setCaFile(std::string path);
  // The shared cookie storage over the client's cookie engine: what requests that use cookies
  // send and store. setCookie puts a session cookie (no expiry) in; requests started after it
  // carry it. False for a name, value, domain or path that a cookie cannot hold (control
  // characters, ";", an empty name or domain, a path not beginning with "/"), or a client shut
  // down.
  bool setCookie(const Cookie& cookie);
  void deleteAllCookies();
  // Every stored cookie; waits for the network thread (never call it from there: empty).
  std::vector<Cookie> cookies();
  // Stops the network thread; running requests end silently and later starts fail.
  void shutdown();
  bool isNetworkThread() const;

 private:
  friend class RequestQueue;
  friend class Request;
  HttpClient();
  std::shared_ptr<ClientCore> core_;
};

}  // namespace pf::net
