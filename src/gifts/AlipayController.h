// AlipayController: the app-wide gift purchase. A sheet over the whole window asks the app server
// for the gift's price and the counts on offer, lets the user pick a count, asks for a signed
// order, hands it to the payment client (which switches to the payment app), takes the payment
// app's return, reports it to the app server and announces the outcome: "kPaySucces",
// "kPayWrong" or "kForgoForPay", object the controller, no user info.
//
// The payment app's answer decides the outcome: a return it calls paid (9000) gives "kPaySucces"
// and the success alert, anything else "kPayWrong", whatever becomes of the report to the app
// server, which gives the alert's text at most. A paid return stands when the report is lost, and
// when the sheet is closed or replaced while the report is out: nobody who paid is told otherwise
// or invited to pay twice. A return URL is taken only while its purchase is in the payment app,
// once, when the payment client reads a result from it and the order carries a trade number; a
// forged or repeated one sends and shows nothing.
//
// One purchase at a time; a new one replaces the old sheet. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/RequestCallback.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/text_view.h"

namespace pf {
class Button;
class Image;
class ImageView;
class Label;
class Toolbar;
class View;
}

class AlipayController : public std::enable_shared_from_this<AlipayController>,
                         public RequestCallback,
                         public pf::PickerViewDataSource,
                         public pf::PickerViewDelegate,
                         public pf::TextViewDelegate,
                         public pf::AlertViewDelegate {
 public:
  static constexpr char kPaySucces[] = "kPaySucces";
  static constexpr char kPayWrong[] = "kPayWrong";
  static constexpr char kForgoForPay[] = "kForgoForPay";
  static constexpr char kInfo[] = "kInfo";
  static constexpr char kAlipay[] = "kAlipay";
  static constexpr char kReport[] = "report";
  static constexpr char kPayTiming[] = "Sucess_Pay_Interval";
  static constexpr char kNotSignedInMessage[] = "登陆后才能购买礼物";
  static constexpr char kPaidMessage[] = "支付成功，正在送出礼物...";
  static constexpr char kNotInstalledMessage[] = "请安装快捷支付客户端";
  static constexpr char kSignatureMessage[] = "签名错误，请重新购买";
  static constexpr double kPaidAlertSeconds = 2.0;
  static constexpr double kPickerHeight = 260;
  // Where the payment app's store page is (configuration).
  static constexpr char kPaymentAppStoreURL[] = "https://apps.kalimora.example/app/payment-client";

  // Where a purchase stands.
  enum class State { NoSheet, WaitingForPrice, Choosing, WaitingForOrder, InPaymentApp, WaitingForReport };

  static std::shared_ptr<AlipayController> instancePay();
  // For tests: the next instancePay() makes a fresh controller.
  static void releaseInstance();
  AlipayController() = default;
  ~AlipayController() override;

  // The scheme the payment app returns by: "sinaweibosso." + the Sina Weibo app key.
  static std::string returnScheme();
  static bool isPaymentReturnURL(const std::string& url);
  // The ten counts offered when the server names none.
  static const std::vector<std::string>& defaultCounts();
  // key -> value of a decoded order text: each "&" part split at its first "=" (values keep their
  // quotes and any "=" of their own); a part without "=" maps to itself.
  static std::map<std::string, std::string> parseOrderInfo(const std::string& order);

  // Starts a purchase for the receiver (heads-up and nothing else when nobody is signed in).
  void alixpay_nick_giftType_trade_icon(const std::string& uid, const std::string& nick, const std::string& giftType,
                                        const std::string& trade, std::shared_ptr<const pf::Image> icon);
  void displayPayView();
  void hiddenPayView();
  // The count, pay and cancel buttons together.
  void setPayViewEnable(bool on);
  void displayPickerView();
  void selectPicker();
  void hiddenPickerView();
  void alixPayAction();
  // The order reply: the hand-over to the payment app.
  void beginPay(const pf::Value& reply);
  // The return from the payment app: whether it was taken.
  bool finishPay(const std::string& url);
  // Closes the sheet; the cancel button (fromCancel) first posts "kForgoForPay".
  void doBack(bool fromCancel);
  void accountIsOccupied();

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;
  int numberOfComponentsInPickerView(pf::PickerView& pv) override;
  int pickerView_numberOfRowsInComponent(pf::PickerView& pv, int component) override;
  std::optional<std::string> pickerView_titleForRow_forComponent(pf::PickerView& pv, int row, int component) override;
  bool textViewShouldBeginEditing(pf::TextView& tv) override;
  void alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) override;

  // ---- The purchase record, for tests and the tour.
  State state() const { return state_; }
  // True between an order's hand-over to the payment app and its return.
  bool isAwaitingReturn() const { return state_ == State::InPaymentApp; }
  const std::string& toUID() const { return toUID_; }
  const std::string& toNick() const { return toNick_; }
  const std::string& giftType() const { return giftType_; }
  const std::string& tradeName() const { return tradeName_; }
  float money() const { return money_; }
  int number() const { return number_; }
  const std::vector<std::string>& listData() const { return listData_; }
  const std::map<std::string, std::string>& orderInfo() const { return orderInfo_; }
  const std::string& sucess() const { return sucess_; }
  const std::string& display() const { return display_; }

  // ---- The sheet's views (null while none is shown).
  const std::shared_ptr<pf::View>& backView() const { return backView_; }
  const std::shared_ptr<pf::ImageView>& payView() const { return payView_; }
  const std::shared_ptr<pf::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<pf::ImageView>& flowerView() const { return flowerView_; }
  const std::shared_ptr<pf::Label>& lbTrade() const { return lbTrade_; }
  const std::shared_ptr<pf::Label>& lbCount() const { return lbCount_; }
  const std::shared_ptr<pf::Label>& lbMoney() const { return lbMoney_; }
  const std::shared_ptr<pf::TextView>& textView() const { return textView_; }
  const std::shared_ptr<pf::Button>& btnJia() const { return btnJia_; }
  const std::shared_ptr<pf::Button>& btnSong() const { return btnSong_; }
  const std::shared_ptr<pf::Button>& btnBack() const { return btnBack_; }
  const std::shared_ptr<pf::View>& touchView() const { return touchView_; }
  const std::shared_ptr<pf::Toolbar>& toolBar() const { return toolBar_; }
  const std::shared_ptr<pf::PickerView>& pkView() const { return pkView_; }
  // The success alert while it shows.
  const std::shared_ptr<pf::AlertView>& paidAlert() const { return paidAlert_; }

 private:
  void clearAlixPayInfo();
  std::shared_ptr<RequestCallback> selfCallback();
  RequestInfo purchaseInfo(const char* code, std::string url) const;
  bool isCurrent(const RequestInfo& info, State expected) const;
  void priceReplied(const RequestInfo& info);
  void orderReplied(const RequestInfo& info);
  void reportReplied(const RequestInfo& info);
  // "kPaySucces" with its alert when the payment app said paid, else "kPayWrong"; `answered`:
  // the server answered the report (a lost one shows the default text and keeps the timing).
  void announceOutcome(bool answered);
  // A paid purchase whose report is still out: its success is announced now and the report's
  // answer let go. False (and nothing done) for any other purchase.
  bool settlePaidReport();
  void orderFailed();
  void showPaidAlert();
  void announce(const char* name);

  State state_ = State::NoSheet;
  std::uint64_t purchase_ = 0;
  std::string toUID_, toNick_, giftType_, tradeName_;
  float money_ = 0;
  int number_ = 1;
  std::vector<std::string> listData_;
  std::map<std::string, std::string> orderInfo_;
  std::string sucess_ = "-1";
  std::string display_;

  std::shared_ptr<pf::View> backView_;
  std::shared_ptr<pf::ImageView> payView_, flowerView_;
  std::shared_ptr<pf::Label> titleLabel_, lbTrade_, lbCount_, lbMoney_;
  std::shared_ptr<pf::TextView> textView_;
  std::shared_ptr<pf::Button> btnJia_, btnSong_, btnBack_;
  std::shared_ptr<pf::View> pkBackView_, touchView_;
  std::shared_ptr<pf::Toolbar> toolBar_;
  std::shared_ptr<pf::PickerView> pkView_;
  std::shared_ptr<pf::AlertView> installAlert_, paidAlert_;
};
