// Giving to another user as a user meets it, against the fixture server and the payment client
// stand-in: the purchase sheet through its states (price, count, order, hand-over, return,
// report) and its faults, the free-roses sheet, and another user's gift page with the viewer's
// row, the payment outcome and the way back to the live room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/AppTestFixture.h"
#include "app/KLLoadingMoreView.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "common/Hex.h"
#include "detail/RQAttributedLabel.h"
#include "gifts/AlipayController.h"
#include "gifts/FlowersController.h"
#include "gifts/KLGiftHeadView.h"
#include "gifts/KLGiftListCell.h"
#include "gifts/KLGiftReceivedOthersViewController.h"
#include "model/FansEntity.h"
#include "model/GiftListEntity.h"
#include "model/PersonInfoEntity.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/notification_center.h"
#include "platform/device/push.h"
#include "platform/device/ui_bridge.h"
#include "platform/social/alipay_client.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"
#include "tests/support/platform_test.h"
#include "tests/support/reply_gate.h"

namespace {

using apptest::reply;
using pf::social::AlipayClient;
using pf::social::AlipayScript;

// Server paths the fixture routes in SetUp. An answer can be keyed by the bare path, or by
// path@startid when one page of the gift list needs its own reply.
constexpr char kPinfoPath[] = "/photos/LOGIC/trade/get_pinfo.php";
constexpr char kOrderPath[] = "/photos/LOGIC/trade/order.php";
constexpr char kNotifyPath[] = "/photos/LOGIC/trade/app_notify.php";
constexpr char kRemainPath[] = "/photos/LOGIC/gift/get_remain.php";
constexpr char kAddPath[] = "/photos/LOGIC/gift/add.php";
constexpr char kOthersPath[] = "/photos/LOGIC/gift/get_gift.php";
// Source application identifier passed with each return URL, in the form the payment app's return
// would carry.
constexpr char kSource[] = "com.alipay.iphoneclient";

// The order as the server writes it: URL-encoded, the trade number in quotes.
constexpr char kOrderText[] =
    R"(partner="2088001"&seller="pay@kalimora.example"&out_trade_no="KL20240501001"&subject="钻石"&total_fee="594.00")";
// Holds '+', '/' and trailing '=' so that encoded() must escape each of them, and the order
// parsing must keep the padding after the first '='.
constexpr char kSign[] = "q1w2e3+r4/t5==";

// Percent-encodes every byte except ASCII letters, digits, '-', '.' and '_'. Multi-byte UTF-8
// characters are encoded byte by byte. For example, '"' (0x22) becomes %22 and '=' (0x3D) becomes
// %3D, so the quoted order survives inside a JSON string.
std::string encoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // The unsigned char loop variable keeps bytes above 0x7F non-negative, as std::isalnum
    // requires.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
    else out += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return out;
}

// Builds the order.php reply with the encoded order in data and the signature in its own field.
// The default is the normal order; tests pass a shortened order to reach the missing-trade-number
// case.
std::string orderReply(const std::string& order = kOrderText) {
  return R"({"status":0,"desc":"","data":")" + encoded(order) + R"(","sign":")" + kSign + "\"}";
}

// Counts the payment outcomes posted.
struct Outcomes {
  // Count of posts for each notification name. Names that were never posted are absent from the
  // map until operator[] reads them.
  std::map<std::string, int> posted;
  // Token each observer is registered against; every Outcomes object has its own.
  std::shared_ptr<int> owner = std::make_shared<int>(0);
  // Subscribes to the success, failure and forgo notifications. The lambdas capture this, so an
  // Outcomes must stay where it was built and must not be copied.
  Outcomes() {
    for (const char* name : {AlipayController::kPaySucces, AlipayController::kPayWrong, AlipayController::kForgoForPay})
      pf::NotificationCenter::shared().addObserver(name, owner, [this, name](const pf::Notification& n) {
        ++posted[name];
        sender = n.sender;
      });
  }
  // Reads through std::map::operator[], so a name that was never posted yields 0 rather than an
  // error.
  int operator[](const char* name) { return posted[name]; }
  // Sender of the most recent post of any of the three names; nullptr until the first post.
  const void* sender = nullptr;
};

