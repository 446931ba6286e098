// FilterDisplayView: a sideways-scrolling strip of eleven filter thumbnails of one picture, each
// rendered by the kit on the global queue and shown on the main thread as it arrives.
//
// Main thread only. A new picture replaces the strip's cells, and thumbnails still being rendered
// for an earlier picture are dropped when they arrive.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"

class FilterDisplayCell;

class FilterDisplayView : public pf::ScrollView {
 public:
  // The strip set up (background, names, numbers, content size), as from the interface file.
  static std::shared_ptr<FilterDisplayView> create(pf::Rect frame);
  // Only the frame: no names, no numbers.
  static std::shared_ptr<FilterDisplayView> initWithFrame(pf::Rect frame);

  // Keeps the picture and starts rendering one thumbnail per filter number.
  void setOriginalImage(std::shared_ptr<pf::Image> image);
  const std::shared_ptr<pf::Image>& originalImage() const { return originalImage_; }

  std::vector<std::string> filterNames;
  std::vector<int> filterKeys;
  // The rendered thumbnails by filter number.
  std::map<int, std::shared_ptr<pf::Image>> filterImageDict;
  // The current row of cells, one per position.
  const std::vector<std::shared_ptr<FilterDisplayCell>>& cells() const { return cells_; }

 protected:
  explicit FilterDisplayView(const pf::Rect& frame) : pf::ScrollView(frame) {}

 private:
  std::shared_ptr<pf::Image> originalImage_;
  std::vector<std::shared_ptr<FilterDisplayCell>> cells_;
  unsigned generation_ = 0;
};
