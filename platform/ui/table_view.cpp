/*
 * Lays out rows from a data source inside a scroll view. computeGeometry() asks the data source
 * and delegate for section, header, footer and row heights and stores cumulative row offsets in
 * sections_. layoutCells() turns the rows crossing the bounds into cells in visible_ and recycles
 * the rest through per-identifier reuse queues. Setters only set needsReload_, and queries call
 * refreshIfNeeded() first so they see current geometry. Row inserts, deletes, moves and reloads
 * recompute geometry and remap cells, selection and the pending delete confirmation, falling back
 * to reloadData() when the counts disagree.
 */
#include "platform/ui/table_view.h"

#include <algorithm>
#include <cmath>

namespace pf {

std::shared_ptr<TableView> TableView::create(Rect frame, TableViewStyle style) {
  auto tv = std::shared_ptr<TableView>(new TableView(frame, style));
  // Runs swipe setup once the shared pointer exists. swipeInstalled_ makes later superview moves
  // skip it.
  tv->didMoveToSuperview();
  return tv;
}

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setBackgroundColor(style == TableViewStyle::Grouped ? Color(0xFFEFEFF4u) : Color::white());
  setAlwaysBounceVertical(true);
  swipe_ = SwipeGesture::create(SwipeDirection::Left);
}

void TableView::didMoveToSuperview() {
  ScrollView::didMoveToSuperview();
  if (swipeInstalled_) return;
  swipeInstalled_ = true;
  auto me = selfTable();
  // The aliasing constructor gives a delegate pointer that shares the table's ownership, so the
  // weak delegate expires with the table.
  swipe_->setDelegate(std::weak_ptr<GestureRecognizerDelegate>(std::shared_ptr<GestureRecognizerDelegate>(me, me.get())));
  swipe_->setCancelsTouchesInView(false);
  addGestureRecognizer(swipe_);
  std::weak_ptr<View> weak = me;
  // The target holds only a weak reference so the gesture does not keep the table alive.
  swipe_->addTarget([weak](GestureRecognizer& g) {
    if (auto v = weak.lock()) static_cast<TableView*>(v.get())->handleSwipe(static_cast<SwipeGesture&>(g));
  });
  // The pan gets the same delegate, so both recognisers ask the table about simultaneous
  // recognition.
  panGestureRecognizer()->setDelegate(swipe_->delegate());
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> ds) {
  dataSource_ = std::move(ds);
  setNeedsReload();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
  tableDelegate_ = d;
  // The delegate is also registered as the scroll view delegate. An already expired pointer
  // registers an empty one.
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
  setNeedsReload();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
  if (tableHeader_) tableHeader_->removeFromSuperview();
  tableHeader_ = std::move(v);
  if (tableHeader_) addSubview(tableHeader_);
  setNeedsReload();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
  if (tableFooter_) tableFooter_->removeFromSuperview();
  tableFooter_ = std::move(v);
  if (tableFooter_) addSubview(tableFooter_);
  setNeedsReload();
}

void TableView::setNeedsReload() {
  needsReload_ = true;
  setNeedsLayout();
}

void TableView::refreshIfNeeded() {
  if (needsReload_) reloadData();
}

// --- geometry --------------------------------------------------------------------------------