// Fixture for the purchase sheet. It signs in as uid 7 with token "tok", routes every trade and
// gift path to replies that tests can swap, and hangs the sheets on a navigation controller inside
// a window.
class GiftBuyTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // Later assertions rely on these values: uid "7" and token "tok" appear in every request form
    // and query.
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    // The answers outlive the test's members: the server stops only after them.
    for (const char* path : {kPinfoPath, kOrderPath, kNotifyPath, kRemainPath, kAddPath, kOthersPath})
      server.route("POST", path, [answers = answers, path](const kltest::RecordedRequest& r) {
        // The handler is copied out under the lock and run after it is released. A ReplyGate
        // handler that blocks the server thread then cannot stall answer() calls from the test
        // thread.
        std::function<kltest::Reply(const kltest::RecordedRequest&)> answer;
        {
          std::lock_guard<std::mutex> lock(answers->mutex);
          auto it = answers->byPath.find(path + ("@" + r.queryValue("startid")));
          if (it == answers->byPath.end()) it = answers->byPath.find(path);
          if (it != answers->byPath.end()) answer = it->second;
        }
        // When nothing is registered, the reply is an empty success: status 0, zero records and an
        // empty data list.
        return answer ? answer(r) : reply(200, R"({"status":0,"return_num":0,"data":[]})");
      });
    // Default replies. The price is the string "6" and num is empty, which makes the sheet offer
    // defaultCounts(); three roses remain for today.
    answer(kPinfoPath, R"({"status":0,"desc":"","num":[],"price":"6","prompt":"钻石将在付款后送出"})");
    answer(kOrderPath, orderReply());
    answer(kNotifyPath, R"({"status":0,"desc":"","prompt":"钻石已送出"})");
    answer(kRemainPath, R"({"status":0,"desc":"","remain":"3","prompt":"每天可免费送出玫瑰"})");
    answer(kAddPath, R"({"status":0,"desc":""})");
    makeWindow();
    // A plain root controller, so the gift page can be pushed on top of it and popped back to it.
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    // Returns from the payment app reach the app's URL hand-over, as on the phone.
    appDelegate = KalimoraAppDelegate::create();
    pf::Application::shared().setDelegate(appDelegate);
    pf::device::connectApplication();
    // AlipayScript is shared across tests and some tests change these fields, so each SetUp puts
    // them back.
    AlipayScript::shared().installed = true;
    AlipayScript::shared().returns = false;
    // Runs queued work from setup once before the test starts.
    run(0);
  }
  void TearDown() override {
    // Detaches this test's delegate from the shared application before the base teardown, so
    // nothing routes to it afterwards.
    pf::Application::shared().setDelegate(nullptr);
    AppTest::TearDown();
  }

  // Stores a fixed reply under a key, which is a path or path@startid. The reply is built once and
  // replaces any earlier one, so a test can change the answer partway through.
  void answer(const std::string& key, std::string body, int status = 200) {
    std::lock_guard<std::mutex> lock(answers->mutex);
    answers->byPath[key] = [r = reply(status, std::move(body))](const kltest::RecordedRequest&) { return r; };
  }
  // Installs any handler under a key. Tests use it with ReplyGate to hold a reply until the test
  // opens the gate.
  void answerWith(const std::string& key, kltest::FixtureServer::Handler handler) {
    std::lock_guard<std::mutex> lock(answers->mutex);
    answers->byPath[key] = std::move(handler);
  }
  std::shared_ptr<AlipayController> pay() { return AlipayController::instancePay(); }
  // Target uid 300, nickname 小鹿, gift type diamond. The sheet title "送给小鹿礼物" is built from the
  // nickname.
  void startPurchase() {
    pay()->alixpay_nick_giftType_trade_icon("300", "小鹿", "diamond", "钻石", AppImages::named("zq_present_zuanshi_big"));
  }
  // The sheet with its price, the count chosen in the picker.
  void choose(const std::string& count) {
    // The plus button opens the count picker. An ASSERT that fails here returns from this helper
    // only, and the caller goes on.
    ASSERT_TRUE(window->tapView(pay()->btnJia()));
    auto picker = pay()->pkView();
    ASSERT_TRUE(picker);
    // Picks the row whose title equals count. If no row matches, nothing is picked.
    for (int row = 0; row < picker->numberOfRowsInComponent(0); ++row)
      if (picker->titleForRow(row, 0) == count) picker->pickRow(row, 0);
    // The last toolbar item confirms the choice; the first item cancels (see
    // PricesAndCountsOnOffer).
    pay()->toolBar()->items().back()->trigger();
  }
  // Through the hand-over; the payment app has the order.
  void handOver() {
    // Needs the default order reply. Any change to kOrderPath must be made after this helper, or
    // by closing the sheet and starting again.
    startPurchase();
    settle();
    ASSERT_TRUE(window->tapView(pay()->btnSong()));
    settle();
    ASSERT_EQ(pay()->state(), AlipayController::State::InPaymentApp);
  }
  // The payment app returns with that status code: whether the app took the URL.
  bool paymentAppReturns(int code) {
    // Uses the last order handed to the payment client, or "" if there was none. A forged return
    // can therefore still carry a real order.
    const std::string order = AlipayClient::shared().orders().empty() ? "" : AlipayClient::shared().orders().back().order;
    // Returns true only if a handler took the URL. After one hand-over, code 9000 is taken once
    // and a repeat returns false.
    return pf::device::PushCenter::shared().openURL(
        AlipayClient::returnURL(AlipayController::returnScheme(), {code, "", order}), kSource);
  }
  // Names the enabled buttons in the fixed order count, pay, cancel. A button that does not exist
  // counts as disabled, so waiting states yield an empty list.
  std::vector<std::string> enabled() {
    std::vector<std::string> out;
    if (pay()->btnJia() && pay()->btnJia()->isEnabled()) out.push_back("count");
    if (pay()->btnSong() && pay()->btnSong()->isEnabled()) out.push_back("pay");
    if (pay()->btnBack() && pay()->btnBack()->isEnabled()) out.push_back("cancel");
    return out;
  }
  // The sheet counts as shown only while its view exists and sits in a superview.
  bool sheetShown() { return pay()->payView() && pay()->payView()->superview(); }
  std::string lastAlertMessage() {
    // Returns "" when no alert is visible, so comparing with "" asserts that no alert is showing.
    auto alerts = pf::AlertView::visibleAlerts();
    return alerts.empty() ? "" : alerts.back()->message();
  }

  // The server thread reads byPath while the test thread writes it; the mutex guards both sides.
  struct Answers {
    std::mutex mutex;
    std::map<std::string, std::function<kltest::Reply(const kltest::RecordedRequest&)>> byPath;
  };
  // Shared ownership lets the route lambdas keep the map alive independently of the fixture.
  std::shared_ptr<Answers> answers = std::make_shared<Answers>();
  std::shared_ptr<KLNavigationController> nav;
  std::shared_ptr<KalimoraAppDelegate> appDelegate;
};

// ---- The purchase

