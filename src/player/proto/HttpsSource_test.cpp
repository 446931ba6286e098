// HTTPS through the kit's client against a local TLS server whose certificate a test CA signed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <openssl/ssl.h>

#include "platform/net/host_map.h"
#include "player/proto/HttpSource.h"
#include "player/proto/ProtoSettings.h"
#include "tests/support/raw_tcp_server.h"

extern "C" {
#include <libavutil/error.h>
}

namespace ovd::proto {
namespace {

namespace fs = std::filesystem;

// A CA and a certificate for "media.example" signed by it, made by the openssl command.
struct TestPki {
  // Named after the process id, so two test processes running at once never share or delete each
  // other's keys.
  fs::path dir;
  // Set only when every openssl step succeeds; each test asserts it before touching the files.
  bool ok = false;
  TestPki() {
    dir = fs::temp_directory_path() / ("kl-pki-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string d = dir.string();
    // Makes a self-signed CA, then a server key and request, then has the CA sign it with a
    // subjectAltName of DNS:media.example, the name the client's host check matches. The && chain
    // stops at the first failing step, and all output is silenced.
    std::string cmd =
        "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj /CN=KitTestCA >/dev/null 2>&1 && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=media.example "
        ">/dev/null 2>&1 && printf 'subjectAltName=DNS:media.example\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf >/dev/null 2>&1";
    // Any failing step makes the shell exit nonzero, so ok stays false.
    ok = std::system(cmd.c_str()) == 0;
  }
  ~TestPki() { fs::remove_all(dir); }
};

// Serves one canned reply per connection over TLS until stopped.
class TlsServer {
 public:
  // Loads the CA-signed certificate and its key, so a client trusting ca.pem accepts this server
  // as media.example and no other name.
  TlsServer(const TestPki& pki, std::string reply) : reply_(std::move(reply)) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx_, (pki.dir / "server.pem").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx_, (pki.dir / "server.key").c_str(), SSL_FILETYPE_PEM);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The zeroed sin_port asks the kernel for a free port, which getsockname then reads back into
    // port_.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, because run() uses ctx_ and fd_, which must be ready first.
    thread_ = std::thread([this] { run(); });
  }
  ~TlsServer() {
    // run() checks stop_ between 20 ms polls, so the join returns within about one poll slice.
    stop_ = true;
    thread_.join();
    ::close(fd_);
    SSL_CTX_free(ctx_);
  }
  int port() const { return port_; }
  // Counts only completed handshakes; a client that rejects the certificate aborts before this
  // count moves.
  int handshakes() const { return handshakes_; }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // A 20 ms timeout keeps the loop from blocking forever in accept, so stop_ is seen.
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, c);
      // Fails when the client drops the handshake over its certificate check, and that connection
      // gets no reply.
      if (SSL_accept(ssl) == 1) {
        ++handshakes_;
        std::string req;
        char buf[1024];
        // Reads only up to the end of the headers; the request is never parsed and any body is
        // ignored.
        while (req.find("\r\n\r\n") == std::string::npos) {
          int n = SSL_read(ssl, buf, sizeof buf);
          if (n <= 0) break;
          req.append(buf, static_cast<std::size_t>(n));
        }
        // Every connection gets the same canned reply, whatever it asked for.
        SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size()));
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      ::close(c);
    }
  }
  std::string reply_;
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  // Atomic because the test thread reads it while run() increments it.
  std::atomic<int> handshakes_{0};
  std::thread thread_;
};

TEST(HttpsSource, VerifiesThePeerAndTheHostName) {
  TestPki pki;
  ASSERT_TRUE(pki.ok) << "openssl could not make the test certificates";
  // Content-Length 5 matches "hello", so a successful read returns exactly 5 bytes.
  TlsServer server(pki, "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 5\r\n\r\nhello");
  auto& hosts = pf::net::HostMap::shared();
  std::string target = "127.0.0.1:" + std::to_string(server.port());
  // Both names reach the same local server, so the only thing that differs between the cases is
  // the name checked against the certificate.
  hosts.map("media.example", 0, target);
  hosts.map("other.example", 0, target);
  setWaitFunction([](int) {});
  std::atomic<int> abort{0};
  struct Case {
    const char* name;
    const char* url;
    bool trustCa;
    int result;
  };
  // Trusted succeeds. Unknown CA fails chain verification. Wrong host name has a valid chain, but
  // the certificate names media.example. Both failures surface from open as AVERROR(EIO).
  for (const Case& c : {Case{"trusted", "https://media.example/v.mp4", true, 0},
                        Case{"unknown CA", "https://media.example/v.mp4", false, AVERROR(EIO)},
                        Case{"wrong host name", "https://other.example/v.mp4", true, AVERROR(EIO)}}) {
    // An empty path leaves only the default verify paths, which lack the test CA; changing this
    // setting rebuilds the client's TLS context.
    setExtraCaFile(c.trustCa ? (pki.dir / "ca.pem").string() : "");
    HttpSource src(c.url, false);
    ASSERT_EQ(src.open(abort), c.result) << c.name;
    if (c.result == 0) {
      std::uint8_t buf[16];
      // Asks for 16 bytes but gets 5, the body length the reply declared.
      ASSERT_EQ(src.read(buf, sizeof buf, abort), 5);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "hello");
    }
  }
  // Resets the global settings and host mappings, so later tests see the defaults.
  setExtraCaFile("");
  setWaitFunction(nullptr);
  hosts.unmap("media.example", 0);
  hosts.unmap("other.example", 0);
}

