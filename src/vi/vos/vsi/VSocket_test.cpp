#include "vi/vos/vsi/VSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/host_map.h"
#include "tests/support/raw_tcp_server.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/VInit.h"

using namespace _tolvan_vi;
using kltest::RawStep;

namespace {

TEST(CVDNSCache, KeepsAddressesOnly) {
  CVDNSCache* cache = CVDNSCache::GetInstance();
  ASSERT_NE(cache, nullptr);
  unsigned a = 0;
  EXPECT_EQ(cache->Lookup(u"", a), 0);
  EXPECT_EQ(cache->Insert(u"", 1), 0);
  EXPECT_EQ(cache->Lookup(u"h.test", a), 0);
  EXPECT_EQ(cache->Insert(u"h.test", 0x0100007F), 1);
  EXPECT_EQ(cache->Insert(u"g.test", 0x0200007F), 1);
  EXPECT_EQ(cache->Insert(u"h.test", 0x0300007F), 1);  // overwrites
  ASSERT_EQ(cache->Lookup(u"h.test", a), 1);
  EXPECT_EQ(a, 0x0300007Fu);
  ASSERT_EQ(cache->Lookup(u"g.test", a), 1);
  EXPECT_EQ(a, 0x0200007Fu);
  CVDNSCache::ReleaseInstance();
}

TEST(CVSocketMan, TableKeepsOrderAndCapacity) {
  CVSocketMan man;
  CVSocket a, b, c;
  EXPECT_EQ(man.AddSocket(&a), 0);  // no table yet
  ASSERT_EQ(man.SetCapacity(2), 1);
  EXPECT_EQ(man.AddSocket(&a), 1);
  EXPECT_EQ(a.GetOwner(), &man);
  EXPECT_EQ(man.AddSocket(&b), 1);
  EXPECT_EQ(man.AddSocket(&c), 0);
  EXPECT_EQ(man.RemoveSocket(&a), 1);
  EXPECT_EQ(a.GetOwner(), nullptr);
  EXPECT_EQ(man.RemoveSocket(&a), 0);
  EXPECT_EQ(man.GetSocketCount(), 1);
  EXPECT_EQ(man.AddSocket(nullptr), 0);
  man.RemoveSocket(&b);
  EXPECT_EQ(GetConnectStatus(), eConnected2Net);
}

// Records the socket's state at every event.
struct Events {
  CVSocket* socket = nullptr;
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int> states;

  static void OnEvent(void* self) {
    auto* e = static_cast<Events*>(self);
    std::lock_guard<std::mutex> l(e->mutex);
    e->states.push_back(e->socket->GetState());
    e->cv.notify_all();
  }
  bool WaitFor(int state, int times = 1) {
    std::unique_lock<std::mutex> l(mutex);
    return cv.wait_for(l, std::chrono::seconds(20), [&] {
      int n = 0;
      for (int s : states) n += s == state;
      return n >= times;
    });
  }
  std::vector<int> Snapshot() {
    std::lock_guard<std::mutex> l(mutex);
    return states;
  }
};

class Sockets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VInit(), 1);
    pf::net::HostMap::shared().clear();
    pf::net::HostMap::shared().setLocalOnly(true);
    ASSERT_EQ(man_.SetCapacity(4), 1);
    ASSERT_EQ(man_.Start(), 1);
    events_.socket = &socket_;
    ASSERT_EQ(man_.AddSocket(&socket_), 1);
  }
  void TearDown() override {
    VSetNameResolver(nullptr);
    man_.RemoveSocket(&socket_);
    man_.Stop();
    pf::net::HostMap::shared().clear();
    VUnInit();
  }
  CVSocketMan man_;
  CVSocket socket_;
  Events events_;
};

