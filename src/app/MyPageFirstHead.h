// MyPageFirstHead: the compact variant of the side-menu header (avatar, nickname and three count
// tiles: replies 885, likes 888, followers 887). MyTableCellButton: an icon button with a caption
// under it, for an icon-style menu. The side menu shows LeftCardHeadView; these share its
// listener interfaces.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/MyPageHeadViewDelegate.h"
#include "app/ShareComView.h"
#include "model/NotificationEntity.h"
#include "model/PersonInfoEntity.h"
#include "platform/ui/button.h"

class MyPageFirstHead : public pf::View, public ShareComViewDelegate {
 public:
  static constexpr int kCommentTag = 885;
  static constexpr int kGiftTag = 888;
  static constexpr int kAttentionTag = 887;

  static std::shared_ptr<MyPageFirstHead> initCustomFrame_ida(const pf::Rect& frame,
                                                              std::weak_ptr<MyPageFirstHeadDelegate> delegate);
  void addTapGesClick();
  void updateTips(const std::shared_ptr<NotificationEntity>& counters);
  void UpdateHeadView_notificationData(const std::shared_ptr<PersonInfoEntity>& person,
                                       const std::shared_ptr<NotificationEntity>& counters);
  void handleTapGesture(pf::GestureRecognizer& recognizer) override;

  void setPageHeadViewDelegate(std::weak_ptr<MyPageHeadViewDelegate> d) { pageHeadViewDelegate_ = std::move(d); }

  std::shared_ptr<pf::ImageView> leftImage;
  std::shared_ptr<pf::Label> titleLabel;
  std::shared_ptr<ShareComView> CommentView, giftView, AttentionView;

 protected:
  explicit MyPageFirstHead(const pf::Rect& frame) : View(frame) {}

 private:
  std::weak_ptr<MyPageFirstHeadDelegate> aDelegate_;
  std::weak_ptr<MyPageHeadViewDelegate> pageHeadViewDelegate_;
};

class MyTableCellButton : public pf::Button {
 public:
  static std::shared_ptr<MyTableCellButton> initWithFrame(const pf::Rect& frame);
  void setCell_CellLabel(const std::string& picture, const std::string& caption);
  void addtargetClick_action(std::weak_ptr<void> owner, std::function<void()> action);
  void setbuttonSelc(bool selected);
  void SetDisableImage();
  void RecoveImage();

  std::shared_ptr<pf::ImageView> TopView;
  std::shared_ptr<pf::Label> TopTitle;

 protected:
  explicit MyTableCellButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}
};
