// pf::WebView: records what it is asked to load and reports the load to its delegate
// (should-start, did-start, then did-finish or did-fail on a later run-loop turn). The content
// comes from a loader the process installs (the demo fetches pages over HTTP; by default every
// page loads empty); a test installs one that answers or fails as it needs. What it loaded is
// drawn as text (line breaks, bold, font sizes and table cells are honoured; scripts, styles and
// every other tag are left out, nothing runs). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/gfx/attributed_text.h"
#include "platform/ui/scroll_view.h"

namespace pf {

class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool webView_shouldStartLoadWithRequest_navigationType(WebView& wv, const std::string& url,
                                                                WebViewNavigationType type) {
    (void)wv, (void)url, (void)type;
    return true;
  }
  virtual void webViewDidStartLoad(WebView& wv) { (void)wv; }
  virtual void webViewDidFinishLoad(WebView& wv) { (void)wv; }
  virtual void webView_didFailLoadWithError(WebView& wv, const Error& error) { (void)wv, (void)error; }
};

class WebView : public View {
 public:
  using Loader = std::function<void(const std::string& url, std::function<void(Result<std::string>)> done)>;
  static std::shared_ptr<WebView> create(Rect frame = {});
  // Process-wide; null restores the default (empty pages).
  static void setLoader(Loader loader);

  std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }

  void loadRequest(const std::string& url);
  void loadHTMLString(const std::string& html, const std::string& baseURL);
  void reload();
  void stopLoading();
  bool canGoBack() const { return history_.size() > 1; }
  void goBack();
  bool isLoading() const { return loading_; }
  bool scalesPageToFit = false;
  // Scripts are recorded; their result is always "".
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

  const std::vector<std::string>& requestedURLs() const { return requested_; }
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  const std::string& currentURL() const { return current_; }
  const std::string& content() const { return content_; }
  std::shared_ptr<ScrollView> scrollView() const { return scroll_; }

  // The text an HTML page shows: <br> and the end of a row, paragraph or block break the line,
  // <b> is bold, <font size=1..7> sets the size (3, 16 points, by default), entities are decoded,
  // whitespace collapses; <script> and <style> show nothing.
  static AttributedText textOfHTML(const std::string& html);
  static constexpr double kTextInset = 8;
  void draw(Canvas& canvas) override;

 protected:
  explicit WebView(const Rect& frame) : View(frame) {}

 private:
  void start(const std::string& url, WebViewNavigationType type, bool record);
  std::weak_ptr<WebViewDelegate> delegate_;
  std::vector<std::string> requested_, scripts_, history_;
  std::string current_, content_;
  bool loading_ = false;
  unsigned load_ = 0;
  std::shared_ptr<ScrollView> scroll_;
};

}  // namespace pf
