/*
 * Keeps two vectors of equal length, one per component: its row count and its selected row;
 * `numberOfComponents()` is the length of the selection vector. Reloading asks the data source for
 * counts and clamps each selection into the new rows. Drawing paints one column per component,
 * with up to two rows above and below the selection.
 */
#include "platform/ui/picker_view.h"

#include <algorithm>

#include "platform/gfx/canvas.h"

namespace pf {

std::shared_ptr<PickerView> PickerView::create(Rect frame) { return std::shared_ptr<PickerView>(new PickerView(frame)); }

int PickerView::numberOfRowsInComponent(int c) const {
  // A component that does not exist has 0 rows.
  if (c < 0 || c >= static_cast<int>(rows_.size())) return 0;
  return rows_[static_cast<std::size_t>(c)];
}

int PickerView::selectedRowInComponent(int c) const {
  if (c < 0 || c >= numberOfComponents() || numberOfRowsInComponent(c) == 0) return -1;
  return selected_[static_cast<std::size_t>(c)];
}

void PickerView::reloadAllComponents() {
  auto ds = dataSource();
  // Without a data source there are no components; a negative count is taken as 0.
  int n = ds ? std::max(0, ds->numberOfComponentsInPickerView(*this)) : 0;
  rows_.assign(static_cast<std::size_t>(n), 0);
  // Resizing keeps the selections of components that still exist; new components start at row 0,
  // and `reloadComponent` then clamps each one.
  selected_.resize(static_cast<std::size_t>(n), 0);
  for (int c = 0; c < n; ++c) reloadComponent(c);
}

void PickerView::reloadComponent(int c) {
  auto ds = dataSource();
  if (!ds || c < 0 || c >= numberOfComponents()) return;
  int rows = std::max(0, ds->pickerView_numberOfRowsInComponent(*this, c));
  rows_[static_cast<std::size_t>(c)] = rows;
  auto& sel = selected_[static_cast<std::size_t>(c)];
  // A selection of 7 becomes 4 when the component drops to 5 rows; with no rows it is 0, though
  // `selectedRowInComponent` reports -1.
  sel = rows > 0 ? std::clamp(sel, 0, rows - 1) : 0;
}

void PickerView::selectRow(int row, int c, bool) {
  if (c < 0 || c >= numberOfComponents()) return;
  int rows = numberOfRowsInComponent(c);
  if (rows == 0) return;
  // The row is clamped, e.g. row 10 of 3 rows selects row 2; the delegate is not told.
  selected_[static_cast<std::size_t>(c)] = std::clamp(row, 0, rows - 1);
}

bool PickerView::pickRow(int row, int c) {
  // Unlike `selectRow`, an out-of-range row is refused rather than clamped, and the delegate is
  // not called.
  if (c < 0 || c >= numberOfComponents() || row < 0 || row >= numberOfRowsInComponent(c)) return false;
  selected_[static_cast<std::size_t>(c)] = row;
  if (auto d = delegate()) d->pickerView_didSelectRow_inComponent(*this, row, c);
  return true;
}

std::string PickerView::titleForRow(int row, int c) {
  auto d = delegate();
  if (!d) return "";
  // A delegate with no title for the row gives the empty string.
  return d->pickerView_titleForRow_forComponent(*this, row, c).value_or("");
}

void PickerView::draw(Canvas& canvas) {
  Rect b = bounds();
  canvas.setFillColor(Color(0xFFF0F0F0u));
  canvas.fillRect(b);
  int n = numberOfComponents();
  if (n == 0) return;
  // Every column gets an equal share of the width.
  double w = b.width() / n;
  ParagraphStyle style;
  style.alignment = TextAlignment::Center;
  style.numberOfLines = 1;
  Font f = Font::boldSystem(20);
  for (int c = 0; c < n; ++c) {
    int sel = selectedRowInComponent(c);
    for (int dr = -2; dr <= 2; ++dr) {
      int r = sel + dr;
      if (sel < 0 || r < 0 || r >= numberOfRowsInComponent(c)) continue;
      // Rows are 44 tall, with the selected row centred on midY; the 24-tall text box is placed 10
      // below each row's top, which centres it.
      double y = b.midY() - 22 + dr * 44;
      canvas.drawText(titleForRow(r, c), {c * w, y + 10, w, 24}, f, dr == 0 ? Color::black() : Color(0xFF909090u), style);
    }
  }
  if (showsSelectionIndicator) {
    canvas.setStrokeColor(Color(0xFF8090A0u));
    // The indicator outlines the centre row across all columns.
    canvas.strokeRect({0, b.midY() - 22, b.width(), 44});
  }
}

}  // namespace pf
