/*
 * Shows the first-login screen, where a new user picks a nickname and a gender on a header
 * picture. The screen is filled by setUserName_gender and confirmed by loginAction, which checks
 * the name, closes the screen and passes the choice to LoginManage. Every button is built by
 * actionButton, which calls a member function through a weak reference to the controller. Any
 * entry point may run before the screen is shown, because loadIfNeeded forces viewDidLoad first. A
 * tap gesture on the header closes the keyboard, and its delegate lets taps on buttons through.
 */
#include "account/MyPageFirstLoginController.h"

#include <cmath>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "platform/core/utf16.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/hud.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

constexpr double kHudSeconds = 2.0;
constexpr double kHeadTop = 23;
constexpr pf::Color kLabelGrey = pf::Color::fromRGBA(153 / 255.0, 153 / 255.0, 153 / 255.0);
constexpr pf::Color kHintGrey = pf::Color::fromRGBA(183 / 255.0, 180 / 255.0, 175 / 255.0);

// With no key window the message is dropped and nothing is shown.
void showError(const std::string& text) {
  if (auto window = pf::Application::shared().keyWindow())
    pf::Hud::flash(window, text, kHudSeconds, pf::HudStyle::Error);
}

std::shared_ptr<pf::Label> label(pf::Rect frame, const std::string& text, double size, pf::Color colour,
                                 pf::TextAlignment alignment = pf::TextAlignment::Left) {
  auto l = pf::Label::create(frame);
  l->setText(text);
  l->setFont(pf::Font::system(size));
  l->setTextColor(colour);
  l->setTextAlignment(alignment);
  l->setBackgroundColor(pf::Color::clear());
  return l;
}

}  // namespace

std::shared_ptr<MyPageFirstLoginController> MyPageFirstLoginController::init() {
  auto c = std::shared_ptr<MyPageFirstLoginController>(new MyPageFirstLoginController());
  c->setTitle("创建个人信息");
  return c;
}

// The target block holds the controller weakly and calls the given member function on it.
// static_pointer_cast holds because the weak reference was taken from this same object.
std::shared_ptr<pf::Button> MyPageFirstLoginController::actionButton(pf::Rect frame,
                                                                      void (MyPageFirstLoginController::*action)()) {
  auto b = pf::Button::create(pf::ButtonType::Custom, frame);
  std::weak_ptr<pf::Responder> weak = weak_from_this();
  b->addTarget(
      weak,
      [weak, action] {
        if (auto s = std::static_pointer_cast<MyPageFirstLoginController>(weak.lock())) ((*s).*action)();
      },
      pf::ControlEvent::TouchUpInside);
  return b;
}

void MyPageFirstLoginController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundPatternImage(AppImages::named("bg"));
  if (auto nav = navigationController()) nav->navigationBar()->setBackgroundImage(AppImages::named("bg_top bar_red.png"));

  backButton_ = actionButton({8, 8, 48, 29}, &MyPageFirstLoginController::doBack);
  backButton_->setImage(AppImages::named("zq_icon_back"), pf::ControlState::Normal);
  navigationItem().setLeftBarButtonItem(pf::BarButtonItem::create(backButton_));
  tickButton_ = actionButton({0, 0, 44, 44}, &MyPageFirstLoginController::loginAction);
  tickButton_->setImage(AppImages::named("zq_icon_ok_white"), pf::ControlState::Normal);
  navigationItem().setRightBarButtonItem(pf::BarButtonItem::create(tickButton_));

  auto headPicture = AppImages::named("bg_firstlogin_head");
  // If the header picture is missing, a 290 by 165 box is used so the controls and the confirm
  // button keep their places.
  pf::Size headSize = headPicture ? headPicture->size() : pf::Size{290, 165};
  headImageView_ = pf::ImageView::create({(root->bounds().width() - headSize.width) / 2, kHeadTop, headSize.width,
                                          headSize.height});
  headImageView_->setImage(headPicture);
  // Lets touches reach the tap gesture and the field and buttons placed inside the picture.
  headImageView_->setUserInteractionEnabled(true);
  root->addSubview(headImageView_);

  headImageView_->addSubview(label({20, 25, 50, 30}, "昵称：", 15, kLabelGrey));
  nameTextField_ = pf::TextField::create({72, 25, 198, 30});
  nameTextField_->setFont(pf::Font::system(15));
  nameTextField_->setTextColor(pf::Color::black());
  nameTextField_->setReturnKeyType(pf::ReturnKeyType::Done);
  nameTextField_->setDelegate(std::dynamic_pointer_cast<MyPageFirstLoginController>(shared_from_this()));
  headImageView_->addSubview(nameTextField_);

  headImageView_->addSubview(label({20, 75, 50, 40}, "性别：", 15, kLabelGrey));
  femaleButton_ = actionButton({72, 75, 40, 40}, &MyPageFirstLoginController::femaleButtonAction);
  maleButton_ = actionButton({152, 75, 40, 40}, &MyPageFirstLoginController::maleButtonAction);
  // Each button shows the "select" picture while selected. femaleButtonAction and maleButtonAction
  // keep exactly one of them selected.
  for (const auto& b : {femaleButton_, maleButton_}) {
    b->setImage(AppImages::named("zq_firstlogin_sex_normal"), pf::ControlState::Normal);
    b->setImage(AppImages::named("zq_firstlogin_sex_select"), pf::ControlState::Selected);
    headImageView_->addSubview(b);
  }
  headImageView_->addSubview(label({114, 75, 30, 40}, "女", 15, kLabelGrey));
  headImageView_->addSubview(label({194, 75, 30, 40}, "男", 15, kLabelGrey));
  // Placed 38 points above the header's bottom edge, whatever the picture's height.
  headImageView_->addSubview(label({0, headSize.height - 38, headSize.width, 20}, "好名字能让别人更容易记住你哦！", 14,
                                   kHintGrey, pf::TextAlignment::Center));

  // On a whole point: a stretched picture drawn from half a point shows seams between its slices.
  confirmButton_ = actionButton({std::floor((root->bounds().width() - 255) / 2), kHeadTop + headSize.height + 25, 255, 50},
                                &MyPageFirstLoginController::loginAction);
  confirmButton_->setTitle("立即体验", pf::ControlState::Normal);
  confirmButton_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  if (auto red = AppImages::named("button_red_ok_normal"))
    confirmButton_->setBackgroundImage(red->withCapInsets({14, 23, 14, 24}), pf::ControlState::Normal);
  root->addSubview(confirmButton_);

  tapGesture_ = pf::TapGesture::create();
  std::weak_ptr<MyPageFirstLoginController> weak =
      std::dynamic_pointer_cast<MyPageFirstLoginController>(shared_from_this());
  tapGesture_->addTarget(weak, [weak](pf::GestureRecognizer&) {
    if (auto s = weak.lock()) s->headImageViewClick();
  });
  // With the controller as delegate, gestureRecognizer_shouldReceiveTouch can turn away touches
  // that land on the gender buttons.
  tapGesture_->setDelegate(weak);
  headImageView_->addGestureRecognizer(tapGesture_);
}

