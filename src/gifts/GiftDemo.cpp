#include "gifts/GiftDemo.h"

#include <cstdlib>
#include <string>

#include "platform/social/alipay_client.h"

void scriptPaymentStandInForDemo() {
  auto& script = pf::social::AlipayScript::shared();
  script.installed = true;
  script.resultStatus = 9000;
  const char* choice = std::getenv("KALIMORA_PAYMENT_APP");
  const std::string how = choice ? choice : "";
  if (how == "missing") {
    script.installed = false;
  } else if (how == "refuses") {
    script.signatureRefused = true;
  } else if (!how.empty()) {
    char* end = nullptr;
    const long code = std::strtol(how.c_str(), &end, 10);
    // Only a wholly numeric value sets the status. Text such as "12x" leaves end on 'x', so the
    // status stays 9000.
    if (end && *end == '\0') script.resultStatus = static_cast<int>(code);
  }
}
