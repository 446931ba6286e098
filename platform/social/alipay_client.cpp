/*
 * payOrder() records each order, checks the scripted AlipayScript and the order's signature
 * fields, and may post a return URL that PushCenter opens on the main loop. handleOpenURL() parses
 * such a URL back into an AlipayResult. returnURL() builds what handleOpenURL() reads, and both
 * sides split queries with pairs().
 */
#include "platform/social/alipay_client.h"

#include <cctype>
#include <cstdlib>
#include <map>

#include "platform/core/run_loop.h"
#include "platform/device/push.h"
#include "platform/net/request.h"

namespace pf::social {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int hi = -1, lo = -1;
    // Decodes %XY only when two hex digits follow; "%4" at the end stays as written, while "%41"
    // gives "A".
    if (text[i] == '%' && i + 2 < text.size() && (hi = hexDigit(text[i + 1])) >= 0 &&
        (lo = hexDigit(text[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// key -> value of "k=v&k=v", values as written.
std::map<std::string, std::string> pairs(const std::string& text) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('&', start);
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    auto eq = part.find('=');
    // Empty parts are skipped, a part without '=' maps to an empty value, and a repeated key keeps
    // its last value.
    if (!part.empty()) out[part.substr(0, eq)] = eq == std::string::npos ? std::string() : part.substr(eq + 1);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

bool isSigned(const std::string& order) {
  auto parts = pairs(order);
  const std::string& sign = parts["sign"];
  // The sign value must be quoted with something inside, and sign_type must be "RSA" with its
  // quotes, as in sign="xyz"&sign_type="RSA".
  return sign.size() > 2 && sign.front() == '"' && sign.back() == '"' && parts["sign_type"] == "\"RSA\"";
}

}  // namespace

AlipayScript& AlipayScript::shared() {
  static AlipayScript script;
  return script;
}

void AlipayScript::reset() { shared() = AlipayScript(); }

AlipayClient& AlipayClient::shared() {
  static AlipayClient client;
  return client;
}

int AlipayClient::payOrder(const std::string& order, const std::string& appScheme) {
  // Recorded before any check, so refused orders also appear in orders().
  orders_.push_back({order, appScheme});
  // A copy, so this call uses the script as it stands now.
  const AlipayScript script = AlipayScript::shared();
  if (!script.installed) return kNotInstalled;
  if (script.signatureRefused || !isSigned(order)) return kSignatureRefused;
  if (script.returns && !appScheme.empty()) {
    const std::string url = returnURL(appScheme, {script.resultStatus, script.memo, order});
    const std::string source = script.sourceApplication;
    // Posted rather than opened at once, so the return arrives on a later turn of the main loop.
    pf::onMain([url, source] { pf::device::PushCenter::shared().openURL(url, source); });
  }
  return kHandedOver;
}

std::string AlipayClient::returnURL(const std::string& appScheme, const AlipayResult& result) {
  return appScheme + "://safepay/?ResultStatus=" + std::to_string(result.statusCode) + "&memo=" +
         pf::net::Request::urlEncode(result.memo) + "&result=" + pf::net::Request::urlEncode(result.result);
}

std::optional<AlipayResult> AlipayClient::handleOpenURL(const std::string& url) const {
  const std::string marker = "://safepay/?";
  auto at = url.find(marker);
  // A marker at position 0 has no scheme before it and is not a return URL.
  if (at == std::string::npos || at == 0) return std::nullopt;
  auto query = pairs(url.substr(at + marker.size()));
  auto status = query.find("ResultStatus");
  if (status == query.end() || status->second.empty()) return std::nullopt;
  char* end = nullptr;
  long code = std::strtol(status->second.c_str(), &end, 10);
  // Trailing non-digits reject the URL: "12x" gives none.
  if (*end != '\0') return std::nullopt;
  // A missing memo or result becomes an empty string.
  return AlipayResult{static_cast<int>(code), unescape(query["memo"]), unescape(query["result"])};
}

}  // namespace pf::social
