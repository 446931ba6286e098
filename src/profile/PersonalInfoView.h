// PersonalInfoView: the panel at the top of a profile: the big picture's frame, nickname and
// signature, the following / followers / visitors counts, the action buttons, the level panels
// and the counts row (photos, comments, likes). It only lays its views out; the profile page
// fills them and wires the buttons. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

// A relation count button: a centred count over a small caption.
class NotiInfoButton : public pf::Button {
 public:
  static std::shared_ptr<NotiInfoButton> create(pf::Rect frame, const std::string& caption);
  const std::shared_ptr<pf::Label>& captionLabel() const { return caption_; }

 protected:
  explicit NotiInfoButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}

 private:
  std::shared_ptr<pf::Label> caption_;
};

class PersonalInfoView : public pf::View {
 public:
  static constexpr double kWidth = 320;
  static constexpr double kHeightOther = 430;
  static constexpr double kHeightOwn = 453;

  // The panel with its laid-out elements (what an interface file would hold).
  static std::shared_ptr<PersonalInfoView> create();
  // The elements made in code: the counts row and the labels and badges of the level panels.
  void initDetailInfoView();
  // Shows the counts row with the three counts.
  void refreshDetailInfoView_commentNum_likeNum(const std::string& photos, const std::string& comments,
                                                const std::string& likes);

  std::shared_ptr<pf::ImageView> headerBackImageView;
  std::shared_ptr<pf::Label> nicknameLabel, signatureLabel;
  std::shared_ptr<NotiInfoButton> followingBtn, followerBtn, visitorBtn;
  std::shared_ptr<pf::Button> followBtn, detailBtn, privateMsgBtn, giftBtn, giftRecordBtn;
  std::shared_ptr<pf::Label> likeLabel, giftLabel, diamondLabel;
  std::shared_ptr<pf::ImageView> likeImageView, giftImageView, diamondImageView;
  std::shared_ptr<pf::Button> wealthRankBtn, starRankBtn, fansRankBtn, anchorRankBtn, movieStarBtn;

  std::shared_ptr<pf::View> detailInfoView;
  std::shared_ptr<pf::Label> picNumLabel, commentNumLabel, likeNumLabel;
  std::shared_ptr<pf::ImageView> commentIcon, likeIcon;
  std::shared_ptr<pf::Label> starRankLabel, wealthTitleLabel, wealthRankLabel, fansTitleLabel, fansRankLabel,
      fansRoseLabel, anchorTitleLabel;
  std::shared_ptr<pf::Button> starRankIvBtn, wealthRankIvBtn, fansRankIvBtn, anchorRankIvBtn;

 protected:
  PersonalInfoView() : pf::View(pf::Rect(0, 0, kWidth, kHeightOther)) {}

 private:
  void build();
};
