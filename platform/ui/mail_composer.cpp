#include "platform/ui/mail_composer.h"

#include "platform/ui/label.h"

namespace pf {

namespace {
bool& canSend() {
  static bool on = true;
  return on;
}
std::weak_ptr<MailComposer>& shown() {
  static std::weak_ptr<MailComposer> composer;
  return composer;
}
}  // namespace

std::shared_ptr<MailComposer> MailComposer::create() { return std::shared_ptr<MailComposer>(new MailComposer()); }

bool MailComposer::canSendMail() { return canSend(); }
void MailComposer::setCanSendMail(bool on) { canSend() = on; }
std::shared_ptr<MailComposer> MailComposer::current() { return shown().lock(); }

void MailComposer::reset() {
  canSend() = true;
  shown().reset();
}

void MailComposer::viewDidLoad() {
  auto v = view();
  v->setBackgroundColor(Color::white());
  auto subject = Label::create({10, 10, v->bounds().width() - 20, 30});
  subject->setText(subject_);
  subject->setFont(Font::boldSystem(16));
  v->addSubview(subject);
}

void MailComposer::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  if (!finished_) shown() = std::static_pointer_cast<MailComposer>(shared_from_this());
}

void MailComposer::finish(MailComposeResult result, int errorCode) {
  if (finished_) return;
  finished_ = true;
  if (shown().lock().get() == this) shown().reset();
  auto keep = std::static_pointer_cast<MailComposer>(shared_from_this());
  if (auto d = delegate_.lock()) d->mailComposeController_didFinishWithResult_error(*this, result, errorCode);
}

}  // namespace pf
