// MyRecommendController: the app server's page of recommendations, presented from the side-menu
// header in one distribution channel. A red bar with a back button over a web view; links open
// inside the page. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

namespace pf {
class Button;
}

class MyRecommendController : public pf::ViewController, public pf::WebViewDelegate {
 public:
  static std::shared_ptr<MyRecommendController> create();
  // The page's address, with the statistics' version, channel and app name.
  static std::string pageURL();
  static constexpr char kLoadingText[] = "加载中";

  void viewDidLoad() override;
  void doBack();

  bool webView_shouldStartLoadWithRequest_navigationType(pf::WebView& wv, const std::string& url,
                                                         pf::WebViewNavigationType type) override;
  void webViewDidStartLoad(pf::WebView& wv) override;
  void webViewDidFinishLoad(pf::WebView& wv) override;
  void webView_didFailLoadWithError(pf::WebView& wv, const pf::Error& error) override;

  const std::shared_ptr<pf::WebView>& listView() const { return listView_; }
  const std::shared_ptr<pf::Button>& btnBack() const { return btnBack_; }
  bool edit() const { return edit_; }

 protected:
  MyRecommendController() = default;

 private:
  std::shared_ptr<pf::WebView> listView_;
  std::shared_ptr<pf::Button> btnBack_;
  bool edit_ = false;
};

// The web views' page loader: every page is fetched over HTTP with the URL loader (through the
// host map, as every request of the app). Installed once by the app's executable.
namespace WebPageLoader {
void install();
}
