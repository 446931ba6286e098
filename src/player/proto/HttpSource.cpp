/*
 * Reads an HTTP or HTTPS resource for the demuxer through two connection slots. Each slot keeps a
 * ring of its most recent body bytes, so a seek back into them needs no new request. open resets
 * all state and calls connectOnce, which sends a request, reads the reply's header, and loops on
 * redirects, auth challenges and one probe for seekability; connectWithRetries repeats it with
 * growing waits. Plain URLs go directly or via http_proxy, and https goes through a CONNECT
 * tunnel. openForWriting turns the request into a chunked POST: write sends chunks, and the first
 * read ends the body and reads the reply.
 */
#include "player/proto/HttpSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "player/proto/NetConnection.h"
#include "player/proto/ProtoSettings.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace ovd::proto {

namespace {

constexpr int kMaxHeaderLines = 512;
// connectWithRetries makes up to 9 attempts; after attempt n it waits 2^n steps of 40 ms, so 80 ms
// after the first and 10240 ms after the eighth, with no wait after the last.
constexpr int kRetryAttempts = 9;
constexpr int kRetryStepMs = 40;
// readBody asks for more bytes when a fresh read is short: it tries 4 times, 20 ms apart, to reach
// 4096 bytes.
constexpr int kGatherBytes = 4096;
constexpr int kGatherWaits = 4;
constexpr int kGatherWaitMs = 20;
// Sizes and offsets above this are hostile, not media.
constexpr std::int64_t kMaxLength = std::int64_t{1} << 50;

// Strips space, tab, CR and LF from both ends only; inner whitespace is kept.
std::string trim(std::string s) {
  auto notSpace = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// A non-negative decimal up to kMaxLength; false for anything else.
bool parseLength(const std::string& text, std::int64_t* out) {
  std::string t = trim(text);
  // At most 16 digits keeps v * 10 below the int64 limit, since 10^16 is far under 9.2e18, before
  // the kMaxLength check runs. kMaxLength itself, 2^50, is about 1.1e15.
  if (t.empty() || t.size() > 16) return false;
  std::int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > kMaxLength) return false;
  *out = v;
  return true;
}

bool ieq(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Positive results of readHeader, kept apart from 0 (use the reply) and negative AVERROR codes.
constexpr int kRedirected = 1;
constexpr int kAskAgain = 2;

// "HTTP/1.1 200 OK": the code and its reason, or -1.
int statusOf(const std::string& line, std::string* reason) {
  // "HTTP/1.1 200" is the shortest line accepted. For "HTTP/1.1 404 Not Found" the code is 404 and
  // the reason is "Not Found"; the check against sp + 4 makes sure three digit positions exist.
  if (line.size() < 12 || strncasecmp(line.c_str(), "HTTP/", 5) != 0) return -1;
  auto sp = line.find(' ');
  if (sp == std::string::npos || sp + 4 > line.size()) return -1;
  int code = 0;
  for (std::size_t i = sp + 1; i < sp + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return -1;
    code = code * 10 + (line[i] - '0');
  }
  *reason = trim(line.substr(sp + 4));
  return code;
}

std::string hostText(const std::string& host) {
  // An IPv6 literal, which splitHttpUrl stores without brackets, gets them back.
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// The URL for a log line: its credentials are nobody's business.
std::string withoutCredentials(const std::string& url) {
  std::size_t start = url.find("://");
  if (start == std::string::npos) return url;
  start += 3;
  std::size_t end = url.find_first_of("/?#", start);
  std::size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < start) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

// The Host header's value: the port only when the URL names one.
std::string authority(const HttpUrl& u) {
  // With an explicit port 8080 this gives "host:8080"; an https URL that leaves 443 implicit gives
  // "host" alone.
  return hostText(u.host) + (u.explicitPort ? ":" + std::to_string(u.port) : "");
}

}  // namespace

// CR and LF are among these bytes; either one in a header value would split the request.
bool hasControlBytes(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

bool splitHttpUrl(const std::string& url, HttpUrl* out) {
  HttpUrl u;
  std::size_t rest;
  if (strncasecmp(url.c_str(), "http://", 7) == 0) {
    rest = 7;
  } else if (strncasecmp(url.c_str(), "https://", 8) == 0) {
    rest = 8;
    u.tls = true;
    u.port = 443;
  } else {
    return false;
  }
  std::size_t slash = url.find_first_of("/?#", rest);
  std::string authority = url.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
  if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  std::string portText;
  if (!authority.empty() && authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) return false;
    u.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      portText = authority.substr(close + 2);
    }
  } else {
    auto colon = authority.find(':');
    u.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (u.host.empty()) return false;
  if (!portText.empty()) {
    std::int64_t port = 0;
    if (!parseLength(portText, &port) || port < 1 || port > 65535) return false;
    u.port = static_cast<int>(port);
    u.explicitPort = true;
  }
  u.path = slash == std::string::npos ? "/" : url.substr(slash);
  if (auto hash = u.path.find('#'); hash != std::string::npos) u.path.erase(hash);
  if (u.path.empty() || u.path[0] != '/') u.path.insert(0, "/");
  *out = u;
  return true;
}

// Patterns are split at spaces and commas. "*" matches every host, and a leading "*" and then "."
// are dropped, so "*.example.com" matches both "example.com" and "a.example.com".
bool matchesNoProxy(const std::string& noProxy, const std::string& host) {
  std::size_t i = 0;
  while (i < noProxy.size()) {
    i = noProxy.find_first_not_of(" ,", i);
    if (i == std::string::npos) break;
    std::size_t end = noProxy.find_first_of(" ,", i);
    if (end == std::string::npos) end = noProxy.size();
    std::string pattern = noProxy.substr(i, end - i);
    i = end;
    if (pattern == "*") return true;
    if (!pattern.empty() && pattern[0] == '*') pattern.erase(0, 1);
    if (!pattern.empty() && pattern[0] == '.') pattern.erase(0, 1);
    if (pattern.empty() || pattern.size() > host.size()) continue;
    std::size_t at = host.size() - pattern.size();
    if (strcasecmp(host.c_str() + at, pattern.c_str()) != 0) continue;
    // A whole name, or a domain above it: "example.com" names "cdn.example.com", not "badexample.com".
    if (at == 0 || host[at - 1] == '.') return true;
  }
  return false;
}

bool proxyFor(const std::string& host, ProxyRoute* out) {
  *out = {};
  const char* env = std::getenv("http_proxy");
  if (!env || std::strncmp(env, "http://", 7) != 0) return true;
  const char* noProxy = std::getenv("no_proxy");
  if (noProxy && matchesNoProxy(noProxy, host)) return true;
  std::string proxy = env;
  HttpUrl p;
  if (hasControlBytes(proxy) || !splitHttpUrl(proxy, &p) || !credentialsFromUrl(proxy, &out->credentials)) {
    return false;
  }
  out->use = true;
  out->host = p.host;
  out->port = p.port;
  return true;
}

std::string resolveHttpUrl(const std::string& base, const std::string& ref) {
  if (ref.find("://") != std::string::npos) return ref;
  HttpUrl b;
  if (!splitHttpUrl(base, &b)) return ref;
  // The origin is the scheme plus the whole authority, credentials included, so a relative
  // redirect keeps them.
  std::string origin = base.substr(0, base.find_first_of("/?#", b.tls ? 8 : 7));
  if (ref.rfind("//", 0) == 0) return (b.tls ? "https:" : "http:") + ref;
  if (!ref.empty() && ref[0] == '/') return origin + ref;
  std::string dir = b.path.substr(0, b.path.find('?'));
  dir = dir.substr(0, dir.rfind('/') + 1);
  if (!ref.empty() && ref[0] == '?') return origin + b.path.substr(0, b.path.find('?')) + ref;
  std::string joined = dir + ref;
  // Drop "." and ".." segments of the path part.
  std::string query;
  if (auto q = joined.find('?'); q != std::string::npos) {
    query = joined.substr(q);
    joined.erase(q);
  }
  std::vector<std::string> parts;
  // Starts past the leading '/'. Empty segments from "//" are kept as they are.
  std::size_t start = 1;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    std::string seg = joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
    bool last = end == std::string::npos;
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
      // A final ".." or "." leaves an empty last segment, so the path keeps its trailing slash:
      // "/a/b/.." becomes "/a/".
      if (last) parts.emplace_back();
    } else if (seg == ".") {
      if (last) parts.emplace_back();
    } else {
      parts.push_back(seg);
    }
    if (last) break;
    start = end + 1;
  }
  std::string path;
  for (const auto& p : parts) path += "/" + p;
  if (path.empty()) path = "/";
  return origin + path + query;
}

