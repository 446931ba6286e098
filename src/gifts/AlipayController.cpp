/*
 * Runs a gift purchase through a single shared controller: it opens a sheet on the key window,
 * asks the server for price and counts, lets the user pick a count in a slide-up picker, fetches a
 * signed order, hands it to the Alipay client, and reports the outcome that the return URL carries
 * back to the server. A State value steps through NoSheet, WaitingForPrice, Choosing,
 * WaitingForOrder, InPaymentApp and WaitingForReport. Every request is tagged with the purchase_
 * serial, and isCurrent drops any answer whose state or serial no longer matches. orderInfo_,
 * sucess_ and display_ carry the order, the paid flag and the success text from one step to the
 * next, ending in notifications and a short-lived alert.
 */
#include "gifts/AlipayController.h"

#include <cctype>
#include <cstdio>

#include "account/LoginManage.h"
#include "app/AppConfig.h"
#include "app/AppImages.h"
#include "common/FileOperation.h"
#include "common/Hex.h"
#include "feeds/FeedSupport.h"
#include "model/EntityText.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/clock.h"
#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"
#include "platform/social/alipay_client.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"
#include "stats/RecordManage.h"

namespace {

// Key under which each request carries the purchase serial; isCurrent compares it on the answer.
constexpr char kPurchaseKey[] = "purchase";
constexpr double kSheetWidth = 295;
constexpr double kSheetHeight = 400;
constexpr double kToolbarHeight = 44;
constexpr double kPickerRowsHeight = 216;
constexpr double kPickerSlide = 0.3;
constexpr unsigned kTradeColour = 0xffb63624;

// Function-local static holding the one controller; instancePay fills it and releaseInstance
// empties it.
std::shared_ptr<AlipayController>& slot() {
  static std::shared_ptr<AlipayController> controller;
  return controller;
}

std::shared_ptr<pf::Label> makeLabel(pf::Rect frame, const pf::Font& font, pf::Color colour) {
  auto l = pf::Label::create(frame);
  l->setFont(font);
  l->setTextColor(colour);
  l->setTextAlignment(pf::TextAlignment::Center);
  l->setBackgroundColor(pf::Color::clear());
  return l;
}

// The pattern must take an int and then a double, in that order; e.g. count 3 and amount 4.5 fill
// its slots with "3" and "4.50". The 64-byte buffer cuts longer text.
std::string moneyText(const char* pattern, const std::string& name, int count, double amount) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, count, amount);
  return "赠送" + name + buffer;
}

