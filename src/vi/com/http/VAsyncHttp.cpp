#include "vi/com/http/VAsyncHttp.h"

#include <atomic>
#include <cstring>

namespace _tolvan_vi {

unsigned IVInterface::QueryInterface(const CVString& iid, void** out) {
  if (iid.Compare(u"tolvan_com_iid_iunknown") != 0 || !out) return V_E_NOTIMPL;
  AddRef();
  *out = this;
  return V_OK;
}

int IVInterface::AddRef() { return ++m_refCount; }

int IVInterface::Release() {
  int n = --m_refCount;
  if (n <= 0) {
    delete this;
    return 0;
  }
  return n;
}

namespace {
// One per thread: its address tells a callback's own thread from the others.
thread_local char t_thread;
std::atomic<void (*)(CVAsyncHttp*, bool)> g_deliverHook{nullptr};
std::atomic<void (*)(CVAsyncHttp*)> g_waitingHook{nullptr};
}  // namespace

void VAsyncHttpSetHooks(const VAsyncHttpHooks& hooks) {
  g_deliverHook = hooks.deliver;
  g_waitingHook = hooks.waiting;
}

// The worker must stop calling this object before any of its members goes.
CVAsyncHttp::~CVAsyncHttp() {
  Cancel();
  m_client.DetachConnections();
}

// Without a worker or a connection no request could ever end: the caller must know at once.
unsigned CVAsyncHttp::Init() {
  int started = CVHttpClient::StartSocketProc();
  int ready = m_client.Init(1, 20480);
  return started && ready ? V_OK : V_E_FAIL;
}

unsigned CVAsyncHttp::SetCallback(IVAsyncHttpCallback* callback) {
  std::unique_lock<std::mutex> l(m_lock);
  m_callback = callback;
  WaitForCallbacks(l);  // the callback replaced may go once this returns
  return V_OK;
}

unsigned CVAsyncHttp::SetTimeout(int ms) {
  std::lock_guard<std::mutex> l(m_lock);
  m_timeout = ms;
  return V_OK;
}

unsigned CVAsyncHttp::SetCookie(const CVString& cookie) {
  std::lock_guard<std::mutex> l(m_lock);
  m_cookie = cookie;
  return V_OK;
}

unsigned CVAsyncHttp::GetSetCookie(CVString& out) {
  m_client.GetResponseHeader(CVString(u"Set-Cookie"), out);
  return V_OK;
}

unsigned CVAsyncHttp::GetStatusCode(int& out) {
  out = m_client.GetStatusCode();
  return V_OK;
}

unsigned CVAsyncHttp::AddPostField(const CVString& name, const CVString& value) {
  m_client.AddPostField(name, value);
  return V_OK;
}

unsigned CVAsyncHttp::AddPostData(const CVString& name, const void* data, int length) {
  m_client.AddPostData(name, data, length);
  return V_OK;
}

// The callback waited for may start a request of its own (a resend to the next host): that one
// is cancelled too, so nothing of this object runs once Cancel returns.
unsigned CVAsyncHttp::Cancel() {
  std::unique_lock<std::mutex> l(m_lock);
  m_open = false;
  m_client.CancelRequest();
  if (WaitForCallbacks(l)) {
    m_open = false;
    m_client.CancelRequest();
  }
  return V_OK;
}

// A callback on another thread is waited for; one on this thread is the caller itself. True when
// it waited.
bool CVAsyncHttp::WaitForCallbacks(std::unique_lock<std::mutex>& l) {
  if (m_deliverer == &t_thread || m_delivering == 0) return false;
  if (auto hook = g_waitingHook.load()) hook(this);
  m_idle.wait(l, [this] { return m_delivering == 0; });
  return true;
}

int CVAsyncHttp::IsBusy() { return m_client.IsBusy(); }

unsigned CVAsyncHttp::SetPostFields(const CVArray<CVNameValuePair, CVNameValuePair&>& fields) {
  if (fields.GetSize() == 0) return V_E_FAIL;
  m_client.ClearPostFields();
  for (int i = 0; i < fields.GetSize(); ++i) m_client.AddPostField(fields[i].name, fields[i].value);
  return V_OK;
}

// Under the lock until the client has the request, so a request started at the same time on
// another thread cannot leave this object waiting for a tag the client never sends.
int CVAsyncHttp::Start(void* context) {
  if (!m_cookie.IsEmpty()) m_client.SetRequestHeader(CVString(u"Cookie"), m_cookie);
  m_client.AttachObserver(this);
  m_context = context;
  m_total = 1;
  m_progress = 0;
  m_status = 0;
  m_open = true;
  m_tag = m_tag >= 0x3fffffff ? 1 : m_tag + 1;
  ResetBuffer();
  m_client.SetTimeout(m_timeout);
  return m_tag;
}

unsigned CVAsyncHttp::RequestGet(CVString url, void* context) {
  std::lock_guard<std::mutex> l(m_lock);
  m_client.RequestGet(url, Start(context), 1);
  return V_OK;
}

unsigned CVAsyncHttp::RequestPost(CVString url, void* context) {
  std::lock_guard<std::mutex> l(m_lock);
  int tag = Start(context);
  m_client.SetGzip(0);
  m_client.RequestPost(url, tag);
  return V_OK;
}

void CVAsyncHttp::ResetBuffer() {
  if (static_cast<int>(m_buffer.size()) > kKeptBuffer) {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
  }
  if (m_buffer.empty()) {
    try {
      m_buffer.assign(kSmallBuffer, 0);
    } catch (...) {
      m_buffer.clear();
    }
  }
  m_received = 0;
}

bool CVAsyncHttp::Append(const unsigned char* data, int length) {
  if (!data || length <= 0) return true;
  size_t need = static_cast<size_t>(m_received) + static_cast<size_t>(length);
  if (need > static_cast<size_t>(kMaxBody)) {
    ResetBuffer();
    return false;
  }
  if (need >= m_buffer.size()) {
    // Doubles until the piece fits, never beyond the limit.
    size_t capacity = m_buffer.empty() ? kSmallBuffer : m_buffer.size();
    while (capacity <= need) capacity *= 2;
    if (capacity > static_cast<size_t>(kMaxBody) + 1) capacity = static_cast<size_t>(kMaxBody) + 1;
    try {
      m_buffer.resize(capacity);
    } catch (...) {
      ResetBuffer();
      return false;
    }
  }
  std::memcpy(m_buffer.data() + m_received, data, static_cast<size_t>(length));
  m_received += length;
  return true;
}

void CVAsyncHttp::UpdateProgress() {
  if (m_total < 1) return;
  auto p = static_cast<unsigned>(static_cast<unsigned long long>(static_cast<unsigned>(m_received)) * 100u /
                                 static_cast<unsigned>(m_total));
  if (p > static_cast<unsigned>(m_progress) && p <= 100) m_progress = static_cast<int>(p);
  if (m_progress > 100) m_progress = 100;
}

bool CVAsyncHttp::Current(int tag) const { return m_callback && m_open && m_tag == tag; }

// Runs the call with the lock released; Cancel and SetCallback on other threads wait for it.
template <class Call>
void CVAsyncHttp::Deliver(std::unique_lock<std::mutex>& l, bool result, Call&& call) {
  ++m_delivering;
  m_deliverer = &t_thread;
  l.unlock();
  if (auto hook = g_deliverHook.load()) hook(this, result);
  call();
  l.lock();
  if (--m_delivering == 0) {
    m_deliverer = nullptr;
    m_idle.notify_all();
  }
}

void CVAsyncHttp::Progress(std::unique_lock<std::mutex>& l) {
  IVAsyncHttpCallback* callback = m_callback;
  int percent = m_progress;
  void* context = m_context;
  Deliver(l, false, [&] { callback->OnProgress(percent, context); });
}

// The request may have been cancelled or replaced while the lock was released (also by the
// progress call just made): then nothing is reported.
void CVAsyncHttp::Result(std::unique_lock<std::mutex>& l, int tag, unsigned code, std::vector<unsigned char> body) {
  if (!Current(tag)) return;
  m_open = false;
  IVAsyncHttpCallback* callback = m_callback;
  int status = m_status;
  void* context = m_context;
  Deliver(l, true, [&] { callback->OnResult(code, status, context, body.data(), static_cast<int>(body.size())); });
}

int CVAsyncHttp::OnHttpEvent(CVHttpClient* client, int code, const unsigned char* data, int length,
                             const HttpEventInfo& info) {
  std::unique_lock<std::mutex> l(m_lock);
  // Events of a cancelled or an earlier request carry another tag (or find no request open).
  const int tag = info.tag;
  if (!Current(tag)) return 1;
  switch (code) {
    case kHttpData: {
      m_total = client->GetContentLength();
      CVString encoding;
      if (client->GetResponseHeader(CVString(u"Content-Encoding"), encoding) && encoding.Find(u"gzip") >= 0)
        break;  // a gzip body arrives decoded with the completion
      if (Append(data, length)) {
        UpdateProgress();
        Progress(l);
      } else {
        client->CancelRequest();
        Result(l, tag, V_E_OUTOFMEMORY, {});
      }
      break;
    }
    case kHttpComplete: {
      m_status = client->GetStatusCode();
      if (data && length > 0) {  // the decoded gzip body
        m_received = 0;
        if (!Append(data, length)) {
          Result(l, tag, V_E_OUTOFMEMORY, {});
          break;
        }
        m_total = length;
      } else {
        m_total = client->GetContentLength();
      }
      UpdateProgress();
      std::vector<unsigned char> body(m_buffer.begin(), m_buffer.begin() + m_received);
      ResetBuffer();
      Progress(l);
      Result(l, tag, V_OK, std::move(body));
      break;
    }
    case kHttpFailed:
    case kHttpUnusable:
    case kHttpNoMemory:
    case kHttpRedirect:
      // Every request ends in one result: a redirect or memory failure on the connection too.
      m_status = client->GetStatusCode();
      Result(l, tag, V_E_FAIL, std::vector<unsigned char>(m_buffer.begin(), m_buffer.begin() + m_received));
      break;
    case kHttpProgress: m_status = client->GetStatusCode(); break;
    default: break;
  }
  return 1;
}

}  // namespace _tolvan_vi
