/*
 * Keeps segment titles and a selected index (-1 for none) consistent as segments are inserted or
 * removed, turns a finished touch into a selection by splitting the width evenly, and draws
 * equal-width segments with the selected one filled in the tint colour. Only touch sends
 * ValueChanged; setSelectedSegmentIndex sends nothing. A momentary control reports the tapped
 * segment and then clears the selection.
 */
#include "platform/ui/segmented_control.h"

#include <algorithm>

#include "platform/gfx/canvas.h"

namespace pf {

std::shared_ptr<SegmentedControl> SegmentedControl::create(std::vector<std::string> items, Rect frame) {
  // An empty frame gets 60 points per segment, at least one: three items give 180 by 30.
  if (frame.isEmpty()) frame = {0, 0, 60.0 * std::max<std::size_t>(1, items.size()), 30};
  auto s = std::shared_ptr<SegmentedControl>(new SegmentedControl(frame));
  s->titles_ = std::move(items);
  return s;
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
  setNeedsDisplay();
  // Any index outside the segments becomes -1, no selection.
  selected_ = index >= 0 && index < numberOfSegments() ? index : -1;
}

std::string SegmentedControl::titleForSegmentAtIndex(int index) const {
  if (index < 0 || index >= numberOfSegments()) return "";
  return titles_[static_cast<std::size_t>(index)];
}

void SegmentedControl::setTitle(std::string title, int index) {
  setNeedsDisplay();
  if (index >= 0 && index < numberOfSegments()) titles_[static_cast<std::size_t>(index)] = std::move(title);
}

void SegmentedControl::insertSegmentWithTitle(std::string title, int index, bool) {
  index = std::clamp(index, 0, numberOfSegments());
  titles_.insert(titles_.begin() + index, std::move(title));
  // Example: with segment 2 selected, inserting at 1 moves the selection to 3, keeping the same
  // title on; -1 stays -1 because it is below any index.
  if (selected_ >= index) ++selected_;
}

void SegmentedControl::removeSegmentAtIndex(int index, bool) {
  if (index < 0 || index >= numberOfSegments()) return;
  titles_.erase(titles_.begin() + index);
  // Removing the selected segment clears the selection; removing one before it shifts the index
  // down.
  if (selected_ == index) selected_ = -1;
  else if (selected_ > index) --selected_;
}

void SegmentedControl::removeAllSegments() {
  titles_.clear();
  selected_ = -1;
}

Rect SegmentedControl::segmentRect(int index) const {
  int n = std::max(1, numberOfSegments());
  double w = bounds().width() / n;
  return {w * index, 0, w, bounds().height()};
}

void SegmentedControl::endTracking(const Touch& t) {
  Point p = t.locationInView(this);
  if (!bounds().contains(p) || numberOfSegments() == 0) return;
  // Example: 180 wide with three segments, x 130 gives 130 / 60 = 2.16, segment 2; the clamp keeps
  // a touch on the right edge in the last segment.
  int index = std::clamp(static_cast<int>(p.x / (bounds().width() / numberOfSegments())), 0, numberOfSegments() - 1);
  // Tapping the segment that is already on changes nothing, so it sends nothing.
  if (index == selected_ && !momentary_) return;
  selected_ = index;
  sendActionsForControlEvents(ControlEvent::ValueChanged);
  // A momentary control reports the tapped index to its targets, then shows no selection.
  if (momentary_) selected_ = -1;
}

void SegmentedControl::draw(Canvas& canvas) {
  canvas.setStrokeColor(tint_);
  canvas.setLineWidth(1);
  canvas.strokeRoundedRect(bounds().insetBy(0.5, 0.5), 4);
  for (int i = 0; i < numberOfSegments(); ++i) {
    Rect r = segmentRect(i);
    if (i == selected_) {
      canvas.setFillColor(tint_);
      canvas.fillRect(r.insetBy(1, 1));
    }
    ParagraphStyle style;
    style.alignment = TextAlignment::Center;
    style.numberOfLines = 1;
    Font f = Font::boldSystem(13);
    // Measuring within the segment's width gives the height used to centre the title vertically.
    Size s = measureText(titles_[static_cast<std::size_t>(i)], f, {r.width(), 0}, style);
    canvas.drawText(titles_[static_cast<std::size_t>(i)], {r.x(), r.midY() - s.height / 2, r.width(), s.height}, f,
                    i == selected_ ? Color::white() : tint_, style);
  }
}

}  // namespace pf