// The trade number as the order wrote it, without the quotes around it.
std::string trimPunctuation(const std::string& text) {
  // Strips ASCII punctuation from both ends, e.g. "\"2024X\"" becomes 2024X; text made only of
  // punctuation becomes empty.
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::ispunct(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::ispunct(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// Creates the controller on first use and returns the same one until releaseInstance.
std::shared_ptr<AlipayController> AlipayController::instancePay() {
  auto& s = slot();
  if (!s) s = std::make_shared<AlipayController>();
  return s;
}

// Closes any sheet before dropping the slot's reference; a later instancePay makes a new
// controller.
void AlipayController::releaseInstance() {
  if (auto& s = slot()) {
    s->hiddenPayView();
    s.reset();
  }
}

// The picker and text view get empty delegates and data source so they keep no reference back to
// this controller.
AlipayController::~AlipayController() {
  if (pkView_) {
    pkView_->setDataSource({});
    pkView_->setDelegate({});
  }
  if (textView_) textView_->setDelegate({});
}

// The fixed prefix plus the app key; payOrder is told to return to it, and isPaymentReturnURL
// checks for it.
std::string AlipayController::returnScheme() { return std::string("sinaweibosso.") + kSinaWeiboAppKey; }

bool AlipayController::isPaymentReturnURL(const std::string& url) {
  const std::string prefix = returnScheme() + ":";
  // The URL needs the scheme, a colon and at least one more character, so "scheme:" alone is
  // refused.
  return url.size() > prefix.size() && url.compare(0, prefix.size(), prefix) == 0;
}

// Used when the price answer lists no counts.
const std::vector<std::string>& AlipayController::defaultCounts() {
  static const std::vector<std::string> counts{"1", "2", "3", "66", "99", "188", "365", "521", "999", "1314"};
  return counts;
}

// Splits on '&' and each part at its first '='; e.g. a="1"&sign="xy==" maps a to "1" and sign to
// "xy==", both with their quotes, which is why the trade number is trimmed later. A part without
// '=' maps to itself.
std::map<std::string, std::string> AlipayController::parseOrderInfo(const std::string& order) {
  std::map<std::string, std::string> info;
  std::size_t start = 0;
  // The loop runs while start <= size so the part after the last '&' is read; an empty order or a
  // trailing '&' therefore adds an empty key.
  while (start <= order.size()) {
    std::size_t end = order.find('&', start);
    if (end == std::string::npos) end = order.size();
    const std::string part = order.substr(start, end - start);
    // A signature's "=" padding belongs to its value.
    const std::size_t eq = part.find('=');
    if (eq == std::string::npos) info[part] = part;
    else info[part.substr(0, eq)] = part.substr(eq + 1);
    start = end + 1;
  }
  return info;
}

// Hands this controller to the connection as the callback of a request.
std::shared_ptr<RequestCallback> AlipayController::selfCallback() {
  return std::static_pointer_cast<RequestCallback>(shared_from_this());
}

// Resets the per-purchase fields; sucess_ "-1" means not paid and the count goes back to 1.
// purchase_, state_ and tradeName_ are left alone.
void AlipayController::clearAlixPayInfo() {
  toUID_.clear();
  toNick_.clear();
  giftType_.clear();
  money_ = 0;
  number_ = 1;
  listData_.clear();
  orderInfo_.clear();
  sucess_ = "-1";
  display_.clear();
}

// Every request carries the code that routes its answer, its URL and the current purchase serial.
RequestInfo AlipayController::purchaseInfo(const char* code, std::string url) const {
  return pf::Value::dict(
      {{kRequestInfoCode, code}, {kRequestInfoUrl, std::move(url)}, {kPurchaseKey, std::to_string(purchase_)}});
}

// An answer counts only when the controller still waits for that kind and the serial matches, e.g.
// an answer tagged 3 after purchase_ moved to 4 is dropped.
bool AlipayController::isCurrent(const RequestInfo& info, State expected) const {
  return state_ == expected && info.get(kPurchaseKey).asText() == std::to_string(purchase_);
}

void AlipayController::announce(const char* name) { pf::NotificationCenter::shared().post(name, this); }

// ---- Starting

void AlipayController::alixpay_nick_giftType_trade_icon(const std::string& uid, const std::string& nick,
                                                        const std::string& giftType, const std::string& trade,
                                                        std::shared_ptr<const pf::Image> icon) {
  // Without a login nothing changes, so a sheet already open stays as it was.
  if (!LoginManage::instance()->isLogin()) {
    FeedSupport::showHud(kNotSignedInMessage, true);
    return;
  }
  // Must come before clearAlixPayInfo: a paid purchase still waiting for its report is announced
  // as paid while sucess_ still says so.
  settlePaidReport();
  clearAlixPayInfo();
  // Whatever the last purchase still waits for is no longer this sheet's.
  ++purchase_;
  toUID_ = uid;
  toNick_ = nick;
  giftType_ = giftType;
  tradeName_ = trade;
  // toNick_ and tradeName_ are set first because the sheet writes them into its title and trade
  // labels.
  displayPayView();
  // No window to show the sheet on: nothing to buy with.
  if (!payView_) return;
  // The buttons stay off until the price arrives.
  setPayViewEnable(false);
  flowerView_->setImage(std::move(icon));
  // Set before the request goes out so its answer passes isCurrent.
  state_ = State::WaitingForPrice;
  HTTPConnection::sharedInstance()->requestData_withInfo(
      selfCallback(), purchaseInfo(kInfo, Command::getShangpinUrl_userID(giftType_, LoginManage::instance()->uid().value_or(""))));
}

void AlipayController::displayPayView() {
  // hiddenPayView resets state_ to NoSheet, so callers set their state after this call.
  hiddenPayView();
  auto window = pf::Application::shared().keyWindow();
  // With no key window the sheet stays closed and payView_ stays empty.
  if (!window) return;
  const pf::Rect bounds = window->bounds();
  backView_ = pf::View::create(bounds);
  backView_->setBackgroundColor(pf::Color::black());
  backView_->setAlpha(0.8);
  window->addSubview(backView_);

  // Centred on the window, e.g. bounds of 320 by 480 put the sheet at 12.5, 40.
  payView_ = pf::ImageView::create({(bounds.width() - kSheetWidth) / 2, (bounds.height() - kSheetHeight) / 2,
                                    kSheetWidth, kSheetHeight});
  payView_->setImage(AppImages::named("zq_present_bg_popup.png"));
  payView_->setUserInteractionEnabled(true);
  window->addSubview(payView_);

  titleLabel_ = makeLabel({0, 0, kSheetWidth, 40}, pf::Font::boldSystem(18), pf::Color::black());
  titleLabel_->setText("送给" + toNick_ + "礼物");
  payView_->addSubview(titleLabel_);
  flowerView_ = pf::ImageView::create({100, 45, 110, 80});
  payView_->addSubview(flowerView_);
  lbTrade_ = makeLabel({0, 125, kSheetWidth, 20}, pf::Font::boldSystem(16), Hex::colorWithHex(kTradeColour));
  lbTrade_->setText(tradeName_);
  payView_->addSubview(lbTrade_);

  auto box = pf::ImageView::create({90, 160, 125, 40});
  box->setImage(AppImages::named("zq_present_button_chooseflower.png"));
  box->setUserInteractionEnabled(true);
  payView_->addSubview(box);
  lbCount_ = makeLabel({0, 1, 86, 33}, pf::Font::boldSystem(17), pf::Color::black());
  box->addSubview(lbCount_);
  // Button handlers hold only a weak pointer, so the buttons do not keep the controller alive and
  // do nothing once it is gone.
  std::weak_ptr<AlipayController> weak = shared_from_this();
  btnJia_ = pf::Button::create(pf::ButtonType::Custom, {86, 0, 38, 35});
  btnJia_->setImage(AppImages::named("zq_present_number_jia.png"), pf::ControlState::Normal);
  btnJia_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->displayPickerView();
  }, pf::ControlEvent::TouchUpInside);
  box->addSubview(btnJia_);

  lbMoney_ = makeLabel({5, 200, 285, 40}, pf::Font::boldSystem(15), pf::Color::black());
  payView_->addSubview(lbMoney_);
  textView_ = pf::TextView::create({10, 260, 270, 70});
  textView_->setFont(pf::Font::boldSystem(14));
  textView_->setTextColor(Hex::colorWithHex(0xff999999));
  textView_->setTextAlignment(pf::TextAlignment::Center);
  textView_->setBackgroundColor(pf::Color::clear());
  textView_->setEditable(false);
  // The controller is the text view's delegate; textViewShouldBeginEditing refuses editing.
  textView_->setDelegate(std::static_pointer_cast<pf::TextViewDelegate>(shared_from_this()));
  payView_->addSubview(textView_);

  auto sheetButton = [&](double x, const char* title, pf::Color colour, const char* normal, const char* pressed) {
    // Both buttons sit 65 above the sheet's bottom, at y 335.
    auto b = pf::Button::create(pf::ButtonType::Custom, {x, kSheetHeight - 65, 130, 45});
    b->setTitle(title, pf::ControlState::Normal);
    b->setTitleColor(colour, pf::ControlState::Normal);
    b->setFont(pf::Font::boldSystem(18));
    b->setBackgroundImage(AppImages::named(normal), pf::ControlState::Normal);
    b->setBackgroundImage(AppImages::named(pressed), pf::ControlState::Highlighted);
    payView_->addSubview(b);
    return b;
  };
  btnSong_ = sheetButton(10, "支付宝支付", pf::Color::white(), "zq_present_button_ok_nomail.png",
                         "zq_prsent_button_ok_click.png");
  btnSong_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->alixPayAction();
  }, pf::ControlEvent::TouchUpInside);
  btnBack_ = sheetButton(152, "取消", pf::Color::black(), "zq_present_button_no_nomail.png",
                         "zq_present_button_no_click.png");
  btnBack_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->doBack(true);
  }, pf::ControlEvent::TouchUpInside);
}

