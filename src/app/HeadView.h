// HeadView: the avatar button of list rows, visitor strips and chat cells, with a shadow ring and
// a small badge for the user's role, title level or real-name check. The avatar is the button's
// picture, loaded through WebCache. Main thread only.
#pragma once

#include <memory>

#include "platform/core/value_fwd.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"

class HeadView : public pf::Button {
 public:
  // With the shadow ring.
  static std::shared_ptr<HeadView> initWithFrame(pf::Rect frame);
  // The button alone.
  static std::shared_ptr<HeadView> initWithFrameNoShadow(pf::Rect frame);

  // Chooses the badge by the first rule that holds: a star for roles 2 to 5, then title level 3,
  // 2, 1, then the real-name check; else an empty badge. The badge goes on top.
  void refreshImageWithRole_title_isRealName(int role, int title, bool isRealName);
  // The same from a comment, visitor, follower, picture reply or conversation (through its user);
  // any other object leaves the badge as it is.
  void refreshImageWithEntity(const std::shared_ptr<pf::Object>& entity);
  // The given picture as the badge.
  void refreshView(std::shared_ptr<const pf::Image> image);
  // Moves the badge (nothing before one exists).
  void setBadgeFrame(pf::Rect frame);
  // The frame, with the picture shown as a cube-sized square in the bottom-right corner.
  void setViewFrame_withCube(pf::Rect frame, double cube);

  const std::shared_ptr<pf::ImageView>& ivShardow() const { return ivShardow_; }
  const std::shared_ptr<pf::ImageView>& ivTitle() const { return ivTitle_; }

 protected:
  explicit HeadView(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}

 private:
  std::shared_ptr<pf::ImageView> badge();

  std::shared_ptr<pf::ImageView> ivShardow_;
  std::shared_ptr<pf::ImageView> ivTitle_;
};