// Drops the connection and all buffered bytes. A ringStart of -1 stops seek from treating the slot
// as holding any range.
void HttpSource::Slot::reset() {
  conn.reset();
  linePos = lineEnd = 0;
  offset = 0;
  ringStart = -1;
  ringFill = ringHead = 0;
  chunked = chunkEnd = false;
  chunkLeft = 0;
}

HttpSource::HttpSource(std::string url, bool videoSite)
    : url_(std::move(url)), location_(url_), videoSite_(videoSite) {}

HttpSource::~HttpSource() {
  // A chunked POST still open is ended, so the server is not left waiting for the rest.
  Slot& s = slots_[active_];
  // The abort flag is cleared so that the terminating chunk is written even during a shutdown; the
  // deadline bounds how long this write can block.
  if (replyPending_ && !bodyEnded_ && s.conn) {
    s.conn->setAbort(nullptr);
    s.conn->setDeadline(nowUs() + kHttpHeaderDeadlineMs * 1000LL);
    s.conn->writeAll("0\r\n\r\n");
  }
}

// Fills the slot's line buffer kHttpLineBytes at a time. Bytes past the '\n' stay between linePos
// and lineEnd, where rawRead hands them out as body. End of stream is EIO, and an over-long line
// is INVALIDDATA.
int HttpSource::readLine(Slot& s, std::string& out) {
  out.clear();
  for (;;) {
    if (s.linePos == s.lineEnd) {
      int n = s.conn->read(s.line.data(), kHttpLineBytes);
      if (n < 0) return n;
      if (n == 0) return AVERROR(EIO);
      s.linePos = 0;
      s.lineEnd = n;
    }
    char c = static_cast<char>(s.line[static_cast<std::size_t>(s.linePos++)]);
    if (c == '\n') {
      if (!out.empty() && out.back() == '\r') out.pop_back();
      return 0;
    }
    if (out.size() >= kHttpLineBytes) return AVERROR_INVALIDDATA;
    out.push_back(c);
  }
}

