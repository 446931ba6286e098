/*
 * Tests the text field through a window fixture. Tapping starts editing and shows the keyboard, a
 * delegate caps the text at four UTF-16 units, and secure entry shows bullets. Moving focus to a
 * text view keeps the keyboard up, and return ends editing through the delegate. Removal from the
 * window resigns the field, and fitting shrinks the font no further than the minimum.
 */
#include "platform/ui/text_field.h"

#include <gtest/gtest.h>

#include "platform/core/notification_center.h"
#include "platform/core/utf16.h"
#include "platform/ui/text_view.h"
#include "platform/ui/ui_test_fixture.h"

namespace pf {
namespace {

// With "ab😀" (4 units), appending "c" computes 4 - 0 + 1 = 5, which is refused. The delegate also
// records begin, end and return in order.
struct LimitedField : TextFieldDelegate {
  std::vector<std::string> events;
  bool textField_shouldChangeCharactersInRange_replacementString(TextField& tf, TextRange range,
                                                                const std::string& s) override {
    // At most 4 characters, counted as the phone counts them.
    return pf::utf16Length(tf.text()) - range.length + pf::utf16Length(s) <= 4;
  }
  void textFieldDidBeginEditing(TextField&) override { events.push_back("begin"); }
  void textFieldDidEndEditing(TextField&) override { events.push_back("end"); }
  // Resigning here is what ends editing on return. The field has no EditingDidEndOnExit target, so
  // pressReturn would not resign by itself.
  bool textFieldShouldReturn(TextField& tf) override {
    events.push_back("return");
    tf.resignFirstResponder();
    return true;
  }
};


class TextFieldTest : public testing::UiTest {};

TEST_F(TextFieldTest, EditingShowsTheKeyboardAndAsksTheDelegate) {
  auto w = makeWindow();
  auto field = TextField::create({10, 100, 200, 30});
  auto d = std::make_shared<LimitedField>();
  field->setDelegate(d);
  w->addSubview(field);
  std::vector<std::string> keyboard;
  Rect end;
  for (const char* n : {kKeyboardWillShowNotification, kKeyboardDidShowNotification, kKeyboardWillHideNotification,
                        kKeyboardDidHideNotification}) {
    // Each observer records its notification's name and end frame, and checks that the animation
    // duration is Keyboard::kDuration.
    NotificationCenter::shared().addObserver(n, [&, n](const Notification& note) {
      keyboard.push_back(n);
      end = Keyboard::rectFromValue(note.userInfo[kKeyboardFrameEndUserInfoKey]);
      EXPECT_DOUBLE_EQ(note.userInfo[kKeyboardAnimationDurationUserInfoKey].asReal(), Keyboard::kDuration);
    });
  }
  EXPECT_FALSE(field->insertText("x")) << "not editing yet";
  EXPECT_TRUE(w->tapView(field));
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_EQ(keyboard, (std::vector<std::string>{kKeyboardWillShowNotification}));
  // The keyboard is 216 points tall and flush with y = 568.
  EXPECT_EQ(end, (Rect{0, 568 - 216, 320, 216}));
  run(Keyboard::kDuration);
  EXPECT_EQ(keyboard.back(), kKeyboardDidShowNotification);

  EXPECT_TRUE(field->insertText("ab😀"));
  EXPECT_FALSE(field->insertText("c")) << "5 code units refused";
  // The emoji's two units go at once, leaving "ab".
  EXPECT_TRUE(field->deleteBackward());
  EXPECT_EQ(field->text(), "ab");
  field->setSecureTextEntry(true);
  EXPECT_EQ(field->displayText(), "\u2022\u2022");

  // Moving to a second input keeps the keyboard up.
  auto notes = TextView::create({10, 200, 200, 80});
  w->addSubview(notes);
  keyboard.clear();
  EXPECT_TRUE(notes->becomeFirstResponder());
  // Only WillShow is sent: when the field resigns, the text view is already first responder and
  // shows a keyboard, so no hide is sent.
  EXPECT_EQ(keyboard, (std::vector<std::string>{kKeyboardWillShowNotification}));
  EXPECT_FALSE(field->isEditing());
  // The text view has no delegate here, so return inserts a line break.
  EXPECT_TRUE(notes->pressReturn());
  EXPECT_EQ(notes->text(), "\n");

  EXPECT_TRUE(field->becomeFirstResponder());
  keyboard.clear();
  EXPECT_TRUE(field->pressReturn());
  // Only WillHide is sent at first; DidHide follows once time runs, which is checked after run(1).
  EXPECT_EQ(keyboard, (std::vector<std::string>{kKeyboardWillHideNotification}));
  // The first "end" comes from focus moving to the text view, the second from the delegate's
  // resign inside should-return.
  EXPECT_EQ(d->events, (std::vector<std::string>{"begin", "end", "begin", "return", "end"}));
  run(1);
  EXPECT_EQ(keyboard.back(), kKeyboardDidHideNotification);
  EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(TextFieldTest, RemovingTheEditingFieldResignsIt) {
  auto w = makeWindow();
  auto field = TextField::create({0, 0, 100, 30});
  w->addSubview(field);
  field->becomeFirstResponder();
  field->removeFromSuperview();
  // Removing the editing field clears the window's first responder and hides the keyboard.
  EXPECT_EQ(w->firstResponder(), nullptr);
  EXPECT_FALSE(field->isEditing());
  EXPECT_FALSE(Keyboard::shared().isVisible());
}

// "一二三" fits in 120 points at 15, ten such characters need a smaller size that stays bold, and 60
// 'W's reach the floor of 8.
TEST(TextFieldFit, ALongTextShrinksDownToTheMinimumAndAShortOneKeepsItsFont) {
  auto field = TextField::create({0, 0, 120, 40});
  field->setFont(Font::boldSystem(15));
  field->setText("一二三");
  field->setAdjustsFontSizeToFitWidth(true);
  field->setMinimumFontSize(8);
  EXPECT_EQ(field->displayFont().size, 15) << "room enough: the field's own font";
  field->setText("一二三四五六七八九十");
  const Font fitted = field->displayFont();
  EXPECT_LT(fitted.size, 15);
  EXPECT_GE(fitted.size, 8);
  EXPECT_LE(measureText(field->text(), fitted, {0, 0}, LineBreakMode::Clip, 1).width, 120);
  EXPECT_TRUE(fitted.bold);
  field->setText(std::string(60, 'W'));
  EXPECT_EQ(field->displayFont().size, 8) << "never below the minimum";
  field->setAdjustsFontSizeToFitWidth(false);
  EXPECT_EQ(field->displayFont().size, 15);
}

}  // namespace
}  // namespace pf
