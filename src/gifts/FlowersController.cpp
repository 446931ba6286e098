/*
 * Builds and runs the free-rose sheet: viewDidLoad lays out a dimmed full-screen view with a
 * centred 295×400 sheet and then asks the server how many roses are left. remainReplied sets the
 * count label, the limit and the button states from that answer. Minus and plus step the shown
 * count between 1 and the limit, and doGive sends that count. giveReplied then refreshes the
 * opener, posts the count and closes. The `giving_` flag and the give button's enabled state stay
 * in step, so only one give request is out at a time.
 */
#include "gifts/FlowersController.h"

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "common/Hex.h"
#include "feeds/FeedSupport.h"
#include "model/EntityText.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

namespace {

constexpr double kSheetWidth = 295;
constexpr double kSheetHeight = 400;
constexpr unsigned kGreyText = 0xff999999;

std::shared_ptr<pf::Label> makeLabel(pf::Rect frame, const std::string& text, const pf::Font& font, pf::Color colour) {
  auto l = pf::Label::create(frame);
  l->setText(text);
  l->setFont(font);
  l->setTextColor(colour);
  l->setTextAlignment(pf::TextAlignment::Center);
  l->setBackgroundColor(pf::Color::clear());
  return l;
}

}  // namespace

std::shared_ptr<FlowersController> FlowersController::init() {
  // The shared_from_this calls further down depend on the controller being held by a shared_ptr,
  // which this factory provides.
  return std::shared_ptr<FlowersController>(new FlowersController());
}

FlowersController::~FlowersController() {
  // The text view's delegate is set to this controller, so it is cleared here before the
  // controller goes away.
  if (textView_) textView_->setDelegate({});
}

std::shared_ptr<RequestCallback> FlowersController::selfCallback() {
  // Request results come back through this RequestCallback pointer, and doBack cancels requests by
  // the same pointer.
  return std::static_pointer_cast<RequestCallback>(std::static_pointer_cast<FlowersController>(shared_from_this()));
}

