// FlowButton and FlowCell: a tile of the anchors tab and the row that holds two of them. A tile
// shows the anchor's picture with the live state over its top (viewers, "主播在线" beside an
// online indicator, or "视频直播中" beside a camera), the gifts received along its bottom, and
// draws the name and signature under it. A tap on a tile goes up to the row, then to the list.
//
// Main thread only. Rows are reused: refreshData sets every part for the given anchor.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class FlowCell;
class FlowEntity;

class FlowButton : public pf::Button {
 public:
  static std::shared_ptr<FlowButton> create(const pf::Rect& frame);
  ~FlowButton() override;

  static constexpr double kPicture = 150;
  static constexpr double kHeight = 195;
  static constexpr double kIndicatorCycle = 1.0;

  void addSubviews();
  void refreshData(const FlowEntity& anchor);
  void draw(pf::Canvas& canvas) override;

  // "  " and the count, from 10000 on "%dw" of the count / 10000.
  static std::string counterTitle(const std::string& count);
  // A chat room's viewers: "%@人观看", from 10000 on "%.1fw人观看".
  static std::string watchTitle(const std::string& allWatch);

  std::weak_ptr<FlowCell> delegate;
  std::string strName;
  std::string strDescription;
  std::shared_ptr<pf::Button> btnEnlarge;
  std::shared_ptr<pf::Button> btnWatch;
  std::shared_ptr<pf::ImageView> imageView;  // the online indicator
  std::shared_ptr<pf::Label> lbzhubo;
  std::shared_ptr<pf::ImageView> videoView;
  std::shared_ptr<pf::Button> btnKiss;
  std::shared_ptr<pf::Button> btnZuanshi;
  std::shared_ptr<pf::Button> btnMeigui;

 protected:
  explicit FlowButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}

 private:
  void clickAction();
};

class FlowCellDelegate {
 public:
  virtual ~FlowCellDelegate() = default;
  // index: 0 the left tile, 1 the right one.
  virtual void cellClickAction_withIdx(FlowCell& cell, int index) = 0;
};

class FlowCell : public pf::TableViewCell {
 public:
  static std::shared_ptr<FlowCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                 const std::string& identifier);
  void buttonClickAction(const FlowButton& tile);
  void setDelegate(std::weak_ptr<FlowCellDelegate> d) { delegate_ = std::move(d); }
  // Tag 1 the left tile, 2 the right one; null otherwise.
  std::shared_ptr<FlowButton> tileWithTag(int tag) const;

  std::shared_ptr<FlowButton> firstEnlarge, secondEnlarge;

 protected:
  explicit FlowCell(const std::string& identifier) : pf::TableViewCell(pf::TableViewCellStyle::Default, identifier) {}

 private:
  std::weak_ptr<FlowCellDelegate> delegate_;
};
