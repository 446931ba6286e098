/*
 * Runs every HTTP request of a client on one network thread that drives a libcurl multi handle.
 * Any thread posts Submit, Cancel, Deliver or Job commands through Impl::post; the thread takes
 * them in batches, in the order posted, then advances the transfers, finishes the completed ones
 * and expires the idle ones, then sleeps in curl_multi_poll until a wakeup or the next deadline.
 * Each running request lives in a Transfer whose callbacks gather the reply, cap its body, refuse
 * cross-host redirects that carry a body and, under the host map's local-only switch, stop lookups
 * and sockets that would leave the machine. HttpClient starts requests on the core; its cookie
 * calls run as jobs on the shared cookie handle, in order with the requests.
 */
#include "platform/net/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/net/client_core.h"
#include "platform/net/host_map.h"
#include "platform/net/request.h"
#include "platform/net/request_queue.h"

namespace pf::net {
namespace {

using Clock = std::chrono::steady_clock;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Folds libcurl's result codes into the platform's error kinds; any code not listed counts as a
// failed connection.
pf::Error errorFor(CURLcode code, const char* detail) {
  int ours;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: ours = kTimedOut; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: ours = kHostNotFound; break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: ours = kBadUrl; break;
    case CURLE_TOO_MANY_REDIRECTS: ours = kTooManyRedirects; break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE: ours = kTlsFailed; break;
    case CURLE_READ_ERROR: ours = kFileUnreadable; break;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: ours = kBadReply; break;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT: ours = kInternal; break;
    default: ours = kConnectionFailed; break;
  }
  // The message is libcurl's text for the code plus the error buffer's detail when there is one,
  // such as "Timeout was reached: " followed by what libcurl wrote.
  std::string message = curl_easy_strerror(code);
  if (detail && *detail) message += std::string(": ") + detail;
  return {ours, message, 0};
}

// One running request: its libcurl handle and everything the handle points into.
struct Transfer {
  std::shared_ptr<Request> request;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* connectTo = nullptr;
  curl_mime* mime = nullptr;
  std::string postData;
  Response response;
  // Inactivity is measured from this moment; body, header and progress callbacks push it forward,
  // and checkTimeouts fails the request once it is `timeout` old.
  Clock::time_point lastActivity = Clock::now();
  Clock::duration timeout{};
  // Starting at -1, the first progress report always differs and counts as activity.
  curl_off_t lastDown = -1, lastUp = -1;
  bool localOnly = false;
  std::string refusedHost;  // a host the local-only switch kept from being looked up
  // Replaced by the request's own limit in startTransfer.
  std::size_t maxBody = kDefaultMaxBodyBytes;
  bool tooLarge = false;      // the body passed maxBody; the transfer was stopped there
  bool sendsBody = false;     // a form or body goes out: redirects must stay on its host
  int replyStatus = 0;        // of the reply whose headers are arriving
  std::string refusedRedirect;  // a redirect to another host that the body must not follow
  char errorText[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (mime) curl_mime_free(mime);
    if (headers) curl_slist_free_all(headers);
    if (connectTo) curl_slist_free_all(connectTo);
  }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  auto& body = t->response.body;
  // The room left is maxBody minus what is held, clamped at zero. With maxBody 1000 and 900 bytes
  // held, a 200-byte piece exceeds the 100 left and is refused.
  if (size * count > t->maxBody - std::min(t->maxBody, body.size())) {
    t->tooLarge = true;
    return 0;  // stops the transfer: libcurl hands decoded bytes in small pieces, so little is held
  }
  // Only accepted bytes count as activity.
  body.insert(body.end(), reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + size * count);
  t->lastActivity = Clock::now();
  return size * count;
}

std::string hostOf(const std::string& url, int& port);

bool sameHostName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && startsWithNoCase(a, b);
}

