/*
 * Provides a view that loads pages through a process-wide loader and renders them as plain styled
 * text. Each load gets a token from load_. Callbacks are posted to the main run loop and check
 * that token, so a newer load or stopLoading makes older results be dropped. textOfHTML walks the
 * markup once, collecting text into runs whose font comes from a bold counter and a stack of font
 * sizes. draw re-parses the stored content on each call.
 */
#include "platform/ui/web_view.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/core/run_loop.h"
#include "platform/gfx/canvas.h"

namespace pf {
namespace {
// A function-local static, so the loader exists before first use and is shared by every WebView.
WebView::Loader& loader() {
  static WebView::Loader l;
  return l;
}
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value of attribute `name` in a tag's text (quoted with ' or " or bare), "" when absent.
std::string attribute(const std::string& tag, const std::string& name) {
  // Matching runs on a lowercased copy, but the value is cut from the original tag. Byte-wise
  // tolower keeps the offsets equal.
  const std::string low = lower(tag);
  std::size_t at = 0;
  while ((at = low.find(name, at)) != std::string::npos) {
    // The name must follow whitespace, so "fontsize=5" does not match size. Non-matches resume the
    // search past the name.
    const bool startsWord = at > 0 && std::isspace(static_cast<unsigned char>(low[at - 1]));
    std::size_t p = at + name.size();
    while (p < low.size() && low[p] == ' ') ++p;
    if (!startsWord || p >= low.size() || low[p] != '=') {
      at = p;
      continue;
    }
    ++p;
    while (p < low.size() && low[p] == ' ') ++p;
    if (p < tag.size() && (tag[p] == '\'' || tag[p] == '"')) {
      const char q = tag[p];
      const std::size_t end = tag.find(q, p + 1);
      // An unterminated quote yields the rest of the tag.
      return tag.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1);
    }
    std::size_t end = p;
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>' && tag[end] != '/') ++end;
    return tag.substr(p, end - p);
  }
  return "";
}

void appendCodePoint(std::string& out, unsigned long cp) {
  // Zero and values beyond the Unicode range add nothing. For example, 0xE9 takes the two-byte
  // branch and becomes 0xC3 0xA9.
  if (cp == 0 || cp > 0x10FFFF) return;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// An entity at `text[at]` ('&'): its text and length, or nothing when it is none known.
bool entity(const std::string& text, std::size_t at, std::string& out, std::size_t& length) {
  const std::size_t semi = text.find(';', at);
  // Only a ';' within ten bytes of the '&' counts, so names run at most nine characters.
  if (semi == std::string::npos || semi - at > 10) return false;
  const std::string name = text.substr(at + 1, semi - at - 1);
  static const std::pair<const char*, const char*> named[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
  for (auto [n, v] : named) {
    if (name == n) {
      out = v;
      length = semi - at + 1;
      return true;
    }
  }
  if (name.size() > 1 && name[0] == '#') {
    // "&#x41;" reads hex digits "41", which is 65; "&#65;" reads the same value in decimal. Any
    // trailing non-digit rejects the entity.
    const bool hex = name[1] == 'x' || name[1] == 'X';
    char* end = nullptr;
    const std::string digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    if (*end != '\0') return false;
    out.clear();
    appendCodePoint(out, cp);
    length = semi - at + 1;
    return true;
  }
  return false;
}

double htmlFontSize(const std::string& size) {
  static const double sizes[] = {10, 13, 16, 18, 24, 32, 48};
  if (size.empty()) return 16;
  int n = std::atoi(size.c_str());
  // A relative size is taken from the default 3. "+1" gives 4, which is 18 points, and "-1" gives
  // 2, which is 13. Results are clamped to 1..7, so "+9" gives 48.
  if (size[0] == '+' || size[0] == '-') n += 3;
  n = std::clamp(n, 1, 7);
  return sizes[n - 1];
}

}  // namespace

AttributedText WebView::textOfHTML(const std::string& html) {
  AttributedText out;
  out.setDefaultFont(Font::system(16));
  out.setDefaultColor(Color::black());
  // A counter rather than a flag, so nested bold tags need as many closes. A stray close is
  // clamped at zero.
  int bold = 0;
  // The base size 16 is never popped, so sizes.back() always exists.
  std::vector<double> sizes{16};
  std::string run;
  bool lineStart = true, pendingSpace = false;
  auto flush = [&] {
    if (run.empty()) return;
    // Each run takes the style in force when it is flushed. That is why tags that change style
    // flush first.
    out.append(run, bold > 0 ? Font::boldSystem(sizes.back()) : Font::system(sizes.back()), Color::black());
    run.clear();
  };
  auto breakLine = [&] {
    run += "\n";
    lineStart = true;
    pendingSpace = false;
  };
  auto put = [&](const std::string& text) {
    // Collapsed whitespace becomes one space, and it is dropped at the start of a line.
    if (pendingSpace && !lineStart) run += ' ';
    pendingSpace = false;
    lineStart = false;
    run += text;
  };
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      const std::size_t end = html.find('>', i);
      // A '<' with no closing '>' ends parsing; the text after it is not shown.
      if (end == std::string::npos) break;
      std::string tag = html.substr(i + 1, end - i - 1);
      i = end + 1;
      if (tag.rfind("!--", 0) == 0) {
        // The search starts at the '>' that closed the tag, so a '>' inside the comment does not
        // end it.
        const std::size_t close = html.find("-->", i - 1);
        i = close == std::string::npos ? html.size() : close + 3;
        continue;
      }
      const bool closing = !tag.empty() && tag[0] == '/';
      std::string name;
      for (std::size_t k = closing ? 1 : 0; k < tag.size() && std::isalnum(static_cast<unsigned char>(tag[k])); ++k)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(tag[k])));
      if (!closing && (name == "script" || name == "style")) {
        const std::size_t close = lower(html).find("</" + name, i);
        // Skips to the matching close tag, matched case-insensitively. If no '>' follows it, npos
        // + 1 wraps to 0, and the next line treats that as the end.
        i = close == std::string::npos ? html.size() : html.find('>', close) + 1;
        if (i == 0) i = html.size();
        continue;
      }
      if (name == "br") {
        breakLine();
      } else if (name == "b" || name == "strong") {
        flush();
        bold = std::max(0, bold + (closing ? -1 : 1));
      } else if (name == "font") {
        flush();
        if (closing) {
          if (sizes.size() > 1) sizes.pop_back();
        } else {
          const std::string size = attribute(tag, "size");
          sizes.push_back(size.empty() ? sizes.back() : htmlFontSize(size));
        }
      } else if (closing && (name == "tr" || name == "p" || name == "div" || name == "li" || name == "table")) {
        // Only closing block tags break the line, and only when the line already has text, so
        // "</p></div>" gives one break.
        if (!lineStart) breakLine();
      } else if (name == "td" || name == "th") {
        // A cell start acts like whitespace, separating cell texts with one space.
        if (!closing) pendingSpace = true;
      }
      continue;
    }
    if (c == '&') {
      std::string text;
      std::size_t length = 0;
      if (entity(html, i, text, length)) {
        put(text);
        i += length;
        continue;
      }
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      pendingSpace = true;
      ++i;
      continue;
    }
    std::size_t j = i + 1;  // a '&' that starts no entity is text
    while (j < html.size() && html[j] != '<' && html[j] != '&' && !std::isspace(static_cast<unsigned char>(html[j]))) ++j;
    put(html.substr(i, j - i));
    i = j;
  }
  flush();
  return out;
}

