// AlipayController: the app-wide gift-purchase controller. Only the return from the payment app
// exists so far; the purchase sheet, the order and its hand-over arrive with the gift pages.
//
// A returned URL is trusted only so far as it can be: it must be of the app's payment return
// scheme, and a purchase must be waiting for its return. The payment app's word is then only
// reported; the server's answer to the report decides whether the gift was paid.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

class AlipayController {
 public:
  static std::shared_ptr<AlipayController> instancePay();
  // For tests: the next instancePay() makes a fresh controller.
  static void releaseInstance();

  // The scheme the payment app returns by: "sinaweibosso." + the Sina Weibo app key.
  static std::string returnScheme();
  static bool isPaymentReturnURL(const std::string& url);

  // The return from the payment app: whether it was taken. A URL of another scheme, or one that
  // arrives while no purchase waits for its return, is refused and nothing is sent.
  bool finishPay(const std::string& url);
  // True between an order's hand-over to the payment app and its return.
  bool isAwaitingReturn() const { return awaitingReturn_; }

 private:
  bool awaitingReturn_ = false;
};
