// One TCP or TLS connection of the kit's HTTP client. Names go through the platform's host map
// first; every wait polls the caller's abort flag, so a stop ends a stalled connect or read.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace ovd::proto {

class NetConnection {
 public:
  ~NetConnection();
  NetConnection(const NetConnection&) = delete;
  NetConnection& operator=(const NetConnection&) = delete;

  // Connects to host:port (TLS verifying the peer and the host name when `tls`). Null on
  // failure, with `error` set (AVERROR_EXIT when aborted, else an I/O error).
  static std::unique_ptr<NetConnection> open(const std::string& host, int port, bool tls,
                                             const std::atomic<int>* abort, int* error);

  int writeAll(const std::string& bytes);
  // Blocks until at least one byte: bytes read, 0 at the end, negative on error or abort.
  int read(std::uint8_t* buffer, int size);
  // Only what has already arrived: bytes read, 0 when nothing is waiting, negative at the end
  // (AVERROR_EOF) or on error.
  int readAvailable(std::uint8_t* buffer, int size);

 private:
  NetConnection() = default;
  int waitFor(bool forWrite);
  int fd_ = -1;
  void* ssl_ = nullptr;
  const std::atomic<int>* abort_ = nullptr;
};

}  // namespace ovd::proto