// The text is inset by kTextInset on every side and moved by the scroll offset. The width is
// clamped at zero for very narrow views.
void WebView::draw(Canvas& canvas) {
  if (content_.empty()) return;
  const AttributedText text = textOfHTML(content_);
  if (text.string().empty()) return;
  const Point offset = scroll_ ? scroll_->contentOffset() : Point{0, 0};
  const Rect b = bounds();
  canvas.save();
  canvas.clipToRect(b);
  canvas.drawAttributedText(text, {b.x() + kTextInset - offset.x, b.y() + kTextInset - offset.y,
                                   std::max(0.0, b.width() - 2 * kTextInset), 100000});
  canvas.restore();
}

std::shared_ptr<WebView> WebView::create(Rect frame) {
  auto w = std::shared_ptr<WebView>(new WebView(frame));
  // The scroll view fills the bounds and resizes with them, and its offset drives the text
  // position in draw.
  w->scroll_ = ScrollView::create(w->bounds());
  w->scroll_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  w->addSubview(w->scroll_);
  w->setBackgroundColor(Color::white());
  return w;
}

void WebView::setLoader(Loader l) { loader() = std::move(l); }

void WebView::loadRequest(const std::string& url) { start(url, WebViewNavigationType::Other, true); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  // The token is bumped without asking the delegate or recording history. An empty baseURL is
  // recorded as "about:blank", but current_ stays empty, so reload then does nothing.
  ++load_;
  requested_.push_back(baseURL.empty() ? "about:blank" : baseURL);
  current_ = baseURL;
  content_ = html;
  loading_ = true;
  // A strong reference keeps the view alive while the delegate runs.
  auto keep = self();
  if (auto d = delegate()) d->webViewDidStartLoad(*this);
  unsigned token = load_;
  std::weak_ptr<View> weak = self();
  // Finish is posted, so webViewDidFinishLoad arrives on a later run-loop turn, and only if no
  // newer load or stop has bumped load_.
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
  // record is false, so reloading does not grow the history.
  if (!current_.empty()) start(current_, WebViewNavigationType::Reload, false);
}

void WebView::stopLoading() {
  // Bumping the token makes every posted result for earlier loads be dropped.
  ++load_;
  loading_ = false;
}

void WebView::goBack() {
  if (history_.size() < 2) return;
  // The current page is dropped, and the previous one is popped too because start pushes it back.
  // For example, history a,b,c becomes a, then a,b after start.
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
  // A refusal returns before anything is recorded or the token changes.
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
        // Only success replaces content_; a failure leaves the earlier page in place.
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