void TableView::computeGeometry() {
  auto ds = dataSource();
  auto d = tableDelegate();
  sections_.clear();
  // Sections start below the table header. y accumulates section heights in content coordinates.
  double y = tableHeader_ ? tableHeader_->frame().height() : 0;
  // A negative section count is treated as zero. With no data source the loop never runs, so ds is
  // non-null inside it.
  int count = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
  bool grouped = style_ == TableViewStyle::Grouped;
  for (int s = 0; s < count; ++s) {
    Section sec;
    sec.top = y;
    auto headerView = d ? d->tableView_viewForHeaderInSection(*this, s) : nullptr;
    bool headerTitle = ds->tableView_titleForHeaderInSection(*this, s).has_value();
    std::optional<double> hh = d ? d->tableView_heightForHeaderInSection(*this, s) : std::nullopt;
    // Precedence is delegate height, then headerHeight_ when non-negative, then a default. For
    // example, a titled header is 22 plain or 46 grouped, and an untitled one is 0 plain or 10
    // grouped.
    if (hh) sec.header = *hh;
    else if (headerHeight_ >= 0) sec.header = headerHeight_;
    else sec.header = (headerView || headerTitle) ? (grouped ? 46 : 22) : (grouped ? 10 : 0);
    if (headerView) headers_[s] = headerView;
    bool footerTitle = ds->tableView_titleForFooterInSection(*this, s).has_value();
    auto footerView = d ? d->tableView_viewForFooterInSection(*this, s) : nullptr;
    std::optional<double> fh = d ? d->tableView_heightForFooterInSection(*this, s) : std::nullopt;
    if (fh) sec.footer = *fh;
    else if (footerHeight_ >= 0) sec.footer = footerHeight_;
    else sec.footer = (footerView || footerTitle) ? (grouped ? 46 : 22) : (grouped ? 10 : 0);
    if (footerView) footers_[s] = footerView;
    int rows = std::max(0, ds->tableView_numberOfRowsInSection(*this, s));
    // rowTops holds each row's top offset from the section's first row, plus one extra entry for
    // the total. Heights 44, 44, 44 give {0, 44, 88, 132}.
    sec.rowTops.resize(static_cast<std::size_t>(rows) + 1);
    double acc = 0;
    for (int r = 0; r < rows; ++r) {
      sec.rowTops[static_cast<std::size_t>(r)] = acc;
      std::optional<double> h = d ? d->tableView_heightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
      double rh = h ? *h : rowHeight_;
      // Non-finite or non-positive heights count as zero, so a bad value cannot push later rows
      // backwards.
      acc += std::isfinite(rh) && rh > 0 ? rh : 0;
    }
    sec.rowTops.back() = acc;
    y += sec.height();
    sections_.push_back(std::move(sec));
  }
  // The footer goes after the last section and adds its height to the content size.
  if (tableFooter_) {
    Rect f = tableFooter_->frame();
    tableFooter_->setFrame({0, y, bounds().width(), f.height()});
    y += f.height();
  }
  if (tableHeader_) {
    Rect f = tableHeader_->frame();
    tableHeader_->setFrame({0, 0, bounds().width(), f.height()});
  }
  setContentSize({bounds().width(), y});
}

bool TableView::validRow(IndexPath ip) const {
  return ip.section >= 0 && ip.section < static_cast<int>(sections_.size()) && ip.row >= 0 &&
         ip.row < sections_[static_cast<std::size_t>(ip.section)].rows();
}

