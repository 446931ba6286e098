// The chat input bar in an owner's view: its layouts, its moves and the notifications they post,
// the return key, emoji insertion and the "+" menu.
#include "liveroom/KLInputToolBar.h"

#include <gtest/gtest.h>

#include "messages/KLCommentBarView.h"
#include "platform/core/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/text_view.h"
#include "platform/ui/ui_test_fixture.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

// Test delegate that records each submit and camera sender in order and counts gift taps, so a
// test can check both how many actions fired and which view sent each one.
class Owner : public KLInputToolBarDelegate {
 public:
  void toolBar_btnSubmitAction(KLInputToolBar&, pf::View* sender) override { submits.push_back(sender); }
  void toolBar_btnCameraAction(KLInputToolBar&, pf::View* sender) override { cameras.push_back(sender); }
  void toolBar_btnGiftAction(KLInputToolBar&, pf::View*) override { ++gifts; }
  std::vector<pf::View*> submits, cameras;
  int gifts = 0;
};

// Fixture that gives every test a window whose root is a plain screen, and records in `posted`, in
// order, the names of the four bar and emoji notifications as they are posted.
class InputToolBarTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    makeWindow();
    screen = pf::ViewController::create();
    window->setRootViewController(screen);
    // Runs one layout pass so the screen's view has its bounds before make() reads its height.
    run(0);
    auto& center = pf::NotificationCenter::shared();
    // Each name is captured by its own closure, so `posted` says which notification fired;
    // `listener` is the observer token that TearDown removes.
    for (const char* name : {kInputToolBarWillShowNotification, kInputToolBarWillHideNotification,
                             kEmojiViewWillShowNotification, kEmojiViewWillHideNotification})
      center.addObserver(name, listener, [this, name](const pf::Notification&) { posted.push_back(name); });
  }
  // Removes every observer registered under this fixture's token, so a later post cannot append to
  // a destroyed fixture's `posted`.
  void TearDown() override { pf::NotificationCenter::shared().removeObserver(std::weak_ptr<void>(listener)); }

  // Places a 320 x 44 bar on the bottom edge of the screen's view (for a 568-high view, at y 524),
  // makes `owner` its delegate, and runs one pass so its layout settles.
  std::shared_ptr<KLInputToolBar> make(int type) {
    const double h = screen->view()->bounds().height();
    auto bar = KLInputToolBar::initWithFrame_superView_inputType({0, h - 44, 320, 44}, screen->view(), type);
    bar->setDelegate(owner);
    bar->setSubmitTitle("发送");
    run(0);
    return bar;
  }
  double height() const { return screen->view()->bounds().height(); }

  std::shared_ptr<pf::ViewController> screen;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
  std::shared_ptr<int> listener = std::make_shared<int>(0);
  std::vector<std::string> posted;
};

// Each row gives a layout type, which buttons it shows, and where the text view sits; 7 is not a
// named type and shows only the plus. In every row the text ends at 267 (85 + 182, or 45 + 222),
// so the video-anchor layout starts the text 40 points further left with the same right edge.
TEST_F(InputToolBarTest, EachLayoutShowsItsButtons) {
  struct Case {
    int type;
    bool speak, emoji, more, camera, gift;
    double textX, textWidth;
  } cases[] = {
      {KLInputToolBarTypeMessage, false, true, false, true, false, 85, 182},
      {KLInputToolBarTypeText, false, true, false, false, false, 85, 182},
      {KLInputToolBarTypeChatAnchor, true, false, true, false, false, 85, 182},
      {KLInputToolBarTypeAudience, false, true, false, false, true, 85, 182},
      {KLInputToolBarTypeVideoAnchor, false, true, false, false, false, 45, 222},
      {7, false, false, true, false, false, 85, 182},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto bar = make(c.type);
    EXPECT_EQ(!bar->btnSpeak()->isHidden(), c.speak);
    EXPECT_EQ(!bar->btnEmoji()->isHidden(), c.emoji);
    EXPECT_EQ(!bar->ivMore()->isHidden(), c.more);
    EXPECT_EQ(!bar->btnCamera()->isHidden(), c.camera);
    EXPECT_EQ(!bar->btnGift()->isHidden(), c.gift);
    // Every layout starts with the keyboard and hold-to-speak keys hidden and the submit key
    // disabled, because the text is still empty.
    EXPECT_TRUE(bar->btnKeyboard()->isHidden());
    EXPECT_TRUE(bar->btnSpeakHold()->isHidden());
    EXPECT_FALSE(bar->textView()->isHidden());
    EXPECT_FALSE(bar->btnSubmit()->isEnabled());
    EXPECT_EQ(bar->textView()->frame().x(), c.textX);
    EXPECT_EQ(bar->textView()->frame().width(), c.textWidth);
    // Takes the bar out before the next case, so each case measures a single bar in the screen.
    bar->removeInputToolBar();
  }
}