// Sends the request for `offset` on a fresh connection of the slot: to the server, to the proxy
// (the whole URL in the request line), or through the proxy's tunnel for https.
int HttpSource::sendRequest(Slot& s, std::int64_t offset) {
  HttpUrl u;
  // Credentials are taken again from location_ on every request, so a redirect brings its own.
  if (!splitHttpUrl(location_, &u)) return AVERROR(EIO);
  // Nothing in the URL or its credentials may end the request line or a header early.
  if (hasControlBytes(location_) || !credentialsFromUrl(location_, &credentials_)) return AVERROR(EINVAL);
  ProxyRoute proxy;
  if (!proxyFor(u.host, &proxy)) return AVERROR(EINVAL);
  proxyCredentials_ = proxy.credentials;
  // An https request goes through a tunnel, so the server sees a path-only target; only plain http
  // names the whole URL to the proxy.
  viaProxy_ = proxy.use && !u.tls;
  // These flags record whether this request carried an answer; readHeader uses them to decide
  // whether a new 401 or 407 is worth another try.
  sentAuth_ = sentProxyAuth_ = false;
  s.reset();
  s.offset = offset;
  // Connecting, the tunnel and the header all share this deadline; readHeader clears it once a
  // reply is accepted.
  std::int64_t deadline = nowUs() + kHttpHeaderDeadlineMs * 1000LL;
  if (proxy.use && u.tls) {
    if (int r = openTunnel(s, u, proxy, deadline)) return r;
  } else {
    int err = 0;
    s.conn = proxy.use ? NetConnection::open(proxy.host, proxy.port, false, abort_, &err, deadline)
                       : NetConnection::open(u.host, u.port, u.tls, abort_, &err, deadline);
    if (!s.conn) return err;
  }

  bool post = post_ || chunkedPost_;
  const char* method = post ? "POST" : "GET";
  // The proxy is told the whole URL, without its credentials.
  std::string target = viaProxy_ ? "http://" + authority(u) + u.path : u.path;
  std::string req = std::string(method) + " " + target + " HTTP/1.1\r\n";
  if (chunkedPost_) req += "Transfer-Encoding: chunked\r\n";
  req += std::string("User-Agent: ") + kHttpUserAgent + "\r\n";
  req += "Accept: */*\r\n";
  // A resend after a reply that said nothing about ranges starts at offset 0 with seekable_ No and
  // a size known from the first reply. That resend asks for "bytes=0-" to draw out a
  // Content-Range.
  if (!videoSite_ && !post) {
    if (offset > 0) {
      req += "Range: bytes=" + std::to_string(offset) + "-\r\n";
    } else if (seekable_ == Seekable::No && fileSize_ >= 0) {
      req += "Range: bytes=0-\r\n";
    }
  }
  // Every request uses a fresh connection, and every retry resets the slot.
  req += "Connection: close\r\n";
  req += "Host: " + authority(u) + "\r\n";
  // Only a plain POST has a length; the chunked upload announces Transfer-Encoding instead.
  if (post_) req += "Content-Length: " + std::to_string(postData_.size()) + "\r\n";
  if (auth_.type != HttpAuthType::None) {
    // The Digest uri is the path with its query, even when the request line names the proxy the
    // whole URL.
    std::string a = authResponse(auth_, credentials_, u.path, method);
    if (!a.empty()) req += "Authorization: " + a + "\r\n";
    sentAuth_ = !a.empty();
  }
  if (viaProxy_ && proxyAuth_.type != HttpAuthType::None) {
    std::string a = authResponse(proxyAuth_, proxyCredentials_, u.path, method);
    if (!a.empty()) req += "Proxy-Authorization: " + a + "\r\n";
    sentProxyAuth_ = !a.empty();
  }
  req += "\r\n";
  if (post_) req += postData_;
  return s.conn->writeAll(req);
}

