// CommentView: one pre-rendered comment line under a wall picture (with the commenter's avatar),
// or the show-all-comments line. A touch goes to the owning PictureWallCell as commentAction.
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/button.h"

class PictureWallCell;

class CommentView : public pf::Button {
 public:
  static std::shared_ptr<CommentView> create();

  // Styles the line; `isMore` makes it the show-all-comments line.
  void setRootView_withDelegate(bool isMore, const std::shared_ptr<PictureWallCell>& delegate);

  const std::shared_ptr<pf::Button>& headView() const { return headView_; }
  std::shared_ptr<PictureWallCell> delegate() const { return delegate_.lock(); }

 protected:
  CommentView() : pf::Button(pf::ButtonType::Custom, pf::Rect{}) {}

 private:
  std::shared_ptr<pf::Button> headView_;
  std::weak_ptr<PictureWallCell> delegate_;
};
