// The live room's two cells and its picture viewer, filled from messages as the screen fills
// them.
#include <gtest/gtest.h>

#include "app/AppTestFixture.h"
#include "app/HeadView.h"
#include "app/KLNavigationController.h"
#include "common/Hex.h"
#include "liveroom/KLLiveRoomAnchorCell.h"
#include "liveroom/KLLiveRoomAudienceCell.h"
#include "liveroom/KLPhotoBrowser.h"
#include "liveroom/KLVoicePlayerButton.h"
#include "model/CommentEntity.h"
#include "model/ImageDetailEntity.h"
#include "model/LiveRoomMsgEntity.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "tests/support/platform_test.h"

namespace {

// Builds a message from a dictionary shaped like a server record: fixed ids, a sender at wealth
// level "3" whose wealth flag follows `wealthy`, and a receiver with uid "-1".
std::shared_ptr<LiveRoomMsgEntity> message(const std::string& type, const std::string& nick, bool wealthy,
                                           const std::string& content) {
  pf::Value sender = pf::Value::dict({{"uid", "4001"}, {"nick_name", nick}, {"is_wealthed", wealthy ? "1" : "0"},
                                      {"wealth_level", "3"}});
  return LiveRoomMsgEntity::liveRoomMsgEntityWithDictionary(pf::Value::dict(
      {{"lmid", "1"}, {"type", type}, {"uid", "4001"}, {"content", content}, {"sender", sender},
       {"receiver", pf::Value::dict({{"uid", "-1"}})}}));
}

// Each case gives a message type, whether the sender is wealthy, and whether the anchor sent it.
// It then checks the name colour and weight at index 0, the colour of the content, and the avatar
// size.
TEST(LiveRoomCellsTest, AudienceNamesAreColouredByWealthAndKind) {
  const pf::Color black = pf::Color::black(), red = Hex::colorWithHex(0xFFB63624), blue = Hex::colorWithHex(0xFF6A99D4);
  struct Case {
    const char* name;
    std::string type;
    bool wealthy, anchor;
    pf::Color nameColour, textColour;
    bool boldName;
  } cases[] = {
      {"a member", "0", false, false, blue, black, true},
      {"a wealthy member", "0", true, false, red, black, true},
      {"a wealthy member's notice", "2", true, false, red, red, true},
      {"a plain notice", "2", false, false, black, black, true},
      {"the anchor", "1", false, true, red, red, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = KLLiveRoomAudienceCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, "AudienceCell");
    auto m = message(c.type, "阿狸", c.wealthy, "你好[微笑]");
    cell->refreshCellWithEntity_isAnchor(*m, c.anchor);
    const pf::AttributedText& text = cell->attLabel()->attributedText();
    // A wealthy sender's notice is expected to show the live-room nickname built from the wealth
    // level; every other case shows the plain name.
    const std::string prefix = (c.type == "2" && c.wealthy ? "3级富豪阿狸" : "阿狸") + std::string(" ");
    EXPECT_EQ(text.string().substr(0, prefix.size()), prefix);
    EXPECT_EQ(text.colorAt(0), c.nameColour);
    EXPECT_EQ(text.fontAt(0).bold, c.boldName);
    const std::size_t after = text.length() - 2;  // inside "你好"
    EXPECT_EQ(text.colorAt(after - 1), c.textColour);
    EXPECT_FALSE(text.fontAt(after - 1).bold);
    // The emoji markup in the content must become an inline attachment rather than literal text.
    EXPECT_FALSE(text.attachmentRuns().empty()) << "the emoji is a picture";
    const double avatar = c.type == "0" ? 30 : 20;
    EXPECT_EQ(cell->btnHeadView()->frame().width(), avatar);
  }
}

// Each case gives a type, the clip length text, and lstatus, then expects a bubble size and
// spinner state. For example, "60" gives 60 x 220 / 120 = 110 and "600" is cut to 220. Waiting
// pictures are 85 x 42, and a complete picture is 108 x 104.
TEST(LiveRoomCellsTest, VoiceBubblesGrowWithTheClipUpTo220PointsAndPicturesWaitWithASpinner) {
  struct Case {
    std::string type;
    std::string voice;
    int lstatus;
    double width, height;
    bool spinning;
  } cases[] = {
      {"4", "10", 0, 55, 42, false},  {"4", "60", 0, 110, 42, false}, {"4", "120", 0, 220, 42, false},
      {"4", "600", 0, 220, 42, false}, {"4", "0", 1, 55, 42, true},    {"3", "0", 1, 85, 42, true},
      {"3", "0", 0, 108, 104, false},
      // Waiting is one rule: any lstatus but 0 and 2, or a clip without its length yet.
      {"3", "0", 3, 85, 42, true},     {"3", "0", -1, 85, 42, true},   {"3", "0", 2, 108, 104, false},
      {"4", "0", 0, 55, 42, true},     {"4", "0", 2, 55, 42, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + " " + c.voice + " " + std::to_string(c.lstatus));
    auto cell = KLLiveRoomAnchorCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, "AnchorCell");
    auto m = CommentEntity::create();
    m->type = c.type;
    m->voiceLength = c.voice;
    m->lstatus = c.lstatus;
    m->showTime = false;
    cell->refreshCellWithEntity_isMine(*m, false);
    const pf::Rect bubble = cell->ivBackground()->frame();
    EXPECT_EQ(bubble.x(), 60);
    // showTime is false in every case, so the bubble's top is 10.
    EXPECT_EQ(bubble.y(), 10);
    EXPECT_EQ(bubble.width(), c.width);
    EXPECT_EQ(bubble.height(), c.height);
    EXPECT_EQ(cell->activityView()->isAnimating(), c.spinning);
    if (c.type == "4") {
      EXPECT_FALSE(cell->ivBackgroundBtn()->isHidden());
      EXPECT_EQ(cell->ivBackgroundBtn()->frame().width(), bubble.width());
      EXPECT_FALSE(cell->btnVoicePlayer()->isEnabled());
      // The heard mark is only placed for clips with a nonzero length.
      if (c.voice != "0") {
        EXPECT_EQ(cell->ivVoiceHadPlayed()->frame().x(), bubble.x() + bubble.width() + 5);
      }
    }
  }
  // 30 s scales to exactly 30 x 220 / 120 = 55, the minimum.
  EXPECT_EQ(KLLiveRoomAnchorCell::voiceBubbleWidth(30), 55);
}

