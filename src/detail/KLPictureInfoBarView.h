// KLPictureInfoBarView: the owner bar of a picture (avatar, nickname, relative posting time, view
// count, district). It takes no touches of its own; the detail page wires the avatar and shows
// the district.
#pragma once

#include <memory>

#include "app/HeadView.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class ImageDetailEntity;

class KLPictureInfoBarView : public pf::View {
 public:
  static std::shared_ptr<KLPictureInfoBarView> initWithFrame(pf::Rect frame);

  void loadData(const ImageDetailEntity& picture);
  void initFrame();

  const std::shared_ptr<pf::ImageView>& ivBackground() const { return ivBackground_; }
  const std::shared_ptr<HeadView>& btnHeadView() const { return btnHeadView_; }
  const std::shared_ptr<pf::Label>& lNickName() const { return lNickName_; }
  const std::shared_ptr<pf::Label>& lTime() const { return lTime_; }
  const std::shared_ptr<pf::Label>& lVisitCount() const { return lVisitCount_; }
  const std::shared_ptr<pf::Label>& lLocation() const { return lLocation_; }
  const std::shared_ptr<pf::ImageView>& locationImageView() const { return locationImageView_; }

 protected:
  explicit KLPictureInfoBarView(const pf::Rect& frame) : pf::View(frame) {}

 private:
  std::shared_ptr<pf::ImageView> ivBackground_;
  std::shared_ptr<HeadView> btnHeadView_;
  std::shared_ptr<pf::Label> lNickName_, lTime_, lVisitCount_, lLocation_;
  std::shared_ptr<pf::ImageView> locationImageView_;
};
