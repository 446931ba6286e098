/*
 * Runs the share screen. viewDidLoad builds the text panel, the counter and the picture preview;
 * viewWillAppear shows the send button and focuses the text. Sending checks the length, appends
 * the promotion line, locks the input under a spinner and gives text and picture to the shared
 * registry, with the screen set as the kit's delegate. The kit answers through sendMsgSucess or
 * sendMsgFailure, and both unlock. Success also sends the share-credit request, clears the kit's
 * delegate and pops the screen. The destructor clears the kit's delegate if it still points at
 * this screen, because the kit outlives the screen.
 */
#include "ShareKit/ShareViewController.h"

#include <cmath>

#include "ShareKit/ShareConfig.h"
#include "ShareKit/ShareManager.h"
#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/UIPlaceHolderTextView.h"
#include "camera/IF.h"
#include "common/Hex.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/RequestInfo.h"
#include "platform/core/utf16.h"
#include "platform/core/value.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "stats/LoggerManager.h"

namespace {

// Used for the typed text and for the counter while it is within the limit; red replaces it only
// when the text is over.
constexpr std::uint32_t kTextColour = 0xFF666666;
constexpr double kHudSeconds = 2.0;

// The share credit's callback: the screen closes right after sending it, and closing a screen
// cancels the requests it is the callback of.
std::shared_ptr<RequestCallback> creditCallback() {
  static const auto callback = std::make_shared<RequestCallback>();
  return callback;
}

// Shows nothing when there is no key window.
void flash(const std::string& text, pf::HudStyle style) {
  if (auto window = pf::Application::shared().keyWindow()) pf::Hud::flash(window, text, kHudSeconds, style);
}

}  // namespace

// The constructor is protected, so screens exist only inside a shared_ptr, which self() and
// shared_from_this depend on.
std::shared_ptr<ShareViewController> ShareViewController::init() {
  return std::shared_ptr<ShareViewController>(new ShareViewController());
}

std::shared_ptr<ShareViewController> ShareViewController::initWithNibName_bundle_withImage(
    std::shared_ptr<const pf::Image> image) {
  auto screen = init();
  screen->setShareImage(std::move(image));
  return screen;
}

ShareViewController::~ShareViewController() {
  if (hud_) hud_->hide(false);
  // The kit outlives the screen; it must not call back into it.
  auto registry = ShareManager::sharedShareManager();
  auto it = registry->shareKitDict().find(shareType_);
  if (it == registry->shareKitDict().end()) return;
  // Clears the delegate only when it is empty or is this screen; a kit already pointed at another
  // screen keeps that delegate.
  auto d = it->second->delegate();
  if (!d || d.get() == static_cast<ShareKitDelegate*>(this)) it->second->setDelegate({});
}

// Only valid once the screen is owned by a shared_ptr; it is used to hand the screen out as a
// delegate.
std::shared_ptr<ShareViewController> ShareViewController::self() {
  return std::static_pointer_cast<ShareViewController>(shared_from_this());
}

// The promotion text and the short link, joined by one space; this is appended directly after the
// user's text.
std::string ShareViewController::promotionLine() { return std::string(kPromotion) + " " + kShareShortLink; }

void ShareViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  const double width = v->bounds().width();

  // The input panel is inset 10 points and is 120 tall, with the counter at its lower right. The
  // preview starts at y=140 and takes the remaining height, but never less than 80: a 320×480 view
  // gives a 300×330 preview.
  inputBaseView_ = pf::View::create({10, 10, width - 20, 120});
  inputBaseView_->setBackgroundColor(pf::Color::clear());
  v->addSubview(inputBaseView_);
  textView_ = UIPlaceHolderTextView::create({0, 0, width - 20, 100});
  textView_->setBackgroundColor(pf::Color::clear());
  textView_->setFont(pf::Font::system(14));
  inputBaseView_->addSubview(textView_);
  textCountLabel_ = pf::Label::create({width - 80, 100, 50, 18});
  textCountLabel_->setTextAlignment(pf::TextAlignment::Right);
  textCountLabel_->setFont(pf::Font::system(12));
  textCountLabel_->setBackgroundColor(pf::Color::clear());
  inputBaseView_->addSubview(textCountLabel_);
  imageView_ = pf::ImageView::create({10, 140, width - 20, std::max(80.0, v->bounds().height() - 150)});
  imageView_->setContentMode(pf::ViewContentMode::Top);
  v->addSubview(imageView_);

  // The panel's stretchable background under the text.
  auto panel = AppImages::named("bg_input_field");
  // The background copies the text view's frame and is placed beneath it; the cap insets stretch
  // only the middle of the panel art, and a missing asset leaves the background with no image.
  auto background = pf::ImageView::create(textView_->frame());
  background->setImage(panel ? panel->withCapInsets({8, 7, 9, 7}) : nullptr);
  inputBaseView_->insertSubviewBelow(background, textView_);

  textView_->setPlaceholder(kPlaceholder);
  textView_->setText(kDefaultText);
  textView_->setTextColor(Hex::colorWithHex(kTextColour));
  textView_->setDelegate(std::static_pointer_cast<pf::TextViewDelegate>(self()));
  // Counts the default text, so the counter starts at 75 for its 45 units.
  updateCounter();
}

void ShareViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  // The send button and its delegate are set only for a KLNavigationController; any other stack
  // just gets the title.
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) {
    nav->setNavigationBarHidden(false, animated);
    nav->setRightBarButtonItemWithType(RightButtonTypeSend);
    nav->setRightButtinDelegate(std::static_pointer_cast<KLNavigationControllerDelegate>(self()));
    nav->setTitle_viewController("分享", self());
  }
  setTitle("分享");
  // The preview is redrawn on every appearance, so a picture set after loading still shows.
  displayPhoto();
  textView_->becomeFirstResponder();
}

void ShareViewController::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  // A view outside the window cannot take the keyboard before it is shown.
  if (!textView_->isFirstResponder() && textView_->isEditable()) textView_->becomeFirstResponder();
}

void ShareViewController::displayPhoto() {
  if (!imageView_) return;
  // The height follows the preview's width and is capped at its height. For a 300×330 preview, a
  // 600×300 picture gives h=150, and a 100×2000 picture gives 6000, capped to 330. A null or
  // zero-width picture keeps the full bounds.
  const double w = imageView_->bounds().width();
  double h = imageView_->bounds().height();
  if (shareImage_ && shareImage_->size().width > 0) {
    h = std::ceil(shareImage_->size().height * (w / shareImage_->size().width));
    if (h > imageView_->bounds().height()) h = imageView_->bounds().height();
  }
  imageView_->setImage(IF::scaleWithSize(shareImage_, w, h));
}

void ShareViewController::updateCounter() {
  if (!textCountLabel_ || !textView_) return;
  // Counts UTF-16 units, so an emoji outside the basic plane counts as two. 118 CJK characters
  // plus one such emoji make 120, shown as "0"; one more unit shows "-1" in red.
  const auto n = static_cast<int>(pf::utf16Length(textView_->text()));
  if (n <= kMaxLength) {
    textCountLabel_->setText(std::to_string(kMaxLength - n));
    textCountLabel_->setTextColor(Hex::colorWithHex(kTextColour));
  } else {
    textCountLabel_->setText("-" + std::to_string(n - kMaxLength));
    textCountLabel_->setTextColor(pf::Color::red());
  }
}

void ShareViewController::textViewDidChange(pf::TextView&) {
  // The placeholder view is told the text changed before the counter recounts.
  textView_->textChanged();
  updateCounter();
}

bool ShareViewController::textView_shouldChangeTextInRange_replacementText(pf::TextView& tv, pf::TextRange,
                                                                           const std::string& text) {
  // Only a replacement that is exactly a newline (the return key) closes the keyboard and is
  // refused; a longer paste that contains newlines goes in.
  if (text == "\n") {
    tv.resignFirstResponder();
    return false;
  }
  return true;
}

