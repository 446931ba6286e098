// One HTTP connection: puts one request at a time on a CVSocket, sends it in pieces, feeds the
// reply to the parser and reports its progress as a state number through an event callback.
// Everything but SetRequest, Cancel, IsBusy and the readers runs on the socket worker.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "vi/com/http/VHttpResponse.h"
#include "vi/vos/vsi/VSocket.h"

namespace _tolvan_vi {

class CVHttpRequestBase;
class CVHttpSocket;

// function(context, connection, kind): kind 0 a tick, 1 a state change.
typedef void (*VHttpSocketEvent)(void* context, CVHttpSocket* connection, int kind);

class CVHttpSocket {
 public:
  enum State {
    kIdle = 0, kQueued = 1, kConnecting = 2, kSending = 3, kStatus = 4, kHeaders = 5, kBody = 6, kComplete = 7,
    kConnectFailed = 100, kSendFailed = 101, kRecvFailed = 102, kMalformed = 103, kNoMemory = 104
  };
  static constexpr int kSendBuffer = 5120;
  static constexpr int kRecvBuffer = 21504;
  static constexpr int kMaxConnections = 256;

  CVHttpSocket() = default;
  CVHttpSocket(const CVHttpSocket&) = delete;
  CVHttpSocket& operator=(const CVHttpSocket&) = delete;
  virtual ~CVHttpSocket();

  int Attach();
  int Detach();
  void SetEventCallback(VHttpSocketEvent fn, void* context);
  int SetRequest(CVHttpRequestBase* request);  // queues a copy
  void Cancel();
  bool IsBusy() const;
  int GetState() const { return m_state; }
  CVHttpResponse& GetResponse() { return m_response; }
  CVSocket& GetSocket() { return m_socket; }

 private:
  static void OnTick(void* self);
  static void OnSocketEvent(void* self);
  void Tell(int state);
  void SendNext();
  void Receive();

  std::atomic<int> m_state{kIdle};
  mutable std::recursive_mutex m_lock;
  CVSocket m_socket;
  VHttpSocketEvent m_fn = nullptr;
  void* m_context = nullptr;
  CVHttpRequestBase* m_queued = nullptr;
  bool m_cancel = false;
  CVHttpRequestBase* m_current = nullptr;
  std::vector<char> m_sendBuf;
  int m_sent = 0;
  CVHttpResponse m_response;
  std::vector<char> m_recvBuf;
  bool m_attached = false;
};

}  // namespace _tolvan_vi
