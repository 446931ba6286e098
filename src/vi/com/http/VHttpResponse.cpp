/*
 * Parses an HTTP/1.1 response from bytes fed in arbitrary pieces. Feed sends each byte through
 * FeedHeaderByte until the blank line, when ParseHeaders reads the fields. Later bytes go to
 * AppendBody, either directly, capped by Content-Length, or through the FeedChunked state machine,
 * which keeps its place across calls. Body bytes queue in a growable buffer that ReadBody drains.
 * m_lock guards that buffer, its counters and the peer-closed flag, so these can be read while
 * another thread feeds. Reset must run before the object is reused.
 */
#include "vi/com/http/VHttpResponse.h"

#include <cstring>

#include "vi/vos/vbase/VCMMap.h"

namespace _tolvan_vi {

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only after IsHex: OR-ing with 0x20 lowercases a hex letter, so 'B' and 'b' both give 11.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// ASCII-only lowercasing; other bytes pass unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

CVString Wide(const std::string& s) { return CVString(s.c_str()); }

// A decimal number with an optional "-"; false for anything else or a value beyond int.
bool ParseInt(const std::string& s, long long& out) {
  size_t i = 0;
  bool negative = !s.empty() && s[0] == '-';
  if (negative) i = 1;
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Checked after each digit, so the sum never overflows long long. "-" alone and "" fail, and
    // "-0" gives 0.
    if (v > 0x7FFFFFFFLL) return false;
  }
  out = negative ? -v : v;
  return true;
}

// The leading decimal digits of s (as much as fits an int), -1 when there are none.
int LeadingNumber(const std::string& s) {
  long long v = -1;
  for (size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = (v < 0 ? 0 : v) * 10 + (s[i] - '0');
    if (v > 0x7FFFFFFFLL) return -1;
  }
  return static_cast<int>(v);
}

}  // namespace

void CVHttpResponse::Reset() {
  std::lock_guard<std::mutex> l(m_lock);
  m_statusReceived = m_headerComplete = m_chunked = m_gzip = false;
  m_status = 0;
  m_contentLength = m_rangeBegin = m_rangeEnd = m_rangeTotal = -1;
  // m_body keeps its allocation; with m_buffered at 0 its old contents are never read.
  m_buffered = m_received = m_bodyStart = 0;
  m_headers.RemoveAll();
  m_headerText.clear();
  m_digitCount = 0;
  std::memset(m_sizeDigits, 0, sizeof m_sizeDigits);
  // State 1 waits for the first chunk-size digit.
  m_chunkState = 1;
  m_chunkLeft = 0;
  m_error = 0;
  m_trailer.clear();
  m_peerClosed = false;
}

int CVHttpResponse::Feed(const char* data, int length) {
  if (!data || length <= 0) return kErrEmpty;
  // An error is sticky: once set, every later call returns it until Reset.
  if (m_error) return m_error;
  int i = 0;
  // Header bytes go one at a time, so the end of the header block is found however the input is
  // split, and the rest of the same piece goes on to the body.
  while (i < length && !m_headerComplete) {
    int r = FeedHeaderByte(data[i++]);
    if (r) return m_error = r;
  }
  // Bytes after a complete body are dropped, and 0 is returned; a piece that held only header
  // bytes also returns 0.
  if (i >= length || IsComplete()) return 0;
  if (!m_chunked) {
    int n = length - i;
    if (m_contentLength >= 0 && n > m_contentLength - m_received) n = m_contentLength - m_received;  // extra bytes are not body
    return AppendBody(data + i, n);
  }
  // Each step consumes `used` bytes. A step that only changes state consumes none, and the next
  // step then sees the same byte.
  while (i < length) {
    int used = 0;
    int r = FeedChunked(data + i, length - i, used);
    if (r < 0) return m_error = r;
    if (r > 0) break;  // done; what follows is not body
    i += used;  // 0 for a step that only changes state
  }
  return 0;
}

