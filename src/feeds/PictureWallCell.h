// PictureWallCell: one picture row of the hall wall and the following feed: the HeadForCell card
// and under it up to three comment lines and a show-all-comments line. Touches go to the row's
// delegate (the wall screen) with the cell as argument; the wall loads the pictures.
//
// Main thread only. Made once per reuse identifier (which the wall chooses by comment count, so a
// reused row already has the comment views it needs), then refreshSubViews_withIndexPath for
// each picture shown.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"

class CommentView;
class HeadForCell;
class PictureWallCell;
class PictureWallEntity;

// What a picture row asks of its screen; every operation is optional.
class PictureWallCellDelegate {
 public:
  virtual ~PictureWallCellDelegate() = default;
  virtual void kissAction(PictureWallCell& cell) { (void)cell; }
  virtual void pushProfile(PictureWallCell& cell) { (void)cell; }
  virtual void pushInfo(PictureWallCell& cell) { (void)cell; }
  virtual void doComment(PictureWallCell& cell) { (void)cell; }
  virtual void showAction(PictureWallCell& cell) { (void)cell; }
};

class PictureWallCell : public pf::TableViewCell {
 public:
  static std::shared_ptr<PictureWallCell> initWithStyle_identifier_data_delegate(
      pf::TableViewCellStyle style, const std::string& identifier, const std::shared_ptr<PictureWallEntity>& entity,
      std::weak_ptr<PictureWallCellDelegate> delegate);

  void addCommentViewWithData();
  void refreshSubViews_withIndexPath(const std::shared_ptr<PictureWallEntity>& entity, pf::IndexPath indexPath);

  // The forwarding actions of the card's and the lines' buttons.
  void kissAction(const std::shared_ptr<pf::Button>& button);
  void pushProfile();
  void pushInfo();
  void commentAction();
  void clickShow();

  const std::shared_ptr<HeadForCell>& headView() const { return headView_; }
  const std::shared_ptr<CommentView>& commentFirst() const { return commentFirst_; }
  const std::shared_ptr<CommentView>& commentSecond() const { return commentSecond_; }
  const std::shared_ptr<CommentView>& commentThird() const { return commentThird_; }
  const std::shared_ptr<CommentView>& commentMore() const { return commentMore_; }
  std::shared_ptr<PictureWallCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PictureWallCellDelegate> d) { delegate_ = std::move(d); }
  pf::IndexPath currentIndex() const { return currentIndex_; }
  std::shared_ptr<PictureWallEntity> entity() const { return entity_.lock(); }

 protected:
  PictureWallCell(pf::TableViewCellStyle style, std::string identifier)
      : pf::TableViewCell(style, std::move(identifier)) {}

 private:
  std::shared_ptr<PictureWallCell> selfCell() { return std::static_pointer_cast<PictureWallCell>(self()); }
  std::shared_ptr<CommentView> makeLine(int tag);

  std::shared_ptr<HeadForCell> headView_;
  std::shared_ptr<CommentView> commentFirst_, commentSecond_, commentThird_, commentMore_;
  std::weak_ptr<PictureWallCellDelegate> delegate_;
  pf::IndexPath currentIndex_;
  std::weak_ptr<PictureWallEntity> entity_;
};
