// Any bytes as the server's whole answer to a passport request, over a real loopback connection:
// the library's socket worker, connection, client and collector take it in fuzzer-chosen pieces,
// ended by a clean close or a reset. Whatever comes, the request ends in exactly one result of a
// known kind, a success carries at most the body limit, and nothing hangs.
//
// Input: byte 0 picks the ending (bit 0: reset instead of close) and a header to put in front
// (bits 1-2: none, chunked, gzip, plain without length); byte 1 seeds the piece sizes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "vi/com/http/VAsyncHttp.h"
#include "vi/vos/vsi/VInit.h"

using namespace _tolvan_vi;

namespace {

struct Results : IVAsyncHttpCallback {
  std::mutex mutex;
  std::condition_variable cv;
  int count = 0;
  unsigned code = 0;
  int length = 0;
  void OnResult(unsigned result, int, void*, const unsigned char*, int bodyLength) override {
    std::lock_guard<std::mutex> l(mutex);
    ++count;
    code = result;
    length = bodyLength;
    cv.notify_all();
  }
  void OnProgress(int percent, void*) override {
    if (percent < 0 || percent > 100) std::abort();
  }
};

int g_listener = -1;
int g_port = 0;
CVAsyncHttp* g_http = nullptr;
Results* g_results = nullptr;

// Serves one connection: reads the request, sends the answer in pieces, ends it.
void Serve(int fd, const std::string& answer, unsigned seed, bool reset) {
  char request[4096];
  std::string got;
  while (got.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    ssize_t n = ::recv(fd, request, sizeof request, 0);
    if (n <= 0) break;
    got.append(request, static_cast<size_t>(n));
  }
  for (size_t pos = 0; pos < answer.size();) {
    seed = seed * 1103515245u + 12345u;
    size_t piece = 1 + (seed >> 8) % 512;
    if (piece > answer.size() - pos) piece = answer.size() - pos;
    if (::send(fd, answer.data() + pos, piece, MSG_NOSIGNAL) < 0) break;
    pos += piece;
  }
  if (reset) {
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (VInit() != 1) std::abort();
  g_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(g_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(g_listener, 16) != 0) std::abort();
  socklen_t len = sizeof a;
  getsockname(g_listener, reinterpret_cast<sockaddr*>(&a), &len);
  g_port = ntohs(a.sin_port);
  g_results = new Results;
  g_http = new CVAsyncHttp;
  g_http->AddRef();
  if (g_http->Init() != V_OK) std::abort();
  g_http->SetCallback(g_results);
  g_http->SetTimeout(2000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 200000) return 0;
  static const char* const kHeads[] = {
      "",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n",
      "HTTP/1.1 200 OK\r\n\r\n",
  };
  bool reset = data[0] & 1;
  std::string answer = kHeads[(data[0] >> 1) & 3];
  answer.append(reinterpret_cast<const char*>(data + 2), size - 2);
  {
    std::lock_guard<std::mutex> l(g_results->mutex);
    g_results->count = 0;
  }
  static int context;
  std::string url = "http://127.0.0.1:" + std::to_string(g_port) + "/road";
  g_http->RequestGet(CVString(url.c_str()), &context);
  // Every attempt of the request (a failure before any body is tried three times) gets the answer.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    {
      std::unique_lock<std::mutex> l(g_results->mutex);
      if (g_results->cv.wait_for(l, std::chrono::milliseconds(2), [] { return g_results->count > 0; })) break;
    }
    if (std::chrono::steady_clock::now() > end) std::abort();  // no result: the request hangs
    pollfd p{g_listener, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      int fd = ::accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) Serve(fd, answer, data[1], reset);
    }
  }
  std::unique_lock<std::mutex> l(g_results->mutex);
  if (g_results->count != 1) std::abort();
  if (g_results->code != V_OK && g_results->code != V_E_FAIL && g_results->code != V_E_OUTOFMEMORY) std::abort();
  if (g_results->length < 0 || g_results->length > CVAsyncHttp::kMaxBody) std::abort();
  return 0;
}
