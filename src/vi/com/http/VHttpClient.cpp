#include "vi/com/http/VHttpClient.h"

#include <atomic>
#include <cstring>

#include "vi/com/http/VHttpRequest.h"
#include "vi/com/http/VHttpSocket.h"
#include "vi/com/util/gzip/GZipHelper.h"
#include "vi/vos/vbase/VMem.h"
#include "vi/vos/vsi/VInit.h"

namespace _tolvan_vi {

namespace {
std::atomic<bool> g_networkReported{false};
constexpr int kInitialBuffer = 10240;
std::atomic<void (*)(CVHttpClient*)> g_cancellingHook{nullptr};
std::atomic<void (*)(CVHttpClient*, bool)> g_handingHook{nullptr};
std::atomic<void (*)(CVHttpClient*)> g_givenHook{nullptr};

int ProgressCode(int socketState) {
  switch (socketState) {
    case 0: case 3: case 4: return 4;
    case 5: return 5;
    case 6: case 7: return 7;
    case 8: case 9: return 9;
    default: return -1;
  }
}
}  // namespace

void VHttpClientSetHooks(const VHttpClientHooks& hooks) {
  g_cancellingHook = hooks.cancelling;
  g_handingHook = hooks.handing;
  g_givenHook = hooks.given;
}

CVHttpClient::CVHttpClient() = default;

CVHttpClient::~CVHttpClient() {
  for (CVHttpSocket* c : m_connections) {
    c->Detach();
    delete c;
  }
}

void CVHttpClient::DetachConnections() {
  for (CVHttpSocket* c : m_connections) c->Detach();
}

int CVHttpClient::StartSocketProc() { return CVSocketMan::Instance().Start(); }

int CVHttpClient::Init(int connections, int rangeLength) {
  if (m_initialised || connections < 1 || rangeLength < 1) return 0;
  for (CVHttpSocket* c : m_connections) {
    c->Detach();
    delete c;
  }
  m_connections.clear();
  int attached = 0;
  for (int i = 0; i < connections; ++i) {
    auto* c = new (std::nothrow) CVHttpSocket;
    if (!c) break;
    m_connections.push_back(c);
    // Set up before the worker can see it: its ticks read the event callback without a lock.
    c->SetEventCallback(&CVHttpClient::OnConnection, this);
    c->GetSocket().SetTimeout(static_cast<unsigned>(m_timeout));
    if (c->Attach()) ++attached;
  }
  if (attached != connections)
    VReportError(CVString("Error: iSocketCnt != m_iSocketCnt"), "vi/vos/com/http", "vi/com/http/VHttpClient", 220);
  m_initialised = 1;
  return attached == connections ? 1 : 0;
}

int CVHttpClient::AttachObserver(CVHttpEventObserver* observer) {
  std::lock_guard<std::recursive_mutex> l(m_observerLock);
  if (!observer) return 0;
  for (auto* o : m_observers)
    if (o == observer) return 0;
  m_observers.push_back(observer);
  return 1;
}

void CVHttpClient::SetTimeout(int ms) {
  m_timeout = ms;
  for (CVHttpSocket* c : m_connections) c->GetSocket().SetTimeout(static_cast<unsigned>(ms));
}

void CVHttpClient::SetGzip(int on) {
  std::lock_guard<std::mutex> l(m_pendingLock);
  m_pendingGzip = on;
}

void CVHttpClient::SetRequestHeader(const CVString& name, const CVString& value) {
  if (name.IsEmpty()) return;
  std::lock_guard<std::mutex> l(m_configLock);
  m_headers.SetAt(name.GetBuffer(0), value);
}

void CVHttpClient::AddPostField(const CVString& name, const CVString& value) {
  if (name.IsEmpty()) return;
  std::lock_guard<std::mutex> l(m_configLock);
  m_fields.SetAt(name.GetBuffer(0), value);
}

void CVHttpClient::ClearPostFields() {
  std::lock_guard<std::mutex> l(m_configLock);
  m_fields.RemoveAll();
}

void CVHttpClient::AddPostData(const CVString& name, const void* data, int length) {
  if (name.IsEmpty() || !data || length < 1) return;
  tag_PostDataInfo part;
  part.name = name;
  part.length = length;
  // Copied now: the caller's bytes need not outlive the call.
  part.data.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + length);
  std::lock_guard<std::mutex> l(m_configLock);
  m_parts.push_back(std::move(part));
}

int CVHttpClient::RequestGet(const CVString& url, int tag, int progress) {
  if (url.IsEmpty()) return 0;
  {
    std::lock_guard<std::mutex> l(m_pendingLock);
    m_pendingIsPost = 0;
    m_pendingUrl = url;
    m_requestedTag = tag;
    m_pendingProgress = progress;
  }
  CVSocketMan::Instance().Wake();
  return 1;
}

