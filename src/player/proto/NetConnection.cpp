/*
 * Opens TCP connections, optionally wrapped in TLS, whose waits can be cut short by an abort flag
 * or a deadline. open maps the host through the host map, resolves it on a helper thread, and
 * tries each address with a non-blocking connect. It then runs a TLS handshake that checks the
 * peer and its host name. adopt wraps an already connected descriptor instead. Waiting goes
 * through waitFor, which polls in 50 ms slices and rechecks abort and deadline between them. Test
 * seams for lookup and dialing sit in globals under one mutex and are copied out before use, and
 * errors are AVERROR codes.
 */
#include "player/proto/NetConnection.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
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

// Bounds how late an abort or passed deadline is noticed, to about one slice.
constexpr int kPollSliceMs = 50;

std::mutex gSeamMutex;
LookupFunction gLookup;
// Empty unless a test sets it; while empty, open does its own lookup and connect.
NetConnection::Dialer gDialer;

// An owned copy of one addrinfo entry, so it outlives freeaddrinfo and can cross from the lookup
// thread.
struct Address {
  int family = 0, socktype = 0, protocol = 0;
  sockaddr_storage addr{};
  socklen_t len = 0;
};

// One lookup, shared by the caller and the lookup thread: a caller that gives up leaves the
// thread to finish on its own, and whichever lets go last frees it.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  // Reads as a failure until the thread stores its real result.
  int rc = EAI_FAIL;
  std::vector<Address> addresses;
};

std::vector<Address> copyAddresses(const addrinfo* list) {
  std::vector<Address> out;
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    // An entry too large for sockaddr_storage is skipped rather than copied past its end; the
    // others keep the resolver's order.
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address a;
    a.family = ai->ai_family;
    a.socktype = ai->ai_socktype;
    a.protocol = ai->ai_protocol;
    std::memcpy(&a.addr, ai->ai_addr, ai->ai_addrlen);
    a.len = ai->ai_addrlen;
    out.push_back(a);
  }
  return out;
}

// Resolves host:service. getaddrinfo cannot be interrupted, so names are looked up on a
// detached thread while this one polls the abort flag and the deadline. Address literals need
// no lookup. 0, AVERROR_EXIT, AVERROR(ETIMEDOUT) or AVERROR(EIO).
int resolve(const std::string& host, const std::string& service, const std::atomic<int>* abort,
            std::int64_t deadlineUs, std::vector<Address>* out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo numericHints = hints;
  numericHints.ai_flags = AI_NUMERICHOST;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &numericHints, &list) == 0) {
    *out = copyAddresses(list);
    freeaddrinfo(list);
    return 0;
  }
  LookupFunction lookup;
  {
    std::lock_guard lock(gSeamMutex);
    // Copied under the lock, so a seam changed mid-lookup does not affect a running thread.
    lookup = gLookup;
  }
  // Shared with the detached thread; if the caller returns early, the thread still writes here,
  // and the last owner frees it.
  auto state = std::make_shared<Lookup>();
  try {
    std::thread([state, lookup, host, service, hints] {
      addrinfo* found = nullptr;
      int rc = lookup ? lookup(host.c_str(), service.c_str(), &hints, &found)
                      : getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
      std::vector<Address> addresses = rc == 0 ? copyAddresses(found) : std::vector<Address>{};
      if (found) freeaddrinfo(found);
      std::lock_guard lock(state->mutex);
      state->rc = rc;
      state->addresses = std::move(addresses);
      state->finished = true;
      state->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return AVERROR(EIO);
  }
  std::unique_lock lock(state->mutex);
  // Wakes on completion or every 50 ms to recheck. With a deadline 120 ms ahead, the checks at
  // about 0, 50 and 100 ms pass, and the one at about 150 ms returns ETIMEDOUT. A deadline of 0
  // never expires.
  while (!state->finished) {
    if (abort && abort->load()) return AVERROR_EXIT;
    if (deadlineUs > 0 && nowUs() >= deadlineUs) return AVERROR(ETIMEDOUT);
    state->done.wait_for(lock, std::chrono::milliseconds(kPollSliceMs));
  }
  // Every lookup failure collapses to EIO.
  if (state->rc != 0) return AVERROR(EIO);
  *out = std::move(state->addresses);
  return 0;
}

// A cached client context, rebuilt only when the extra CA setting differs from the one it loaded.
// Setting ca.pem adds it to the default paths, and setting "" again rebuilds without it.
SSL_CTX* tlsContext() {
  // One context per CA setting; the extra CA file only changes in tests.
  static std::mutex mutex;
  static SSL_CTX* ctx = nullptr;
  static std::string loadedCa;
  std::lock_guard lock(mutex);
  std::string ca = extraCaFile();
  if (ctx && ca == loadedCa) return ctx;
  SSL_CTX* fresh = SSL_CTX_new(TLS_client_method());
  // On failure the previous context, possibly null, is kept; startTls turns null into EIO.
  if (!fresh) return ctx;
  SSL_CTX_set_default_verify_paths(fresh);
  if (!ca.empty()) SSL_CTX_load_verify_locations(fresh, ca.c_str(), nullptr);
  // Peer verification fails the handshake on an unverifiable chain; the per-connection name check
  // is added in startTls.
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
  // In local-only mode, an unmapped name that is not loopback gets no destination, and open fails
  // with EIO.
  if (map.localOnly() && !pf::net::HostMap::isLoopbackHost(host)) return std::nullopt;
  return std::make_pair(host, port);
}

}  // namespace