// Asks the proxy for a tunnel to the server (once more after a 407 it can answer), then starts
// TLS through it.
int HttpSource::openTunnel(Slot& s, const HttpUrl& u, const ProxyRoute& proxy, std::int64_t deadline) {
  // host:port of the server, bracketed for IPv6; it is both the CONNECT target and the Digest uri.
  std::string target = hostText(u.host) + ":" + std::to_string(u.port);
  // Only attempt 1 can continue, so at most two CONNECTs are sent.
  for (int attempt = 1;; ++attempt) {
    int err = 0;
    s.reset();
    s.conn = NetConnection::open(proxy.host, proxy.port, false, abort_, &err, deadline);
    if (!s.conn) return err;
    std::string req = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\nConnection: close\r\n";
    bool sent = false;
    if (proxyAuth_.type != HttpAuthType::None) {
      std::string a = authResponse(proxyAuth_, proxy.credentials, target, "CONNECT");
      if (!a.empty()) req += "Proxy-Authorization: " + a + "\r\n";
      sent = !a.empty();
    }
    req += "\r\n";
    if (int w = s.conn->writeAll(req)) return w;
    std::string line;
    if (int r = readLine(s, line)) return r;
    std::string reason;
    int code = statusOf(line, &reason);
    if (code < 0) return AVERROR_INVALIDDATA;
    for (int lines = 0;; ++lines) {
      if (lines > kMaxHeaderLines) return AVERROR_INVALIDDATA;
      if (int r = readLine(s, line)) return r;
      if (line.empty()) break;
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      if (ieq(trim(line.substr(0, colon)), "Proxy-Authenticate")) {
        handleAuthChallenge(proxyAuth_, trim(line.substr(colon + 1)));
      }
    }
    // A second CONNECT happens only when no answer was sent yet, or the proxy calls its nonce
    // stale.
    if (code == 407 && attempt == 1 && canAnswer(proxyAuth_, proxy.credentials) && (!sent || proxyAuth_.stale)) {
      continue;
    }
    if (code < 200 || code >= 300) {
      status_ = code;
      av_log(nullptr, AV_LOG_WARNING, "HTTP error %d %s\n", code, reason.c_str());
      return -1;
    }
    // TLS starts at the tunnel's first byte: anything the proxy sent after its reply is not the
    // server's.
    if (s.linePos != s.lineEnd) return AVERROR_INVALIDDATA;
    return s.conn->startTls(u.host);
  }
}