int CVHttpResponse::FeedHeaderByte(char c) {
  // The cap counts the whole header block, status line included, so an endless header fails with
  // kErrMalformed at 64 KiB.
  if (static_cast<int>(m_headerText.size()) >= kMaxHeaderBytes) return kErrMalformed;
  m_headerText.push_back(c);
  size_t n = m_headerText.size();
  // The status line ends at the first CRLF. Example: "HTTP/1.1 200 OK\r\n" gives sp1 8, sp2 12 and
  // code "200"; without a reason phrase the code runs to the CR.
  if (!m_statusReceived && n > 2 && m_headerText.compare(n - 2, 2, "\r\n") == 0) {
    m_statusReceived = true;
    // The code is the number between the first and the second space.
    size_t sp1 = m_headerText.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : m_headerText.find(' ', sp1 + 1);
    if (sp1 != std::string::npos) {
      size_t end = sp2 == std::string::npos ? m_headerText.find('\r', sp1 + 1) : sp2;
      std::string code = m_headerText.substr(sp1 + 1, end - sp1 - 1);
      // A code longer than 9 characters, or one without leading digits, leaves status 0.
      m_status = code.size() <= 9 && LeadingNumber(code) >= 0 ? LeadingNumber(code) : 0;
    }
  }
  if (n > 4 && m_headerText.compare(n - 4, 4, "\r\n\r\n") == 0) {
    m_headerComplete = true;
    ParseHeaders();
    // -2 is ParseHeaders' mark for a bad Content-Length; it survives only when the response is not
    // chunked.
    if (m_contentLength < -1 || m_contentLength == -2) return kErrMalformed;
  }
  return 0;
}

