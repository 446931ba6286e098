// The wall reply into entities: a generated 1,000-picture reply (ids beyond 2^53, Chinese
// captions and names, voice clips, sizes of every shape) parsed with pf::json and filled into
// PictureWallEntity records with the header record, as the wall parser does on the network thread.
// Two shapes: pictures without comments (parsing and filling alone) and pictures with three recent
// comments each (every comment line also rendered and written as PNG). The reference is
// RapidJSON's own DOM parse of the same bytes.
#include <benchmark/benchmark.h>
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/FileOperation.h"
#include "feeds/PictureWallEntity.h"
#include "platform/core/app_home.h"
#include "platform/core/json.h"
#include "platform/core/value.h"

namespace {

// A temporary app home for the comment-line files, removed at exit.
struct TempHome {
  TempHome() {
    char dir[] = "/tmp/bench_model.XXXXXX";
    if (mkdtemp(dir)) path = dir;
    pf::AppHome::setRoot(path);
    FileOperation::creatFolderForImage();
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// Every benchmark resolves cache paths, so the home is set before any of them runs.
TempHome home;

std::string wallReply(bool withComments) {
  std::mt19937_64 rng(7);
  const char* words[] = {"今天", "天气", "很好", "照片", "声音", "朋友", "hello", "world", "[微笑]", "分享"};
  auto sentence = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += words[rng() % 10];
    return s;
  };
  std::string out = R"({"status":0,"pid":"110000","provincename":"北京","refresh_count":12,"data":[)";
  for (int i = 0; i < 1000; ++i) {
    if (i) out += ',';
    std::uint64_t mid = 9007199254740993ull + rng() % 1000000000000ull;
    int replies = withComments ? 3 : 0;
    out += R"({"mid":)" + std::to_string(mid) + R"(,"uid":)" + std::to_string(rng() % 100000000) +
           R"(,"nick_name":")" + sentence(2) + R"(","content":")" + sentence(10) +
           R"(","voice_dur":)" + std::to_string(rng() % 3) + R"(,"voice_contsign":")" +
           std::to_string(rng() % 100000) + "," + std::to_string(rng() % 100000) +
           R"(","create_time":"2024-03-0)" + std::to_string(1 + rng() % 9) + " 1" + std::to_string(rng() % 10) +
           R"(:2)" + std::to_string(rng() % 10) + R"(:00","head":")" + std::to_string(rng() % 1000000) +
           R"(,1","image_contsign":")" + std::to_string(rng() % 1000000) + R"(,2","width":)" +
           std::to_string(200 + rng() % 1200) + R"(,"height":)" + std::to_string(200 + rng() % 1200) +
           R"(,"district":"朝阳区","kiss_count":)" + std::to_string(rng() % 20000) +
           R"(,"is_realname":1,"pm_enable":1,"gift_enable":0,"gfdiamond_enabled":0,"is_anchor":0,)"
           R"("pmi_enable":1,"title":")" + std::to_string(rng() % 4) + R"(","ranking":")" +
           std::to_string(rng() % 500) + R"(","role":"0","reply_count":)" + std::to_string(replies) +
           R"(,"reply":[)";
    for (int r = 0; r < replies; ++r) {
      if (r) out += ',';
      out += R"({"rid":)" + std::to_string(i * 10 + r + 1) + R"(,"mid":)" + std::to_string(mid) +
             R"(,"uid":)" + std::to_string(rng() % 100000000) + R"(,"nick_name":")" + sentence(2) +
             R"(","content":")" + sentence(4 + static_cast<int>(rng() % 8)) +
             R"(","create_time":"2024-03-09 10:00:00","head":"1,1","title":"0"})";
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

void parseWall(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto reply = pf::json::parse(text);
    if (!reply.ok()) {
      state.SkipWithError("parse failed");
      break;
    }
    std::vector<std::shared_ptr<PictureWallEntity>> list;
    const pf::Value data = reply.value().get("data");
    list.reserve(data.size());
    for (const pf::Value& item : data.items()) {
      auto e = PictureWallEntity::create();
      e->materialization(item);
      list.push_back(std::move(e));
    }
    auto header = PictureWallEntity::create();
    header->materializationWithData(reply.value());
    benchmark::DoNotOptimize(list);
    benchmark::DoNotOptimize(header);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["pictures"] = 1000;
}

void BM_WallReplyToEntities(benchmark::State& state) {
  static const std::string text = wallReply(false);
  parseWall(state, text);
}
BENCHMARK(BM_WallReplyToEntities)->Unit(benchmark::kMillisecond);

void BM_WallReplyToEntitiesWithCommentLines(benchmark::State& state) {
  static const std::string text = wallReply(true);
  parseWall(state, text);
  state.counters["comment_lines"] = 3000;
}
BENCHMARK(BM_WallReplyToEntitiesWithCommentLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void rapidDom(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RapidJsonDomSameWallReply(benchmark::State& state) {
  static const std::string text = wallReply(false);
  rapidDom(state, text);
}
BENCHMARK(BM_RapidJsonDomSameWallReply)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDomSameWallReplyWithComments(benchmark::State& state) {
  static const std::string text = wallReply(true);
  rapidDom(state, text);
}
BENCHMARK(BM_RapidJsonDomSameWallReplyWithComments)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
