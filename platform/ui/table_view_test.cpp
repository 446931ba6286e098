/*
 * Tests table view behaviour through a window fixture. A 1000-row single-section data source, also
 * the delegate, covers cell reuse while scrolling, scrolling to rows under content insets, drag
 * versus tap, swipe-to-delete, multiple selection while editing, and an insert or delete whose
 * counts disagree. A two-section source with fixed heights covers geometry, header views, and how
 * selection and cells follow a move, a delete and a row reload. A last test checks that an
 * accessory view passed between two cells stays with the cell that took it last.
 */
#include "platform/ui/table_view.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/ui_test_fixture.h"

namespace pf {
namespace {

// Serves as data source and delegate at once, recording built cells and the index paths given to
// selection and commit callbacks for the tests to check.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  std::vector<std::string> items;
  int created = 0;
  std::vector<IndexPath> selected, deselected, committed;
  std::optional<std::string> deleteTitle;

  int tableView_numberOfRowsInSection(TableView&, int) override { return static_cast<int>(items.size()); }
  std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& tv, IndexPath ip) override {
    // Dequeues first and counts only newly built cells, so created shows how well the table
    // reuses.
    auto cell = tv.dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      cell = TableViewCell::create(TableViewCellStyle::Default, "row");
      ++created;
    }
    cell->textLabel()->setText(items[static_cast<std::size_t>(ip.row)]);
    return cell;
  }
  void tableView_commitEditingStyle_forRowAtIndexPath(TableView& tv, TableViewCellEditingStyle, IndexPath ip) override {
    committed.push_back(ip);
    // The item goes before the table is told, so the count the table reads back matches a one-row
    // delete.
    items.erase(items.begin() + ip.row);
    tv.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
  }
  std::optional<std::string> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, IndexPath) override {
    return deleteTitle;
  }
  void tableView_didSelectRowAtIndexPath(TableView&, IndexPath ip) override { selected.push_back(ip); }
  void tableView_didDeselectRowAtIndexPath(TableView&, IndexPath ip) override { deselected.push_back(ip); }
};

class TableViewTest : public testing::UiTest {
 protected:
  void SetUp() override {
    makeWindow();
    rows = std::make_shared<Rows>();
    // 1000 rows at the default 44-point height give content 44000 points tall inside a 440-point
    // table.
    for (int i = 0; i < 1000; ++i) rows->items.push_back("row " + std::to_string(i));
    table = TableView::create({0, 0, 320, 440});
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    // This layout makes the first data load, so each test starts with cells for the rows on
    // screen.
    table->layoutIfNeeded();
  }
  std::shared_ptr<Rows> rows;
  std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, MakesCellsOnlyForVisibleRowsAndReusesThem) {
  EXPECT_EQ(table->contentSize().height, 44000);
  EXPECT_EQ(table->visibleCells().size(), 10u);  // 440 / 44
  EXPECT_EQ(rows->created, 10);
  // Steps of 37 points cross row edges at varied positions; 43560 is 44000 minus the 440-point
  // height, the last offset.
  for (double y = 0; y <= 43560; y += 37) table->setContentOffset({0, y});
  table->setContentOffset({0, 43560});
  auto visible = table->indexPathsForVisibleRows();
  ASSERT_FALSE(visible.empty());
  EXPECT_EQ(visible.back().row, 999);
  // At most 11, since an offset off a row boundary shows parts of 11 rows.
  EXPECT_LE(rows->created, 11) << "scrolling reuses the cells that left";
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 995})->textLabel()->text(), "row 995");
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 5}), nullptr);
  table->scrollToRowAtIndexPath({0, 500}, TableViewScrollPosition::Top, false);
  // Top puts the offset at the row's top: 500 * 44 = 22000.
  EXPECT_EQ(table->contentOffset().y, 22000);
  EXPECT_EQ(table->indexPathsForVisibleRows().front().row, 500);
}

TEST_F(TableViewTest, ScrollingToARowShowsItBetweenTheInsets) {
  // A 55-point banner over the top and a 100-point bar under the bottom: rows show from 55 to 340.
  table->setContentInset({55, 0, 100, 0});
  struct Case {
    TableViewScrollPosition position;
    int row;
    double rowTopOnScreen;  // where the row's top lands, in the table's frame
  } cases[] = {
      {TableViewScrollPosition::Top, 500, 55},
      {TableViewScrollPosition::Bottom, 500, 340 - 44},
      {TableViewScrollPosition::Middle, 500, 55 + (285 - 44) / 2.0},
      {TableViewScrollPosition::None, 600, 340 - 44},  // below: brought up to the bar
      {TableViewScrollPosition::None, 400, 55},        // above: brought down to the banner
  };
  // The row's top in frame coordinates is its content y (44 * row) minus the offset; e.g. Top on
  // row 500 needs offset 22000 - 55 = 21945, and Middle lands at 55 + 120.5 = 175.5.
  for (const Case& c : cases) {
    table->scrollToRowAtIndexPath({0, c.row}, c.position, false);
    EXPECT_DOUBLE_EQ(44.0 * c.row - table->contentOffset().y, c.rowTopOnScreen) << "row " << c.row;
  }
  // Row 0 at Top needs an offset of -55, which the top inset allows.
  table->scrollToRowAtIndexPath({0, 0}, TableViewScrollPosition::Top, false);
  EXPECT_EQ(table->contentOffset().y, -55) << "the first row sits under the banner's edge";
}