// Reads the reply's header on the slot. 0 on a reply to use, kRedirected when it points
// elsewhere, kAskAgain for a 401 or 407 the credentials can answer, else an error.
int HttpSource::readHeader(Slot& s, std::int64_t offset) {
  // The size is cleared per reply. Content-Range's total overrides Content-Length in either order,
  // and chunked encoding clears it again.
  fileSize_ = -1;
  willClose_ = false;
  std::string line;
  if (int r = readLine(s, line)) return r;
  std::string reason;
  status_ = statusOf(line, &reason);
  if (status_ < 0) {
    status_ = 0;
    return AVERROR_INVALIDDATA;
  }
  // A 401 or 407 is read whole for its challenge; a 403 for why it was refused.
  if (status_ >= 400 && status_ != 403 && status_ != 401 && status_ != 407) {
    av_log(nullptr, AV_LOG_WARNING, "HTTP error %d %s\n", status_, reason.c_str());
    return -1;
  }
  bool mediaFront = false;
  std::int64_t validationCode = 0;
  std::string newLocation;
  // This stays 0 without a Content-Range. A request from offset 1000 that is answered by a full
  // 200 body therefore fails: 0 is not 1000.
  std::int64_t confirmed = 0;
  for (int lines = 0;; ++lines) {
    if (lines > kMaxHeaderLines) return AVERROR_INVALIDDATA;
    if (int r = readLine(s, line)) return r;
    if (line.empty()) break;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string tag = trim(line.substr(0, colon));
    std::string value = trim(line.substr(colon + 1));
    if (ieq(tag, "Server")) {
      if (ieq(value, "MULTI-MEDIA-FRONT")) mediaFront = true;
      if (value == "AkamaiGHost") akamai_ = true;
    } else if (ieq(tag, "UAS_VALIDATE_ERRCODE")) {
      std::int64_t code = 0;
      // The cap of 1000000 keeps -256 * code inside an int (256e6 < 2^31).
      validationCode = parseLength(value, &code) && code <= 1000000 ? code : 0;
    } else if (ieq(tag, "Location")) {
      // A Location value listing several URLs, split by ",http", keeps only the first.
      std::size_t cut = value.find(",http");
      if (cut != std::string::npos) value.erase(cut);
      if (value.size() >= kHttpLineBytes || hasControlBytes(value)) return AVERROR_INVALIDDATA;
      newLocation = value;
    } else if (ieq(tag, "Content-Length")) {
      std::int64_t n = 0;
      if (!parseLength(value, &n)) return AVERROR_INVALIDDATA;
      if (fileSize_ < 0 && !s.chunked) fileSize_ = n;
    } else if (ieq(tag, "Content-Range")) {
      if (strncasecmp(value.c_str(), "bytes ", 6) == 0) {
        std::string range = value.substr(6);
        auto dash = range.find('-');
        auto slash = range.find('/');
        std::int64_t first = 0, total = 0;
        if (dash == std::string::npos || !parseLength(range.substr(0, dash), &first)) {
          return AVERROR_INVALIDDATA;
        }
        confirmed = first;
        if (slash != std::string::npos && parseLength(range.substr(slash + 1), &total)) fileSize_ = total;
        // A server flagged by the Server header that reports a total of 2147483647 is not made
        // seekable by Content-Range alone.
        if (!(akamai_ && fileSize_ == 2147483647)) seekable_ = Seekable::Yes;
      }
    } else if (ieq(tag, "Accept-Ranges")) {
      // The "bytes" check is case-sensitive and a prefix match; a later header overrides an
      // earlier one.
      seekable_ = strncmp(value.c_str(), "bytes", 5) == 0 ? Seekable::Yes : Seekable::No;
    } else if (ieq(tag, "Transfer-Encoding")) {
      if (strncasecmp(value.c_str(), "chunked", 7) == 0) {
        fileSize_ = -1;
        s.chunked = true;
        s.chunkLeft = 0;
      }
    } else if (ieq(tag, "Connection")) {
      if (ieq(value, "close")) willClose_ = true;
    } else if (ieq(tag, "WWW-Authenticate")) {
      handleAuthChallenge(auth_, value);
    } else if (ieq(tag, "Proxy-Authenticate")) {
      handleAuthChallenge(proxyAuth_, value);
    } else if (ieq(tag, "Authentication-Info")) {
      handleAuthInfo(auth_, value);
    }
  }
  if (status_ == 401 || status_ == 407) {
    // Asked again only with credentials not yet tried, or when the server calls its nonce stale.
    bool again = status_ == 401 ? canAnswer(auth_, credentials_) && (!sentAuth_ || auth_.stale)
                                : viaProxy_ && canAnswer(proxyAuth_, proxyCredentials_) &&
                                      (!sentProxyAuth_ || proxyAuth_.stale);
    if (again) return kAskAgain;
    av_log(nullptr, AV_LOG_WARNING, "HTTP error %d %s\n", status_, reason.c_str());
    return -1;
  }
  if (status_ == 403) {
    // The media front names why it refused; its headers may stand anywhere in the reply.
    if (mediaFront && validationCode > 0) return static_cast<int>(-256 * validationCode);
    av_log(nullptr, AV_LOG_WARNING, "HTTP error 403\n");
    return -1;
  }
  // Other 3xx codes, and these codes without a Location, fall through to the EIO below.
  if ((status_ == 301 || status_ == 302 || status_ == 303 || status_ == 307) && !newLocation.empty()) {
    location_ = resolveHttpUrl(location_, newLocation);
    redirectLocation_ = location_;
    return kRedirected;
  }
  if (status_ < 200 || status_ >= 300) return AVERROR(EIO);
  if (confirmed != offset) return AVERROR(EIO);
  s.offset = offset;
  // The header deadline no longer applies: body reads may wait as long as the stream needs.
  s.conn->setDeadline(0);
  return 0;
}

