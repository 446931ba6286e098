// The picture pager as a user meets it: three live pages that follow the turns, one request for
// more near the end, the list rebuilt from the opener, deletions at either end, in the middle and
// off screen, and the page last shown handed back on leaving.
#include <gtest/gtest.h>

#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "ShareKit/ShareKitInterface.h"
#include "ShareKit/ShareViewController.h"
#include "app/UIPlaceHolderTextView.h"
#include "account/LoginManage.h"
#include "common/KLConstants.h"
#include "camera/VoicePlayer.h"
#include "detail/ImagesBrowser.h"
#include "detail/KLImageReplyViewController.h"
#include "feeds/HotViewController.h"
#include "feeds/KLRankEntity.h"
#include "feeds/PictureWallEntity.h"
#include "feeds/VotingBanner.h"
#include "feeds/VotingController.h"
#include "messages/KLCommentBarView.h"
#include "model/ImageDetailEntity.h"
#include "net/RequestInfo.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/text_view.h"
#include "platform/ui/navigation_controller.h"
#include "tests/support/media_maker.h"

namespace {

using apptest::reply;

// The list the pager is opened from: the root screen and the pager's delegate at once. It holds
// the pictures, counts the pager's asks for more and records the index it is told when the pager
// is left.
class Opener : public pf::ViewController, public ImagesBrowserDelegate {
 public:
  static std::shared_ptr<Opener> make(int n) {
    auto o = std::shared_ptr<Opener>(new Opener());
    o->grow(n);
    return o;
  }
  // Appends n pictures numbered on from the list's current size, so numbers keep counting across
  // calls: after make(30), grow(10) adds m30 to m39. Each picture's user and nickname carry the
  // same number, and both size fields are 300.
  void grow(int n) {
    for (int i = 0; i < n; ++i) {
      auto e = PictureWallEntity::create();
      e->pictureID = "m" + std::to_string(list.size());
      e->userID = "u" + std::to_string(list.size());
      e->selfUser = "小" + std::to_string(list.size());
      e->weightOfImage = "300";
      e->hightOfImage = "300";
      list.push_back(e);
    }
  }
  // Counts every ask, so the tests can tell one ask per wait from a repeat.
  void requestMoreImages() override { ++asked; }
  // Keeps the index the pager reports on leaving; -1 means the pager has not reported yet.
  void refreshTableCellIndex(int index) override { closedOn = index; }
  // Returns the current list by value, so a rebuild after grow sees the added pictures.
  std::vector<std::shared_ptr<PictureWallEntity>> cycleListData() const override { return list; }

