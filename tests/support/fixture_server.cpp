#include "tests/support/fixture_server.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/core/run_loop.h"

namespace kltest {
namespace {

// Bytes go through unsigned char so tolower stays defined for bytes above 127.
bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// A '+' becomes a space, and "%XX" is decoded only when two hex digits follow; anything else is
// kept as it is. For example, "a+b%41" gives "a bA", while "%4G" stays "%4G".
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Splits on '&' and then on the first '=' only, so "k=a=b" gives the value "a=b". Empty items, as
// in "a=1&&b", are skipped. An item with no '=' gets an empty value. Order and duplicates are
// kept.
Pairs parsePairs(std::string_view text) {
  Pairs out;
  while (!text.empty()) {
    auto amp = text.find('&');
    auto item = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (item.empty()) continue;
    auto eq = item.find('=');
    if (eq == std::string_view::npos) out.emplace_back(percentDecode(item), "");
    else out.emplace_back(percentDecode(item.substr(0, eq)), percentDecode(item.substr(eq + 1)));
  }
  return out;
}

// The first match wins. A missing name gives an empty string, the same as a present empty value.
std::string valueOf(const Pairs& pairs, std::string_view name, bool anyCase) {
  for (const auto& [k, v] : pairs)
    if (anyCase ? equalNoCase(k, name) : k == name) return v;
  return {};
}

// The server library adds the connection's addresses to the request's headers.
bool isPseudoHeader(std::string_view name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// hasHandler chooses handler over the fixed reply.
struct Route {
  bool hasHandler = false;
  Reply reply;
  FixtureServer::Handler handler;
};

}  // namespace

// Header names match in any case; query and form names must match exactly.
std::string RecordedRequest::header(std::string_view name) const { return valueOf(headers, name, true); }
std::string RecordedRequest::queryValue(std::string_view name) const { return valueOf(query, name, false); }
std::string RecordedRequest::formValue(std::string_view name) const { return valueOf(form, name, false); }
// Returns the first part with that name, as a pointer into parts that stays valid only while parts
// is unchanged.
const RecordedPart* RecordedRequest::part(std::string_view name) const {
  for (const auto& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

// The mutex guards routes, faults, requests, inFlight, maxInFlight and stopping. arrived is
// signalled for each new request. stopCv wakes delayed or paced replies when stopping is set.
struct FixtureServer::Impl {
  std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>();
  bool tls = false;
  std::thread thread;
  int port = 0;
  bool keepAlive = false;
  bool running = false;

  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::condition_variable stopCv;
  bool stopping = false;
  std::map<std::string, Route> routes;   // "METHOD path"
  std::map<std::string, Fault> faults;
  std::vector<RecordedRequest> requests;
  int inFlight = 0;
  int maxInFlight = 0;

  void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
  void answer(const Reply& reply, const Fault& fault, httplib::Response& res);
};

void FixtureServer::Impl::handle(const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader* reader) {
  RecordedRequest rec;
  rec.method = req.method;
  rec.path = req.path;
  rec.target = req.target;
  rec.remotePort = req.remote_port;
  // The query is parsed from the raw target after '?'.
  if (auto q = req.target.find('?'); q != std::string::npos) rec.query = parsePairs(std::string_view(req.target).substr(q + 1));
  for (const auto& [k, v] : req.headers)
    if (!isPseudoHeader(k)) rec.headers.emplace_back(k, v);
  // The header callback starts a new part and the data callback appends to the latest one.
  if (reader && req.is_multipart_form_data()) {
    (*reader)(
        [&](const httplib::MultipartFormData& part) {
          rec.parts.push_back({part.name, part.filename, part.content_type, {}});
          return true;
        },
        [&](const char* data, std::size_t size) {
          rec.parts.back().data.append(data, size);
          return true;
        });
  } else if (reader) {
    (*reader)([&](const char* data, std::size_t size) {
      rec.body.append(data, size);
      return true;
    });
  } else {
    // GET and OPTIONS come without a reader, so their body is already in the request.
    rec.body = req.body;
  }
  // The form is parsed only for a urlencoded Content-Type. A multipart request leaves rec.body
  // empty.
  if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
    rec.form = parsePairs(rec.body);

  Route route;
  Fault fault;
  bool found = false;
  {
    std::lock_guard lock(mutex);
    // The request is recorded before any delay, so a waiting test sees it while its reply is still
    // held back.
    requests.push_back(rec);
    // The exact method is tried before the wildcard. Route and fault are looked up separately, so
    // a "* path" route can combine with a "POST path" fault.
    const std::string keys[] = {req.method + " " + req.path, "* " + req.path};
    for (const auto& key : keys) {
      if (auto it = routes.find(key); it != routes.end()) {
        route = it->second;
        found = true;
        break;
      }
    }
    for (const auto& key : keys) {
      if (auto it = faults.find(key); it != faults.end()) {
        fault = it->second;
        break;
      }
    }
    // inFlight counts requests from being recorded until their reply is chosen. Time spent
    // streaming a trickled or paced body is not counted.
    maxInFlight = std::max(maxInFlight, ++inFlight);
  }
  arrived.notify_all();
  // A test's main loop may wait for what the server saw, which no post to it announces.
  pf::wakeMain();
  // The server library would compress text replies on its own when the client accepts gzip;
  // a reply is compressed only when a test asks for it. The request object is the library's
  // own non-const one, read again after this handler to choose the encoding.
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");

  // The mutex is released during the wait, and stop() ends the wait early.
  if (fault.delay > 0) {
    std::unique_lock lock(mutex);
    stopCv.wait_for(lock, std::chrono::duration<double>(fault.delay), [this] { return stopping; });
  }
  Reply reply;
  if (!found) reply = {404, "not found", "text/plain", {}};
  else if (route.hasHandler) reply = route.handler(rec);
  else reply = route.reply;
  {
    std::lock_guard lock(mutex);
    --inFlight;
  }
  answer(reply, fault, res);
}

// A redirect replaces the whole reply, even a 500. A gzip bomb then replaces the body, and plain
// gzip applies only when there is no bomb. After that, one delivery mode is chosen, in the order
// trickle, drop or truncate, chunked, compressed, plain.
void FixtureServer::Impl::answer(const Reply& given, const Fault& fault, httplib::Response& res) {
  Reply reply = given;
  if (fault.status500) reply.status = 500;
  if (!fault.redirectTo.empty()) {
    reply = {fault.redirectStatus, "moved", "text/plain", {{"Location", fault.redirectTo}}};
  }
  if (fault.gzipBomb > 0) {
    reply.body = FixtureServer::gzipBomb(fault.gzipBomb);
    res.set_header("Content-Encoding", "gzip");
  }
  res.status = reply.status;
  for (const auto& [k, v] : reply.headers) res.set_header(k, v);
  if (fault.gzip && fault.gzipBomb == 0) {
    reply.body = FixtureServer::gzip(reply.body);
    res.set_header("Content-Encoding", "gzip");
  }
  auto body = std::make_shared<std::string>(std::move(reply.body));
  // Sends one byte per call and waits pace seconds before each byte but the first. A 100-byte body
  // with trickle 4 takes 99 × 4 = 396 s. Stopping ends the stream early.
  if (fault.trickle > 0) {
    double pace = fault.trickle;
    res.set_content_provider(body->size(), reply.contentType,
                             [this, body, pace](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset > 0) {
                                 std::unique_lock lock(mutex);
                                 if (stopCv.wait_for(lock, std::chrono::duration<double>(pace), [this] { return stopping; }))
                                   return false;
                               }
                               sink.write(body->data() + offset, 1);
                               return true;
                             });
  } else if (fault.drop || fault.truncate) {
    bool half = fault.truncate;
    res.set_content_provider(body->size(), reply.contentType,
                             [body, half](std::size_t, std::size_t, httplib::DataSink& sink) {
                               if (half) sink.write(body->data(), body->size() / 2);
                               return false;  // closes the connection short of the promised length
                             });
  } else if (fault.chunked) {
    double pace = fault.pace;
    auto padWhile = fault.padWhile;
    auto padded = std::make_shared<std::size_t>(0);
    res.set_chunked_content_provider(reply.contentType, [this, body, pace, padWhile, padded](std::size_t written,
                                                                                             httplib::DataSink& sink) {
      if (padWhile && padWhile()) {
        if (written > 0) {
          std::unique_lock lock(mutex);
          if (stopCv.wait_for(lock, std::chrono::duration<double>(pace > 0 ? pace : 0.2), [this] { return stopping; }))
            return false;
        }
        // padWhile is asked again after the wait, since it may have turned false during it.
        if (padWhile()) {
          sink.write(" ", 1);
          ++*padded;
          return true;
        }
      }
      const std::size_t offset = written - *padded;
      if (offset >= body->size()) {
        // The stream ends once the whole body is out; an empty body ends at once.
        sink.done();
        return true;
      }
      if (pace > 0 && offset > 0) {
        std::unique_lock lock(mutex);
        if (stopCv.wait_for(lock, std::chrono::duration<double>(pace), [this] { return stopping; })) return false;
      }
      sink.write(body->data() + offset, std::min<std::size_t>(7, body->size() - offset));
      return true;
    });
  } else if (fault.gzip || fault.gzipBomb > 0) {
    // Through a provider, so the server does not compress it a second time.
    res.set_content_provider(body->size(), reply.contentType,
                             [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               // Writes exactly the range the library asks for.
                               sink.write(body->data() + offset, length);
                               return true;
                             });
  } else {
    // Since Accept-Encoding was removed, the library sends this as it is.
    res.set_content(*body, reply.contentType);
  }
}

FixtureServer::FixtureServer() : impl_(std::make_unique<Impl>()) {}
// Stopping in the destructor joins the listening thread before impl_ and its server go away.
FixtureServer::~FixtureServer() { stop(); }

void FixtureServer::keepAlive(bool on) { impl_->keepAlive = on; }

// Only before start: the plain server is swapped for a TLS one, and tls makes url() give https. A
// certificate or key that fails to load returns false.
bool FixtureServer::startTls(const std::string& certFile, const std::string& keyFile) {
  if (impl_->running) return false;
  impl_->server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  if (!impl_->server->is_valid()) return false;
  impl_->tls = true;
  return start();
}

// Once running, a second call does nothing and returns true. Otherwise it binds a free port on
// loopback, listens on its own thread, and waits up to 5 s for the listener to report running.
bool FixtureServer::start() {
  auto& s = *impl_->server;
  if (impl_->running) return true;
  // Sixteen pool threads serve requests, and a delayed reply holds one for its whole delay.
  s.new_task_queue = [] { return new httplib::ThreadPool(16); };
  s.set_tcp_nodelay(true);  // headers and body go out in separate writes
  if (impl_->keepAlive) {
    s.set_keep_alive_max_count(100);
    s.set_keep_alive_timeout(1);
  } else {
    // A count of 1 closes each connection after one request.
    s.set_keep_alive_max_count(1);
  }
  Impl* impl = impl_.get();
  auto plain = [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res, nullptr); };
  auto withBody = [impl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    impl->handle(req, res, &reader);
  };
  // Every path matches, so all routing happens in handle.
  const std::string all = "(.*)";
  s.Get(all, plain);
  s.Options(all, plain);
  // Handlers with a content reader let multipart bodies be read part by part.
  s.Post(all, httplib::Server::HandlerWithContentReader(withBody));
  s.Put(all, httplib::Server::HandlerWithContentReader(withBody));
  s.Patch(all, httplib::Server::HandlerWithContentReader(withBody));
  s.Delete(all, httplib::Server::HandlerWithContentReader(withBody));
  impl_->port = s.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) return false;
  // s is owned by impl_ and outlives the thread, since stop() joins it.
  impl_->thread = std::thread([&s] { s.listen_after_bind(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!s.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  impl_->running = s.is_running();
  return impl_->running;
}

void FixtureServer::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    // stopping is set under the mutex before the notify, so a waiter cannot check it and then miss
    // the wake-up.
    impl_->stopping = true;
  }
  impl_->stopCv.notify_all();
  if (impl_->thread.joinable()) {
    impl_->server->stop();
    impl_->thread.join();
  }
  impl_->running = false;
}

int FixtureServer::port() const { return impl_->port; }
std::string FixtureServer::address() const { return "127.0.0.1:" + std::to_string(impl_->port); }
std::string FixtureServer::url(std::string_view path) const {
  return (impl_->tls ? "https://" : "http://") + address() + std::string(path);
}

void FixtureServer::route(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(impl_->mutex);
  Route r;
  r.reply = std::move(reply);
  // A later route for the same key replaces the earlier one, whether it is fixed or a handler.
  impl_->routes[method + " " + path] = std::move(r);
}

void FixtureServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  Route r;
  r.hasHandler = true;
  r.handler = std::move(handler);
  impl_->routes[method + " " + path] = std::move(r);
}

void FixtureServer::fault(std::string method, std::string path, Fault fault) {
  std::lock_guard lock(impl_->mutex);
  // Each key holds one fault, and a later one replaces the earlier.
  impl_->faults[method + " " + path] = fault;
}

std::vector<RecordedRequest> FixtureServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy, so the caller can read it without holding the mutex.
  return impl_->requests;
}

