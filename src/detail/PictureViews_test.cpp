// The small views of the picture detail page: the owner bar, the comment row, the kiss and gift
// button with its wide touch area and badge, and a visitor tile.
#include <gtest/gtest.h>

#include "app/TestSingletons.h"
#include "detail/KLCustomButton.h"
#include "detail/KLImageCommentCell.h"
#include "detail/KLPictureInfoBarView.h"
#include "detail/KLVisitorView.h"
#include "detail/KLVisitorViewController.h"
#include "account/LoginManage.h"
#include "app/KLNavigationController.h"
#include "model/VisitorEntity.h"
#include "profile/ProfileViewController.h"
#include "messages/KLAttrLabelRef.h"
#include "model/ImageDetailEntity.h"
#include "model/KLImageReplyEntity.h"
#include "platform/core/value.h"
#include "platform/ui/ui_test_fixture.h"
#include "tests/support/platform_test.h"

namespace {

class PictureViewsTest : public pf::testing::UiTest {
 protected:
  PictureViewsTest() { makeWindow(); }
  // App singletons are reset after each test, so state such as a signed-in session does not carry
  // into the next.
  ~PictureViewsTest() override { apptest::resetAppSingletons(); }
};

TEST_F(PictureViewsTest, OwnerBarLaysOutAndFills) {
  auto bar = KLPictureInfoBarView::initWithFrame({5, 10, 310, 40});
  // Subview frames are in the bar's own coordinates: the background fills the 310 x 40 bounds
  // whatever the bar's origin (5, 10).
  EXPECT_EQ(bar->ivBackground()->frame(), (pf::Rect{0, 0, 310, 40}));
  EXPECT_EQ(bar->btnHeadView()->frame(), (pf::Rect{5, 5, 30, 30}));
  EXPECT_EQ(bar->lNickName()->frame(), (pf::Rect{45, 5, 150, 15}));
  EXPECT_EQ(bar->lTime()->frame(), (pf::Rect{45, 20, 150, 15}));
  // The visit count ends at x 304, six points short of the right edge, and is right-aligned.
  EXPECT_EQ(bar->lVisitCount()->frame(), (pf::Rect{200, 0, 104, 20}));
  EXPECT_EQ(bar->lVisitCount()->textAlignment(), pf::TextAlignment::Right);
  // The location marker starts hidden, while the background already has an image.
  EXPECT_TRUE(bar->locationImageView()->isHidden());
  EXPECT_TRUE(bar->ivBackground()->image());

  auto picture = ImageDetailEntity::create();
  picture->visitorCount = "12";
  // An entity holding only a visit count leaves nickname and time empty; the count is shown with
  // its suffix after the digits.
  bar->loadData(*picture);
  EXPECT_EQ(bar->lNickName()->text(), "");
  EXPECT_EQ(bar->lTime()->text(), "");
  EXPECT_EQ(bar->lVisitCount()->text(), "12次查看");
  picture->nickname = "小鹿";
  // Reloading the same entity picks up the later change, so loadData reads the entity anew on each
  // call.
  bar->loadData(*picture);
  EXPECT_EQ(bar->lNickName()->text(), "小鹿");
}

TEST_F(PictureViewsTest, CommentRowTextColourSizeAndTime) {
  auto cell = KLImageCommentCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default,
                                                                KLImageCommentCell::kReuseIdentifier);
  cell->setFrame({0, 0, 320, 80});
  window->addSubview(cell);
  window->setBackgroundColor(pf::Color::white());
  // The reply button is 50 points square at the right end of the 320-wide row.
  EXPECT_EQ(cell->btnReply()->frame(), (pf::Rect{270, 4, 50, 50}));
  EXPECT_EQ(cell->attLabel()->frame().origin, (pf::Point{55, 4}));
  // The comment label takes no touches itself.
  EXPECT_FALSE(cell->attLabel()->isUserInteractionEnabled());

  auto reply = KLImageReplyEntity::create();
  reply->content = "小鹿 : 好美啊[微笑]";
  // The size is measured beforehand by the same helper the cell reads back, and the label takes
  // exactly that size.
  reply->attLabelSize = KLAttrLabelRef::sizeDictionaryWithString_font_widthLimit(reply->content, pf::Font::system(14), 200);
  cell->attributedLabelWithImageReplyEntity_isRank(*reply, true);
  EXPECT_EQ(cell->attLabel()->frame().size,
            (pf::Size{reply->attLabelSize["width"].asReal(), reply->attLabelSize["height"].asReal()}));
  // With isRank true the first character takes kRankColour; with false it takes another colour.
  EXPECT_EQ(cell->attLabel()->attributedText().colorAt(0), pf::Color(KLImageCommentCell::kRankColour));
  // The "[微笑]" token yields one inline picture record.
  EXPECT_EQ(cell->attLabel()->images().size(), 1u);
  EXPECT_EQ(cell->attLabel()->attributedText().fontAt(0).size, 14);
  // Adding links changes attributes only; the characters stay the same.
  EXPECT_EQ(cell->attLabel()->attributedTextWithLinks()->string(), cell->attLabel()->attributedText().string());

