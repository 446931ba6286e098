// MainPageCell: one row of a profile's photo grid, three square buttons (tags 1 to 3), each
// with a place strip (101) holding the place label (102), a voice badge (100) and a contest
// marker (500). The page fills the buttons; a tap is handed to the delegate with the position
// in the row. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view_cell.h"

class MainPageCell;

class MainPageDelegate {
 public:
  virtual ~MainPageDelegate() = default;
  virtual void clickAction_withIndex(MainPageCell& cell, int index) = 0;
};

class MainPageCell : public pf::TableViewCell {
 public:
  static constexpr double kRowHeight = 105;
  static std::shared_ptr<MainPageCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                     const std::string& reuseIdentifier);

  void setDelegate(std::weak_ptr<MainPageDelegate> d) { delegate_ = std::move(d); }
  // The button with tag 1 to 3 (null for any other).
  std::shared_ptr<pf::Button> button(int tag) const;
  const std::shared_ptr<pf::Button>& btnFirst() const { return buttons_[0]; }
  const std::shared_ptr<pf::Button>& btnSecond() const { return buttons_[1]; }
  const std::shared_ptr<pf::Button>& btnThird() const { return buttons_[2]; }
  const std::shared_ptr<pf::ImageView>& firstView() const { return markers_[0]; }
  const std::shared_ptr<pf::ImageView>& secondView() const { return markers_[1]; }
  const std::shared_ptr<pf::ImageView>& thirdView() const { return markers_[2]; }
  // The row this cell shows (set by the page when it fills the cell).
  int row() const { return row_; }
  void setRow(int row) { row_ = row; }

 protected:
  MainPageCell(pf::TableViewCellStyle style, const std::string& reuseIdentifier)
      : pf::TableViewCell(style, reuseIdentifier) {}

 private:
  void build();
  std::weak_ptr<MainPageDelegate> delegate_;
  std::array<std::shared_ptr<pf::Button>, 3> buttons_;
  std::array<std::shared_ptr<pf::ImageView>, 3> markers_;
  int row_ = 0;
};