TEST_F(TableViewTest, DraggingScrollsAndTappingSelects) {
  // A 300-point upward drag in 10 steps over half a second; an offset past 290 shows the pan
  // scrolled instead of selecting.
  window->pan(table, {160, 400}, {160, 100}, 10, 0.5);
  run(1);
  EXPECT_GT(table->contentOffset().y, 290);
  EXPECT_TRUE(rows->selected.empty()) << "a drag selects nothing";
  // Kept to show that the later tap does not scroll.
  double y0 = table->contentOffset().y;
  auto cell = table->cellForRowAtIndexPath({0, 10});
  ASSERT_NE(cell, nullptr);
  window->tapView(cell);
  ASSERT_EQ(rows->selected.size(), 1u);
  EXPECT_EQ(rows->selected[0], (IndexPath{0, 10}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 10}));
  EXPECT_EQ(table->contentOffset().y, y0);
}

TEST_F(TableViewTest, SwipeToDeleteCommitsWithACustomTitle) {
  // A non-ASCII title checks that the delegate's title reaches the button unchanged.
  rows->deleteTitle = "删除";
  auto cell = table->cellForRowAtIndexPath({0, 2});
  // A quick 160-point leftward swipe across row 2.
  window->pan(cell, {280, 22}, {120, 22}, 8, 0.15);
  ASSERT_EQ(table->rowShowingDeleteConfirmation(), (IndexPath{0, 2}));
  auto button = cell->deleteConfirmationButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->currentTitle(), "删除");
  EXPECT_TRUE(window->tapView(button));
  ASSERT_EQ(rows->committed.size(), 1u);
  EXPECT_EQ(rows->committed[0], (IndexPath{0, 2}));
  EXPECT_EQ(table->numberOfRowsInSection(0), 999);
  // Row 2 now shows what was row 3, even though deleteRowsAtIndexPaths was called from inside the
  // commit callback.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "row 3");
  EXPECT_FALSE(table->rowShowingDeleteConfirmation());
  EXPECT_TRUE(rows->selected.empty());

  // A tap elsewhere only puts a confirmation away.
  table->showDeleteConfirmationForRow({0, 4});
  window->tapView(table->cellForRowAtIndexPath({0, 6}));
  EXPECT_FALSE(table->rowShowingDeleteConfirmation());
  EXPECT_TRUE(rows->selected.empty());
  EXPECT_EQ(rows->committed.size(), 1u);
}

TEST_F(TableViewTest, MultipleSelectionWhileEditing) {
  table->setAllowsMultipleSelectionDuringEditing(true);
  table->setEditing(true);
  // Rows 1, 3, then 1 again: the second tap on row 1 deselects it, leaving row 3 selected and one
  // deselect callback.
  for (int r : {1, 3, 1}) window->tapView(table->cellForRowAtIndexPath({0, r}));
  EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 3}}));
  EXPECT_EQ(rows->deselected, (std::vector<IndexPath>{{0, 1}}));
  EXPECT_FALSE(table->showDeleteConfirmationForRow({0, 99999}));
}

TEST_F(TableViewTest, InsertKeepsCellsAndAMismatchReloads) {
  // Held to check that the same cell object serves the row after the insert shifts it to row 1.
  auto first = table->cellForRowAtIndexPath({0, 0});
  rows->items.insert(rows->items.begin(), "new");
  table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Top);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), first);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "new");
  // The data source says two rows went, the call says one: everything reloads.
  rows->items.erase(rows->items.begin(), rows->items.begin() + 2);
  // The count drops by two but the call names one row, so the table reloads: 1001 - 2 = 999 rows,
  // and row 0 shows "row 1" since "new" and "row 0" are gone.
  table->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
  EXPECT_EQ(table->numberOfRowsInSection(0), 999);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "row 1");
}