TEST_F(GiftBuyTest, APurchaseWalksItsStatesToAPaidGift) {
  // Built before the purchase starts, so it sees every outcome the purchase posts.
  Outcomes outcomes;
  using State = AlipayController::State;
  startPurchase();
  EXPECT_EQ(pay()->state(), State::WaitingForPrice);
  EXPECT_TRUE(sheetShown());
  EXPECT_EQ(pay()->titleLabel()->text(), "送给小鹿礼物");
  // No button works while the price request is out.
  EXPECT_EQ(enabled(), std::vector<std::string>{});
  settle();
  ASSERT_EQ(pay()->state(), State::Choosing);
  // The price request carries the gift type and the signed-in uid in its query.
  EXPECT_EQ(requestsTo(kPinfoPath)[0].queryValue("type"), "diamond");
  EXPECT_EQ(requestsTo(kPinfoPath)[0].queryValue("uid"), "7");
  EXPECT_EQ(enabled(), (std::vector<std::string>{"count", "pay", "cancel"}));
  EXPECT_EQ(pay()->lbCount()->text(), "1");
  // The string price "6" is shown with two decimals.
  EXPECT_EQ(pay()->lbTrade()->text(), "钻石  6.00元");
  EXPECT_EQ(pay()->lbMoney()->text(), "赠送钻石1颗，需要为此支付6.00元");
  EXPECT_EQ(pay()->textView()->text(), "钻石将在付款后送出");
  // An empty num list falls back to the controller's default counts.
  EXPECT_EQ(pay()->listData(), AlipayController::defaultCounts()) << "no counts named: the ten defaults";

  choose("99");
  EXPECT_EQ(pay()->lbCount()->text(), "99");
  // 99 gifts × 6.00 = 594.00.
  EXPECT_EQ(pay()->lbMoney()->text(), "赠送钻石99颗，需要为此支付594.00元");
  // Confirming the choice removes the picker as well.
  EXPECT_FALSE(pay()->pkView()) << "the picker is gone";

  ASSERT_TRUE(window->tapView(pay()->btnSong()));
  EXPECT_EQ(pay()->state(), State::WaitingForOrder);
  EXPECT_EQ(enabled(), std::vector<std::string>{});
  settle();
  ASSERT_EQ(requestsTo(kOrderPath).size(), 1u);
  const auto order = requestsTo(kOrderPath)[0];
  // The form carries exactly these fields, in this order. The count comes from the picker choice,
  // not from the default of 1.
  EXPECT_EQ(order.form, (kltest::Pairs{{"token", "tok"}, {"uid", "7"}, {"tuid", "300"}, {"type", "diamond"}, {"num", "99"}}));
  EXPECT_NE(order.target.find("&cuid="), std::string::npos);

  ASSERT_EQ(pay()->state(), State::InPaymentApp);
  EXPECT_EQ(enabled(), std::vector<std::string>{"cancel"});
  ASSERT_EQ(AlipayClient::shared().orders().size(), 1u);
  // The decoded order is handed over with sign="…" and sign_type="RSA" appended.
  EXPECT_EQ(AlipayClient::shared().orders()[0].order,
            std::string(kOrderText) + "&sign=\"" + kSign + "\"&sign_type=\"RSA\"");
  EXPECT_EQ(AlipayClient::shared().orders()[0].appScheme, "sinaweibosso.2851907364");
  // Parsing keeps everything after the first '=', so the signature's quotes and '==' padding
  // survive.
  EXPECT_EQ(pay()->orderInfo().at("sign"), std::string("\"") + kSign + "\"") << "the padding stays";
  EXPECT_EQ(pay()->orderInfo().at("out_trade_no"), "\"KL20240501001\"");

  // Status 9000 counts as paid in these cases. The sheet moves to waiting for the report.
  EXPECT_TRUE(paymentAppReturns(9000));
  EXPECT_EQ(pay()->state(), State::WaitingForReport);
  EXPECT_FALSE(paymentAppReturns(9000)) << "a return is taken once";
  settle();
  ASSERT_EQ(requestsTo(kNotifyPath).size(), 1u);
  // The report sends status "1" for a paid return. trade_no is the order's out_trade_no with its
  // quotes removed.
  EXPECT_EQ(requestsTo(kNotifyPath)[0].form,
            (kltest::Pairs{{"token", "tok"}, {"uid", "7"}, {"status", "1"}, {"trade_no", "KL20240501001"}}));
  EXPECT_EQ(outcomes[AlipayController::kPaySucces], 1);
  // The success notification names the shared controller as its sender.
  EXPECT_EQ(outcomes.sender, pay().get());
  EXPECT_EQ(outcomes[AlipayController::kPayWrong] + outcomes[AlipayController::kForgoForPay], 0);
  EXPECT_FALSE(sheetShown());
  EXPECT_EQ(pay()->state(), State::NoSheet);
  ASSERT_TRUE(pay()->paidAlert());
  EXPECT_EQ(pay()->paidAlert()->message(), "\n钻石已送出");
  // The paid alert is still visible at 1.9 s and gone at 2.1 s, which brackets its 2-second
  // lifetime.
  run(1.9);
  EXPECT_TRUE(pay()->paidAlert() && pay()->paidAlert()->isVisible());
  run(0.2);
  EXPECT_FALSE(pay()->paidAlert()) << "the alert leaves by itself after 2 seconds";
  EXPECT_TRUE(pf::AlertView::visibleAlerts().empty());
}

