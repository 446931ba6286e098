// User defaults as launch uses them: a burst of 8 sets of small values into a store the size
// the app's grows to (200 keys, some holding logs). "EachWrittenAtOnce" writes the file after
// every set (synchronize() after each), as every change did before writes were coalesced;
// "OneWritePerTurn" sets the same and lets the main loop's turn write once. "SetOnly" is one set
// with the write left pending: the cost on the caller's thread.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "platform/core/value.h"

namespace {

struct Store {
  std::string home;
  Store() {
    char pattern[] = "/tmp/kl-bench-defaults-XXXXXX";
    home = ::mkdtemp(pattern) ? pattern : "/tmp";
    pf::AppHome::setRoot(home);
    pf::RunLoop::resetMain();
    pf::UserDefaults::resetStandard();
    auto& d = pf::UserDefaults::standard();
    for (int i = 0; i < 200; ++i) {
      if (i % 20 == 0) {
        pf::Value log = pf::Value::array();
        for (int j = 0; j < 30; ++j)
          log.push(pf::Value::dict({{"ev", "page_" + std::to_string(j)}, {"t", 1700000000 + j}, {"d", 1.5}}));
        d.set("log" + std::to_string(i), log);
      } else {
        d.set("key" + std::to_string(i), "value " + std::to_string(i));
      }
    }
    (void)d.synchronize();
  }
  ~Store() {
    pf::RunLoop::main().runOnce();
    pf::files::remove(home);
  }
};

void burst(pf::UserDefaults& d, int round) {
  for (int k = 0; k < 8; ++k) d.set("launch" + std::to_string(k), round + k);
}

void BM_DefaultsBurst_EachWrittenAtOnce(benchmark::State& state) {
  Store store;
  auto& d = pf::UserDefaults::standard();
  int round = 0;
  for (auto _ : state) {
    for (int k = 0; k < 8; ++k) {
      d.set("launch" + std::to_string(k), round + k);
      (void)d.synchronize();
    }
    ++round;
  }
  pf::RunLoop::main().runOnce();
}
BENCHMARK(BM_DefaultsBurst_EachWrittenAtOnce)->Unit(benchmark::kMicrosecond);

void BM_DefaultsBurst_OneWritePerTurn(benchmark::State& state) {
  Store store;
  auto& d = pf::UserDefaults::standard();
  int round = 0;
  for (auto _ : state) {
    burst(d, round++);
    pf::RunLoop::main().runOnce();
  }
}
BENCHMARK(BM_DefaultsBurst_OneWritePerTurn)->Unit(benchmark::kMicrosecond);

void BM_DefaultsSetOnly(benchmark::State& state) {
  Store store;
  auto& d = pf::UserDefaults::standard();
  int round = 0;
  for (auto _ : state) d.set("launch0", round++);
}
BENCHMARK(BM_DefaultsSetOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