std::size_t FixtureServer::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

bool FixtureServer::waitForRequests(std::size_t count, double seconds) const {
  std::unique_lock lock(impl_->mutex);
  // Counts every request since the last clearRequests. It returns false if the count is not
  // reached in time.
  return impl_->arrived.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return impl_->requests.size() >= count; });
}

void FixtureServer::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
  // The peak restarts at the requests still open, so they count toward the next peak.
  impl_->maxInFlight = impl_->inFlight;
}

int FixtureServer::maxInFlight() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->maxInFlight;
}

// A windowBits of 15 + 16 makes zlib write a gzip header and trailer. The buffer is sized from
// deflateBound plus spare room, so a single Z_FINISH call fits the whole stream.
std::string FixtureServer::gzip(std::string_view data) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Compresses count zero bytes and caches the result per count under a static mutex; each call
// returns a copy. The zeros go in 1 MiB at a time, so 1 << 30 takes 1024 rounds, the last with
// Z_FINISH. A count of 0 finishes at once with an empty gzip stream.
std::string FixtureServer::gzipBomb(std::size_t count) {
  // Made once per size: a large bomb takes a while to compress.
  static std::mutex cacheMutex;
  static std::map<std::size_t, std::string> cache;
  std::lock_guard lock(cacheMutex);
  if (auto it = cache.find(count); it != cache.end()) return it->second;
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  static const std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  std::size_t left = count;
  int flush = Z_NO_FLUSH;
  do {
    std::size_t piece = std::min(left, zeros.size());
    left -= piece;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(piece);
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  cache[count] = out;
  return out;
}

namespace {

// Writes big-endian: 0x01020304 becomes the bytes 01 02 03 04.
void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// Writes the length, the type and the data, then a CRC computed over the type and data together.
void pngChunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string typed = std::string(type, 4) + data;
  out += typed;
  put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}  // namespace

// The header claims width × height pixels, but only a little data follows.
std::string FixtureServer::pictureBomb(std::uint32_t width, std::uint32_t height) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  pngChunk(out, "IHDR", ihdr);
  // A few rows' worth of zero pixels: a decoder that trusts the header allocates it all.
  std::string rows(std::min<std::size_t>(static_cast<std::size_t>(width) * 4 + 1, 1 << 20) * 4, '\0');
  std::string idat;
  uLongf length = compressBound(static_cast<uLong>(rows.size()));
  idat.assign(length, '\0');
  compress2(reinterpret_cast<Bytef*>(idat.data()), &length, reinterpret_cast<const Bytef*>(rows.data()),
            static_cast<uLong>(rows.size()), 9);
  idat.resize(length);
  pngChunk(out, "IDAT", idat);
  pngChunk(out, "IEND", "");
  return out;
}