int CVHttpClient::RequestPost(const CVString& url, int tag) {
  if (url.IsEmpty()) return 0;
  {
    std::lock_guard<std::mutex> l(m_pendingLock);
    m_pendingIsPost = 1;
    m_pendingUrl = url;
    m_requestedTag = tag;
  }
  CVSocketMan::Instance().Wake();
  return 1;
}

void CVHttpClient::CancelRequest(CVHttpSocket* connection) {
  if (connection) {
    connection->Cancel();
    return;
  }
  // Counted under the lock of the worker's hand-over, before the connections are retired: a
  // request taken before the cancel either reached its connection before the count, and so
  // before the retire, or never reaches it.
  {
    std::lock_guard<std::mutex> l(m_pendingLock);
    m_pendingUrl.Empty();
    ++m_cancels;
  }
  if (auto hook = g_cancellingHook.load()) hook(this);
  Retire();
}

// The worker ends only the request in flight: a request recorded meanwhile (by another thread, or
// by an observer of this request's last events) still waits for the next tick.
void CVHttpClient::Retire() {
  for (CVHttpSocket* c : m_connections) c->Cancel();
}

int CVHttpClient::IsBusy(CVHttpSocket* connection) {
  if (connection) return connection->IsBusy() ? 1 : 0;
  {
    std::lock_guard<std::mutex> l(m_pendingLock);
    if (!m_pendingUrl.IsEmpty()) return 1;
  }
  for (CVHttpSocket* c : m_connections)
    if (c->IsBusy()) return 1;
  return 0;
}

int CVHttpClient::GetStatusCode() { return m_connections.empty() ? 0 : m_connections[0]->GetResponse().GetStatusCode(); }

int CVHttpClient::GetResponseHeader(const CVString& name, CVString& value) {
  if (m_connections.empty()) return 0;
  CVString n(name);
  return m_connections[0]->GetResponse().GetHeader(n, value);
}

int CVHttpClient::GetContentLength() {
  if (m_connections.empty()) return -1;
  CVHttpResponse& r = m_connections[0]->GetResponse();
  if (r.GetRangeTotal() >= 0) return r.GetRangeTotal();
  return r.GetContentLength();
}

int CVHttpClient::ReadData(unsigned char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  std::lock_guard<std::recursive_mutex> l(m_bufferLock);
  int n = m_count < size ? m_count : size;
  if (n <= 0) return 0;
  std::memcpy(buffer, m_buffer.data(), static_cast<size_t>(n));
  std::memmove(m_buffer.data(), m_buffer.data() + n, static_cast<size_t>(m_count - n));
  m_count -= n;
  m_delivered += n;
  return n;
}

// ---- on the worker

void CVHttpClient::OnConnection(void* self, CVHttpSocket* connection, int kind) {
  auto* client = static_cast<CVHttpClient*>(self);
  if (kind == 0) client->OnTick();
  else client->OnConnectionEvent(connection);
}

void CVHttpClient::OnTick() {
  if (!m_connections.empty() && !g_networkReported.exchange(true) && GetConnectStatus() == eConnected2Net)
    FireEvent(kHttpNetwork, nullptr, 0);
  CVString url;
  {
    std::lock_guard<std::mutex> l(m_pendingLock);
    if (!m_pendingUrl.IsEmpty()) {
      url = m_pendingUrl;
      m_pendingUrl.Empty();
      m_currentTag = m_requestedTag;
      m_isPost = m_pendingIsPost;
      m_gzip = m_pendingGzip;
      m_progress = m_pendingProgress;
      m_takenAt = m_cancels;
    }
  }
  if (url.IsEmpty()) {
    CheckDeadline();
    return;
  }
  m_retries = 0;
  m_deadline = VMonotonicMs() + static_cast<std::uint64_t>(kDeadlineFactor) * static_cast<unsigned>(m_timeout.load());
  Send(url);
}

// Each byte restarts a socket's idle time-out, so a server that trickles would hold the request
// (and the screen waiting for it) for ever; the whole request has a deadline besides.
void CVHttpClient::CheckDeadline() {
  if (!m_deadline || VMonotonicMs() <= m_deadline) return;
  m_deadline = 0;
  bool busy = false;
  for (CVHttpSocket* c : m_connections) busy = c->IsBusy() || busy;
  if (!busy) return;
  Retire();
  m_retries = 0;
  FireEvent(kHttpFailed, nullptr, 0);
}