void FlowersController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  const pf::Rect screen = pf::Screen::bounds();
  // The view covers the whole screen so that the 0.7-alpha black layer dims everything under the
  // sheet.
  v->setFrame({0, 0, screen.width(), screen.height()});
  v->setBackgroundColor(pf::Color::clear());
  auto dim = pf::View::create(v->bounds());
  dim->setBackgroundColor(pf::Color::black());
  dim->setAlpha(0.7);
  v->addSubview(dim);

  backView_ = pf::ImageView::create({(screen.width() - kSheetWidth) / 2, (screen.height() - kSheetHeight) / 2,
                                     kSheetWidth, kSheetHeight});
  backView_->setImage(AppImages::named("zq_present_bg_popup.png"));
  backView_->setUserInteractionEnabled(true);
  v->addSubview(backView_);

  titleLabel_ = makeLabel({0, 0, kSheetWidth, 40}, "送给" + titleName_ + "礼物", pf::Font::boldSystem(18), pf::Color::black());
  backView_->addSubview(titleLabel_);
  auto rose = pf::ImageView::create({100, 38, 110, 80});
  rose->setImage(AppImages::named("zq_present_meigui_1.png"));
  backView_->addSubview(rose);
  backView_->addSubview(makeLabel({0, 111, kSheetWidth, 20}, "玫瑰", pf::Font::boldSystem(15), Hex::colorWithHex(0xffb63624)));
  backView_->addSubview(makeLabel({38, 147, 60, 20}, "数量：", pf::Font::boldSystem(16), pf::Color::black()));

  auto box = pf::ImageView::create({90, 140, 130, 40});
  box->setImage(AppImages::named("zq_present_bg_number.png"));
  box->setUserInteractionEnabled(true);
  backView_->addSubview(box);
  // The buttons capture only a weak pointer, so they do not keep a closed sheet alive; a tap after
  // the controller is gone does nothing.
  std::weak_ptr<FlowersController> weak = std::static_pointer_cast<FlowersController>(shared_from_this());
  auto button = [&](pf::Rect frame, void (FlowersController::*action)()) {
    auto b = pf::Button::create(pf::ButtonType::Custom, frame);
    b->addTarget(weak, [weak, action] {
      if (auto s = weak.lock()) ((*s).*action)();
    }, pf::ControlEvent::TouchUpInside);
    return b;
  };
  btnJian_ = button({2, 0, 38, 35}, &FlowersController::doJian);
  btnJian_->setImage(AppImages::named("zq_present_number_jian.png"), pf::ControlState::Normal);
  box->addSubview(btnJian_);
  lbNumber_ = makeLabel({40, 0, 50, 33}, "", pf::Font::boldSystem(16), pf::Color::black());
  box->addSubview(lbNumber_);
  btnJia_ = button({90, 0, 38, 35}, &FlowersController::doJia);
  btnJia_->setImage(AppImages::named("zq_present_number_jia.png"), pf::ControlState::Normal);
  box->addSubview(btnJia_);

  lbDisplay_ = makeLabel({0, 180, kSheetWidth, 20}, "", pf::Font::boldSystem(15), Hex::colorWithHex(kGreyText));
  backView_->addSubview(lbDisplay_);
  textView_ = pf::TextView::create({10, 200, 275, 130});
  textView_->setFont(pf::Font::boldSystem(14));
  textView_->setTextColor(Hex::colorWithHex(kGreyText));
  textView_->setTextAlignment(pf::TextAlignment::Center);
  textView_->setBackgroundColor(pf::Color::clear());
  textView_->setEditable(false);
  // The delegate only refuses editing; the view is already non-editable and just shows the
  // server's prompt.
  textView_->setDelegate(std::static_pointer_cast<pf::TextViewDelegate>(weak.lock()));
  backView_->addSubview(textView_);

  btnSong_ = button({10, kSheetHeight - 65, 130, 45}, &FlowersController::doGive);
  btnSong_->setTitle("送出礼物", pf::ControlState::Normal);
  btnSong_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnSong_->setFont(pf::Font::boldSystem(18));
  btnSong_->setBackgroundImage(AppImages::named("zq_present_button_ok_nomail.png"), pf::ControlState::Normal);
  btnSong_->setBackgroundImage(AppImages::named("zq_prsent_button_ok_click.png"), pf::ControlState::Highlighted);
  // The give button stays off until remainReplied has a count of at least one.
  btnSong_->setEnabled(false);
  backView_->addSubview(btnSong_);
  btnBack_ = button({152, kSheetHeight - 65, 130, 45}, &FlowersController::doBack);
  btnBack_->setTitle("取消", pf::ControlState::Normal);
  btnBack_->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  btnBack_->setFont(pf::Font::boldSystem(18));
  btnBack_->setBackgroundImage(AppImages::named("zq_present_button_no_nomail.png"), pf::ControlState::Normal);
  btnBack_->setBackgroundImage(AppImages::named("zq_present_button_no_click.png"), pf::ControlState::Highlighted);
  backView_->addSubview(btnBack_);

  // Runs with an empty count label. Nothing can be given until this reply sets the limit.
  isRequestDataWithCode(kGetRose);
}

bool FlowersController::textViewShouldBeginEditing(pf::TextView&) { return false; }

// Reads the number in the count label. Before the view is loaded there is no label and the result
// is 0.
int FlowersController::shownCount() const { return lbNumber_ ? EntityText::intValue(lbNumber_->text()) : 0; }

void FlowersController::isRequestDataWithCode(const std::string& code) {
  // The uid falls back to an empty string when nobody is signed in.
  const std::string uid = LoginManage::instance()->uid().value_or("");
  const bool remain = code == kGetRose;
  const std::string url = remain ? Command::getFlowersInfo(uid)
                                 : Command::giveFlowers_toUid_number(uid, userID_, lbNumber_ ? lbNumber_->text() : "");
  HTTPConnection::sharedInstance()->requestData_withInfo(
      selfCallback(), pf::Value::dict({{kRequestInfoCode, remain ? kGetRose : kGiveRose}, {kRequestInfoUrl, url}}));
}

