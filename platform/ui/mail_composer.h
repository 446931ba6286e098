// pf::MailComposer: the system's mail composer, presented modally. The app sets the subject, an
// HTML body and attachments (data, MIME type, file name); a test or the demo ends it with
// finish() as the user would (cancelled, saved, sent, or failed with an error code), and the
// delegate hears the result. Whether this device can send mail is set by the harness.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace pf {

class MailComposer;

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
  void viewDidAppear(bool animated) override;

 protected:
  MailComposer() = default;

 private:
  std::weak_ptr<MailComposerDelegate> delegate_;
  std::string subject_, body_;
  bool html_ = false;
  std::vector<MailAttachment> attachments_;
  bool finished_ = false;
};

}  // namespace pf