// Whether a Location, read against the URL that answered, points at another host. The form or
// body (a token, say) was meant for this host only; libcurl would carry it on a 307 or 308.
bool leavesHost(Transfer* t, std::string_view location) {
  char* current = nullptr;
  curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &current);
  int port = 0;
  // Only host names are compared; the port that hostOf fills is not used.
  std::string here = hostOf(current ? current : "", port);
  CURLU* u = curl_url();
  std::string target;
  bool ok = curl_url_set(u, CURLUPART_URL, current ? current : "", 0) == CURLUE_OK &&
            curl_url_set(u, CURLUPART_URL, std::string(location).c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
  char* full = nullptr;
  if (ok && curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK && full) target = full;
  curl_free(full);
  curl_url_cleanup(u);
  std::string there = hostOf(target, port);
  // A Location that cannot be resolved, or a side with no host, counts as leaving, so the body is
  // never carried on unchecked.
  if (!ok || here.empty() || there.empty() || !sameHostName(here, there)) {
    t->refusedRedirect = target.empty() ? std::string(location) : target;
    return true;
  }
  return false;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  auto& response = t->response;
  // Each reply's status line clears the previous reply's headers and body, so after redirects the
  // response holds the last reply alone.
  if (line.rfind("HTTP/", 0) == 0) {
    // A new reply (after a redirect or a 100 Continue): only the last one's headers count.
    response.headers.clear();
    response.body.clear();
    auto space = line.find(' ');
    // The three characters after the first space are the status: "HTTP/1.1 301 Moved" gives 301; a
    // line with no space gives 0.
    t->replyStatus = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    auto name = line.substr(0, colon);
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    // Only a request that sends a form or body, on a 3xx reply, is checked; a plain GET follows
    // redirects as libcurl does.
    if (t->sendsBody && t->replyStatus >= 300 && t->replyStatus < 400 && name.size() == 8 &&
        startsWithNoCase(name, "Location") && leavesHost(t, value)) {
      return 0;  // stops the transfer before libcurl follows the redirect
    }
    // A line with no colon, such as the blank line that ends the headers, is not stored but still
    // counts as activity.
    response.headers.emplace_back(std::string(name), std::string(value));
  }
  t->lastActivity = Clock::now();
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<Transfer*>(user);
  // Progress calls come even when nothing moves, so only a change in the byte counts counts as
  // activity.
  if (down != t->lastDown || up != t->lastUp) {
    t->lastDown = down;
    t->lastUp = up;
    t->lastActivity = Clock::now();
  }
  return 0;
}

bool isLoopbackAddress(const sockaddr* addr) {
  if (addr->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (addr->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
  }
  // A Unix socket never leaves the machine.
  return addr->sa_family == AF_UNIX;
}

curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  // Returning CURL_SOCKET_BAD makes libcurl's connect fail, so under the local-only switch no
  // socket to an outside address is ever opened.
  if (t->localOnly && !isLoopbackAddress(&address->addr)) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype, address->protocol);
}

// Before every name lookup, also those of redirects: under the local-only switch only mapped
// hosts and loopback literals may be looked up, so nothing leaves the machine, not even DNS.
int onResolverStart(void*, void*, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Without the local-only switch every lookup goes ahead.
  if (!t->localOnly) return 0;
  char* url = nullptr;
  curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &url);
  int port = 0;
  std::string host = hostOf(url ? url : "", port);
  // The host is read from the effective URL, which is the redirect target during a redirect; a
  // loopback literal or a mapped host may be looked up.
  if (host.empty() || HostMap::isLoopbackHost(host) || HostMap::shared().resolve(host, port)) return 0;
  t->refusedHost = host;
  // A nonzero return aborts the lookup; refusedHost lets finish report it as an unmapped host
  // rather than a generic failure.
  return 1;
}

std::string hostOf(const std::string& url, int& port) {
  port = 0;
  CURLU* u = curl_url();
  std::string host;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* h = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) host = h;
    curl_free(h);
    char* p = nullptr;
    if (curl_url_get(u, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK && p) port = std::atoi(p);
    curl_free(p);
  }
  curl_url_cleanup(u);
  return host;
}

}  // namespace

struct ClientCore::Impl {
  enum class Kind { Submit, Cancel, Deliver, Job };
  struct Command {
    Kind kind;
    std::shared_ptr<Request> request;
    ClientCore::Job job;
  };

  // Guards commands, stopping, multi and caFile, which other threads touch.
  mutable std::mutex mutex;
  std::deque<Command> commands;
  bool stopping = false;
  // Set once the network thread has cleaned up; read without the lock by stopped().
  std::atomic<bool> stopped{false};
  CURLM* multi = nullptr;  // guarded by `mutex` for wakeups from other threads
  std::thread thread;
  std::atomic<std::thread::id> threadId{};
  std::string caFile;

  // Network thread only.
  CURLSH* share = nullptr;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;

