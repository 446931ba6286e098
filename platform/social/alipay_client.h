// Stand-in for the payment app's client library: hand a signed order to the payment app, and read
// the URL by which the payment app returns to the app. Nothing goes to the network. Whether the
// payment app is installed (not by default), whether it refuses the signature, and how it
// returns, are scripted by the harness or the demo (AlipayScript). A handed-over order comes back on a later turn of the main run loop as
// a URL of the scheme the app gave, opened through the device's URL hand-over as the payment app
// would open it: "<scheme>://safepay/?ResultStatus=<code>&memo=<text>&result=<the order>" with the
// values percent-escaped.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pf::social {

// What the payment app said of an order.
struct AlipayResult {
  int statusCode = 0;  // 9000 paid; 6001 cancelled by the user; 4000 failed; ...
  std::string memo;
  std::string result;
};

struct AlipayOrder {
  std::string order;
  std::string appScheme;
};

struct AlipayScript {
  bool installed = false;
  // true: every order's signature is refused (2), whatever it carries.
  bool signatureRefused = false;
  int resultStatus = 9000;
  std::string memo;
  // false: the user never comes back from the payment app (no return URL).
  bool returns = true;
  std::string sourceApplication = "com.alipay.iphoneclient";

  static AlipayScript& shared();
  static void reset();
};

class AlipayClient {
 public:
  // What payOrder answers.
  enum PayResult { kHandedOver = 0, kNotInstalled = 1, kSignatureRefused = 2 };

  static AlipayClient& shared();

  // Hands the order over. An order without a signature (sign="..." and sign_type="RSA") is
  // refused; an empty scheme gives the payment app no way back, so no return comes.
  int payOrder(const std::string& order, const std::string& appScheme);
  // The result a return URL carries; none for a URL that is not a payment return.
  std::optional<AlipayResult> handleOpenURL(const std::string& url) const;

  // The URL by which the payment app returns with this result.
  static std::string returnURL(const std::string& appScheme, const AlipayResult& result);

  // Every order handed over, refused ones too.
  const std::vector<AlipayOrder>& orders() const { return orders_; }
  // For tests: nothing recorded.
  void reset() { orders_.clear(); }

 private:
  AlipayClient() = default;
  std::vector<AlipayOrder> orders_;
};

}  // namespace pf::social
