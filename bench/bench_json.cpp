// JSON parsing of a reply the size of a large feed page: ~1 MB, 1,000 items with nested objects,
// 64-bit ids, Chinese texts and reals, and of a 10 MB reply of the same items (where the
// allocator and tearing the tree down weigh most). pf::json::parse builds a Value tree; the
// reference is RapidJSON's own DOM on the same bytes.
#include <benchmark/benchmark.h>
// The same SIMD settings as pf::json gets, so the comparison is like for like.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/document.h>

#include <random>
#include <string>

#include "platform/core/json.h"
#include "platform/core/value.h"

namespace {

std::string makeReply(int count) {
  std::mt19937_64 rng(42);
  const char* words[] = {"今天", "天气", "很好", "照片", "声音", "朋友", "hello", "world", "😀", "分享"};
  auto sentence = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += words[rng() % 10];
    return s;
  };
  std::string out = R"({"code":0,"msg":"ok","data":{"total":)" + std::to_string(count) + R"(,"items":[)";
  for (int i = 0; i < count; ++i) {
    if (i) out += ',';
    std::uint64_t id = 9007199254740993ull + rng() % 1000000000000ull;
    out += R"({"id":)" + std::to_string(id) + R"(,"uid":)" + std::to_string(rng() % 100000000) +
           R"(,"title":")" + sentence(8) + R"(","desc":")" + sentence(40) +
           R"(","lat":)" + std::to_string(30 + (rng() % 1000000) / 1e6) +
           R"(,"lng":)" + std::to_string(120 + (rng() % 1000000) / 1e6) +
           R"(,"score":)" + std::to_string((rng() % 100000) / 1000.0) +
           R"(,"liked":)" + ((rng() & 1) ? "true" : "false") +
           R"(,"user":{"id":)" + std::to_string(rng() % 100000000) + R"(,"nick":")" + sentence(2) +
           R"(","avatar":"http://img.example.invalid/a/)" + std::to_string(rng()) + R"(.jpg","level":)" +
           std::to_string(rng() % 50) + R"(},"tags":[")" + sentence(1) + R"(",")" + sentence(1) +
           R"("],"pics":[)";
    for (int p = 0; p < 3; ++p) {
      if (p) out += ',';
      out += R"({"url":"http://img.example.invalid/p/)" + std::to_string(rng()) + R"(.jpg","w":640,"h":)" +
             std::to_string(400 + rng() % 800) + "}";
    }
    out += R"(],"comments":[{"id":)" + std::to_string(rng()) + R"(,"text":")" + sentence(12) + R"("}]})";
  }
  out += "]}}";
  return out;
}

const std::string& reply() {
  static const std::string text = makeReply(1000);
  return text;
}

// 11,600 items make 10 MB.
const std::string& bigReply() {
  static const std::string text = makeReply(11600);
  return text;
}

void pfParse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto v = pf::json::parse(text);
    if (!v.ok()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_PfJsonParse(benchmark::State& state) { pfParse(state, reply()); }
BENCHMARK(BM_PfJsonParse)->Unit(benchmark::kMillisecond);

void BM_PfJsonParse10MB(benchmark::State& state) { pfParse(state, bigReply()); }
BENCHMARK(BM_PfJsonParse10MB)->Unit(benchmark::kMillisecond);

void rapidParse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RapidJsonDocumentParse(benchmark::State& state) { rapidParse(state, reply()); }
BENCHMARK(BM_RapidJsonDocumentParse)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDocumentParse10MB(benchmark::State& state) { rapidParse(state, bigReply()); }
BENCHMARK(BM_RapidJsonDocumentParse10MB)->Unit(benchmark::kMillisecond);

void BM_PfJsonSerialize(benchmark::State& state) {
  auto v = pf::json::parse(reply());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = pf::json::serialize(*v);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_PfJsonSerialize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
