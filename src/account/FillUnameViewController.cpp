/*
 * Builds in code a screen where the user types a name and sends it to the passport service,
 * together with the zquss and ptoken set before loading. Controls are laid out top to bottom in a
 * scroll view under a navigation bar. Typing enables the confirm button; confirming calls the
 * adapter and locks the form. onPelkoEvent unlocks the form, then either shows the text for a
 * nonzero code or posts kFillUnameSucceedNotification with the event's user info. Button and
 * notification handlers capture only a weak pointer to the controller, so they never keep it
 * alive.
 */
#include "account/FillUnameViewController.h"

#include <cstdlib>

#include "account/PassportForm.h"
#include "account/PelkoError.h"
#include "app/AppImages.h"
#include "platform/core/notification_center.h"
#include "platform/core/utf16.h"
#include "platform/gfx/image.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"

namespace {

constexpr const char* kFont = "STHeitiSC-Medium";
constexpr pf::Color kErrorRed = pf::Color::fromRGBA(214 / 255.0, 48 / 255.0, 49 / 255.0);

std::shared_ptr<pf::Label> makeLabel(pf::Rect frame, const std::string& text, pf::Font font, pf::Color colour) {
  auto l = pf::Label::create(frame);
  l->setText(text);
  l->setFont(std::move(font));
  l->setTextColor(colour);
  l->setBackgroundColor(pf::Color::clear());
  return l;
}

}  // namespace

std::shared_ptr<FillUnameViewController> FillUnameViewController::init() {
  // The controller is built only through init, because the adapter takes it as its delegate and
  // that needs the owning shared pointer to exist already.
  auto c = std::shared_ptr<FillUnameViewController>(new FillUnameViewController());
  c->setTitle("填写用户名");
  c->pelkoAdapter_ = makePassportAdapter(std::static_pointer_cast<VPelkoComDelegate>(c));
  return c;
}

FillUnameViewController::~FillUnameViewController() {
  // Observers are removed and the field's delegate is cleared, so neither can call back into a
  // controller that is being destroyed.
  pf::NotificationCenter::shared().removeObserver(weak_from_this());
  if (txtUserName_) {
    txtUserName_->resignFirstResponder();
    txtUserName_->setDelegate({});
  }
}

void FillUnameViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  initView();
}

void FillUnameViewController::createNavBar() {
  navBar_ = pf::NavigationBar::create({0, 0, 320, 44});
  navBar_->setBackgroundImage(AppImages::named("bg_top bar_red.png"));
  auto item = pf::NavigationItem::create("填写用户名");
  backButton_ = pf::Button::create(pf::ButtonType::Custom, {0, 0, 48, 29});
  backButton_->setTitle("返回", pf::ControlState::Normal);
  backButton_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  backButton_->setFont(pf::Font::named(kFont, 13));
  backButton_->setBackgroundImage(AppImages::named("zq_button_passport_back"), pf::ControlState::Normal);
  backButton_->setBackgroundImage(AppImages::named("zq_button_passport_back_click"), pf::ControlState::Highlighted);
  std::weak_ptr<pf::Responder> weak = weak_from_this();
  backButton_->addTarget(
      weak,
      [weak] {
        if (auto s = std::dynamic_pointer_cast<FillUnameViewController>(weak.lock())) s->doneBack();
      },
      pf::ControlEvent::TouchUpInside);
  item->setLeftBarButtonItem(pf::BarButtonItem::create(backButton_));
  navBar_->setItems(item, nullptr);
  view()->addSubview(navBar_);
}