// Reading view() forces the view to load, and so viewDidLoad to run. The fields and buttons are
// non-null afterwards even if the screen was never shown.
void MyPageFirstLoginController::loadIfNeeded() { (void)view(); }

void MyPageFirstLoginController::setUserName_gender(const std::optional<std::string>& name,
                                                    const std::optional<std::string>& gender) {
  loadIfNeeded();
  // An absent or empty proposal falls back to kStockName.
  nameTextField_->setText(name && !name->empty() ? *name : kStockName);
  // Only the exact text "1" selects male. An absent gender or any other value, such as "0" or "2",
  // selects female.
  if (gender && *gender == "1") maleButtonAction();
  else femaleButtonAction();
}

void MyPageFirstLoginController::femaleButtonAction() {
  loadIfNeeded();
  femaleButton_->setSelected(true);
  maleButton_->setSelected(false);
}

void MyPageFirstLoginController::maleButtonAction() {
  loadIfNeeded();
  maleButton_->setSelected(true);
  femaleButton_->setSelected(false);
}

void MyPageFirstLoginController::loginAction() {
  loadIfNeeded();
  const std::string name = nameTextField_->text();
  if (name.empty()) return showError("昵称不能为空");
  // Length is counted in UTF-16 code units. Ten Chinese characters pass; eleven, or a name using
  // surrogate pairs beyond ten units, are refused.
  if (pf::utf16Length(name) > static_cast<std::size_t>(kMaxNameLength)) return showError("昵称不能大于10个字");
  // Dismissing may drop the last outside reference to this controller. keep holds it alive so
  // maleButton_ can still be read below.
  auto keep = shared_from_this();
  if (auto nav = navigationController()) nav->dismissViewControllerAnimated(false);
  else dismissViewControllerAnimated(false);
  // Gender is sent as "1" for male and "0" otherwise, matching what setUserName_gender accepts.
  LoginManage::instance()->lastLogin_gender(name, maleButton_->isSelected() ? "1" : "0");
}

void MyPageFirstLoginController::doBack() {
  // Same as in loginAction: keep holds the controller alive until LoginManage has been told.
  auto keep = shared_from_this();
  if (auto nav = navigationController()) nav->dismissViewControllerAnimated(true);
  else dismissViewControllerAnimated(true);
  // Nobody is signed in by this road: nothing may act on its values.
  LoginManage::instance()->firstLoginAbandoned();
}

void MyPageFirstLoginController::headImageViewClick() {
  // Resigning focus closes the keyboard. The check covers a tap before the view has loaded.
  if (nameTextField_) nameTextField_->resignFirstResponder();
}

bool MyPageFirstLoginController::textFieldShouldReturn(pf::TextField& field) {
  field.resignFirstResponder();
  return true;
}

bool MyPageFirstLoginController::gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer&, const pf::Touch& touch) {
  // Walks up from the touched view through its superviews. A touch on a button, or on anything
  // inside one, goes to the button, so a gender tap isn't turned into a keyboard close.
  for (auto v = touch.view.lock(); v; v = v->superview())
    if (std::dynamic_pointer_cast<pf::Button>(v)) return false;
  return true;
}
