// KLRuleViewController: "详情", the explanation of one level system (0 fan level, 1 star level,
// any other wealth level), asked of the server and shown as a small page in a web view. The
// server's text is shown as text: its markup characters are escaped, and the web view follows no
// link or other navigation. A failure shows the error picture (once); there is no retry.
// Made with init(), given the type, pushed. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "net/RequestCallback.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

class KLAPI;
namespace pf {
class Button;
}

class KLRuleViewController : public pf::ViewController, public RequestCallback, public pf::WebViewDelegate {
 public:
  static constexpr char kRuleNotification[] = "kRuleNotification";
  static constexpr char kTitle[] = "详情";
  static std::shared_ptr<KLRuleViewController> init();
  ~KLRuleViewController() override;

  int type() const { return type_; }
  void setType(int type) { type_ = type; }

  // The reqtype of a type: "fan", "star", else "wealth".
  static std::string reqType(int type);
  // The page for a server text: escaped, line feeds as <br/>, in the one bold cell.
  static std::string htmlOfText(const std::string& text);

  void loadData(int type);
  void initScrollView();
  void initRequestErrorTips();
  void removeRequestErrorTips();

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;
  bool webView_shouldStartLoadWithRequest_navigationType(pf::WebView& wv, const std::string& url,
                                                         pf::WebViewNavigationType type) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  const std::shared_ptr<pf::WebView>& webContent() const { return webContent_; }
  const std::shared_ptr<pf::Button>& btnRequestError() const { return btnRequestError_; }

 protected:
  KLRuleViewController();

 private:
  int type_ = 0;
  std::shared_ptr<KLAPI> api_;
  std::shared_ptr<pf::WebView> webContent_;
  std::shared_ptr<pf::Button> btnRequestError_;
};