void ShareViewController::clearText() {
  textView_->setText("");
  // The delegate method is called by hand so the counter follows a change made in code.
  textViewDidChange(*textView_);
}

void ShareViewController::rightButtonItemClick(const std::shared_ptr<pf::Button>&) {
  // Taps are ignored while a share is running.
  if (sending_) return;
  // Up to 120 units is allowed; at 121 the too-long text flashes and nothing is sent or locked.
  if (static_cast<int>(pf::utf16Length(textView_->text())) < kMaxLength + 1) beginShareImage();
  else flash(kTooLong, pf::HudStyle::Error);
}

void ShareViewController::beginShareImage() {
  if (textView_->text().empty()) {
    textView_->setText(kDefaultText);
    textViewDidChange(*textView_);
  }
  // The promotion line is added after the length check, so it never counts toward the 120.
  const std::string text = textView_->text() + promotionLine();
  sending_ = true;
  // Locked before the kit is asked: a kit that answers at once must find the screen sending.
  if (auto window = pf::Application::shared().keyWindow()) {
    hud_ = pf::Hud::showInView(window, pf::HudStyle::Spinner, "分享中");
    // The spinner blocks touches, so nothing else on the screen can be tapped until unlock.
    hud_->setBlocksTouches(true);
    hud_->setDimsBackground(false);
  }
  if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(false);
  textView_->setEditable(false);
  shareWithText_AndPicture(text, shareImage_);
}

void ShareViewController::shareWithText_AndPicture(const std::string& text,
                                                   const std::shared_ptr<const pf::Image>& picture) {
  auto registry = ShareManager::sharedShareManager();
  if (shareType_ != ShareKitTypeSinaWeibo && shareType_ != ShareKitTypeTencentWeibo) {
    // Only these kits report their outcome; any other would leave the screen locked.
    sendMsgFailure(shareType_);
    return;
  }
  // The delegate is set before the share starts, so a kit that answers synchronously still reaches
  // this screen.
  registry->getShareKitByType(shareType_)->setDelegate(std::static_pointer_cast<ShareKitDelegate>(self()));
  registry->shareWithText_AndPicture_forType(text, picture, shareType_);
  // Logged once the share has been requested, whatever its outcome: "Tencent" for type 14, "Sina"
  // otherwise.
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_Share",
                                                         shareType_ == ShareKitTypeTencentWeibo ? "Tencent" : "Sina");
}

// Undoes each lock step of beginShareImage; the text is left as it was.
void ShareViewController::unlock() {
  sending_ = false;
  if (hud_) {
    hud_->hide(false);
    hud_.reset();
  }
  if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(true);
  textView_->setEditable(true);
}

void ShareViewController::sendMsgSucess(int type) {
  // The strong reference keeps the screen alive to the end of this method, even if popping drops
  // the last other reference.
  auto keep = self();
  if (type == ShareKitTypeSinaWeibo || type == ShareKitTypeTencentWeibo) {
    // Uses "-1" when there is no session uid.
    const std::string uid = LoginManage::instance()->uid().value_or("-1");
    HTTPConnection::sharedInstance()->requestData_withInfo(
        creditCallback(),
        pf::Value::dict({{kRequestInfoUrl,
                          Command::shareLogWithUid_channel(uid, type == ShareKitTypeSinaWeibo ? "Sina" : "TCWB")}}));
  }
  unlock();
  flash("分享成功", pf::HudStyle::Text);
  auto registry = ShareManager::sharedShareManager();
  // The delegate is cleared so the kit cannot call back into a closing screen.
  if (auto it = registry->shareKitDict().find(type); it != registry->shareKitDict().end()) it->second->setDelegate({});
  // Pops only when this screen is still on top, so a screen already covered does not pop another
  // one.
  if (auto nav = navigationController(); nav && nav->topViewController() == keep) nav->popViewControllerAnimated(true);
}

void ShareViewController::sendMsgFailure(int) {
  // The text and the type are kept, and sending_ is cleared, so the next tap can send again.
  unlock();
  flash("分享失败", pf::HudStyle::Text);
}

void ShareViewController::leftBarButtonAction() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