int TableView::numberOfSections() {
  refreshIfNeeded();
  return static_cast<int>(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
  refreshIfNeeded();
  if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
  return sections_[static_cast<std::size_t>(section)].rows();
}

Rect TableView::rectForRowAtIndexPath(IndexPath ip) {
  refreshIfNeeded();
  if (!validRow(ip)) return {};
  const Section& s = sections_[static_cast<std::size_t>(ip.section)];
  auto r = static_cast<std::size_t>(ip.row);
  // A row's top is section top plus header plus its offset, and its height is the difference of
  // consecutive offsets.
  return {0, s.top + s.header + s.rowTops[r], bounds().width(), s.rowTops[r + 1] - s.rowTops[r]};
}

Rect TableView::rectForSection(int section) {
  refreshIfNeeded();
  if (section < 0 || section >= static_cast<int>(sections_.size())) return {};
  const Section& s = sections_[static_cast<std::size_t>(section)];
  return {0, s.top, bounds().width(), s.height()};
}

Rect TableView::rectForHeaderInSection(int section) {
  Rect r = rectForSection(section);
  if (r.isEmpty()) return {};
  return {0, r.y(), r.width(), sections_[static_cast<std::size_t>(section)].header};
}

Rect TableView::rectForFooterInSection(int section) {
  Rect r = rectForSection(section);
  if (r.isEmpty()) return {};
  double f = sections_[static_cast<std::size_t>(section)].footer;
  // The footer sits flush with the bottom of the section's rectangle.
  return {0, r.maxY() - f, r.width(), f};
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) {
  refreshIfNeeded();
  std::vector<IndexPath> out;
  double top = rect.minY(), bottom = rect.maxY();
  for (std::size_t si = 0; si < sections_.size(); ++si) {
    const Section& s = sections_[si];
    double first = s.top + s.header;
    // Skips sections that end at or above the rect and stops at the first section starting at or
    // below its bottom.
    if (first + s.rowTops.back() <= top) continue;
    if (first >= bottom) break;
    // First row whose bottom is below `top`.
    auto it = std::upper_bound(s.rowTops.begin() + 1, s.rowTops.end(), top - first);
    // With rowTops {0, 44, 88, 132} and top − first = 50, upper_bound lands on 88 (index 2), so
    // the scan starts at row 1, which spans 44..88.
    for (auto r = static_cast<int>(it - s.rowTops.begin()) - 1; r < s.rows(); ++r) {
      double y = first + s.rowTops[static_cast<std::size_t>(r)];
      if (y >= bottom) break;
      // Zero-height rows are included only when their position lies inside the rect, not when they
      // sit on its top edge.
      if (s.rowTops[static_cast<std::size_t>(r) + 1] > s.rowTops[static_cast<std::size_t>(r)] || y >= top)
        out.push_back({static_cast<int>(si), r});
    }
  }
  return out;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
  // Queries a 1×1 rect at the point and then confirms containment, so points in headers, footers
  // or gaps give nullopt.
  for (auto& ip : indexPathsForRowsInRect({p.x, p.y, 1, 1}))
    if (rectForRowAtIndexPath(ip).contains(p)) return ip;
  return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) {
  refreshIfNeeded();
  // Searches only cells currently on screen.
  for (auto& [ip, c] : visible_)
    if (c.get() == cell) return ip;
  return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  refreshIfNeeded();
  // Lays out first so the answer matches the current scroll position.
  layoutCells();
  std::vector<IndexPath> out;
  for (auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
  refreshIfNeeded();
  layoutCells();
  std::vector<std::shared_ptr<TableViewCell>> out;
  for (auto& [ip, c] : visible_) out.push_back(c);
  return out;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath ip) {
  refreshIfNeeded();
  layoutCells();
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::headerViewForSection(int section) {
  refreshIfNeeded();
  auto it = headers_.find(section);
  return it == headers_.end() ? nullptr : it->second;
}

// --- cells -----------------------------------------------------------------------------------

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto it = reuse_.find(identifier);
  if (it == reuse_.end() || it->second.empty()) return nullptr;
  auto cell = it->second.back();
  it->second.pop_back();
  // Cells leave the queue already reset by prepareForReuse.
  cell->prepareForReuse();
  return cell;
}

std::size_t TableView::reusableCellCount(const std::string& identifier) const {
  auto it = reuse_.find(identifier);
  return it == reuse_.end() ? 0 : it->second.size();
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
  cell->removeFromSuperview();
  if (!cell->reuseIdentifier().empty()) {
    auto& q = reuse_[cell->reuseIdentifier()];
    // Each identifier keeps at most 64 spare cells. Cells with an empty identifier are dropped
    // instead of queued.
    if (q.size() < 64) q.push_back(cell);
  }
}

std::shared_ptr<TableViewCell> TableView::makeCell(IndexPath ip) {
  auto ds = dataSource();
  std::shared_ptr<TableViewCell> cell = ds ? ds->tableView_cellForRowAtIndexPath(*this, ip) : nullptr;
  // A data source that hands over nothing gets an empty row rather than a crash.
  if (!cell) cell = TableViewCell::create(TableViewCellStyle::Default, "");
  // Counts every cell obtained, including empty fallback cells.
  ++cellsReceived_;
  return cell;
}

void TableView::reloadData() {
  needsReload_ = false;
  // The confirmation is put away before cells are recycled, so the delegate hears didEnd for the
  // old row.
  hideDeleteConfirmation();
  for (auto& [ip, c] : visible_) enqueue(c);
  visible_.clear();
  for (auto& [s, v] : headers_) v->removeFromSuperview();
  for (auto& [s, v] : footers_) v->removeFromSuperview();
  headers_.clear();
  footers_.clear();
  // A full reload drops all selection.
  selected_.clear();
  computeGeometry();
  layoutCells();
}

void TableView::layoutCells() {
  // inLayout_ stops re-entry from setFrame, insertSubview or delegate callbacks. While a reload is
  // pending, geometry is stale, so nothing is laid out.
  if (inLayout_ || needsReload_) return;
  inLayout_ = true;
  auto d = tableDelegate();
  Rect visibleRect = bounds();
  auto wanted = indexPathsForRowsInRect(visibleRect);
  std::set<IndexPath> want(wanted.begin(), wanted.end());
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (!want.count(it->first)) {
      // A recycled confirming row loses its confirmation silently, without the delegate callback.
      if (confirming_ && *confirming_ == it->first) confirming_.reset();
      enqueue(it->second);
      it = visible_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& ip : wanted) {
    auto it = visible_.find(ip);
    std::shared_ptr<TableViewCell> cell;
    bool fresh = it == visible_.end();
    if (fresh) {
      cell = makeCell(ip);
      visible_[ip] = cell;
    } else {
      cell = it->second;
    }
    // Frames are refreshed for existing cells too, since geometry may have changed under them.
    cell->setFrame(rectForRowAtIndexPath(ip));
    if (fresh) {
      cell->setEditing(editing_);
      cell->setSelected(selected_.count(ip) != 0);
      // Cells go to the back so header and footer views, added later, draw above them.
      insertSubview(cell, 0);
      if (d) d->tableView_willDisplayCell_forRowAtIndexPath(*this, *cell, ip);
    }
  }
  // Section headers and footers of the sections on screen.
  for (std::size_t si = 0; si < sections_.size(); ++si) {
    int s = static_cast<int>(si);
    for (int kind = 0; kind < 2; ++kind) {
      auto& views = kind == 0 ? headers_ : footers_;
      Rect r = kind == 0 ? rectForHeaderInSection(s) : rectForFooterInSection(s);
      bool show = r.height() > 0 && r.intersects(visibleRect);
      auto it = views.find(s);
      if (!show) {
        // Off-screen headers are only detached and stay in the map for reuse.
        if (it != views.end()) it->second->removeFromSuperview();
        continue;
      }
      if (it == views.end()) {
        auto ds = dataSource();
        auto title = ds ? (kind == 0 ? ds->tableView_titleForHeaderInSection(*this, s)
                                     : ds->tableView_titleForFooterInSection(*this, s))
                        : std::nullopt;
        // Without a delegate view or a title, the header area stays empty.
        if (!title) continue;
        auto label = Label::create();
        label->setText(*title);
        label->setFont(Font::boldSystem(style_ == TableViewStyle::Grouped ? 17 : 15));
        label->setBackgroundColor(style_ == TableViewStyle::Grouped ? Color::clear() : Color(0xFFA0A8B0u));
        label->setTextColor(style_ == TableViewStyle::Grouped ? Color(0xFF4C566Cu) : Color::white());
        it = views.emplace(s, label).first;
      }
      it->second->setFrame(r);
      if (it->second->superview().get() != this) addSubview(it->second);
    }
  }
  inLayout_ = false;
}

void TableView::layoutSubviews() {
  refreshIfNeeded();
  // Keeps the content width equal to the bounds width after a resize, without recomputing row
  // geometry.
  if (contentSize().width != bounds().width()) setContentSize({bounds().width(), contentSize().height});
  layoutCells();
}

void TableView::contentOffsetDidChange() {
  // Scrolling lays out cells only when geometry is current.
  if (!needsReload_) layoutCells();
}

template <class F>
void TableView::remap(F map) {
  // Rebuilds visible_, selected_ and confirming_ under map. Cells whose path maps to nullopt are
  // recycled, and such selections and confirmations are dropped.
  std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
  for (auto& [ip, c] : visible_) {
    if (auto to = map(ip)) moved[*to] = c;
    else enqueue(c);
  }
  visible_ = std::move(moved);
  std::set<IndexPath> sel;
  for (auto& ip : selected_)
    if (auto to = map(ip)) sel.insert(*to);
  selected_ = std::move(sel);
  if (confirming_) confirming_ = map(*confirming_);
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  if (needsReload_) return reloadData();
  std::set<int> which(sections.begin(), sections.end());
  remap([&](IndexPath ip) -> std::optional<IndexPath> {
    if (which.count(ip.section)) return std::nullopt;
    return ip;
  });
  for (int s : sections) {
    if (auto it = headers_.find(s); it != headers_.end()) {
      it->second->removeFromSuperview();
      headers_.erase(it);
    }
    if (auto it = footers_.find(s); it != footers_.end()) {
      it->second->removeFromSuperview();
      footers_.erase(it);
    }
  }
  computeGeometry();
  // Selections in reloaded sections that now have fewer rows are pruned.
  for (auto it = selected_.begin(); it != selected_.end();) it = validRow(*it) ? std::next(it) : selected_.erase(it);
  layoutCells();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  if (needsReload_) return reloadData();
  for (auto& ip : rows) {
    auto it = visible_.find(ip);
    if (it == visible_.end()) continue;
    enqueue(it->second);
    visible_.erase(it);
  }
  computeGeometry();
  layoutCells();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  if (needsReload_) return reloadData();
  std::vector<int> before;
  for (auto& s : sections_) before.push_back(s.rows());
  computeGeometry();
  std::map<int, std::vector<int>> added;
  for (auto& ip : rows) added[ip.section].push_back(ip.row);
  bool consistent = sections_.size() == before.size();
  for (std::size_t s = 0; consistent && s < before.size(); ++s)
    consistent = sections_[s].rows() == before[s] + static_cast<int>(added[static_cast<int>(s)].size());
  if (!consistent) return reloadData();
  for (auto& [s, list] : added) std::sort(list.begin(), list.end());
  remap([&](IndexPath ip) -> std::optional<IndexPath> {
    auto it = added.find(ip.section);
    if (it == added.end()) return ip;
    int row = ip.row;
    for (int r : it->second)
      if (r <= row) ++row;
    return IndexPath{ip.section, row};
  });
  layoutCells();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  if (needsReload_) return reloadData();
  std::vector<int> before;
  for (auto& s : sections_) before.push_back(s.rows());
  // The set collapses duplicate paths, so each row is counted once in the consistency check.
  std::set<IndexPath> gone(rows.begin(), rows.end());
  computeGeometry();
  std::map<int, int> removed;
  for (auto& ip : gone) removed[ip.section]++;
  bool consistent = sections_.size() == before.size();
  for (std::size_t s = 0; consistent && s < before.size(); ++s)
    consistent = sections_[s].rows() == before[s] - removed[static_cast<int>(s)];
  if (!consistent) return reloadData();
  remap([&](IndexPath ip) -> std::optional<IndexPath> {
    if (gone.count(ip)) return std::nullopt;
    int shift = 0;
    for (auto& g : gone)
      if (g.section == ip.section && g.row < ip.row) ++shift;
    return IndexPath{ip.section, ip.row - shift};
  });
  layoutCells();
}

void TableView::insertSections(const std::vector<int>&, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  // Section inserts and deletes always fall back to a full reload.
  reloadData();
}

void TableView::deleteSections(const std::vector<int>&, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  reloadData();
}

void TableView::moveRowAtIndexPath(IndexPath from, IndexPath to) {
  refreshIfNeeded();
  if (!validRow(from)) return;
  computeGeometry();
  // An invalid destination after recomputing geometry means the data no longer fits, so everything
  // reloads.
  if (!validRow(to)) return reloadData();
  remap([&](IndexPath ip) -> std::optional<IndexPath> {
    if (ip == from) return to;
    IndexPath p = ip;
    if (p.section == from.section && p.row > from.row) --p.row;
    // Closing the gap at from and then opening one at to: moving (0,1) to (0,3) sends rows 2 and 3
    // to 1 and 2, and leaves row 4 at 4.
    if (p.section == to.section && p.row >= to.row) ++p.row;
    return p;
  });
  layoutCells();
}

void TableView::scrollToRowAtIndexPath(IndexPath ip, TableViewScrollPosition position, bool animated) {
  Rect r = rectForRowAtIndexPath(ip);
  if (r.isEmpty() && !validRow(ip)) return;
  // The rows show between the insets: a banner or bar over the table hides what lies under it.
  const EdgeInsets in = contentInset();
  // With a top inset of 64, no bottom inset and a height of 568, h is 504 and Top scrolls to the
  // row's y minus 64.
  const double top = in.top, h = bounds().height() - in.top - in.bottom;
  double y = contentOffset().y;
  switch (position) {
    case TableViewScrollPosition::Top: y = r.y() - top; break;
    case TableViewScrollPosition::Middle: y = r.midY() - h / 2 - top; break;
    case TableViewScrollPosition::Bottom: y = r.maxY() - h - top; break;
    case TableViewScrollPosition::None:
      // None scrolls only as far as needed to bring the row fully between the insets.
      if (r.y() < y + top) y = r.y() - top;
      else if (r.maxY() > y + top + h) y = r.maxY() - h - top;
      break;
  }
  Point lo = minimumOffset(), hi = maximumOffset();
  // The target offset is clamped to the scroll range, so rows near either end may not reach the
  // requested position.
  setContentOffset({contentOffset().x, std::clamp(y, lo.y, hi.y)}, animated);
}

// --- selection -------------------------------------------------------------------------------

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  // Returns the first path in the set's order when several rows are selected.
  return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

void TableView::selectRowAtIndexPath(std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position) {
  refreshIfNeeded();
  bool multiple = editing_ ? allowsMultipleEditing_ : allowsMultiple_;
  // In single-selection mode, or when ip is nullopt, every other selection is cleared without
  // delegate callbacks.
  if (!multiple || !ip) {
    for (auto& old : std::vector<IndexPath>(selected_.begin(), selected_.end()))
      if (!ip || old != *ip) deselectRowAtIndexPath(old, animated);
  }
  if (!ip || !validRow(*ip)) return;
  selected_.insert(*ip);
  if (auto c = cellForRowAtIndexPath(*ip)) c->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath ip, bool animated) {
  selected_.erase(ip);
  auto it = visible_.find(ip);
  if (it != visible_.end()) it->second->setSelected(false, animated);
}

void TableView::userTapped(IndexPath ip) {
  // While editing, allowing multiple selection also allows taps to select.
  bool allowed = editing_ ? (allowsSelectionEditing_ || allowsMultipleEditing_) : allowsSelection_;
  if (!allowed) return;
  auto d = tableDelegate();
  // Keeps the table alive while delegate callbacks run.
  auto keep = selfTable();
  bool multiple = editing_ ? allowsMultipleEditing_ : allowsMultiple_;
  // In multiple mode, a tap on a selected row toggles it off.
  if (multiple && selected_.count(ip)) {
    deselectRowAtIndexPath(ip, false);
    if (d) d->tableView_didDeselectRowAtIndexPath(*this, ip);
    return;
  }
  // The delegate may redirect the selection to another row or cancel it by returning nullopt.
  std::optional<IndexPath> target = d ? d->tableView_willSelectRowAtIndexPath(*this, ip) : ip;
  if (!target || !validRow(*target)) return;
  if (!multiple) {
    for (auto& old : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
      if (old == *target) continue;
      deselectRowAtIndexPath(old, false);
      if (d) d->tableView_didDeselectRowAtIndexPath(*this, old);
    }
  }
  selected_.insert(*target);
  if (auto c = cellForRowAtIndexPath(*target)) c->setSelected(true, false);
  if (d) d->tableView_didSelectRowAtIndexPath(*this, *target);
}

// --- touches ---------------------------------------------------------------------------------

void TableView::touchesBegan(const std::vector<Touch>& touches) {
  // Each new touch resets the swallow flag and any pressed row.
  swallowTouch_ = false;
  pressed_.reset();
  if (touches.empty()) return;
  if (confirming_) {
    // A touch anywhere else only puts the confirmation away.
    hideDeleteConfirmation();
    // The rest of this touch is ignored, so it cannot also select a row.
    swallowTouch_ = true;
    return;
  }
  auto ip = indexPathForRowAtPoint(touches.front().locationInView(this));
  if (!ip) return;
  pressed_ = ip;
  if (auto c = cellForRowAtIndexPath(*ip); c && allowsSelection_) c->setHighlighted(true);
}

void TableView::touchesMoved(const std::vector<Touch>& touches) {
  if (!pressed_ || touches.empty()) return;
  const Touch& t = touches.front();
  // Movement of more than 10 points from the start turns the press into a drag, dropping the
  // highlight and the pending tap.
  if (std::hypot(t.location.x - t.startLocation.x, t.location.y - t.startLocation.y) > 10) {
    if (auto c = cellForRowAtIndexPath(*pressed_)) c->setHighlighted(false);
    pressed_.reset();
  }
}

void TableView::touchesEnded(const std::vector<Touch>&) {
  if (swallowTouch_ || !pressed_) return;
  auto ip = *pressed_;
  pressed_.reset();
  if (auto c = cellForRowAtIndexPath(ip)) c->setHighlighted(false);
  // Geometry may have changed during the touch, so the row is checked again.
  if (validRow(ip)) userTapped(ip);
}

void TableView::touchesCancelled(const std::vector<Touch>&) {
  if (pressed_) {
    if (auto c = cellForRowAtIndexPath(*pressed_)) c->setHighlighted(false);
  }
  pressed_.reset();
}

bool TableView::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& a,
                                                                                     GestureRecognizer& b) {
  // The swipe that reveals a delete button and the scrolling pan share the finger.
  return (&a == swipe_.get() && &b == panGestureRecognizer().get()) ||
         (&b == swipe_.get() && &a == panGestureRecognizer().get());
}

bool TableView::gestureRecognizerShouldBegin(GestureRecognizer& g) {
  // Swipe-to-delete is disabled while editing.
  if (&g == swipe_.get()) return !editing_;
  return true;
}

// --- editing ---------------------------------------------------------------------------------

void TableView::setEditing(bool editing, bool animated) {
  if (editing_ == editing) return;
  hideDeleteConfirmation();
  editing_ = editing;
  // Changing mode clears all selection, without delegate callbacks.
  selected_.clear();
  for (auto& [ip, c] : visible_) {
    c->setSelected(false, animated);
    c->setEditing(editing, animated);
  }
}

void TableView::handleSwipe(SwipeGesture& g) {
  if (g.state() != GestureState::Ended || editing_) return;
  auto ip = indexPathForRowAtPoint(g.locationInView(this));
  if (!ip) return;
  // The finger lifted somewhere else; the row is where the swipe began.
  showDeleteConfirmationForRow(*ip);
}

bool TableView::showDeleteConfirmationForRow(IndexPath ip) {
  refreshIfNeeded();
  if (!validRow(ip)) return false;
  auto ds = dataSource();
  auto d = tableDelegate();
  // A confirmation needs a valid row the data source marks editable, a Delete editing style (the
  // default without a delegate) and a visible cell.
  if (!ds || !ds->tableView_canEditRowAtIndexPath(*this, ip)) return false;
  auto style = d ? d->tableView_editingStyleForRowAtIndexPath(*this, ip) : TableViewCellEditingStyle::Delete;
  if (style != TableViewCellEditingStyle::Delete) return false;
  hideDeleteConfirmation();
  auto cell = cellForRowAtIndexPath(ip);
  if (!cell) return false;
  if (d) d->tableView_willBeginEditingRowAtIndexPath(*this, ip);
  std::string title = "Delete";
  if (d)
    if (auto t = d->tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip)) title = *t;
  // confirming_ is set before the button appears, so a later touch or layout can dismiss it.
  confirming_ = ip;
  std::weak_ptr<View> weakTable = self();
  std::weak_ptr<TableViewCell> weakCell = cell;
  cell->showDeleteConfirmation(title, [weakTable, weakCell] {
    if (auto v = weakTable.lock()) static_cast<TableView*>(v.get())->commitDelete(weakCell);
  });
  return true;
}

void TableView::commitDelete(const std::weak_ptr<TableViewCell>& weakCell) {
  auto cell = weakCell.lock();
  if (!cell) return;
  // The row is looked up when the button is pressed, because rows may have moved since the
  // confirmation appeared.
  auto ip = indexPathForCell(cell.get());
  if (!ip) return;
  // Keeps the table alive while the data source and delegate run, since either may change or
  // release it.
  auto keep = selfTable();
  cell->hideDeleteConfirmation();
  confirming_.reset();
  if (auto ds = dataSource()) ds->tableView_commitEditingStyle_forRowAtIndexPath(*this, TableViewCellEditingStyle::Delete, *ip);
  if (auto d = tableDelegate()) d->tableView_didEndEditingRowAtIndexPath(*this, *ip);
}

void TableView::hideDeleteConfirmation() {
  if (!confirming_) return;
  auto ip = *confirming_;
  // The state is cleared before the delegate is told, so a callback that re-enters finds no
  // confirmation pending.
  confirming_.reset();
  auto it = visible_.find(ip);
  if (it != visible_.end()) it->second->hideDeleteConfirmation();
  if (auto d = tableDelegate()) d->tableView_didEndEditingRowAtIndexPath(*this, ip);
}

}  // namespace pf
