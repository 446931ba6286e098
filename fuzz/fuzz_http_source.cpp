// The player kit's HTTP source on arbitrary replies: status line, headers, redirects, chunked and
// close-delimited bodies, the ring and seeks, and with bit 0x40 of the first byte the proxy road
// with credentials on both sides (401 and 407 challenges, Basic and Digest answers; with 0x04 too,
// https through the proxy's CONNECT tunnel). Every connection it makes is served the input (after
// its first byte, which picks read sizes, a seek and the video-site flag) through a socket pair,
// so nothing touches the network. No crash, no overflow, no read beyond what was asked, and no
// header on the wire that the client did not mean to send.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/proto/HttpAuth.h"
#include "player/proto/HttpSource.h"
#include "player/proto/NetConnection.h"
#include "player/proto/ProtoSettings.h"

namespace {

constexpr std::size_t kMaxReply = 64 * 1024;
constexpr int kMaxDials = 24;

std::string gReply;
std::vector<int> gServerEnds;
int gDials = 0;

std::unique_ptr<ovd::proto::NetConnection> dial(const std::string&, int, bool, const std::atomic<int>* abort,
                                                int* error) {
  *error = -5;
  if (++gDials > kMaxDials) return nullptr;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
  int size = 200000;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  std::size_t sent = 0;
  while (sent < gReply.size()) {
    ssize_t n = send(fds[0], gReply.data() + sent, gReply.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // The reply ends at an orderly close; the request still has somewhere to go.
  shutdown(fds[0], SHUT_WR);
  gServerEnds.push_back(fds[0]);
  *error = 0;
  return ovd::proto::NetConnection::adopt(fds[1], abort);
}

// The header block a connection was sent: only the client's own header names, each line ended by
// CRLF, so nothing of the reply (a challenge's realm or nonce, a location) became a header.
void checkRequest(int fd) {
  std::string got;
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  std::size_t end = got.find("\r\n\r\n");
  if (end == std::string::npos) return;
  std::string head = got.substr(0, end + 2);
  static const char* kNames[] = {"User-Agent: ", "Accept: ", "Range: ", "Connection: ", "Host: ",
                                 "Content-Length: ", "Transfer-Encoding: ", "Authorization: ",
                                 "Proxy-Authorization: "};
  std::size_t pos = head.find("\r\n") + 2;
  while (pos < head.size()) {
    std::size_t eol = head.find("\r\n", pos);
    std::string line = head.substr(pos, eol - pos);
    bool known = false;
    for (const char* name : kNames) known = known || line.rfind(name, 0) == 0;
    if (!known || line.find_first_of("\r\n") != std::string::npos) std::abort();
    pos = eol + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ovd::proto::setWaitFunction([](int) {});
  ovd::proto::NetConnection::setDialerForTesting(dial);
  ovd::proto::setClientNonceFunction([] { return std::string("0a4f113b"); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::uint8_t options = data[0];
  gReply.assign(reinterpret_cast<const char*>(data + 1), std::min(size - 1, kMaxReply));
  gDials = 0;
  bool proxied = (options & 0x40) != 0;
  if (proxied) {
    setenv("http_proxy", "http://pu:p%40p@proxy.example:3128", 1);
  } else {
    unsetenv("http_proxy");
  }
  const char* url = !proxied ? "http://media.example/a/v.mp4"
                    : (options & 0x04) ? "https://us:pw@media.example/a/v.mp4"
                                       : "http://us:pw@media.example/a/v.mp4";
  {
    std::atomic<int> abort{0};
    ovd::proto::HttpSource src(url, (options & 0x80) != 0);
    if (src.open(abort) == 0) {
      static const int kSizes[] = {1, 7, 512, 4096, 4097, 40000};
      int readSize = kSizes[options % 6];
      std::vector<std::uint8_t> buf(static_cast<std::size_t>(readSize));
      std::int64_t total = 0;
      for (int reads = 0; reads < 4096; ++reads) {
        int n = src.read(buf.data(), readSize, abort);
        if (n > readSize) std::abort();
        if (n <= 0) break;
        total += n;
      }
      if (total > static_cast<std::int64_t>(kMaxDials * kMaxReply)) std::abort();
      std::int64_t target = (options >> 3) & 0x7;
      target = target == 7 ? src.fileSize() - 10 : target * 100;
      if (src.seek(target, SEEK_SET) >= 0) {
        int n = src.read(buf.data(), readSize, abort);
        if (n > readSize) std::abort();
      }
      src.seek(0, 0x10000);  // AVSEEK_SIZE
    }
  }
  for (int fd : gServerEnds) {
    checkRequest(fd);
    close(fd);
  }
  gServerEnds.clear();
  return 0;
}
