/*
 * Builds one count tile: a full-size image view that holds a bold caption at a fixed spot and a
 * centred number across the tile's width. A corner bubble is made on the first ShowTipNUm call and
 * reused after that. Taps reach a delegate held weakly, through a tap gesture that
 * addTapGesDelegate adds. The labels and the image view exist only once the factory has run, and
 * every other method uses them.
 */
#include "app/ShareComView.h"

#include "app/AppImages.h"
#include "common/Hex.h"
#include "model/EntityText.h"
#include "platform/ui/tap_gesture.h"

namespace {

// The shared label style: clear background, any number of lines, one fixed text colour, and a font
// that shrinks to fit the width.
std::shared_ptr<pf::Label> tileLabel(const pf::Rect& frame, const pf::Font& font, pf::TextAlignment alignment) {
  auto l = pf::Label::create(frame);
  l->setBackgroundColor(pf::Color::clear());
  l->setNumberOfLines(0);
  l->setTextAlignment(alignment);
  l->setFont(font);
  l->setTextColor(Hex::colorWithHex(0xFFA6807C));
  l->setAdjustsFontSizeToFitWidth(true);
  return l;
}

}  // namespace

std::shared_ptr<ShareComView> ShareComView::initWithCustom_Content_Num(const pf::Rect& frame,
                                                                       const std::string& caption,
                                                                       const std::string& number) {
  auto v = std::shared_ptr<ShareComView>(new ShareComView(frame));
  v->m_BackImageView = pf::ImageView::create(v->bounds());
  v->m_BackImageView->setUserInteractionEnabled(true);
  v->m_BackImageView->setContentMode(pf::ViewContentMode::AspectFill);
  v->addSubview(v->m_BackImageView);
  v->m_Content = tileLabel(pf::Rect(25, 7, 30, 20), pf::Font::boldSystem(14), pf::TextAlignment::Left);
  v->m_Content->setText(caption);
  v->m_ContenNum = tileLabel(pf::Rect(0, 27, frame.width(), 17), pf::Font::system(14), pf::TextAlignment::Center);
  v->m_ContenNum->setText(number);
  // The labels belong to the image view, not to the tile.
  v->m_BackImageView->addSubview(v->m_Content);
  v->m_BackImageView->addSubview(v->m_ContenNum);
  return v;
}

void ShareComView::SetImageName_LightName(const std::string& normal, const std::string& highlighted) {
  m_BackImageView->setImage(AppImages::named(normal));
  m_BackImageView->setHighlightedImage(AppImages::named(highlighted));
}

void ShareComView::UpdateNum(const std::string& number) { m_ContenNum->setText(number); }

// Each call adds another tap recognizer. Both the stored delegate and the callback hold it weakly,
// so the tile does not keep it alive.
void ShareComView::addTapGesDelegate(const std::shared_ptr<ShareComViewDelegate>& delegate) {
  adelegate_ = delegate;
  auto tap = pf::TapGesture::create();
  std::weak_ptr<ShareComViewDelegate> weak = delegate;
  tap->addTarget(weak, [weak](pf::GestureRecognizer& g) {
    // Once the delegate is gone, a tap does nothing.
    if (auto d = weak.lock()) d->handleTapGesture(g);
  });
  tap->setDelegate(weak);
  addGestureRecognizer(tap);
}

void ShareComView::ShowTipNUm(const std::string& n) {
  if (!m_RightTip) {
    auto picture = AppImages::named("button_sidebar_box.png");
    // Without the picture the bubble is 18 by 15. It sits 2 points in from the top-right corner.
    pf::Size size = picture ? picture->size() : pf::Size{18, 15};
    m_RightTip = pf::Button::create(pf::ButtonType::Custom,
                                    pf::Rect(bounds().width() - size.width - 2, 2, size.width, size.height));
    m_RightTip->setBackgroundImage(picture, pf::ControlState::Normal);
    m_RightTip->setTitleColor(Hex::colorWithHex(0xFFFBFAF7), pf::ControlState::Normal);
    m_RightTip->setFont(pf::Font::boldSystem(10));
    m_RightTip->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Right);
  }
  int value = EntityText::intValue(n);
  // For "98" the bubble shows "98"; for "99" or "120" it shows "99+"; for "0" it is hidden.
  m_RightTip->setTitle(value <= 98 ? n : std::string("99+"), pf::ControlState::Normal);
  m_RightTip->setHidden(value == 0);
  addSubview(m_RightTip);
}
