/*
 * Drives non-blocking IPv4 TCP sockets from a single worker thread. Callers on other threads queue
 * create, connect and close commands on a CVSocket and wake the worker through a pipe. The worker
 * runs those commands, polls each socket for the state it waits in, and reports changes through
 * the socket's event callback. Host names go through the host map, IPv4 literals and the shared
 * DNS cache first; otherwise a detached thread asks the replaceable resolver and hands its answer
 * back through a LookupBox. Each cycle also turns long silences into connect, receive or send
 * failures.
 */
#include "vi/vos/vsi/VSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/host_map.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VString.h"

namespace _tolvan_vi {

namespace {

constexpr int kPollMs = 100;  // the longest wait; time-outs and ticks are looked at this often

CVDNSCache* g_dnsCache = nullptr;
std::mutex g_dnsMutex;

// Asks getaddrinfo for IPv4 stream addresses and takes the first, keeping it in network byte order
// as sin_addr holds it.
int SystemResolve(const char* host, unsigned& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  bool ok = getaddrinfo(host, nullptr, &hints, &res) == 0 && res;
  if (ok) address = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
  if (res) freeaddrinfo(res);
  return ok ? 1 : 0;
}

// The resolver used by every lookup thread; VSetNameResolver replaces it, and null restores
// SystemResolve.
std::atomic<VNameResolver> g_resolver{&SystemResolve};
// Each lookup takes a fresh number starting at 1, so 0 in a socket's m_lookup can mean that no
// lookup is outstanding.
std::atomic<std::uint64_t> g_lookups{0};  // every manager's lookups draw from one count

// What the lookup threads hand back to the worker. A thread may outlive the manager's interest
// (a stop, a resolver that never answers): it then drops its answer instead of waking anyone.
struct LookupBox {
  struct Answer {
    CVSocket* socket;
    std::uint64_t lookup;
    std::string host;
    bool ok;
    unsigned address;
  };
  std::mutex lock;
  bool open = true;
  // Write end of the manager's wake pipe. Threads write to it only while open is true, and Stop
  // clears open before the destructor closes the pipe.
  int wakeFd = -1;
  std::vector<Answer> answers;
};

// Where host:port goes: the host map first (names and literals alike), then an IPv4 literal,
// then the cache. Returns 1 with the address, 0 when the system resolver must be asked, -1 when
// the connection must fail without a lookup.
int ResolveQuick(const char* host, unsigned short port, sockaddr_in& addr) {
  // The port comes from the argument first; a host map target may replace it.
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  auto& map = pf::net::HostMap::shared();
  if (auto target = map.resolve(host, port)) {
    std::string t = *target;
    auto colon = t.rfind(':');
    std::string a = colon == std::string::npos ? t : t.substr(0, colon);
    if (colon != std::string::npos) addr.sin_port = htons(static_cast<unsigned short>(std::stoi(t.substr(colon + 1))));
    if (a == "localhost") a = "127.0.0.1";
    return inet_pton(AF_INET, a.c_str(), &addr.sin_addr) == 1 ? 1 : -1;
  }
  if (inet_pton(AF_INET, host, &addr.sin_addr) == 1) {
    // In local-only mode a literal that is not a loopback host is refused.
    if (map.localOnly() && !pf::net::HostMap::isLoopbackHost(host)) return -1;
    return 1;
  }
  // Local-only mode refuses every name the map did not handle, and an empty host always fails.
  if (map.localOnly() || !*host) return -1;
  unsigned cached = 0;
  CVString wide(host);
  // A cached address skips the resolver thread entirely.
  if (CVDNSCache* cache = CVDNSCache::GetInstance(); cache && cache->Lookup(wide.GetBuffer(0), cached)) {
    addr.sin_addr.s_addr = cached;
    return 1;
  }
  return 0;
}

}  // namespace

// ---- CVSocket

CVSocket::~CVSocket() {
  if (m_fd >= 0) ::close(m_fd);
}

// Sets the time from which the worker measures this socket's time-outs.
void CVSocket::Touch() { m_lastActivity = VMonotonicMs(); }

// Only queues the create; the descriptor exists after the worker's next cycle runs kCmdCreate.
int CVSocket::Create(void* context, VSocketCallback onEvent) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_context = context;
    m_onEvent = onEvent;
    m_state = kCreate;
    m_commands.Add(kCmdCreate);
  }
  if (CVSocketMan* owner = m_owner.load()) owner->Wake();
  return 1;
}

