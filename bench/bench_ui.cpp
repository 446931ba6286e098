// Layout and snapshot of a table screen with 20 visible cells (title, detail and picture each).
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace {

class Feed : public pf::TableViewDataSource {
 public:
  // One 36 x 36 image is shared by every cell instead of being made per row.
  std::shared_ptr<const pf::Image> picture = pf::Image::create(36, 36, 1.0, pf::Color(0xFF3366CCu));
  // 1,000 rows of 44 points give 44,000 points of content, so scroll offsets up to about 40,000
  // stay inside it.
  int tableView_numberOfRowsInSection(pf::TableView&, int) override { return 1000; }
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override {
    // A cell is created only when no "feed" cell is waiting for reuse.
    auto cell = tv.dequeueReusableCellWithIdentifier("feed");
    if (!cell) cell = pf::TableViewCell::create(pf::TableViewCellStyle::Subtitle, "feed");
    cell->textLabel()->setText("用户 " + std::to_string(ip.row));
    cell->detailTextLabel()->setText("今天 12:00 · 发表了新照片");
    cell->imageView()->setImage(picture);
    return cell;
  }
};

struct Screen {
  std::shared_ptr<pf::Window> window = pf::Window::create({0, 0, 320, 880});
  std::shared_ptr<Feed> feed = std::make_shared<Feed>();
  std::shared_ptr<pf::TableView> table = pf::TableView::create({0, 0, 320, 880});
  Screen() {
    table->setRowHeight(44);  // 880 / 44 = 20 visible rows
    table->setDataSource(feed);
    window->addSubview(table);
    window->layoutIfNeeded();
  }
};

void BM_TableLayoutScrolling(benchmark::State& state) {
  Screen s;
  double y = 0;
  for (auto _ : state) {
    // The offset goes 0, 22, 44 and so on, and starts again from 0 once it passes 40,000; 22 is
    // half the 44-point row.
    y = y > 40000 ? 0 : y + 22;  // half a row each step: cells leave and come back
    s.table->setContentOffset({0, y});
    s.window->layoutIfNeeded();
    // Reading the visible cells keeps the layout's result in use.
    benchmark::DoNotOptimize(s.table->visibleCells().size());
  }
}
BENCHMARK(BM_TableLayoutScrolling);

void BM_TableReloadAndLayout(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    s.table->reloadData();
    s.window->layoutIfNeeded();
  }
}
BENCHMARK(BM_TableReloadAndLayout);

void BM_TableSnapshot(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    // Each iteration snapshots the whole 320 x 880 window at scale 1.0.
    auto image = s.window->snapshot(1.0);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_TableSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
