#include "player/proto/NetConnection.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "platform/net/host_map.h"
#include "player/proto/ProtoSettings.h"

extern "C" {
#include <libavutil/error.h>
}

namespace ovd::proto {

namespace {

constexpr int kPollSliceMs = 50;

SSL_CTX* tlsContext() {
  // One context per CA setting; the extra CA file only changes in tests.
  static std::mutex mutex;
  static SSL_CTX* ctx = nullptr;
  static std::string loadedCa;
  std::lock_guard lock(mutex);
  std::string ca = extraCaFile();
  if (ctx && ca == loadedCa) return ctx;
  SSL_CTX* fresh = SSL_CTX_new(TLS_client_method());
  if (!fresh) return ctx;
  SSL_CTX_set_default_verify_paths(fresh);
  if (!ca.empty()) SSL_CTX_load_verify_locations(fresh, ca.c_str(), nullptr);
  SSL_CTX_set_verify(fresh, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_min_proto_version(fresh, TLS1_2_VERSION);
  // Open connections hold their own reference to the old context.
  if (ctx) SSL_CTX_free(ctx);
  ctx = fresh;
  loadedCa = ca;
  return ctx;
}

// Host and port the socket goes to: the host map's target, else the name itself.
std::optional<std::pair<std::string, int>> target(const std::string& host, int port) {
  auto& map = pf::net::HostMap::shared();
  if (auto mapped = map.resolve(host, port)) {
    const std::string& a = *mapped;
    auto colon = a.rfind(':');
    if (colon == std::string::npos) return std::make_pair(a, port);
    std::string h = a.substr(0, colon);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    return std::make_pair(h, std::atoi(a.c_str() + colon + 1));
  }
  if (map.localOnly() && !pf::net::HostMap::isLoopbackHost(host)) return std::nullopt;
  return std::make_pair(host, port);
}

}  // namespace

NetConnection::~NetConnection() {
  if (ssl_) SSL_free(static_cast<SSL*>(ssl_));
  if (fd_ >= 0) ::close(fd_);
}

int NetConnection::waitFor(bool forWrite) {
  pollfd p{fd_, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
  for (;;) {
    if (abort_ && abort_->load()) return AVERROR_EXIT;
    int r = ::poll(&p, 1, kPollSliceMs);
    if (r > 0) return 0;
    if (r < 0 && errno != EINTR) return AVERROR(errno);
  }
}

std::unique_ptr<NetConnection> NetConnection::open(const std::string& host, int port, bool tls,
                                                   const std::atomic<int>* abort, int* error) {
  *error = AVERROR(EIO);
  auto where = target(host, port);
  if (!where) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(where->second);
  if (getaddrinfo(where->first.c_str(), service.c_str(), &hints, &list) != 0) return nullptr;
  std::unique_ptr<NetConnection> c(new NetConnection);
  c->abort_ = abort;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    c->fd_ = fd;
    int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (r < 0 && errno == EINPROGRESS) {
      int w = c->waitFor(true);
      if (w == AVERROR_EXIT) {
        freeaddrinfo(list);
        *error = w;
        return nullptr;
      }
      int soError = 0;
      socklen_t len = sizeof soError;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
      r = (w == 0 && soError == 0) ? 0 : -1;
    }
    if (r == 0) break;
    ::close(fd);
    c->fd_ = -1;
  }
  freeaddrinfo(list);
  if (c->fd_ < 0) return nullptr;
  int one = 1;
  setsockopt(c->fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (!tls) {
    *error = 0;
    return c;
  }
  SSL_CTX* ctx = tlsContext();
  SSL* ssl = ctx ? SSL_new(ctx) : nullptr;
  if (!ssl) return nullptr;
  c->ssl_ = ssl;
  SSL_set_fd(ssl, c->fd_);
  SSL_set_tlsext_host_name(ssl, host.c_str());
  SSL_set1_host(ssl, host.c_str());
  for (;;) {
    int r = SSL_connect(ssl);
    if (r == 1) break;
    int e = SSL_get_error(ssl, r);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
      ERR_clear_error();
      return nullptr;
    }
    if (int w = c->waitFor(e == SSL_ERROR_WANT_WRITE)) {
      *error = w == AVERROR_EXIT ? w : AVERROR(EIO);
      return nullptr;
    }
  }
  *error = 0;
  return c;
}

int NetConnection::writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    int n;
    bool wantWrite = true;
    if (ssl_) {
      n = SSL_write(static_cast<SSL*>(ssl_), bytes.data() + done, static_cast<int>(bytes.size() - done));
      if (n <= 0) {
        int e = SSL_get_error(static_cast<SSL*>(ssl_), n);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return AVERROR(EIO);
        wantWrite = e == SSL_ERROR_WANT_WRITE;
        n = 0;
      }
    } else {
      auto s = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (s < 0) {
        if (errno != EAGAIN && errno != EINTR) return AVERROR(EIO);
        s = 0;
      }
      n = static_cast<int>(s);
    }
    done += static_cast<std::size_t>(n);
    if (done < bytes.size() && n == 0) {
      if (int w = waitFor(wantWrite)) return w;
    }
  }
  return 0;
}

int NetConnection::readAvailable(std::uint8_t* buffer, int size) {
  if (ssl_) {
    auto* ssl = static_cast<SSL*>(ssl_);
    int n = SSL_read(ssl, buffer, size);
    if (n > 0) return n;
    int e = SSL_get_error(ssl, n);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return 0;
    ERR_clear_error();
    return e == SSL_ERROR_ZERO_RETURN ? AVERROR_EOF : AVERROR(EIO);
  }
  auto n = ::recv(fd_, buffer, static_cast<std::size_t>(size), 0);
  if (n > 0) return static_cast<int>(n);
  if (n == 0) return AVERROR_EOF;
  if (errno == EAGAIN || errno == EINTR) return 0;
  return AVERROR(EIO);
}

int NetConnection::read(std::uint8_t* buffer, int size) {
  for (;;) {
    int n = readAvailable(buffer, size);
    if (n > 0) return n;
    if (n == AVERROR_EOF) return 0;
    if (n < 0) return n;
    if (int w = waitFor(false)) return w;
  }
}

}  // namespace ovd::proto