  std::vector<std::shared_ptr<PictureWallEntity>> list;
  int asked = 0;
  int closedOn = -1;
};

class PagerTest : public apptest::AppTest {
 protected:
  // Each test signs in a session and gives fixed answers to the pages' server requests. Every
  // route answers status 0 with empty data or a fixed count, so pages built by the pager load
  // without a real server.
  void SetUp() override {
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    server.route("*", "/photos/LOGIC/reply/get.php", reply(200, R"({"status":0,"return_num":"0","data":[]})"));
    server.route("*", "/photos/LOGIC/message/get_detail.php", reply(200, R"({"status":0,"reply_count":"0"})"));
    server.route("*", "/photos/LOGIC/visitor/get.php", reply(200, R"({"status":0,"data":[]})"));
    server.route("*", "/photos/LOGIC/gift/get_remain.php", reply(200, R"({"status":0,"remain":"3"})"));
    makeWindow();
  }
  // Puts an opener with n pictures at the root, then pushes a pager set up in the order the header
  // asks for: delegate, preController, start index, pages, origin. Each transition is run to its
  // end, so the pages exist when the call returns.
  std::shared_ptr<ImagesBrowser> open(int n, int start) {
    opener = Opener::make(n);
    nav = KLNavigationController::initWithRootViewController(opener);
    window->setRootViewController(nav);
    run(pf::NavigationController::kTransitionDuration);
    auto pager = ImagesBrowser::init();
    std::vector<std::shared_ptr<ImageDetailEntity>> pages;
    std::vector<std::shared_ptr<pf::Object>> items;
    // Pages and items are built from the same list in the same order, so page i and item i are the
    // same picture.
    for (auto& e : opener->list) {
      pages.push_back(ImageDetailEntity::imageDetailEntityWithPictureWallEntity(*e));
      items.push_back(e);
    }
    pager->setDelegate(std::static_pointer_cast<ImagesBrowserDelegate>(opener));
    pager->setPreController(opener);
    pager->setCurrentPageIndex(start);
    // A start of -1 or n leaves the detail entity unset. The first test's rows check that the
    // pager then shows page 0 anyway.
    if (start >= 0 && start < n) pager->setImageDetailEntity(pages[static_cast<std::size_t>(start)]);
    pager->setDatasource(std::move(pages));
    pager->setInitialDatasource(std::move(items));
    pager->setFlagFrom(2);
    nav->pushViewController(pager, false);
    run(pf::NavigationController::kTransitionDuration);
    return pager;
  }
  // The live pages' indexes and the mid each shows.
  static std::vector<std::pair<int, std::string>> live(const ImagesBrowser& pager) {
    std::vector<std::pair<int, std::string>> out;
    for (auto& [i, page] : pager.visibleItemDict()) out.push_back({i, page->imageDetailEntity()->mid});
    return out;
  }
  // True when each live page calls back with the opener's very object at its index and its view
  // sits at the pager's frame for that index. It indexes the opener's list by page index, so every
  // live index must be inside that list.
  static bool callsBackWithItsOwnItem(const ImagesBrowser& pager, const Opener& o) {
    for (auto& [i, page] : pager.visibleItemDict()) {
      if (page->callBackEntity() != o.list[static_cast<std::size_t>(i)]) return false;
      if (page->view()->frame() != pager.pageFrame(i)) return false;
    }
    return true;
  }