void setLookupFunction(LookupFunction lookup) {
  std::lock_guard lock(gSeamMutex);
  gLookup = std::move(lookup);
}

void NetConnection::setDialerForTesting(Dialer dialer) {
  std::lock_guard lock(gSeamMutex);
  gDialer = std::move(dialer);
}

// Takes ownership of fd, which the destructor closes. Non-blocking mode makes reads and writes
// wait through waitFor; if fcntl fails, the flags stay unchanged.
std::unique_ptr<NetConnection> NetConnection::adopt(int fd, const std::atomic<int>* abort) {
  std::unique_ptr<NetConnection> c(new NetConnection);
  c->fd_ = fd;
  c->abort_ = abort;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return c;
}

NetConnection::~NetConnection() {
  if (ssl_) SSL_free(static_cast<SSL*>(ssl_));
  if (fd_ >= 0) ::close(fd_);
}

// Returns 0 once poll reports the fd, which includes error and hangup events. Otherwise returns
// AVERROR_EXIT, ETIMEDOUT, or the poll errno; EINTR and empty slices just loop.
int NetConnection::waitFor(bool forWrite) {
  pollfd p{fd_, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
  for (;;) {
    if (abort_ && abort_->load()) return AVERROR_EXIT;
    if (deadlineUs_ > 0 && nowUs() >= deadlineUs_) return AVERROR(ETIMEDOUT);
    int r = ::poll(&p, 1, kPollSliceMs);
    if (r > 0) return 0;
    if (r < 0 && errno != EINTR) return AVERROR(errno);
  }
}

std::unique_ptr<NetConnection> NetConnection::open(const std::string& host, int port, bool tls,
                                                   const std::atomic<int>* abort, int* error,
                                                   std::int64_t deadlineUs) {
  *error = AVERROR(EIO);
  Dialer dialer;
  {
    std::lock_guard lock(gSeamMutex);
    dialer = gDialer;
  }
  // The test dialer replaces lookup, connect and TLS alike; only the deadline is applied to what
  // it returns.
  if (dialer) {
    auto c = dialer(host, port, tls, abort, error);
    if (c) c->deadlineUs_ = deadlineUs;
    return c;
  }
  auto where = target(host, port);
  if (!where) return nullptr;
  std::vector<Address> addresses;
  if (int r = resolve(where->first, std::to_string(where->second), abort, deadlineUs, &addresses)) {
    if (r == AVERROR_EXIT) *error = r;
    return nullptr;
  }
  std::unique_ptr<NetConnection> c(new NetConnection);
  c->abort_ = abort;
  c->deadlineUs_ = deadlineUs;
  // Addresses are tried in order and the first to connect wins. A non-blocking connect reports
  // EINPROGRESS, and SO_ERROR after writability gives the outcome. An abort stops at once; other
  // failures move to the next address.
  for (const Address& a : addresses) {
    int fd = ::socket(a.family, a.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.protocol);
    if (fd < 0) continue;
    // Stored before waiting because waitFor polls fd_.
    c->fd_ = fd;
    int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len);
    if (r < 0 && errno == EINPROGRESS) {
      int w = c->waitFor(true);
      if (w == AVERROR_EXIT) {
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
    // Reset so neither the destructor nor the check below sees a closed descriptor.
    c->fd_ = -1;
  }
  if (c->fd_ < 0) return nullptr;
  int one = 1;
  // Disables Nagle, so small request writes go out at once.
  setsockopt(c->fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (tls) {
    if (int t = c->startTls(host)) {
      *error = t == AVERROR_EXIT ? t : AVERROR(EIO);
      return nullptr;
    }
  }
  *error = 0;
  return c;
}

// The host serves both as SNI and as the name the certificate must match, so a mismatch fails
// SSL_connect. ssl_ is stored before the handshake so the destructor frees it on failure, and a
// second call fails.
int NetConnection::startTls(const std::string& host) {
  if (ssl_ || fd_ < 0) return AVERROR(EIO);
  SSL_CTX* ctx = tlsContext();
  SSL* ssl = ctx ? SSL_new(ctx) : nullptr;
  if (!ssl) return AVERROR(EIO);
  ssl_ = ssl;
  SSL_set_fd(ssl, fd_);
  SSL_set_tlsext_host_name(ssl, host.c_str());
  SSL_set1_host(ssl, host.c_str());
  for (;;) {
    int r = SSL_connect(ssl);
    if (r == 1) return 0;
    int e = SSL_get_error(ssl, r);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
      // Clears OpenSSL's thread error queue, so this failure does not confuse later SSL_get_error
      // calls on the thread.
      ERR_clear_error();
      return AVERROR(EIO);
    }
    if (int w = waitFor(e == SSL_ERROR_WANT_WRITE)) return w;
  }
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
        // TLS may need to read before it can write, so the wait follows the direction OpenSSL asks
        // for.
        wantWrite = e == SSL_ERROR_WANT_WRITE;
        n = 0;
      }
    } else {
      // MSG_NOSIGNAL turns a write to a closed peer into an error (EIO) instead of a SIGPIPE.
      auto s = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (s < 0) {
        if (errno != EAGAIN && errno != EINTR) return AVERROR(EIO);
        s = 0;
      }
      n = static_cast<int>(s);
    }
    done += static_cast<std::size_t>(n);
    // Waits only when nothing moved; partial progress simply loops to send the rest.
    if (done < bytes.size() && n == 0) {
      if (int w = waitFor(wantWrite)) return w;
    }
  }
  return 0;
}

// Returns a byte count, 0 when nothing is ready yet, or the stored end code. Once set, ended_ is
// returned by every later call without touching the socket.
int NetConnection::readAvailable(std::uint8_t* buffer, int size) {
  if (ended_) return ended_;
  if (ssl_) {
    auto* ssl = static_cast<SSL*>(ssl_);
    int n = SSL_read(ssl, buffer, size);
    if (n > 0) return n;
    int e = SSL_get_error(ssl, n);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return 0;
    ERR_clear_error();
    // Only a clean TLS close reads as EOF; a truncated stream is EIO.
    ended_ = e == SSL_ERROR_ZERO_RETURN ? AVERROR_EOF : AVERROR(EIO);
    return ended_;
  }
  auto n = ::recv(fd_, buffer, static_cast<std::size_t>(size), 0);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  // After a reset is reported once, the socket reads as closed: keep the reset.
  ended_ = n == 0 ? AVERROR_EOF : AVERROR(EIO);
  return ended_;
}

// Blocks until data arrives and returns 0 at end of stream. Errors, abort and timeout come back
// negative.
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
