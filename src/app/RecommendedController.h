// RecommendedController: the featured-apps page of the maker's mobile site, under the sign-in
// bar with a back button and the title "精品推荐". The first page loads inside; every later link
// is handed to the system. No screen opens it. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

namespace pf {
class Button;
class Label;
}

class RecommendedController : public pf::ViewController, public pf::WebViewDelegate {
 public:
  static std::shared_ptr<RecommendedController> create();
  static constexpr char kTitle[] = "精品推荐";

  void viewDidLoad() override;
  void doBack();

  bool webView_shouldStartLoadWithRequest_navigationType(pf::WebView& wv, const std::string& url,
                                                         pf::WebViewNavigationType type) override;
  void webViewDidStartLoad(pf::WebView& wv) override;
  void webViewDidFinishLoad(pf::WebView& wv) override;
  void webView_didFailLoadWithError(pf::WebView& wv, const pf::Error& error) override;

  const std::shared_ptr<pf::WebView>& listView() const { return listView_; }
  const std::shared_ptr<pf::Button>& btnBack() const { return btnBack_; }
  const std::shared_ptr<pf::Label>& titleLabel() const { return titleLabel_; }
  bool edit() const { return edit_; }

 protected:
  RecommendedController() = default;

 private:
  std::shared_ptr<pf::WebView> listView_;
  std::shared_ptr<pf::Button> btnBack_;
  std::shared_ptr<pf::Label> titleLabel_;
  bool edit_ = false;
};
