/*
 * Base for pushed screens. viewDidLoad tiles the background.
 * setNaviBarWithRigthtBtnTitle_LeftBtnTitle builds the bar's buttons, the red bar background and
 * an empty white title view, and setTitle writes into that view. Button taps call the virtual
 * rightBarButtonAction and leftBarButtonAction, which subclasses override.
 */
#include "app/NaviParentViewController.h"

#include <cmath>

#include "app/AppImages.h"
#include "common/BackgroundImage.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<NaviParentViewController> NaviParentViewController::initWithNibName_bundle() {
  return std::shared_ptr<NaviParentViewController>(new NaviParentViewController());
}

void NaviParentViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  // "bg" is a small tile, repeated over the whole screen.
  view()->setBackgroundPatternImage(AppImages::named("bg"));
}

void NaviParentViewController::setNaviBarWithRigthtBtnTitle_LeftBtnTitle(const std::optional<std::string>& right,
                                                                         const std::optional<std::string>& left) {
  // The buttons hold only a weak reference; self() turns it back into this class and yields null
  // once the controller is gone.
  std::weak_ptr<pf::Responder> weak = weak_from_this();
  auto self = [weak] { return std::static_pointer_cast<NaviParentViewController>(weak.lock()); };
  if (right) {
    auto button = pf::Button::create(pf::ButtonType::Custom, {8, 8, 48, 29});
    button->setImage(AppImages::named("zq_icon_ok_white"), pf::ControlState::Normal);
    button->setTitle(*right, pf::ControlState::Normal);
    button->titleLabel()->setTextAlignment(pf::TextAlignment::Center);
    button->setFont(pf::Font::boldSystem(14));
    // The check mark takes 22 of the 48 points, which leaves a two-character title too little
    // room: it showed as "…". The button grows to hold the title whole.
    const double fits = std::ceil(button->sizeThatFits({}).width);
    // The button only grows: a title needing 61.3 points makes it 62 wide, while one that fits
    // keeps the 48 width.
    if (fits > button->frame().width()) button->setFrame({8, 8, fits, 29});
    button->addTarget(
        weak, [self] { if (auto s = self()) s->rightBarButtonAction(); }, pf::ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(pf::BarButtonItem::create(button));
    // A second call replaces both the bar item and the stored button.
    rightButton_ = button;
  }
  if (left) {
    auto button = pf::Button::create(pf::ButtonType::Custom, {8, 8, 48, 29});
    // The left title must equal kBackTitle exactly to get the back arrow; its text is never put on
    // the button.
    bool back = *left == kBackTitle;
    button->setImage(AppImages::named(back ? "zq_icon_back" : "button_home_menu_normal.png"),
                     pf::ControlState::Normal);
    button->setImage(AppImages::named(back ? "zq_icon_back_click.png" : "button_home_menu_click.png"),
                     pf::ControlState::Highlighted);
    button->addTarget(
        weak, [self] { if (auto s = self()) s->leftBarButtonAction(); }, pf::ControlEvent::TouchUpInside);
    navigationItem().setLeftBarButtonItem(pf::BarButtonItem::create(button));
    leftButton_ = button;
  }
  // The bar gets the red picture only when the controller sits in a navigation controller.
  if (auto nav = navigationController())
    BackgroundImage::additionSetBackgroundImage_forBarMetrics(nav->navigationBar(), AppImages::named("bg_top bar_red.png"),
                                                              pf::BarMetrics::Default);
  // The text and size come later, from setTitle.
  auto label = pf::Label::create();
  label->setBackgroundColor(pf::Color::clear());
  label->setFont(pf::Font::boldSystem(21));
  label->setTextAlignment(pf::TextAlignment::Center);
  label->setContentMode(pf::ViewContentMode::Center);
  label->setTextColor(pf::Color::white());
  titleLabel_ = label;
  navigationItem().setTitleView(label);
}

void NaviParentViewController::setTitle(std::string title) {
  // This is null before the bar is built, or when some other title view was set; the title is then
  // dropped.
  auto label = std::dynamic_pointer_cast<pf::Label>(navigationItem().titleView());
  if (!label) return;
  label->setText(std::move(title));
  // Resized to the new text on each call.
  label->sizeToFit();
}
