/*
 * Serves each accepted loopback connection on its own thread by playing a list of steps: read a
 * request or up to a marker, send bytes, pause, wait for shutdown, relay to another port, close or
 * reset. One mutex guards the per-connection received bytes, the finished count and the Silent
 * wait. The acceptor reserves a slot in `received` before starting a connection's thread, so
 * connection i records into slot i and plays script i. Every wait polls in short slices so the
 * shared stop flag ends reads, relays and the accept loop. The destructor joins the acceptor
 * before the connection threads.
 */
#include "tests/support/raw_tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace kltest {

namespace {

// Binding to port 0 lets the kernel choose a free port, which getsockname then reports.
int listenOn(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 64);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

struct RawTcpServer::Impl {
  std::vector<RawScript> scripts;
  int fd = -1;
  int port = 0;
  std::atomic<bool> stop{false};
  mutable std::mutex mutex;
  std::condition_variable stopped;
  mutable std::condition_variable finishedCv;
  int finished = 0;
  std::vector<std::string> received;
  std::vector<std::thread> threads;
  std::thread acceptor;

  // Reads one request: the header block and a Content-Length body.
  bool readRequest(int c, std::string& got) {
    // Search starts where this request begins, since `got` may already hold earlier requests from
    // the same connection.
    size_t start = got.size();
    char buf[4096];
    for (;;) {
      size_t end = got.find("\r\n\r\n", start);
      if (end != std::string::npos) {
        size_t want = end + 4;
        std::string head = got.substr(start, end - start);
        // Lower-casing the head makes the Content-Length match ignore case.
        for (auto& ch : head) ch = static_cast<char>(tolower(ch));
        size_t cl = head.find("content-length:");
        // `want` is an absolute offset in `got`: header end at 100 with Content-Length 5 gives 100
        // + 4 + 5 = 109.
        if (cl != std::string::npos) want += static_cast<size_t>(std::stoul(head.substr(cl + 15)));
        if (got.size() >= want) return true;
      }
      pollfd p{c, POLLIN, 0};
      // The 100 ms poll slices let a stop end the wait; a timeout without stop just keeps waiting.
      if (::poll(&p, 1, 100) == 0) {
        if (stop) return false;
        continue;
      }
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      got.append(buf, static_cast<size_t>(n));
    }
  }

  bool readUntil(int c, std::string& got, const std::string& marker) {
    char buf[4096];
    // The marker is matched at the end of everything received so far, including bytes from earlier
    // steps.
    while (got.size() < marker.size() || got.compare(got.size() - marker.size(), marker.size(), marker) != 0) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 100) == 0) {
        if (stop) return false;
        continue;
      }
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      got.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  // Forwards until either side closes or fails, a send falls short, or the server stops; only the
  // outgoing socket is closed here, and serve() closes the client's.
  void relay(int c, int port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      char buf[16384];
      pollfd p[2] = {{c, POLLIN, 0}, {s, POLLIN, 0}};
      while (!stop) {
        int r = ::poll(p, 2, 100);
        if (r <= 0) continue;
        bool done = false;
        for (int i = 0; i < 2 && !done; ++i) {
          if (!p[i].revents) continue;
          ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
          if (n <= 0 || ::send(p[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) done = true;
        }
        if (done) break;
      }
    }
    ::close(s);
  }

  void serve(int c, size_t index) {
    // Connections past the last script reuse the last one.
    const RawScript& script = scripts[index < scripts.size() ? index : scripts.size() - 1];
    std::string got;
    bool open = true;
    for (const RawStep& step : script) {
      if (!open) break;
      switch (step.kind) {
        case RawStep::ReadRequest: {
          open = readRequest(c, got);
          std::lock_guard<std::mutex> l(mutex);
          // Stored after each read so requests() shows progress while the script continues.
          received[index] = got;
          break;
        }
        case RawStep::Send: ::send(c, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL); break;
        case RawStep::PauseMs: std::this_thread::sleep_for(std::chrono::milliseconds(step.ms)); break;
        case RawStep::Silent: {
          std::unique_lock<std::mutex> l(mutex);
          // The stop flag is set under the same mutex before notify, so this wait cannot miss it.
          stopped.wait(l, [&] { return stop.load(); });
          break;
        }
        case RawStep::ReadUntil: {
          open = readUntil(c, got, step.bytes);
          std::lock_guard<std::mutex> l(mutex);
          received[index] = got;
          break;
        }
        case RawStep::Relay: relay(c, step.ms); break;
        case RawStep::Close: open = false; break;
        case RawStep::Reset: {
          linger lg{1, 0};
          // A zero linger timeout makes the close() after the loop send a reset instead of a
          // normal close.
          setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
          open = false;
          break;
        }
      }
    }
    {
      std::lock_guard<std::mutex> l(mutex);
      received[index] = got;
    }
    ::close(c);
    std::lock_guard<std::mutex> l(mutex);
    // Counted only after close(), so waitFinished() means the client has seen the connection end.
    ++finished;
    finishedCv.notify_all();
  }

  void acceptLoop() {
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      size_t index;
      {
        std::lock_guard<std::mutex> l(mutex);
        index = received.size();
        received.emplace_back();
      }
      // Only this thread appends to `threads`, and the destructor joins it before touching the
      // vector.
      threads.emplace_back([this, c, index] { serve(c, index); });
    }
  }
};

RawTcpServer::RawTcpServer(std::vector<RawScript> scripts) : impl_(new Impl) {
  impl_->scripts = std::move(scripts);
  // With no scripts, each connection reads one request and closes.
  if (impl_->scripts.empty()) impl_->scripts.push_back({RawStep::read(), RawStep::close()});
  impl_->fd = listenOn(impl_->port);
  impl_->acceptor = std::thread([this] { impl_->acceptLoop(); });
}

RawTcpServer::~RawTcpServer() {
  {
    std::lock_guard<std::mutex> l(impl_->mutex);
    // Set under the mutex so a Silent step waiting on `stopped` sees it.
    impl_->stop = true;
  }
  impl_->stopped.notify_all();
  impl_->acceptor.join();
  for (auto& t : impl_->threads) t.join();
  ::close(impl_->fd);
}

int RawTcpServer::port() const { return impl_->port; }

int RawTcpServer::connections() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return static_cast<int>(impl_->received.size());
}

std::vector<std::string> RawTcpServer::requests() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->received;
}

bool RawTcpServer::waitFinished(int count, double seconds) const {
  std::unique_lock<std::mutex> l(impl_->mutex);
  // Counts connections finished in any order, not particular ones.
  return impl_->finishedCv.wait_for(l, std::chrono::duration<double>(seconds),
                                    [&] { return impl_->finished >= count; });
}

int RawTcpServer::closedPort() {
  int port = 0;
  int fd = listenOn(port);
  ::close(fd);
  return port;
}

}  // namespace kltest
