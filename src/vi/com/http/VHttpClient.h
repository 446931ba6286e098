// CVHttpClient: the library's asynchronous HTTP client. Request calls return at once; the socket
// worker starts the request on the client's connection and the client turns the connection's
// progress into numbered events for its observers (on the worker thread, with none of the
// client's locks held).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "vi/vos/vbase/VArray.h"
#include "vi/vos/vbase/VMap.h"
#include "vi/vos/vbase/VString.h"

namespace _tolvan_vi {

class CVHttpClient;
class CVHttpSocket;
class CVHttpRequestBase;

struct HttpEventInfo {
  int isPost;
  int requestId;
  int tag;
};

enum {
  kHttpConnected = 1000, kHttpStatus = 1001, kHttpData = 1002, kHttpComplete = 1003, kHttpFailed = 1004,
  kHttpUnusable = 1006, kHttpNoMemory = 1007, kHttpNetwork = 1100, kHttpRedirect = 1120, kHttpProgress = 2002
};

class CVHttpEventObserver {
 public:
  virtual ~CVHttpEventObserver() = default;
  // `data` and `length` are the bytes of 1002 and 1003; for the other events data is null and
  // `length` the tag (2002: the progress code). 1 stops later observers.
  virtual int OnHttpEvent(CVHttpClient* client, int code, const unsigned char* data, int length,
                          const HttpEventInfo& info) = 0;
};

class CVHttpClient {
 public:
  struct tag_PostDataInfo {
    CVString name;
    CVString filePath;
    CVString contentType;
    int length = 0;
    std::vector<unsigned char> data;  // a copy of the caller's bytes
  };

  CVHttpClient();
  CVHttpClient(const CVHttpClient&) = delete;
  CVHttpClient& operator=(const CVHttpClient&) = delete;
  ~CVHttpClient();  // never from inside one of its own events

  static int StartSocketProc();
  int Init(int connections, int rangeLength);
  int AttachObserver(CVHttpEventObserver* observer);
  void SetTimeout(int ms);
  void SetGzip(int on);
  void SetRequestHeader(const CVString& name, const CVString& value);
  void AddPostField(const CVString& name, const CVString& value);
  void ClearPostFields();
  void AddPostData(const CVString& name, const void* data, int length);
  int RequestGet(const CVString& url, int tag, int progress);
  int RequestPost(const CVString& url, int tag);
  void CancelRequest(CVHttpSocket* connection = nullptr);
  int IsBusy(CVHttpSocket* connection = nullptr);
  int GetStatusCode();
  int GetResponseHeader(const CVString& name, CVString& value);
  int GetContentLength();
  int ReadData(unsigned char* buffer, int size);
  const CVString& GetRedirectLocation() const { return m_redirect; }
  // Takes the connections off the socket worker: once it returns no event arrives any more.
  void DetachConnections();

  static constexpr int kRetryLimit = 3;
  // A request, retries included, ends in 1004 after this many time-outs even while bytes trickle.
  static constexpr int kDeadlineFactor = 4;

 private:
  static void OnConnection(void* self, CVHttpSocket* connection, int kind);
  void OnTick();
  void CheckDeadline();
  void OnConnectionEvent(CVHttpSocket* connection);
  void Send(const CVString& url);
  CVHttpRequestBase* BuildRequest(const CVString& url);
  int ReceiveData(CVHttpSocket* connection);
  int FinishData(CVHttpSocket* connection);
  bool CheckRedirect(CVHttpSocket* connection);
  void Complete(CVHttpSocket* connection);
  void Retire();
  void FireEvent(int code, const unsigned char* data, int length);

  std::vector<unsigned char> m_buffer;
  int m_count = 0;
  int m_delivered = 0;
  std::recursive_mutex m_bufferLock;
  CVString m_pendingUrl;
  std::mutex m_pendingLock;  // taken before a connection's lock (the hand-over), never inside one
  CVString m_lastUrl;
  CVString m_redirect;
  // The pending request's settings are written by callers under m_pendingLock; the worker takes
  // its own copy with the URL, so the request in flight reads nothing a caller writes.
  int m_pendingIsPost = 0;
  int m_pendingGzip = 0;
  int m_pendingProgress = 0;
  int m_requestedTag = 0;
  unsigned m_cancels = 0;  // CancelRequest calls, so far
  unsigned m_takenAt = 0;  // m_cancels when the worker took the request in flight (worker only)
  int m_isPost = 0;
  int m_gzip = 0;
  int m_progress = 0;
  int m_retries = 0;
  int m_requestId = -1;
  int m_currentTag = 0;
  bool m_gotBody = false;  // body bytes of the request in flight reached the observers
  std::vector<CVHttpSocket*> m_connections;
  std::atomic<int> m_timeout{10000};  // set by callers, read by the worker
  std::uint64_t m_deadline = 0;  // monotonic ms; 0: none (worker only)
  CVMapStringToString m_headers{10};
  CVMapStringToString m_fields{10};
  std::vector<tag_PostDataInfo> m_parts;
  std::mutex m_configLock;  // headers, fields, parts
  std::vector<CVHttpEventObserver*> m_observers;
  int m_initialised = 0;
  std::recursive_mutex m_observerLock;
};

// For tests that arrange an interleaving. `cancelling` runs in CancelRequest (the form without a
// connection) between counting the cancel and retiring the connections, on the cancelling thread;
// `handing` runs on the worker when it has taken a request, just before it checks for a cancel
// and hands the request to the connection (`handed` false), and again once that is done (true);
// `given` runs between the two when the connection did get the request. None runs with a lock of
// the client held. Each may be null; all null by default.
struct VHttpClientHooks {
  void (*cancelling)(CVHttpClient* client) = nullptr;
  void (*handing)(CVHttpClient* client, bool handed) = nullptr;
  void (*given)(CVHttpClient* client) = nullptr;
};
void VHttpClientSetHooks(const VHttpClientHooks& hooks);

}  // namespace _tolvan_vi
