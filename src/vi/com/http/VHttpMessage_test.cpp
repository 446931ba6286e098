/*
 * Tests for the HTTP message classes alone, with no socket: requests are built, cloned and read
 * back in small pieces to check the exact bytes on the wire, and responses are fed in pieces to
 * check parsing, framing errors and the body drained afterwards. Bytes and Parse are the two
 * drivers; N turns a CVString into a std::string for comparison.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "vi/com/http/VHttpRequest.h"
#include "vi/com/http/VHttpResponse.h"
#include "vi/vos/vbase/VString.h"

using namespace _tolvan_vi;

namespace {

// Each UTF-16 unit is cut to one char, so only ASCII text compares correctly.
std::string N(const CVString& s) {
  std::string out;
  for (int i = 0; i < s.GetLength(); ++i) out += static_cast<char>(s.GetAt(i));
  return out;
}

// Reads from an advancing offset until ReadData returns 0 or less; the odd piece sizes the tests
// pass (5, 7, 13) make reads straddle the header/body edge, and the size check proves GetLength
// counts every byte read.
std::string Bytes(CVHttpRequestBase& r, int piece = 7) {
  std::string out;
  int total = r.GetLength();
  std::vector<char> buf(static_cast<size_t>(piece));
  for (int off = 0;;) {
    int n = r.ReadData(buf.data(), off, piece);
    if (n <= 0) break;
    out.append(buf.data(), static_cast<size_t>(n));
    off += n;
  }
  EXPECT_EQ(static_cast<int>(out.size()), total);
  return out;
}

TEST(HttpUrl, Parsing) {
  struct Case {
    const char16_t* url;
    const char* host;
    int port;
    const char* path;
    const char* scheme;
  } cases[] = {
      {u"http://h/a?b=1", "h", 80, "/a?b=1", "http"},
      {u"http://h:8080", "h", 8080, "/", "http"},
      {u"h/p", "h", 80, "/p", "HTTP"},
      {u"h:8080", "8080", 80, "/", "h"},
      {u"https://secure.example/x", "secure.example", 80, "/x", "https"},
  };
  // The cases show the rules: a missing scheme gives "HTTP" and port 80; with no "//", "h:8080"
  // splits at the colon into scheme "h" and host "8080"; an "https" URL still parses, with port
  // 80.
  for (const auto& c : cases) {
    CVString scheme, host, path;
    int port = 0;
    EXPECT_EQ(CVHttpRequestBase::ParseUrl(CVString(c.url), scheme, host, port, path), 1);
    EXPECT_EQ(N(host), c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(N(path), c.path);
    EXPECT_EQ(N(scheme), c.scheme);
  }
  CVString scheme, host, path;
  int port = 0;
  // A port above 65535 makes ParseUrl return 0.
  EXPECT_EQ(CVHttpRequestBase::ParseUrl(CVString(u"http://h:99999/"), scheme, host, port, path), 0);
}

TEST(HttpRequest, GetHeaderOrderOnTheWire) {
  CVHttpGet get;
  get.SetUrl(CVString(u"http://h:8080/a?b=1"));
  // The bytes are always read from a Clone, never from the object that was built.
  std::unique_ptr<CVHttpRequestBase> wire(get.Clone());
  EXPECT_EQ(Bytes(*wire),
            "GET /a?b=1 HTTP/1.1\r\nCache-Control: no-cache\r\nHost: h:8080\r\nAccept: */*\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows CE)\r\n\r\n");
  CVHttpGet withCookie;
  withCookie.SetUrl(CVString(u"http://h/"));
  withCookie.SetHeader(CVString(u"Cookie"), CVString(u"a=b"));
  std::unique_ptr<CVHttpRequestBase> wire2(withCookie.Clone());
  std::string bytes = Bytes(*wire2);
  // A caller's header sorts in among the fixed ones, here between Cache-Control and Host, so only
  // the text before "Accept" is compared.
  EXPECT_EQ(bytes.substr(0, bytes.find("Accept")), "GET / HTTP/1.1\r\nCache-Control: no-cache\r\nCookie: a=b\r\nHost: h\r\n");
}

