/*
 * A private conversation screen shown without its input bar, with a navigation-bar button that
 * unblocks the other user. viewDidLoad stretches the table over the whole view, viewDidAppear
 * hides the input toolbar after the base class has set it up, and viewWillAppear installs the
 * button again on every appearance. Both the button and editAction call forbidDeleteAction from
 * the base class. refreshTableStatus reloads the table and then calls burnPhotoWithPid.
 */
#include "messages/KLForbidDetailViewController.h"

#include "app/AppImages.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<KLForbidDetailViewController> KLForbidDetailViewController::init() {
  return std::shared_ptr<KLForbidDetailViewController>(new KLForbidDetailViewController());
}

void KLForbidDetailViewController::viewDidLoad() {
  KLPrivateMsgDetailViewController::viewDidLoad();
  // No input bar below: the table takes the whole view.
  const pf::Rect b = view()->bounds();
  tableView()->setFrame({0, 0, b.width(), b.height()});
}

void KLForbidDetailViewController::viewWillAppear(bool) {
  // Always passes true to the base class, whatever the animated flag is.
  KLPrivateMsgDetailViewController::viewWillAppear(true);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, true);
  initNavigationRightButton();
}

void KLForbidDetailViewController::viewDidAppear(bool animated) {
  KLPrivateMsgDetailViewController::viewDidAppear(animated);
  if (inputToolBar()) inputToolBar()->setHidden(true);
}

void KLForbidDetailViewController::initNavigationRightButton() {
  btnEdit_ = pf::Button::create(pf::ButtonType::Custom, {8, 8, 50, 30});
  btnEdit_->setTitle("解除", pf::ControlState::Normal);
  btnEdit_->setFont(pf::Font::boldSystem(15));
  btnEdit_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnEdit_->setBackgroundImage(AppImages::named("button_cancel"), pf::ControlState::Normal);
  btnEdit_->setBackgroundImage(AppImages::named("button_cancel_h"), pf::ControlState::Highlighted);
  // The button holds the screen only weakly, so a tap after the screen is gone does nothing.
  std::weak_ptr<KLForbidDetailViewController> weak =
      std::static_pointer_cast<KLForbidDetailViewController>(selfScreen());
  btnEdit_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->editAction();
  }, pf::ControlEvent::TouchUpInside);
  // A KLNavigationController takes the button through its own method; any other navigation
  // controller gets a plain bar button item.
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController()))
    nav->setRightButton_viewController(btnEdit_, selfScreen());
  else navigationItem().setRightBarButtonItem(pf::BarButtonItem::create(btnEdit_));
}

void KLForbidDetailViewController::editAction() { forbidDeleteAction(); }

void KLForbidDetailViewController::refreshTableStatus() {
  tableView()->reloadData();
  burnPhotoWithPid();
}