void AlipayController::hiddenPayView() {
  // Any open picker goes first; NoSheet afterwards makes every pending answer fail isCurrent.
  hiddenPickerView();
  if (backView_) backView_->removeFromSuperview();
  if (payView_) payView_->removeFromSuperview();
  if (textView_) textView_->setDelegate({});
  backView_.reset();
  payView_.reset();
  titleLabel_.reset();
  flowerView_.reset();
  lbTrade_.reset();
  lbCount_.reset();
  lbMoney_.reset();
  textView_.reset();
  btnJia_.reset();
  btnSong_.reset();
  btnBack_.reset();
  state_ = State::NoSheet;
}

void AlipayController::setPayViewEnable(bool on) {
  // Buttons are absent while no sheet is shown, so the loop skips them.
  for (const auto& b : {btnJia_, btnSong_, btnBack_})
    if (b) b->setEnabled(on);
}

void AlipayController::doBack(bool fromCancel) {
  // With a paid report pending the sheet is settled as paid and no forgo notice is posted;
  // otherwise the forgo notice goes out only for the cancel button.
  if (settlePaidReport()) return;
  if (fromCancel) announce(kForgoForPay);
  hiddenPayView();
}

bool AlipayController::settlePaidReport() {
  // Paid is paid: closing the sheet while the report is out lets the report go, not the payment.
  if (state_ != State::WaitingForReport || sucess_ != "1") return false;
  // Moves the serial so the report's answer, when it comes, is dropped; announceOutcome(false)
  // then shows the default paid text and does not finish the timing record.
  ++purchase_;
  hiddenPayView();
  announceOutcome(false);
  return true;
}