  cell->attributedLabelWithImageReplyEntity_isRank(*reply, false);
  EXPECT_NE(cell->attLabel()->attributedText().colorAt(0), pf::Color(KLImageCommentCell::kRankColour));

  // With no size recorded the label shrinks to 0 x 0 instead of keeping the previous size.
  reply->attLabelSize = pf::Value();
  cell->attributedLabelWithImageReplyEntity_isRank(*reply, false);
  EXPECT_EQ(cell->attLabel()->frame().size, (pf::Size{0, 0}));

  // The time is drawn by the cell, 20 points above its bottom, from x 55.
  auto band = [&] {
    // Counts pixels that are not white in x 55 to 129, y 60 to 74 of a snapshot at scale 1; the
    // white window lets any drawn text show.
    auto shot = window->snapshot(1.0);
    int inked = 0;
    for (int y = 60; y < 75; ++y)
      for (int x = 55; x < 130; ++x) inked += shot->pixel(x, y) != pf::Color::white();
    return inked;
  };
  // An empty time draws nothing in that band.
  EXPECT_EQ(band(), 0);
  cell->lTime()->setText("3分钟前");
  // The redraw request makes the new time reach the next snapshot.
  cell->setNeedsDisplay();
  EXPECT_GT(band(), 0);
  // The label holds the text but is never added as a subview.
  EXPECT_FALSE(cell->lTime()->superview());
}

TEST_F(PictureViewsTest, TheButtonsTouchAreaReachesPastItsFrame) {
  auto holder = pf::View::create({0, 0, 320, 400});
  window->addSubview(holder);
  auto button = KLCustomButton::initWithFrame({100, 100, 40, 40});
  holder->addSubview(button);
  (void)button->badgeLabel();
  struct Case {
    pf::Point at;
    bool hits;
  } cases[] = {
      {{100 - 35, 120}, true}, {{120, 100 - 25}, true}, {{100 - 45, 120}, false}, {{140 + 19, 120}, true},
      {{140 + 21, 120}, false}, {{120, 140 + 9}, true}, {{120, 140 + 11}, false}, {{135, 96}, true},
  };
  // The touch area reaches 35 points left of the frame but not 45, at least 25 above, 19 right but
  // not 21, and 9 below but not 11.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
    EXPECT_EQ(window->hitTest(c.at) == button, c.hits);
  }
  // A disabled or a hidden button takes no hit, even at its centre.
  button->setEnabled(false);
  EXPECT_NE(window->hitTest({120, 120}), button);
  button->setEnabled(true);
  button->setHidden(true);
  EXPECT_NE(window->hitTest({120, 120}), button);
}

TEST_F(PictureViewsTest, BadgeNumbers) {
  auto button = KLCustomButton::initWithFrame({0, 0, 40, 40});
  auto badge = button->badgeLabel();
  // The badge hangs off the top right: x 30 of a 40-wide button, 5 points above it, 20 square.
  EXPECT_EQ(badge->frame(), (pf::Rect{30, -5, 20, 20}));
  EXPECT_TRUE(badge->isHidden());
  struct Case {
    int n;
    bool shown;
    const char* text;
  } cases[] = {{7, true, "  7 "}, {0, false, "  0 "}, {-3, false, "  -3 "}, {150, true, "  99 "}, {99, true, "  99 "}};
  // Counts of 0 or below hide the badge and above 99 show 99; the text is still written when
  // hidden, padded with two spaces before and one after.
  for (const Case& c : cases) {
    button->setBadgeNum(c.n);
    EXPECT_EQ(!badge->isHidden(), c.shown) << c.n;
    EXPECT_EQ(badge->text(), c.text) << c.n;
  }
  // Repeated calls return the same label.
  EXPECT_EQ(button->badgeLabel(), badge) << "made once";
}

TEST_F(PictureViewsTest, VisitorTile) {
  auto tile = KLVisitorView::init();
  EXPECT_EQ(tile->btnPortrait()->frame(), (pf::Rect{0, 0, 56, 56}));
  EXPECT_EQ(tile->lNickname()->frame(), (pf::Rect{0, 60, 56, 14}));
  EXPECT_EQ(tile->lTime()->frame(), (pf::Rect{0, 77, 56, 10}));
  EXPECT_TRUE(tile->lNickname()->font().bold);
  EXPECT_EQ(tile->lTime()->font().size, 9);
  EXPECT_EQ(tile->lTime()->textAlignment(), pf::TextAlignment::Center);
}