// What the payment app said decides the outcome; the report's answer only gives the success
// text (status 0 with a prompt). A paid return is never followed by "kPayWrong".
TEST_F(GiftBuyTest, ThePaymentAppsAnswerDecidesTheOutcome) {
  // One row per payment return and report reply. The expected fields say what is reported, which
  // notifications are posted and which alert text appears.
  struct Case {
    const char* name;
    int code;             // the payment app's status code
    int httpStatus;
    std::string body;     // "" with drop: lost on the way
    bool drop;
    const char* status;   // the report's status field
    int paid, wrong;
    std::string alert;    // the success alert's text
  };
  // Fallback success text, used whenever the report reply gives no usable prompt.
  const std::string paidText = std::string("\n") + AlipayController::kPaidMessage;
  // The prompt is used only when the reply's status is 0, even under HTTP 500. The -1 case carries
  // prompt "x" yet gets the fallback. Code 6001 reports "-1" and shows no alert.
  const Case cases[] = {
      {"paid, confirmed", 9000, 200, R"({"status":0,"prompt":"钻石已送出"})", false, "1", 1, 0, "\n钻石已送出"},
      {"paid, confirmed without prompt", 9000, 200, R"({"status":0})", false, "1", 1, 0, paidText},
      {"paid, refused", 9000, 200, R"({"status":-1,"desc":"订单无效","prompt":"x"})", false, "1", 1, 0, paidText},
      {"paid, signed in elsewhere", 9000, 200, R"({"status":-5,"desc":""})", false, "1", 1, 0, paidText},
      {"paid, server error", 9000, 500, R"({"status":0,"prompt":"已记下"})", false, "1", 1, 0, "\n已记下"},
      {"paid, no reply", 9000, 502, "<html>bad gateway</html>", false, "1", 1, 0, paidText},
      {"paid, lost on the way", 9000, 200, "", true, "1", 1, 0, paidText},
      {"not paid, answered", 6001, 200, R"({"status":0,"prompt":"x"})", false, "-1", 0, 1, ""},
      {"not paid, lost on the way", 6001, 200, "", true, "-1", 0, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcomes outcomes;
    // The fault is set in every case, so a drop from an earlier case is cleared when drop is
    // false.
    server.fault("POST", kNotifyPath, kltest::Fault{.drop = c.drop});
    answer(kNotifyPath, c.body, c.httpStatus);
    // Report requests build up across cases, so each case counts from its own starting point.
    const std::size_t before = requestsTo(kNotifyPath).size();
    handOver();
    ASSERT_TRUE(paymentAppReturns(c.code));
    settle();
    ASSERT_EQ(requestsTo(kNotifyPath).size(), before + 1);
    EXPECT_EQ(requestsTo(kNotifyPath).back().formValue("status"), c.status);
    EXPECT_EQ(outcomes[AlipayController::kPaySucces], c.paid);
    EXPECT_EQ(outcomes[AlipayController::kPayWrong], c.wrong);
    EXPECT_EQ(outcomes[AlipayController::kForgoForPay], 0);
    EXPECT_FALSE(sheetShown());
    EXPECT_EQ(lastAlertMessage(), c.alert);
    EXPECT_EQ(hudText(), "") << "no message beside the outcome";
    // Dismisses the alert and waits past its 2 seconds, so the next case begins with no alert and
    // no HUD text.
    pf::AlertView::dismissAll();
    run(3);
  }
}

// Cancel while the report is out lets the report go, never a payment: a paid return still
// succeeds at once, an unpaid one is forgone; the late answer adds nothing.
TEST_F(GiftBuyTest, OnlyTheCancelButtonForgoesAndAnUnansweredReportLeavesCancel) {
  struct Case {
    int code;
    int paid, forgone;
    std::string alert;
  } cases[] = {{9000, 1, 0, std::string("\n") + AlipayController::kPaidMessage}, {6001, 0, 1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Outcomes outcomes;
    // Holds the report's reply, so the report is still out when cancel is tapped.
    kltest::ReplyGate gate;
    answerWith(kNotifyPath, gate.holding(reply(200, R"({"status":0,"prompt":"late"})")));
    handOver();
    ASSERT_TRUE(paymentAppReturns(c.code));
    // Waits until the server is actually holding the report request before tapping cancel.
    ASSERT_TRUE(gate.waitForHeld(1));
    EXPECT_EQ(pay()->state(), AlipayController::State::WaitingForReport);
    EXPECT_EQ(enabled(), std::vector<std::string>{"cancel"});
    // While the report is out, cancel is the only enabled button.
    ASSERT_TRUE(window->tapView(pay()->btnBack()));
    EXPECT_EQ(outcomes[AlipayController::kPaySucces], c.paid);
    EXPECT_EQ(outcomes[AlipayController::kForgoForPay], c.forgone);
    EXPECT_EQ(lastAlertMessage(), c.alert);
    EXPECT_FALSE(sheetShown());
    // Releases the late reply after the sheet is closed. Its prompt "late" must not produce any
    // notification or alert.
    gate.open();
    settle();
    run(3);
    EXPECT_EQ(outcomes[AlipayController::kPaySucces], c.paid) << "a purchase let go of hears nothing more";
    // The sum equals forgone, so the late reply adds no failure to the forgo that cancel already
    // posted.
    EXPECT_EQ(outcomes[AlipayController::kPayWrong] + outcomes[AlipayController::kForgoForPay], c.forgone);
    EXPECT_TRUE(pf::AlertView::visibleAlerts().empty());
  }
  // A fresh counter, so the price failures below are counted apart from the loop.
  Outcomes outcomes;

  // A price request that fails closes the sheet without forgoing.
  answer(kPinfoPath, R"({"status":-1,"desc":"商品已下架"})");
  startPurchase();
  settle();
  EXPECT_FALSE(sheetShown());
  EXPECT_EQ(hudText(), "商品已下架");
  // Status -5 shows the shared signed-in-elsewhere alert instead of the HUD.
  answer(kPinfoPath, R"({"status":-5,"desc":""})");
  startPurchase();
  settle();
  EXPECT_FALSE(sheetShown());
  EXPECT_EQ(lastAlertMessage(), ResponseEnvelope::kSignedInElsewhereMessage);
  pf::AlertView::dismissAll();
  // A dropped price request also closes the sheet. None of the three failures counts as forgoing.
  server.fault("POST", kPinfoPath, kltest::Fault{.drop = true});
  startPurchase();
  settle();
  EXPECT_FALSE(sheetShown());
  EXPECT_EQ(outcomes[AlipayController::kForgoForPay], 0);
}

TEST_F(GiftBuyTest, PricesAndCountsOnOffer) {
  // num mixes numbers and strings, price is the bare number 2.5 and prompt is null; each must
  // still parse.
  answer(kPinfoPath, R"({"status":0,"num":[5,"10"],"price":2.5,"prompt":null})");
  startPurchase();
  settle();
  EXPECT_EQ(pay()->listData(), (std::vector<std::string>{"5", "10"}));
  EXPECT_EQ(pay()->lbTrade()->text(), "钻石  2.50元");
  ASSERT_TRUE(window->tapView(pay()->btnJia()));
  ASSERT_TRUE(pay()->pkView());
  EXPECT_EQ(pay()->pkView()->numberOfRowsInComponent(0), 2);
  EXPECT_EQ(pay()->pkView()->titleForRow(1, 0), "10");
  // The current count 1 is not on offer, so the picker starts on row 0.
  EXPECT_EQ(pay()->pkView()->selectedRowInComponent(0), 0) << "1 is not on offer: the first row";
  // The picker's touch view sits flush with the window's bottom edge, kPickerHeight tall.
  EXPECT_EQ(pay()->touchView()->frame().y(), window->bounds().height() - AlipayController::kPickerHeight);
  pay()->pkView()->pickRow(1, 0);
  // The first toolbar item cancels the choice.
  pay()->toolBar()->items().front()->trigger();  // 取消
  EXPECT_EQ(pay()->lbCount()->text(), "1") << "cancel changes nothing";
  choose("10");
  // 10 gifts × 2.50 = 25.00.
  EXPECT_EQ(pay()->number(), 10);
  EXPECT_EQ(pay()->lbMoney()->text(), "赠送钻石10颗，需要为此支付25.00元");
  ASSERT_TRUE(window->tapView(pay()->btnJia()));
  // On reopening, the picker selects the row of the current count, here "10" at row 1.
  EXPECT_EQ(pay()->pkView()->selectedRowInComponent(0), 1) << "the current count's row";
  pay()->hiddenPickerView();

  // No price: nothing to pay, but the sheet still closes.
  for (const char* price : {R"("0")", "-3", R"("abc")"}) {
    SCOPED_TRACE(price);
    Outcomes outcomes;
    answer(kPinfoPath, std::string(R"({"status":0,"num":[],"price":)") + price + "}");
    startPurchase();
    settle();
    EXPECT_EQ(enabled(), std::vector<std::string>{"cancel"});
    EXPECT_FALSE(window->tapView(pay()->btnSong()));
    ASSERT_TRUE(window->tapView(pay()->btnBack()));
    EXPECT_FALSE(sheetShown());
    EXPECT_EQ(outcomes[AlipayController::kForgoForPay], 1);
  }
  // None of these sheets ever asked for an order.
  EXPECT_TRUE(requestsTo(kOrderPath).empty());

  // Nobody signed in: a message and nothing sent.
  LoginManage::instance()->clearSession();
  const std::size_t before = requestsTo(kPinfoPath).size();
  startPurchase();
  // Without a session, the HUD message appears immediately, no sheet opens and no price request is
  // sent.
  EXPECT_EQ(hudText(), AlipayController::kNotSignedInMessage);
  EXPECT_FALSE(sheetShown());
  settle();
  EXPECT_EQ(requestsTo(kPinfoPath).size(), before);
}

TEST_F(GiftBuyTest, APaymentAppThatIsMissingOrRefusesTheSignatureTakesNoReturn) {
  // Not installed: the alert has two buttons, and the second opens the app store URL. Installed
  // but signature refused: the alert has one button. In both, the sheet returns to choosing.
  for (bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "signature refused" : "not installed");
    AlipayScript::shared().installed = installed;
    AlipayScript::shared().signatureRefused = installed;
    startPurchase();
    settle();
    ASSERT_TRUE(window->tapView(pay()->btnSong()));
    settle();
    EXPECT_EQ(enabled(), (std::vector<std::string>{"count", "pay", "cancel"}));
    auto alerts = pf::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), installed ? AlipayController::kSignatureMessage : AlipayController::kNotInstalledMessage);
    EXPECT_EQ(alerts[0]->numberOfButtons(), installed ? 1 : 2);
    // The order was still fetched and parsed before the hand-over failed.
    EXPECT_EQ(pay()->orderInfo().at("out_trade_no"), "\"KL20240501001\"");
    EXPECT_FALSE(paymentAppReturns(9000)) << "nothing was handed over";
    if (!installed) {
      alerts[0]->tapButtonAtIndex(1);  // 确定
      ASSERT_FALSE(pf::Application::shared().openedURLs().empty());
      EXPECT_EQ(pf::Application::shared().openedURLs().back(), AlipayController::kPaymentAppStoreURL);
    }
    pf::AlertView::dismissAll();
    pay()->doBack(false);
  }
  settle();
  // Neither run sends a report, because nothing was handed over.
  EXPECT_TRUE(requestsTo(kNotifyPath).empty());
}

