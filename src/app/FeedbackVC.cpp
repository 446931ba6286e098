/*
 * Runs the feedback screen. viewDidLoad lays out the opinion text view and the contact field,
 * filling each from the user defaults, and makes this screen the delegate of both. The delegate
 * callbacks keep each field within its UTF-16 limit and save its text when editing ends. The send
 * button, or return in either field, refuses an empty opinion, shows a dimming spinner and calls
 * feedBack. feedBack posts a FeedbackEntity request whose answer replaces the spinner with a
 * success or failure heads-up.
 */
#include "app/FeedbackVC.h"

#include "app/FeedbackEntity.h"
#include "app/UIPlaceHolderTextView.h"
#include "common/Hex.h"
#include "platform/core/user_defaults.h"
#include "platform/core/utf16.h"
#include "platform/core/value.h"
#include "platform/net/request.h"
#include "platform/net/url_loader.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"

namespace {

constexpr char kContactPlaceholder[] = "电子邮箱或QQ号（选填）";
constexpr double kHudSeconds = 2.0;

// Synchronizes right after setting the value, rather than leaving the write to a later point.
void store(const char* key, const std::string& text) {
  auto& d = pf::UserDefaults::standard();
  d.set(key, text);
  (void)d.synchronize();
}

}  // namespace

std::shared_ptr<FeedbackVC> FeedbackVC::create() { return std::shared_ptr<FeedbackVC>(new FeedbackVC()); }

// Counts in UTF-16 code units, then converts the limit to a byte offset. For example, "你好吗" with a
// limit of 2 becomes "你好": the cut falls at byte 6, since each of these characters is one code
// unit and three UTF-8 bytes.
std::string FeedbackVC::cut(const std::string& text, std::size_t limit) {
  if (pf::utf16Length(text) <= limit) return text;
  return text.substr(0, pf::utf16ToByteOffset(text, limit));
}

void FeedbackVC::viewDidLoad() {
  NaviParentViewController::viewDidLoad();
  // Only a left (back) button is set; the right title is empty.
  setNaviBarWithRigthtBtnTitle_LeftBtnTitle(std::string(), std::string(kBackTitle));
  setTitle("意见反馈");
  pf::ViewController::setTitle("意见反馈");
  auto v = view();
  const double width = v->bounds().width();
  // This screen acts as the delegate of both inputs, so their callbacks below run on this object.
  auto self = std::static_pointer_cast<FeedbackVC>(shared_from_this());
  auto& d = pf::UserDefaults::standard();

  contentTextView_ = UIPlaceHolderTextView::create({10, 12, width - 20, 150});
  contentTextView_->setTextColor(Hex::colorWithHex(0xff666666));
  contentTextView_->setBackgroundColor(pf::Color::white());
  contentTextView_->layer().cornerRadius = 8;
  contentTextView_->setFont(pf::Font::system(14));
  contentTextView_->setReturnKeyType(pf::ReturnKeyType::Send);
  contentTextView_->setPlaceholder("请输入您的意见让我们不断改进");
  // An opinion left unsent earlier is put back.
  if (d.has(kFeedbackText)) contentTextView_->setText(d.stringForKey(kFeedbackText));
  contentTextView_->setDelegate(std::static_pointer_cast<pf::TextViewDelegate>(self));
  v->addSubview(contentTextView_);

  contactTextField_ = spaceTextField::create({10, 174, width - 20, 36});
  contactTextField_->setTextColor(Hex::colorWithHex(0xff666666));
  contactTextField_->setBackgroundColor(pf::Color::white());
  contactTextField_->layer().cornerRadius = 8;
  contactTextField_->setFont(pf::Font::boldSystem(15));
  contactTextField_->setBorderStyle(pf::TextBorderStyle::RoundedRect);
  contactTextField_->setReturnKeyType(pf::ReturnKeyType::Send);
  contactTextField_->setPlaceholder(kContactPlaceholder);
  if (d.has(kUserEmailInfo)) contactTextField_->setText(d.stringForKey(kUserEmailInfo));
  contactTextField_->setDelegate(std::static_pointer_cast<pf::TextFieldDelegate>(self));
  v->addSubview(contactTextField_);
}

void FeedbackVC::viewWillAppear(bool animated) {
  NaviParentViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  contentTextView_->becomeFirstResponder();
}

void FeedbackVC::viewDidAppear(bool animated) {
  NaviParentViewController::viewDidAppear(animated);
  // A view outside the window cannot take the keyboard before it is shown.
  if (!contentTextView_->isEditing()) contentTextView_->becomeFirstResponder();
}

