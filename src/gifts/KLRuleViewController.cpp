/*
 * viewDidLoad builds the web view and then asks HTTPConnection for the rule text of type_, with
 * this controller as the callback. Both replies first hide the HUDs on the key window.
 * requestSucces then shows the escaped text as HTML or puts up the error picture, and requestWrong
 * always puts up the error picture. The controller is also the web view's delegate. Both the
 * callback and the delegate come from shared_from_this, so the controller must already be owned by
 * the shared_ptr that init makes.
 */
#include "gifts/KLRuleViewController.h"

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "feeds/FeedSupport.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {
// This HUD message is shown when a reply cannot be read or its object is not a dictionary.
constexpr char kBadReplyMessage[] = "服务器返回异常";
}  // namespace

KLRuleViewController::KLRuleViewController() : api_(KLAPI::create()) {}

KLRuleViewController::~KLRuleViewController() {
  // This detaches the controller, so a web view that outlives it keeps no delegate pointing at it.
  if (webContent_) webContent_->setDelegate({});
}

std::shared_ptr<KLRuleViewController> KLRuleViewController::init() {
  auto c = std::shared_ptr<KLRuleViewController>(new KLRuleViewController());
  c->setTitle(kTitle);
  return c;
}

// Any type other than 0 or 1, for example 2 or -1, asks for "wealth".
std::string KLRuleViewController::reqType(int type) {
  if (type == 0) return "fan";
  if (type == 1) return "star";
  return "wealth";
}

std::string KLRuleViewController::htmlOfText(const std::string& text) {
  std::string body;
  body.reserve(text.size() + 16);
  // Escaping works byte by byte, and the bytes of a multibyte UTF-8 character never match these
  // ASCII cases, so they pass through unchanged. For example, "a<b\nc" becomes "a&lt;b<br/>c".
  for (char c : text) {
    switch (c) {
      case '&': body += "&amp;"; break;
      case '<': body += "&lt;"; break;
      case '>': body += "&gt;"; break;
      case '"': body += "&quot;"; break;
      case '\'': body += "&#39;"; break;
      case '\n': body += "<br/>"; break;
      default: body += c;
    }
  }
  return "<table><tr><td width='5'></td><td><font size='3'><b>" + body +
         "</b></font></td><td width='5'></td></tr></table>";
}

void KLRuleViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  const pf::Rect b = v->bounds();
  // The view loses 44 points of height before initScrollView reads its bounds, so the web view
  // takes the shorter height.
  v->setFrame({0, 0, b.width(), b.height() - 44});
  v->setBackgroundColor(pf::Color::white());
  initScrollView();
  // loadData reads type_ here, so setType must be called before the view loads.
  loadData(type_);
}

void KLRuleViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  setTitle(kTitle);
}

void KLRuleViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  // This hides any HUD still showing on the key window when the page is left.
  if (auto window = pf::Application::shared().keyWindow()) pf::Hud::hideAllInView(window, false);
}

void KLRuleViewController::initScrollView() {
  webContent_ = pf::WebView::create({0, 0, 320, view()->bounds().height()});
  webContent_->setDelegate(std::static_pointer_cast<pf::WebViewDelegate>(
      std::static_pointer_cast<KLRuleViewController>(shared_from_this())));
  view()->addSubview(webContent_);
}

void KLRuleViewController::loadData(int type) {
  // When no user is signed in, the uid sent is "-1".
  const std::string uid = LoginManage::instance()->uid().value_or("-1");
  pf::Value info = pf::Value::dict(
      {{kRequestInfoCode, kRuleNotification}, {kRequestInfoUrl, api_->urlStringRuleWithUid_type(uid, reqType(type))}});
  HTTPConnection::sharedInstance()->requestData_withInfo(
      std::static_pointer_cast<RequestCallback>(std::static_pointer_cast<KLRuleViewController>(shared_from_this())),
      std::move(info));
}

void KLRuleViewController::requestSucces(RequestInfo info) {
  if (auto window = pf::Application::shared().keyWindow()) pf::Hud::hideAllInView(window, false);
  const auto reply = ResponseEnvelope::of(info);
  // The checks run in order. An unreadable reply gets the error picture and a HUD. A non-zero
  // status gets the network description and the error picture. A reply with a foreign code is
  // ignored. Only a matching, good reply clears the error and loads the page.
  if (!reply.readable() || !reply.object().isDict()) {
    initRequestErrorTips();
    FeedSupport::showHud(kBadReplyMessage, true);
    return;
  }
  if (reply.status() != 0) {
    HTTPConnection::networkDescription_errorCode(reply.desc(), reply.status());
    initRequestErrorTips();
    return;
  }
  // A reply with any other code leaves the page as it is.
  if (info.get(kRequestInfoCode).asText() != kRuleNotification) return;
  removeRequestErrorTips();
  // Null data loads the empty bold cell.
  webContent_->loadHTMLString(htmlOfText(reply.data().isNull() ? std::string() : reply.data().asText()), "");
}

void KLRuleViewController::requestWrong(RequestInfo info) {
  if (auto window = pf::Application::shared().keyWindow()) pf::Hud::hideAllInView(window, false);
  initRequestErrorTips();
  // The status shown comes from requestErrorCode of the failed request.
  HTTPConnection::displayNetworkStatus(requestErrorCode(info));
}

bool KLRuleViewController::webView_shouldStartLoadWithRequest_navigationType(pf::WebView&, const std::string& url,
                                                                            pf::WebViewNavigationType) {
  // Only the page it loads itself: a tapped link or a redirect goes nowhere.
  return url.empty() || url == "about:blank";
}

void KLRuleViewController::initRequestErrorTips() {
  // A repeated failure adds no second picture.
  if (btnRequestError_) return;
  btnRequestError_ = pf::Button::create(pf::ButtonType::Custom, {0, 0, 320, 200});
  // The picture takes no touches, so tapping it does not retry the request.
  btnRequestError_->setUserInteractionEnabled(false);
  btnRequestError_->setImage(AppImages::named("zq_explain_wrong"), pf::ControlState::Normal);
  // The picture is put in the web view's scroll view, so it scrolls with the content.
  webContent_->scrollView()->addSubview(btnRequestError_);
}

void KLRuleViewController::removeRequestErrorTips() {
  if (!btnRequestError_) return;
  btnRequestError_->removeFromSuperview();
  // The button is reset, so a later failure can create the picture again.
  btnRequestError_.reset();
}