TEST_F(Sockets, ConnectArmReadAndPeerClose) {
  // "hi" comes a while after the connection, so that the read armed below is still waiting at the
  // second call (sent at once, it could complete in between).
  kltest::RawTcpServer server({{RawStep::pause(500), RawStep::send("hi"), RawStep::pause(100), RawStep::close()}});
  socket_.Close();
  socket_.Create(&events_, &Events::OnEvent);
  socket_.Connect(CVString(u"127.0.0.1"), static_cast<unsigned short>(server.port()));
  ASSERT_TRUE(events_.WaitFor(CVSocket::kConnected));
  char buf[16];
  EXPECT_EQ(socket_.Recv(buf, sizeof buf), -2);  // arms the read
  EXPECT_EQ(socket_.Recv(buf, sizeof buf), -1);  // already armed
  ASSERT_TRUE(events_.WaitFor(CVSocket::kReadable));
  EXPECT_EQ(socket_.Recv(buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "hi");
  EXPECT_EQ(socket_.GetState(), CVSocket::kWaitData);
  ASSERT_TRUE(events_.WaitFor(CVSocket::kReadable, 2));  // the close is readable too
  EXPECT_LE(socket_.Recv(buf, sizeof buf), 0);  // the peer closed
  EXPECT_EQ(socket_.GetState(), CVSocket::kRecvFailed);
}

TEST_F(Sockets, MappedNameGoesToItsMappedPortAndUnmappedNamesFailOnce) {
  kltest::RawTcpServer server({{RawStep::silent()}});
  pf::net::HostMap::shared().map("svc.test", 80, "127.0.0.1:" + std::to_string(server.port()));
  socket_.Create(&events_, &Events::OnEvent);
  socket_.Connect(CVString(u"svc.test"), 80);
  ASSERT_TRUE(events_.WaitFor(CVSocket::kConnected));

  CVSocket other;
  Events otherEvents;
  otherEvents.socket = &other;
  ASSERT_EQ(man_.AddSocket(&other), 1);
  other.Create(&otherEvents, &Events::OnEvent);
  other.Connect(CVString(u"nowhere.test"), 80);  // unmapped under local-only: no lookup
  ASSERT_TRUE(otherEvents.WaitFor(CVSocket::kConnectFailed));
  EXPECT_EQ(otherEvents.Snapshot(), (std::vector<int>{CVSocket::kConnectFailed}));
  man_.RemoveSocket(&other);
}

// A listener on 127.0.0.1 that never accepts, its queue filled by other connections: a connect
// to it stays in progress.
struct FullListener {
  FullListener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 0) == 0 &&
         getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) == 0;
    for (int i = 0; ok && i < 8; ++i) {
      int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(f, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers.push_back(f);
    }
  }
  ~FullListener() {
    for (int f : fillers) ::close(f);
    ::close(fd);
  }
  unsigned short port() const { return ntohs(address.sin_port); }
  int fd = -1;
  bool ok = false;
  sockaddr_in address{};
  std::vector<int> fillers;
};

TEST_F(Sockets, ConnectTimesOutAgainstAFullAcceptQueue) {
  FullListener full;
  ASSERT_TRUE(full.ok);
  socket_.SetTimeout(600);  // connecting may take half of it
  socket_.Create(&events_, &Events::OnEvent);
  socket_.Connect(CVString(u"127.0.0.1"), full.port());
  EXPECT_TRUE(events_.WaitFor(CVSocket::kConnectFailed));
  EXPECT_EQ(events_.Snapshot().back(), CVSocket::kConnectFailed);
}

TEST_F(Sockets, CloseDiscardsEarlierCommandsAndRunsBeforeLaterOnes) {
  kltest::RawTcpServer server({{RawStep::silent()}});
  man_.RemoveSocket(&socket_);  // queued while detached, so the worker sees all five at once
  socket_.Create(&events_, &Events::OnEvent);
  socket_.Connect(CVString(u"nowhere.test"), 80);  // discarded by the close below
  socket_.Close();
  socket_.Create(&events_, &Events::OnEvent);
  socket_.Connect(CVString(u"127.0.0.1"), static_cast<unsigned short>(server.port()));
  ASSERT_EQ(man_.AddSocket(&socket_), 1);
  ASSERT_TRUE(events_.WaitFor(CVSocket::kConnected));
  EXPECT_EQ(events_.Snapshot(), (std::vector<int>{CVSocket::kConnected}));
}