// https through the proxy: a CONNECT for the server's name and port, asked once more after a 407
// with the proxy's credentials, then TLS through the tunnel to the server the URL names (its
// certificate checked against that name). A second 407 is final, even one that calls its nonce
// stale.
TEST(HttpsSource, GoesThroughTheProxysTunnelWithOneRetryAfterA407) {
  TestPki pki;
  ASSERT_TRUE(pki.ok) << "openssl could not make the test certificates";
  TlsServer server(pki, "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 5\r\n\r\nhello");
  setExtraCaFile((pki.dir / "ca.pem").string());
  setWaitFunction([](int) {});
  // Pins any client-generated nonce, so the expected proxy requests can be spelled out exactly.
  setClientNonceFunction([] { return std::string("0a4f113b"); });
  using kltest::RawStep;
  std::string basic = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                      "Content-Length: 0\r\n\r\n";
  std::string stale = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Digest realm=\"p\", "
                      "nonce=\"n\", stale=true\r\nContent-Length: 0\r\n\r\n";
  // The https default port 443 appears in both the CONNECT target and Host; each expected request
  // adds its own final blank line.
  const std::string connect = "CONNECT media.example:443 HTTP/1.1\r\nHost: media.example:443\r\nConnection: close\r\n";
  // When admitted, the proxy answers the first CONNECT with a Basic 407, then reads the retry,
  // answers 200 and relays to the TLS server. Otherwise it sends a stale Digest 407 both times.
  for (bool admitted : {true, false}) {
    kltest::RawTcpServer proxy(
        {kltest::serve(admitted ? basic : stale),
         admitted ? kltest::RawScript{RawStep::read(), RawStep::send("HTTP/1.1 200 Connection established\r\n\r\n"),
                                      RawStep::relay(server.port())}
                  : kltest::serve(stale)});
    std::optional<std::string> saved;
    // Saves any existing http_proxy and restores it right after open, so the proxy URL with user
    // pu and password pp never leaks out of this test.
    if (const char* v = std::getenv("http_proxy")) saved = v;
    setenv("http_proxy", ("http://pu:pp@127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    std::atomic<int> abort{0};
    HttpSource src("https://media.example/v.mp4", false);
    int r = src.open(abort);
    if (saved) {
      setenv("http_proxy", saved->c_str(), 1);
    } else {
      unsetenv("http_proxy");
    }
    auto reqs = proxy.requests();
    // Exactly two CONNECTs in both branches: one retry after the first 407, and no further retry
    // after the second.
    ASSERT_EQ(reqs.size(), 2u) << "one retry, and a 407 is final";
    EXPECT_EQ(reqs[0], connect + "\r\n");
    if (admitted) {
      // base64("pu:pp")
      EXPECT_EQ(reqs[1], connect + "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n");
      ASSERT_EQ(r, 0);
      std::uint8_t buf[16];
      ASSERT_EQ(src.read(buf, sizeof buf, abort), 5);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "hello");
      // One handshake shows TLS ran end to end through the relayed tunnel, once.
      EXPECT_EQ(server.handshakes(), 1);
    } else {
      // MD5(MD5("pu:p:pp"):n:MD5("CONNECT:media.example:443")), worked out by hand.
      EXPECT_EQ(reqs[1], connect + "Proxy-Authorization: Digest username=\"pu\",realm=\"p\",nonce=\"n\","
                                   "uri=\"media.example:443\",response=\"38f9e30dbe94eed53d548803650cb13f\"\r\n\r\n");
      EXPECT_EQ(r, AVERROR(EIO));
      // The final 407 stays visible as the status code, even though open only reports EIO.
      EXPECT_EQ(src.statusCode(), 407);
    }
  }
  setClientNonceFunction(nullptr);
  setExtraCaFile("");
  setWaitFunction(nullptr);
}

}  // namespace
}  // namespace ovd::proto
