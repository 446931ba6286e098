#include "vi/com/http/VHttpSocket.h"

#include <new>

#include "vi/com/http/VHttpRequest.h"
#include "vi/vos/vsi/VInit.h"

namespace _tolvan_vi {

namespace {
std::once_flag g_capacityOnce;
bool g_capacityOk = false;
}  // namespace

CVHttpSocket::~CVHttpSocket() {
  Detach();
  delete m_queued;
  delete m_current;
}

int CVHttpSocket::Attach() {
  CVSocketMan& man = CVSocketMan::Instance();
  std::call_once(g_capacityOnce, [&] { g_capacityOk = man.SetCapacity(kMaxConnections) != 0; });
  if (!g_capacityOk) return 0;
  if (man.GetSocketCount() >= kMaxConnections) {
    VReportError(CVString("Error: socket counts exceeded 256"), "vi/vos/com/http", "vi/com/http/VHttpSocket", 84);
    return 0;
  }
  m_socket.SetTickCallback(this, &CVHttpSocket::OnTick);
  m_attached = man.AddSocket(&m_socket) != 0;
  return m_attached ? 1 : 0;
}

int CVHttpSocket::Detach() {
  if (!m_attached) return 0;
  // Removed under the manager's lock: once this returns the worker no longer calls us.
  CVSocketMan::Instance().RemoveSocket(&m_socket);
  m_attached = false;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  m_socket.Close();
  return 1;
}

void CVHttpSocket::SetEventCallback(VHttpSocketEvent fn, void* context) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  m_fn = fn;
  m_context = context;
}

int CVHttpSocket::SetRequest(CVHttpRequestBase* request) {
  CVHttpRequestBase* copy = request ? request->Clone() : nullptr;
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    delete m_queued;
    m_queued = copy;
    m_cancel = false;
    m_state = kQueued;
  }
  CVSocketMan::Instance().Wake();
  return 1;
}

void CVHttpSocket::Cancel() {
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    delete m_queued;
    m_queued = nullptr;
    m_cancel = true;
  }
  CVSocketMan::Instance().Wake();
}

bool CVHttpSocket::IsBusy() const {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (m_queued) return true;
  int st = m_state;
  return !m_cancel && st >= kQueued && st <= kBody;
}

void CVHttpSocket::Tell(int state) {
  m_state = state;
  if (m_fn) m_fn(m_context, this, 1);
}

void CVHttpSocket::OnTick(void* raw) {
  auto* self = static_cast<CVHttpSocket*>(raw);
  if (self->m_fn) self->m_fn(self->m_context, self, 0);
  std::lock_guard<std::recursive_mutex> l(self->m_lock);
  if (self->m_cancel) {
    self->m_socket.Close();
    if (!self->m_queued) self->m_state = kIdle;
    self->m_cancel = false;
  }
  if (self->m_queued) {
    delete self->m_current;
    self->m_current = self->m_queued;
    self->m_queued = nullptr;
    self->m_sent = 0;
    self->m_response.Reset();
    self->m_socket.Close();
    self->m_socket.Create(self, &CVHttpSocket::OnSocketEvent);
    self->m_socket.Connect(self->m_current->GetHost(), static_cast<unsigned short>(self->m_current->GetPort()));
    self->m_state = kConnecting;
  }
}

void CVHttpSocket::OnSocketEvent(void* raw) {
  auto* self = static_cast<CVHttpSocket*>(raw);
  {
    std::lock_guard<std::recursive_mutex> l(self->m_lock);
    if (!self->m_fn || !self->m_context || self->m_cancel || self->m_queued || !self->m_current) return;
  }
  if (self->m_socket.IsClosePending()) return;
  switch (self->m_socket.GetState()) {
    case CVSocket::kConnected:
      self->Tell(kSending);
      self->SendNext();
      break;
    case CVSocket::kSent: self->SendNext(); break;
    case CVSocket::kReadable: self->Receive(); break;
    case CVSocket::kConnectFailed: self->Tell(kConnectFailed); break;
    // Only the worker's receive time-out arrives here: a body delimited by the close is cut, not
    // complete.
    case CVSocket::kRecvFailed: self->Tell(kRecvFailed); break;
    case CVSocket::kSendTimeout: self->Tell(kSendFailed); break;
    default: break;
  }
}

void CVHttpSocket::SendNext() {
  int total = m_current->GetLength();
  if (total < 0) {
    Tell(kSendFailed);
    return;
  }
  if (m_sent >= total) {
    Receive();
    return;
  }
  if (m_sendBuf.empty()) {
    try {
      m_sendBuf.resize(kSendBuffer);
    } catch (...) {
      Tell(kNoMemory);
      return;
    }
  }
  int n = m_current->ReadData(m_sendBuf.data(), m_sent, kSendBuffer);
  if (n <= 0) {
    Tell(kSendFailed);
    return;
  }
  int r;
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    // The observers of kSending ran since the event's own check: a cancel (or a newer request)
    // made while they ran has returned, and this request must not go out.
    if (m_cancel || m_queued) return;
    r = m_socket.Send(m_sendBuf.data(), n);
  }
  if (r < 0) Tell(kSendFailed);
  else m_sent += r;  // 0: the system took nothing yet; the next writable turn sends again
}

void CVHttpSocket::Receive() {
  if (m_recvBuf.empty()) {
    try {
      m_recvBuf.resize(kRecvBuffer);
    } catch (...) {
      Tell(kNoMemory);
      return;
    }
  }
  bool hadStatus = m_response.StatusReceived();
  bool hadHeaders = m_response.HeaderComplete();
  int bodyBefore = m_response.GetBodyReceived();
  int r;
  int fed = 0;
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    r = m_socket.Recv(m_recvBuf.data(), kRecvBuffer);
    if (r > 0) fed = m_response.Feed(m_recvBuf.data(), r);
  }
  if (r == -2) return;  // a read is armed
  if (r <= 0) {
    // Only a clean close (a read of 0) ends a body delimited by the close; a reset cuts it.
    if (r == 0 && m_response.IsCloseDelimited()) {
      m_response.PeerClosed();
      Tell(kComplete);
    } else {
      Tell(kRecvFailed);
    }
    return;
  }
  if (fed < 0) {
    Tell(fed == CVHttpResponse::kErrMemory ? kNoMemory : kMalformed);
    return;
  }
  if (!hadStatus && m_response.StatusReceived()) Tell(kStatus);
  if (!hadHeaders && m_response.HeaderComplete()) Tell(kHeaders);
  // The socket waits for the next bytes by itself (a successful read re-arms it).
  if (m_response.IsComplete()) Tell(kComplete);
  else if (m_response.GetBodyReceived() > bodyBefore) Tell(kBody);
}

}  // namespace _tolvan_vi
