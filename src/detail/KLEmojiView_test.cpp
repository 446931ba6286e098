// The emoji keyboard as a user meets it: keys laid out 7 x 4 a page, pages placed as they come
// into view, the dots following a drag past half a page, the dots turning the page, and a key's
// token reaching the delegate.
#include <gtest/gtest.h>

#include "app/TestSingletons.h"
#include "detail/EmojiTestTable.h"
#include "detail/KLEmoji.h"
#include "detail/KLEmojiPageControl.h"
#include "detail/KLEmojiView.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_test_fixture.h"
#include "platform/ui/view_controller.h"

namespace {

// Records each token the keyboard sends, in order.
class Picked : public KLEmojiViewDelegate {
 public:
  void emojiSelected(const std::string& token) override { tokens.push_back(token); }
  std::vector<std::string> tokens;
};

class EmojiKeyboardTest : public pf::testing::UiTest {
 protected:
  // Keeps the app's resource folder from before any test points it elsewhere, for
  // PictureOfTheKeyboard.
  EmojiKeyboardTest() { appResources = pf::AppHome::resources(); }
  // Resetting the app singletons makes the next test read its own emoji table.
  ~EmojiKeyboardTest() override { apptest::resetAppSingletons(); }

  // Places a 320-wide, 216-point keyboard at the window's bottom, with picked as delegate and the
  // dots shown.
  std::shared_ptr<KLEmojiView> open() {
    makeWindow();
    const double bottom = window->bounds().height();
    auto keyboard = KLEmojiView::initWithFrame({0, bottom - KLEmojiView::kHeight, 320, KLEmojiView::kHeight});
    // The keyboard holds picked only weakly, so resetting picked leaves it without a delegate.
    keyboard->setDelegate(picked);
    window->addSubview(keyboard);
    keyboard->riseEmoji();
    return keyboard;
  }
  static std::vector<std::shared_ptr<pf::Button>> keys(const KLEmojiView& k, int page) {
    std::vector<std::shared_ptr<pf::Button>> out;
    // A page view's first subview is its inner scroll view, which holds the keys.
    auto inner = k.viewControllers().at(static_cast<std::size_t>(page))->view()->subviews().at(0);
    for (const auto& v : inner->subviews())
      if (auto b = std::dynamic_pointer_cast<pf::Button>(v)) out.push_back(b);
    return out;
  }
  static std::vector<bool> placed(const KLEmojiView& k) {
    std::vector<bool> out;
    // True for each page the strip already holds.
    for (const auto& page : k.viewControllers()) out.push_back(page->view()->superview() == k.scrollView());
    return out;
  }

