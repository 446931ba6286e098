// pf::TableView: a scrolling list of rows in sections, fed by a data source and a delegate.
//
// Main thread only. Row, header and footer heights are asked of the delegate once per reload
// and kept with their running offsets, so the rows on screen are found by binary search from
// the content offset. Cells exist only for visible rows: a row that scrolls away gives its cell
// to the reuse queue of its identifier, where dequeueReusableCellWithIdentifier() finds it.
// Data is first asked for at the first layout (or on the first question about rows) after the
// data source is set or reloadData() is called; inserts, deletes, moves and partial reloads
// re-read the heights and keep the cells of rows that stay. Counts from the data source that do
// not match an insert or delete make the table reload everything rather than show wrong rows.
// A swipe to the left over a row shows its delete confirmation button (when the data source
// lets the row be edited); tapping it commits the delete through the data source.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/swipe_gesture.h"
#include "platform/ui/table_view_cell.h"

namespace pf {

class TableView;

struct IndexPath {
  int section = 0;
  int row = 0;
  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None, SingleLine };

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSectionsInTableView(TableView& tv) { (void)tv; return 1; }
  virtual int tableView_numberOfRowsInSection(TableView& tv, int section) = 0;
  virtual std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& tv, IndexPath ip) = 0;
  virtual std::optional<std::string> tableView_titleForHeaderInSection(TableView& tv, int section) {
    (void)tv, (void)section;
    return std::nullopt;
  }
  virtual std::optional<std::string> tableView_titleForFooterInSection(TableView& tv, int section) {
    (void)tv, (void)section;
    return std::nullopt;
  }
  virtual bool tableView_canEditRowAtIndexPath(TableView& tv, IndexPath ip) { (void)tv, (void)ip; return true; }
  virtual void tableView_commitEditingStyle_forRowAtIndexPath(TableView& tv, TableViewCellEditingStyle style,
                                                              IndexPath ip) {
    (void)tv, (void)style, (void)ip;
  }
  virtual bool tableView_canMoveRowAtIndexPath(TableView& tv, IndexPath ip) { (void)tv, (void)ip; return false; }
  virtual void tableView_moveRowAtIndexPath_toIndexPath(TableView& tv, IndexPath from, IndexPath to) {
    (void)tv, (void)from, (void)to;
  }
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // nullopt: the table's rowHeight (sectionHeaderHeight, sectionFooterHeight).
  virtual std::optional<double> tableView_heightForRowAtIndexPath(TableView& tv, IndexPath ip) {
    (void)tv, (void)ip;
    return std::nullopt;
  }
  virtual std::optional<double> tableView_heightForHeaderInSection(TableView& tv, int section) {
    (void)tv, (void)section;
    return std::nullopt;
  }
  virtual std::optional<double> tableView_heightForFooterInSection(TableView& tv, int section) {
    (void)tv, (void)section;
    return std::nullopt;
  }
  virtual std::shared_ptr<View> tableView_viewForHeaderInSection(TableView& tv, int section) {
    (void)tv, (void)section;
    return nullptr;
  }
  virtual std::shared_ptr<View> tableView_viewForFooterInSection(TableView& tv, int section) {
    (void)tv, (void)section;
    return nullptr;
  }
  virtual void tableView_willDisplayCell_forRowAtIndexPath(TableView& tv, TableViewCell& cell, IndexPath ip) {
    (void)tv, (void)cell, (void)ip;
  }
  // The row to select instead, or nullopt for none.
  virtual std::optional<IndexPath> tableView_willSelectRowAtIndexPath(TableView& tv, IndexPath ip) {
    (void)tv;
    return ip;
  }
  virtual void tableView_didSelectRowAtIndexPath(TableView& tv, IndexPath ip) { (void)tv, (void)ip; }
  virtual void tableView_didDeselectRowAtIndexPath(TableView& tv, IndexPath ip) { (void)tv, (void)ip; }
  virtual TableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(TableView& tv, IndexPath ip) {
    (void)tv, (void)ip;
    return TableViewCellEditingStyle::Delete;
  }
  virtual std::optional<std::string> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(TableView& tv,
                                                                                                IndexPath ip) {
    (void)tv, (void)ip;
    return std::nullopt;
  }
  virtual void tableView_willBeginEditingRowAtIndexPath(TableView& tv, IndexPath ip) { (void)tv, (void)ip; }
  virtual void tableView_didEndEditingRowAtIndexPath(TableView& tv, IndexPath ip) { (void)tv, (void)ip; }
};

