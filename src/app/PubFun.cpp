/*
 * Builds request records for the shared HTTP connection, with the caller as callback. Also keeps
 * one piece of text in a process-wide slot behind a mutex. Every record carries the request code,
 * but only the follow, unfollow and profile-update codes are sent.
 */
#include "app/PubFun.h"

#include <mutex>

#include "app/AppImages.h"
#include "net/HTTPConnection.h"
#include "platform/core/value.h"
#include "platform/ui/image_view.h"

namespace {

// Function-local statics, made on first use and shared by every caller.
std::mutex& storeMutex() {
  static std::mutex m;
  return m;
}

std::optional<std::string>& storedText() {
  static std::optional<std::string> text;
  return text;
}

}  // namespace

void PubFun::RequestMethodDic_Method_Ade(const pf::Value& params, const RequestCode& code,
                                         const std::shared_ptr<RequestCallback>& callback) {
  auto info = pf::Value::dict({{kRequestInfoCode, code}});
  auto url = params["url"];
  // A missing or empty url is left out of the record.
  if (!url.isNull() && !url.asText().empty()) info.set(kRequestInfoUrl, url);
  // The caller's own keys (index, AttenAction, the person followed) come back in the record.
  if (params.isDict())
    for (const auto& [key, value] : params.entries())
      if (key != "url" && key != kRequestInfoCode) info.set(key, value);
  // The record is built for every code, but only these two codes send it.
  if (code == "AddAttenInfo" || code == "DelAttenInfo")
    HTTPConnection::sharedInstance()->requestData_withInfo(callback, info);
}

void PubFun::RequstPostMethod_Method_Ade(const pf::Value& params, const RequestCode& code,
                                         const std::shared_ptr<RequestCallback>& callback) {
  auto info = pf::Value::dict({{kRequestInfoCode, code}, {kRequestInfoUrl, params["url"]}});
  // The record is built first but dropped for any other code.
  if (code != "UpdateUsrInfo") return;
  info.set("body", params["databody"]);
  info.set("requstType", params["requstType"]);
  info.set("requstValue", params["requstValue"]);
  HTTPConnection::sharedInstance()->postData_withInfo(callback, info);
}

void PubFun::CancelAllRequst(const std::shared_ptr<RequestCallback>& callback) {
  HTTPConnection::sharedInstance()->cancleDataRequest(callback);
}

void PubFun::SetStoreContentSig(const std::optional<std::string>& text) {
  std::lock_guard lock(storeMutex());
  // Missing text stores "", so Get then returns an empty string rather than nothing.
  storedText() = text.value_or("");
}

std::optional<std::string> PubFun::GetStoreContentSig() {
  std::lock_guard lock(storeMutex());
  return storedText();
}

void PubFun::ReleaseStoreContentSig() {
  std::lock_guard lock(storeMutex());
  storedText().reset();
}

void PubFun::setBackView(const std::shared_ptr<pf::View>& view) {
  if (!view) return;
  auto f = view->frame();
  // The backing view is placed at the bounds' x and y 0, sized from the view's frame at the time
  // of the call.
  auto back = pf::ImageView::create(pf::Rect(view->bounds().x(), 0, f.width(), f.height()));
  // "bg.png" is a small tile: repeated, not stretched over the view.
  back->setBackgroundPatternImage(AppImages::named("bg.png"));
  back->setBackgroundColor(pf::Color::black());
  view->setBackgroundColor(pf::Color::black());
  view->addSubview(back);
}
