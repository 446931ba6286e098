// KLPrivateMsgDetailViewController: the one-to-one conversation with another user. So far only
// what its openers use: made with init(), given the conversation (and, from a list, its row and a
// delegate), pushed; the screen is empty under the partner's nickname. On leaving it tells its
// delegate the conversation's newest message (none yet) and, through its own back button, to
// refresh. Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/gfx/geometry.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class CommentEntity;
class PrivateMsgListEntity;

// What the conversation tells the list that opened it; every operation is optional. The index
// path is the one the opener handed over, unchanged.
class KLPrivateMsgDetailViewControllerDelegate {
 public:
  virtual ~KLPrivateMsgDetailViewControllerDelegate() = default;
  // Left through the screen's own back button.
  virtual void refreshTable() {}
  // About to disappear: the newest message (null for an empty conversation); isTop when the
  // conversation had new activity while open.
  virtual void replaceEntityAtIndexPath_entity_isTop(const std::optional<pf::IndexPath>& indexPath,
                                                     const std::shared_ptr<CommentEntity>& entity, bool isTop) {
    (void)indexPath, (void)entity, (void)isTop;
  }
  // The conversation is gone (deleted, or its user blacklisted), after the screen was popped.
  virtual void deletePrivateSuccessWithIndex(const std::optional<pf::IndexPath>& indexPath) { (void)indexPath; }
};

class KLPrivateMsgDetailViewController : public pf::ViewController {
 public:
  static std::shared_ptr<KLPrivateMsgDetailViewController> init();

  // The partner: `userEntity` carries uid and nickname, `toUid` the partner's uid. The title
  // becomes the nickname.
  void setPrivateMsgListEntity(std::shared_ptr<PrivateMsgListEntity> entity);
  const std::shared_ptr<PrivateMsgListEntity>& privateMsgListEntity() const { return entity_; }
  void setIndexPathParent(std::optional<pf::IndexPath> indexPath) { indexPathParent_ = indexPath; }
  const std::optional<pf::IndexPath>& indexPathParent() const { return indexPathParent_; }
  void setDelegate(std::weak_ptr<KLPrivateMsgDetailViewControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<KLPrivateMsgDetailViewControllerDelegate> delegate() const { return delegate_.lock(); }
  // Taken by the view at load when its width is not zero.
  void setFrame(pf::Rect frame) { frame_ = frame; }
  const pf::Rect& frame() const { return frame_; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  // The screen's own back button: the delegate refreshes, then the screen is popped.
  void backPush();

 protected:
  KLPrivateMsgDetailViewController() = default;

 private:
  std::shared_ptr<PrivateMsgListEntity> entity_;
  std::optional<pf::IndexPath> indexPathParent_;
  std::weak_ptr<KLPrivateMsgDetailViewControllerDelegate> delegate_;
  pf::Rect frame_;
};