class TableView : public ScrollView, public GestureRecognizerDelegate {
 public:
  static std::shared_ptr<TableView> create(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
  std::shared_ptr<TableView> selfTable() { return std::static_pointer_cast<TableView>(self()); }

  TableViewStyle style() const { return style_; }
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<TableViewDataSource> ds);
  std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<TableViewDelegate> d);

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h) { rowHeight_ = h; setNeedsReload(); }
  double sectionHeaderHeight() const { return headerHeight_; }
  void setSectionHeaderHeight(double h) { headerHeight_ = h; setNeedsReload(); }
  double sectionFooterHeight() const { return footerHeight_; }
  void setSectionFooterHeight(double h) { footerHeight_ = h; setNeedsReload(); }
  std::shared_ptr<View> tableHeaderView() const { return tableHeader_; }
  void setTableHeaderView(std::shared_ptr<View> v);
  std::shared_ptr<View> tableFooterView() const { return tableFooter_; }
  void setTableFooterView(std::shared_ptr<View> v);
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; setNeedsDisplay(); }
  Color separatorColor() const { return separatorColor_; }
  void setSeparatorColor(Color c) { separatorColor_ = c; setNeedsDisplay(); }

  void reloadData();
  void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
  void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void moveRowAtIndexPath(IndexPath from, IndexPath to);
  void beginUpdates() {}
  void endUpdates() {}
  TableViewRowAnimation lastRowAnimation() const { return lastAnimation_; }

  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  std::size_t reusableCellCount(const std::string& identifier) const;

  int numberOfSections();
  int numberOfRowsInSection(int section);
  Rect rectForRowAtIndexPath(IndexPath ip);
  Rect rectForSection(int section);
  Rect rectForHeaderInSection(int section);
  Rect rectForFooterInSection(int section);
  // Point in the table's bounds (content) coordinates.
  std::optional<IndexPath> indexPathForRowAtPoint(Point p);
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
  std::vector<IndexPath> indexPathsForRowsInRect(const Rect& rect);
  std::vector<IndexPath> indexPathsForVisibleRows();
  std::vector<std::shared_ptr<TableViewCell>> visibleCells();
  // Only a visible row has a cell.
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath ip);
  std::shared_ptr<View> headerViewForSection(int section);
  void scrollToRowAtIndexPath(IndexPath ip, TableViewScrollPosition position, bool animated);

  // Selection.
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool on) { allowsSelection_ = on; }
  bool allowsSelectionDuringEditing() const { return allowsSelectionEditing_; }
  void setAllowsSelectionDuringEditing(bool on) { allowsSelectionEditing_ = on; }
  bool allowsMultipleSelectionDuringEditing() const { return allowsMultipleEditing_; }
  void setAllowsMultipleSelectionDuringEditing(bool on) { allowsMultipleEditing_ = on; }
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool on) { allowsMultiple_ = on; }
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const;
  void selectRowAtIndexPath(std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position);
  void deselectRowAtIndexPath(IndexPath ip, bool animated);

  // Editing.
  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated = false);
  // Shows the delete confirmation of a row, as a swipe does. Returns whether it shows.
  bool showDeleteConfirmationForRow(IndexPath ip);
  std::optional<IndexPath> rowShowingDeleteConfirmation() const { return confirming_; }
  void hideDeleteConfirmation();
  std::shared_ptr<SwipeGesture> swipeGestureRecognizer() const { return swipe_; }

  // Touches select rows; the swipe recogniser runs alongside the scrolling pan.
  void touchesBegan(const std::vector<Touch>& touches) override;
  void touchesMoved(const std::vector<Touch>& touches) override;
  void touchesEnded(const std::vector<Touch>& touches) override;
  void touchesCancelled(const std::vector<Touch>& touches) override;
  bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& a,
                                                                            GestureRecognizer& b) override;
  bool gestureRecognizerShouldBegin(GestureRecognizer& g) override;

  void layoutSubviews() override;
  // How many cells the data source has handed over in all (for tests and benchmarks).
  std::size_t cellsReceived() const { return cellsReceived_; }

 protected:
  TableView(const Rect& frame, TableViewStyle style);
  void contentOffsetDidChange() override;
  void didMoveToSuperview() override;

 private:
  struct Section {
    double top = 0;
    double header = 0;
    double footer = 0;
    std::vector<double> rowTops;  // rows + 1 running offsets from the first row's top
    int rows() const { return static_cast<int>(rowTops.size()) - 1; }
    double height() const { return header + rowTops.back() + footer; }
  };
  void setNeedsReload();
  void refreshIfNeeded();
  void computeGeometry();
  void layoutCells();
  void enqueue(const std::shared_ptr<TableViewCell>& cell);
  std::shared_ptr<TableViewCell> makeCell(IndexPath ip);
  bool validRow(IndexPath ip) const;
  void userTapped(IndexPath ip);
  void handleSwipe(SwipeGesture& g);
  void commitDelete(const std::weak_ptr<TableViewCell>& cell);
  template <class F>
  void remap(F map);

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> tableDelegate_;
  double rowHeight_ = 44, headerHeight_ = -1, footerHeight_ = -1;
  std::shared_ptr<View> tableHeader_, tableFooter_;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  Color separatorColor_ = Color(0xFFE0E0E0u);
  std::vector<Section> sections_;
  bool needsReload_ = true;
  bool inLayout_ = false;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuse_;
  std::map<int, std::shared_ptr<View>> headers_, footers_;
  std::set<IndexPath> selected_;
  bool allowsSelection_ = true, allowsSelectionEditing_ = false, allowsMultipleEditing_ = false, allowsMultiple_ = false;
  bool editing_ = false;
  std::optional<IndexPath> confirming_;
  std::optional<IndexPath> pressed_;
  bool swallowTouch_ = false;
  std::shared_ptr<SwipeGesture> swipe_;
  TableViewRowAnimation lastAnimation_ = TableViewRowAnimation::None;
  std::size_t cellsReceived_ = 0;
  bool swipeInstalled_ = false;
};

}  // namespace pf