  // Refused once shutdown has begun or the multi handle is gone; the wakeup makes a poll in
  // progress return so the command runs without waiting for a deadline.
  bool post(Kind kind, std::shared_ptr<Request> request, ClientCore::Job job = {}) {
    std::lock_guard lock(mutex);
    // multi is nulled under this lock during cleanup, so a wakeup never reaches a freed handle.
    if (stopping || !multi) return false;
    commands.push_back({kind, std::move(request), std::move(job)});
    curl_multi_wakeup(multi);
    return true;
  }

  void run(std::shared_ptr<ClientCore> keepAlive);
  void handle(Command& command);
  void startTransfer(const std::shared_ptr<Request>& request);
  void finish(CURL* easy, CURLcode code);
  void fail(const std::shared_ptr<Request>& request, pf::Error error);
  void checkTimeouts();
  void stopAll();
};

std::shared_ptr<ClientCore> ClientCore::create() {
  static std::once_flag curlInit;
  // libcurl's global setup is not thread-safe, so it runs exactly once, before the first core
  // makes its handles.
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto core = std::shared_ptr<ClientCore>(new ClientCore());
  core->impl->multi = curl_multi_init();
  core->impl->share = curl_share_init();
  curl_share_setopt(core->impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  // The thread keeps the core alive until it has cleaned up, even when shut down from itself.
  core->impl->thread = std::thread([impl = core->impl.get(), core] { impl->run(core); });
  // Also stored here, as well as at the start of run, so isNetworkThread is right whichever of the
  // two threads gets there first.
  core->impl->threadId = core->impl->thread.get_id();
  return core;
}

ClientCore::ClientCore() : impl(std::make_unique<Impl>()) {}
ClientCore::~ClientCore() {
  if (impl->thread.joinable()) impl->thread.detach();  // only when the last owner is the thread
}

bool ClientCore::submit(std::shared_ptr<Request> request) { return impl->post(Impl::Kind::Submit, std::move(request)); }
bool ClientCore::cancel(std::shared_ptr<Request> request) { return impl->post(Impl::Kind::Cancel, std::move(request)); }
bool ClientCore::deliver(std::shared_ptr<Request> request) { return impl->post(Impl::Kind::Deliver, std::move(request)); }
bool ClientCore::runJob(Job job) { return impl->post(Impl::Kind::Job, nullptr, std::move(job)); }

void ClientCore::setCaFile(std::string path) {
  std::lock_guard lock(impl->mutex);
  impl->caFile = std::move(path);
}

bool ClientCore::stopped() const { return impl->stopped.load(); }

bool ClientCore::isNetworkThread() const { return std::this_thread::get_id() == impl->threadId; }

void ClientCore::shutdown() {
  {
    std::lock_guard lock(impl->mutex);
    if (impl->stopping) return;
    impl->stopping = true;
    if (impl->multi) curl_multi_wakeup(impl->multi);
  }
  // The network thread cannot join itself; it leaves its loop at the next check of `stopping`.
  if (isNetworkThread()) return;  // the loop ends after the current callback returns
  if (impl->thread.joinable()) impl->thread.join();
}

void ClientCore::Impl::run(std::shared_ptr<ClientCore> keepAlive) {
  threadId = std::this_thread::get_id();
  for (;;) {
    // Swapping the queue out lets other threads keep posting while the batch runs without the
    // lock; what they post is taken next round.
    std::deque<Command> batch;
    {
      std::lock_guard lock(mutex);
      if (stopping) break;
      batch.swap(commands);
    }
    // Commands run in the order posted, so a Cancel after a Submit finds its transfer.
    for (auto& c : batch) handle(c);
    batch.clear();

    // The multi handle is only driven while transfers exist; a finished transfer is handed to
    // finish and then removed from the map.
    if (!transfers.empty()) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
      checkTimeouts();
    }

    int waitMs = 60000;  // idle: sleep until a command wakes us
    if (!transfers.empty()) {
      long curlMs = -1;
      curl_multi_timeout(multi, &curlMs);
      // libcurl's own deadline, capped at one second; with none (-1), a second.
      waitMs = curlMs < 0 ? 1000 : static_cast<int>(std::min<long>(curlMs, 1000));
      auto now = Clock::now();
      for (auto& [easy, t] : transfers) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t->lastActivity + t->timeout - now).count();
        // Each transfer's inactivity deadline can shorten the wait. Example: 250 ms left gives
        // 251, so the poll returns just after the time-out is due; a deadline already passed gives
        // 0.
        waitMs = std::clamp(static_cast<int>(left) + 1, 0, waitMs);
      }
    }
    {
      std::lock_guard lock(mutex);
      // A command posted during this round is handled without sleeping.
      if (!commands.empty() || stopping) continue;
    }
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }
  // Ends the running transfers silently, then marks the core stopped before the leftover commands
  // are dropped.
  stopAll();
  stopped = true;
  {
    std::lock_guard lock(mutex);
    // Commands that arrived after the last batch are not run; their requests end silently, and a
    // Job is dropped without running.
    for (auto& c : commands)
      if (c.request) c.request->finishSilently();
    commands.clear();
    // Cleaned up under the lock, together with the null that post checks.
    curl_multi_cleanup(multi);
    multi = nullptr;
  }
  curl_share_cleanup(share);
  share = nullptr;
  // Released last: it may be the final owner, in which case the core is destroyed on this thread.
  keepAlive.reset();
}