void AlipayController::accountIsOccupied() { ResponseEnvelope::showSignedInElsewhere(); }

// ---- The count picker

void AlipayController::displayPickerView() {
  hiddenPickerView();
  auto window = pf::Application::shared().keyWindow();
  if (!window) return;
  const pf::Rect bounds = window->bounds();
  pkBackView_ = pf::View::create(bounds);
  pkBackView_->setBackgroundColor(pf::Color::black());
  pkBackView_->setAlpha(0.8);
  window->addSubview(pkBackView_);
  // The panel starts just below the window's bottom and the animation slides it up by
  // kPickerHeight.
  touchView_ = pf::View::create({0, bounds.height(), bounds.width(), kPickerHeight});
  touchView_->setBackgroundColor(pf::Color::clear());
  window->addSubview(touchView_);

  std::weak_ptr<AlipayController> weak = shared_from_this();
  toolBar_ = pf::Toolbar::create({0, 0, bounds.width(), kToolbarHeight});
  toolBar_->setBarStyle(pf::BarStyle::Black);
  auto cancel = pf::BarButtonItem::create("取消", pf::BarButtonItemStyle::Bordered, weak, [weak](pf::BarButtonItem&) {
    if (auto s = weak.lock()) s->hiddenPickerView();
  });
  auto done = pf::BarButtonItem::create("确定", pf::BarButtonItemStyle::Done, weak, [weak](pf::BarButtonItem&) {
    if (auto s = weak.lock()) s->selectPicker();
  });
  toolBar_->setItems({cancel, pf::Toolbar::systemItem(pf::BarButtonSystemItem::FlexibleSpace), done});
  touchView_->addSubview(toolBar_);

  pkView_ = pf::PickerView::create({0, kToolbarHeight, bounds.width(), kPickerRowsHeight});
  pkView_->showsSelectionIndicator = true;
  pkView_->setDelegate(std::static_pointer_cast<pf::PickerViewDelegate>(shared_from_this()));
  pkView_->setDataSource(std::static_pointer_cast<pf::PickerViewDataSource>(shared_from_this()));
  touchView_->addSubview(pkView_);
  // The current count's row; the first when it is not on offer.
  int row = 0;
  for (std::size_t i = 0; i < listData_.size(); ++i)
    if (EntityText::intValue(listData_[i]) == number_) {
      row = static_cast<int>(i);
      break;
    }
  // selectRow is called only when there are rows to select.
  if (!listData_.empty()) pkView_->selectRow(row, 0, false);

  // The animation captures the panel itself, not the controller's member.
  auto panel = touchView_;
  pf::Animation::animate(kPickerSlide, 0, 0, [panel, bounds] {
    panel->setFrame({0, bounds.height() - kPickerHeight, bounds.width(), kPickerHeight});
  }, nullptr);
}

