// The message centre's page add: a 20-reply page (JSON text, CJK with emoji tokens) parsed, each
// reply laid out with the rows' rich-text sizing (as the app installs it), and added in one cycle
// to a stored reply archive of 1,000 replies. Goal: under 50 ms.
//   BM_PageAddedToStoredArchive: the app's case, the archive last written by the store itself
//     (the screen read or refreshed it before paging on);
//   BM_PageAddedToForeignArchive: the file replaced behind the store's back, so it is read and
//     decoded whole first (the first add after launch when nothing was read before);
// beside them the parts: the page's parse and layout alone, and the cold cycle of one reply. Run with
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/median_times.h"
#include "detail/KLEmoji.h"
#include "messages/KLAttrLabelRef.h"
#include "messages/KLMessageData.h"
#include "model/CommentEntity.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/json.h"

namespace {

std::string replyJson(long long rid, int i) {
  const char* texts[] = {"今天的照片拍得真美[微笑]", "hello [大笑] nice photo, see you at the beach",
                         "好久不见[爱心][爱心]周末一起去看海吧", "哈哈哈[偷笑]"};
  return R"({"rid":")" + std::to_string(rid) + R"(","uid":")" + std::to_string(1000 + i % 37) +
         R"(","mid":")" + std::to_string(500 + i % 11) + R"(","touid":")" + std::to_string(i % 3) +
         R"(","to_nick_name":"小鹿","nick_name":"阿晴","content":")" + texts[i % 4] +
         R"(","create_time":"2024-05-01 10:00:00","head":"1,2","image_contsign":"3,4","width":"640","height":"960"})";
}

std::string pageJson(long long firstRid, int count) {
  std::string s = R"({"status":0,"data":[)";
  for (int i = 0; i < count; ++i) s += (i ? "," : "") + replyJson(firstRid + i, i);
  return s + "]}";
}

struct Setup {
  std::string stored;  // the archive bytes of 1,000 replies
  std::string page = pageJson(9007199254750000LL, 20);
};

Setup& setup() {
  static Setup s = [] {
    Setup out;
    auto store = KLMessageData::shared();
    store->refreshCommentWithDictionary(pf::json::parse(pageJson(9007199254740000LL, 1000)).value());
    out.stored = pf::files::read(store->pathComment()).value();
    return out;
  }();
  return s;
}

// Puts back the stored 1,000 replies through the store, as the message centre's refresh does.
void restoreThroughStore(KLMessageData& store, const pf::Value& thousand) {
  (void)store.refreshCommentWithDictionary(thousand);
}

void BM_PageAddedToStoredArchive(benchmark::State& state) {
  auto store = KLMessageData::shared();
  const Setup& s = setup();
  const pf::Value thousand = pf::json::parse(pageJson(9007199254740000LL, 1000)).value();
  for (auto _ : state) {
    state.PauseTiming();
    restoreThroughStore(*store, thousand);
    state.ResumeTiming();
    auto page = pf::json::parse(s.page);
    auto list = store->addCommentWithDictionary(page.value());
    if (list.size() != 1020) state.SkipWithError("the page was not added");
    benchmark::DoNotOptimize(list);
  }
}

void BM_PageAddedToForeignArchive(benchmark::State& state) {
  auto store = KLMessageData::shared();
  const Setup& s = setup();
  for (auto _ : state) {
    state.PauseTiming();
    (void)pf::files::writeAtomic(store->pathComment(), s.stored);
    state.ResumeTiming();
    auto page = pf::json::parse(s.page);
    auto list = store->addCommentWithDictionary(page.value());
    if (list.size() != 1020) state.SkipWithError("the page was not added");
    benchmark::DoNotOptimize(list);
  }
}

void BM_PageParsedAndLaidOut(benchmark::State& state) {
  auto store = KLMessageData::shared();
  const Setup& s = setup();
  for (auto _ : state) {
    auto page = store->arrayCommentEntitysWithDictionary(pf::json::parse(s.page).value());
    benchmark::DoNotOptimize(page);
  }
}

void BM_ArchiveCycleOfOneReply(benchmark::State& state) {
  auto store = KLMessageData::shared();
  const Setup& s = setup();
  auto one = CommentEntity::create();
  one->rid = "1";
  for (auto _ : state) {
    state.PauseTiming();
    (void)pf::files::writeAtomic(store->pathComment(), s.stored);
    state.ResumeTiming();
    store->addComment(one);
  }
}

}  // namespace

BENCHMARK(BM_PageAddedToStoredArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageAddedToForeignArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageParsedAndLaidOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveCycleOfOneReply)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  pf::AppHome::setResources(KL_RESOURCES_DIR);
  std::string home = (std::filesystem::temp_directory_path() / "bench_messages.XXXXXX").string();
  if (!::mkdtemp(home.data()) || !pf::AppHome::setRoot(home)) return 1;
  (void)KLEmoji::shared()->arrayEmoji();
  KLAttrLabelRef::installAsRowSizer();
  (void)setup();
  klbench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double add = reporter.seconds("BM_PageAddedToStoredArchive");
  if (add > 0)
    std::printf("20-reply page added to 1,000 stored: %.1f ms (goal < 50 ms), %.1f ms to a file the store did "
                "not write; parse and layout %.1f ms, cold archive cycle %.1f ms, medians\n",
                add * 1e3, reporter.seconds("BM_PageAddedToForeignArchive") * 1e3,
                reporter.seconds("BM_PageParsedAndLaidOut") * 1e3, reporter.seconds("BM_ArchiveCycleOfOneReply") * 1e3);
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