int HttpSource::connectOnce() {
  Slot& s = slots_[active_];
  int redirects = 0;
  int authTries = 0;
  bool resent = false;
  for (;;) {
    if (aborted()) return AVERROR_EXIT;
    int r = sendRequest(s, readPos_);
    // An upload is not answered until its body is sent, so status 200 is assumed until
    // readPostReply reads the real one.
    if (r == 0 && chunkedPost_) {
      // The reply follows the body, which the caller has still to write.
      status_ = 200;
      replyPending_ = true;
      return 0;
    }
    if (r == 0) r = readHeader(s, readPos_);
    if (r == kRedirected) {
      s.reset();
      if (++redirects > kHttpMaxRedirects) return AVERROR(EIO);
      // The new location may ask for other credentials.
      auth_ = {};
      authTries = 0;
      continue;
    }
    if (r == kAskAgain) {
      s.reset();
      if (++authTries < kHttpAuthTries) continue;
      av_log(nullptr, AV_LOG_WARNING, "HTTP error %d\n", status_);
      return AVERROR(EIO);
    }
    if (r < 0) {
      s.reset();
      if (r == AVERROR_EXIT) return r;
      // The media front's codes, -256 and below, reach the caller; every other failure becomes
      // EIO.
      return r <= -256 ? r : AVERROR(EIO);
    }
    // For example, a first 200 with a Content-Length but no range headers marks seekable_ No and
    // sends once more with "Range: bytes=0-". Whatever the second reply says is then kept.
    if (seekable_ == Seekable::Unknown && (post_ || !resent)) {
      // Neither Accept-Ranges nor Content-Range: not seekable, and asked once more (a POST is
      // never sent twice).
      seekable_ = Seekable::No;
      if (post_) return 0;
      resent = true;
      s.reset();
      continue;
    }
    return 0;
  }
}

int HttpSource::connectWithRetries() {
  av_log(nullptr, AV_LOG_DEBUG, "[http_offset]:%lld\n", static_cast<long long>(readPos_));
  int r = AVERROR(EIO);
  for (int n = 1; n <= kRetryAttempts; ++n) {
    // status_ from the previous attempt: a 4xx is not retried.
    if (status_ >= 400 && status_ <= 499) return r;
    r = connectOnce();
    if (r == 0) return 0;
    if (r == AVERROR_EXIT || (status_ >= 400 && status_ <= 499)) return r;
    if (n == kRetryAttempts) break;
    av_log(nullptr, AV_LOG_DEBUG, "http_open_cnx fails in retry %d\n", n - 1);
    for (int step = 0; step < (1 << n); ++step) {
      if (aborted()) return AVERROR_EXIT;
      waitMs(kRetryStepMs);
    }
  }
  return r;
}

int HttpSource::open(const std::atomic<int>& abort) {
  abort_ = &abort;
  // A URL that would put control bytes on the wire, in itself, its credentials or the proxy's,
  // is a bad request, not a server fault.
  HttpCredentials credentials;
  HttpUrl u;
  ProxyRoute proxy;
  // These checks come before any state changes, so a bad URL leaves the source as it was and
  // returns EINVAL. A URL splitHttpUrl rejects is left for sendRequest, which returns EIO.
  if (hasControlBytes(url_) || !credentialsFromUrl(url_, &credentials)) return AVERROR(EINVAL);
  if (splitHttpUrl(url_, &u) && !proxyFor(u.host, &proxy)) return AVERROR(EINVAL);
  for (auto& s : slots_) s.reset();
  active_ = 0;
  readPos_ = 0;
  seekable_ = Seekable::Unknown;
  fileSize_ = -1;
  location_ = url_;
  status_ = 0;
  auth_ = {};
  proxyAuth_ = {};
  replyPending_ = bodyEnded_ = false;
  int r = connectOnce();
  // A 4xx or an abort on the first try is final; any other failure is retried.
  if (r == 0 || (status_ >= 400 && status_ <= 499) || r == AVERROR_EXIT) return r;
  av_log(nullptr, AV_LOG_DEBUG, "http_open_cnx fails in http open\n");
  r = connectWithRetries();
  if (r == 0 || r == AVERROR_EXIT) return r;
  av_log(nullptr, AV_LOG_WARNING, "error code %d,videourl %s\n", status_, withoutCredentials(location_).c_str());
  return AVERROR(EIO);
}

void HttpSource::setPostData(std::string data) {
  // Must come before open; every later request is then a POST carrying this body, with a
  // Content-Length.
  post_ = true;
  postData_ = std::move(data);
}

int HttpSource::openForWriting(const std::atomic<int>& abort) {
  // post_ is cleared so that sendRequest sends Transfer-Encoding and no Content-Length.
  chunkedPost_ = true;
  post_ = false;
  return open(abort);
}

// Each call sends one chunk: a size of 300 becomes "12c\r\n", then the 300 bytes, then "\r\n".
// Writing is accepted only until shutdownWrite or the first read.
int HttpSource::write(const std::uint8_t* data, int size) {
  Slot& s = slots_[active_];
  if (!replyPending_ || bodyEnded_ || !s.conn) return AVERROR(EINVAL);
  if (size <= 0) return 0;
  char head[16];
  std::snprintf(head, sizeof head, "%x\r\n", static_cast<unsigned>(size));
  std::string chunk = head;
  chunk.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  chunk += "\r\n";
  if (int w = s.conn->writeAll(chunk)) return w;
  return size;
}

// Sends the zero-length last chunk once; later calls return 0.
int HttpSource::shutdownWrite() {
  Slot& s = slots_[active_];
  if (!replyPending_ || !s.conn) return AVERROR(EINVAL);
  if (bodyEnded_) return 0;
  bodyEnded_ = true;
  return s.conn->writeAll("0\r\n\r\n");
}

