// One TCP or TLS connection of the kit's HTTP client. Names go through the platform's host map
// first and are looked up on a thread of their own; every wait polls the caller's abort flag, so
// a stop ends a hanging lookup, a stalled connect or a stalled read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct addrinfo;

namespace ovd::proto {

// getaddrinfo's shape; tests put a resolver of their own (one that hangs, say) in its place.
using LookupFunction =
    std::function<int(const char* host, const char* service, const addrinfo* hints, addrinfo** out)>;
void setLookupFunction(LookupFunction lookup);  // none restores getaddrinfo

class NetConnection {
 public:
  ~NetConnection();
  NetConnection(const NetConnection&) = delete;
  NetConnection& operator=(const NetConnection&) = delete;

  // Connects to host:port (TLS verifying the peer and the host name when `tls`). Null on
  // failure, with `error` set (AVERROR_EXIT when aborted, else an I/O error). Every wait fails
  // with AVERROR(ETIMEDOUT) once the kit clock reaches `deadlineUs` (0: no deadline).
  static std::unique_ptr<NetConnection> open(const std::string& host, int port, bool tls,
                                             const std::atomic<int>* abort, int* error,
                                             std::int64_t deadlineUs = 0);
  // A connected socket of the caller's (plain, never TLS); the connection owns it from then on.
  static std::unique_ptr<NetConnection> adopt(int fd, const std::atomic<int>* abort);
  // Replaces dialling for tests and the fuzz target (null restores it).
  using Dialer = std::function<std::unique_ptr<NetConnection>(const std::string& host, int port, bool tls,
                                                              const std::atomic<int>* abort, int* error)>;
  static void setDialerForTesting(Dialer dialer);

  void setDeadline(std::int64_t deadlineUs) { deadlineUs_ = deadlineUs; }
  void setAbort(const std::atomic<int>* abort) { abort_ = abort; }

  // TLS on this plain connection (a proxy's tunnel), verifying the peer and `host`. 0, or
  // AVERROR_EXIT, AVERROR(ETIMEDOUT) or an I/O error.
  int startTls(const std::string& host);

  int writeAll(const std::string& bytes);
  // Blocks until at least one byte: bytes read, 0 at the end (the peer's orderly close only),
  // negative on error or abort.
  int read(std::uint8_t* buffer, int size);
  // Only what has already arrived: bytes read, 0 when nothing is waiting, negative at the end
  // (AVERROR_EOF) or on error. The end or an error, once seen, is answered again by every later
  // read, so a reset is never taken for a close.
  int readAvailable(std::uint8_t* buffer, int size);

 private:
  NetConnection() = default;
  int waitFor(bool forWrite);
  int fd_ = -1;
  void* ssl_ = nullptr;
  const std::atomic<int>* abort_ = nullptr;
  std::int64_t deadlineUs_ = 0;
  int ended_ = 0;  // AVERROR_EOF or the error that ended reading
};

}  // namespace ovd::proto
