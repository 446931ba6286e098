// Requests per second through the HTTP client against the fixture server, beside plain libcurl
// easy calls on one reused handle. The difference between the one-at-a-time figures is the
// client's own cost per request (network thread hand-offs, queue, callbacks).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/net/http_client.h"
#include "platform/net/request.h"
#include "platform/net/request_queue.h"
#include "tests/support/fixture_server.h"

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

double gClientSeconds = 0, gCurlSeconds = 0;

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

// Prints the usual table, then the client's overhead per request.
class OverheadReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.iterations == 0) continue;
      double perRequest = run.real_accumulated_time / static_cast<double>(run.iterations);
      if (run.run_name.function_name == "BM_ClientOneAtATime") gClientSeconds = perRequest;
      if (run.run_name.function_name == "BM_CurlEasyOneAtATime") gCurlSeconds = perRequest;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  OverheadReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (gClientSeconds > 0 && gCurlSeconds > 0)
    std::printf("client overhead per request: %.1f us (client %.1f us, plain libcurl %.1f us)\n",
                (gClientSeconds - gCurlSeconds) * 1e6, gClientSeconds * 1e6, gCurlSeconds * 1e6);
  benchmark::Shutdown();
  server().stop();
  return 0;
}
