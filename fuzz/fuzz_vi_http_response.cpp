// Any bytes as an HTTP response, fed in fuzzer-chosen pieces after a plain, chunked or
// gzip-flagged header: the parser never reads outside the pieces, never hands out more body than
// it received, and once complete stays complete.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vi/com/http/VHttpResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 100000) return 0;
  static const char* const kHeads[] = {
      "",  // the input carries its own header block
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 64\r\n\r\n",
      "HTTP/1.1 200 OK\r\n\r\n",
  };
  std::string text = kHeads[data[0] % 4];
  unsigned seed = data[1];
  text.append(reinterpret_cast<const char*>(data + 2), size - 2);
  _tolvan_vi::CVHttpResponse r;
  std::size_t pos = 0;
  bool wasComplete = false;
  long long taken = 0;
  while (pos < text.size()) {
    seed = seed * 1103515245u + 12345u;
    std::size_t piece = 1 + (seed >> 8) % 64;
    if (piece > text.size() - pos) piece = text.size() - pos;
    std::vector<char> exact(text.begin() + static_cast<long>(pos), text.begin() + static_cast<long>(pos + piece));
    int e = r.Feed(exact.data(), static_cast<int>(exact.size()));
    pos += piece;
    char body[97];
    for (int n; (n = r.ReadBody(body, sizeof body)) > 0;) taken += n;
    if (wasComplete && !r.IsComplete()) std::abort();
    wasComplete = r.IsComplete();
    if (taken > r.GetBodyReceived() || r.GetBodyReceived() > static_cast<long long>(text.size())) std::abort();
    if (e) break;
  }
  if (r.IsCloseDelimited()) {
    r.PeerClosed();
    if (!r.IsComplete()) std::abort();
  }
  return 0;
}