// Tapping the text raises the bar by the keyboard's height; switching to emoji then holds it 216
// points up, and going back to normal lowers it with its hide notices.
TEST_F(InputToolBarTest, TheEmojiKeyboardRaisesTheBarAndNormalLowersItWithTheirNotifications) {
  auto bar = make(KLInputToolBarTypeAudience);
  ASSERT_TRUE(window->tapView(bar->textView()));
  run(1);
  const double k = pf::Keyboard::shared().frame().height();
  EXPECT_EQ(bar->frame().y(), height() - k - 44);
  EXPECT_TRUE(bar->isInputBarRose());
  posted.clear();
  ASSERT_TRUE(window->tapView(bar->btnEmoji()));
  run(1);
  // The emoji notice comes before the bar's own show notice.
  EXPECT_EQ(posted, (std::vector<std::string>{kEmojiViewWillShowNotification, kInputToolBarWillShowNotification}));
  EXPECT_EQ(bar->frame().y(), height() - 44 - 216) << "the keyboard's hide does not lower it";
  EXPECT_TRUE(bar->emojiView()->isShowedEmoji());
  EXPECT_EQ(bar->emojiView()->frame().y(), height() - 216);
  EXPECT_FALSE(bar->btnKeyboard()->isHidden());
  // The keyboard key takes the emoji key's exact place, so the two swap in one spot.
  EXPECT_EQ(bar->btnKeyboard()->frame(), bar->btnEmoji()->frame());
  posted.clear();
  bar->setInputStatusNormal();
  run(1);
  // Going back to normal posts each hide notice twice, in this order, and the test pins both the
  // count and the order.
  EXPECT_EQ(posted, (std::vector<std::string>{kInputToolBarWillHideNotification, kEmojiViewWillHideNotification,
                                              kEmojiViewWillHideNotification, kInputToolBarWillHideNotification}));
  EXPECT_EQ(bar->frame().y(), height() - 44);
  EXPECT_FALSE(bar->isInputBarRose());
  EXPECT_EQ(bar->emojiView()->frame().y(), height());
  EXPECT_FALSE(bar->btnEmoji()->isHidden());
  // Another bar's emoji notice moves this one too.
  pf::NotificationCenter::shared().post(kEmojiViewWillShowNotification);
  run(1);
  // The bar answers the shared emoji notice itself, so it rises the same 216 points without any
  // tap.
  EXPECT_EQ(bar->frame().y(), height() - 44 - 216);
}