TEST(HttpRequest, UrlencodedPost) {
  CVHttpPost post;
  post.SetUrl(CVString(u"http://h/p"));
  post.AddFormField(CVString(u"a"), CVString(u"1"));
  post.AddFormField(CVString(u"b"), CVString(u"x y"));
  std::unique_ptr<CVHttpRequestBase> wire(post.Clone());
  // Content-Length 11 is "a=1" (3) plus "&" (1) plus "b=x%20y" (7); the space goes out as %20.
  std::string bytes = Bytes(*wire, 5);
  EXPECT_EQ(bytes,
            "POST /p HTTP/1.1\r\nCache-Control: no-cache\r\nHost: h\r\nAccept: */*\r\nContent-Length: 11\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows CE)\r\n\r\na=1&b=x%20y");
}

TEST(HttpRequest, MultipartLengthCountsEveryByteSent) {
  CVHttpPost post;
  post.SetUrl(CVString(u"http://h/up"));
  post.AddFormField(CVString(u"f"), CVString(u"v"));
  std::string data("\x00\x01zz\xff", 5);
  post.AddData(CVString(u"pic"), data.data(), static_cast<int>(data.size()));
  // The request still sends the old bytes below, so AddData kept its own copy.
  data.assign("gone!");  // the request keeps its own copy
  std::unique_ptr<CVHttpRequestBase> wire(post.Clone());
  std::string bytes = Bytes(*wire, 13);
  size_t bodyAt = bytes.find("\r\n\r\n") + 4;
  std::string body = bytes.substr(bodyAt);
  CVString length;
  wire->GetHeader(CVString(u"Content-Length"), length);
  // The length header must match the body actually sent, boundaries and the closing "--" included.
  EXPECT_EQ(N(length), std::to_string(body.size()));
  std::string b = CVHttpPost::kBoundary;
  EXPECT_EQ(body, "--" + b + "\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nv" + "\r\n--" + b +
                      "\r\nContent-Disposition: form-data; name=\"pic\"\r\n\r\n" + std::string("\x00\x01zz\xff", 5) +
                      "\r\n--" + b + "--");
  EXPECT_NE(bytes.find("Content-Type: multipart/form-data; boundary=" + b + "\r\n"), std::string::npos);
}

TEST(HttpRequest, FilePartsStreamFromTheFile) {
  char dir[] = "/tmp/vi-http-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/photo.jpg";
  std::string content(12000, 'j');
  content[0] = 'A';
  content.back() = 'Z';
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  CVHttpPost post;
  post.SetUrl(CVString(u"http://h/up"));
  // A file that cannot be opened is refused with 0; an existing one gives 1.
  EXPECT_EQ(post.AddFile(CVString(u"pic"), CVString((std::string(dir) + "/missing.jpg").c_str()), CVString(u"image/jpeg")), 0);
  ASSERT_EQ(post.AddFile(CVString(u"pic"), CVString(path.c_str()), CVString(u"image/jpeg")), 1);
  std::unique_ptr<CVHttpRequestBase> wire(post.Clone());
  // 12000 bytes in 5120-byte pieces need several reads of the file; the 'A' first and 'Z' last
  // catch a byte lost or repeated at a piece edge.
  std::string bytes = Bytes(*wire, 5120);
  std::string body = bytes.substr(bytes.find("\r\n\r\n") + 4);
  std::string b = CVHttpPost::kBoundary;
  EXPECT_EQ(body, "--" + b + "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"photo.jpg\"\r\n"
                  "Content-Type: image/jpeg\r\n\r\n" + content + "\r\n--" + b + "--");
  // Removing the file before another read shows the part is read from the file when sent, not held
  // in memory.
  std::remove(path.c_str());
  char buf[64];
  EXPECT_EQ(wire->ReadData(buf, static_cast<int>(bytes.size()) - 100, 64), -1);  // the file is gone
  rmdir(dir);
}

// Feeds `text` cut at every position into two pieces and whole; every way must agree.
struct Parsed {
  int error = 0;
  bool complete = false;
  int status = 0;
  std::string body;
};

// Feeds the pieces in order and stops at the first nonzero Feed result, keeping it; then records
// completeness and status and drains the body through ReadBody in 256-byte reads.
Parsed Parse(const std::vector<std::string>& pieces) {
  CVHttpResponse r;
  Parsed p;
  for (const auto& piece : pieces) {
    int e = r.Feed(piece.data(), static_cast<int>(piece.size()));
    if (e) {
      p.error = e;
      break;
    }
  }
  p.complete = r.IsComplete();
  p.status = r.GetStatusCode();
  char buf[256];
  for (int n; (n = r.ReadBody(buf, sizeof buf)) > 0;) p.body.append(buf, static_cast<size_t>(n));
  return p;
}

