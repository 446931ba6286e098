// pf::SegmentedControl: a row of segments, one selected (or none: -1). A tap on a segment
// selects it and sends ValueChanged (a momentary control does not keep the selection).
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/ui/control.h"

namespace pf {

class SegmentedControl : public Control {
 public:
  static std::shared_ptr<SegmentedControl> create(std::vector<std::string> items, Rect frame = {});
  int numberOfSegments() const { return static_cast<int>(titles_.size()); }
  int selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(int index);  // out of range: none (-1); sends nothing
  std::string titleForSegmentAtIndex(int index) const;
  void setTitle(std::string title, int index);
  void insertSegmentWithTitle(std::string title, int index, bool animated = false);
  void removeSegmentAtIndex(int index, bool animated = false);
  void removeAllSegments();
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool on) { momentary_ = on; }
  Color tintColor() const { return tint_; }
  void setTintColor(Color c) { tint_ = c; setNeedsDisplay(); }
  Rect segmentRect(int index) const;
  void draw(Canvas& canvas) override;

 protected:
  explicit SegmentedControl(const Rect& frame) : Control(frame) {}
  void endTracking(const Touch& t) override;

 private:
  std::vector<std::string> titles_;
  int selected_ = -1;
  bool momentary_ = false;
  Color tint_ = Color(0xFF007AFFu);
};

}  // namespace pf
