/*
 * Builds one visitor tile: a 56-point square avatar on a clear background, over a bold 11-point
 * nickname and a 9-point time, both centred and 56 wide. The constructor only makes the subviews
 * and init adds them, so a usable tile comes from init alone.
 */
#include "detail/KLVisitorView.h"

std::shared_ptr<KLVisitorView> KLVisitorView::init() {
  auto v = std::shared_ptr<KLVisitorView>(new KLVisitorView());
  v->addSubview(v->btnPortrait_);
  v->addSubview(v->lNickname_);
  v->addSubview(v->lTime_);
  return v;
}

KLVisitorView::KLVisitorView() : pf::View({}) {
  btnPortrait_ = HeadView::initWithFrameNoShadow({0, 0, 56, 56});
  btnPortrait_->setBackgroundColor(pf::Color::clear());
  lNickname_ = pf::Label::create({0, 60, 56, 14});
  lNickname_->setFont(pf::Font::boldSystem(11));
  lNickname_->setTextColor(pf::Color::fromRGBA(1.0 / 3, 1.0 / 3, 1.0 / 3, 1));
  lNickname_->setBackgroundColor(pf::Color::clear());
  lNickname_->setTextAlignment(pf::TextAlignment::Center);
  // Starts at y 77, three points below the nickname, which ends at 74.
  lTime_ = pf::Label::create({0, 77, 56, 10});
  lTime_->setFont(pf::Font::boldSystem(9));
  lTime_->setTextColor(pf::Color::fromRGBA(0.5, 0.5, 0.5, 1));
  lTime_->setBackgroundColor(pf::Color::clear());
  lTime_->setTextAlignment(pf::TextAlignment::Center);
}
