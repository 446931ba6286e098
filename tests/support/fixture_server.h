// An in-process HTTP server for tests, on 127.0.0.1 and an ephemeral port.
//
// start() returns once the server accepts connections; stop() (or the destructor) returns
// promptly, cutting short any delay in progress. Routes and faults may be set before or after
// start, from any thread; handlers run on the server's own threads. Every request is recorded
// (before it is answered) with its method, path, query and form fields in wire order, headers,
// and multipart parts in order, so a test can assert the exact format the client sent.
//
// Replies go out as given: never compressed unless a Fault asks for gzip.
//
// By default every connection carries one request (the server closes it after answering);
// keepAlive(true) allows reuse, which makes stop() wait up to a second for idle connections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kltest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct RecordedPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string data;
};

struct RecordedRequest {
  std::string method;
  std::string path;         // decoded, without the query
  std::string target;       // as sent on the request line
  Pairs query;              // decoded, in order
  Pairs headers;            // sorted by name (the server library keeps no order)
  std::string body;         // raw body (empty for multipart: see parts)
  Pairs form;               // URL-encoded form fields, decoded, in order
  std::vector<RecordedPart> parts;  // multipart parts in order
  int remotePort = 0;       // tells connections apart

  std::string header(std::string_view name) const;  // first match, name without case
  std::string queryValue(std::string_view name) const;
  std::string formValue(std::string_view name) const;
  const RecordedPart* part(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  Pairs headers;
};

inline Reply reply(int status, std::string body, std::string contentType = "application/json") {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

// Faults on demand, per route.
struct Fault {
  double delay = 0;       // seconds before answering
  bool drop = false;      // send the status line and headers, then close without a body
  bool status500 = false; // answer 500 whatever the route says
  bool truncate = false;  // announce the whole body, send half, close
  bool gzip = false;      // send the body gzip-compressed with Content-Encoding: gzip
  bool chunked = false;   // send the body with chunked transfer encoding, in small pieces
  double pace = 0;        // with chunked: seconds between the pieces (a slow but live reply)
  double trickle = 0;     // send the body one byte at a time, this many seconds apart
  // A gzip bomb: the body is replaced by this many zero bytes, gzip-compressed (about 1/1000 of
  // the size on the wire), sent with Content-Encoding: gzip.
  std::size_t gzipBomb = 0;
  // Answer redirectStatus with a Location of this URL (another host, say) instead of the route.
  std::string redirectTo = {};
  int redirectStatus = 307;
  // With chunked: while this holds, a space goes every `pace` seconds (0.2 if none) before the
  // body. The reply is held open with progress, so a client's no-progress time-out, which runs
  // in real time, cannot end it while a test takes its steps (ReplyGate::closed()).
  std::function<bool()> padWhile = {};
};

class FixtureServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  FixtureServer();
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  bool start();
  // HTTPS with the given PEM certificate (chain) and key instead of plain HTTP.
  bool startTls(const std::string& certFile, const std::string& keyFile);
  void stop();
  void keepAlive(bool on);  // before start()

  int port() const;
  std::string address() const;  // "127.0.0.1:port", for the host map
  std::string url(std::string_view path = "/") const;  // "http://127.0.0.1:port" + path (https with TLS)

  // Method "*" matches every method. A later route for the same method and path replaces the
  // earlier one. Requests without a route get 404.
  void route(std::string method, std::string path, Reply reply);
  void route(std::string method, std::string path, Handler handler);
  void fault(std::string method, std::string path, Fault fault);

  std::vector<RecordedRequest> requests() const;
  std::size_t requestCount() const;
  // Waits (without spinning) until at least `count` requests have arrived.
  bool waitForRequests(std::size_t count, double seconds = 30) const;
  void clearRequests();
  // The most requests the server was answering at the same time since the last clear.
  int maxInFlight() const;

  static std::string gzip(std::string_view data);
  // `count` zero bytes, gzip-compressed without ever holding them all.
  static std::string gzipBomb(std::size_t count);
  // A small, well-formed PNG whose header claims width x height pixels (its data is short).
  static std::string pictureBomb(std::uint32_t width, std::uint32_t height);
  // A JPEG whose header claims width x height pixels, cut short after its first scan lines.
  static std::string jpegBomb(std::uint16_t width, std::uint16_t height);
  // "[element,element,...]" with `count` elements, for replies with huge lists.
  static std::string jsonArray(std::size_t count, std::string_view element = "0");

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kltest