TEST_F(GiftBuyTest, ForgedAndUnreadableReturnsSendNothing) {
  Outcomes outcomes;
  // Nobody waits.
  EXPECT_FALSE(paymentAppReturns(9000));
  // A purchase waits, but the URL says nothing the payment client can read.
  handOver();
  // The right scheme with the wrong host is refused. The next line shows that a foreign scheme
  // carrying a paid status is refused too.
  EXPECT_FALSE(pf::device::PushCenter::shared().openURL(AlipayController::returnScheme() + "://other/?x=1", kSource));
  EXPECT_FALSE(pf::device::PushCenter::shared().openURL("evil://safepay/?ResultStatus=9000", kSource));
  // Neither forged URL ends the wait for a real return.
  EXPECT_TRUE(pay()->isAwaitingReturn());
  pay()->doBack(false);
  // An order without a trade number reports nothing.
  answer(kOrderPath, orderReply(R"(partner="2088001"&subject="钻石")"));
  handOver();
  EXPECT_FALSE(paymentAppReturns(9000));
  // An order reply without an order: the sheet stays, ready to try again.
  answer(kOrderPath, R"({"status":0,"data":"","sign":"x"})");
  pay()->doBack(false);
  startPurchase();
  settle();
  ASSERT_TRUE(window->tapView(pay()->btnSong()));
  settle();
  EXPECT_EQ(enabled(), (std::vector<std::string>{"count", "pay", "cancel"}));
  // Two orders come from the two hand-overs above; the empty order adds none.
  EXPECT_EQ(AlipayClient::shared().orders().size(), 2u) << "nothing handed over for it";
  settle();
  EXPECT_TRUE(requestsTo(kNotifyPath).empty());
  EXPECT_EQ(outcomes[AlipayController::kPaySucces] + outcomes[AlipayController::kPayWrong], 0);
}

TEST_F(GiftBuyTest, OrderInfoKeepsEverythingAfterTheFirstEquals) {
  // Pairs are split on '&' and then on the first '='. A bare key maps to itself, and "empty=" maps
  // to "".
  const auto info = AlipayController::parseOrderInfo(R"(a="1"&sign="x=y=="&bare&empty=)");
  EXPECT_EQ(info.at("a"), "\"1\"");
  EXPECT_EQ(info.at("sign"), "\"x=y==\"");
  EXPECT_EQ(info.at("bare"), "bare");
  EXPECT_EQ(info.at("empty"), "");
}

// ---- The roses

class RosesTest : public GiftBuyTest {
 protected:
  // Counts how often the sheet asks its delegate to refresh the profile.
  struct Opener : FlowersControllerDelegate {
    int refreshes = 0;
    void refreshProfile() override { ++refreshes; }
  };
  // Target uid 300 and title from 小鹿. The view goes on the navigation controller's view, and
  // opening the sheet starts the remaining-roses request.
  std::shared_ptr<FlowersController> openSheet() {
    auto sheet = FlowersController::init();
    sheet->setDelegate(opener);
    sheet->setTitleName("小鹿");
    sheet->setUserID("300");
    nav->view()->addSubview(sheet->view());
    return sheet;
  }
  // One delegate is shared by every sheet a test opens, so refreshes add up across them.
  std::shared_ptr<Opener> opener = std::make_shared<Opener>();
};

TEST_F(RosesTest, TheRemainingRosesSetTheCount) {
  struct Case {
    const char* remain;
    const char* count;
    bool plus, give;
    std::string hud;
  };
  // "3" gives count 1 with plus enabled. 1 gives count 1 with plus disabled. 0 and "-2" both give
  // count 0, no working button and the none-left HUD.
  const Case cases[] = {
      {R"("3")", "1", true, true, ""},
      {"1", "1", false, true, ""},
      {"0", "0", false, false, FlowersController::kNoneLeftMessage},
      {R"("-2")", "0", false, false, FlowersController::kNoneLeftMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remain);
    answer(kRemainPath, std::string(R"({"status":0,"prompt":"每天可免费送出玫瑰","remain":)") + c.remain + "}");
    auto sheet = openSheet();
    EXPECT_FALSE(sheet->btnSong()->isEnabled()) << "nothing to give before the answer";
    settle();
    EXPECT_EQ(requestsTo(kRemainPath).back().queryValue("type"), "rose");
    EXPECT_EQ(requestsTo(kRemainPath).back().queryValue("uid"), "7");
    EXPECT_EQ(sheet->titleLabel()->text(), "送给小鹿礼物");
    EXPECT_EQ(sheet->lbNumber()->text(), c.count);
    EXPECT_EQ(sheet->btnJia()->isEnabled(), c.plus);
    EXPECT_EQ(sheet->btnSong()->isEnabled(), c.give);
    EXPECT_EQ(sheet->textView()->text(), "每天可免费送出玫瑰");
    EXPECT_EQ(hudText(), c.hud);
    // Closing the sheet and waiting lets the HUD clear before the next case.
    sheet->doBack();
    run(3);
  }
}

TEST_F(RosesTest, PlusAndMinusStayWithinToday) {
  auto sheet = openSheet();
  settle();
  EXPECT_EQ(sheet->lbDisplay()->text(), "您今天还可以送出3朵玫瑰");
  // With 3 remaining, the third plus reaches 3 and disables plus. The three minus taps stop at 1,
  // where minus is disabled.
  for (int i = 0; i < 3; ++i) window->tapView(sheet->btnJia());
  EXPECT_EQ(sheet->lbNumber()->text(), "3");
  EXPECT_FALSE(sheet->btnJia()->isEnabled());
  for (int i = 0; i < 3; ++i) window->tapView(sheet->btnJian());
  EXPECT_EQ(sheet->lbNumber()->text(), "1");
  EXPECT_FALSE(sheet->btnJian()->isEnabled());
  EXPECT_TRUE(sheet->btnJia()->isEnabled());
}