void AlipayController::selectPicker() {
  if (!pkView_) return;
  const int row = pkView_->selectedRowInComponent(0);
  // Out-of-range rows and a closed sheet leave the count unchanged; the picker closes in every
  // case.
  if (row >= 0 && static_cast<std::size_t>(row) < listData_.size() && lbCount_) {
    const std::string& entry = listData_[static_cast<std::size_t>(row)];
    lbCount_->setText(entry);
    number_ = EntityText::intValue(entry);
    // The total is price times count, e.g. 5.2 for 3 gives 15.60.
    lbMoney_->setText(moneyText("%i颗，需要为此支付%0.2f元", tradeName_, number_,
                                static_cast<double>(money_) * number_));
  }
  hiddenPickerView();
}

void AlipayController::hiddenPickerView() {
  // Data source and delegate are cleared before the picker is dropped.
  if (pkView_) {
    pkView_->setDataSource({});
    pkView_->setDelegate({});
  }
  if (pkBackView_) pkBackView_->removeFromSuperview();
  if (touchView_) touchView_->removeFromSuperview();
  pkBackView_.reset();
  touchView_.reset();
  toolBar_.reset();
  pkView_.reset();
}

int AlipayController::numberOfComponentsInPickerView(pf::PickerView&) { return 1; }

// One column whose rows are the offered counts.
int AlipayController::pickerView_numberOfRowsInComponent(pf::PickerView&, int) {
  return static_cast<int>(listData_.size());
}

std::optional<std::string> AlipayController::pickerView_titleForRow_forComponent(pf::PickerView&, int row, int) {
  // An out-of-range row gets no title.
  if (row < 0 || static_cast<std::size_t>(row) >= listData_.size()) return std::nullopt;
  return listData_[static_cast<std::size_t>(row)];
}

// The prompt is for reading only, so editing never starts.
bool AlipayController::textViewShouldBeginEditing(pf::TextView&) { return false; }

// ---- Paying

void AlipayController::alixPayAction() {
  // Only while choosing at a positive price; moving to WaitingForOrder also blocks a second tap.
  if (state_ != State::Choosing || money_ <= 0) return;
  setPayViewEnable(false);
  state_ = State::WaitingForOrder;
  RequestInfo info = purchaseInfo(kAlipay, Command::getOrderUrl());
  info.set("uid", LoginManage::instance()->uid().value_or(""));
  info.set("tuid", toUID_);
  info.set("type", giftType_);
  info.set("num", std::to_string(number_));
  HTTPConnection::sharedInstance()->alipay_withInfo(selfCallback(), std::move(info));
}

