/*
 * Builds the buttons for comment lines under a wall picture and styles each one either as the
 * show-all-comments line or as a comment line with an avatar; a tap on either kind calls the
 * owning cell's commentAction.
 */
#include "feeds/CommentView.h"

#include "app/AppImages.h"
#include "feeds/PictureWallCell.h"

std::shared_ptr<CommentView> CommentView::create() { return std::shared_ptr<CommentView>(new CommentView()); }

void CommentView::setRootView_withDelegate(bool isMore, const std::shared_ptr<PictureWallCell>& delegate) {
  delegate_ = delegate;
  setAdjustsImageWhenHighlighted(false);
  // The tap handler holds the cell only weakly, so the button never keeps its cell alive, and a
  // tap after the cell is gone does nothing.
  std::weak_ptr<PictureWallCell> owner = delegate;
  addTarget(owner, [owner] { if (auto c = owner.lock()) c->commentAction(); }, pf::ControlEvent::TouchUpInside);
  if (isMore) {
    setBackgroundPatternImage(AppImages::named("CommentShowmore.png"));
    // The show-all-comments line returns here before any avatar is made, so headView() stays null
    // for it.
    return;
  }
  setImageEdgeInsets({2, 35, 0, 10});
  setBackgroundPatternImage(AppImages::named("bgCommentShow.png"));
  headView_ = pf::Button::create(pf::ButtonType::Custom, {10, 8, 25, 25});
  headView_->setImage(AppImages::named("bghead50px.png"), pf::ControlState::Normal);
  headView_->setUserInteractionEnabled(false);
  addSubview(headView_);
}