TEST_F(PictureViewsTest, CommentSizesAreAtLeastTwentyHigh) {
  const pf::Font f = pf::Font::system(14);
  auto empty = KLAttrLabelRef::sizeDictionaryWithString_font_widthLimit("", f, 200);
  // Even an empty text measures 20 high.
  EXPECT_EQ(empty["height"].asReal(), 20);
  auto one = KLAttrLabelRef::sizeWithString_font_widthLimit("好", f, 200);
  EXPECT_EQ(one.height, 20) << "one line of 14 points is lifted to 20";
  const std::string longer = "很长很长的一段评论[微笑]会折成好几行很长很长的一段评论会折成好几行";
  auto several = KLAttrLabelRef::sizeWithString_font_widthLimit(longer, f, 200);
  // Several lines measure over 40 high and never wider than the limit.
  EXPECT_GT(several.height, 40);
  EXPECT_LE(several.width, 200);
  // Lines that fill their width exactly (fourteen 14-point characters in 196) measure the limit,
  // not a point past it.
  std::string twoLines;
  for (int i = 0; i < 28; ++i) twoLines += "好";
  EXPECT_EQ(KLAttrLabelRef::sizeWithString_font_widthLimit(twoLines, f, 196).width, 196);
  // The shared paragraph style breaks at any character and spaces lines by 3; the variant takes
  // its spacing as given.
  EXPECT_EQ(KLAttrLabelRef::setParagraphStyle().lineBreakMode, pf::LineBreakMode::CharWrap);
  EXPECT_EQ(KLAttrLabelRef::setParagraphStyle().lineSpacing, 3);
  EXPECT_EQ(KLAttrLabelRef::setParagraphStyleWithLineSpace(5).lineSpacing, 5);
}

class VisitorsGridTest : public PictureViewsTest {
 protected:
  // Makes count visitors with uids 300 + i, except index 1, whose 13-digit uid does not fit in 32
  // bits. Then it pushes the grid without animation onto a fresh navigation root and waits one
  // transition, so viewDidLoad and the appear callbacks have run.
  std::shared_ptr<KLVisitorViewController> open(int count) {
    std::vector<std::shared_ptr<VisitorEntity>> visitors;
    for (int i = 0; i < count; ++i) {
      auto v = VisitorEntity::create();
      v->uid = i == 1 ? "9876543210123" : std::to_string(300 + i);
      v->nickname = "访客" + std::to_string(i);
      visitors.push_back(v);
    }
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    auto grid = KLVisitorViewController::init();
    grid->setMid("3001");
    grid->setArrayImageVisitor(visitors);
    nav->pushViewController(grid, false);
    run(pf::NavigationController::kTransitionDuration);
    return grid;
  }
  std::shared_ptr<KLNavigationController> nav;
};

TEST_F(VisitorsGridTest, FiveTilesARow) {
  // Zero visitors give an empty grid that still becomes the top page.
  for (int count : {0, 7}) {
    SCOPED_TRACE(count);
    auto grid = open(count);
    ASSERT_EQ(grid->tiles().size(), static_cast<std::size_t>(count));
    if (count == 7) {
      EXPECT_EQ(grid->tiles()[4]->frame(), (pf::Rect{256, 15, 60, 80}));
      EXPECT_EQ(grid->tiles()[5]->frame(), (pf::Rect{8, 107, 60, 80})) << "the sixth starts the second row";
      EXPECT_EQ(grid->tiles()[6]->lNickname()->text(), "访客6");
      window->layoutIfNeeded();
      // Keeps a 2x PNG of the seven-tile grid under this name.
      kltest::keepSnapshot("visitors_grid.png", window->snapshot(2.0)->encodePNG());
    }
    EXPECT_EQ(nav->topViewController(), grid);
  }
}

TEST_F(VisitorsGridTest, AnAvatarOpensItsUsersProfileWithTheUidAsText) {
  auto grid = open(7);
  auto session = LoginManage::instance();
  // Starts signed out.
  session->clearSession();
  window->layoutIfNeeded();
  EXPECT_TRUE(window->tapView(grid->tiles()[1]->btnPortrait()));
  EXPECT_EQ(session->loginRequests(), 1) << "signed out: the sign-in starts";
  EXPECT_EQ(nav->topViewController(), grid);

  // Signs in with uid 302, the uid of the tile at index 2.
  session->setSession("302", "me", "t", "tolvan");
  EXPECT_TRUE(window->tapView(grid->tiles()[1]->btnPortrait()));
  run(pf::NavigationController::kTransitionDuration);
  auto profile = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  ASSERT_TRUE(profile);
  // The 13-digit uid reaches the profile unchanged, as text.
  EXPECT_EQ(profile->uid(), "9876543210123");
  EXPECT_EQ(profile->profileType(), ProfileTypeOther);

  nav->popViewControllerAnimated(false);
  // The profile's failed requests (no server here) leave their message up for a moment.
  run(3);
  EXPECT_TRUE(window->tapView(grid->tiles()[2]->btnPortrait()));
  run(pf::NavigationController::kTransitionDuration);
  profile = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->profileType(), ProfileTypeOwn) << "one's own avatar";
}

}  // namespace