// The return key is disabled and does nothing while the text is empty. With text, return submits
// with the bar as sender and leaves the text unchanged, while the submit key reports itself, so
// the delegate can tell the two apart.
TEST_F(InputToolBarTest, ReturnSendsOnlyWithTextAndLeavesNoNewline) {
  auto bar = make(KLInputToolBarTypeAudience);
  ASSERT_TRUE(window->tapView(bar->textView()));
  auto inner = bar->textView()->internalTextView();
  EXPECT_FALSE(inner->isReturnKeyEnabled());
  EXPECT_FALSE(bar->textView()->pressReturn());
  EXPECT_TRUE(owner->submits.empty());
  bar->textView()->insertText("a");
  EXPECT_TRUE(inner->isReturnKeyEnabled());
  EXPECT_TRUE(bar->btnSubmit()->isEnabled());
  bar->textView()->pressReturn();
  ASSERT_EQ(owner->submits.size(), 1u);
  EXPECT_EQ(owner->submits[0], bar.get());
  EXPECT_EQ(bar->textView()->text(), "a");
  ASSERT_TRUE(window->tapView(bar->btnSubmit()));
  ASSERT_EQ(owner->submits.size(), 2u);
  EXPECT_EQ(owner->submits[1], bar->btnSubmit().get());
}

