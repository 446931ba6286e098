/*
 * Builds HTTP/1.1 requests as byte streams that are served window by window. ComposeHeader renders
 * the request line and header map once and caches the text until a header changes. ReadData copies
 * whatever part of the whole request falls at a given offset. A GET sends only its header block. A
 * POST first builds its body in BuildBody, which GetLength triggers and which also sets
 * Content-Length, so the header must be composed after it. File parts are read from disk only when
 * their bytes fall inside a requested window.
 */
#include "vi/com/http/VHttpRequest.h"

#include <cstring>

#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VMem.h"
#include "vi/vos/vsi/VFile.h"

namespace _tolvan_vi {

namespace {

// Converts with code page 0 in two passes: the first call, with no buffer, returns the byte count
// that sizes the string, and the second call fills it. An empty string returns at once without
// calling the converter.
std::string Narrow(const CVString& s) {
  if (s.IsEmpty()) return {};
  int n = UnicodeToMultiByte(0, s.GetBuffer(0), s.GetLength(), nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  UnicodeToMultiByte(0, s.GetBuffer(0), s.GetLength(), out.data());
  return out;
}

// Used for the port in Host and for the Content-Length value.
CVString Decimal(long long v) {
  CVString s;
  s.Format(u"%lld", v);
  return s;
}

// Characters that may appear in the host part. ':' is included so a port stays with the host;
// ParseUrl's scan stops at the first other character, such as '/', '?' or '#'.
bool IsHostUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' ||
         c == u':';
}

// Copies the part of [pos, pos + n) of a segment that lies in the caller's window.
struct Streamer {
  char* out;
  int offset;  // of the window in the request
  int size;
  int pos = 0;  // where the next segment starts in the request
  // Bytes already written to out; also where the next copied byte goes, and the count ReadData
  // returns.
  int copied = 0;