void ClientCore::Impl::handle(Command& command) {
  auto& r = command.request;
  switch (command.kind) {
    case Kind::Submit: {
      bool cancelled;
      {
        std::lock_guard lock(r->mutex_);
        // A request already delivered is skipped; one cancelled before its Submit ran is delivered
        // at once, with no transfer.
        if (r->delivered_) return;
        cancelled = r->cancelled_;
      }
      if (cancelled) r->deliver();
      else startTransfer(r);
      return;
    }
    case Kind::Cancel: {
      for (auto it = transfers.begin(); it != transfers.end(); ++it) {
        if (it->second->request == r) {
          // The handle leaves the multi handle before erase destroys the Transfer and cleans the
          // handle up, the order libcurl requires.
          curl_multi_remove_handle(multi, it->first);
          transfers.erase(it);
          break;
        }
      }
      r->deliver();
      return;
    }
    case Kind::Deliver:
      r->deliver();
      return;
    case Kind::Job:
      command.job(share);
      return;
  }
}

void ClientCore::Impl::fail(const std::shared_ptr<Request>& request, pf::Error error) {
  request->error_ = std::move(error);
  request->deliver();
}

void ClientCore::Impl::startTransfer(const std::shared_ptr<Request>& request) {
  auto t = std::make_unique<Transfer>();
  t->request = request;
  Request& r = *request;
  // A restarted request starts from an empty response and no error.
  r.response_ = {};
  r.error_ = {};

  int port = 0;
  std::string host = hostOf(r.url_, port);
  auto& hosts = HostMap::shared();
  t->localOnly = hosts.localOnly();
  // Under the local-only switch an unmapped, non-loopback host fails here, before any handle is
  // made or name looked up.
  if (t->localOnly && !host.empty() && !HostMap::isLoopbackHost(host) && !hosts.resolve(host, port)) {
    fail(request, {kHostNotFound, "host not mapped to this machine: " + host, 0});
    return;
  }
  for (const auto& part : r.parts_) {
    std::error_code ec;
    // A missing or non-regular upload file fails now as unreadable, not midway through the
    // transfer.
    if (!part.path.empty() && !std::filesystem::is_regular_file(part.path, ec)) {
      fail(request, {kFileUnreadable, "cannot read " + part.path, 0});
      return;
    }
  }

  CURL* e = t->easy = curl_easy_init();
  if (!e) {
    fail(request, {kInternal, "no curl handle", 0});
    return;
  }
  curl_easy_setopt(e, CURLOPT_URL, r.url_.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // libcurl may not use signals, since it runs on a thread of its own.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, t.get());
  curl_easy_setopt(e, CURLOPT_RESOLVER_START_FUNCTION, onResolverStart);
  curl_easy_setopt(e, CURLOPT_RESOLVER_START_DATA, t.get());
  // Traffic is routed by the host map; a proxy from the environment would bypass it.
  curl_easy_setopt(e, CURLOPT_PROXY, "");

  // A time-out of 0 or less means 60 s. It sets both libcurl's connect limit and the inactivity
  // limit that checkTimeouts enforces.
  double seconds = r.timeout_ > 0 ? r.timeout_ : 60;
  t->timeout = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(seconds * 1000));
  // A server trickling a byte now and then never trips the inactivity time-out.
  if (r.maxDuration_ > 0)
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min(r.maxDuration_, 1e8) * 1000));
  // maxDuration is capped at 1e8 s before the conversion to milliseconds: 30 s becomes 30000 ms.
  t->maxBody = r.maxBodyBytes_;

  // Only requests that use cookies join the share, so the others neither send nor store them.
  if (r.useCookies_) {
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // turns the cookie engine on, reads no file
  }
  if (!r.keepAlive_) {
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  }
  {
    std::lock_guard lock(mutex);
    if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
  }
  // The host map's entries are copied for each transfer, so a mapping change applies to requests
  // that start afterwards.
  for (const auto& entry : hosts.connectToEntries()) t->connectTo = curl_slist_append(t->connectTo, entry.c_str());
  if (t->connectTo) curl_easy_setopt(e, CURLOPT_CONNECT_TO, t->connectTo);

  const bool form = !r.fields_.empty() || !r.parts_.empty();
  const bool multipart = r.isMultipart();
  for (const auto& [name, value] : r.headers_) {
    // A Content-Type header of the request's own is dropped when a form is sent; only an
    // exact-length name match is dropped, so "Content-Type-X" stays.
    if (form && startsWithNoCase(name, "Content-Type") && name.size() == 12) continue;  // the form's own wins
    std::string line = value.empty() ? name + ";" : name + ": " + value;  // "X;" sends an empty header
    t->headers = curl_slist_append(t->headers, line.c_str());
  }
  t->headers = curl_slist_append(t->headers, "Expect:");  // no 100-continue round trip

  std::string method = r.method();
  // Multipart bodies go through libcurl's mime API, plain forms as URL-encoded text, and a raw
  // body as it is.
  if (multipart) {
    t->mime = curl_mime_init(e);
    for (const auto& [name, value] : r.fields_) {
      curl_mimepart* p = curl_mime_addpart(t->mime);
      curl_mime_name(p, name.c_str());
      curl_mime_data(p, value.data(), value.size());
    }
    for (const auto& part : r.parts_) {
      curl_mimepart* p = curl_mime_addpart(t->mime);
      curl_mime_name(p, part.name.c_str());
      if (!part.path.empty()) curl_mime_filedata(p, part.path.c_str());
      else curl_mime_data(p, reinterpret_cast<const char*>(part.data.data()), part.data.size());
      // Each file part carries its file name and content type alongside its data.
      curl_mime_filename(p, part.fileName.c_str());
      curl_mime_type(p, part.contentType.c_str());
    }
    curl_easy_setopt(e, CURLOPT_MIMEPOST, t->mime);
  } else if (form) {
    for (const auto& [name, value] : r.fields_) {
      // Fields are joined as "a=1&b=2", each name and value URL-encoded.
      if (!t->postData.empty()) t->postData += '&';
      t->postData += Request::urlEncode(name) + "=" + Request::urlEncode(value);
    }
    t->headers = curl_slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
  } else if (r.hasBody_) {
    t->postData.assign(r.body_.begin(), r.body_.end());
  }
  // A POST with no form or body still counts as sending one, so its redirects are checked too.
  t->sendsBody = form || r.hasBody_ || method == "POST";
  if (t->sendsBody) {
    if (!t->mime) {
      // Passing the size explicitly lets the body hold NUL bytes; postData lives in the Transfer
      // because libcurl reads it during the transfer.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->postData.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->postData.c_str());
    }
    // A PUT with a body, for example, is sent as a POST body under the method name "PUT".
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "HEAD") {
    // A HEAD request asks for no body.
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

  // Restarting the inactivity clock here keeps time spent setting up from counting against the
  // request.
  t->lastActivity = Clock::now();
  // On failure `t` is destroyed on return, which frees the handle and everything it points to.
  if (curl_multi_add_handle(multi, e) != CURLM_OK) {
    fail(request, {kInternal, "cannot add transfer", 0});
    return;
  }
  transfers.emplace(e, std::move(t));
}

