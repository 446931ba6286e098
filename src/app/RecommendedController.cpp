/*
 * Shows a featured-apps web page under a navigation bar with a custom back button and a bold,
 * centred title, and covers the view with a spinner until the first load finishes. edit_ stays
 * false until that first finish. After that, every navigation the page asks for is handed to the
 * system's URL opener and refused in place. The back button is disabled while a load is under way
 * and enabled again when the load finishes or fails; tapping it dismisses the screen.
 */
#include "app/RecommendedController.h"

#include "app/AppConfig.h"
#include "app/AppImages.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"

std::shared_ptr<RecommendedController> RecommendedController::create() {
  // The constructor is protected; shared ownership is required because viewDidLoad calls
  // shared_from_this.
  return std::shared_ptr<RecommendedController>(new RecommendedController());
}

void RecommendedController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundPatternImage(AppImages::named("bg.png"));
  if (auto nav = navigationController()) nav->navigationBar()->setBackgroundImage(AppImages::named("blogintop.png"));
  // The button's action captures this weak pointer, so the button does not keep the controller
  // alive.
  std::weak_ptr<RecommendedController> weak = std::static_pointer_cast<RecommendedController>(shared_from_this());
  btnBack_ = pf::Button::create(pf::ButtonType::Custom, {8, 7, 48, 28});
  btnBack_->setImage(AppImages::named("zqiconsigninback.png"), pf::ControlState::Normal);
  btnBack_->setBackgroundImage(AppImages::named("zqbuttonbgcn.png"), pf::ControlState::Normal);
  btnBack_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->doBack(); }, pf::ControlEvent::TouchUpInside);
  navigationItem().setLeftBarButtonItem(pf::BarButtonItem::create(btnBack_));
  titleLabel_ = pf::Label::create({0, 0, 180, 30});
  titleLabel_->setText(kTitle);
  titleLabel_->setTextColor(pf::Color::black());
  titleLabel_->setTextAlignment(pf::TextAlignment::Center);
  titleLabel_->setFont(pf::Font::boldSystem(20));
  titleLabel_->setBackgroundColor(pf::Color::clear());
  navigationItem().setTitleView(titleLabel_);
  edit_ = false;
  // The web view is 44 points shorter than the controller's view.
  listView_ = pf::WebView::create({0, 0, v->bounds().width(), v->bounds().height() - 44});
  listView_->setDelegate(std::static_pointer_cast<pf::WebViewDelegate>(weak.lock()));
  v->addSubview(listView_);
  listView_->loadRequest(kFeaturedAppsURL);
  // The spinner dims the view and blocks touches until webViewDidFinishLoad hides it.
  auto hud = pf::Hud::showInView(v, pf::HudStyle::Spinner);
  hud->setDimsBackground(true);
  hud->setBlocksTouches(true);
}

void RecommendedController::doBack() { dismissViewControllerAnimated(true); }

bool RecommendedController::webView_shouldStartLoadWithRequest_navigationType(pf::WebView&, const std::string& url,
                                                                              pf::WebViewNavigationType) {
  // Until the first page finishes, every request loads here, including those the first page makes
  // while it loads.
  if (!edit_) return true;
  // Once the page is up, what it links to belongs to the system, not to this screen.
  pf::Application::shared().openURL(url);
  // Refusing the request keeps the web view on the page it already shows.
  return false;
}

// Back stays off while a load runs.
void RecommendedController::webViewDidStartLoad(pf::WebView&) { btnBack_->setEnabled(false); }

void RecommendedController::webViewDidFinishLoad(pf::WebView&) {
  // From here on, shouldStartLoad sends every further request to the system.
  edit_ = true;
  btnBack_->setEnabled(true);
  pf::Hud::hideAllInView(view(), true);
}

// A failure enables back again but leaves edit_ false, so a later request would still load inside
// this screen.
void RecommendedController::webView_didFailLoadWithError(pf::WebView&, const pf::Error&) { btnBack_->setEnabled(true); }
