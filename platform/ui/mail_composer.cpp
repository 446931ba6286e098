/*
 * A mail-composing screen. Two file statics hold the can-send flag and a weak pointer to the
 * composer on screen. viewDidLoad builds the bar and the address rows, viewWillAppear fills them
 * from what the app set, and viewDidAppear records the composer as shown. Cancel opens the draft
 * sheet; send and the sheet both call finish, which acts once, clears shown() and tells the
 * delegate.
 */
#include "platform/ui/mail_composer.h"

#include <algorithm>

#include "platform/gfx/image.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

namespace pf {

namespace {
// The flag starts true and reset() sets it back to true.
bool& canSend() {
  static bool on = true;
  return on;
}
// Held weakly, so recording a composer as shown never keeps it alive.
std::weak_ptr<MailComposer>& shown() {
  static std::weak_ptr<MailComposer> composer;
  return composer;
}

constexpr double kBarHeight = 44, kRowHeight = 44, kMargin = 15;
const Color kBar(0xFFF7F7F7u), kHairline(0xFFC8C7CCu), kFieldName(0xFF8E8E93u), kTint(0xFF007AFFu);

// Joins items with ", ": {"a", "b"} gives "a, b", and none gives "".
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// Lowercases ASCII letters only; every other byte, including UTF-8, passes through unchanged.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The draft question of the cancel button: delete (cancelled) or save (saved).
struct DraftSheet : ActionSheetDelegate {
  std::weak_ptr<MailComposer> composer;
  // The destructive button gives Cancelled, the cancel button gives nothing and leaves the
  // composer open, and any other button gives Saved.
  void actionSheet_clickedButtonAtIndex(ActionSheet& sheet, int index) override {
    auto c = composer.lock();
    if (!c) return;
    if (index == sheet.destructiveButtonIndex()) c->finish(MailComposeResult::Cancelled);
    else if (index != sheet.cancelButtonIndex()) c->finish(MailComposeResult::Saved);
  }
};
}  // namespace

std::shared_ptr<MailComposer> MailComposer::create() { return std::shared_ptr<MailComposer>(new MailComposer()); }

bool MailComposer::canSendMail() { return canSend(); }
void MailComposer::setCanSendMail(bool on) { canSend() = on; }
std::shared_ptr<MailComposer> MailComposer::current() { return shown().lock(); }

void MailComposer::reset() {
  canSend() = true;
  shown().reset();
}

// Strips tags and turns br and closing p, div and li into line breaks. It decodes six entities and
// trims trailing spaces and line breaks. Example: "<p>A&amp;B</p>\n<p>C<br></p>" gives "A&B\nC".
std::string MailComposer::plainTextOfHTML(const std::string& html) {
  std::string out;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      std::size_t end = html.find('>', i);
      // Everything from a '<' with no closing '>' onward is left out.
      if (end == std::string::npos) break;
      std::string tag = lower(html.substr(i + 1, end - i - 1));
      const bool closing = !tag.empty() && tag[0] == '/';
      std::string name = tag.substr(closing ? 1 : 0);
      // The tag name ends at a space, slash, tab or newline: "br/" gives "br" and "p class=x"
      // gives "p".
      name = name.substr(0, name.find_first_of(" /\t\n"));
      if (name == "br" || (closing && (name == "p" || name == "div" || name == "li"))) out += '\n';
      i = end + 1;
    } else if (html[i] == '&') {
      static const std::pair<const char*, const char*> kEntities[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
      bool matched = false;
      for (const auto& [entity, text] : kEntities)
        if (html.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
          out += text;
          i += std::char_traits<char>::length(entity);
          matched = true;
          break;
        }
      // An '&' that starts none of the listed entities is copied as is.
      if (!matched) out += html[i++];
    } else if (html[i] == '\n' || html[i] == '\r') {
      // Source line breaks are spaces in HTML.
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
      ++i;
    } else {
      out += html[i++];
    }
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

void MailComposer::viewDidLoad() {
  ViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(Color::white());
  // Layout uses the width at load time; the autoresizing masks keep the bar and scroll view
  // following later width changes.
  const double w = v->bounds().width();

  auto bar = View::create({0, 0, w, kBarHeight});
  bar->setBackgroundColor(kBar);
  bar->setAutoresizingMask(Autoresizing::FlexibleWidth);
  auto line = View::create({0, kBarHeight - 0.5, w, 0.5});
  line->setBackgroundColor(kHairline);
  line->setAutoresizingMask(Autoresizing::FlexibleWidth);
  bar->addSubview(line);
  titleLabel_ = Label::create({70, 0, w - 140, kBarHeight});
  titleLabel_->setFont(Font::boldSystem(17));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  bar->addSubview(titleLabel_);
  // Only weak references go into the buttons' actions, so the buttons never keep the composer
  // alive.
  std::weak_ptr<MailComposer> weak = std::static_pointer_cast<MailComposer>(shared_from_this());
  cancelButton_ = Button::create(ButtonType::Custom, {4, 0, 64, kBarHeight});
  cancelButton_->setTitle("取消", ControlState::Normal);
  cancelButton_->setTitleColor(kTint, ControlState::Normal);
  cancelButton_->setFont(Font::system(17));
  cancelButton_->addTarget(weak, [weak] {
    if (auto c = weak.lock()) c->askAboutDraft();
  }, ControlEvent::TouchUpInside);
  bar->addSubview(cancelButton_);
  sendButton_ = Button::create(ButtonType::Custom, {w - 68, 0, 64, kBarHeight});
  sendButton_->setTitle("发送", ControlState::Normal);
  sendButton_->setTitleColor(kTint, ControlState::Normal);
  sendButton_->setFont(Font::boldSystem(17));
  sendButton_->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
  sendButton_->addTarget(weak, [weak] {
    if (auto c = weak.lock()) c->finish(MailComposeResult::Sent);
  }, ControlEvent::TouchUpInside);
  bar->addSubview(sendButton_);

  scroll_ = ScrollView::create({0, kBarHeight, w, v->bounds().height() - kBarHeight});
  scroll_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  v->addSubview(scroll_);
  // The bar is added after the scroll view, so it stays on top of it.
  v->addSubview(bar);
  // The address rows and the subject, each a field name, its text and a hairline under it.
  auto row = [&](int index, const char* name) {
    const double y = index * kRowHeight;
    auto label = Label::create({kMargin, y, w - 2 * kMargin, kRowHeight});
    label->setFont(Font::system(15));
    label->setTextColor(kFieldName);
    label->setText(name);
    scroll_->addSubview(label);
    // The name label shrinks to its text plus 4 points, and the value label fills the rest of the
    // row.
    const double nameWidth = label->sizeThatFits({w, kRowHeight}).width + 4;
    label->setFrame({kMargin, y, nameWidth, kRowHeight});
    auto value = Label::create({kMargin + nameWidth, y, w - 2 * kMargin - nameWidth, kRowHeight});
    value->setFont(Font::system(15));
    scroll_->addSubview(value);
    auto hairline = View::create({kMargin, y + kRowHeight - 0.5, w - kMargin, 0.5});
    hairline->setBackgroundColor(kHairline);
    scroll_->addSubview(hairline);
    return value;
  };
  toLabel_ = row(0, "收件人：");
  ccLabel_ = row(1, "抄送/密送：");
  subjectLabel_ = row(2, "主题：");
  // The body starts zero high; fill() sizes it to its text.
  bodyLabel_ = Label::create({kMargin, 3 * kRowHeight + 12, w - 2 * kMargin, 0});
  bodyLabel_->setFont(Font::system(15));
  bodyLabel_->setNumberOfLines(0);
  scroll_->addSubview(bodyLabel_);
}

void MailComposer::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  fill();
}

// What the app set, shown: the rows, the body as text and under it each attachment.
void MailComposer::fill() {
  // Before the view loads, scroll_ is null and fill does nothing; viewWillAppear fills it later.
  if (!scroll_) return;
  const double w = view()->bounds().width(), inner = w - 2 * kMargin;
  titleLabel_->setText(subject_.empty() ? "新邮件" : subject_);
  toLabel_->setText(joined(to_));
  ccLabel_->setText(joined(cc_));
  subjectLabel_->setText(subject_);
  bodyLabel_->setText(html_ ? plainTextOfHTML(body_) : body_);
  // The text's height at the inner width, so the body label grows to show every line.
  const Size text = bodyLabel_->sizeThatFits({inner, 0});
  bodyLabel_->setFrame({kMargin, bodyLabel_->frame().y(), inner, text.height});
  // The old attachment views are removed first, so filling again never stacks duplicates.
  for (auto& old : attachmentViews_) old->removeFromSuperview();
  attachmentViews_.clear();
  double y = bodyLabel_->frame().maxY() + 16;
  for (const auto& a : attachments_) {
    std::shared_ptr<View> shownAs;
    // The "image/" prefix is matched case-insensitively. A failed decode or a zero-width picture
    // falls back to a file-name label.
    if (lower(a.mimeType).rfind("image/", 0) == 0)
      if (auto picture = Image::decode(a.data); picture && picture->size().width > 0) {
        // The picture at its own size, narrowed to the page's width.
        const Size size = picture->size();
        // Example: with inner 290, a 580 x 400 picture becomes 290 x 200 at x 15; a narrower
        // picture keeps its size and is centred.
        const double width = std::min(inner, size.width);
        auto image = ImageView::create(Rect(kMargin + (inner - width) / 2, y, width, width * size.height / size.width));
        image->setImage(picture);
        shownAs = image;
      }
    if (!shownAs) {
      auto label = Label::create({kMargin, y, inner, 30});
      label->setFont(Font::system(15));
      label->setTextColor(kFieldName);
      label->setText(a.fileName);
      shownAs = label;
    }
    scroll_->addSubview(shownAs);
    attachmentViews_.push_back(shownAs);
    y = shownAs->frame().maxY() + 12;
  }
  // The content ends 12 points below the last attachment, or 16 below the body if there are none.
  scroll_->setContentSize({w, y});
}

void MailComposer::askAboutDraft() {
  // Once finished, the cancel button no longer opens the sheet.
  if (finished_) return;
  auto delegate = std::make_shared<DraftSheet>();
  delegate->composer = std::static_pointer_cast<MailComposer>(shared_from_this());
  // Stored on the composer, so the delegate outlives this call.
  draftSheetDelegate_ = delegate;
  ActionSheet::create("", delegate, "取消", "删除草稿", {"存储草稿"})->showInView(view());
}

void MailComposer::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // A finished composer is never recorded as shown again.
  if (!finished_) shown() = std::static_pointer_cast<MailComposer>(shared_from_this());
}

void MailComposer::finish(MailComposeResult result, int errorCode) {
  if (finished_) return;
  finished_ = true;
  // Clears shown() only if it points at this composer, not at a newer one.
  if (shown().lock().get() == this) shown().reset();
  // Holds a strong reference while the delegate runs, so the composer stays alive even if the
  // delegate drops its own reference.
  auto keep = std::static_pointer_cast<MailComposer>(shared_from_this());
  if (auto d = delegate_.lock()) d->mailComposeController_didFinishWithResult_error(*this, result, errorCode);
}

}  // namespace pf
