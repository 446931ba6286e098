// Requests per second through the HTTP client against the fixture server, beside plain libcurl
// easy calls on one reused handle. The difference between the one-at-a-time figures is the
// client's own cost per request (network thread hand-offs, queue, callbacks); under
// --benchmark_repetitions it is taken from the medians.
// Also the demo server's request on a reused connection, as installed and with Nagle's algorithm
// left on (how the server was before): run with
//   --benchmark_filter=Demo --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/net/http_client.h"
#include "platform/net/request.h"
#include "platform/net/request_queue.h"
#include "bench/median_times.h"
#include "tests/support/fixture_server.h"
#include "tools/demo-server/demo_server.h"

namespace {

kltest::FixtureServer& server() {
  static kltest::FixtureServer* s = [] {
    auto* s = new kltest::FixtureServer;
    s->keepAlive(true);
    s->start();
    s->route("GET", "/ping", kltest::Reply{200, "pong", "application/octet-stream", {}});
    return s;
  }();
  return *s;
}

void BM_QueueOfFour(benchmark::State& state) {
  auto client = pf::net::HttpClient::create();
  auto queue = pf::net::RequestQueue::create(client);
  queue->setMaxConcurrent(4);
  queue->start();
  const int batch = static_cast<int>(state.range(0));
  std::string url = server().url("/ping");
  for (auto _ : state) {
    std::mutex m;
    std::condition_variable cv;
    int done = 0;
    for (int i = 0; i < batch; ++i) {
      auto r = pf::net::Request::create(url);
      auto count = [&](pf::net::Request&) {
        std::lock_guard lock(m);
        if (++done == batch) cv.notify_one();
      };
      r->setOnFinished(count);
      r->setOnFailed(count);
      queue->add(r);
    }
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done == batch; });
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_QueueOfFour)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClientOneAtATime(benchmark::State& state) {
  auto client = pf::net::HttpClient::create();
  std::string url = server().url("/ping");
  for (auto _ : state) {
    auto r = pf::net::Request::create(url);
    client->perform(r);
    if (r->status() != 200) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClientOneAtATime)->Unit(benchmark::kMicrosecond)->UseRealTime();

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The process's peak resident size so far, in MiB (VmHWM).
double peakResidentMiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1) break;
  std::fclose(f);
  return kib / 1024;
}

// A gzip bomb (512 MiB of zeros, about half a megabyte on the wire) against the default reply
// limit: the request fails once the limit is reached, so the peak stays near the limit (64 MiB)
// plus the server's own copy of the compressed body, far from the inflated size.
void BM_GzipBombAgainstTheDefaultLimit(benchmark::State& state) {
  server().route("GET", "/bomb", kltest::Reply{200, "", "application/json", {}});
  server().fault("GET", "/bomb", kltest::Fault{.gzipBomb = std::size_t{512} << 20});
  (void)kltest::FixtureServer::gzipBomb(std::size_t{512} << 20);  // made once, outside the timing
  auto client = pf::net::HttpClient::create();
  std::string url = server().url("/bomb");
  double before = peakResidentMiB();
  for (auto _ : state) {
    auto r = pf::net::Request::create(url);
    client->perform(r);
    if (r->error().code != pf::net::kReplyTooLarge) state.SkipWithError("the bomb was not stopped");
  }
  state.counters["peak MiB before"] = before;
  state.counters["peak MiB after"] = peakResidentMiB();
}
BENCHMARK(BM_GzipBombAgainstTheDefaultLimit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlEasyOneAtATime(benchmark::State& state) {
  CURL* easy = curl_easy_init();
  std::string url = server().url("/ping");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  for (auto _ : state) {
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
  }
  curl_easy_cleanup(easy);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CurlEasyOneAtATime)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The demo server as demo-server runs it, on a data folder of one reply; `nagle` turns
// TCP_NODELAY back off on the listening socket, whose accepted connections inherit it.
class DemoServer {
 public:
  explicit DemoServer(bool nagle) {
    root_ = std::filesystem::temp_directory_path() /
            ("bench_net_demo_" + std::to_string(::getpid()) + (nagle ? "_nagle" : ""));
    std::filesystem::create_directories(root_ / "replies");
    std::ofstream(root_ / "replies/ping.php.json") << R"({"status":0,"servertime":"${now}"})";
    server_.set_keep_alive_timeout(1);
    demo::install(server_, root_, nullptr);
    if (nagle) server_.set_tcp_nodelay(false);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  }
  ~DemoServer() {
    server_.stop();
    thread_.join();
    std::filesystem::remove_all(root_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ping.php"; }

 private:
  std::filesystem::path root_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// One request at a time on one reused libcurl handle: after the first, every request goes over a
// kept-alive connection (the server closes one after five requests, as it always has).
void BM_DemoServerReusedConnection(benchmark::State& state) {
  DemoServer demo(state.range(0) == 0);
  CURL* easy = curl_easy_init();
  std::string url = demo.url();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  long connects = 0;
  for (auto _ : state) {
    long status = 0, fresh = 0;
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &fresh);
    if (status != 200) state.SkipWithError("no demo reply");
    connects += fresh;
  }
  curl_easy_cleanup(easy);
  state.SetItemsProcessed(state.iterations());
  state.counters["reused"] = 1 - static_cast<double>(connects) / static_cast<double>(state.iterations());
}
// Arg 1: as installed; arg 0: Nagle's algorithm on.
BENCHMARK(BM_DemoServerReusedConnection)->ArgName("nodelay")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  klbench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double client = reporter.seconds("BM_ClientOneAtATime"), curl = reporter.seconds("BM_CurlEasyOneAtATime");
  if (client > 0 && curl > 0)
    std::printf("client overhead per request: %.1f us (client %.1f us, plain libcurl %.1f us)\n",
                (client - curl) * 1e6, client * 1e6, curl * 1e6);
  benchmark::Shutdown();
  server().stop();
  return 0;
}
