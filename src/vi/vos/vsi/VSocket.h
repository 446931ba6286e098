// Non-blocking IPv4 TCP client sockets, all served by the one worker thread of the process-wide
// socket manager, and the DNS cache the worker keeps. Callers queue commands and read states;
// the worker connects, waits for readiness with poll and calls the callbacks; name lookups run
// on threads of their own and come back to the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "vi/vos/vbase/VArray.h"
#include "vi/vos/vbase/VMap.h"

namespace _tolvan_vi {

class CVString;
class CVSocketMan;

typedef void (*VSocketCallback)(void* context);

class CVSocket {
 public:
  enum State {
    kIdle = 0, kCreate = 1, kConnecting = 4, kConnected = 5, kReadable = 6, kWaitData = 7, kSent = 8,
    kSending = 9, kConnectFailed = 10, kRecvFailed = 11, kSendTimeout = 12
  };
  enum Command { kCmdClose = 1, kCmdCreate = 2, kCmdConnect = 3 };

  CVSocket() = default;
  CVSocket(const CVSocket&) = delete;
  CVSocket& operator=(const CVSocket&) = delete;
  virtual ~CVSocket();  // closes a descriptor it still has; detach it first

  int Create(void* context, VSocketCallback onEvent);
  int Connect(const CVString& host, unsigned short port);
  void Close();
  // -1 without a descriptor or while a send is pending; else the bytes the system took (0 when it
  // took none yet).
  int Send(const void* data, int length);
  // -1 without a descriptor or with a read armed; -2 when it arms a read; else the receive's
  // result (0 or less: peer closed or error, state 11).
  int Recv(void* buffer, int size);
  unsigned SetTimeout(unsigned ms);
  int GetState() const;
  void SetState(int state);
  void SetTickCallback(void* context, VSocketCallback onTick);
  CVSocketMan* GetOwner() const { return m_owner; }
  bool IsClosePending() const;

 private:
  friend class CVSocketMan;
  void Touch();

  VSocketCallback m_onTick = nullptr;
  VSocketCallback m_onEvent = nullptr;
  CVArray<int, int> m_commands;
  char m_host[128] = {};
  unsigned short m_port = 0;
  int m_closePending = 0;
  std::atomic<int> m_fd{-1};
  mutable std::recursive_mutex m_lock;
  std::atomic<int> m_state{kIdle};
  void* m_context = nullptr;
  std::atomic<unsigned> m_timeout{10000};  // set by callers, read by the worker
  std::atomic<std::uint64_t> m_lastActivity{0};  // monotonic milliseconds
  std::atomic<CVSocketMan*> m_owner{nullptr};
  // The number of the name lookup this connect waits for, 0 for none (worker only). Numbers are
  // never reused, so a late answer finds no socket, not even one made later at the same address.
  std::uint64_t m_lookup = 0;
  bool m_resolving = false;  // a lookup is out: nothing to poll yet (worker only)
};

enum { eConnected2Net = 2 };
int GetConnectStatus();
std::uint64_t VMonotonicMs();  // time-outs and deadlines run on this clock

// The name lookup the worker hands to a lookup thread: 1 with an IPv4 address (network byte
// order), 0 when the name cannot be resolved. The system resolver by default; null restores it.
typedef int (*VNameResolver)(const char* host, unsigned& address);
void VSetNameResolver(VNameResolver resolver);

class CVSocketMan {
 public:
  CVSocketMan();
  CVSocketMan(const CVSocketMan&) = delete;
  CVSocketMan& operator=(const CVSocketMan&) = delete;
  virtual ~CVSocketMan();

  static CVSocketMan& Instance();  // the process-wide manager

  int Start();
  void Stop();
  int SetCapacity(int n);
  int AddSocket(CVSocket* s);
  int RemoveSocket(CVSocket* s);
  int GetSocketCount() const;
  // Ends the worker's current wait, so new commands and requests start at once. Any thread.
  void Wake();

 private:
  struct Impl;
  Impl* m_impl;
};

// Addresses found by the system resolver, by host name. The port is never cached: a connection
// always goes to its own port.
class CVDNSCache {
 public:
  static CVDNSCache* GetInstance();
  static void ReleaseInstance();
  int Lookup(const char16_t* host, unsigned& address) const;  // network byte order
  int Insert(const char16_t* host, unsigned address);

 private:
  CVMapStringToPtr m_index{10};
  CVArray<unsigned, unsigned> m_addresses;
  mutable std::recursive_mutex m_lock;
};

}  // namespace _tolvan_vi