  std::shared_ptr<Opener> opener;
  std::shared_ptr<KLNavigationController> nav;
};

TEST_F(PagerTest, StartIndexIsFixedAndThreePagesLiveAroundTheOneShown) {
  // Each row gives the picture count, the start index given, the page expected on screen and the
  // live pages. At either end only two pages live, because there is only one neighbour.
  struct Row {
    int n, start, shown;
    std::vector<std::pair<int, std::string>> live;
  } rows[] = {{5, -1, 0, {{0, "m0"}, {1, "m1"}}},
              {5, 5, 0, {{0, "m0"}, {1, "m1"}}},
              {5, 2, 2, {{1, "m1"}, {2, "m2"}, {3, "m3"}}},
              {5, 4, 4, {{3, "m3"}, {4, "m4"}}},
              {1, 0, 0, {{0, "m0"}}}};
  for (const auto& r : rows) {
    auto pager = open(r.n, r.start);
    EXPECT_EQ(pager->currentPageIndex(), r.shown);
    EXPECT_EQ(live(*pager), r.live) << r.n << " " << r.start;
    EXPECT_DOUBLE_EQ(pager->pageScrollView()->contentOffset().x, pager->pageScrollView()->frame().width() * r.shown);
    EXPECT_TRUE(pager->pageAt(r.shown)->isCurrentView());
    ASSERT_TRUE(settle());
  }
  // The geometry: a 10-point gap on both sides of every page.
  auto pager = open(5, 2);
  // A worked case: in a window 320 wide the scroll view is 340 wide at x -10. Page 2 then starts
  // at 340*2+10 = 690 and is 320 wide, so it fills the screen.
  const auto sv = pager->pageScrollView()->frame();
  EXPECT_DOUBLE_EQ(sv.x(), -10);
  EXPECT_DOUBLE_EQ(sv.width(), window->bounds().width() + 20);
  EXPECT_EQ(pager->pageFrame(2), pf::Rect(sv.width() * 2 + 10, 0, sv.width() - 20, sv.height()));
  EXPECT_DOUBLE_EQ(pager->pageScrollView()->contentSize().width, sv.width() * 5);

  // Turning right drops the page on the left; each page is made fresh.
  auto old = pager->pageAt(3);
  pager->showPage(3);
  EXPECT_EQ(live(*pager), (std::vector<std::pair<int, std::string>>{{2, "m2"}, {3, "m3"}, {4, "m4"}}));
  EXPECT_EQ(pager->pageAt(3), old);
  EXPECT_TRUE(pager->pageAt(3)->isCurrentView());
  EXPECT_FALSE(pager->pageAt(2)->isCurrentView());
  EXPECT_EQ(pager->imageDetailEntity()->mid, "m3");
  EXPECT_TRUE(callsBackWithItsOwnItem(*pager, *opener));
  ASSERT_TRUE(settle());
}

TEST_F(PagerTest, AsksOnceWhenFourOrFewerRemainAndRebuildsFromTheOpener) {
  // The count minus the shown index is 5 at page 25, above kMoreThreshold, so there is no ask. At
  // page 26 it is 4, which asks.
  auto pager = open(30, 20);
  pager->showPage(25);
  EXPECT_EQ(opener->asked, 0);
  pager->showPage(26);
  EXPECT_EQ(opener->asked, 1);
  // Page 27 is also near the end, but the first ask is still unanswered, so nothing is sent.
  pager->showPage(27);
  EXPECT_EQ(opener->asked, 1);
  // A failure lets the next turn ask again; a success not asked for changes nothing.
  pager->requestWrongCycleData(*opener);
  pager->showPage(28);
  EXPECT_EQ(opener->asked, 2);
  // The opener grows to 40 before it answers, because the pager rebuilds from cycleListData, not
  // from the empty value passed.
  opener->grow(10);
  pager->requestSuccesCycleData_withData(*opener, pf::Value());
  EXPECT_EQ(pager->datasource().size(), 40u);
  EXPECT_FALSE(pager->isWaitingForMore());
  EXPECT_DOUBLE_EQ(pager->pageScrollView()->contentSize().width, pager->pageScrollView()->frame().width() * 40);
  // Five more arrive without an ask; the pager keeps its 40 pages.
  opener->grow(5);
  pager->requestSuccesCycleData_withData(*opener, pf::Value());
  EXPECT_EQ(pager->datasource().size(), 40u);
  // The next settling makes the missing right neighbour from the new list.
  pager->showPage(29);
  EXPECT_EQ(live(*pager).back(), (std::pair<int, std::string>{30, "m30"}));
  EXPECT_TRUE(callsBackWithItsOwnItem(*pager, *opener));

  // Back: the opener hears the page shown last.
  pager->backPush();
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(opener->closedOn, 29);
  EXPECT_EQ(nav->topViewController(), opener);
  ASSERT_TRUE(settle());
}

TEST_F(PagerTest, DeletionsSlideThePagesAndKeepEachWithItsOwnItem) {
  // The last page: back to the one before it.
  auto pager = open(5, 4);
  opener->list.erase(opener->list.begin() + 4);
  pager->deleteAction(4);
  // Gives the slide back to page 3 time to finish.
  run(0.3);
  EXPECT_EQ(pager->currentPageIndex(), 3);
  EXPECT_EQ(pager->lastDisplayIndex(), 3);
  EXPECT_EQ(live(*pager), (std::vector<std::pair<int, std::string>>{{2, "m2"}, {3, "m3"}}));
  EXPECT_EQ(pager->imageDetailEntity()->mid, "m3");
  EXPECT_TRUE(pager->pageScrollView()->isScrollEnabled());

  // A middle page: the next one slides into its place.
  pager->showPage(2);
  // The live page for m3; after the deletion this same object must sit at index 2.
  auto next = pager->pageAt(3);
  opener->list.erase(opener->list.begin() + 2);
  pager->deleteAction(2);
  // The detail entity switches to the incoming picture at once, before the slide has run.
  EXPECT_EQ(pager->imageDetailEntity()->mid, "m3");
  run(0.5);
  EXPECT_EQ(pager->currentPageIndex(), 2);
  EXPECT_EQ(pager->pageAt(2), next);
  EXPECT_EQ(live(*pager), (std::vector<std::pair<int, std::string>>{{1, "m1"}, {2, "m3"}}));
  EXPECT_TRUE(callsBackWithItsOwnItem(*pager, *opener));

  // A page off screen (deleted from elsewhere): the pages after it move one place left.
  opener->list.erase(opener->list.begin() + 0);
  // The list is now m0, m1, m3. Deleting m0 moves the shown index from 2 to 1 at once, with no
  // animation. The offset of one page width keeps m3 where it was on screen.
  pager->deleteAction(0);
  EXPECT_EQ(pager->currentPageIndex(), 1);
  EXPECT_EQ(pager->datasource().size(), 2u);
  EXPECT_EQ(live(*pager), (std::vector<std::pair<int, std::string>>{{0, "m1"}, {1, "m3"}}));
  EXPECT_TRUE(callsBackWithItsOwnItem(*pager, *opener));
  EXPECT_DOUBLE_EQ(pager->pageScrollView()->contentOffset().x, pager->pageScrollView()->frame().width());

  // The only one left closes the pager.
  opener->list.erase(opener->list.begin());
  pager->deleteAction(0);
  run(0.5);
  opener->list.erase(opener->list.begin());
  pager->deleteAction(0);
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), opener);
  ASSERT_TRUE(settle());
}