void FillUnameViewController::initView() {
  auto root = view();
  root->setBackgroundColor(pf::Color::fromRGBA(247 / 255.0, 247 / 255.0, 247 / 255.0));
  createNavBar();
  // Only the scroll view and the right strip follow the root width. The box and the button are
  // fixed at 304 points, starting at x 8.
  const double width = root->bounds().width();
  scroView_ = pf::ScrollView::create({0, 44, width, root->bounds().height() - 44});
  scroView_->setBackgroundColor(pf::Color::clear());
  scroView_->setDelegate(std::dynamic_pointer_cast<pf::ScrollViewDelegate>(shared_from_this()));
  root->addSubview(scroView_);

  std::weak_ptr<pf::Responder> weak = weak_from_this();
  // tapTo is used only while initView runs, so it may capture weak by reference. Each button
  // closure copies weak and the member pointer.
  auto tapTo = [&](const std::shared_ptr<pf::Button>& b, void (FillUnameViewController::*action)()) {
    b->addTarget(
        weak,
        [weak, action] {
          if (auto s = std::dynamic_pointer_cast<FillUnameViewController>(weak.lock())) ((*s).*action)();
        },
        pf::ControlEvent::TouchUpInside);
  };

  // y is the running top edge: 12 for the name label, 40 for the message row, 67 for the input box
  // and its side strips, and 127 for the confirm button.
  double y = 12;
  labelLoginUserName_ = makeLabel({8, y, width - 16, 20}, userName, pf::Font::named(kFont, 14), pf::Color::fromWhite(0.55));
  scroView_->addSubview(labelLoginUserName_);
  y += 20 + 8;
  ImageErrCode_ = pf::ImageView::create({8, y + 2, 15, 15});
  scroView_->addSubview(ImageErrCode_);
  labelErrCode_ = makeLabel({28, y, width - 36, 19}, "", pf::Font::named(kFont, 13), pf::Color::black());
  scroView_->addSubview(labelErrCode_);
  y += 19 + 8;

  userView_ = pf::View::create({8, y, 304, 44});
  userView_->setBackgroundColor(pf::Color::clear());
  userNameImgView_ = pf::ImageView::create({0, 0, 304, 44});
  // Cap insets keep the image's 8-point edges while it stretches. When the image is missing, the
  // box stays bare.
  if (auto box = AppImages::named("zq_passport_input_box")) userNameImgView_->setImage(box->withCapInsets({8, 8, 8, 8}));
  userView_->addSubview(userNameImgView_);
  labelUser_ = makeLabel({10, 0, 60, 44}, "用户名", pf::Font::system(16), pf::Color::black());
  userView_->addSubview(labelUser_);
  txtUserName_ = pf::TextField::create({72, 7, 222, 30});
  txtUserName_->setPlaceholder("仅支持中英文、数字和下划线");
  txtUserName_->setFont(pf::Font::system(14));
  txtUserName_->setKeyboardType(pf::KeyboardType::Default);
  txtUserName_->setReturnKeyType(pf::ReturnKeyType::Done);
  // Tag 0 marks the name field in the delegate callbacks.
  txtUserName_->setTag(0);
  txtUserName_->setDelegate(std::dynamic_pointer_cast<pf::TextFieldDelegate>(shared_from_this()));
  userView_->addSubview(txtUserName_);
  scroView_->addSubview(userView_);
  // Beside the box, taps take the keyboard away.
  for (pf::Rect r : {pf::Rect{0, y, 8, 44}, pf::Rect{312, y, width - 312, 44}}) {
    auto area = pf::Button::create(pf::ButtonType::Custom, r);
    tapTo(area, &FillUnameViewController::dismissKeyboard);
    scroView_->addSubview(area);
  }
  y += 44 + 16;

  btnRegView_ = pf::View::create({8, y, 304, 44});
  btnRegView_->setBackgroundColor(pf::Color::clear());
  regBtn_ = pf::Button::create(pf::ButtonType::Custom, {0, 0, 304, 44});
  regBtn_->setTitle("确定", pf::ControlState::Normal);
  regBtn_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  regBtn_->setTitleColor(pf::Color::fromWhite(1, 0.6), pf::ControlState::Disabled);
  regBtn_->setFont(pf::Font::named(kFont, 14));
  if (auto red = AppImages::named("button_red_ok_normal"))
    regBtn_->setBackgroundImage(red->withCapInsets({14, 23, 14, 24}), pf::ControlState::Normal);
  tapTo(regBtn_, &FillUnameViewController::btnFillUnameClick);
  btnRegView_->addSubview(regBtn_);
  scroView_->addSubview(btnRegView_);
  // 44+19+20+44+50 gives 177 points of content height.
  scroView_->setContentSize({width, 44 + 19 + 20 + 44 + 50});

  // The screen starts with the hint shown and the button disabled.
  makeErrCode("");
  setRegEnable(false);
}

void FillUnameViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  std::weak_ptr<pf::Responder> weak = weak_from_this();
  auto& centre = pf::NotificationCenter::shared();
  // Removing first keeps repeated appearances from registering the handlers twice.
  centre.removeObserver(weak);
  centre.addObserver(pf::kKeyboardWillShowNotification, weak, [weak](const pf::Notification&) {
    if (auto s = std::dynamic_pointer_cast<FillUnameViewController>(weak.lock())) s->keyboardShow();
  });
  // Hiding the keyboard changes nothing on this screen.
  centre.addObserver(pf::kKeyboardWillHideNotification, weak, [](const pf::Notification&) {});
}

void FillUnameViewController::viewDidDisappear(bool animated) {
  pf::ViewController::viewDidDisappear(animated);
  pf::NotificationCenter::shared().removeObserver(weak_from_this());
}

void FillUnameViewController::keyboardShow() { makeErrCode(""); }

