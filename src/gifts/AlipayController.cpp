#include "gifts/AlipayController.h"

#include "app/AppConfig.h"

namespace {
std::shared_ptr<AlipayController>& slot() {
  static std::shared_ptr<AlipayController> controller;
  return controller;
}
}  // namespace

std::shared_ptr<AlipayController> AlipayController::instancePay() {
  auto& s = slot();
  if (!s) s = std::make_shared<AlipayController>();
  return s;
}

void AlipayController::releaseInstance() { slot().reset(); }

std::string AlipayController::returnScheme() { return std::string("sinaweibosso.") + kSinaWeiboAppKey; }

bool AlipayController::isPaymentReturnURL(const std::string& url) {
  const std::string prefix = returnScheme() + ":";
  return url.size() > prefix.size() && url.compare(0, prefix.size(), prefix) == 0;
}

bool AlipayController::finishPay(const std::string& url) {
  if (!isPaymentReturnURL(url)) return false;
  // Nobody handed an order over: a URL of our scheme now is forged or stale.
  if (!awaitingReturn_) return false;
  awaitingReturn_ = false;
  return true;
}
