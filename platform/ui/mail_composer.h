// pf::MailComposer: the system's mail composer, presented modally. The app sets the recipients,
// the subject, a plain or HTML body and attachments (data, MIME type, file name); the composer
// shows them as the phone's does (the address rows, the subject, the body as text, each picture
// drawn). A test or the demo ends it with finish() as the user would (cancelled, saved, sent, or
// failed with an error code), or the user taps its send or cancel button (cancel asks whether to
// delete or save the draft); the delegate hears the result. Whether this device can send mail is
// set by the harness.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace pf {

class Button;
class Label;
class MailComposer;
class ScrollView;

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposerDelegate {
 public:
  virtual ~MailComposerDelegate() = default;
  // `errorCode` is meaningful for Failed only (0: the draft could not be saved).
  virtual void mailComposeController_didFinishWithResult_error(MailComposer& composer, MailComposeResult result,
                                                               int errorCode) = 0;
};

struct MailAttachment {
  std::string data;
  std::string mimeType;
  std::string fileName;
};

class MailComposer : public ViewController {
 public:
  static std::shared_ptr<MailComposer> create();

  // Whether a mail account is set up (true by default).
  static bool canSendMail();
  static void setCanSendMail(bool on);
  // The composer shown most recently (null once it has finished), for tests and the demo.
  static std::shared_ptr<MailComposer> current();
  // For tests: can send, nothing shown.
  static void reset();

  void setMailComposeDelegate(std::weak_ptr<MailComposerDelegate> d) { delegate_ = std::move(d); }
  void setToRecipients(std::vector<std::string> to) { to_ = std::move(to); }
  const std::vector<std::string>& toRecipients() const { return to_; }
  void setCcRecipients(std::vector<std::string> cc) { cc_ = std::move(cc); }
  void setSubject(std::string s) { subject_ = std::move(s); }
  const std::string& subject() const { return subject_; }
  void setMessageBody_isHTML(std::string body, bool html) {
    body_ = std::move(body);
    html_ = html;
  }
  const std::string& body() const { return body_; }
  bool isHTML() const { return html_; }
  void addAttachmentData_mimeType_fileName(std::string data, std::string mimeType, std::string fileName) {
    attachments_.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
  }
  const std::vector<MailAttachment>& attachments() const { return attachments_; }

  // The user's end of the composer: the delegate hears it (once).
  void finish(MailComposeResult result, int errorCode = 0);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // What it shows, once its view is loaded.
  std::shared_ptr<Label> toLabel() const { return toLabel_; }
  std::shared_ptr<Label> ccLabel() const { return ccLabel_; }
  std::shared_ptr<Label> subjectLabel() const { return subjectLabel_; }
  std::shared_ptr<Label> bodyLabel() const { return bodyLabel_; }
  // One view an attachment: an image view for a picture, else a label with its file name.
  const std::vector<std::shared_ptr<View>>& attachmentViews() const { return attachmentViews_; }
  std::shared_ptr<Button> sendButton() const { return sendButton_; }
  std::shared_ptr<Button> cancelButton() const { return cancelButton_; }
  std::shared_ptr<ScrollView> scrollView() const { return scroll_; }

  // The text an HTML body reads as: line breaks for <br> and paragraph ends, no tags, entities
  // decoded.
  static std::string plainTextOfHTML(const std::string& html);

 protected:
  MailComposer() = default;

 private:
  void fill();
  void askAboutDraft();
  std::weak_ptr<MailComposerDelegate> delegate_;
  std::vector<std::string> to_, cc_;
  std::string subject_, body_;
  bool html_ = false;
  std::vector<MailAttachment> attachments_;
  bool finished_ = false;
  std::shared_ptr<Label> titleLabel_, toLabel_, ccLabel_, subjectLabel_, bodyLabel_;
  std::shared_ptr<Button> sendButton_, cancelButton_;
  std::shared_ptr<ScrollView> scroll_;
  std::vector<std::shared_ptr<View>> attachmentViews_;
  std::shared_ptr<void> draftSheetDelegate_;
};

}  // namespace pf