// The worker takes a socket's queued commands out before its tick: a close the tick makes (a
// cancelled request's) discards them all the same, so the connect never happens.
TEST_F(Sockets, ACloseFromTheTickDiscardsTheCommandsTakenForItsTurn) {
  kltest::RawTcpServer server({{RawStep::silent()}});
  struct Turns : Events {  // ticks and events share the socket's one context
    int ticks = 0;
    static void OnTick(void* self) {
      auto* t = static_cast<Turns*>(static_cast<Events*>(self));
      std::lock_guard<std::mutex> l(t->mutex);
      if (++t->ticks == 1) t->socket->Close();
      t->cv.notify_all();
    }
  } turns;
  turns.socket = &socket_;
  Events* context = &turns;
  man_.RemoveSocket(&socket_);  // queued while detached, so the first turn takes both
  socket_.SetTickCallback(context, &Turns::OnTick);
  socket_.Create(context, &Events::OnEvent);
  socket_.Connect(CVString(u"127.0.0.1"), static_cast<unsigned short>(server.port()));
  ASSERT_EQ(man_.AddSocket(&socket_), 1);
  bool turned;
  {
    // A connect run in the first turn is reported in that turn's wait, or it is closed in the
    // second: by the third, it would show.
    std::unique_lock<std::mutex> l(turns.mutex);
    turned = turns.cv.wait_for(l, std::chrono::seconds(20), [&] { return turns.ticks >= 3; });
  }
  man_.RemoveSocket(&socket_);  // no tick reaches `turns` once it is gone
  ASSERT_TRUE(turned);
  EXPECT_EQ(turns.Snapshot(), std::vector<int>{});
  EXPECT_EQ(socket_.GetState(), CVSocket::kIdle);
  EXPECT_FALSE(socket_.IsClosePending());
}

// A resolver the test holds: "slow.test" waits until released, other names answer 127.0.0.1.
struct HeldResolver {
  static inline std::mutex mutex;
  static inline std::condition_variable cv;
  static inline bool released = false;
  static inline int waiting = 0;
  static inline int calls = 0;
  static int Resolve(const char* host, unsigned& address) {
    std::unique_lock<std::mutex> l(mutex);
    ++calls;
    if (std::string(host) == "slow.test") {
      ++waiting;
      cv.notify_all();
      cv.wait(l, [] { return released; });
      --waiting;
      cv.notify_all();
      return 0;
    }
    address = htonl(INADDR_LOOPBACK);
    return 1;
  }
  static void Release() {
    std::lock_guard<std::mutex> l(mutex);
    released = true;
    cv.notify_all();
  }
  static void Reset() {  // for a repeated run
    std::lock_guard<std::mutex> l(mutex);
    released = false;
    waiting = calls = 0;
  }
};

// The system resolver can take as long as it likes: meanwhile the worker serves the other
// sockets, a name it resolved is not asked again, and a stop does not wait for it.
TEST_F(Sockets, AHangingNameLookupHoldsUpNeitherOtherSocketsNorTheStop) {
  HeldResolver::Reset();
  VSetNameResolver(&HeldResolver::Resolve);
  pf::net::HostMap::shared().setLocalOnly(false);
  kltest::RawTcpServer server({{RawStep::silent()}});
  socket_.SetTimeout(60000);
  socket_.Create(&events_, &Events::OnEvent);
  socket_.Connect(CVString(u"slow.test"), 80);
  {
    std::unique_lock<std::mutex> l(HeldResolver::mutex);
    ASSERT_TRUE(HeldResolver::cv.wait_for(l, std::chrono::seconds(20), [] { return HeldResolver::waiting == 1; }));
  }

  auto port = static_cast<unsigned short>(server.port());
  for (int round = 0; round < 2; ++round) {
    CVSocket other;
    Events otherEvents;
    otherEvents.socket = &other;
    ASSERT_EQ(man_.AddSocket(&other), 1);
    other.Create(&otherEvents, &Events::OnEvent);
    other.Connect(CVString(u"fast.test"), port);
    EXPECT_TRUE(otherEvents.WaitFor(CVSocket::kConnected)) << round;
    man_.RemoveSocket(&other);
    other.Close();
  }
  {
    std::lock_guard<std::mutex> l(HeldResolver::mutex);
    EXPECT_EQ(HeldResolver::calls, 2);  // slow.test once, fast.test once: then from the cache
    EXPECT_EQ(events_.Snapshot(), std::vector<int>{});
  }

  std::mutex m;
  std::condition_variable cv;
  bool stopped = false;
  std::thread stopper([&] {
    man_.Stop();
    std::lock_guard<std::mutex> l(m);
    stopped = true;
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> l(m);
    EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return stopped; }));
  }
  HeldResolver::Release();
  stopper.join();
  {
    std::unique_lock<std::mutex> l(HeldResolver::mutex);
    EXPECT_TRUE(HeldResolver::cv.wait_for(l, std::chrono::seconds(20), [] { return HeldResolver::waiting == 0; }));
  }
  EXPECT_EQ(events_.Snapshot(), std::vector<int>{});  // the abandoned answer reached no one
  VSetNameResolver(nullptr);
}