// The chunked POST's reply, once its body has ended.
int HttpSource::readPostReply() {
  Slot& s = slots_[active_];
  if (int r = shutdownWrite()) return r;
  replyPending_ = false;
  s.conn->setDeadline(nowUs() + kHttpHeaderDeadlineMs * 1000LL);
  // Offset 0 means a reply with a Content-Range starting past 0 fails.
  int r = readHeader(s, 0);
  if (r == 0) {
    if (seekable_ == Seekable::Unknown) seekable_ = Seekable::No;
    return 0;
  }
  // The body is gone: a redirect or a challenge cannot be followed.
  s.reset();
  if (r == AVERROR_EXIT || (r < 0 && r <= -256)) return r;
  return AVERROR(EIO);
}

// Body bytes that arrived with the header are returned before the connection is read again.
int HttpSource::rawRead(Slot& s, std::uint8_t* buffer, int size) {
  if (s.linePos < s.lineEnd) {
    int n = std::min(size, s.lineEnd - s.linePos);
    std::memcpy(buffer, s.line.data() + s.linePos, static_cast<std::size_t>(n));
    s.linePos += n;
    return n;
  }
  return s.conn->read(buffer, size);
}

int HttpSource::readChunkSize(Slot& s) {
  std::string line;
  // The first line read may be the CRLF that closes the previous chunk's data, so one empty line
  // is skipped.
  for (int tries = 0; tries < 2; ++tries) {
    if (int r = readLine(s, line)) return r == AVERROR(EIO) ? AVERROR_INVALIDDATA : r;
    if (!line.empty()) break;
  }
  std::string digits = trim(line.substr(0, line.find(';')));
  // Extensions after ';' are ignored, and at most 12 hex digits are allowed (below 2^48). For
  // example, "1a3;x=y" gives 419. The zero chunk ends the body; trailers are not read.
  if (digits.empty() || digits.size() > 12) return AVERROR_INVALIDDATA;
  std::int64_t v = 0;
  for (char c : digits) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                             : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return AVERROR_INVALIDDATA;
    v = v * 16 + d;
  }
  s.chunkLeft = v;
  if (v == 0) s.chunkEnd = true;
  return 0;
}

int HttpSource::readBody(Slot& s, std::uint8_t* buffer, int size) {
  if (!s.conn) return AVERROR(EIO);
  if (s.chunked) {
    if (s.chunkEnd) return 0;
    if (s.chunkLeft == 0) {
      if (int r = readChunkSize(s)) return r;
      if (s.chunkEnd) return 0;
    }
    // A read never crosses a chunk boundary: the size is cut to what the current chunk still
    // holds.
    size = static_cast<int>(std::min<std::int64_t>(size, s.chunkLeft));
  }
  // Bytes the header's read brought along are handed on as they are: they are there now, and
  // waiting to gather more behind them would only hold them back.
  bool buffered = s.linePos < s.lineEnd;
  int n = rawRead(s, buffer, size);
  // Only a body without a length ends at the peer's close; one closed short of its length or
  // mid-chunk was cut off.
  if (n == 0 && (s.chunked || (fileSize_ >= 0 && s.offset < fileSize_))) return AVERROR(EIO);
  if (n <= 0) return n;
  // Gather larger reads so the demuxer is not fed in slivers.
  // Nothing to gather once the body is complete.
  int wanted = buffered ? 0 : size > kGatherBytes ? kGatherBytes : 1;
  auto complete = [&] { return fileSize_ >= 0 && !s.chunked && s.offset + n >= fileSize_; };
  for (int waits = 0; n < wanted && waits < kGatherWaits && !aborted() && !complete(); ++waits) {
    waitMs(kGatherWaitMs);
    int m = s.conn->readAvailable(buffer + n, size - n);
    // A failed extra read ends gathering but keeps the n bytes already read.
    if (m < 0) break;
    n += m;
  }
  // The ring is filled before s.offset moves, because appendToRing places the bytes at s.offset.
  appendToRing(s, buffer, n);
  s.offset += n;
  readPos_ += n;
  if (s.chunked) s.chunkLeft -= n;
  return n;
}