TEST(LiveRoomCellsTest, TheViewersDisplayedHeight) {
  struct Case {
    double width, height, d;
  } cases[] = {{150, 150, 350}, {240, 240, 240}, {600, 400, 200}, {300, 200, 400}, {0, 400, 400}, {-3, 600, 600}};
  for (const auto& c : cases) EXPECT_EQ(KLPhotoBrowser::displayHeight(c.width, c.height), c.d) << c.width << "x" << c.height;
}

class PhotoBrowserTest : public apptest::AppTest {};

TEST_F(PhotoBrowserTest, TheCardTakesItsHeightAndLoadsThePictureAtItsOwnSize) {
  // Every resize request gets back a 600 x 400 PNG, so the card loads a picture of the entity's
  // stated size.
  server.route("*", "/resize.php", apptest::reply(200, apptest::pngOf(600, 400, pf::Color(0xFF6FA8DCu)), "image/png"));
  makeWindow();
  auto nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
  window->setRootViewController(nav);
  run(0);
  auto entity = ImageDetailEntity::create();
  entity->pictureId = "3004";
  entity->width = "600";
  entity->height = "400";
  entity->nickname = "小鹿主播";
  auto viewer = KLPhotoBrowser::init();
  viewer->setEntityImageDetail(entity);
  nav->pushViewController(viewer, true);
  run(pf::NavigationController::kTransitionDuration);
  settle();
  EXPECT_EQ(viewer->imageHeightDisplay(), 200);
  // The picture card sits at (10, 5), 300 wide and as tall as the displayed height.
  EXPECT_EQ(viewer->btnPicture()->frame(), (pf::Rect{10, 5, 300, 200}));
  EXPECT_EQ(viewer->scrollView()->contentSize().height, 219);
  EXPECT_EQ(viewer->title(), "小鹿主播");
  auto asked = requestsTo("/resize.php");
  ASSERT_FALSE(asked.empty());
  // The picture request asks for the picture at its own 600 x 400 size.
  EXPECT_NE(asked.back().target.find("b600_400"), std::string::npos);
  run(1);
  kltest::keepSnapshot("liveroom_viewer_card.png", window->snapshot(2.0)->encodePNG());

  // An empty nickname leaves the title as it was.
  auto untitled = KLPhotoBrowser::init();
  auto plain = ImageDetailEntity::create();
  plain->width = "150";
  plain->height = "150";
  untitled->setEntityImageDetail(plain);
  untitled->setTitle("前");
  nav->pushViewController(untitled, true);
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(untitled->title(), "前");
  EXPECT_EQ(untitled->imageHeightDisplay(), 350);
}

}  // namespace