class Sections : public TableViewDataSource, public TableViewDelegate {
 public:
  // Rows are 30 points in section 0 and 50 in section 1; headers are 20 points, and only section 1
  // has a 10-point footer.
  std::vector<std::vector<std::string>> data{{"a0", "a1", "a2"}, {"b0", "b1"}};
  int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(data.size()); }
  int tableView_numberOfRowsInSection(TableView&, int s) override { return static_cast<int>(data[s].size()); }
  std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& tv, IndexPath ip) override {
    auto cell = tv.dequeueReusableCellWithIdentifier("c");
    if (!cell) cell = TableViewCell::create(TableViewCellStyle::Default, "c");
    cell->textLabel()->setText(data[ip.section][ip.row]);
    return cell;
  }
  std::optional<double> tableView_heightForRowAtIndexPath(TableView&, IndexPath ip) override {
    return ip.section == 0 ? 30 : 50;
  }
  std::optional<double> tableView_heightForHeaderInSection(TableView&, int) override { return 20; }
  std::optional<double> tableView_heightForFooterInSection(TableView&, int s) override { return s == 1 ? 10 : 0; }
  // Each header is tagged 100 + section so the test can tell which view the table placed.
  std::shared_ptr<View> tableView_viewForHeaderInSection(TableView&, int s) override {
    auto v = View::create();
    v->setTag(100 + s);
    return v;
  }
  // Changes only the model; the test then calls the table's moveRowAtIndexPath itself.
  void tableView_moveRowAtIndexPath_toIndexPath(TableView&, IndexPath from, IndexPath to) override {
    auto item = data[from.section][from.row];
    data[from.section].erase(data[from.section].begin() + from.row);
    data[to.section].insert(data[to.section].begin() + to.row, item);
  }
};

TEST_F(TableViewTest, SectionsHeadersFootersAndEditsKeepGeometryAndSelection) {
  auto s = std::make_shared<Sections>();
  auto grouped = TableView::create({0, 0, 320, 400}, TableViewStyle::Grouped);
  grouped->setDataSource(s);
  grouped->setDelegate(s);
  window->addSubview(grouped);
  grouped->layoutIfNeeded();
  // 20 + 3*30 + 0, then 20 + 2*50 + 10.
  EXPECT_EQ(grouped->rectForRowAtIndexPath({0, 1}), (Rect{0, 50, 320, 30}));
  EXPECT_EQ(grouped->rectForHeaderInSection(1), (Rect{0, 110, 320, 20}));
  EXPECT_EQ(grouped->rectForRowAtIndexPath({1, 1}), (Rect{0, 180, 320, 50}));
  EXPECT_EQ(grouped->contentSize().height, 240);
  // y 185 falls in row {1,1} (180 to 230); y 115 lies in section 1's header (110 to 130), so no
  // row is found.
  EXPECT_EQ(grouped->indexPathForRowAtPoint({10, 185}), (IndexPath{1, 1}));
  EXPECT_FALSE(grouped->indexPathForRowAtPoint({10, 115}));  // on a header
  ASSERT_NE(grouped->headerViewForSection(1), nullptr);
  EXPECT_EQ(grouped->headerViewForSection(1)->tag(), 101);
  EXPECT_EQ(grouped->headerViewForSection(1)->frame(), (Rect{0, 110, 320, 20}));

  // The selection follows its row through a move and a delete above it.
  grouped->selectRowAtIndexPath(IndexPath{1, 1}, false, TableViewScrollPosition::None);
  // Moving a0 to the top of section 1 shifts the selected b1 from {1,1} to {1,2}.
  s->tableView_moveRowAtIndexPath_toIndexPath(*grouped, {0, 0}, {1, 0});
  grouped->moveRowAtIndexPath({0, 0}, {1, 0});
  EXPECT_EQ(grouped->indexPathForSelectedRow(), (IndexPath{1, 2}));
  EXPECT_EQ(grouped->cellForRowAtIndexPath({1, 0})->textLabel()->text(), "a0");
  // The moved row takes section 1's 50-point height, since heights are asked of the delegate again
  // after a move.
  EXPECT_EQ(grouped->rectForRowAtIndexPath({1, 0}).height(), 50);
  s->data[1].erase(s->data[1].begin());
  // Removing a0 at {1,0}, above the selection, brings the selection back from {1,2} to {1,1}.
  grouped->deleteRowsAtIndexPaths({{1, 0}}, TableViewRowAnimation::Fade);
  EXPECT_EQ(grouped->indexPathForSelectedRow(), (IndexPath{1, 1}));

  s->data[0][0] = "changed";
  // A row reload asks the data source for the row again, so the cell shows the new text.
  grouped->reloadRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::None);
  EXPECT_EQ(grouped->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "changed");
}

}  // namespace
}  // namespace pf

namespace {

// One accessory handed from cell to cell, as settings rows do when cells are reused: the cell it
// left no longer takes it away from the cell it is in.
TEST(TableViewCellTest, AnAccessoryThatMovedOnStaysWithItsNewCell) {
  auto a = pf::TableViewCell::create(pf::TableViewCellStyle::Default, "c");
  auto b = pf::TableViewCell::create(pf::TableViewCellStyle::Default, "c");
  auto shared = pf::View::create(pf::Rect{0, 0, 51, 31});
  a->setAccessoryView(shared);
  // b adopting the view moves it into b, while a still holds a reference to it.
  b->setAccessoryView(shared);
  EXPECT_EQ(shared->superview(), b);
  // Clearing a's accessory leaves the view in b because its superview is no longer a.
  a->setAccessoryView(nullptr);
  EXPECT_EQ(shared->superview(), b);
  a->setFrame({0, 0, 320, 44});
  a->layoutIfNeeded();
  EXPECT_EQ(shared->superview(), b);
  EXPECT_FALSE(a->accessoryView());
}

}  // namespace