TEST_F(PagerTest, ARaisedCommentBarStopsSidewaysScrollingAndThePagerMidListDraws) {
  auto pager = open(10, 4);
  ASSERT_TRUE(settle());
  run(2.5);
  window->layoutIfNeeded();
  // Keeps an image of the pager mid-list, with its neighbours loaded.
  kltest::keepSnapshot("pager_mid_list.png", window->snapshot()->encodePNG());
  auto page = pager->pageAt(4);
  ASSERT_TRUE(page->commentBarView());
  // Focusing the bar's text view raises the bar, and the pager stops sideways scrolling.
  // resetCommentBarView lowers the bar, and scrolling works again.
  page->commentBarView()->tvComment()->becomeFirstResponder();
  EXPECT_FALSE(pager->pageScrollView()->isScrollEnabled());
  page->resetCommentBarView();
  EXPECT_TRUE(pager->pageScrollView()->isScrollEnabled());
  // Leaving retires every page's bar.
  std::weak_ptr<KLImageReplyViewController> weakPage = page;
  page.reset();
  // Pops without animation while the test drops its own references; the opener still hears 4, the
  // page shown.
  nav->popViewControllerAnimated(false);
  pager.reset();
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(opener->closedOn, 4);
  ASSERT_TRUE(settle());
}

// A screen pushed over the pager takes the keyboard for itself: the pages stop listening while
// covered, so that coming back finds the comment bar at rest, the table whole and the pager turning.
TEST_F(PagerTest, AShareScreensKeyboardOverThePagerLeavesThePagesAsTheyWere) {
  auto pager = open(10, 4);
  ASSERT_TRUE(settle());
  run(2.5);
  auto page = pager->pageAt(4);
  ASSERT_TRUE(page && page->commentBarView());
  // Frames taken before the share screen covers the pager, to compare with after it is popped.
  const pf::Rect bar = page->commentBarView()->frame(), table = page->tableView()->frame();
  auto share = ShareViewController::initWithNibName_bundle_withImage(pf::Image::create(300, 200, 1.0, pf::Color::red()));
  share->setShareType(ShareKitTypeSinaWeibo);
  nav->pushViewController(share, true);
  run(pf::NavigationController::kTransitionDuration);
  // The share screen focuses its own text view on appearing, which brings up the keyboard.
  ASSERT_TRUE(share->textView()->isFirstResponder());
  ASSERT_TRUE(pf::Keyboard::shared().isVisible());
  run(pf::Keyboard::kDuration);
  nav->popViewControllerAnimated(true);
  // Waits for both the pop and the keyboard going down.
  run(pf::NavigationController::kTransitionDuration + pf::Keyboard::kDuration);
  ASSERT_EQ(nav->topViewController(), pager);
  ASSERT_FALSE(pf::Keyboard::shared().isVisible());
  EXPECT_FALSE(page->commentBarView()->isRaisedReplyBar());
  EXPECT_EQ(page->commentBarView()->frame(), bar);
  EXPECT_EQ(page->tableView()->frame(), table);
  EXPECT_TRUE(pager->pageScrollView()->isScrollEnabled()) << "the pager turns again";
  // Shown again, the page answers its own bar's keyboard.
  page->commentBarView()->tvComment()->becomeFirstResponder();
  run(pf::Keyboard::kDuration);
  EXPECT_TRUE(page->commentBarView()->isRaisedReplyBar());
  EXPECT_FALSE(pager->pageScrollView()->isScrollEnabled());
  page->resetCommentBarView();
  ASSERT_TRUE(settle());
}