// Each case sets a text and a selection {location, length}, then inserts the four-character token
// "[微笑]". Example: "abcdef" with {1, 3} loses "bcd" to the token, giving "a[微笑]ef" with the caret
// at 1 + 4 = 5. On "abc" at {3, 0}, the caret ends at 3 + 4 = 7.
TEST_F(InputToolBarTest, AnEmojiReplacesTheSelectionAndTheCaretEndsAfterIt) {
  auto bar = make(KLInputToolBarTypeAudience);
  auto inner = bar->textView()->internalTextView();
  struct Case {
    std::string text;
    pf::TextRange selection;
    std::string after;
    std::size_t caret;
  } cases[] = {
      {"", {0, 0}, "[微笑]", 4},
      {"abcdef", {1, 3}, "a[微笑]ef", 5},
      {"abc", {3, 0}, "abc[微笑]", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    bar->textView()->setText(c.text);
    inner->setSelectedRange(c.selection);
    bar->emojiSelected("[微笑]");
    EXPECT_EQ(bar->textView()->text(), c.after);
    EXPECT_EQ(inner->selectedRange(), (pf::TextRange{c.caret, 0}));
    EXPECT_TRUE(bar->btnSubmit()->isEnabled());
  }
  // The next key types after the token instead of over the old selection.
  ASSERT_TRUE(bar->textView()->becomeFirstResponder());
  bar->textView()->setText("abcdef");
  inner->setSelectedRange({1, 3});
  bar->emojiSelected("[微笑]");
  // The caret left at 5 by the token puts "x" after it, and "ef" stays after "x".
  inner->insertText("x");
  EXPECT_EQ(bar->textView()->text(), "a[微笑]xef");
}

// The chat-anchor menu has two items, tagged 1000 and 1001, and is opened while the bar is raised.
TEST_F(InputToolBarTest, TheMenuOpensAboveWhereThePlusIsNowAndItsItemsActForTheBar) {
  auto bar = make(KLInputToolBarTypeChatAnchor);
  auto menu = bar->btnMoreMenu();
  ASSERT_EQ(menu->items().size(), 2u);
  EXPECT_EQ(menu->items()[0]->tag(), 1000);
  EXPECT_EQ(menu->items()[1]->tag(), 1001);
  ASSERT_TRUE(window->tapView(bar->textView()));
  run(1);
  ASSERT_TRUE(bar->isInputBarRose());
  ASSERT_TRUE(window->tapView(bar->ivMore()));
  run(1);
  EXPECT_TRUE(menu->isExpanding());
  const pf::Point plus = bar->convertPointTo(bar->ivMore()->center(), menu.get());
  for (int i = 0; i < 2; ++i) {
    const auto& item = *menu->items()[static_cast<std::size_t>(i)];
    // Items start at the plus's centre in the menu's coordinates. Item i ends 60 points above it
    // at x = 30 + 60i, with near and far points at 55 and 65; item 1 ends at (90, plus.y - 60).
    EXPECT_EQ(item.startPoint, plus);
    EXPECT_EQ(item.endPoint, (pf::Point{30.0 + 60 * i, plus.y - 60}));
    EXPECT_EQ(item.nearPoint, (pf::Point{30.0 + 55 * i, plus.y - 55}));
    EXPECT_EQ(item.farPoint, (pf::Point{30.0 + 65 * i, plus.y - 65}));
    EXPECT_EQ(item.center(), item.endPoint);
  }
  // The plus lies above the lowered bar's top edge, so the positions come from the bar's raised
  // place.
  EXPECT_LT(plus.y, height() - 44) << "measured from the raised bar";
  // The second item closes the menu and shows the emoji panel, with the speak key back and the
  // keyboard key hidden.
  ASSERT_TRUE(window->tapView(menu->items()[1]));
  run(1);
  EXPECT_FALSE(menu->isExpanding());
  EXPECT_TRUE(bar->emojiView()->isShowedEmoji());
  EXPECT_FALSE(bar->btnSpeak()->isHidden());
  EXPECT_TRUE(bar->btnKeyboard()->isHidden());
  ASSERT_TRUE(window->tapView(bar->ivMore()));
  run(1);
  ASSERT_TRUE(window->tapView(menu->items()[0]));
  ASSERT_EQ(owner->cameras.size(), 1u);
  // The camera item calls the delegate with no sender view.
  EXPECT_EQ(owner->cameras[0], nullptr);
}

// The speak toggle clears the draft and shows the keyboard key without moving the bar. The
// keyboard key leaves voice mode and gives the text view focus.
TEST_F(InputToolBarTest, TheSpeakToggleCoversTheTextAndTheKeyboardKeyBringsItBack) {
  auto bar = make(KLInputToolBarTypeChatAnchor);
  bar->textView()->setText("draft");
  ASSERT_TRUE(window->tapView(bar->btnSpeak()));
  run(1);
  EXPECT_TRUE(bar->getVoiceSpeakStatus());
  EXPECT_EQ(bar->textView()->text(), "");
  EXPECT_FALSE(bar->btnKeyboard()->isHidden());
  EXPECT_EQ(bar->frame().y(), height() - 44);
  ASSERT_TRUE(window->tapView(bar->btnKeyboard()));
  run(1);
  EXPECT_FALSE(bar->getVoiceSpeakStatus());
  EXPECT_TRUE(bar->textView()->isFirstResponder());
  EXPECT_FALSE(bar->btnSpeak()->isHidden());
}

// Adds one line at a time up to seven. The bar's bottom edge and its background height follow each
// change, the fifth line is taller than the first, and lines six and seven give the same height
// with scrolling on.
TEST_F(InputToolBarTest, TheBarGrowsUpwardsToFiveLinesThenTheTextScrolls) {
  auto bar = make(KLInputToolBarTypeAudience);
  const double bottom = bar->frame().y() + bar->frame().height();
  // The gap between the submit key's bottom and the bar's bottom, checked again once the bar has
  // grown.
  const double margin = bar->frame().height() - (bar->btnSubmit()->frame().y() + bar->btnSubmit()->frame().height());
  std::vector<double> heights;
  std::string text;
  for (int line = 1; line <= 7; ++line) {
    text += (line > 1 ? "\n" : "") + std::string("line");
    bar->textView()->setText(text);
    run(1);
    heights.push_back(bar->frame().height());
    EXPECT_EQ(bar->frame().y() + bar->frame().height(), bottom) << "grows upwards";
    EXPECT_EQ(bar->ivBackground()->frame().height(), bar->frame().height());
  }
  EXPECT_GT(heights[4], heights[0]);
  EXPECT_EQ(heights[6], heights[5]) << "past five lines the text scrolls";
  EXPECT_TRUE(bar->textView()->internalTextView()->isScrollEnabled());
  EXPECT_EQ(bar->btnSubmit()->frame().y() + bar->btnSubmit()->frame().height(), bar->frame().height() - margin)
      << "the buttons stay at the bottom";
}

}  // namespace
