/*
 * Builds an info bar for a picture's details: a background image, a head view, labels for
 * nickname, time, visit count and location, and a hidden location icon. The factory creates the
 * subviews, adds them in stacking order, then lays them out once from the bar's bounds. loadData
 * fills only the nickname, time and visit-count labels.
 */
#include "detail/KLPictureInfoBarView.h"

#include "app/AppImages.h"
#include "common/Hex.h"
#include "common/KLCommon.h"
#include "model/ImageDetailEntity.h"

namespace {

const pf::Color kGreyText = pf::Color::fromRGBA(0.78, 0.78, 0.78, 1);

// Gives every label a clear background so the bar's background image shows through.
std::shared_ptr<pf::Label> label(double fontSize, pf::Color colour) {
  auto l = pf::Label::create();
  l->setFont(pf::Font::system(fontSize));
  l->setTextColor(colour);
  l->setBackgroundColor(pf::Color::clear());
  return l;
}

}  // namespace

std::shared_ptr<KLPictureInfoBarView> KLPictureInfoBarView::initWithFrame(pf::Rect frame) {
  auto bar = std::shared_ptr<KLPictureInfoBarView>(new KLPictureInfoBarView(frame));
  bar->setUserInteractionEnabled(true);
  bar->ivBackground_ = pf::ImageView::create(AppImages::named("zq_bg_photo_coment"));
  bar->btnHeadView_ = HeadView::initWithFrame({5, 5, 30, 30});
  bar->lNickName_ = label(11, pf::Color::black());
  bar->lTime_ = label(11, kGreyText);
  bar->lVisitCount_ = label(12, kGreyText);
  bar->lVisitCount_->setTextAlignment(pf::TextAlignment::Right);
  bar->lLocation_ = label(11, Hex::colorWithHex(0xFF666666));
  bar->locationImageView_ = pf::ImageView::create(AppImages::named("zq_hall_icon_Position.png"));
  bar->locationImageView_->setHidden(true);
  // The background is added first so every later subview draws above it.
  for (const std::shared_ptr<pf::View>& v :
       std::initializer_list<std::shared_ptr<pf::View>>{bar->ivBackground_, bar->btnHeadView_, bar->lNickName_,
                                                        bar->lTime_, bar->lVisitCount_, bar->lLocation_,
                                                        bar->locationImageView_})
    bar->addSubview(v);
  // Layout must run after creation, because initFrame uses every subview.
  bar->initFrame();
  return bar;
}

void KLPictureInfoBarView::initFrame() {
  const double w = bounds().width(), h = bounds().height();
  ivBackground_->setFrame({0, 0, w, h});
  btnHeadView_->setFrame({5, 5, 30, 30});
  // With the head view at x 5 and width 30, the labels start at x 45.
  const double x0 = btnHeadView_->frame().maxX() + 10;
  lNickName_->setFrame({x0, 5, 150, 15});
  lTime_->setFrame({x0, 20, 150, 15});
  // These positions are fixed and do not follow the bar's width.
  lVisitCount_->setFrame({200, 0, 104, 20});
  lLocation_->setFrame({115, 18, 190, 20});
  locationImageView_->setFrame({0, 0, 7, 10});
}

void KLPictureInfoBarView::loadData(const ImageDetailEntity& picture) {
  lNickName_->setText(picture.nickname);
  lTime_->setText(KLCommon::dateTransform_afterCheckingUTC(picture.createTime, true));
  lVisitCount_->setText(picture.visitorCount + "次查看");
}