void CVHttpResponse::ParseHeaders() {
  // Lines start after the first LF, which skips the status line. The final empty line has no colon
  // and is skipped.
  size_t pos = m_headerText.find('\n');
  while (pos != std::string::npos && pos + 1 < m_headerText.size()) {
    size_t start = pos + 1;
    size_t eol = m_headerText.find('\n', start);
    if (eol == std::string::npos) break;
    std::string line = m_headerText.substr(start, eol - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = eol;
    size_t colon = line.find(':');
    // Lines with no colon or with an empty name are ignored.
    if (colon == std::string::npos || colon == 0) continue;
    size_t v = colon + 1;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;  // blanks after the colon
    std::string name = Lower(line.substr(0, colon));
    std::string value = line.substr(v);
    CVString wideName = Wide(name);
    // Names are stored lowercased, so GetHeader, which lowercases its argument, matches regardless
    // of case. A repeated name keeps the last value.
    if (!wideName.IsEmpty()) m_headers.SetAt(wideName.GetBuffer(0), Wide(value));
    std::string lv = Lower(value);
    // These are substring tests on the lowercased value, so "gzip, chunked" sets chunked.
    if (name == "transfer-encoding" && lv.find("chunked") != std::string::npos) m_chunked = true;
    if (name == "content-encoding" && lv.find("gzip") != std::string::npos) m_gzip = true;
    if (name == "content-length" && !value.empty()) {
      long long len = 0;
      std::string digits = value;
      while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.pop_back();
      // A negative, non-numeric or oversized length is a malformed response.
      m_contentLength = ParseInt(digits, len) && len >= 0 ? static_cast<int>(len) : -2;
    }
    if (name == "content-range" && !value.empty()) {
      size_t sp = value.find(' '), dash = value.find('-'), slash = value.find('/');
      if (sp != std::string::npos) m_rangeBegin = LeadingNumber(value.substr(sp + 1));
      if (dash != std::string::npos) m_rangeEnd = LeadingNumber(value.substr(dash + 1));
      if (slash != std::string::npos) m_rangeTotal = LeadingNumber(value.substr(slash + 1));
    }
  }
  if (m_chunked && m_contentLength == -2) m_contentLength = -1;  // chunking frames the body
}

int CVHttpResponse::AppendBody(const char* data, int n) {
  if (n <= 0) return 0;
  // Held for the whole append because ReadBody changes m_bodyStart and m_buffered under the same
  // lock.
  std::lock_guard<std::mutex> l(m_lock);
  // The counters are ints: a body beyond them (only a close-delimited one can get there) is refused.
  if (static_cast<long long>(m_received) + n > 0x7FFFFFFFLL) return kErrMalformed;
  // When everything has been read, writing restarts at index 0.
  if (m_bodyStart > 0 && m_buffered == 0) m_bodyStart = 0;
  size_t need = static_cast<size_t>(m_bodyStart) + static_cast<size_t>(m_buffered) + static_cast<size_t>(n);
  if (need > m_body.size()) {
    if (m_bodyStart > 0) {  // move the unread bytes down first
      // Example: a 10240-byte buffer with 2000 unread bytes at 8000 and 1000 new bytes needs
      // 11000. After the move it needs 3000, so no growth is required.
      std::memmove(m_body.data(), m_body.data() + m_bodyStart, static_cast<size_t>(m_buffered));
      m_bodyStart = 0;
      need = static_cast<size_t>(m_buffered) + static_cast<size_t>(n);
    }
    if (need > m_body.size()) {
      // Growth doubles from 10240 bytes, or goes straight to the needed size when doubling is too
      // little. An allocation failure returns kErrMemory.
      size_t grown = m_body.empty() ? 10240 : m_body.size() * 2;
      if (grown < need) grown = need;
      try {
        m_body.resize(grown);
      } catch (...) {
        return kErrMemory;
      }
    }
  }
  std::memcpy(m_body.data() + m_bodyStart + m_buffered, data, static_cast<size_t>(n));
  m_buffered += n;
  m_received += n;
  return 0;
}

// One step of the chunk decoder over data[0, n): returns -5 on a framing error, 1 when the body
// is done, else 0 with `used` bytes consumed.
int CVHttpResponse::FeedChunked(const char* data, int n, int& used) {
  used = 0;
  char c = data[0];
  switch (m_chunkState) {
    case 1:
      // State 1 gathers size digits one per step, at most 16. The first non-hex byte computes the
      // size and moves to state 2 without consuming that byte.
      if (IsHex(c)) {
        if (m_digitCount >= 16) return m_error = kErrMalformed;
        m_sizeDigits[m_digitCount++] = c;
        used = 1;
        return 0;
      }
      if (m_digitCount == 0) return kErrMalformed;
      m_chunkLeft = 0;
      for (int k = 0; k < m_digitCount; ++k) {
        // Checked per digit so the long long never overflows; a chunk size above int is rejected.
        m_chunkLeft = m_chunkLeft * 16 + HexValue(m_sizeDigits[k]);
        if (m_chunkLeft > 0x7FFFFFFFLL) return kErrMalformed;  // a chunk beyond int
      }
      m_chunkState = 2;
      return 0;
    case 2:
      // State 2 skips anything after the size up to CR, such as chunk extensions. State 3 then
      // waits for LF and goes to the data, or to the trailer for the zero-size last chunk.
      if (c == '\r') m_chunkState = 3;
      used = 1;
      return 0;
    case 3:
      if (c == '\n') m_chunkState = m_chunkLeft > 0 ? 4 : 9;
      used = 1;
      return 0;
    case 4: {
      // Data is copied straight to the body, taking as much of the chunk as this piece holds.
      int take = m_chunkLeft < n ? static_cast<int>(m_chunkLeft) : n;
      int r = AppendBody(data, take);
      if (r) return r;
      m_chunkLeft -= take;
      used = take;
      if (m_chunkLeft == 0) m_chunkState = 5;
      return 0;
    }
    case 5:
      // Each chunk's data must be followed by exactly CRLF; state 6 then clears the digits for the
      // next size line.
      if (c != '\r') return kErrMalformed;
      m_chunkState = 6;
      used = 1;
      return 0;
    case 6:
      if (c != '\n') return kErrMalformed;
      m_digitCount = 0;
      std::memset(m_sizeDigits, 0, sizeof m_sizeDigits);
      m_chunkLeft = 0;
      m_chunkState = 1;
      used = 1;
      return 0;
    case 9: {
      // emptyLine holds at the start of the trailer or right after a trailer line's CRLF, so a CR
      // there begins the final blank line. Example after "0\r\n": the CR moves to 11 unconsumed,
      // 11 consumes it and goes to 8, and 8 needs LF.
      bool emptyLine = m_trailer.empty() || (m_trailer.size() >= 2 && m_trailer.compare(m_trailer.size() - 2, 2, "\r\n") == 0);
      if (c == '\r' && emptyLine) {
        m_chunkState = 11;
        return 0;
      }
      // Trailer lines are kept with CRLF endings and are capped like the header block.
      if (static_cast<int>(m_trailer.size()) >= kMaxHeaderBytes) return kErrMalformed;
      if (c == '\r') {
        m_trailer += "\r\n";
        m_chunkState = 10;
      } else {
        m_trailer.push_back(c);
      }
      used = 1;
      return 0;
    }
    case 10:
      if (c != '\n') return kErrMalformed;
      m_chunkState = 11;
      used = 1;
      return 0;
    // State 11 tells a blank line, which ends the body, from the start of another trailer line,
    // which goes back to 9 with the byte unconsumed.
    case 11:
      if (c == '\r') {
        m_chunkState = 8;
        used = 1;
      } else {
        m_chunkState = 9;
      }
      return 0;
    case 8:
      if (c != '\n') return kErrMalformed;
      // The final LF is not counted in used. Feed stops at this result, and IsComplete already
      // holds from state 8.
      return 1;
    default:
      return kErrMalformed;
  }
}

void CVHttpResponse::PeerClosed() {
  std::lock_guard<std::mutex> l(m_lock);
  // Set under the lock because IsComplete reads it there.
  m_peerClosed = true;
}

bool CVHttpResponse::BodyKnownEmpty() const {
  // Judged by status alone; IsComplete consults it only after chunking and Content-Length.
  return (m_status >= 100 && m_status < 200) || m_status == 204 || m_status == 304;
}

bool CVHttpResponse::IsCloseDelimited() const {
  return m_headerComplete && !m_chunked && m_contentLength < 0 && !BodyKnownEmpty();
}

bool CVHttpResponse::IsComplete() const {
  if (!m_headerComplete) return false;
  // A chunked body counts as complete once the final blank line's CR is consumed (state 8).
  if (m_chunked) return m_chunkState == 8;
  if (m_contentLength >= 0) return m_received >= m_contentLength;
  if (BodyKnownEmpty()) return true;
  std::lock_guard<std::mutex> l(m_lock);
  // Otherwise the body runs until the connection ends.
  return m_peerClosed;
}

int CVHttpResponse::GetHeader(CVString& name, CVString& value) const {
  if (name.IsEmpty()) return 0;
  // Lowercases the caller's string in place to match the stored names.
  name.MakeLower();
  return m_headers.Lookup(name.GetBuffer(0), value);
}

int CVHttpResponse::ReadBody(char* buffer, int size) {
  if (!buffer || size <= 0) return -1;
  std::lock_guard<std::mutex> l(m_lock);
  // Bytes leave in arrival order from m_bodyStart. m_received is not reduced, so it keeps counting
  // every body byte.
  int n = m_buffered < size ? m_buffered : size;
  if (n <= 0) return 0;
  std::memcpy(buffer, m_body.data() + m_bodyStart, static_cast<size_t>(n));
  m_bodyStart += n;
  m_buffered -= n;
  // An emptied buffer restarts at index 0.
  if (m_buffered == 0) m_bodyStart = 0;
  return n;
}

int CVHttpResponse::GetBodyReceived() const {
  std::lock_guard<std::mutex> l(m_lock);
  return m_received;
}

int CVHttpResponse::GetBuffered() const {
  std::lock_guard<std::mutex> l(m_lock);
  return m_buffered;
}

}  // namespace _tolvan_vi