void ClientCore::Impl::finish(CURL* easy, CURLcode code) {
  auto it = transfers.find(easy);
  if (it == transfers.end()) return;
  // The Transfer is taken out of the map first; it is kept alive locally until the error and
  // response are read from it.
  std::unique_ptr<Transfer> t = std::move(it->second);
  transfers.erase(it);
  curl_multi_remove_handle(multi, easy);
  Request& r = *t->request;
  // Only a transfer that libcurl finished without error gives a response; the status and final URL
  // are read from the handle, falling back to the request's URL.
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    t->response.status = static_cast<int>(status);
    char* finalUrl = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &finalUrl);
    t->response.url = finalUrl ? finalUrl : r.url_;
    r.response_ = std::move(t->response);
  } else if (t->tooLarge) {
    // An aborted transfer is reported by its cause, checked in this order: body too large, refused
    // redirect, refused lookup; anything else falls back to errorFor.
    r.error_ = {kReplyTooLarge, "reply body larger than " + std::to_string(t->maxBody) + " bytes", 0};
  } else if (!t->refusedRedirect.empty()) {
    r.error_ = {kRedirectRefused, "refused to send the request's body on to another host: " + t->refusedRedirect, 0};
  } else if (!t->refusedHost.empty()) {
    r.error_ = {kHostNotFound, "host not mapped to this machine: " + t->refusedHost, 0};
  } else {
    r.error_ = errorFor(code, t->errorText);
  }
  auto request = t->request;
  t.reset();  // frees the handle before the callback, so a new request can take the connection
  request->deliver();
}

