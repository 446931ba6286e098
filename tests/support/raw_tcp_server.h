// A TCP server on 127.0.0.1 that plays scripted bytes per connection: it can send any framing,
// pause, go silent, close or reset, which an HTTP library server cannot. Connection i plays
// script i (the last script repeats); each records what it received.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kltest {

struct RawStep {
  enum Kind { ReadRequest, Send, PauseMs, Silent, Close, Reset, ReadUntil, Relay };
  Kind kind;
  std::string bytes;  // Send; ReadUntil's marker
  int ms = 0;         // PauseMs; Relay's port

  static RawStep read() { return {ReadRequest, {}, 0}; }
  static RawStep send(std::string b) { return {Send, std::move(b), 0}; }
  static RawStep pause(int ms) { return {PauseMs, {}, ms}; }
  static RawStep silent() { return {Silent, {}, 0}; }  // holds the connection until the server stops
  static RawStep close() { return {Close, {}, 0}; }
  static RawStep reset() { return {Reset, {}, 0}; }
  // Reads until what arrived on this connection ends with `marker` (a chunked body's end, say).
  static RawStep readUntil(std::string marker) { return {ReadUntil, std::move(marker), 0}; }
  // Forwards bytes both ways between the client and 127.0.0.1:`port` until either side closes:
  // a proxy's tunnel. What the client sends through it is not recorded.
  static RawStep relay(int port) { return {Relay, {}, port}; }
};

using RawScript = std::vector<RawStep>;

// The plainest script: read the request, send `bytes`, close.
inline RawScript serve(const std::string& bytes) {
  return {RawStep::read(), RawStep::send(bytes), RawStep::close()};
}

class RawTcpServer {
 public:
  explicit RawTcpServer(std::vector<RawScript> scripts);
  ~RawTcpServer();
  RawTcpServer(const RawTcpServer&) = delete;
  RawTcpServer& operator=(const RawTcpServer&) = delete;

  int port() const;
  int connections() const;
  std::vector<std::string> requests() const;  // received bytes, one entry per connection
  // Waits until `count` connections have played their script to the end and been closed. A read
  // step ends early when the client closes, so {read, send, read} ends when the client hangs up.
  bool waitFinished(int count, double seconds) const;
  // A port on which nothing listens (bound, then closed).
  static int closedPort();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kltest