// A page the pager retires lets its answers go: a comments page still being parsed for it is
// dropped, not shown on a page nobody sees.
TEST_F(PagerTest, ARetiredPageDropsTheCommentsItWasStillParsing) {
  auto pager = open(10, 4);
  ASSERT_TRUE(settle());
  auto page = pager->pageAt(5);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->arrayReply().empty());
  // A body with one reply. If it reached the page, arrayReply would no longer be empty.
  const std::string body = R"({"status":0,"return_num":"1","data":[{"rid":"91","uid":"8","content":"好看","nick_name":"小八"}]})";
  RequestInfo info = pf::Value::dict({{kRequestInfoCode, kImageReplyNotification},
                                      {kRequestInfoHTTPStatus, 200},
                                      {kRequestInfoData, pf::Value(pf::Bytes(body.begin(), body.end()))}});
  page->requestSucces(info);
  // Retired before the parse comes back to the main thread.
  pager->showPage(1);
  ASSERT_FALSE(pager->pageAt(5));
  drain();
  drain();
  EXPECT_TRUE(page->arrayReply().empty());
  ASSERT_TRUE(settle());
}

TEST_F(PagerTest, OnlyATurnOffEitherEndStopsTheVoiceClip) {
  auto pager = open(10, 0);
  auto player = VoicePlayer::instance();
  kltest::ClipRecipe tone;
  tone.container = "ipod";
  tone.video = false;
  tone.seconds = 5;
  // A five-second audio-only tone, written under the test's home folder.
  const std::string clip = kltest::makeMedia(tone, homePath(), "clip.m4a");
  struct Row {
    int from, to;
    bool stops;
  } rows[] = {{0, 1, true}, {3, 4, false}, {9, 8, true}, {5, 4, false}, {4, 3, false}};
  for (const auto& r : rows) {
    pager->showPage(r.from);
    // Every row restarts the clip, so each row is checked on its own.
    ASSERT_TRUE(player->playClipAtPath(clip));
    ASSERT_TRUE(player->isPlaying());
    pager->showPage(r.to);
    EXPECT_EQ(player->isPlaying(), !r.stops) << r.from << " -> " << r.to;
  }
  player->stopPlaying();
  ASSERT_TRUE(settle());
}

TEST(PagerPages, HotAndContestItemsBecomeDetailRecords) {
  auto hot = HotPhotoEntity::create();
  hot->mid = "900000000123";
  hot->userID = "u1";
  hot->hotWidh = "320";
  hot->hotHeight = "480";
  hot->head = "h1";
  hot->nickname = "小一";
  hot->creatTime = "3分钟前";
  auto entry = VotingList::init();
  entry->mid = "900000000456";
  entry->uid = "u2";
  // Fractional sizes become whole-number strings: 640.7 gives "640", not "641", so the fraction is
  // cut off rather than rounded.
  entry->imageWidth = 640.7f;
  entry->imageHeight = 479.2f;
  entry->imageID = "i2";
  entry->nick = "小二";
  entry->createTime = "1小时前";
  struct Row {
    std::shared_ptr<ImageDetailEntity> page;
    const char *mid, *uid, *width, *height, *picture, *nickname, *time;
  } rows[] = {
      {HotViewController::imageDetailEntityWithHotPhoto(*hot), "900000000123", "u1", "320", "480", "h1", "小一", "3分钟前"},
      {VotingController::imageDetailEntityWithVotingList(*entry), "900000000456", "u2", "640", "479", "i2", "小二",
       "1小时前"}};
  for (const auto& r : rows) {
    EXPECT_EQ(r.page->mid, r.mid);
    EXPECT_EQ(r.page->uid, r.uid);
    EXPECT_EQ(r.page->width, r.width);
    EXPECT_EQ(r.page->height, r.height);
    // The picture stands for the avatar too: these lists carry no avatar of their own.
    EXPECT_EQ(r.page->pictureId, r.picture);
    EXPECT_EQ(r.page->portraitId, r.picture);
    EXPECT_EQ(r.page->nickname, r.nickname);
    EXPECT_EQ(r.page->createTime, r.time);
  }
}

}  // namespace