void AlipayController::beginPay(const pf::Value& reply) {
  // The data field is URL-decoded; a missing or empty result means there is no order to pay.
  const auto data = FileOperation::urlDecode(EntityText::readOr(reply, "data"));
  if (!data || data->empty()) {
    // No order to hand over: the sheet stays, ready for another try.
    orderFailed();
    HTTPConnection::networkDescription_errorCode(pf::Value(), ResponseEnvelope::kUnreadableCode);
    return;
  }
  // The signature and its type are appended quoted, e.g. data a="1" and sign S give
  // a="1"&sign="S"&sign_type="RSA".
  const std::string order = *data + "&sign=\"" + EntityText::readOr(reply, "sign") + "\"&sign_type=\"RSA\"";
  const int result = pf::social::AlipayClient::shared().payOrder(order, returnScheme());
  // Timing starts for every hand-over, whatever the client returned.
  RecordManage::instance()->startRecord_withType(pf::now(), kPayTiming);
  // While the payment app has the order only the back button comes back on; pay and count stay
  // off.
  if (btnBack_) btnBack_->setEnabled(true);
  state_ = State::InPaymentApp;
  if (result == pf::social::AlipayClient::kNotInstalled || result == pf::social::AlipayClient::kSignatureRefused) {
    // Nothing went to the payment app: no return may be taken for this order.
    setPayViewEnable(true);
    state_ = State::Choosing;
    const auto self = std::static_pointer_cast<pf::AlertViewDelegate>(shared_from_this());
    if (result == pf::social::AlipayClient::kNotInstalled) {
      // The install alert is kept so its click can be recognised; the signature alert is not kept,
      // so its clicks do nothing.
      installAlert_ = pf::AlertView::create("提示", kNotInstalledMessage, self, "取消", {"确定"});
      installAlert_->show();
    } else {
      pf::AlertView::create("提示", kSignatureMessage, self, "确定")->show();
    }
  }
  // Parsed in full so the trade number can be read when the return URL comes; after a refused
  // hand-over the Choosing state keeps finishPay from using it.
  orderInfo_ = parseOrderInfo(order);
}

bool AlipayController::finishPay(const std::string& url) {
  // Returns false unless the URL has this app's scheme, an order is in the payment app, the client
  // reads the URL and the order had a non-empty trade number.
  if (!isPaymentReturnURL(url)) return false;
  // Nobody handed an order over, or its return was taken already: forged or stale.
  if (state_ != State::InPaymentApp) return false;
  const auto result = pf::social::AlipayClient::shared().handleOpenURL(url);
  if (!result) return false;
  const auto trade = orderInfo_.find("out_trade_no");
  const std::string tradeNo = trade == orderInfo_.end() ? std::string() : trimPunctuation(trade->second);
  if (tradeNo.empty()) return false;
  // Only status 9000 marks the purchase as paid; moving to WaitingForReport refuses any second
  // return for this order.
  sucess_ = result->statusCode == 9000 ? "1" : "-1";
  state_ = State::WaitingForReport;
  RequestInfo info = purchaseInfo(kReport, Command::reportPayInfo());
  info.set("uid", LoginManage::instance()->uid().value_or(""));
  info.set("trade_no", tradeNo);
  info.set("status", sucess_);
  HTTPConnection::sharedInstance()->alipay_withInfo(selfCallback(), std::move(info));
  return true;
}

// ---- Answers

void AlipayController::requestSucces(RequestInfo info) {
  // Each answer is routed by its code and accepted only while current; stale answers are ignored.
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code == kInfo && isCurrent(info, State::WaitingForPrice)) priceReplied(info);
  else if (code == kAlipay && isCurrent(info, State::WaitingForOrder)) orderReplied(info);
  else if (code == kReport && isCurrent(info, State::WaitingForReport)) reportReplied(info);
}

void AlipayController::requestWrong(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  const int error = requestErrorCode(info);
  // A failed price request closes the sheet, a failed order keeps it for another try, and both
  // show the error; a failed report shows no error.
  if (code == kInfo && isCurrent(info, State::WaitingForPrice)) {
    hiddenPayView();
  } else if (code == kAlipay && isCurrent(info, State::WaitingForOrder)) {
    orderFailed();
  } else if (code == kReport && isCurrent(info, State::WaitingForReport)) {
    // Lost on the way: the payment app's answer alone tells the outcome.
    hiddenPayView();
    announceOutcome(false);
    return;
  } else {
    return;
  }
  HTTPConnection::networkDescription_errorCode(pf::Value(), error);
}

