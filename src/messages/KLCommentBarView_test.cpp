// The comment bar as a user meets it: at rest, over the system keyboard, over the emoji keyboard,
// with the reply tips (35 points higher), two bars of different heights each with their own rest,
// the submit button following the text, Return submitting, and emoji going in at the cursor.
#include <gtest/gtest.h>

#include "app/TestSingletons.h"
#include "messages/KLCommentBarView.h"
#include "platform/core/notification_center.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/ui_test_fixture.h"

namespace {

// Records every sender passed to submitClick, so a test can tell a Return-key submit (the bar)
// from a tap on the button.
class Submits : public KLCommentBarViewDelegate {
 public:
  void submitClick(pf::Responder* sender) override { senders.push_back(sender); }
  std::vector<pf::Responder*> senders;
};

class CommentBarTest : public pf::testing::UiTest {
 protected:
  CommentBarTest() {
    makeWindow();
    // Bars are made with their top at this height, the window's bottom edge.
    bottom = window->bounds().height();
  }
  ~CommentBarTest() override { apptest::resetAppSingletons(); }

  // A bar as the owners make one, with the keyboard notifications forwarded as they do.
  std::shared_ptr<KLCommentBarView> open(double ownerHeight) {
    // The top is the owner's height, so the bar rests at ownerHeight − 50. The width is 320.
    auto bar = KLCommentBarView::initWithFrame({0, ownerHeight, 320, 305});
    bar->setDelegate(submits);
    window->addSubview(bar);
    bar->initEmojiView();
    // The observers hold the bar weakly. Once a bar is gone, its notifications are ignored.
    std::weak_ptr<KLCommentBarView> weak = bar;
    auto& nc = pf::NotificationCenter::shared();
    nc.addObserver(pf::kKeyboardWillShowNotification, [weak](const pf::Notification& n) {
      if (auto b = weak.lock()) b->keyboardWillShow(n);
    });
    nc.addObserver(pf::kKeyboardWillHideNotification, [weak](const pf::Notification& n) {
      if (auto b = weak.lock()) b->keyboardWillHide(n);
    });
    // Records the emoji notifications in the order they are posted.
    for (const char* name : {kEmojiViewWillShowNotification, kEmojiViewWillHideNotification})
      nc.addObserver(name, [this, name](const pf::Notification&) { posted.push_back(name); });
    return bar;
  }
  // Drives the fixture's run loop, so that animated moves have finished before frames are checked.
  double settle() {
    run(1);
    return 0;
  }