// Lookups that the test answers one name at a time.
struct AnsweredResolver {
  static inline std::mutex mutex;
  static inline std::condition_variable cv;
  static inline std::set<std::string> asked;
  static inline std::map<std::string, unsigned> answers;  // network byte order
  static int Resolve(const char* host, unsigned& address) {
    std::unique_lock<std::mutex> l(mutex);
    asked.insert(host);
    cv.notify_all();
    cv.wait(l, [&] { return answers.count(host) > 0; });
    address = answers[host];
    return 1;
  }
  static bool WaitAsked(const std::string& host) {
    std::unique_lock<std::mutex> l(mutex);
    return cv.wait_for(l, std::chrono::seconds(20), [&] { return asked.count(host) > 0; });
  }
  static void Answer(const std::string& host, unsigned address) {
    std::lock_guard<std::mutex> l(mutex);
    answers[host] = address;
    cv.notify_all();
  }
  static void Reset() {
    std::lock_guard<std::mutex> l(mutex);
    asked.clear();
    answers.clear();
  }
};

// A socket built in given storage; on leaving it is taken off its manager and destroyed.
struct PlacedSocket {
  PlacedSocket(CVSocketMan& m, void* storage, Events& events) : man(m), socket(new (storage) CVSocket) {
    events.socket = socket;
    socket->SetTimeout(60000);
    attached = man.AddSocket(socket) == 1;
    socket->Create(&events, &Events::OnEvent);
  }
  ~PlacedSocket() {
    man.RemoveSocket(socket);
    socket->~CVSocket();
  }
  CVSocketMan& man;
  CVSocket* socket;
  bool attached = false;
};

template <class Done>
bool WaitUntil(Done done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A socket destroyed while its name lookup is out; a new socket made at the same address, either
// waiting for a lookup of its own or connecting without one. The old answer (the broadcast
// address, which a TCP connect refuses at once) must reach neither: it would send the new socket
// to the old name's address, or connect it a second time.
TEST_F(Sockets, ALateLookupAnswerReachesNoSocketMadeLaterAtTheSameAddress) {
  AnsweredResolver::Reset();
  VSetNameResolver(&AnsweredResolver::Resolve);
  pf::net::HostMap::shared().setLocalOnly(false);
  kltest::RawTcpServer server({{RawStep::silent()}});
  FullListener full;
  ASSERT_TRUE(full.ok);
  pf::net::HostMap::shared().map("full.test", 0, "127.0.0.1:" + std::to_string(full.port()));
  alignas(CVSocket) unsigned char storage[sizeof(CVSocket)];
  struct Case {
    const char* old;
    const char* own;  // the new socket's name, looked up unless mapped
  } cases[] = {{"old1.test", "new1.test"}, {"old2.test", "full.test"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own);
    {
      Events ea;
      PlacedSocket a(man_, storage, ea);
      ASSERT_TRUE(a.attached);
      a.socket->Connect(CVString(c.old), 80);
      ASSERT_TRUE(AnsweredResolver::WaitAsked(c.old));
    }
    Events eb;
    PlacedSocket placed(man_, storage, eb);
    ASSERT_TRUE(placed.attached);
    CVSocket* b = placed.socket;
    b->Connect(CVString(c.own), static_cast<unsigned short>(server.port()));
    bool lookup = std::string(c.own) != "full.test";
    if (lookup) ASSERT_TRUE(AnsweredResolver::WaitAsked(c.own));
    else ASSERT_TRUE(WaitUntil([&] { return b->GetState() == CVSocket::kConnecting; }));

    AnsweredResolver::Answer(c.old, htonl(INADDR_BROADCAST));
    // The worker's turn puts the name in the cache, then looks for its socket; the table's lock,
    // held for the whole turn, tells when the turn is over.
    ASSERT_TRUE(WaitUntil([&] {
      unsigned cached = 0;
      return CVDNSCache::GetInstance()->Lookup(CVString(c.old).GetBuffer(0), cached) == 1;
    }));
    man_.GetSocketCount();
    EXPECT_EQ(eb.Snapshot(), std::vector<int>{});
    if (lookup) {
      AnsweredResolver::Answer(c.own, htonl(INADDR_LOOPBACK));
      EXPECT_TRUE(eb.WaitFor(CVSocket::kConnected));
      EXPECT_EQ(eb.Snapshot(), std::vector<int>{CVSocket::kConnected});
    }
  }
  VSetNameResolver(nullptr);
}

}  // namespace