TEST_F(RosesTest, GivingTwiceQuicklyGivesOnce) {
  kltest::ReplyGate gate;
  // Holds the give reply, so the second tap and the direct doGive both happen while the first
  // request is out.
  answerWith(kAddPath, gate.holding(reply(200, R"({"status":0,"desc":""})")));
  std::vector<pf::Value> changes;
  auto owner = std::make_shared<int>(0);
  pf::NotificationCenter::shared().addObserver(FlowersController::kGiftCountChange, owner,
                                               [&](const pf::Notification& n) { changes.push_back(n.userInfo); });
  auto sheet = openSheet();
  settle();
  // One plus tap takes the count from 1 to 2.
  window->tapView(sheet->btnJia());
  EXPECT_TRUE(window->tapView(sheet->btnSong()));
  EXPECT_FALSE(sheet->btnSong()->isEnabled()) << "held until the answer";
  window->tapView(sheet->btnSong());
  sheet->doGive();
  ASSERT_TRUE(gate.waitForHeld(1));
  gate.open();
  settle();
  ASSERT_EQ(requestsTo(kAddPath).size(), 1u);
  EXPECT_EQ(requestsTo(kAddPath)[0].queryValue("tuid"), "300");
  EXPECT_EQ(requestsTo(kAddPath)[0].queryValue("num"), "2");
  ASSERT_EQ(changes.size(), 1u);
  // The count is posted as the string "2" under GiftCount.
  EXPECT_EQ(changes[0], pf::Value::dict({{"GiftCount", "2"}}));
  EXPECT_EQ(opener->refreshes, 1);
  EXPECT_FALSE(sheet->view()->superview()) << "closed";
  EXPECT_EQ(hudText(), FlowersController::kGivenMessage);
}

TEST_F(RosesTest, AFailedGiftKeepsTheSheetAndGiveWorksAgain) {
  struct Case {
    const char* name;
    std::string body;
    bool drop;
    std::string hud, alert;
  };
  // Each failure keeps the sheet open with give enabled and skips the profile refresh. "not empty"
  // means any HUD text is accepted.
  const Case cases[] = {
      {"refused", R"({"status":-1,"desc":"送花太频繁"})", false, "送花太频繁", ""},
      {"signed in elsewhere", R"({"status":-5,"desc":""})", false, "", ResponseEnvelope::kSignedInElsewhereMessage},
      {"not a status", R"({"status":"fail"})", false, "not empty", ""},
      {"lost", "", true, "not empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault is reset in every case, so only the "lost" case drops the request.
    server.fault("POST", kAddPath, kltest::Fault{.drop = c.drop});
    answer(kAddPath, c.body);
    auto sheet = openSheet();
    settle();
    window->tapView(sheet->btnSong());
    settle();
    EXPECT_TRUE(sheet->view()->superview());
    EXPECT_TRUE(sheet->btnSong()->isEnabled());
    EXPECT_EQ(opener->refreshes, 0);
    if (c.hud == "not empty") {
      EXPECT_FALSE(hudText().empty());
    } else if (!c.hud.empty()) {
      EXPECT_EQ(hudText(), c.hud);
    }
    EXPECT_EQ(lastAlertMessage(), c.alert);
    pf::AlertView::dismissAll();
    sheet->doBack();
    run(3);
  }
}

TEST_F(RosesTest, CancellingWhileAskingLetsTheAnswerGo) {
  kltest::ReplyGate gate;
  // Holds the remaining-roses reply, so cancel comes before the answer.
  answerWith(kRemainPath, gate.holding(reply(200, R"({"status":0,"remain":"3","prompt":"p"})")));
  auto sheet = openSheet();
  ASSERT_TRUE(gate.waitForHeld(1));
  ASSERT_TRUE(window->tapView(sheet->btnBack()));
  EXPECT_FALSE(sheet->view()->superview());
  gate.open();
  settle();
  // The late answer sets nothing: the label stays empty and the count stays 0.
  EXPECT_EQ(sheet->lbNumber()->text(), "");
  EXPECT_EQ(sheet->numberOfFlowers(), 0);
}

// ---- Another user's gift page

std::string giver(int n, const std::string& wealth = "0") {
  // Record n has uid 300+n, gtid 9000-n, rank n and contribution 10·n. For n = 1 that is uid 301,
  // gtid 8999 and contribution 10.
  const std::string uid = std::to_string(300 + n);
  return R"({"actor":{"uid":")" + uid + R"(","nick_name":"送花人)" + std::to_string(n) +
         R"(","head":"h","contribution_level":"3","contribution_exp":")" + std::to_string(10 * n) +
         R"(","wealth_level":"2","wealth":")" + wealth + R"("},"gift":{"gtid":")" + std::to_string(9000 - n) +
         R"(","content":"送了玫瑰","rank":")" + std::to_string(n) + R"("}})";
}

// Records from..to, with giver 2 given wealth 1200. return_num is the record count. extra is
// spliced after the data list but inside the object.
std::string othersPage(int from, int to, const std::string& extra = "") {
  std::string data;
  // othersPage(1, 5) yields gtids 8999 down to 8995. The last one, 8995, is the cursor for the
  // next page's startid.
  for (int n = from; n <= to; ++n) data += (data.empty() ? "" : ",") + giver(n, n == 2 ? "1200" : "0");
  return R"({"status":0,"return_num":)" + std::to_string(to - from + 1) + R"(,"data":[)" + data + "]" + extra + "}";
}

// The viewer's own entry (uid 7) and the diamond price, for splicing in through othersPage's
// extra. The entry has no gtid, and the list shows it as "-1".
constexpr char kObserver[] =
    R"(,"diamond_price":"6","observer_info":{"actor":{"uid":"7","nick_name":"我","wealth":"0","contribution_exp":"5"},)"
    R"("gift":{"content":"你送出了3朵玫瑰","rank":"12","rank_info":"还差2朵超过上一名"}})";

class OthersPageTest : public GiftBuyTest {
 protected:
  // Sets up a diamond-enabled type-5 page for uid 300, pushes it without animation, waits out the
  // transition and settles its first load.
  std::shared_ptr<KLGiftReceivedOthersViewController> openPage(int flagFrom = 0) {
    auto page = KLGiftReceivedOthersViewController::init();
    auto person = PersonInfoEntity::create();
    person->uid = "300";
    person->nick_name = "小鹿";
    page->setDiamondEnable(true);
    page->setType(5);
    page->setUid("300");
    page->setPersonInfoEntity(person);
    page->setFlagFrom(flagFrom);
    nav->pushViewController(page, false);
    run(pf::NavigationController::kTransitionDuration);
    settle();
    return page;
  }
  std::vector<std::string> gtids(const KLGiftBaseViewController& p) const {
    std::vector<std::string> out;
    for (const auto& g : p.listData()) out.push_back(g->gtid);
    return out;
  }
  std::shared_ptr<KLGiftListCell> cellAt(const KLGiftBaseViewController& p, int row) {
    // Lays out first so that cells exist for the requested rows.
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<KLGiftListCell>(p.listView()->cellForRowAtIndexPath({0, row}));
  }
  // The startid of each get_gift request, in the order sent.
  std::vector<std::string> starts() const {
    std::vector<std::string> out;
    for (const auto& r : requestsTo(kOthersPath)) out.push_back(r.queryValue("startid"));
    return out;
  }
};