void FlowersController::doJia() {
  const int n = shownCount();
  // Example: with a limit of 3 and 2 shown, the label becomes 3 and plus turns off. At 3, a tap
  // does nothing.
  if (n >= numberOfFlowers_) return;
  btnJian_->setEnabled(true);
  lbNumber_->setText(std::to_string(n + 1));
  if (n + 1 >= numberOfFlowers_) btnJia_->setEnabled(false);
}

void FlowersController::doJian() {
  const int n = shownCount();
  // The count never goes below 1. Going from 2 to 1 turns minus off.
  if (n < 2) return;
  btnJia_->setEnabled(true);
  lbNumber_->setText(std::to_string(n - 1));
  if (n - 1 <= 1) btnJian_->setEnabled(false);
}

void FlowersController::doGive() {
  if (giving_) return;
  if (shownCount() < 1) {
    FeedSupport::showHud(kChooseCountMessage, true);
    return;
  }
  // Held until the answer: a second tap meanwhile must not give again.
  giving_ = true;
  btnSong_->setEnabled(false);
  isRequestDataWithCode(kGiveRose);
}

void FlowersController::doBack() {
  auto self = selfCallback();
  // Cancels any request still out for this sheet, so no reply arrives after it is closed.
  HTTPConnection::sharedInstance()->cancleDataRequest(self);
  if (isViewLoaded()) view()->removeFromSuperview();
  delegate_.reset();
}

void FlowersController::requestSucces(RequestInfo info) {
  // Any code other than kGetRose is taken as the give reply.
  if (info.get(kRequestInfoCode).asText() == kGetRose) remainReplied(info);
  else giveReplied(info);
}

void FlowersController::remainReplied(const RequestInfo& info) {
  const auto reply = ResponseEnvelope::of(info);
  if (!reply.readable()) {
    reply.showFailure();
    return;
  }
  if (reply.status() != 0) {
    // -5 too: this request only says what it could not do.
    HTTPConnection::networkDescription_errorCode(reply.desc(), reply.status());
    return;
  }
  // Example: a remain of "5" shows "1", turns give on and leaves plus on. A remain of "1" turns
  // plus off as well. A remain below one shows "0" and leaves give off.
  textView_->setText(EntityText::readOr(reply.object(), "prompt"));
  numberOfFlowers_ = EntityText::intValue(EntityText::readOr(reply.object(), "remain"));
  lbDisplay_->setText("您今天还可以送出" + std::to_string(numberOfFlowers_) + "朵玫瑰");
  if (numberOfFlowers_ < 1) {
    lbNumber_->setText("0");
    FeedSupport::showHud(kNoneLeftMessage, true);
    btnJia_->setEnabled(false);
    return;
  }
  lbNumber_->setText("1");
  btnSong_->setEnabled(true);
  if (numberOfFlowers_ == 1) btnJia_->setEnabled(false);
}

void FlowersController::giveReplied(const RequestInfo& info) {
  // A status that is not a number must not pass for a gift given.
  giving_ = false;
  // The strict rule means a reply without a numeric status counts as a failure, not as a gift
  // given.
  const auto reply = ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::Strict);
  if (!reply.succeeded()) {
    // After any failure the user may try again.
    btnSong_->setEnabled(true);
    if (!reply.readable()) reply.showFailure();
    else if (reply.status() == ResponseEnvelope::kSignedInElsewhere) ResponseEnvelope::showSignedInElsewhere();
    else HTTPConnection::networkDescription_errorCode(reply.desc(), reply.status());
    return;
  }
  // The count is read before doBack, while the label still shows what was given.
  const std::string count = lbNumber_->text();
  // Kept alive through the close: the delegate may let go of this sheet.
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->refreshProfile();
  pf::NotificationCenter::shared().post(kGiftCountChange, nullptr, pf::Value::dict({{kGiftCountKey, count}}));
  doBack();
  FeedSupport::showHud(kGivenMessage, true);
}

void FlowersController::requestWrong(RequestInfo info) {
  if (info.get(kRequestInfoCode).asText() == kGiveRose) {
    giving_ = false;
    btnSong_->setEnabled(true);
  }
  // Reports the error for both request kinds. Only a failed give also unlocks the give button.
  HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));
}