void ClientCore::Impl::checkTimeouts() {
  auto now = Clock::now();
  // Expired handles are gathered first and removed after, since erasing while iterating the map
  // would invalidate the loop.
  std::vector<CURL*> expired;
  for (auto& [easy, t] : transfers)
    if (now - t->lastActivity >= t->timeout) expired.push_back(easy);
  for (CURL* easy : expired) {
    auto it = transfers.find(easy);
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers.erase(it);
    curl_multi_remove_handle(multi, easy);
    auto request = t->request;
    t.reset();
    char text[64];
    // The message gives the request's own time-out value, which is 0 for a request that used the
    // 60 s default.
    std::snprintf(text, sizeof text, "no progress for %g s", request->timeout_);
    fail(request, {kTimedOut, text, 0});
  }
}

void ClientCore::Impl::stopAll() {
  // Moving the map out leaves transfers empty before any request ends, so a callback that reaches
  // back into the core finds nothing running.
  auto all = std::move(transfers);
  transfers.clear();
  for (auto& [easy, t] : all) {
    curl_multi_remove_handle(multi, easy);
    auto request = t->request;
    t.reset();
    request->finishSilently();
    // A request that belongs to a queue is reported to it as ended without success.
    if (auto queue = request->queue_.lock()) queue->ended(request.get(), false);
  }
}

// ---- HttpClient

std::shared_ptr<HttpClient> HttpClient::shared() {
  // The shared client is created on first call; the mutex keeps two threads from each creating
  // one.
  static std::mutex mutex;
  static std::shared_ptr<HttpClient> client;
  std::lock_guard lock(mutex);
  if (!client) client = create();
  return client;
}

std::shared_ptr<HttpClient> HttpClient::create() { return std::shared_ptr<HttpClient>(new HttpClient()); }

HttpClient::HttpClient() : core_(ClientCore::create()) {}

// Shuts down the core, joining the network thread unless this runs on it.
HttpClient::~HttpClient() { core_->shutdown(); }

bool HttpClient::start(const std::shared_ptr<Request>& request) {
  if (!request) return false;
  {
    std::lock_guard lock(request->mutex_);
    // A request starts only from Idle and undelivered; the phase change under its mutex makes a
    // second start, from any thread, return false.
    if (request->phase_ != Request::Phase::Idle || request->delivered_) return false;
    request->phase_ = Request::Phase::Started;
    request->core_ = core_;
  }
  // A stopped core ends the request silently, so the caller is not left waiting on a callback that
  // never comes.
  if (!core_->submit(request)) {
    request->finishSilently();
    return false;
  }
  return true;
}

bool HttpClient::perform(const std::shared_ptr<Request>& request) {
  // Waiting on the network thread would block the thread that has to run the request, so perform
  // refuses there.
  if (!request || core_->isNetworkThread()) return false;
  if (!start(request)) return false;
  request->waitUntilDone();
  return !request->failed();
}

void HttpClient::setCaFile(std::string path) { core_->setCaFile(std::move(path)); }

// ---- Cookies. The share handle is the network thread's alone, so every change is a job queued
// there, in order with the requests: a request started after setCookie() carries the cookie.

