// The kit's HTTP and HTTPS client as a byte source for the playback core and the HLS reader.
//
// Requests go through the proxy named by "http_proxy" (an "http://" URL) unless "no_proxy"
// names the host; https through the proxy's CONNECT tunnel. Basic and Digest credentials come
// from the URL's "user:password@" (the proxy's from its own URL).
//
// Two connection slots each keep the last 32,768 bytes they read, so a seek back into recent
// data, or alternating between two regions of a file, costs no new request. Failed opens are
// retried with doubling waits; 4xx replies are final. A forbidden reply from the media front
// that names its validation code fails with -256 x that code.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/MediaSource.h"
#include "player/proto/HttpAuth.h"

namespace ovd::proto {

class NetConnection;
struct HttpUrl;
struct ProxyRoute;

inline constexpr const char* kHttpUserAgent =
    "AppleCoreMedia/1.0.0.9B206 (iPad; U; CPU OS 5_1_1 like Mac OS X; zh_cn)";
inline constexpr int kHttpRingBytes = 32768;
inline constexpr int kHttpLineBytes = 4096;
inline constexpr int kHttpMaxRedirects = 8;
// The connect, the request and the whole reply header must be done within this; a server that
// trickles its header holds a request no longer. The body has no deadline: a stream may last.
inline constexpr int kHttpHeaderDeadlineMs = 30000;
// Requests of one connect answered 401 or 407 before the answer is final.
inline constexpr int kHttpAuthTries = 4;

class HttpSource : public ByteSource {
 public:
  // `videoSite`: the outside video site's media, fetched without Range headers.
  HttpSource(std::string url, bool videoSite);
  ~HttpSource() override;

  int open(const std::atomic<int>& abort) override;
  int read(std::uint8_t* buffer, int size, const std::atomic<int>& abort) override;
  std::int64_t seek(std::int64_t offset, int whence) override;

  // POST `data` whole, with its length, instead of GET. Before the open.
  void setPostData(std::string data);
  // Opens a POST whose body is written afterwards in chunks. Its reply is read at the first read,
  // once the body has ended (shutdownWrite, or that read ends it).
  int openForWriting(const std::atomic<int>& abort);
  // One chunk of the body; nothing for 0 bytes, which would end it. `size`, or a negative error.
  int write(const std::uint8_t* data, int size);
  // Ends the body with the final chunk (once).
  int shutdownWrite();

  // The location of the last redirect followed (empty when none): relative segment URLs of a
  // playlist resolve against it.
  const std::string& redirectLocation() const { return redirectLocation_; }
  int statusCode() const { return status_; }
  bool seekable() const { return seekable_ == Seekable::Yes; }
  std::int64_t fileSize() const { return fileSize_; }

 private:
  enum class Seekable { Unknown, Yes, No };
  struct Slot {
    std::unique_ptr<NetConnection> conn;
    std::vector<std::uint8_t> ring = std::vector<std::uint8_t>(kHttpRingBytes);
    std::array<std::uint8_t, kHttpLineBytes> line{};
    int linePos = 0, lineEnd = 0;
    std::int64_t offset = 0;      // stream offset of the next byte the connection delivers
    std::int64_t ringStart = -1;  // stream offset of the ring's oldest byte
    int ringFill = 0, ringHead = 0;
    bool chunked = false, chunkEnd = false;
    std::int64_t chunkLeft = 0;
    void reset();
  };

  int connectOnce();
  int connectWithRetries();
  int sendRequest(Slot& s, std::int64_t offset);
  int openTunnel(Slot& s, const HttpUrl& u, const ProxyRoute& proxy, std::int64_t deadlineUs);
  int readHeader(Slot& s, std::int64_t offset);
  int readPostReply();
  int readLine(Slot& s, std::string& out);
  int rawRead(Slot& s, std::uint8_t* buffer, int size);
  int readBody(Slot& s, std::uint8_t* buffer, int size);
  int readChunkSize(Slot& s);
  int copyFromRing(Slot& s, std::uint8_t* buffer, int size);
  void appendToRing(Slot& s, const std::uint8_t* data, int n);
  bool aborted() const { return abort_ && abort_->load(); }

  std::string url_;
  std::string location_;
  std::string redirectLocation_;
  bool videoSite_;
  const std::atomic<int>* abort_ = nullptr;
  Slot slots_[2];
  int active_ = 0;
  std::int64_t readPos_ = 0;
  std::int64_t fileSize_ = -1;
  Seekable seekable_ = Seekable::Unknown;
  bool willClose_ = false;
  bool akamai_ = false;
  int status_ = 0;
  // Authentication: the states of the last challenges, the credentials of the URL asked and of
  // the proxy, and what the last request carried.
  HttpAuthState auth_, proxyAuth_;
  HttpCredentials credentials_, proxyCredentials_;
  bool viaProxy_ = false, sentAuth_ = false, sentProxyAuth_ = false;
  // POST: a whole body, or one written in chunks whose reply is read after it.
  bool post_ = false, chunkedPost_ = false, replyPending_ = false, bodyEnded_ = false;
  std::string postData_;
};

// True when `text` holds a control character (CR, LF, NUL, ...), which a URL never does and which
// would end a request line or header early.
bool hasControlBytes(const std::string& text);

// Splits an http(s) URL; false when it is not one.
struct HttpUrl {
  bool tls = false;
  std::string host;
  int port = 80;
  bool explicitPort = false;
  std::string path;  // with the query; "/" when empty
};
bool splitHttpUrl(const std::string& url, HttpUrl* out);
// The proxy for a request to `host`: "http_proxy" when it begins with "http://" (port 80 unless
// it names one) and "no_proxy" does not name the host. False when the proxy URL cannot be used
// (unparsable, or control bytes in it or its credentials).
struct ProxyRoute {
  bool use = false;
  std::string host;
  int port = 80;
  HttpCredentials credentials;
};
bool proxyFor(const std::string& host, ProxyRoute* out);
// Whether a "no_proxy" list (names separated by commas or spaces; "*" for all; a leading "*." or
// "." optional) names `host` or a domain above it.
bool matchesNoProxy(const std::string& noProxy, const std::string& host);

// Resolves a (possibly relative) reference against an absolute http(s) base URL.
std::string resolveHttpUrl(const std::string& base, const std::string& ref);

}  // namespace ovd::proto