  // The slice of a segment of `n` bytes inside the window: [from, from + count) of the segment.
  bool Slice(int n, int& from, int& count) const {
    // The request position of the next byte the window still needs; a segment contributes only if
    // that byte lies inside it. Example: offset 10, size 5 and a 12-byte header at pos 0 give from
    // 10 and count 2; the next segment then starts at pos 12 = begin, giving from 0 and a count of
    // at most 3.
    int begin = offset + copied;
    if (copied >= size || begin >= pos + n || begin < pos) return false;
    from = begin - pos;
    count = n - from < size - copied ? n - from : size - copied;
    return count > 0;
  }
  void Bytes(const char* data, int n) {
    int from, count;
    if (Slice(n, from, count)) {
      std::memcpy(out + copied, data + from, static_cast<size_t>(count));
      copied += count;
    }
    // pos advances by the whole segment whether or not any byte was copied, so later segments keep
    // their true positions.
    pos += n;
  }
};

}  // namespace

// ---- base

int CVHttpRequestBase::ParseUrl(const CVString& url, CVString& scheme, CVString& host, int& port, CVString& path) {
  // Defaults first, so a URL without a scheme or a port still yields HTTP and port 80.
  port = 80;
  scheme = CVString(u"HTTP");
  host.Empty();
  path.Empty();
  CVString rest(url);
  int colon = rest.Find(u':');
  if (colon >= 0) {
    scheme = rest.Left(colon);
    rest = rest.Mid(colon + 1);
  }
  if (rest.Left(2).Compare(u"//") == 0) rest = rest.Mid(2);
  int end = 0;
  while (end < rest.GetLength() && IsHostUnit(rest.GetAt(end))) ++end;
  CVString hostPart = rest.Left(end);
  path = rest.Mid(end);
  // A port must be 1 to 5 digits with a value in 1..65535, or the URL is refused with 0; an empty
  // port, as in "h:/x", keeps 80.
  int portColon = hostPart.Find(u':');
  if (portColon >= 0) {
    CVString digits = hostPart.Mid(portColon + 1);
    hostPart = hostPart.Left(portColon);
    if (!digits.IsEmpty()) {
      for (int i = 0; i < digits.GetLength(); ++i)
        if (digits.GetAt(i) < u'0' || digits.GetAt(i) > u'9') return 0;
      if (digits.GetLength() > 5 || VWideToInt(digits.GetBuffer(0)) > 65535 || VWideToInt(digits.GetBuffer(0)) < 1) return 0;
      port = VWideToInt(digits.GetBuffer(0));
    }
  }
  host = hostPart;
  // A path that does not begin with '/' gets one, so "h?q" yields path "/?q".
  if (path.GetAt(0) != u'/') path = CVString(u"/") + path;
  // Only an empty host gives 0.
  return host.IsEmpty() ? 0 : 1;
}

int CVHttpRequestBase::SetUrl(const CVString& url) {
  m_port = 80;
  int ok = ParseUrl(url, m_scheme, m_host, m_port, m_path);
  CVString hostValue = m_host;
  // The Host header carries the port only when it differs from 80, e.g. "h:8080". The four
  // defaults replace any earlier values under the same names.
  if (m_port != 80) {
    hostValue += u':';
    hostValue += Decimal(m_port);
  }
  SetHeader(CVString(u"Host"), hostValue);
  SetHeader(CVString(u"Accept"), CVString(u"*/*"));
  SetHeader(CVString(u"Cache-Control"), CVString(u"no-cache"));
  SetHeader(CVString(u"User-Agent"), CVString(u"Mozilla/4.0 (compatible; MSIE 4.01; Windows CE)"));
  return ok;
}

void CVHttpRequestBase::SetHeader(const CVString& name, const CVString& value) {
  if (name.IsEmpty()) return;
  // Setting an existing name replaces its value. Clearing the cached text makes the next
  // ComposeHeader render the change.
  m_headers.SetAt(name.GetBuffer(0), value);
  m_composed.clear();
}

int CVHttpRequestBase::GetHeader(const CVString& name, CVString& value) const {
  if (name.IsEmpty()) return 0;
  return m_headers.Lookup(name.GetBuffer(0), value);
}

const std::string& CVHttpRequestBase::ComposeHeader() {
  // The cache is valid only while no header has changed; SetHeader and CopyBaseTo clear it.
  if (!m_composed.empty()) return m_composed;
  CVString text = m_method;
  text += u' ';
  text += m_path;
  text += u" HTTP/1.1\r\n";
  CVString name, value;
  // Headers come out in the map's iteration order, not in the order they were set.
  for (VPOSITION p = m_headers.GetStartPosition(); p;) {
    m_headers.GetNextAssoc(p, name, value);
    text += name;
    text += u": ";
    text += value;
    text += u"\r\n";
  }
  text += u"\r\n";
  // The final empty line ends the header block. The text is narrowed once and kept for later
  // windows.
  m_composed = Narrow(text);
  return m_composed;
}

namespace {
bool HasLineBreakOrNul(const CVString& s) {
  const char16_t* p = s.GetBuffer(0);
  for (int i = 0, n = s.GetLength(); i < n; ++i)
    if (p[i] == u'\r' || p[i] == u'\n' || p[i] == 0) return true;
  return false;
}
}  // namespace

bool CVHttpRequestBase::IsWireSafe() const {
  if (HasLineBreakOrNul(m_path)) return false;
  CVString name, value;
  for (VPOSITION p = m_headers.GetStartPosition(); p;) {
    m_headers.GetNextAssoc(p, name, value);
    if (HasLineBreakOrNul(name) || HasLineBreakOrNul(value)) return false;
  }
  return true;
}

void CVHttpRequestBase::CopyBaseTo(CVHttpRequestBase& other) const {
  other.m_host = m_host;
  other.m_port = m_port;
  other.m_path = m_path;
  other.m_method = m_method;
  other.m_scheme = m_scheme;
  // Headers are added into the target's map, so any it already has under other names remain.
  CVString name, value;
  for (VPOSITION p = m_headers.GetStartPosition(); p;) {
    m_headers.GetNextAssoc(p, name, value);
    other.m_headers.SetAt(name.GetBuffer(0), value);
  }
  // The copy composes its own header text on first use.
  other.m_composed.clear();
}

// ---- GET

int CVHttpGet::GetLength() { return static_cast<int>(ComposeHeader().size()); }

int CVHttpGet::ReadData(char* buffer, int offset, int size) {
  // Arguments are checked before anything is composed. The result is 0 once offset is at or past
  // the header's end, which marks the end of the request.
  if (!buffer || offset < 0 || size < 1) return -1;
  const std::string& h = ComposeHeader();
  Streamer s{buffer, offset, size};
  s.Bytes(h.data(), static_cast<int>(h.size()));
  return s.copied;
}

CVHttpRequestBase* CVHttpGet::Clone() const {
  // Returns nullptr when allocation fails.
  auto* copy = new (std::nothrow) CVHttpGet;
  if (copy) CopyBaseTo(*copy);
  return copy;
}

// ---- POST

const char CVHttpPost::kBoundary[] = "-----------------------------98684676334";

// Parts are owned through the untyped pointer map, so each one is deleted here as its real type.
CVHttpPost::~CVHttpPost() {
  CVString name;
  void* part = nullptr;
  for (VPOSITION p = m_parts.GetStartPosition(); p;) {
    m_parts.GetNextAssoc(p, name, part);
    delete static_cast<BinDataInfo*>(part);
  }
}

void CVHttpPost::AddFormField(const CVString& name, const CVString& value) {
  if (name.IsEmpty()) return;
  m_fields.SetAt(name.GetBuffer(0), value);
  // -1 marks the body stale, so the next GetLength rebuilds it and its Content-Length.
  m_bodyLength = -1;
  // The urlencoded type is set only when there are no parts and no Content-Type yet;
  // SetMultipartType overrides it once a part is added.
  CVString type;
  if (!HasParts() && !GetHeader(CVString(u"Content-Type"), type))
    SetHeader(CVString(u"Content-Type"), CVString(u"application/x-www-form-urlencoded"));
}

void CVHttpPost::RemovePart(const CVString& name) {
  void* part = nullptr;
  if (!name.IsEmpty() && m_parts.Lookup(name.GetBuffer(0), part)) {
    delete static_cast<BinDataInfo*>(part);
    m_parts.RemoveKey(name.GetBuffer(0));
  }
  // Invalidated even when nothing was removed.
  m_bodyLength = -1;
}

void CVHttpPost::SetMultipartType() {
  CVString type(u"multipart/form-data; boundary=");
  // The boundary is fixed and is written the same way into every part's delimiter and into the
  // closing line.
  type += kBoundary;
  SetHeader(CVString(u"Content-Type"), type);
}

int CVHttpPost::AddFile(const CVString& name, const CVString& filePath, const CVString& contentType) {
  if (name.IsEmpty()) return 0;
  // An earlier part with this name is freed first, so adding under an existing name replaces it.
  // If the open then fails, the old part stays removed.
  RemovePart(name);
  CVFile f;
  if (!f.Open(filePath, CVFile::modeRead)) return 0;
  // Only the size is taken now. The file is reopened and read in ReadData, so its length must not
  // change in between.
  long length = f.GetLength();
  f.Close();
  // Sizes beyond int are refused because every offset and count in the streaming is an int.
  if (length < 0 || length > 0x7FFFFFFF) return 0;
  auto* part = new (std::nothrow) BinDataInfo;
  if (!part) return 0;
  part->length = static_cast<int>(length);
  part->filePath = filePath;
  part->contentType = contentType;
  part->isFile = true;
  m_parts.SetAt(name.GetBuffer(0), part);
  SetMultipartType();
  return 1;
}

void CVHttpPost::AddData(const CVString& name, const void* bytes, int length) {
  if (name.IsEmpty()) return;
  RemovePart(name);
  // A null or empty buffer leaves the name removed and adds nothing.
  if (!bytes || length <= 0) return;
  auto* part = new (std::nothrow) BinDataInfo;
  if (!part) return;
  part->length = length;
  part->data.assign(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + length);  // a copy
  m_parts.SetAt(name.GetBuffer(0), part);
  SetMultipartType();
}

int CVHttpPost::BuildBody() {
  // m_body holds only the form fields' text. Part contents are not copied here; ReadData streams
  // them from each part's data or file.
  m_body.clear();
  m_order.clear();
  m_closing.clear();
  CVString name, value;
  // Without parts the body is name=value pairs joined by '&', each side passed through UrlEncode,
  // and its length is known at once.
  if (!HasParts()) {
    CVString text;
    bool first = true;
    for (VPOSITION p = m_fields.GetStartPosition(); p;) {
      m_fields.GetNextAssoc(p, name, value);
      if (!first) text += u'&';
      first = false;
      text += UrlEncode(name);
      text += u'=';
      text += UrlEncode(value);
    }
    m_body = Narrow(text);
    m_bodyLength = static_cast<int>(m_body.size());
    return m_bodyLength;
  }
  CVString text;
  bool first = true;
  for (VPOSITION p = m_fields.GetStartPosition(); p;) {
    m_fields.GetNextAssoc(p, name, value);
    // Every delimiter after the first item is preceded by CRLF, which ends the previous item's
    // content. This holds across the switch from fields to parts because first carries over.
    if (!first) text += u"\r\n";
    first = false;
    text += u"--";
    text += kBoundary;
    text += u"\r\nContent-Disposition: form-data; name=\"";
    text += name;
    text += u"\"\r\n\r\n";
    text += value;
  }
  m_body = Narrow(text);
  // Summed in long long so that file sizes near the int limit cannot wrap the total.
  long long total = static_cast<long long>(m_body.size());
  void* raw = nullptr;
  for (VPOSITION p = m_parts.GetStartPosition(); p;) {
    m_parts.GetNextAssoc(p, name, raw);
    auto* part = static_cast<BinDataInfo*>(raw);
    CVString h;
    if (!first) h += u"\r\n";
    first = false;
    h += u"--";
    h += kBoundary;
    h += u"\r\nContent-Disposition: form-data; name=\"";
    h += name;
    h += u"\"";
    if (!part->isFile) {
      h += u"\r\n\r\n";
    } else {
      CVString file(part->filePath);
      file.Replace(u'\\', u'/');
      // Only the last path component goes into filename, with backslashes treated as separators.
      file = file.Mid(file.ReverseFind(u'/') + 1);
      h += u"; filename=\"";
      h += file;
      h += u"\"\r\nContent-Type: ";
      h += part->contentType;
      h += u"\r\n\r\n";
    }
    part->header = Narrow(h);
    // Each part adds its header plus its content length.
    total += static_cast<long long>(part->header.size()) + part->length;
    // m_order fixes the map's iteration order at build time, so ReadData streams the parts in
    // exactly the order their sizes were summed.
    m_order.push_back(part);
  }
  // The closing delimiter follows the last part's content; a part does not end with a CRLF of its
  // own.
  m_closing = std::string("\r\n--") + kBoundary + "--";
  total += static_cast<long long>(m_closing.size());
  // A total beyond int gives -1, which GetLength and ReadData pass on as failure.
  m_bodyLength = total > 0x7FFFFFFF ? -1 : static_cast<int>(total);
  return m_bodyLength;
}

int CVHttpPost::GetLength() {
  if (m_bodyLength == -1) {
    // The body is built before the header is composed because Content-Length is one of the
    // headers; setting it clears the cached header text.
    if (BuildBody() < 0) return -1;
    SetHeader(CVString(u"Content-Length"), Decimal(m_bodyLength));
  }
  long long total = static_cast<long long>(ComposeHeader().size()) + m_bodyLength;
  return total > 0x7FFFFFFF ? -1 : static_cast<int>(total);
}

int CVHttpPost::ReadData(char* buffer, int offset, int size) {
  if (!buffer || offset < 0 || size < 1) return -1;
  // Ensures the body and the Content-Length header exist before any window is served.
  if (GetLength() < 0) return -1;
  const std::string& h = ComposeHeader();
  Streamer s{buffer, offset, size};
  s.Bytes(h.data(), static_cast<int>(h.size()));
  s.Bytes(m_body.data(), static_cast<int>(m_body.size()));
  // Segments follow the order BuildBody counted: the header block, the field text, then each
  // part's header and content, then the closing line.
  for (BinDataInfo* part : m_order) {
    s.Bytes(part->header.data(), static_cast<int>(part->header.size()));
    if (!part->isFile) {
      s.Bytes(part->data.data(), part->length);
      continue;
    }
    int from, count;
    // File content goes straight from disk into the window. Slice gives the offset within the file
    // and how many bytes fit, and the file is reopened on each call that touches it.
    if (s.Slice(part->length, from, count)) {
      CVFile f;
      if (!f.Open(part->filePath, CVFile::modeRead) || f.Seek(from, 0) != from) return -1;
      if (f.Read(buffer + s.copied, count) != count) return -1;  // the file changed since
      s.copied += count;
    }
    // pos is advanced by hand because the file bytes bypass Bytes.
    s.pos += part->length;
  }
  // Only a multipart body has a closing line; for an urlencoded form m_order is empty.
  if (!m_order.empty()) s.Bytes(m_closing.data(), static_cast<int>(m_closing.size()));
  return s.copied;
}

CVHttpRequestBase* CVHttpPost::Clone() const {
  // The copy keeps m_bodyLength at -1 and has no part headers, so it rebuilds its body on its
  // first GetLength.
  auto* copy = new (std::nothrow) CVHttpPost;
  if (!copy) return nullptr;
  CopyBaseTo(*copy);
  CVString name, value;
  for (VPOSITION p = m_fields.GetStartPosition(); p;) {
    m_fields.GetNextAssoc(p, name, value);
    copy->m_fields.SetAt(name.GetBuffer(0), value);
  }
  void* raw = nullptr;
  for (VPOSITION p = m_parts.GetStartPosition(); p;) {
    m_parts.GetNextAssoc(p, name, raw);
    auto* src = static_cast<BinDataInfo*>(raw);
    // Each part is duplicated, including in-memory bytes, so the copy's destructor frees only its
    // own parts.
    auto* part = new (std::nothrow) BinDataInfo;
    if (!part) continue;
    part->length = src->length;
    part->data = src->data;
    part->filePath = src->filePath;
    part->contentType = src->contentType;
    part->isFile = src->isFile;
    copy->m_parts.SetAt(name.GetBuffer(0), part);
  }
  return copy;
}

}  // namespace _tolvan_vi
