// LeftCardHeadView: the side menu's header while somebody is signed in: background picture,
// avatar, nickname and signature (the "LeftCardHeadView" layout, built here in code), up to three
// badges, four counter buttons (replies, private messages, likes, received gifts), the rose line
// and its button, and, in one distribution channel, the recommendation button.
//
// Main thread only. loadFromLayout() gives the laid-out views; initView() adds the rest. A
// counter button's tap first clears its counter (the stored counters are rewritten and the
// toolbar's new-items mark recomputed), then asks pageHeadViewDelegate to open the screen.
#pragma once

#include <memory>
#include <string>

#include "app/MyPageHeadViewDelegate.h"
#include "app/PromptButton.h"
#include "app/ShareComView.h"
#include "model/NotificationEntity.h"
#include "model/PersonInfoEntity.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"


class LeftCardHeadView : public pf::View, public ShareComViewDelegate {
 public:
  // The layout: background, avatar, nickname and signature in a 320 x 260 header.
  static std::shared_ptr<LeftCardHeadView> loadFromLayout();
  static constexpr double kLayoutHeight = 260;

  void initView();
  void addTapGesClick();
  void UpdateHeadView_notificationData(const std::shared_ptr<PersonInfoEntity>& person,
                                       const std::shared_ptr<NotificationEntity>& counters);
  void updateTips(const std::shared_ptr<NotificationEntity>& counters);
  void refreshTitleImageView_roleCount_isRealName(int title, int role, int realName);

  void handleCommentButtonAction();
  void handlePrivateMsgButtonAction();
  void handleKissButtonAction();
  void handleGiftButtonAction();
  void updateCommentButton();
  void updatePrivateMsgButton();
  void updateKissButton();
  void updateGiftButton();
  void handleRecommendButtonAction();
  void giftRecordAction();
  void handleTapGesture(pf::GestureRecognizer& recognizer) override;

  std::shared_ptr<MyPageFirstHeadDelegate> aDelegate() const { return aDelegate_.lock(); }
  void setADelegate(std::weak_ptr<MyPageFirstHeadDelegate> d) { aDelegate_ = std::move(d); }
  std::shared_ptr<MyPageHeadViewDelegate> pageHeadViewDelegate() const { return pageHeadViewDelegate_.lock(); }
  void setPageHeadViewDelegate(std::weak_ptr<MyPageHeadViewDelegate> d) { pageHeadViewDelegate_ = std::move(d); }

  std::shared_ptr<pf::ImageView> headerImageView, avartaImageView;
  std::shared_ptr<pf::Label> nickNameLabel, signatureLabel;
  std::shared_ptr<PromptButton> commentButton, privateMsgButton, kissButton, giftButton;
  std::shared_ptr<pf::ImageView> titleImageView, roleImageView, isRealNameImageView;
  std::shared_ptr<pf::Button> recommendButton, giftRecordButton;
  std::shared_ptr<pf::Label> giftRecordLabel;

 protected:
  explicit LeftCardHeadView(const pf::Rect& frame) : View(frame) {}

 private:
  // Steps 2-4 of clearing one of the three message counters.
  void clearMessageCounter(std::string NotificationEntity::*field);

  std::weak_ptr<MyPageFirstHeadDelegate> aDelegate_;
  std::weak_ptr<MyPageHeadViewDelegate> pageHeadViewDelegate_;
};
