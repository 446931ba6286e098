#include "platform/ui/mail_composer.h"

#include <gtest/gtest.h>

#include "platform/ui/ui_test_fixture.h"

namespace {

struct Listener : pf::MailComposerDelegate {
  void mailComposeController_didFinishWithResult_error(pf::MailComposer& c, pf::MailComposeResult r, int code) override {
    results.push_back({r, code});
    c.dismissViewControllerAnimated(false);
  }
  std::vector<std::pair<pf::MailComposeResult, int>> results;
};

class MailComposerTest : public pf::testing::UiTest {};

TEST_F(MailComposerTest, ShownModallyKeepsWhatTheAppSetAndReportsTheUsersEndOnce) {
  makeWindow();
  auto root = pf::ViewController::create();
  window->setRootViewController(root);
  EXPECT_TRUE(pf::MailComposer::canSendMail());
  auto listener = std::make_shared<Listener>();
  auto composer = pf::MailComposer::create();
  composer->setMailComposeDelegate(listener);
  composer->setSubject("hello");
  composer->setMessageBody_isHTML("<p>x</p>", true);
  composer->addAttachmentData_mimeType_fileName("JPEGDATA", "image/jpeg", "image.jpg");
  root->presentViewController(composer, false);
  ASSERT_EQ(pf::MailComposer::current(), composer);
  EXPECT_EQ(composer->attachments().at(0).fileName, "image.jpg");
  EXPECT_TRUE(composer->isHTML());

  composer->finish(pf::MailComposeResult::Failed, 3);
  composer->finish(pf::MailComposeResult::Sent);
  ASSERT_EQ(listener->results.size(), 1u);
  EXPECT_EQ(listener->results[0].first, pf::MailComposeResult::Failed);
  EXPECT_EQ(listener->results[0].second, 3);
  EXPECT_FALSE(pf::MailComposer::current());
  EXPECT_FALSE(root->presentedViewController());

  pf::MailComposer::setCanSendMail(false);
  EXPECT_FALSE(pf::MailComposer::canSendMail());
}

}  // namespace