int CVSocket::Connect(const CVString& host, unsigned short port) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_state = kIdle;
    // Cleared first, so an empty host leaves an empty name behind.
    std::memset(m_host, 0, sizeof m_host);
    // Host names are ASCII; a longer name than the field holds is cut, never overrun.
    if (!host.IsEmpty()) {
      // The first call only measures. The name is written only when its measured length is less
      // than the field size; otherwise the field stays empty.
      int n = UnicodeToMultiByte(0, host.GetBuffer(0), host.GetLength(), nullptr);
      if (n < static_cast<int>(sizeof m_host)) UnicodeToMultiByte(0, host.GetBuffer(0), host.GetLength(), m_host);
    }
    m_port = port;
    m_commands.Add(kCmdConnect);
  }
  if (CVSocketMan* owner = m_owner.load()) owner->Wake();
  // Always returns 0; the outcome arrives later as a kConnected or kConnectFailed event.
  return 0;
}

void CVSocket::Close() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Every command still queued is dropped and only the close remains, so a pending create or
    // connect never runs. The pending mark stays set until the worker runs the close.
    m_closePending = 1;
    m_commands.SetSize(0);
    m_commands.Add(kCmdClose);
  }
  if (CVSocketMan* owner = m_owner.load()) owner->Wake();
}

bool CVSocket::IsClosePending() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_closePending != 0;
}

int CVSocket::Send(const void* data, int length) {
  // A send is refused while an earlier one still waits for the socket to become writable; the
  // worker's kSent event marks writability, not that every byte left.
  if (m_fd < 0 || m_state == kSending) return -1;
  Touch();
  m_state = kSending;
  ssize_t n = ::send(m_fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) n = 0;  // wait until writable again
  if (CVSocketMan* owner = m_owner.load()) owner->Wake();
  return static_cast<int>(n);
}

int CVSocket::Recv(void* buffer, int size) {
  // Works in two steps: a call outside kReadable only arms the wait and returns -2; the call after
  // the worker's kReadable event reads. While armed, further calls return -1.
  if (m_fd < 0 || m_state == kWaitData) return -1;
  if (m_state != kReadable) {
    m_state = kWaitData;
    Touch();
    if (CVSocketMan* owner = m_owner.load()) owner->Wake();
    return -2;
  }
  errno = 0;
  ssize_t n = ::recv(m_fd, buffer, static_cast<size_t>(size), 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    m_state = kWaitData;
    Touch();
    if (CVSocketMan* owner = m_owner.load()) owner->Wake();
    return -2;
  }
  // A read of at least one byte re-arms the wait; 0 (peer closed) or an error sets kRecvFailed.
  m_state = n >= 1 ? kWaitData : kRecvFailed;
  Touch();
  if (CVSocketMan* owner = m_owner.load()) owner->Wake();
  return static_cast<int>(n);
}

unsigned CVSocket::SetTimeout(unsigned ms) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  unsigned old = m_timeout;
  m_timeout = ms;
  return old;
}

int CVSocket::GetState() const { return m_state; }
void CVSocket::SetState(int state) { m_state = state; }

void CVSocket::SetTickCallback(void* context, VSocketCallback onTick) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_context = context;
  m_onTick = onTick;
}

// Always reports connected; no network check is made.
int GetConnectStatus() { return eConnected2Net; }

std::uint64_t VMonotonicMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void VSetNameResolver(VNameResolver resolver) { g_resolver = resolver ? resolver : &SystemResolve; }

// ---- CVSocketMan

struct CVSocketMan::Impl {
  std::recursive_mutex lock;  // the socket table; never held while waiting or resolving
  std::vector<CVSocket*> table;
  // Maximum number of attached sockets; SetCapacity also empties the table.
  int capacity = 0;
  std::thread worker;
  std::mutex startLock;
  bool running = false;
  bool stop = false;
  int wakeFds[2] = {-1, -1};