std::string FixtureServer::jpegBomb(std::uint16_t width, std::uint16_t height) {
  // Baseline greyscale JPEG with flat tables: SOI, DQT, SOF0, DHT (DC and AC), SOS, then a few
  // bytes of scan data and no end marker.
  std::string out = "\xff\xd8";
  out += std::string("\xff\xdb\x00\x43\x00", 5) + std::string(64, '\x01');
  out += std::string("\xff\xc0\x00\x0b\x08", 5);
  // Height and width are written big-endian, so 65000 gives the bytes 0xFD 0xE8.
  out.push_back(static_cast<char>(height >> 8));
  out.push_back(static_cast<char>(height & 0xff));
  out.push_back(static_cast<char>(width >> 8));
  out.push_back(static_cast<char>(width & 0xff));
  out += std::string("\x01\x01\x11\x00", 4);
  // DC table 0: one code of length 1 for category 0.
  out += std::string("\xff\xc4\x00\x14\x00", 5) + std::string("\x01", 1) + std::string(15, '\0') + std::string("\x00", 1);
  // AC table 0: one code of length 1 for end-of-block.
  out += std::string("\xff\xc4\x00\x14\x10", 5) + std::string("\x01", 1) + std::string(15, '\0') + std::string("\x00", 1);
  out += std::string("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10);
  out += std::string(16, '\0');  // each 0 bit is a flat block: a few rows, then the data ends
  return out;
}

// Joins count copies of element with commas, reserving the full length up front. A count of 0
// gives "[]".
std::string FixtureServer::jsonArray(std::size_t count, std::string_view element) {
  std::string out;
  out.reserve(count * (element.size() + 1) + 2);
  out += '[';
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    out += element;
  }
  out += ']';
  return out;
}

}  // namespace kltest