  double bottom = 0;
  std::shared_ptr<Submits> submits = std::make_shared<Submits>();
  std::vector<std::string> posted;
};

TEST_F(CommentBarTest, RestKeyboardEmojiKeyboardAndTips) {
  auto bar = open(bottom);
  std::vector<bool> raised;
  bar->setRaisedReplyBarObserver([&](bool on) { raised.push_back(on); });
  // For example, a bar made at the bottom edge rests 50 points above it.
  const double rest = bottom - 50;
  EXPECT_EQ(bar->restingTop(), rest);
  EXPECT_EQ(bar->frame().y(), bottom) << "made at its owner's bottom edge; it rests 50 higher once moved";
  EXPECT_EQ(bar->submitLabel()->text(), "发评论");
  // The emoji keyboard sits inside the bar, just below the 50-point input strip, and is 216 tall.
  EXPECT_EQ(bar->emojiView()->frame(), (pf::Rect{0, 50, 320, 216}));

  // The text view takes the focus: the keyboard rises and the bar with it.
  ASSERT_TRUE(bar->tvComment()->becomeFirstResponder());
  settle();
  // With the system keyboard up, the top is rest − keyboard height.
  EXPECT_EQ(bar->frame().y(), rest - pf::Keyboard::kHeight);
  EXPECT_TRUE(bar->isRaisedReplyBar());

  // The emoji key: the emoji keyboard takes the keyboard's place, the bar stays up.
  EXPECT_TRUE(window->tapView(bar->btnEmoji()));
  settle();
  EXPECT_TRUE(bar->emojiView()->isShowedEmoji());
  EXPECT_FALSE(bar->tvComment()->isFirstResponder());
  // With the emoji keyboard, the top is rest − 216.
  EXPECT_EQ(bar->frame().y(), rest - KLEmojiView::kHeight);
  EXPECT_TRUE(bar->isRaisedReplyBar());
  // Once more: back to the system keyboard.
  EXPECT_TRUE(window->tapView(bar->btnEmoji()));
  settle();
  EXPECT_FALSE(bar->emojiView()->isShowedEmoji());
  EXPECT_TRUE(bar->tvComment()->isFirstResponder());
  EXPECT_EQ(bar->frame().y(), rest - pf::Keyboard::kHeight);
  // Each switch posted its emoji notification exactly once: show, then hide.
  EXPECT_EQ(posted, (std::vector<std::string>{kEmojiViewWillShowNotification, kEmojiViewWillHideNotification}));

  // Back to rest.
  bar->setInputStatusNormal();
  settle();
  EXPECT_EQ(bar->frame().y(), rest);
  EXPECT_FALSE(bar->isRaisedReplyBar());
  // The bar stayed raised across both switches, so the observer heard only the rise and the
  // return.
  EXPECT_EQ(raised, (std::vector<bool>{true, false})) << "observers hear each change once";

  // A reply target: the tips strip shows and everything sits 35 points higher.
  bar->setReplyTipsWithNickName("小鹿");
  settle();
  EXPECT_EQ(bar->labelTips()->text(), "回复 小鹿");
  // The label's tag is 1 while tips show and goes back to 0 after closeTips.
  EXPECT_EQ(bar->labelTips()->tag(), 1);
  EXPECT_FALSE(bar->viewReplyTips()->isHidden());
  EXPECT_EQ(bar->viewReplyBar()->frame().y(), 35);
  EXPECT_EQ(bar->frame().y(), rest - 35 - pf::Keyboard::kHeight);
  bar->clickEmojiBtn();
  settle();
  EXPECT_EQ(bar->frame().y(), rest - 35 - KLEmojiView::kHeight);
  // 85 = 35 of tips + 50 of input strip.
  EXPECT_EQ(bar->emojiView()->frame().y(), 85);
  // Closing the tips moves the strip back to 0 inside the bar; the bar's own top is checked only
  // after it returns to rest.
  bar->closeTips();
  EXPECT_EQ(bar->labelTips()->tag(), 0);
  EXPECT_TRUE(bar->viewReplyTips()->isHidden());
  EXPECT_EQ(bar->viewReplyBar()->frame().y(), 0);
  bar->setInputStatusNormal();
  settle();
  EXPECT_EQ(bar->frame().y(), rest);
}

// Owners 100 points apart give resting tops 100 apart: bottom − 50 and bottom − 150.
TEST_F(CommentBarTest, EachBarHasItsOwnRest) {
  auto tall = open(bottom);
  auto shorter = open(bottom - 100);
  EXPECT_EQ(tall->restingTop(), bottom - 50);
  EXPECT_EQ(shorter->restingTop(), bottom - 150);
  // Opening the emoji keyboard straight from rest raises each bar by 216 from its own rest.
  tall->clickEmojiBtn();
  shorter->clickEmojiBtn();
  settle();
  EXPECT_EQ(tall->frame().y(), bottom - 50 - 216);
  EXPECT_EQ(shorter->frame().y(), bottom - 150 - 216);
  tall->setInputStatusNormal();
  shorter->setInputStatusNormal();
  settle();
  EXPECT_EQ(tall->frame().y(), bottom - 50);
  EXPECT_EQ(shorter->frame().y(), bottom - 150);
}

TEST_F(CommentBarTest, SubmitFollowsTheTextAndReturnSubmits) {
  auto bar = open(bottom);
  ASSERT_TRUE(bar->tvComment()->becomeFirstResponder());
  EXPECT_FALSE(bar->btnSubmit()->isEnabled());
  // The field: Send, which an empty text cannot press; typed as it is, uncorrected.
  EXPECT_EQ(bar->tvComment()->returnKeyType(), pf::ReturnKeyType::Send);
  EXPECT_EQ(bar->tvComment()->autocorrectionType(), pf::TextAutocorrectionType::No);
  EXPECT_EQ(bar->tvComment()->autocapitalizationType(), pf::TextAutocapitalizationType::None);
  // Return on an empty text reports false and submits nothing.
  EXPECT_FALSE(bar->tvComment()->pressReturn());
  EXPECT_TRUE(submits->senders.empty());
  // A single space is enough to enable submit.
  bar->tvComment()->insertText(" ");
  EXPECT_TRUE(bar->btnSubmit()->isEnabled()) << "no trimming";
  bar->tvComment()->deleteBackward();
  EXPECT_FALSE(bar->btnSubmit()->isEnabled());
  bar->tvComment()->insertText("好看");
  bar->tvComment()->pressReturn();
  EXPECT_EQ(bar->tvComment()->text(), "好看") << "Return enters no line break";
  settle();
  EXPECT_TRUE(window->tapView(bar->btnSubmit()));
  // The first sender is the bar, from Return; the second is the button, from the tap.
  ASSERT_EQ(submits->senders.size(), 2u);
  EXPECT_EQ(submits->senders[0], bar.get());
  EXPECT_EQ(submits->senders[1], bar->btnSubmit().get());
  // Disabling hides the bar and clears its text.
  bar->setEnabled(false);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(bar->tvComment()->text(), "");
}

TEST_F(CommentBarTest, EmojiGoInAtTheCursor) {
  auto bar = open(bottom);
  bar->emojiSelected("[微笑]");
  EXPECT_EQ(bar->tvComment()->text(), "[微笑]") << "into an empty text the token is set";
  EXPECT_TRUE(bar->btnSubmit()->isEnabled());
  bar->setInputContent("abcdef");
  // The cursor is at 3. The token goes in there, and the cursor ends at 7, right after the 4
  // characters of the token.
  bar->tvComment()->setSelectedRange({3, 0});
  bar->emojiSelected("[微笑]");
  EXPECT_EQ(bar->tvComment()->text(), "abc[微笑]def");
  EXPECT_EQ(bar->tvComment()->selectedRange(), (pf::TextRange{7, 0}));
  // Through the keyboard's own key.
  bar->clickEmojiBtn();
  settle();
  window->layoutIfNeeded();
  // The first subview of the first page is taken as a key. Tapping it adds a second token after
  // the one already in the text.
  auto page = bar->emojiView()->viewControllers().at(0)->view()->subviews().at(0);
  auto key = std::dynamic_pointer_cast<pf::Button>(page->subviews().at(0));
  ASSERT_TRUE(key);
  EXPECT_TRUE(window->tapView(key));
  EXPECT_NE(bar->tvComment()->text().find("[微笑][微笑]"), std::string::npos);
}

// The snapshot is at scale 2, so the crop doubles every number: width 640 = 320 × 2, from the
// bar's top to the window's bottom.
TEST_F(CommentBarTest, PictureOfTheBarOverTheEmojiKeyboard) {
  window->setBackgroundColor(pf::Color::white());
  auto bar = open(bottom);
  bar->setReplyTipsWithNickName("小鹿");
  bar->emojiSelected("好美[微笑]");
  bar->clickEmojiBtn();
  settle();
  // The top is bottom − 50 − 35 − 216: the input strip, the tips and the emoji keyboard.
  EXPECT_EQ(bar->frame().y(), bottom - 50 - 35 - KLEmojiView::kHeight);
  auto shot = window->snapshot(2.0);
  const double top = bottom - 50 - 35 - KLEmojiView::kHeight;
  kltest::keepSnapshot("comment_bar_emoji.png",
                       shot->cropped({0, 2 * top, 640, 2 * (bottom - top)})->encodePNG());
}

}  // namespace