void FillUnameViewController::makeErrCode(const std::string& message) {
  // Does nothing until the view has been built.
  if (!labelErrCode_) return;
  // Any non-empty message counts as an input error. An empty one shows kHint in black with the
  // pass icon.
  isInputErr_ = !message.empty();
  ImageErrCode_->setImage(AppImages::named(isInputErr_ ? "zq_icon_passport_warning" : "zq_icon_passport_pass"));
  labelErrCode_->setText(isInputErr_ ? message : kHint);
  labelErrCode_->setTextColor(isInputErr_ ? kErrorRed : pf::Color::black());
}

void FillUnameViewController::setRegEnable(bool on) {
  // Turning the button on needs text in the field; with an empty field the current state stays.
  // The alpha follows the resulting state: 1.0 when enabled, 0.5 when not.
  if (!on) regBtn_->setEnabled(false);
  else if (!txtUserName_->text().empty()) regBtn_->setEnabled(true);
  regBtn_->setAlpha(regBtn_->isEnabled() ? 1.0 : 0.5);
}

bool FillUnameViewController::textField_shouldChangeCharactersInRange_replacementString(
    pf::TextField& tf, pf::TextRange range, const std::string& replacement) {
  // Lengths are counted in UTF-16 code units, the unit of kMaxName, and removed is the range
  // clipped at the end of the text. For example, with 3 units, location 1 and length 5, removed is
  // 2, and a 2-unit replacement gives 3.
  const std::size_t now = pf::utf16Length(tf.text());
  const std::size_t removed = std::min(range.length, now > range.location ? now - range.location : 0);
  const std::size_t after = now - removed + pf::utf16Length(replacement);
  // An edit beyond 25 units is refused and leaves the button as it was.
  if (after > static_cast<std::size_t>(kMaxName)) return false;
  if (tf.tag() == 0) {
    if (after > 0) {
      regBtn_->setEnabled(true);
      regBtn_->setAlpha(1.0);
    } else {
      setRegEnable(false);
    }
  }
  return true;
}

void FillUnameViewController::textFieldDidEndEditing(pf::TextField& tf) {
  // Leaving the name field empty sets an error. Any error still standing disables the button;
  // otherwise the hint returns and the button is enabled if there is text.
  if (tf.tag() == 0 && tf.text().empty()) makeErrCode("用户名不能为空");
  if (isInputErr_) {
    setRegEnable(false);
  } else {
    makeErrCode("");
    setRegEnable(true);
  }
}

bool FillUnameViewController::textFieldShouldReturn(pf::TextField& tf) {
  // Return on an empty name field is ignored.
  if (tf.tag() == 0) return !tf.text().empty();
  return true;
}

void FillUnameViewController::btnFillUnameClick() {
  if (txtUserName_->text().empty()) {
    makeErrCode("请填写用户名");
    return;
  }
  // A true result means the request was sent, and the form stays locked until onPelkoEvent.
  if (pelkoAdapter_->fillUname_withZquss_withPToken(txtUserName_->text(), zquss, ptoken)) {
    startAnimating();
  } else {
    // Nothing was sent: the user may try again.
    makeErrCode("初始化失败");
  }
}

void FillUnameViewController::startAnimating() {
  regBtn_->setTitle("确定...", pf::ControlState::Normal);
  regBtn_->setEnabled(false);
  txtUserName_->setEnabled(false);
}

void FillUnameViewController::stopAnimating() {
  regBtn_->setTitle("确定", pf::ControlState::Normal);
  regBtn_->setEnabled(true);
  regBtn_->setAlpha(1.0);
  txtUserName_->setEnabled(true);
}

void FillUnameViewController::onPelkoEvent(const VPelkoEvent& event) {
  // An event without a name is ignored.
  if (event.name.empty()) return;
  // The result code is read as decimal text from the event's object; 0 means success.
  const long code = std::strtol(event.object.asText().c_str(), nullptr, 10);
  dismissKeyboard();
  stopAnimating();
  makeErrCode("");
  // The message is cleared first, then replaced by the text for the code.
  if (code != 0) {
    makeErrCode(PelkoError::getErrorStrWithCode(code));
    return;
  }
  // keep holds a strong reference while the notification is posted, so the controller outlives any
  // observer that dismisses it during the post.
  auto keep = shared_from_this();
  pf::NotificationCenter::shared().post(kFillUnameSucceedNotification, nullptr, event.userInfo);
}

void FillUnameViewController::dismissKeyboard() {
  if (txtUserName_) txtUserName_->resignFirstResponder();
}

void FillUnameViewController::doneBack() {
  dismissKeyboard();
  // The same holds for the dismissal: the controller stays alive until
  // dismissViewControllerAnimated returns.
  auto keep = shared_from_this();
  dismissViewControllerAnimated(true);
}
