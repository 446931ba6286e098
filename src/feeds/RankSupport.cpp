/*
 * Helpers for ranking feed code that turn request results into a JSON dictionary only when the
 * HTTP status is acceptable, read status and error codes, and wrap login state, root navigation
 * pushes and HUD messages. Callers usually pass request info to goodReply, then read the reply
 * with statusOf.
 */
#include "feeds/RankSupport.h"

#include "account/LoginManage.h"
#include "feeds/PictureWallController.h"
#include "model/EntityText.h"
#include "platform/core/json.h"
#include "platform/net/request.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace RankSupport {

std::optional<pf::Value> jsonObject(const pf::Value& data) {
  std::string_view text;
  // The view points into data's bytes, so data must outlive the parse below.
  if (data.isBytes()) text = std::string_view(reinterpret_cast<const char*>(data.bytes().data()), data.bytes().size());
  else if (data.isText()) text = data.text();
  else return std::nullopt;
  auto parsed = pf::json::parse(text);
  // Valid JSON that is not a dictionary, such as an array, also yields nullopt.
  if (!parsed.ok() || !parsed.value().isDict()) return std::nullopt;
  return parsed.value();
}

std::optional<pf::Value> goodReply(const RequestInfo& info) {
  pf::Value http = info.get(kRequestInfoHTTPStatus);
  // Only an integer status outside 200–299 rejects; a missing or non-integer status passes, so 404
  // fails but no status succeeds.
  if (http.isInteger() && (http.asInt() < 200 || http.asInt() > 299)) return std::nullopt;
  return jsonObject(info.get(kRequestInfoData));
}

std::optional<int> statusOf(const pf::Value& reply) {
  pf::Value status = reply.get("status");
  if (status.isInteger()) return static_cast<int>(status.asInt());
  // Text counts only when intRule leaves it unchanged; other text gives nullopt.
  if (status.isText() && !status.text().empty() && EntityText::intRule(status.text(), "x") == status.text())
    return EntityText::intValue(status.text());
  return std::nullopt;
}

int errorCodeOf(const RequestInfo& info) {
  pf::Value error = info.get(kRequestInfoError);
  // A dictionary error yields its code field; any other error value is read directly as an
  // integer.
  return error.isDict() ? static_cast<int>(error.get(kRequestErrorCode).asInt()) : static_cast<int>(error.asInt());
}

int badReplyCode() { return pf::net::kBadReply; }

bool signedIn() { return LoginManage::instance()->isLogin(); }
// "-1" stands in when no uid is available.
std::string uidText() { return LoginManage::instance()->uid().value_or("-1"); }
void startLogin() { PictureWallController::startLogin(); }

void pushOnRoot(std::shared_ptr<pf::ViewController> controller) {
  auto window = pf::Application::shared().keyWindow();
  if (!window) return;
  // A root that is not a navigation controller drops the push silently.
  if (auto nav = std::dynamic_pointer_cast<pf::NavigationController>(window->rootViewController()))
    nav->pushViewController(std::move(controller), true);
}

void showHud(const std::string& text, bool error) {
  auto window = pf::Application::shared().keyWindow();
  if (!window) return;
  pf::Hud::flash(window, text, kHudSeconds, error ? pf::HudStyle::Error : pf::HudStyle::Text);
}

}  // namespace RankSupport