TEST_F(OthersPageTest, TheViewerLeadsOncePerRefreshAndNeverPages) {
  // The first page is asked with startid -1. The second is keyed on 8995, the last real gtid.
  answer(std::string(kOthersPath) + "@-1", othersPage(1, 5, kObserver));
  answer(std::string(kOthersPath) + "@8995", othersPage(6, 7));
  auto page = openPage();
  EXPECT_EQ(page->title(), "给她送礼物吧");
  const auto first = requestsTo(kOthersPath)[0];
  EXPECT_EQ(first.queryValue("uid"), "7");
  EXPECT_EQ(first.queryValue("tuid"), "300");
  EXPECT_EQ(first.queryValue("ordertype"), "all");
  // The viewer's row leads, and pages 1 to 5 and 6 to 7 follow in order.
  EXPECT_EQ(gtids(*page), (std::vector<std::string>{"-1", "8999", "8998", "8997", "8996", "8995", "8994", "8993"}));
  EXPECT_EQ(starts(), (std::vector<std::string>{"-1", "8995"})) << "the viewer's row is no cursor";
  EXPECT_EQ(page->viewGift()->lPrice->text(), "6 元");

  auto viewer = cellAt(*page, 0);
  ASSERT_TRUE(viewer);
  // Only the viewer's row has a patterned background and a hidden rank, and its sign label is 200
  // wide.
  EXPECT_TRUE(viewer->contentView()->backgroundPatternImage());
  EXPECT_TRUE(viewer->lRank->isHidden());
  EXPECT_EQ(viewer->lNickName->text(), "我");
  EXPECT_EQ(viewer->lSign->text(), "你送出了3朵玫瑰");
  EXPECT_EQ(viewer->lSign->frame().width(), 200);
  EXPECT_EQ(page->listData()[0]->donateInfo, "还差2朵超过上一名");
  auto second = cellAt(*page, 1);
  EXPECT_FALSE(second->contentView()->backgroundPatternImage());
  EXPECT_FALSE(second->lRank->isHidden());
  EXPECT_EQ(second->lRank->text(), "1");
  EXPECT_EQ(second->lRank->textColor(), Hex::colorWithHex(0xFFFB5D41));
  // With wealth 0 the cell shows fan level and contribution. Giver 2, with wealth 1200, shows
  // wealth level and wealth instead.
  EXPECT_EQ(second->lTime->text(), "粉丝等级LV3   贡献值10") << "no wealth: the fan level";
  EXPECT_EQ(cellAt(*page, 2)->lTime->text(), "财富等级LV2   财富值1200");
  // Rank 1 is drawn in the highlight colour; rank 4 is drawn in black.
  EXPECT_EQ(cellAt(*page, 4)->lRank->textColor(), pf::Color::black());
  EXPECT_TRUE(second->btnPrivate->isHidden());
  EXPECT_FALSE(second->btnAddFollow->imageForState(pf::ControlState::Normal));

  const std::size_t asked = requestsTo(kOthersPath).size();
  run(1);
  // Refreshing again must replace the viewer's row, not add a second one.
  page->firstLoadData();
  settle();
  EXPECT_GT(requestsTo(kOthersPath).size(), asked);
  const auto again = gtids(*page);
  EXPECT_EQ(std::count(again.begin(), again.end(), "-1"), 1) << "once per refresh";
  EXPECT_EQ(again.front(), "-1");
}

TEST_F(OthersPageTest, AnEmptyPageEndsPagingAndAMissingViewerStillLeads) {
  // The page promises 5 records but sends none, which ends paging after the first request.
  answer(std::string(kOthersPath) + "@-1", R"({"status":0,"return_num":5,"data":[]})");
  auto page = openPage();
  run(1);
  settle();
  EXPECT_EQ(starts(), std::vector<std::string>{"-1"}) << "records promised but none sent: no more pages";
  EXPECT_TRUE(page->listData().empty());
  ASSERT_TRUE(page->btnNoGiftTips());
  EXPECT_FALSE(page->loadingMoreView()->enabled());

  answer(std::string(kOthersPath) + "@-1", othersPage(1, 2));
  page->firstLoadData();
  settle();
  EXPECT_EQ(gtids(*page), (std::vector<std::string>{"-1", "8999", "8998"}));
  // Without observer_info a default viewer row still leads, with rank 0 and a default FansEntity
  // uid.
  EXPECT_EQ(page->listData()[0]->rank, 0);
  EXPECT_EQ(page->listData()[0]->userEntity->uid, FansEntity::create()->uid);
}

TEST_F(OthersPageTest, TheHeaderShowsTheRoseAloneAndCountsInTenThousands) {
  auto page = openPage();
  auto head = page->viewGift();
  EXPECT_TRUE(head->btnDiamond->isHidden());
  EXPECT_FALSE(head->btnRose->isHidden());
  // With the diamond button hidden, the rose button sits at x 97. Showing the diamond button moves
  // it to x 17.
  EXPECT_EQ(head->btnRose->frame().x(), 97);
  EXPECT_FALSE(head->lFree->isHidden());
  EXPECT_EQ(head->lRoseNum->attributedText().string(), "玫瑰花    ");
  head->updateRoseNum(12345);
  // 12345 is shown in units of ten thousand as "1万", while the diamond count 9999 is shown as it
  // is.
  EXPECT_EQ(head->lRoseNum->attributedText().string(), "玫瑰花 1万 ");
  EXPECT_EQ(head->lRoseNum->frame().x(), 130);
  head->updateDiamodNum(9999);
  EXPECT_EQ(head->lDiamondNum->attributedText().string(), "钻石 9999 ");
  head->hideDiamondBtn(false);
  EXPECT_EQ(head->btnRose->frame().x(), 17);
  EXPECT_FALSE(head->lPrice->isHidden());
}

TEST_F(OthersPageTest, APaidGiftRefreshesAndFromTheLiveRoomGoesBack) {
  // Flag 0 refreshes and stays on top. The live-room flag leaves the page after a paid gift.
  for (int from : {0, KLGiftReceivedOthersViewController::kFromLiveRoom}) {
    SCOPED_TRACE(from);
    auto page = openPage(from);
    run(1);
    const std::size_t before = requestsTo(kOthersPath).size();
    pf::NotificationCenter::shared().post(AlipayController::kPaySucces, pay().get());
    run(1);
    settle();
    // From the live room the refresh leaves with the page, which lets it go.
    if (from == 0) {
      EXPECT_GT(requestsTo(kOthersPath).size(), before) << "refreshed";
    }
    EXPECT_EQ(nav->topViewController() == page, from == 0);
    // A forgone purchase shows no alert on the page.
    pf::NotificationCenter::shared().post(AlipayController::kForgoForPay, pay().get());
    EXPECT_TRUE(pf::AlertView::visibleAlerts().empty());
    while (nav->viewControllers().size() > 1) nav->popViewControllerAnimated(false);
    run(1);
  }
}

