// Row sizing of comments: 1,000 texts (CJK and ASCII, 0 to 3 emoji tokens) measured through the
// rows' one sizing function (EntityLayout with KLAttrLabelRef's sizer, as the app installs it),
// system font 14 within 200 points, beside pf::measureText of the same texts. Run with
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// the program ends with the ratio of the two (medians of the repetitions).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/median_times.h"
#include "detail/KLEmoji.h"
#include "messages/KLAttrLabelRef.h"
#include "model/EntityLayout.h"
#include "platform/core/app_home.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"

namespace {

// The texts are built once, on the first call, and every later call returns the same vector; main
// calls it before timing so the emoji table and the generation are never timed.
const std::vector<std::string>& rows() {
  static const std::vector<std::string> texts = [] {
    const char* cjk[] = {"今天", "天气", "很好", "照片", "拍得", "真美", "周末", "一起", "去看", "海吧", "好久不见", "哈哈"};
    const char* ascii[] = {"hello", "world", "nice", "photo", "see", "you", "at", "the", "beach", "lol", "wow"};
    const auto& table = KLEmoji::shared()->arrayEmoji();
    // The fixed seed 7 gives the same 1,000 texts on every run, so repetitions and both benchmarks
    // size identical input.
    std::mt19937 rng(7);
    std::vector<std::string> out;
    for (int i = 0; i < 1000; ++i) {
      std::string t;
      // Even rows are CJK words with no separators and odd rows are ASCII words joined by spaces.
      const bool latin = i % 2 == 1;
      // Between 2 and 15 words, since rng() % 14 is 0 to 13.
      const int words = 2 + static_cast<int>(rng() % 14);
      std::vector<int> tokenAt;
      // Row i gets i % 4 tokens, so 0 to 3, each at a slot from 0 to words; for example, with
      // words = 5 a token at slot 5 lands after the last word, and two tokens may share a slot.
      for (int k = 0, n = i % 4; k < n; ++k) tokenAt.push_back(static_cast<int>(rng() % (words + 1)));
      for (int w = 0; w <= words; ++w) {
        for (int at : tokenAt)
          if (at == w && !table.empty()) t += table[rng() % table.size()].name;
        // The extra pass with w == words only places trailing tokens and adds no word.
        if (w == words) break;
        // Only the first ASCII word goes without a leading space.
        if (latin) t += std::string(w ? " " : "") + ascii[rng() % std::size(ascii)];
        else t += cjk[rng() % std::size(cjk)];
      }
      out.push_back(std::move(t));
    }
    return out;
  }();
  return texts;
}

void BM_RowsRichTextSizing(benchmark::State& state) {
  const auto& texts = rows();
  // The app's sizer is installed just for this benchmark and cleared after its loop, so it does
  // not stay installed afterwards.
  KLAttrLabelRef::installAsRowSizer();
  for (auto _ : state) {
    double total = 0;
    // Font size 14 and a 200-point width, the same as pf::measureText below.
    for (const std::string& t : texts) total += EntityLayout::size(t, 14, 200).height;
    benchmark::DoNotOptimize(total);
  }
  EntityLayout::setSizer(nullptr);
  // Iterations times 1,000 texts as a rate reads as rows sized per second.
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * texts.size()),
                                                benchmark::Counter::kIsRate);
}

void BM_RowsMeasureText(benchmark::State& state) {
  const auto& texts = rows();
  const pf::Font font = pf::Font::system(14);
  for (auto _ : state) {
    double total = 0;
    for (const std::string& t : texts) total += pf::measureText(t, font, {200, 0}).height;
    benchmark::DoNotOptimize(total);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * texts.size()),
                                                benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_RowsRichTextSizing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsMeasureText)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The resource folder is set before rows() builds the texts from the emoji table.
  pf::AppHome::setResources(KL_RESOURCES_DIR);
  (void)rows();  // the table and the texts before any timing
  klbench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // seconds() gives 0 for a benchmark that did not run, such as one filtered out, and the guard
  // below then skips the ratio; for example, 12 ms and 4 ms print "12.0 ms ..., 3.00x ... (4.0
  // ms)".
  const double own = reporter.seconds("BM_RowsRichTextSizing"), ref = reporter.seconds("BM_RowsMeasureText");
  if (own > 0 && ref > 0)
    std::printf("1,000 rows: %.1f ms through the rich-text sizing, %.2fx pf::measureText (%.1f ms), medians\n",
                own * 1e3, own / ref, ref * 1e3);
  benchmark::Shutdown();
  return 0;
}
