/*
 * Tests the mail composer through a real window. One test checks that it keeps what the app set,
 * that it is registered as the current composer while shown, and that only the first finish
 * reaches the delegate. One checks the HTML-to-text conversion against a table of inputs. One
 * walks each choice of the draft sheet that the cancel button raises.
 */
#include "platform/ui/mail_composer.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/ui/action_sheet.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

#include "platform/ui/ui_test_fixture.h"

namespace {

// Records every result it hears and dismisses the composer from inside the callback, as an app's
// delegate would.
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

  // The second finish comes after the first and must be ignored, so the results stay at one entry,
  // Failed with code 3.
  composer->finish(pf::MailComposeResult::Failed, 3);
  composer->finish(pf::MailComposeResult::Sent);
  ASSERT_EQ(listener->results.size(), 1u);
  EXPECT_EQ(listener->results[0].first, pf::MailComposeResult::Failed);
  EXPECT_EQ(listener->results[0].second, 3);
  EXPECT_FALSE(pf::MailComposer::current());
  EXPECT_FALSE(root->presentedViewController());

  // The flag is process-wide and static; canSendMail reads back whatever was last set.
  pf::MailComposer::setCanSendMail(false);
  EXPECT_FALSE(pf::MailComposer::canSendMail());
}

}  // namespace

namespace {

// Cases to trace: a paragraph end becomes a line break ("<p>one</p><p>two</p>" gives "one\ntwo");
// trailing breaks and spaces are dropped; a source newline reads as a space; &nbsp; becomes a
// space while an unknown entity stays as written; an unclosed tag at the end is cut off.
TEST(MailComposerText, AnHTMLBodyReadsAsItsText) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"<html><body><p>a<br>b <a href=\"http://x/?a=1&amp;b=2\">link</a><br></p></body></html>", "a\nb link"},
      {"<p>one</p><p>two</p>", "one\ntwo"},
      {"x<BR/>y<br />z", "x\ny\nz"},
      {"&lt;tag&gt; &quot;q&quot; &amp; &#39;s&#39;&nbsp;&unknown;", "<tag> \"q\" & 's' &unknown;"},
      {"line\nbreak in source", "line break in source"},
      {"cut <b", "cut"},
  };
  // Streaming the input into the failure message shows which row failed.
  for (const auto& c : cases) EXPECT_EQ(pf::MailComposer::plainTextOfHTML(c.html), c.text) << c.html;
}

// The cancel button asks about the draft as the phone does: delete is a cancel, save a save, and
// the sheet's own cancel keeps the composer open.
TEST_F(MailComposerTest, CancelAsksWhetherToDeleteOrSaveTheDraft) {
  makeWindow();
  auto root = pf::ViewController::create();
  window->setRootViewController(root);
  struct Row {
    const char* button;
    std::optional<pf::MailComposeResult> result;
  } rows[] = {{"取消", std::nullopt}, {"删除草稿", pf::MailComposeResult::Cancelled}, {"存储草稿", pf::MailComposeResult::Saved}};
  for (const auto& r : rows) {
    auto listener = std::make_shared<Listener>();
    auto composer = pf::MailComposer::create();
    composer->setMailComposeDelegate(listener);
    composer->setToRecipients({"a@example.com", "b@example.com"});
    composer->setMessageBody_isHTML("plain <b>text</b>", false);
    root->presentViewController(composer, false);
    EXPECT_EQ(composer->toLabel()->text(), "a@example.com, b@example.com");
    EXPECT_EQ(composer->bodyLabel()->text(), "plain <b>text</b>") << "a plain body is shown as it is";
    ASSERT_TRUE(window->tapView(composer->cancelButton()));
    auto sheets = pf::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    // The button is found by its title, so index stays -1 when the sheet lacks that row.
    int index = -1;
    for (int i = 0; i < sheets[0]->numberOfButtons(); ++i)
      if (sheets[0]->buttonTitleAtIndex(i) == r.button) index = i;
    ASSERT_GE(index, 0) << r.button;
    sheets[0]->tapButtonAtIndex(index);
    // Lets the fixture's clock advance so the tap's effects have run before the checks.
    run(1);
    if (r.result) {
      ASSERT_EQ(listener->results.size(), 1u) << r.button;
      EXPECT_EQ(listener->results[0].first, *r.result);
    } else {
      EXPECT_TRUE(listener->results.empty());
      EXPECT_EQ(pf::MailComposer::current(), composer);
      // Closes the composer that was left open, so the next row starts with nothing presented.
      composer->finish(pf::MailComposeResult::Cancelled);
    }
    EXPECT_FALSE(root->presentedViewController());
  }
}

}  // namespace