void AlipayController::priceReplied(const RequestInfo& info) {
  const auto reply = ResponseEnvelope::of(info);
  // A failed price closes the sheet; a sign-in elsewhere gets its own message, other readable
  // failures show their text, and unreadable ones their own failure.
  if (!reply.succeeded()) {
    hiddenPayView();
    if (reply.readable() && reply.status() == ResponseEnvelope::kSignedInElsewhere) accountIsOccupied();
    else if (reply.readable()) HTTPConnection::networkDescription_errorCode(reply.desc(), reply.status());
    else reply.showFailure();
    return;
  }
  const pf::Value& object = reply.object();
  listData_.clear();
  // Counts are kept as text in the order given; an empty list falls back to the default counts.
  for (const pf::Value& n : object.get("num").items()) listData_.push_back(n.asText());
  if (listData_.empty()) listData_ = defaultCounts();
  money_ = static_cast<float>(EntityText::doubleValue(EntityText::readOr(object, "price")));
  state_ = State::Choosing;
  // !(money_ > 0) is also true for NaN, so such a price leaves only the back button on.
  if (!(money_ > 0)) {
    // Nothing to buy at that price; the sheet can still be closed.
    if (btnBack_) btnBack_->setEnabled(true);
    return;
  }
  setPayViewEnable(true);
  number_ = 1;
  lbCount_->setText("1");
  char trade[64];
  // E.g. a price of 5.2 shows the trade name followed by "  5.20元".
  std::snprintf(trade, sizeof trade, "  %0.2f元", static_cast<double>(money_));
  lbTrade_->setText(tradeName_ + trade);
  lbMoney_->setText(moneyText("%i颗，需要为此支付%0.2f元", tradeName_, 1, money_));
  textView_->setText(EntityText::readOr(object, "prompt"));
}

// Puts the sheet back to choosing with its buttons on.
void AlipayController::orderFailed() {
  setPayViewEnable(true);
  state_ = State::Choosing;
}

void AlipayController::orderReplied(const RequestInfo& info) {
  const auto reply = ResponseEnvelope::of(info);
  if (reply.succeeded()) {
    beginPay(reply.object());
    return;
  }
  orderFailed();
  // Same messages as for a failed price, but the sheet stays open.
  if (reply.readable() && reply.status() == ResponseEnvelope::kSignedInElsewhere) accountIsOccupied();
  else if (reply.readable()) HTTPConnection::networkDescription_errorCode(reply.desc(), reply.status());
  else reply.showFailure();
}

void AlipayController::reportReplied(const RequestInfo& info) {
  // The server's answer gives the success text at most; what the payment app said decides.
  const auto reply = ResponseEnvelope::of(info);
  if (reply.succeeded()) display_ = reply.object().get("prompt").description();
  // The sheet goes first: an announcement may open the next purchase's sheet.
  hiddenPayView();
  announceOutcome(true);
}

void AlipayController::announceOutcome(bool answered) {
  // An unpaid outcome posts the failure notice and shows no alert.
  if (sucess_ != "1") {
    announce(kPayWrong);
    return;
  }
  // Timing finishes only when the server answered the report; without an answer, or with an empty
  // or "<null>" text, the default paid text is shown.
  if (answered) RecordManage::instance()->finishRecord_withType(pf::now(), kPayTiming);
  if (!answered || display_.empty() || display_ == "<null>") display_ = kPaidMessage;
  announce(kPaySucces);
  showPaidAlert();
}

void AlipayController::showPaidAlert() {
  // A paid alert still on screen is dismissed first, so only one is shown.
  if (paidAlert_) paidAlert_->dismissWithClickedButtonIndex(0, false);
  paidAlert_ = pf::AlertView::create("", "\n" + display_, {});
  paidAlert_->show();
  std::weak_ptr<pf::AlertView> shown = paidAlert_;
  std::weak_ptr<AlipayController> weak = shared_from_this();
  // After kPaidAlertSeconds the alert closes if it still exists; paidAlert_ is cleared only when
  // it is still that alert, so a newer one is kept.
  pf::after(kPaidAlertSeconds, [shown, weak] {
    auto alert = shown.lock();
    if (!alert) return;
    alert->dismissWithClickedButtonIndex(0, true);
    if (auto s = weak.lock(); s && s->paidAlert_ == alert) s->paidAlert_.reset();
  });
}

void AlipayController::alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) {
  // Only the install alert acts; any button but cancel opens the payment app's store page.
  if (installAlert_.get() != &alert) return;
  installAlert_.reset();
  if (index != alert.cancelButtonIndex()) pf::Application::shared().openURL(kPaymentAppStoreURL);
}
