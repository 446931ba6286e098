// The incremental HTTP/1.1 response parser: fed the bytes as they arrive, in any pieces.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "vi/vos/vbase/VMap.h"
#include "vi/vos/vbase/VString.h"

namespace _tolvan_vi {

class CVHttpResponse {
 public:
  enum { kErrMemory = -1, kErrMalformed = -5, kErrEmpty = -6 };
  static constexpr int kMaxHeaderBytes = 64 * 1024;

  CVHttpResponse() = default;
  CVHttpResponse(const CVHttpResponse&) = delete;
  CVHttpResponse& operator=(const CVHttpResponse&) = delete;
  virtual ~CVHttpResponse() = default;

  void Reset();
  int Feed(const char* data, int length);  // 0, or an error (then every later feed fails too)
  // The connection ended: a body delimited by the close is now complete.
  void PeerClosed();
  int GetHeader(CVString& name, CVString& value) const;  // lower-cases `name` first
  bool IsComplete() const;
  int ReadBody(char* buffer, int size);  // takes buffered body bytes

  bool StatusReceived() const { return m_statusReceived; }
  bool HeaderComplete() const { return m_headerComplete; }
  int GetStatusCode() const { return m_status; }
  bool IsChunked() const { return m_chunked; }
  bool IsGzip() const { return m_gzip; }
  int GetContentLength() const { return m_contentLength; }
  int GetRangeBegin() const { return m_rangeBegin; }
  int GetRangeEnd() const { return m_rangeEnd; }
  int GetRangeTotal() const { return m_rangeTotal; }
  int GetBodyReceived() const;
  int GetBuffered() const;
  // A body with neither length nor chunking runs until the peer closes.
  bool IsCloseDelimited() const;

 private:
  int FeedHeaderByte(char c);
  void ParseHeaders();
  int AppendBody(const char* data, int n);
  int FeedChunked(const char* data, int n, int& used);
  bool BodyKnownEmpty() const;

  bool m_statusReceived = false;
  bool m_headerComplete = false;
  int m_status = 0;
  bool m_chunked = false;
  bool m_gzip = false;
  int m_contentLength = -1;
  int m_rangeBegin = -1, m_rangeEnd = -1, m_rangeTotal = -1;
  int m_buffered = 0;
  int m_received = 0;
  CVMapStringToString m_headers{10};
  std::string m_headerText;
  std::vector<char> m_body;  // buffered bytes live at [m_bodyStart, m_bodyStart + m_buffered)
  int m_bodyStart = 0;
  mutable std::mutex m_lock;
  // Chunked decoding.
  char m_sizeDigits[17] = {};
  int m_digitCount = 0;
  int m_chunkState = 1;
  long long m_chunkLeft = 0;
  int m_error = 0;
  std::string m_trailer;
  bool m_peerClosed = false;
};

}  // namespace _tolvan_vi