void FeedbackVC::viewWillDisappear(bool animated) {
  NaviParentViewController::viewWillDisappear(animated);
  // Hides the bar again on leaving, undoing viewWillAppear.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void FeedbackVC::leftBarButtonAction() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void FeedbackVC::rightBarButtonAction() {
  // Both inputs stop editing before the text is read for the send.
  contentTextView_->resignFirstResponder();
  contactTextField_->resignFirstResponder();
  auto window = pf::Application::shared().keyWindow();
  // Only the opinion is required; the contact may be empty. Text made only of whitespace counts as
  // not empty.
  if (contentTextView_->text().empty()) {
    if (window) pf::Hud::flash(window, kEmptyMessage, kHudSeconds, pf::HudStyle::Text);
    return;
  }
  if (window) {
    // The spinner stays until the answer handler hides every heads-up in the window.
    auto hud = pf::Hud::showInView(window, pf::HudStyle::Spinner, kSendingMessage);
    hud->setDimsBackground(true);
  }
  feedBack();
}

void FeedbackVC::feedBack() {
  // The entity is local; the request it returns carries everything the send needs.
  FeedbackEntity entity;
  auto request = entity.generateRequestWithContent_Contact(contentTextView_->text(), contactTextField_->text());
  std::weak_ptr<FeedbackVC> weak = std::static_pointer_cast<FeedbackVC>(shared_from_this());
  // The loader keeps itself until answered: leaving the screen does not stop the send.
  auto loader = pf::net::UrlLoader::create(
      request,
      [weak](pf::net::Request& answered) {
        auto window = pf::Application::shared().keyWindow();
        if (window) pf::Hud::hideAllInView(window, false);
        // A transport failure or any status other than 200 shows the network message and keeps the
        // saved opinion for a retry.
        if (answered.failed() || answered.status() != 200) {
          if (window) pf::Hud::flash(window, kFailedMessage, kHudSeconds, pf::HudStyle::Error);
          return;
        }
        auto& d = pf::UserDefaults::standard();
        // Only a successful send forgets the opinion; the contact stays stored for the next
        // feedback.
        d.remove(kFeedbackText);
        (void)d.synchronize();
        if (window) pf::Hud::flash(window, kSentMessage, kHudSeconds, pf::HudStyle::Success);
        // Only a screen still shown goes back; one the user left is gone or elsewhere.
        if (auto screen = weak.lock())
          if (auto nav = screen->navigationController(); nav && nav->topViewController() == screen)
            nav->popViewControllerAnimated(true);
      },
      pf::net::UrlLoader::CachePolicy::ReloadIgnoringLocalCacheData);
  loader->start();
}

// ---- The opinion: 200 characters at most; return sends.

bool FeedbackVC::textView_shouldChangeTextInRange_replacementText(pf::TextView& tv, pf::TextRange,
                                                                  const std::string& text) {
  // Return sends the feedback and is never inserted into the text.
  if (text == "\n") {
    rightBarButtonAction();
    return false;
  }
  // Below the limit every change is allowed, pastes included. For example, a 10-character paste at
  // 195 is accepted here and trimmed back to 200 by textViewDidChange.
  if (pf::utf16Length(tv.text()) < kOpinionLimit) return true;
  // At or over the limit, any insertion is refused.
  if (!text.empty()) return false;
  // At the limit a deletion takes the last character, wherever the cursor is.
  const std::string current = tv.text();
  // The replacement range is ignored, and the text is set directly without the one-character
  // deletion.
  contentTextView_->setText(pf::replaceRange(current, pf::lastCharacterRange(current), ""));
  return false;
}

void FeedbackVC::textViewDidChange(pf::TextView& tv) {
  // Trims what a paste pushed over the limit.
  if (pf::utf16Length(tv.text()) > kOpinionLimit) contentTextView_->setText(cut(tv.text(), kOpinionLimit));
}

// Saves the opinion whenever editing ends, sent or not.
void FeedbackVC::textViewDidEndEditing(pf::TextView& tv) { store(kFeedbackText, tv.text()); }

// ---- The contact: 50 characters at most.

void FeedbackVC::cutContact() {
  // This runs before a change lands (see the should-change callback), so it trims the text as it
  // was. For example, 49 characters plus a 5-character paste show 54 until the next keystroke or
  // the end of editing cuts them to 50.
  const std::string& text = contactTextField_->text();
  if (pf::utf16Length(text) > kContactLimit) contactTextField_->setText(cut(text, kContactLimit));
}

void FeedbackVC::textFieldDidBeginEditing(pf::TextField&) { cutContact(); }

void FeedbackVC::textFieldDidEndEditing(pf::TextField& tf) {
  cutContact();
  store(kUserEmailInfo, tf.text());
  // An emptied field gets its hint back.
  if (tf.text().empty()) tf.setPlaceholder(kContactPlaceholder);
}

bool FeedbackVC::textField_shouldChangeCharactersInRange_replacementString(pf::TextField&, pf::TextRange,
                                                                           const std::string&) {
  cutContact();
  return true;
}

// Return in the contact field also sends.
bool FeedbackVC::textFieldShouldReturn(pf::TextField&) {
  rightBarButtonAction();
  return true;
}