// A payment that went through is never offered again, whatever the server made of its report.
TEST_F(OthersPageTest, APaidReturnWhoseReportIsRefusedOffersNoSecondPayment) {
  auto page = openPage();
  run(1);
  // The server refuses the report of a payment that went through.
  answer(kNotifyPath, R"({"status":-1,"desc":"订单无效"})");
  page->btnGiftClickWithIndex(1);
  settle();
  ASSERT_TRUE(window->tapView(pay()->btnSong()));
  settle();
  ASSERT_EQ(pay()->state(), AlipayController::State::InPaymentApp);
  const std::size_t before = requestsTo(kOthersPath).size();
  ASSERT_TRUE(paymentAppReturns(9000));
  settle();
  run(1);
  settle();
  // No failure alert offers to pay again; the paid fallback text is shown instead.
  for (const auto& alert : pf::AlertView::visibleAlerts()) EXPECT_NE(alert->title(), "购买失败,请重试");
  EXPECT_EQ(lastAlertMessage(), std::string("\n") + AlipayController::kPaidMessage);
  EXPECT_GT(requestsTo(kOthersPath).size(), before) << "the page refreshes as after any paid gift";
  EXPECT_FALSE(paymentAppReturns(9000)) << "a repeated return changes nothing";
  settle();
  // The repeated return sent no second report.
  EXPECT_EQ(requestsTo(kNotifyPath).size(), 1u);
}

// The user who paid and closes the sheet while the report is still out sees the success and the
// refreshed list all the same.
TEST_F(OthersPageTest, APaidGiftWhoseSheetIsClosedDuringTheReportStillSucceeds) {
  auto page = openPage();
  run(1);
  kltest::ReplyGate gate;
  // Holds the report's reply while the sheet is closed.
  answerWith(kNotifyPath, gate.holding(reply(200, R"({"status":0,"prompt":"钻石已送出"})")));
  page->btnGiftClickWithIndex(1);
  settle();
  ASSERT_TRUE(window->tapView(pay()->btnSong()));
  settle();
  ASSERT_TRUE(paymentAppReturns(9000));
  ASSERT_TRUE(gate.waitForHeld(1));
  const std::size_t before = requestsTo(kOthersPath).size();
  ASSERT_TRUE(window->tapView(pay()->btnBack()));
  EXPECT_FALSE(sheetShown());
  EXPECT_EQ(lastAlertMessage(), std::string("\n") + AlipayController::kPaidMessage);
  gate.open();
  run(1);
  settle();
  EXPECT_GT(requestsTo(kOthersPath).size(), before) << "the list refreshes as after any paid gift";
  for (const auto& alert : pf::AlertView::visibleAlerts()) EXPECT_NE(alert->title(), "购买失败,请重试");
}

TEST_F(OthersPageTest, AFailedPaymentOffersToPayAgain) {
  auto page = openPage();
  // A failure outcome offers an alert whose second button is titled "重新支付".
  pf::NotificationCenter::shared().post(AlipayController::kPayWrong, pay().get());
  auto alerts = pf::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "购买失败,请重试");
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "重新支付");
  alerts[0]->tapButtonAtIndex(0);
  EXPECT_FALSE(sheetShown()) << "取消 does nothing";
  pf::NotificationCenter::shared().post(AlipayController::kPayWrong, pay().get());
  // The second button reopens the sheet for the same user and the diamond type.
  pf::AlertView::visibleAlerts()[0]->tapButtonAtIndex(1);
  EXPECT_TRUE(sheetShown());
  EXPECT_EQ(pay()->toUID(), "300");
  EXPECT_EQ(pay()->titleLabel()->text(), "送给小鹿礼物");
  EXPECT_EQ(pay()->giftType(), "diamond");
  settle();
  // The header's index 1 opens it too.
  pay()->doBack(false);
  page->btnGiftClickWithIndex(1);
  EXPECT_TRUE(sheetShown());
  settle();
  choose("99");
  // Snapshots are taken at scale 2.0, of the sheet with 99 chosen and then with its picker open.
  kltest::keepSnapshot("gift_purchase.png", window->snapshot(2.0)->encodePNG());
  ASSERT_TRUE(window->tapView(pay()->btnJia()));
  run(0.3);
  kltest::keepSnapshot("gift_purchase_picker.png", window->snapshot(2.0)->encodePNG());
  // A page that has left hears no outcome.
  pay()->doBack(false);
  // Once the page has been popped, a failure outcome shows no alert.
  nav->popViewControllerAnimated(false);
  run(1);
  pf::NotificationCenter::shared().post(AlipayController::kPayWrong, pay().get());
  EXPECT_TRUE(pf::AlertView::visibleAlerts().empty());
}

TEST_F(OthersPageTest, RosesFromTheLiveRoomGoBackThere) {
  // Six givers plus the viewer's row, so the list is longer than the default count.
  answer(std::string(kOthersPath) + "@-1", othersPage(1, 6, kObserver));
  auto room = pf::ViewController::create();
  nav->pushViewController(room, false);
  run(pf::NavigationController::kTransitionDuration);
  auto page = openPage(KLGiftReceivedOthersViewController::kFromLiveRoom);
  window->layoutIfNeeded();
  kltest::keepSnapshot("gift_others.png", window->snapshot(2.0)->encodePNG());
  ASSERT_TRUE(window->tapView(page->viewGift()->btnRose));
  auto sheet = page->flowerController();
  ASSERT_TRUE(sheet);
  // The rose sheet hangs on the navigation controller's view, not on the page.
  EXPECT_EQ(sheet->view()->superview(), nav->view());
  EXPECT_EQ(sheet->userID(), "300");
  settle();
  // One plus tap makes the count 2, which the give request carries as num.
  ASSERT_TRUE(window->tapView(sheet->btnJia()));
  kltest::keepSnapshot("gift_roses.png", window->snapshot(2.0)->encodePNG());
  ASSERT_TRUE(window->tapView(sheet->btnSong()));
  settle();
  run(1);
  settle();
  EXPECT_EQ(requestsTo(kAddPath).back().queryValue("num"), "2");
  // After giving, navigation returns to the live room below the page.
  EXPECT_EQ(nav->topViewController(), room) << "back in the live room";
  EXPECT_EQ(hudText(), FlowersController::kGivenMessage);
}

}  // namespace
