#include "platform/ui/web_view.h"

#include "platform/core/run_loop.h"

namespace pf {
namespace {
WebView::Loader& loader() {
  static WebView::Loader l;
  return l;
}
}  // namespace

std::shared_ptr<WebView> WebView::create(Rect frame) {
  auto w = std::shared_ptr<WebView>(new WebView(frame));
  w->scroll_ = ScrollView::create(w->bounds());
  w->scroll_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  w->addSubview(w->scroll_);
  w->setBackgroundColor(Color::white());
  return w;
}

void WebView::setLoader(Loader l) { loader() = std::move(l); }

void WebView::loadRequest(const std::string& url) { start(url, WebViewNavigationType::Other, true); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  ++load_;
  requested_.push_back(baseURL.empty() ? "about:blank" : baseURL);
  current_ = baseURL;
  content_ = html;
  loading_ = true;
  auto keep = self();
  if (auto d = delegate()) d->webViewDidStartLoad(*this);
  unsigned token = load_;
  std::weak_ptr<View> weak = self();
  RunLoop::main().post([weak, token] {
    auto v = weak.lock();
    if (!v) return;
    auto wv = static_cast<WebView*>(v.get());
    if (wv->load_ != token) return;
    wv->loading_ = false;
    if (auto d = wv->delegate()) d->webViewDidFinishLoad(*wv);
  });
}

void WebView::reload() {
  if (!current_.empty()) start(current_, WebViewNavigationType::Reload, false);
}

void WebView::stopLoading() {
  ++load_;
  loading_ = false;
}

void WebView::goBack() {
  if (history_.size() < 2) return;
  history_.pop_back();
  std::string url = history_.back();
  history_.pop_back();
  start(url, WebViewNavigationType::BackForward, true);
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  scripts_.push_back(script);
  return "";
}

void WebView::start(const std::string& url, WebViewNavigationType type, bool record) {
  auto keep = self();
  if (auto d = delegate(); d && !d->webView_shouldStartLoadWithRequest_navigationType(*this, url, type)) return;
  requested_.push_back(url);
  if (record) history_.push_back(url);
  current_ = url;
  loading_ = true;
  unsigned token = ++load_;
  if (auto d = delegate()) d->webViewDidStartLoad(*this);
  std::weak_ptr<View> weak = self();
  auto done = [weak, token](Result<std::string> result) {
    // The loader may answer on any thread; the delegate hears it on the main run loop.
    RunLoop::main().post([weak, token, result = std::move(result)] {
      auto v = weak.lock();
      if (!v) return;
      auto wv = static_cast<WebView*>(v.get());
      if (wv->load_ != token) return;
      wv->loading_ = false;
      auto d = wv->delegate();
      if (result.ok()) {
        wv->content_ = result.value();
        if (d) d->webViewDidFinishLoad(*wv);
      } else if (d) {
        d->webView_didFailLoadWithError(*wv, result.error());
      }
    });
  };
  if (loader()) loader()(url, done);
  else done(std::string());
}

}  // namespace pf