void CVHttpClient::Send(const CVString& url) {
  Retire();
  {
    std::lock_guard<std::recursive_mutex> l(m_bufferLock);
    m_delivered = 0;
    m_count = 0;
  }
  m_gotBody = false;
  m_lastUrl = url;
  CVHttpRequestBase* request = BuildRequest(url);
  CVString scheme, host, path;
  int port = 80;
  bool usable = request && CVHttpRequestBase::ParseUrl(url, scheme, host, port, path);
  // Only plain HTTP is spoken: an "https" URL must not go out in clear to port 80.
  if (usable && scheme.CompareNoCase(CVString(u"https")) == 0) usable = false;
  // A CR, LF or NUL in the path or a header would let the text write headers of its own.
  if (usable && !request->IsWireSafe()) usable = false;
  if (!usable || m_connections.empty()) {
    delete request;
    FireEvent(kHttpFailed, nullptr, 0);
    return;
  }
  if (auto hook = g_handingHook.load()) hook(this, false);
  // A cancel that came after the worker took the request found nothing to cancel: the request
  // ends here. The check and the hand-over share the cancel's lock, so a cancel that has
  // returned never sees the connection holding the request, not even for a moment.
  bool given;
  {
    std::lock_guard<std::mutex> l(m_pendingLock);
    given = m_cancels == m_takenAt;
    if (given) m_connections[0]->SetRequest(request);
  }
  delete request;
  if (auto hook = g_givenHook.load(); hook && given) hook(this);
  if (auto hook = g_handingHook.load()) hook(this, true);
}

CVHttpRequestBase* CVHttpClient::BuildRequest(const CVString& url) {
  CVHttpRequestBase* request = m_isPost ? static_cast<CVHttpRequestBase*>(new (std::nothrow) CVHttpPost)
                                        : static_cast<CVHttpRequestBase*>(new (std::nothrow) CVHttpGet);
  if (!request) return nullptr;
  request->SetUrl(url);
  if (m_gzip) request->SetHeader(CVString(u"Accept-Encoding"), CVString(u"gzip"));
  std::lock_guard<std::mutex> l(m_configLock);
  CVString name, value;
  for (VPOSITION p = m_headers.GetStartPosition(); p;) {
    m_headers.GetNextAssoc(p, name, value);
    request->SetHeader(name, value);
  }
  if (m_isPost) {
    auto* post = static_cast<CVHttpPost*>(request);
    for (VPOSITION p = m_fields.GetStartPosition(); p;) {
      m_fields.GetNextAssoc(p, name, value);
      post->AddFormField(name, value);
    }
    for (const auto& part : m_parts) {
      if (!part.data.empty()) post->AddData(part.name, part.data.data(), part.length);
      else post->AddFile(part.name, part.filePath, part.contentType);
    }
  }
  return request;
}

void CVHttpClient::OnConnectionEvent(CVHttpSocket* connection) {
  if (m_progress) {
    int code = ProgressCode(connection->GetSocket().GetState());
    if (code >= 0) FireEvent(kHttpProgress, nullptr, code);
  }
  switch (connection->GetState()) {
    case CVHttpSocket::kSending: {
      FireEvent(kHttpConnected, nullptr, 0);
      int requested;
      {
        std::lock_guard<std::mutex> l(m_pendingLock);
        requested = m_requestedTag;
      }
      if (requested != m_currentTag) {
        m_currentTag = requested;
        std::lock_guard<std::recursive_mutex> l(m_bufferLock);
        m_delivered = 0;
        m_count = 0;
      }
      break;
    }
    case CVHttpSocket::kStatus: FireEvent(kHttpStatus, nullptr, 0); break;
    case CVHttpSocket::kBody:
      m_retries = 0;
      if (ReceiveData(connection) < 0) {
        Retire();
        FireEvent(kHttpUnusable, nullptr, 0);
      }
      break;
    case CVHttpSocket::kComplete: {
      m_retries = 0;
      int r = ReceiveData(connection);
      if (r >= 0) r = FinishData(connection);
      connection->Cancel();
      if (r < 0) {
        Retire();
        FireEvent(kHttpUnusable, nullptr, 0);
      } else if (!CheckRedirect(connection)) {
        Retire();
        Complete(connection);
      }
      break;
    }
    case CVHttpSocket::kConnectFailed:
    case CVHttpSocket::kSendFailed:
    case CVHttpSocket::kRecvFailed:
      // Once body bytes reached the observers a repeat would hand them the start again: fail.
      if (++m_retries >= kRetryLimit || m_gotBody) {
        Retire();
        m_retries = 0;
        FireEvent(kHttpFailed, nullptr, 0);
      } else {
        connection->Cancel();
        Send(m_lastUrl);
      }
      break;
    case CVHttpSocket::kMalformed:
      Retire();
      FireEvent(kHttpUnusable, nullptr, 0);
      break;
    case CVHttpSocket::kNoMemory:
      Retire();
      FireEvent(kHttpNoMemory, nullptr, 0);
      break;
    default: break;
  }
}

