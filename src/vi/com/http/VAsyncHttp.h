// CVAsyncHttp: one HTTP request at a time behind the library's reference-counted interface; the
// body is collected in memory and every request ends in exactly one IVAsyncHttpCallback::OnResult
// (on the socket worker), unless it is cancelled.
//
// Callbacks run with no lock of this object held, so a callback may start or cancel requests of
// any object. Once Cancel (or SetCallback) returns on another thread, no callback of the request
// is running or will run; called from inside a callback, it does not wait for that callback.
// Once Cancel returns, no request of the object is left, not even one that a callback it waited
// for started meanwhile.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "vi/com/http/VHttpClient.h"
#include "vi/vos/vbase/VArray.h"
#include "vi/vos/vbase/VString.h"

namespace _tolvan_vi {

enum : unsigned {
  V_OK = 0, V_E_NOTIMPL = 0x80004001u, V_E_FAIL = 0x80004005u, V_E_OUTOFMEMORY = 0x8007000Eu
};

class IVInterface {
 public:
  virtual unsigned QueryInterface(const CVString& iid, void** out);
  virtual int Release();
  virtual int AddRef();

 protected:
  virtual ~IVInterface() = default;
  int m_refCount = 0;
};

class IVAsyncHttpCallback {
 public:
  virtual void OnResult(unsigned result, int httpStatus, void* context, const unsigned char* body, int length) = 0;
  virtual void OnProgress(int percent, void* context) = 0;
  virtual unsigned QueryInterface(const CVString&, void**) { return V_E_NOTIMPL; }
  virtual int AddRef() { return 1; }

 protected:
  virtual ~IVAsyncHttpCallback() = default;
};

struct CVNameValuePair {
  CVString name;
  CVString value;
};

class IVAsyncHttpInterface : public IVInterface {
 public:
  virtual unsigned SetCallback(IVAsyncHttpCallback* callback) = 0;
  virtual unsigned SetTimeout(int ms) = 0;
  virtual unsigned SetCookie(const CVString& cookie) = 0;
  virtual unsigned GetSetCookie(CVString& out) = 0;
  virtual unsigned GetStatusCode(int& out) = 0;
  virtual unsigned RequestGet(CVString&, void*) { return V_E_NOTIMPL; }
  virtual unsigned AddPostField(const CVString& name, const CVString& value) = 0;
  virtual unsigned AddPostData(const CVString& name, const void* data, int length) = 0;
  virtual unsigned RequestPost(CVString&, void*) { return V_E_NOTIMPL; }
  virtual unsigned Cancel() = 0;
  virtual int IsBusy() = 0;
};

class CVAsyncHttp : public IVAsyncHttpInterface, public CVHttpEventObserver {
 public:
  static constexpr int kSmallBuffer = 32768;
  static constexpr int kKeptBuffer = 65536;
  // Passport replies are small JSON: a longer body ends the request with 0x8007000e.
  static constexpr int kMaxBody = 8 * 1024 * 1024;

  CVAsyncHttp() = default;
  ~CVAsyncHttp() override;  // cancels and waits; never from inside its own callback

  unsigned Init();  // fails when the socket worker or the connection could not be had
  unsigned SetCallback(IVAsyncHttpCallback* callback) override;
  unsigned SetTimeout(int ms) override;
  unsigned SetCookie(const CVString& cookie) override;
  unsigned GetSetCookie(CVString& out) override;
  unsigned GetStatusCode(int& out) override;
  unsigned AddPostField(const CVString& name, const CVString& value) override;
  unsigned AddPostData(const CVString& name, const void* data, int length) override;
  unsigned Cancel() override;
  int IsBusy() override;
  using IVAsyncHttpInterface::RequestGet;
  using IVAsyncHttpInterface::RequestPost;
  unsigned RequestGet(CVString url, void* context);
  unsigned RequestPost(CVString url, void* context);
  unsigned SetPostFields(const CVArray<CVNameValuePair, CVNameValuePair&>& fields);

  int OnHttpEvent(CVHttpClient* client, int code, const unsigned char* data, int length,
                  const HttpEventInfo& info) override;

  int GetBufferCapacity() const { return static_cast<int>(m_buffer.size()); }
  int GetProgress() const { return m_progress; }

 private:
  int Start(void* context);
  void ResetBuffer();
  bool Append(const unsigned char* data, int length);
  void UpdateProgress();
  bool Current(int tag) const;
  bool WaitForCallbacks(std::unique_lock<std::mutex>& l);
  template <class Call>
  void Deliver(std::unique_lock<std::mutex>& l, bool result, Call&& call);
  void Progress(std::unique_lock<std::mutex>& l);
  void Result(std::unique_lock<std::mutex>& l, int tag, unsigned code, std::vector<unsigned char> body);

  CVHttpClient m_client;
  IVAsyncHttpCallback* m_callback = nullptr;
  CVString m_cookie;
  int m_status = 0;
  int m_total = 0;
  int m_progress = 0;
  std::vector<unsigned char> m_buffer;
  int m_received = 0;
  void* m_context = nullptr;
  int m_timeout = 15000;
  bool m_open = false;  // a request waits for its one result
  int m_tag = 0;        // the client's tag of the open request: events of older ones are dropped
  int m_delivering = 0;             // callbacks running now
  const void* m_deliverer = nullptr;  // the thread they run on
  std::mutex m_lock;
  std::condition_variable m_idle;
};

// For tests that arrange an interleaving. `deliver` runs on the worker just before a callback is
// called (`result`: OnResult, else OnProgress); `waiting` runs on a thread that Cancel or
// SetCallback is about to make wait for a callback running on another thread, with the object's
// lock held. Either may be null; both null by default.
struct VAsyncHttpHooks {
  void (*deliver)(CVAsyncHttp* http, bool result) = nullptr;
  void (*waiting)(CVAsyncHttp* http) = nullptr;
};
void VAsyncHttpSetHooks(const VAsyncHttpHooks& hooks);

}  // namespace _tolvan_vi
