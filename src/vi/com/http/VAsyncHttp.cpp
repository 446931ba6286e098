#include "vi/com/http/VAsyncHttp.h"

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

// The worker must stop calling this object before any of its members goes.
CVAsyncHttp::~CVAsyncHttp() {
  m_client.CancelRequest();
  m_client.DetachConnections();
}

unsigned CVAsyncHttp::Init() {
  CVHttpClient::StartSocketProc();
  return m_client.Init(1, 20480) ? V_OK : V_E_FAIL;
}

unsigned CVAsyncHttp::SetCallback(IVAsyncHttpCallback* callback) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  m_callback = callback;
  return V_OK;
}

unsigned CVAsyncHttp::SetTimeout(int ms) {
  m_timeout = ms;
  return V_OK;
}

unsigned CVAsyncHttp::SetCookie(const CVString& cookie) {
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

unsigned CVAsyncHttp::Cancel() {
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    m_open = false;
  }
  m_client.CancelRequest();
  return V_OK;
}

int CVAsyncHttp::IsBusy() { return m_client.IsBusy(); }

unsigned CVAsyncHttp::SetPostFields(const CVArray<CVNameValuePair, CVNameValuePair&>& fields) {
  if (fields.GetSize() == 0) return V_E_FAIL;
  m_client.ClearPostFields();
  for (int i = 0; i < fields.GetSize(); ++i) m_client.AddPostField(fields[i].name, fields[i].value);
  return V_OK;
}

void CVAsyncHttp::Start(void* context) {
  if (!m_cookie.IsEmpty()) m_client.SetRequestHeader(CVString(u"Cookie"), m_cookie);
  m_client.AttachObserver(this);
  std::lock_guard<std::recursive_mutex> l(m_lock);
  m_context = context;
  m_total = 1;
  m_progress = 0;
  m_status = 0;
  m_open = true;
  ResetBuffer();
  m_client.SetTimeout(m_timeout);
}

unsigned CVAsyncHttp::RequestGet(CVString url, void* context) {
  Start(context);
  m_client.RequestGet(url, 0, 1);
  return V_OK;
}

unsigned CVAsyncHttp::RequestPost(CVString url, void* context) {
  Start(context);
  m_client.SetGzip(0);
  m_client.RequestPost(url, 0);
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
  if (need >= m_buffer.size()) {
    // Doubles until the piece fits.
    size_t capacity = m_buffer.empty() ? kSmallBuffer : m_buffer.size();
    while (capacity <= need) capacity *= 2;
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

void CVAsyncHttp::Result(unsigned code, const unsigned char* body, int length) {
  m_open = false;
  m_callback->OnResult(code, m_status, m_context, body, length);
}

int CVAsyncHttp::OnHttpEvent(CVHttpClient* client, int code, const unsigned char* data, int length,
                             const HttpEventInfo&) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (!m_callback || !m_open) return 1;
  switch (code) {
    case kHttpData: {
      m_total = client->GetContentLength();
      CVString encoding;
      if (client->GetResponseHeader(CVString(u"Content-Encoding"), encoding) && encoding.Find(u"gzip") >= 0)
        break;  // a gzip body arrives decoded with the completion
      if (Append(data, length)) {
        UpdateProgress();
        m_callback->OnProgress(m_progress, m_context);
      } else {
        client->CancelRequest();
        Result(V_E_OUTOFMEMORY, nullptr, 0);
      }
      break;
    }
    case kHttpComplete: {
      m_status = client->GetStatusCode();
      if (data && length > 0) {  // the decoded gzip body
        m_received = 0;
        if (!Append(data, length)) {
          Result(V_E_OUTOFMEMORY, nullptr, 0);
          break;
        }
        m_total = length;
      } else {
        m_total = client->GetContentLength();
      }
      UpdateProgress();
      m_callback->OnProgress(m_progress, m_context);
      std::vector<unsigned char> body(m_buffer.begin(), m_buffer.begin() + m_received);
      ResetBuffer();
      Result(V_OK, body.data(), static_cast<int>(body.size()));
      break;
    }
    case kHttpFailed:
    case kHttpUnusable:
    case kHttpNoMemory:
    case kHttpRedirect:
      // Every request ends in one result: a redirect or memory failure on the connection too.
      m_status = client->GetStatusCode();
      Result(V_E_FAIL, m_buffer.empty() ? nullptr : m_buffer.data(), m_received);
      break;
    case kHttpProgress: m_status = client->GetStatusCode(); break;
    default: break;
  }
  return 1;
}

}  // namespace _tolvan_vi