  std::shared_ptr<Picked> picked = std::make_shared<Picked>();
  std::string appResources;
};

TEST_F(EmojiKeyboardTest, PagesOfTwentyEightKeys) {
  // 29 entries need two pages, one of 28 keys and one of 1.
  auto entries = emojitest::numbered(29);
  emojitest::installTable(homePath(), entries);
  auto keyboard = open();
  ASSERT_EQ(keyboard->pageCount(), 2);
  EXPECT_EQ(keyboard->pageControl()->numberOfPages(), 2);
  EXPECT_EQ(keyboard->scrollView()->contentSize(), (pf::Size{640, 200}));
  auto first = keys(*keyboard, 0), second = keys(*keyboard, 1);
  ASSERT_EQ(first.size(), 28u);
  ASSERT_EQ(second.size(), 1u);
  // Key 6 ends the first row at x = 6 * 45 = 270; key 27 is in column 6, row 3, so at (270, 150).
  EXPECT_EQ(first[6]->frame(), (pf::Rect{270, 0, 45, 50}));
  EXPECT_EQ(first[7]->frame(), (pf::Rect{0, 50, 45, 50})) << "the eighth key starts the second row";
  EXPECT_EQ(first[27]->frame(), (pf::Rect{270, 150, 45, 50}));
  EXPECT_EQ(second[0]->frame(), (pf::Rect{0, 0, 45, 50}));
  EXPECT_EQ(second[0]->tag(), 29);
  EXPECT_TRUE(second[0]->imageForState(pf::ControlState::Normal));

  for (int n : {0, 28, 57}) {
    SCOPED_TRACE(n);
    // 0 and 28 entries both give one page; 57 entries give three.
    EXPECT_EQ(KLEmojiView::pageCountFor(static_cast<std::size_t>(n)), n == 57 ? 3 : 1);
  }
}

TEST_F(EmojiKeyboardTest, AKeySendsItsTokenAndAnEmptyTableGivesOneEmptyPage) {
  auto entries = emojitest::numbered(3);
  entries[2].id = 2;  // two entries with one id: both keys send the later token
  emojitest::installTable(homePath(), entries);
  auto keyboard = open();
  window->snapshot(1.0);
  auto row = keys(*keyboard, 0);
  ASSERT_EQ(row.size(), 3u);
  for (const auto& key : row) EXPECT_TRUE(window->tapView(key));
  // The second and third keys both carry id 2, so both resolve to the last entry with that id.
  EXPECT_EQ(picked->tokens, (std::vector<std::string>{"[e1]", "[e3]", "[e3]"}));

  picked.reset();  // no delegate: a tap does nothing
  // tapView still reports a hit even though no token is recorded.
  EXPECT_TRUE(window->tapView(row[0]));

  emojitest::installTable(homePath(), {});
  auto empty = KLEmojiView::initWithFrame({0, 0, 320, KLEmojiView::kHeight});
  EXPECT_EQ(empty->pageCount(), 1);
  // An empty table still gives one page, with no keys on it.
  EXPECT_TRUE(keys(*empty, 0).empty());
}

TEST_F(EmojiKeyboardTest, PagesArePlacedAsTheyComeIntoViewAndTheDotsFollow) {
  emojitest::installTable(homePath(), emojitest::numbered(80));
  auto keyboard = open();
  // 80 entries give (80 + 27) / 28 = 3 pages, and only the first two are placed at the start.
  ASSERT_EQ(keyboard->pageCount(), 3);
  EXPECT_EQ(placed(*keyboard), (std::vector<bool>{true, true, false}));
  // Page 1 sits one strip width, 320 points, to the right.
  EXPECT_EQ(keyboard->viewControllers()[1]->view()->frame(), (pf::Rect{320, 0, 320, 200}));

  // Half a page is where the dots turn.
  keyboard->scrollView()->setContentOffset({159, 0});
  EXPECT_EQ(keyboard->pageControl()->currentPage(), 0);
  EXPECT_EQ(placed(*keyboard), (std::vector<bool>{true, true, false}));
  keyboard->scrollView()->setContentOffset({160, 0});
  EXPECT_EQ(keyboard->pageControl()->currentPage(), 1);
  // Once page 1 is current, the page after it, page 2, is placed too.
  EXPECT_EQ(placed(*keyboard), (std::vector<bool>{true, true, true}));

  // A finger dragging more than half a page on.
  keyboard->scrollView()->setContentOffset({320, 0});
  // The pan moves 200 points left, more than half of 320, so the strip settles on the third page
  // at 640 and the drag leaves pageControlUsed off.
  window->pan(keyboard, {250, 100}, {50, 100}, 10, 0.5);
  run(1);
  EXPECT_EQ(keyboard->scrollView()->contentOffset().x, 640);
  EXPECT_EQ(keyboard->pageControl()->currentPage(), 2);
  EXPECT_FALSE(keyboard->pageControlUsed());
}

TEST_F(EmojiKeyboardTest, TheDotsTurnThePage) {
  emojitest::installTable(homePath(), emojitest::numbered(80));
  auto keyboard = open();
  auto dots = keyboard->pageControl();
  EXPECT_FALSE(dots->isHidden());
  // A tap at x = 300 on the 320-wide dots turns them to page 1 and so runs changePage.
  window->tap(dots->convertPointTo({300, 8}, nullptr));
  EXPECT_EQ(dots->currentPage(), 1);
  EXPECT_TRUE(keyboard->pageControlUsed()) << "the scroll it starts does not move the dots back";
  run(1);
  // After the animation the strip rests on page 1, and its scroll did not move the dots.
  EXPECT_EQ(keyboard->scrollView()->contentOffset().x, 320);
  EXPECT_EQ(dots->currentPage(), 1);
  // The current dot uses the control's active picture.
  EXPECT_EQ(dots->currentPageIndicatorImage(), dots->activeImage());
}

TEST_F(EmojiKeyboardTest, ShownAndHiddenMarks) {
  emojitest::installTable(homePath(), emojitest::numbered(3));
  auto keyboard = KLEmojiView::initWithFrame({0, 0, 320, KLEmojiView::kHeight});
  EXPECT_FALSE(keyboard->isShowedEmoji());
  EXPECT_TRUE(keyboard->pageControl()->isHidden());
  // Hiding before showing changes nothing.
  keyboard->hideEmoji();
  EXPECT_FALSE(keyboard->isShowedEmoji());
  keyboard->riseEmoji();
  const pf::Rect before = keyboard->frame();
  // A second riseEmoji returns early.
  keyboard->riseEmoji();
  EXPECT_TRUE(keyboard->isShowedEmoji());
  EXPECT_FALSE(keyboard->pageControl()->isHidden());
  EXPECT_EQ(keyboard->frame(), before) << "showing does not move it; its bar does";
  keyboard->hideEmoji();
  EXPECT_TRUE(keyboard->pageControl()->isHidden());
}

TEST_F(EmojiKeyboardTest, PictureOfTheKeyboard) {
  // Uses the app's own resources, clears cached images and drops the shared table, so the real
  // emoji.plist is read.
  pf::AppHome::setResources(appResources);
  AppImages::bundleCache().clear();
  KLEmoji::releaseShared();
  auto keyboard = open();
  EXPECT_GE(keyboard->pageCount(), 3) << "the app's table fills three pages or more";
  window->setBackgroundColor(pf::Color::white());
  // Each key of the first page shows its emoji over the keyboard's own background, which the
  // pages let through: a key cell's corner is the background tile's, its middle the emoji's.
  const auto tile = AppImages::named("emoji_keyboard_bg");
  ASSERT_TRUE(tile);
  const double top = window->bounds().height() - KLEmojiView::kHeight;
  auto plain = window->snapshot(1.0);
  const auto& entries = KLEmoji::shared()->arrayEmoji();
  for (int k = 0; k < KLEmojiView::kPerPage; ++k) {
    SCOPED_TRACE(k);
    const int x = (k % KLEmojiView::kColumns) * static_cast<int>(KLEmojiView::kKeyWidth);
    const int y = static_cast<int>(top) + (k / KLEmojiView::kColumns) * static_cast<int>(KLEmojiView::kKeyHeight);
    const auto s = tile->scale();
    // A point 2 in from a key cell's corner is compared with the tile pixel at the same offset,
    // multiplied by the tile's scale.
    EXPECT_EQ(plain->pixel(x + 2, y + 2), tile->pixel(static_cast<int>(2 * s), static_cast<int>(2 * s)));
    const auto emoji = AppImages::named(entries.at(static_cast<std::size_t>(k)).png);
    ASSERT_TRUE(emoji);
    const int cx = x + static_cast<int>(KLEmojiView::kKeyWidth / 2), cy = y + static_cast<int>(KLEmojiView::kKeyHeight / 2);
    // At the key's centre, (22, 25) within the cell, the pixel must differ from the tile's pixel
    // there.
    EXPECT_NE(plain->pixel(cx, cy), tile->pixel(static_cast<int>((cx - x) * s), static_cast<int>((cy - y) * s)))
        << "the emoji covers the middle of its key";
  }
  auto shot = window->snapshot(2.0);
  // At scale 2 the crop takes the keyboard's band: its top doubled, 640 wide and 432 high.
  kltest::keepSnapshot("emoji_keyboard.png", shot->cropped({0, 2 * (window->bounds().height() - KLEmojiView::kHeight), 640, 2 * KLEmojiView::kHeight})->encodePNG());
  // Offset 640 shows the third page, which the scroll handler places.
  keyboard->scrollView()->setContentOffset({640, 0});
  shot = window->snapshot(2.0);
  kltest::keepSnapshot("emoji_keyboard_page3.png", shot->cropped({0, 2 * (window->bounds().height() - KLEmojiView::kHeight), 640, 2 * KLEmojiView::kHeight})->encodePNG());
}

}  // namespace