TEST(HttpResponse, SplitAnywhereParsesTheSame) {
  const std::string responses[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n",
      "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\nA\r\n0123456789\r\na\r\nabcdefghij\r\n0\r\nX-T: 1\r\n\r\n",
  };
  for (const auto& text : responses) {
    Parsed whole = Parse({text});
    ASSERT_TRUE(whole.complete) << text;
    EXPECT_EQ(whole.error, 0);
    // Each cut from 1 to size-1 gives two non-empty pieces; after this, one byte per piece is
    // tried too.
    for (size_t cut = 1; cut < text.size(); ++cut) {
      Parsed split = Parse({text.substr(0, cut), text.substr(cut)});
      EXPECT_TRUE(split.complete) << cut;
      EXPECT_EQ(split.body, whole.body) << cut;
    }
    std::vector<std::string> bytes;
    for (char c : text) bytes.emplace_back(1, c);
    EXPECT_EQ(Parse(bytes).body, whole.body);
  }
  // Chunk sizes are hex in either case ("A" and "a" are both 10), a ";ext=1" extension is skipped
  // and a trailer after the 0 chunk is accepted.
  EXPECT_EQ(Parse({responses[1]}).body, "hello world");
  EXPECT_EQ(Parse({responses[2]}).body, "0123456789abcdefghij");
}

TEST(HttpResponse, FramingTable) {
  struct Case {
    const char* what;
    std::string text;
    int error;
    bool complete;
  } cases[] = {
      {"17 hex digits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n00000000000000001\r\nx", -5, false},
      {"chunk beyond int", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\nx", -5, false},
      {"no chunk digits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", -5, false},
      {"chunk not followed by CRLF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab", -5, false},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", -5, false},
      {"garbage length", "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n", -5, false},
      {"length beyond int", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", -5, false},
      {"huge header", "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a'), -5, false},
      {"close-delimited body waits for the close", "HTTP/1.1 200 OK\r\n\r\nabc", 0, false},
      {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", 0, true},
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0, false},
      {"length with trailing blanks", "HTTP/1.1 200 OK\r\nContent-Length: 3 \t \r\n\r\nabc", 0, true},
  };
  // Broken framing gives -5: 17 hex digits fail though the value is 1, and 80000000 hex is 2^31,
  // past int. A body with no length stays incomplete until the close; 204 is complete with no
  // body.
  for (const auto& c : cases) {
    Parsed p = Parse({c.text});
    EXPECT_EQ(p.error, c.error) << c.what;
    EXPECT_EQ(p.complete, c.complete) << c.what;
  }
  CVHttpResponse r;
  // A zero-length feed is its own error, -6, not -5.
  EXPECT_EQ(r.Feed("x", 0), -6);
}

TEST(HttpResponse, HeadersAndRanges) {
  CVHttpResponse r;
  // "x-gzip" counts as gzip, and a line with no colon or with an empty name does not stop the
  // parse.
  std::string text = "HTTP/1.1 206 Partial\r\nCONTENT-LENGTH:   3\r\nContent-Range: bytes 0-99/1000\r\n"
                     "Content-Encoding: x-gzip\r\nNoColon\r\n: empty\r\n\r\nabcdef";
  ASSERT_EQ(r.Feed(text.data(), static_cast<int>(text.size())), 0);
  EXPECT_EQ(r.GetStatusCode(), 206);
  EXPECT_EQ(r.GetContentLength(), 3);  // blanks after the colon are skipped
  EXPECT_EQ(r.GetRangeBegin(), 0);
  EXPECT_EQ(r.GetRangeEnd(), 99);
  EXPECT_EQ(r.GetRangeTotal(), 1000);
  EXPECT_TRUE(r.IsGzip());
  EXPECT_TRUE(r.IsComplete());
  EXPECT_EQ(r.GetBodyReceived(), 3);  // bytes past the length are not body
  CVString name(u"Content-Range"), value;
  EXPECT_EQ(r.GetHeader(name, value), 1);
  EXPECT_EQ(N(value), "bytes 0-99/1000");
  // Reset goes back to before the header; -1 is the content length while none is known.
  r.Reset();
  EXPECT_FALSE(r.HeaderComplete());
  EXPECT_EQ(r.GetContentLength(), -1);
}

}  // namespace
