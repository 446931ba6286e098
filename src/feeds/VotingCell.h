// The contest's entry rows: VotingButton, one entry's tile (picture, voice clip, nickname, and
// the posting time or a vote button), and VotingCell, a row of two tiles that reports tile and
// vote taps to its delegate with the slot (0 left, 1 right).
//
// Main thread only. The screen fills a row from its entries each time the table shows it.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class KLPlayButton;
class VotingCell;

class VotingButton : public pf::Button {
 public:
  static std::shared_ptr<VotingButton> initWithFrame(const pf::Rect& frame);

  std::shared_ptr<pf::Button> thumbail;
  std::shared_ptr<KLPlayButton> btnPlay;
  std::shared_ptr<pf::Label> lbName;
  std::shared_ptr<pf::Label> lbTime;
  std::shared_ptr<pf::Button> btnTou;

 protected:
  explicit VotingButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}

 private:
  void build();
};

class VotingCellDelegate {
 public:
  virtual ~VotingCellDelegate() = default;
  virtual void votingCell_didSelectAtIndex(VotingCell& cell, int index) = 0;
  virtual void votingCellTou_didSelectAtIndex(VotingCell& cell, int index) = 0;
};

class VotingCell : public pf::TableViewCell {
 public:
  static constexpr char kIdentifier[] = "votingCellIdentifier";

  static std::shared_ptr<VotingCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                   const std::string& identifier);
  void setDelegate(std::weak_ptr<VotingCellDelegate> d) { delegate_ = std::move(d); }
  void clickAction(const pf::Button& tile);
  void touAction(const pf::Button& vote);
  // The tile of slot tag - 1 (tags 1 and 2), null otherwise.
  std::shared_ptr<VotingButton> tileWithTag(int tag) const;

  std::shared_ptr<VotingButton> btnFirst, btnSecond;

 protected:
  explicit VotingCell(const std::string& identifier)
      : pf::TableViewCell(pf::TableViewCellStyle::Default, identifier) {}

 private:
  void build();
  std::weak_ptr<VotingCellDelegate> delegate_;
};
