/*
 * Shows the app server's recommendation page full screen. viewDidLoad draws its own red bar, title
 * and back button, then loads pageURL into a web view under a loading spinner. The web-view
 * callbacks keep the back button enabled; a finished load sets edit_ and hides the spinner. doBack
 * also hides the spinner and dismisses. WebPageLoader::install gives every web view its fetch
 * routine.
 */
#include "app/MyRecommendController.h"

#include "app/AppImages.h"
#include "net/Command.h"
#include "platform/gfx/image.h"
#include "platform/net/request.h"
#include "platform/net/url_loader.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "stats/LoggerManager.h"

std::shared_ptr<MyRecommendController> MyRecommendController::create() {
  return std::shared_ptr<MyRecommendController>(new MyRecommendController());
}

std::string MyRecommendController::pageURL() {
  auto stats = LoggerManager::sharedLoggerManager();
  // The parts are joined as they are, so the query opens with "?&version=".
  return std::string(Command::AppServerBase) + "photos/LOGIC/misc/get_quessarn.php?" + "&version=" + stats->version() +
         "&channelid=" + stats->channelID() + "&appname=" + stats->appName();
}

void MyRecommendController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  // The system bar is hidden because the view draws its own.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  auto v = view();
  const double width = v->bounds().width();
  auto bar = pf::ImageView::create(pf::Rect{0, 0, width, 48});
  bar->setImage(AppImages::named("bg_top bar_red.png"));
  v->addSubview(bar);
  auto title = pf::Label::create({0, 0, width, 44});
  title->setText("精彩推荐");
  title->setTextColor(pf::Color::white());
  title->setTextAlignment(pf::TextAlignment::Center);
  title->setFont(pf::Font::boldSystem(21));
  title->setBackgroundColor(pf::Color::clear());
  v->addSubview(title);
  auto backPicture = AppImages::named("zq_icon_back.png");
  // Without the picture the button still gets a 48 by 29 frame.
  const pf::Size s = backPicture ? backPicture->size() : pf::Size{48, 29};
  btnBack_ = pf::Button::create(pf::ButtonType::Custom, {13, 13, s.width, s.height});
  btnBack_->setBackgroundImage(backPicture, pf::ControlState::Normal);
  // Weak, so the button's target does not keep the controller alive; shared_from_this needs the
  // controller to be made through create.
  std::weak_ptr<MyRecommendController> weak = std::static_pointer_cast<MyRecommendController>(shared_from_this());
  btnBack_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->doBack(); }, pf::ControlEvent::TouchUpInside);
  v->addSubview(btnBack_);
  edit_ = false;
  // The web view starts at 44, under the 44-point title. It is added after the 48-point bar, so it
  // lies over the bar's bottom 4 points.
  listView_ = pf::WebView::create({0, 44, width, v->bounds().height() - 44});
  listView_->setDelegate(std::static_pointer_cast<pf::WebViewDelegate>(weak.lock()));
  v->addSubview(listView_);
  listView_->loadRequest(pageURL());
  // Shown after the request starts; only a finished load or doBack hides it.
  pf::Hud::showInView(v, pf::HudStyle::Spinner, kLoadingText);
}

void MyRecommendController::doBack() {
  pf::Hud::hideAllInView(view(), false);
  dismissViewControllerAnimated(true);
}

bool MyRecommendController::webView_shouldStartLoadWithRequest_navigationType(pf::WebView&, const std::string&,
                                                                              pf::WebViewNavigationType) {
  // Every navigation is allowed, so links open inside the page.
  return true;
}

void MyRecommendController::webViewDidStartLoad(pf::WebView&) { btnBack_->setEnabled(true); }

void MyRecommendController::webViewDidFinishLoad(pf::WebView&) {
  edit_ = true;
  btnBack_->setEnabled(true);
  pf::Hud::hideAllInView(view(), true);
}

void MyRecommendController::webView_didFailLoadWithError(pf::WebView&, const pf::Error&) { btnBack_->setEnabled(true); }

namespace WebPageLoader {

void install() {
  pf::WebView::setLoader([](const std::string& url, std::function<void(pf::Result<std::string>)> done) {
    auto request = pf::net::Request::create(url);
    // Each request has a timeout of 30, and done receives either the request's error or its
    // response text.
    request->setTimeout(30);
    auto loader = pf::net::UrlLoader::create(request, [done](pf::net::Request& answered) {
      if (answered.failed()) done(answered.error());
      else done(answered.response().text());
    });
    // The loader keeps itself until its answer is handed over.
    loader->start();
  });
}

}  // namespace WebPageLoader