// -5 when the response went backwards, -1 when the bytes cannot be kept.
int CVHttpClient::ReceiveData(CVHttpSocket* connection) {
  CVHttpResponse& response = connection->GetResponse();
  bool gzip = response.IsGzip();
  int taken = 0, start = 0;
  {
    std::lock_guard<std::recursive_mutex> l(m_bufferLock);
    int fresh = response.GetBuffered();
    if (fresh < 0) return -5;
    if (fresh == 0) return 0;
    if (gzip && m_count + fresh > kGZipMaxOutput) return -1;  // a compressed body beyond reason
    size_t need = static_cast<size_t>(m_count) + static_cast<size_t>(fresh);
    if (m_buffer.size() < need) {
      size_t grown = m_buffer.empty() ? kInitialBuffer : m_buffer.size() * 2;
      if (grown < need) grown = need;
      try {
        m_buffer.resize(grown);
      } catch (...) {
        return -1;
      }
    }
    start = m_count;
    taken = response.ReadBody(reinterpret_cast<char*>(m_buffer.data()) + m_count, fresh);
    if (taken < 0) return -5;
    m_count += taken;
  }
  if (taken == 0) return 0;
  m_gotBody = true;
  if (gzip) {
    // The compressed bytes stay buffered for the end; the observers get a copy of this piece.
    std::vector<unsigned char> piece;
    {
      std::lock_guard<std::recursive_mutex> l(m_bufferLock);
      piece.assign(m_buffer.begin() + start, m_buffer.begin() + start + taken);
    }
    FireEvent(kHttpData, piece.data(), taken);
    return 0;
  }
  std::vector<unsigned char> piece(static_cast<size_t>(taken));
  int n = ReadData(piece.data(), taken);
  FireEvent(kHttpData, piece.data(), n);
  return 0;
}

int CVHttpClient::FinishData(CVHttpSocket* connection) {
  if (!connection->GetResponse().IsGzip()) return 0;
  std::lock_guard<std::recursive_mutex> l(m_bufferLock);
  if (m_count == 0) return 0;
  unsigned char* out = nullptr;
  int n = 0;
  if (!GZipDecompress(m_buffer.data(), m_count, &out, &n)) return -2;
  try {
    if (m_buffer.size() < static_cast<size_t>(n)) m_buffer.resize(static_cast<size_t>(n));
  } catch (...) {
    VMemFree(out);
    return -1;
  }
  std::memcpy(m_buffer.data(), out, static_cast<size_t>(n));
  m_count = n;
  VMemFree(out);
  return 0;
}

bool CVHttpClient::CheckRedirect(CVHttpSocket* connection) {
  CVHttpResponse& response = connection->GetResponse();
  if (response.GetStatusCode() != 302) return false;
  CVString name(u"location"), location;
  if (!response.GetHeader(name, location) || location.IsEmpty()) return false;
  if (location.Find(u"error.") >= 0) {
    FireEvent(kHttpUnusable, nullptr, 0);
    return true;
  }
  m_redirect = location;
  FireEvent(kHttpRedirect, nullptr, 0);
  return true;
}

// The buffer leaves the client before the events go out: no lock is held while observers run.
void CVHttpClient::Complete(CVHttpSocket* connection) {
  std::vector<unsigned char> rest;
  int count;
  {
    std::lock_guard<std::recursive_mutex> l(m_bufferLock);
    rest.swap(m_buffer);
    count = m_count;
    if (!connection->GetResponse().IsGzip()) m_delivered += m_count;
    m_count = 0;
  }
  if (connection->GetResponse().IsGzip()) {
    FireEvent(kHttpComplete, rest.data(), count);
    return;
  }
  if (count > 0) FireEvent(kHttpData, rest.data(), count);
  FireEvent(kHttpComplete, nullptr, 0);
}

// Observers run with no lock of the client held, so they may call into other clients (or this
// one) in any order; they are taken from a copy of the list.
void CVHttpClient::FireEvent(int code, const unsigned char* data, int length) {
  std::vector<CVHttpEventObserver*> observers;
  {
    std::lock_guard<std::recursive_mutex> l(m_observerLock);
    observers = m_observers;
  }
  HttpEventInfo info{m_isPost, m_requestId, m_currentTag};
  if (!data && code != kHttpData && code != kHttpComplete && code != kHttpProgress && code != kHttpNetwork)
    length = m_currentTag;
  for (CVHttpEventObserver* o : observers)
    if (o->OnHttpEvent(this, code, data, length, info) == 1) break;
}

}  // namespace _tolvan_vi