  std::shared_ptr<LookupBox> box;  // made by Start, closed by Stop

  // Linear search, used to tell whether a callback detached a socket during the current pass.
  bool Attached(CVSocket* s) const {
    for (CVSocket* t : table)
      if (t == s) return true;
    return false;
  }

  // The state is set before the callback, so the callback sees it. Callbacks run on the worker
  // under the table lock, so one that blocks stalls every socket.
  static void Event(CVSocket* s, int state) {
    s->m_state = state;
    if (s->m_onEvent) s->m_onEvent(s->m_context);
  }

  // A non-blocking connect normally reports EINPROGRESS; completion then shows as POLLOUT in Cycle
  // and is checked with SO_ERROR.
  void StartConnect(CVSocket* s, const sockaddr_in& addr) {
    s->Touch();
    if (::connect(s->m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS)
      Event(s, CVSocket::kConnectFailed);
  }

  void RunCommands(CVSocket* s) {
    // Commands are copied and cleared under the socket lock and run without it, so callers can
    // queue more meanwhile; those run in the next cycle.
    CVArray<int, int> commands;
    {
      std::lock_guard<std::recursive_mutex> sl(s->m_lock);
      commands.Copy(s->m_commands);
      s->m_commands.SetSize(0);
    }
    // The tick runs once per cycle for each attached socket, before its commands, and may itself
    // call Close.
    if (s->m_onTick) s->m_onTick(s->m_context);
    for (int i = 0; i < commands.GetSize(); ++i) {
      {
        // A close made since the copy (by the tick above, say: a cancelled request) discards
        // these commands as it does those still queued. Run, their create and connect opened the
        // cancelled request's connection, and their older close cleared the new close's mark, so
        // its events passed as the request's own.
        std::lock_guard<std::recursive_mutex> sl(s->m_lock);
        if (s->m_commands.GetSize() > 0 && s->m_commands[0] == CVSocket::kCmdClose) break;
      }
      switch (commands[i]) {
        case CVSocket::kCmdClose: {
          // Clearing m_lookup makes a lookup that is still out get ignored when its answer
          // arrives.
          if (s->m_fd >= 0) ::close(s->m_fd);
          s->m_fd = -1;
          s->m_state = CVSocket::kIdle;
          s->m_lookup = 0;
          s->m_resolving = false;
          std::lock_guard<std::recursive_mutex> sl(s->m_lock);
          s->m_closePending = 0;
          break;
        }
        case CVSocket::kCmdCreate: {
          if (s->m_fd >= 0) ::close(s->m_fd);
          s->m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
          if (s->m_fd >= 0) {
            // Non-blocking, so connect, send and recv never stall the worker.
            fcntl(s->m_fd, F_SETFL, fcntl(s->m_fd, F_GETFL) | O_NONBLOCK);
            linger l{0, 0};
            setsockopt(s->m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
          }
          break;
        }
        case CVSocket::kCmdConnect: {
          // m_lookup is cleared so that an answer to an earlier connect's lookup is ignored.
          s->m_state = CVSocket::kConnecting;
          s->m_lookup = 0;
          s->m_resolving = false;
          if (s->m_fd < 0) {
            Event(s, CVSocket::kConnectFailed);
            break;
          }
          sockaddr_in addr;
          // A result of -1 fails at once, 1 connects now, and 0 needs the resolver thread.
          int r = ResolveQuick(s->m_host, s->m_port, addr);
          s->Touch();
          if (r < 0) Event(s, CVSocket::kConnectFailed);
          else if (r > 0) StartConnect(s, addr);
          else if (StartLookup(s)) s->m_resolving = true;  // an unconnected socket would poll as writable
          else Event(s, CVSocket::kConnectFailed);
          break;
        }
        default: break;
      }
    }
  }

  // The system resolver can block for as long as it likes, so it runs on a thread of its own:
  // the worker goes on serving every other connection, and a stop does not wait for it. The
  // connect's time-out still runs meanwhile.
  bool StartLookup(CVSocket* s) {
    // The thread's copy of this pointer keeps the box alive after Stop resets the manager's
    // pointer; no box means the manager is stopped.
    std::shared_ptr<LookupBox> b = box;
    if (!b) return false;
    // The host is copied into a std::string because the thread may outlive the socket or see
    // m_host change.
    LookupBox::Answer job{s, ++g_lookups, s->m_host, false, 0};
    try {
      std::thread([b, job]() mutable {
        unsigned address = 0;
        job.ok = g_resolver.load()(job.host.c_str(), address) != 0;
        job.address = address;
        std::lock_guard<std::mutex> l(b->lock);
        if (!b->open) return;
        b->answers.push_back(std::move(job));
        char c = 1;
        ssize_t w = ::write(b->wakeFd, &c, 1);
        (void)w;  // a full pipe already wakes the worker
      }).detach();
    } catch (...) {
      // If the thread cannot be started, the caller fails the connect at once.
      return false;
    }
    s->m_lookup = job.lookup;
    return true;
  }

  // Answers are applied only to a socket that is still attached and still waiting for that very
  // lookup. Under the table lock, on the worker.
  void ApplyLookups() {
    // Answers are swapped out under the box lock, so lookup threads wait only for the swap.
    std::vector<LookupBox::Answer> answers;
    if (box) {
      std::lock_guard<std::mutex> l(box->lock);
      answers.swap(box->answers);
    }
    for (auto& a : answers) {
      // Every successful answer is cached, even when no socket wants it any longer.
      if (a.ok) {
        CVString wide(a.host.c_str());
        if (CVDNSCache* cache = CVDNSCache::GetInstance()) cache->Insert(wide.GetBuffer(0), a.address);
      }
      CVSocket* s = a.socket;
      // The answer is ignored when its socket was detached, closed, reconnected (and so holds a
      // newer lookup number) or has left kConnecting.
      if (!Attached(s) || s->m_lookup != a.lookup || s->m_state != CVSocket::kConnecting || s->m_fd < 0) continue;
      s->m_lookup = 0;
      s->m_resolving = false;
      if (!a.ok) {
        Event(s, CVSocket::kConnectFailed);
        continue;
      }
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(s->m_port);
      addr.sin_addr.s_addr = a.address;
      StartConnect(s, addr);
    }
  }

  // Runs one pass: apply lookup answers, run queued commands, poll, then deliver events and
  // time-outs. The poll runs without the table lock, so other threads can add sockets and queue
  // commands while it waits.
  void Cycle() {
    std::vector<pollfd> fds;
    std::vector<CVSocket*> owners;
    // Slot 0 is always the wake pipe, so a Wake from any thread ends the poll early.
    fds.push_back({wakeFds[0], POLLIN, 0});
    owners.push_back(nullptr);
    {
      std::lock_guard<std::recursive_mutex> l(lock);
      // Callbacks may detach sockets; walk a copy and skip the ones that left.
      ApplyLookups();
      std::vector<CVSocket*> sockets = table;
      for (CVSocket* s : sockets)
        if (Attached(s)) RunCommands(s);
      for (CVSocket* s : table) {
        short events = 0;
        int st = s->m_state;
        if (st == CVSocket::kWaitData) events = POLLIN;
        else if (st == CVSocket::kConnecting || st == CVSocket::kSending) events = POLLOUT;
        if (s->m_fd < 0 || !events || s->m_resolving) continue;
        fds.push_back({s->m_fd, events, 0});
        owners.push_back(s);
      }
    }
    int n = ::poll(fds.data(), fds.size(), kPollMs);
    if (fds[0].revents & POLLIN) {
      char drain[64];
      // The pipe is non-blocking, so draining stops once it is empty; all wakes made so far fold
      // into this one pass.
      while (::read(wakeFds[0], drain, sizeof drain) > 0) {
      }
    }
    std::lock_guard<std::recursive_mutex> l(lock);
    if (n > 0) {
      for (size_t i = 1; i < fds.size(); ++i) {
        CVSocket* s = owners[i];
        short re = fds[i].revents;
        // Skips sockets that were detached during the poll, or closed and reopened with a new
        // descriptor.
        if (!re || !Attached(s) || s->m_fd != fds[i].fd) continue;
        int st = s->m_state;
        if (st == CVSocket::kWaitData && (re & (POLLIN | POLLHUP | POLLERR))) {
          Event(s, CVSocket::kReadable);
        } else if (st == CVSocket::kSending && (re & (POLLOUT | POLLHUP | POLLERR))) {
          Event(s, CVSocket::kSent);
        } else if (st == CVSocket::kConnecting && (re & (POLLOUT | POLLHUP | POLLERR))) {
          int err = 0;
          socklen_t len = sizeof err;
          // SO_ERROR tells a refused or unreachable connect apart from one that finished.
          bool ok = getsockopt(s->m_fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
          Event(s, ok ? CVSocket::kConnected : CVSocket::kConnectFailed);
        }
      }
    }
    std::uint64_t now = VMonotonicMs();
    std::vector<CVSocket*> sockets = table;
    for (CVSocket* s : sockets) {
      if (!Attached(s) || s->m_fd < 0) continue;
      std::uint64_t elapsed = now - s->m_lastActivity;
      int st = s->m_state;
      // A connect gets half the time-out. With 10000 ms, a connect still pending after 5000 ms
      // fails, and a receive or send fails after 10000 ms. Resolving counts toward the connect's
      // half, since Touch ran before the lookup started.
      if (st == CVSocket::kConnecting && elapsed > s->m_timeout / 2) Event(s, CVSocket::kConnectFailed);
      else if ((st == CVSocket::kReadable || st == CVSocket::kWaitData) && elapsed > s->m_timeout) Event(s, CVSocket::kRecvFailed);
      else if (st == CVSocket::kSending && elapsed > s->m_timeout) Event(s, CVSocket::kSendTimeout);
    }
  }
};

CVSocketMan::CVSocketMan() : m_impl(new Impl) {
  // Without the pipe the worker could not be woken, so Start refuses to run.
  if (::pipe2(m_impl->wakeFds, O_NONBLOCK | O_CLOEXEC) != 0) m_impl->wakeFds[0] = m_impl->wakeFds[1] = -1;
}

CVSocketMan::~CVSocketMan() {
  // Stopping first means neither the worker nor any lookup thread writes to the pipe once it is
  // closed.
  Stop();
  for (int fd : m_impl->wakeFds)
    if (fd >= 0) ::close(fd);
  delete m_impl;
}

CVSocketMan& CVSocketMan::Instance() {
  // The host map is made first so that it outlives the manager, whose worker reads it until the
  // manager stops it at exit.
  pf::net::HostMap::shared();
  static CVSocketMan manager;
  return manager;
}

int CVSocketMan::Start() {
  std::lock_guard<std::mutex> sl(m_impl->startLock);
  // A second Start while running does nothing and returns 1.
  if (m_impl->running) return 1;
  if (m_impl->wakeFds[0] < 0) return 0;
  m_impl->stop = false;
  {
    std::lock_guard<std::recursive_mutex> l(m_impl->lock);
    // Each start makes a new box, so lookups from an earlier run answer into the old, closed box
    // and are dropped.
    m_impl->box = std::make_shared<LookupBox>();
    m_impl->box->wakeFd = m_impl->wakeFds[1];
  }
  // The worker captures the Impl pointer rather than this; the destructor stops and joins the
  // worker before deleting it.
  Impl* impl = m_impl;
  try {
    m_impl->worker = std::thread([impl] {
      for (;;) {
        {
          std::lock_guard<std::recursive_mutex> l(impl->lock);
          // The stop flag is checked before each cycle; Stop's Wake cuts the current poll short,
          // so the worker ends soon after.
          if (impl->stop) return;
        }
        impl->Cycle();
      }
    });
  } catch (...) {
    return 0;
  }
  m_impl->running = true;
  return 1;
}

void CVSocketMan::Stop() {
  std::lock_guard<std::mutex> sl(m_impl->startLock);
  if (m_impl->running) {
    {
      std::lock_guard<std::recursive_mutex> l(m_impl->lock);
      m_impl->stop = true;
    }
    Wake();
    m_impl->worker.join();
    m_impl->running = false;
  }
  std::lock_guard<std::recursive_mutex> l(m_impl->lock);
  if (m_impl->box) {
    std::lock_guard<std::mutex> bl(m_impl->box->lock);
    m_impl->box->open = false;  // lookups still out answer no one
    m_impl->box->answers.clear();
  }
  m_impl->box.reset();
  // The DNS cache is shared by every manager, so stopping any one manager empties it for all.
  CVDNSCache::ReleaseInstance();
}

int CVSocketMan::SetCapacity(int n) {
  std::lock_guard<std::recursive_mutex> l(m_impl->lock);
  // Every socket is detached, so a capacity change drops all sockets; their queued commands stay
  // but no worker runs them.
  for (CVSocket* s : m_impl->table) s->m_owner = nullptr;
  m_impl->table.clear();
  m_impl->capacity = n > 0 ? n : 0;
  m_impl->table.reserve(static_cast<size_t>(m_impl->capacity));
  return m_impl->capacity > 0 ? 1 : 0;
}

int CVSocketMan::AddSocket(CVSocket* s) {
  std::lock_guard<std::recursive_mutex> l(m_impl->lock);
  // Refused when the socket is null, already attached, or the table is full.
  if (!s || static_cast<int>(m_impl->table.size()) >= m_impl->capacity || m_impl->Attached(s)) return 0;
  m_impl->table.push_back(s);
  s->m_owner = this;
  // The wake lets the new socket's queued commands run without waiting out the poll.
  Wake();
  return 1;
}

int CVSocketMan::RemoveSocket(CVSocket* s) {
  std::lock_guard<std::recursive_mutex> l(m_impl->lock);
  auto& t = m_impl->table;
  for (auto it = t.begin(); it != t.end(); ++it) {
    if (*it == s) {
      t.erase(it);
      // m_owner is cleared, so the socket's later calls stop waking this manager; the descriptor
      // is left open.
      s->m_owner = nullptr;
      return 1;
    }
  }
  return 0;
}

int CVSocketMan::GetSocketCount() const {
  std::lock_guard<std::recursive_mutex> l(m_impl->lock);
  return static_cast<int>(m_impl->table.size());
}

void CVSocketMan::Wake() {
  if (m_impl->wakeFds[1] >= 0) {
    char c = 1;
    ssize_t r = ::write(m_impl->wakeFds[1], &c, 1);
    (void)r;  // a full pipe already wakes the worker
  }
}

// ---- CVDNSCache

CVDNSCache* CVDNSCache::GetInstance() {
  std::lock_guard<std::mutex> l(g_dnsMutex);
  // Allocated with nothrow: on failure the result is null, and every caller shown checks for it.
  if (!g_dnsCache) g_dnsCache = new (std::nothrow) CVDNSCache;
  return g_dnsCache;
}

void CVDNSCache::ReleaseInstance() {
  std::lock_guard<std::mutex> l(g_dnsMutex);
  delete g_dnsCache;
  g_dnsCache = nullptr;
}

int CVDNSCache::Lookup(const char16_t* host, unsigned& address) const {
  if (!host || !*host) return 0;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  void* index = nullptr;
  if (!m_index.Lookup(host, index)) return 0;
  // The map stores an index into m_addresses as a pointer-sized integer; an index out of range
  // counts as a miss.
  auto i = static_cast<int>(reinterpret_cast<std::intptr_t>(index));
  if (i < 0 || i >= m_addresses.GetSize()) return 0;
  address = m_addresses[i];
  return 1;
}

int CVDNSCache::Insert(const char16_t* host, unsigned address) {
  if (!host || !*host) return 0;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  void* index = nullptr;
  // A known host has its address replaced in place; a stale index is removed and the host gets a
  // new slot.
  if (m_index.Lookup(host, index)) {
    auto i = static_cast<int>(reinterpret_cast<std::intptr_t>(index));
    if (i >= 0 && i < m_addresses.GetSize()) {
      m_addresses[i] = address;
      return 1;
    }
    m_index.RemoveKey(host);
  }
  // Addresses are only ever appended; entries are not removed one by one, only with the whole
  // cache.
  int i = m_addresses.Add(address);
  m_index.SetAt(host, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
  return 1;
}

}  // namespace _tolvan_vi