namespace {

bool cookieSafe(const std::string& text, bool allowEmpty) {
  // Control characters, DEL, ';' and tab are refused: a tab would split the cookie line below into
  // extra fields.
  if (text.empty()) return allowEmpty;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f || c == ';' || c == '\t') return false;
  return true;
}

// A job with a throw-away easy handle bound to the share: the cookie engine's interface.
void withShare(void* share, const std::function<void(CURL*)>& work) {
  // With no handle the work is silently skipped.
  CURL* e = curl_easy_init();
  if (!e) return;
  curl_easy_setopt(e, CURLOPT_SHARE, static_cast<CURLSH*>(share));
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  work(e);
  curl_easy_cleanup(e);
}

}  // namespace

bool HttpClient::setCookie(const Cookie& cookie) {
  // A name must be non-empty and free of '='; the value may be empty; the domain must be non-empty
  // with no space or '/'; the path must start with '/'.
  if (!cookieSafe(cookie.name, false) || cookie.name.find('=') != std::string::npos ||
      !cookieSafe(cookie.value, true) || !cookieSafe(cookie.domain, false) || !cookieSafe(cookie.path, false) ||
      cookie.domain.find_first_of(" /") != std::string::npos || cookie.path.front() != '/')
    return false;
  // Netscape cookie-file line; a domain with a leading dot covers its subdomains; expiry 0 makes
  // a session cookie.
  const bool subdomains = cookie.domain.front() == '.';
  // Example: domain ".a.test", path "/", name "s", value "1", not secure, gives
  // ".a.test\tTRUE\t/\tFALSE\t0\ts\t1".
  std::string line = cookie.domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t" + cookie.path + "\t" +
                     (cookie.secure ? "TRUE" : "FALSE") + "\t0\t" + cookie.name + "\t" + cookie.value;
  // The job is queued behind any request already posted, so a request started after this call
  // carries the cookie; the result only says whether the job was queued.
  return core_->runJob([line](void* share) {
    withShare(share, [&](CURL* e) { curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str()); });
  });
}

void HttpClient::deleteAllCookies() {
  core_->runJob([](void* share) {
    withShare(share, [](CURL* e) { curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL"); });
  });
}

std::vector<Cookie> HttpClient::cookies() {
  // Waiting on the network thread would block the job this call queues there, so it answers with
  // an empty list.
  if (core_->isNetworkThread()) return {};
  // The promise is shared with the job, which fills it on the network thread while this thread
  // waits on the future.
  auto done = std::make_shared<std::promise<std::vector<Cookie>>>();
  auto result = done->get_future();
  bool queued = core_->runJob([done](void* share) {
    std::vector<Cookie> out;
    withShare(share, [&](CURL* e) {
      struct curl_slist* list = nullptr;
      // When the list cannot be read, the job still fulfils the promise with an empty list.
      if (curl_easy_getinfo(e, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
      for (auto* item = list; item; item = item->next) {
        // domain, subdomains, path, secure, expiry, name, value
        std::vector<std::string> f;
        std::string text = item->data;
        std::size_t start = 0;
        for (;;) {
          auto tab = text.find('\t', start);
          f.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
          if (tab == std::string::npos) break;
          start = tab + 1;
        }
        // Lines with fewer than seven tab-separated fields are skipped.
        if (f.size() < 7) continue;
        std::string domain = f[0];
        const std::string httpOnly = "#HttpOnly_";
        // libcurl marks HttpOnly cookies by prefixing the domain; the prefix is removed so the
        // domain reads as it was set.
        if (domain.compare(0, httpOnly.size(), httpOnly) == 0) domain.erase(0, httpOnly.size());
        // From the seven fields the cookie takes the name, value, domain, path and the secure
        // flag; the subdomain flag and the expiry are not kept.
        out.push_back(Cookie{f[5], f[6], domain, f[2], f[3] == "TRUE"});
      }
      curl_slist_free_all(list);
    });
    done->set_value(std::move(out));
  });
  // A core that has stopped runs no job, so the answer is an empty list.
  if (!queued) return {};
  // Blocks until the network thread has run the job and set the value.
  return result.get();
}
void HttpClient::shutdown() { core_->shutdown(); }
bool HttpClient::isNetworkThread() const { return core_->isNetworkThread(); }

}  // namespace pf::net