int HttpSource::copyFromRing(Slot& s, std::uint8_t* buffer, int size) {
  // Serves readPos_ only when it lies in [ringStart, ringStart + ringFill), which is the slot's
  // most recent bytes.
  if (s.ringFill == 0 || readPos_ < s.ringStart || readPos_ >= s.ringStart + s.ringFill) return 0;
  int avail = static_cast<int>(s.ringStart + s.ringFill - readPos_);
  int n = std::min(avail, size);
  // ringHead is the index of the oldest byte. With ringStart 1000, ringHead 10 and readPos_ 1005,
  // copying starts at index 15 and wraps to index 0 if needed.
  int idx = static_cast<int>((s.ringHead + (readPos_ - s.ringStart)) % kHttpRingBytes);
  int first = std::min(n, kHttpRingBytes - idx);
  std::memcpy(buffer, s.ring.data() + idx, static_cast<std::size_t>(first));
  std::memcpy(buffer + first, s.ring.data(), static_cast<std::size_t>(n - first));
  readPos_ += n;
  return n;
}

// Keeps the ring's bytes ending at s.offset + n. When a single block fills the whole ring, only
// its last kHttpRingBytes bytes are kept. Otherwise the bytes go in at the tail, and any overflow
// drops the oldest by moving ringHead and ringStart forward together.
void HttpSource::appendToRing(Slot& s, const std::uint8_t* data, int n) {
  if (n >= kHttpRingBytes) {
    std::memcpy(s.ring.data(), data + n - kHttpRingBytes, kHttpRingBytes);
    s.ringHead = 0;
    s.ringFill = kHttpRingBytes;
    s.ringStart = s.offset + n - kHttpRingBytes;
    return;
  }
  if (s.ringFill == 0) s.ringStart = s.offset;
  int tail = (s.ringHead + s.ringFill) % kHttpRingBytes;
  int first = std::min(n, kHttpRingBytes - tail);
  std::memcpy(s.ring.data() + tail, data, static_cast<std::size_t>(first));
  std::memcpy(s.ring.data(), data + first, static_cast<std::size_t>(n - first));
  s.ringFill += n;
  if (s.ringFill > kHttpRingBytes) {
    int excess = s.ringFill - kHttpRingBytes;
    s.ringHead = (s.ringHead + excess) % kHttpRingBytes;
    s.ringStart += excess;
    s.ringFill = kHttpRingBytes;
  }
}

int HttpSource::read(std::uint8_t* buffer, int size, const std::atomic<int>& abort) {
  abort_ = &abort;
  if (size <= 0) return 0;
  if (aborted()) return AVERROR_EXIT;
  if (replyPending_) {
    if (int r = readPostReply()) return r;
  }
  Slot& s = slots_[active_];
  // A reply with a known size ends at it, unless the server said Connection: close, in which case
  // reading continues to the close.
  if (!willClose_ && fileSize_ >= 0 && readPos_ >= fileSize_) return 0;
  int copied = copyFromRing(s, buffer, size);
  // The socket is read only when the ring has brought readPos_ up to the slot's live offset.
  if (copied < size && readPos_ == s.offset) {
    int n = readBody(s, buffer + copied, size - copied);
    // Bytes already copied are returned first; the error comes back on the next call.
    if (n < 0) return copied > 0 ? copied : n;
    copied += n;
  }
  return copied;
}

std::int64_t HttpSource::seek(std::int64_t offset, int whence) {
  whence &= ~AVSEEK_FORCE;
  // Reports the size, or -1 when it is unknown.
  if (whence == AVSEEK_SIZE) return fileSize_;
  if ((whence == SEEK_END && fileSize_ < 0) || seekable_ != Seekable::Yes) return -1;
  std::int64_t target;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = readPos_ + offset; break;
    case SEEK_END: target = fileSize_ + offset; break;
    default: return -1;
  }
  if (target < 0 || target > kMaxLength) return -1;
  std::int64_t size = fileSize_;
  int chosen = -1;
  bool covers = false;
  for (int i = 0; i < 2 && chosen < 0; ++i) {
    Slot& s = slots_[i];
    // A slot covers the target when the target lies between its ring's start and its live offset.
    // Slots are checked in order, and the first that covers the target or has no connection is
    // taken.
    if (s.conn && s.ringStart >= 0 && s.ringStart <= target && s.offset >= target) {
      chosen = i;
      covers = true;
    } else if (!s.conn) {
      chosen = i;
    }
  }
  int previous = active_;
  std::int64_t previousPos = readPos_;
  if (covers) {
    active_ = chosen;
    readPos_ = target;
    return target;
  }
  // Otherwise the other slot is reopened, keeping the active slot's connection and ring.
  if (chosen < 0) chosen = 1 - active_;
  active_ = chosen;
  readPos_ = target;
  // readPos_ is already the target, so the request asks for a Range starting there.
  int r = connectOnce();
  if (r != 0 && r != AVERROR_EXIT) r = connectWithRetries();
  if (r != 0) {
    slots_[chosen].reset();
    active_ = previous;
    readPos_ = previousPos;
    // On failure the previous slot, position and size are restored; readHeader had cleared the
    // size.
    fileSize_ = size;
    return -1;
  }
  return target;
}

}  // namespace ovd::proto
