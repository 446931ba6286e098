// The screen bases on a real navigation stack: the list base's refresh cycle against the fixture
// server and its sliding top bar, the bar-building base, the avatar badge and the load-more footer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "app/AppImages.h"
#include "app/AppTestFixture.h"
#include "camera/VoicePlayer.h"
#include "tests/support/media_maker.h"
#include "app/HeadView.h"
#include "app/KLLoadingMoreView.h"
#include "app/KLNavigationController.h"
#include "app/NaviParentViewController.h"
#include "app/PubFun.h"
#include "app/PromptButton.h"
#include "app/QRVViewController.h"
#include "model/CommentEntity.h"
#include "model/FansEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "platform/ui/animation.h"
#include "platform/ui/window.h"

namespace {

using apptest::reply;

// A list that asks the fixture server for its first page on every refresh.
class TestList : public QRVViewController {
 public:
  // The constructor is protected, so the list is made shared here; viewDidLoad and refreshData
  // both rely on shared_from_this.
  static std::shared_ptr<TestList> make(std::string path) {
    auto l = std::shared_ptr<TestList>(new TestList());
    l->path = std::move(path);
    return l;
  }
  void viewDidLoad() override {
    // The table fills the view and is given 2000 points of content, so it has room to scroll well
    // past the bar's height.
    table = pf::TableView::create(view()->bounds());
    view()->addSubview(table);
    table->setContentSize({view()->bounds().width(), 2000});
    // Makes the controller the table's delegate, so scrolling reaches the base's header and bar
    // handling.
    table->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(std::static_pointer_cast<QRVViewController>(
        shared_from_this())));
    // Called only after the table exists, as the base requires.
    loadRefreshTableHeaderView(table);
  }
  void refreshData() override {
    // The base call stops the playing clip, which the first test checks.
    QRVViewController::refreshData();
    ++refreshes;
    // Posts to the fixture path; the outcome comes back to requestSucces or requestWrong below.
    httpConnection()->requestData_withInfo(std::dynamic_pointer_cast<RequestCallback>(shared_from_this()),
                                           pf::Value::dict({{"url", path}, {"code", "list"}}));
  }
  void requestSucces(RequestInfo) override {
    ++answers;
    // Both callbacks close the header, so refresh() turns false on either outcome.
    doneLoadingTableViewHeaderData();
  }
  void requestWrong(RequestInfo) override {
    ++failures;
    doneLoadingTableViewHeaderData();
  }
  std::shared_ptr<pf::TableView> table;
  std::string path;
  int refreshes = 0, answers = 0, failures = 0;

 protected:
  TestList() = default;
};

class HomePage : public QRVHomePage {
 public:
  std::shared_ptr<pf::View> topBar() const override { return bar; }
  // The bar is 40 points tall, so the table can slide by at most 40 points.
  std::shared_ptr<pf::View> bar = pf::View::create({0, 0, 320, 40});
};

class ScreenBasesTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // Each test starts from a navigation stack with a plain root, so a pushed list goes through
    // viewDidLoad and appears.
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    makeWindow()->setRootViewController(nav);
    run(0);
  }
  void push(const std::shared_ptr<pf::ViewController>& vc) {
    nav->pushViewController(vc, true);
    // Waits out the push transition, so the list has loaded and appeared before the test acts.
    run(pf::NavigationController::kTransitionDuration);
  }
  // A finger pulling the list down from its top.
  void pull(const std::shared_ptr<TestList>& list, double by) {
    // Drags on the table from y 100 down to y 100 + by; 150 points is enough to trigger the
    // header, as the first test shows.
    window->pan(list->table, {160, 100}, {160, 100 + by}, 20, 0.5);
  }
  std::shared_ptr<KLNavigationController> nav;
};

TEST_F(ScreenBasesTest, PullRefreshesOnceAndTheReplyClosesTheHeader) {
  server.route("POST", "/list.php", reply(200, R"({"status":0,"data":[]})"));
  // The fault holds the reply back, so the list is still loading while the second pull and the
  // programmatic refresh are tried.
  server.fault("POST", "/list.php", kltest::Fault{.delay = 0.2});
  auto list = TestList::make(url("/list.php?"));
  push(list);
  kltest::ClipRecipe tone;
  tone.container = "ipod";
  tone.video = false;
  tone.seconds = 5;
  // A five-second clip is playing, so the refresh can be seen to stop it.
  ASSERT_TRUE(VoicePlayer::instance()->playClipAtPath(kltest::makeMedia(tone, homePath(), "clip.m4a")));

  pull(list, 150);
  // The pull has triggered: the flag is set and the header shows that it is loading.
  EXPECT_TRUE(list->refresh());
  EXPECT_EQ(list->refreshView()->state(), pf::RefreshState::Loading);
  EXPECT_EQ(list->refreshes, 1);
  EXPECT_FALSE(VoicePlayer::instance()->isPlaying());  // refreshing leaves the clip behind

  // While it loads, neither a second pull nor a programmatic refresh starts anything.
  run(1);
  pull(list, 150);
  auto offset = list->table->contentOffset();
  // reloadTableViewHeaderDataSource returns early while refresh_ is set, so the offset does not
  // jump to -68.
  list->reloadTableViewHeaderDataSource();
  EXPECT_EQ(list->table->contentOffset(), offset);
  EXPECT_EQ(list->refreshes, 1);

  ASSERT_TRUE(kltest::runUntil([&] { return list->answers == 1; }));
  EXPECT_FALSE(list->refresh());
  EXPECT_EQ(list->refreshView()->state(), pf::RefreshState::Normal);
  // Only one request reached the server despite the second pull.
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ScreenBasesTest, ProgrammaticRefreshAndAFailureStillCloseTheHeader) {
  server.route("POST", "/bad.php", reply(200, "no"));
  // Dropping the connection makes the request fail, which routes the outcome to requestWrong.
  server.fault("POST", "/bad.php", kltest::Fault{.drop = true});
  auto list = TestList::make(url("/bad.php?"));
  push(list);
  list->reloadTableViewHeaderDataSource();
  // -68 is kPullOffset, applied without animation before the header is told that the drag ended.
  EXPECT_EQ(list->table->contentOffset().y, -68);
  EXPECT_TRUE(list->refresh());
  ASSERT_TRUE(kltest::runUntil([&] { return list->failures == 1; }));
  EXPECT_FALSE(list->refresh());
  EXPECT_EQ(list->refreshView()->state(), pf::RefreshState::Normal);
}

TEST_F(ScreenBasesTest, TopBarSlidesWithTheListOnlyWhenAsked) {
  auto list = TestList::make(url("/list.php?"));
  auto home = std::make_shared<HomePage>();
  list->setHomeController(home);
  push(list);
  // Recorded from the table's bounds when the header was attached.
  pf::Rect original = list->originalRect();
  auto table = list->table;

  // Off: nothing moves.
  table->setContentOffset({0, 30});
  // slideTopItem is off by default, so scrolling leaves the frame alone.
  EXPECT_EQ(table->frame(), original);

  list->setSlideTopItem(true);
  // Each row gives an offset, then the expected frame y and height. 10.2 rounds up to 11; 40 and
  // 500 both clamp to the 40-point bar; -20 and 0 restore the original rect. The height grows by
  // what y loses, so the bottom edge stays put.
  struct Row {
    double offset;
    double y, height;
  } rows[] = {{10.2, -11, original.height() + 11}, {40, -40, original.height() + 40},
              {500, -40, original.height() + 40}, {-20, original.y(), original.height()},
              {25, -25, original.height() + 25},  {0, original.y(), original.height()}};
  for (const auto& r : rows) {
    // The offset change reaches scrollViewDidScroll through the table's delegate.
    table->setContentOffset({0, r.offset});
    EXPECT_DOUBLE_EQ(table->frame().y(), r.y) << r.offset;
    EXPECT_DOUBLE_EQ(table->frame().height(), r.height) << r.offset;
  }
  // The last row ends at offset 0, so the frame is the original again.
  EXPECT_EQ(table->frame(), original);

  // Lifting the finger: a fling towards later rows away from the top hides the bar.
  struct Lift {
    // Each lift gives an offset and a velocity, then the bar's y and the animation's duration. A
    // positive velocity at offset 100 hides the bar over 0.5 s; a negative one, or offset 0, shows
    // it over 0.1 s.
    double offset, velocity, barY, duration;
  } lifts[] = {{100, 1.5, -40, 0.5}, {100, -1.5, 0, 0.1}, {0, 1.5, 0, 0.1}};
  for (const auto& l : lifts) {
    table->setContentOffset({0, l.offset});
    // Clearing the log first makes each lift's animation the only entry in it.
    pf::Animation::clearLog();
    pf::Point target = table->contentOffset();
    list->scrollViewWillEndDragging_withVelocity_targetContentOffset(*table, {0, l.velocity}, &target);
    EXPECT_DOUBLE_EQ(home->bar->frame().y(), l.barY) << l.offset << " " << l.velocity;
    // Every lift animates, even when the bar is already where it is going.
    ASSERT_EQ(pf::Animation::log().size(), 1u);
    EXPECT_DOUBLE_EQ(pf::Animation::log()[0].duration, l.duration);
  }
  // With the bar hidden, a scroll to the top brings it back to y 0.
  home->bar->setFrame({0, -40, 320, 40});
  EXPECT_TRUE(list->scrollViewShouldScrollToTop(*table));
  EXPECT_DOUBLE_EQ(home->bar->frame().y(), 0);

  // Without a home page the bar rules do nothing and the list scrolls normally.
  list->setHomeController({});
  // With no home page, topBar() is null, so barHeight is 0 and any positive offset leaves the
  // height at the original plus 0.
  table->setContentOffset({0, 300});
  EXPECT_DOUBLE_EQ(table->frame().height(), original.height());
}

class Editor : public NaviParentViewController {
 public:
  // The default right title is used unless a test passes another, including an empty one.
  static std::shared_ptr<Editor> make(std::string right = "发送") {
    auto editor = std::shared_ptr<Editor>(new Editor());
    editor->right_ = std::move(right);
    return editor;
  }
  void viewDidLoad() override {
    NaviParentViewController::viewDidLoad();
    setNaviBarWithRigthtBtnTitle_LeftBtnTitle(right_, std::string(kBackTitle));
    setTitle("意见反馈");
  }
  void rightBarButtonAction() override { ++sends; }
  void leftBarButtonAction() override { navigationController()->popViewControllerAnimated(true); }
  int sends = 0;

 protected:
  Editor() = default;

 private:
  std::string right_;
};

TEST_F(ScreenBasesTest, NaviParentBuildsItsOwnBar) {
  auto editor = Editor::make();
  push(editor);
  ASSERT_TRUE(editor->titleLabel());
  EXPECT_EQ(editor->titleLabel()->text(), "意见反馈");
  EXPECT_EQ(editor->navigationItem().titleView(), editor->titleLabel());
  EXPECT_GT(editor->titleLabel()->frame().width(), 0);
  EXPECT_EQ(editor->rightButton()->titleForState(0).value_or(""), "发送");
  // The back button also carries an image for the highlighted state.
  EXPECT_TRUE(editor->leftButton()->imageForState(pf::ControlState::Highlighted));

  EXPECT_TRUE(window->tapView(editor->rightButton()));
  EXPECT_EQ(editor->sends, 1);
  EXPECT_TRUE(window->tapView(editor->leftButton()));
  run(1);
  // The pop leaves only the root on the stack.
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ScreenBasesTest, TheRightButtonShowsItsShortTitleWholeBesideTheCheckMark) {
  // Three two-character titles and one four-character title.
  for (const char* title : {"保存", "发布", "发送", "确定提交"}) {
    SCOPED_TRACE(title);
    auto editor = Editor::make(title);
    push(editor);
    window->layoutIfNeeded();
    auto button = editor->rightButton();
    auto label = button->titleLabel();
    ASSERT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), title);
    // Whole: the label is as wide as its text needs, not cut to an ellipsis.
    EXPECT_GE(label->frame().width() + 1e-9, label->sizeThatFits({}).width);
    EXPECT_GE(label->frame().minX(), button->imageView()->frame().maxX() - 1e-9) << "beside the check mark";
    EXPECT_LE(label->frame().maxX(), button->bounds().width() + 1e-9);
    // The button's rect, converted into the bar's coordinates, must stay within the bar's width.
    const pf::Rect onBar = button->convertRectTo(button->bounds(), nav->navigationBar().get());
    EXPECT_LE(onBar.maxX(), nav->navigationBar()->bounds().width());
    EXPECT_GE(onBar.width(), 48) << "never narrower than before";
    // Popped without animation, so each title's editor is pushed onto a stack holding only the
    // root.
    nav->popViewControllerAnimated(false);
    run(0);
  }
  // Without a title the button keeps its 48 points.
  auto plain = Editor::make("");
  push(plain);
  // With no title the button is not widened.
  EXPECT_EQ(plain->rightButton()->frame().width(), 48);
}

// How a background reads in a snapshot: the pixels of one tile at `origin` (window points, scale
// 1), the colours it holds and how many of them differ from the same pixel `tiles` - 1 tiles
// further right or further down.
struct TileCheck {
  // Pixel pairs that differ; each pixel is compared tiles - 1 times to the right and tiles - 1
  // times downward.
  int mismatches = 0;
  // The number of distinct colours in the first tile.
  std::size_t colours = 0;
};
// For a 16-point tile and 4 tiles, each of the 256 pixels is compared with 3 pixels to the right
// and 3 below, 1536 comparisons in all; mismatches is 0 only if every one matches.
TileCheck checkTiles(const pf::Image& shot, pf::Point origin, int tile, int tiles) {
  TileCheck out;
  std::vector<pf::Color> seen;
  // The origin is truncated to whole pixels, since the snapshot is read at scale 1.
  const int ox = static_cast<int>(origin.x), oy = static_cast<int>(origin.y);
  for (int y = 0; y < tile; ++y)
    for (int x = 0; x < tile; ++x) {
      const pf::Color c = shot.pixel(ox + x, oy + y);
      if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
      for (int k = 1; k < tiles; ++k) {
        if (!(shot.pixel(ox + x + k * tile, oy + y) == c)) ++out.mismatches;
        if (!(shot.pixel(ox + x, oy + y + k * tile) == c)) ++out.mismatches;
      }
    }
  out.colours = seen.size();
  return out;
}

// "bg" is a 16-point tile: the screens show it repeated, never one tile smeared over the screen.
TEST_F(ScreenBasesTest, ScreenBackgroundsRepeatTheirTile) {
  auto editor = Editor::make();
  push(editor);
  auto shot = window->snapshot();
  // Below the navigation bar, on a whole tile of the view's pattern.
  pf::Point start = editor->view()->convertPointTo({16, 80}, window.get());
  TileCheck screen = checkTiles(*shot, start, 16, 4);
  // A one-colour tile would pass the mismatch check trivially, so at least two colours are
  // required.
  EXPECT_GE(screen.colours, 2u) << "the tile has a pattern to repeat";
  EXPECT_EQ(screen.mismatches, 0);

  auto view = pf::View::create({40, 60, 200, 300});
  window->addSubview(view);
  // The checks below expect setBackView to add a full-size subview and to turn the view's
  // background black.
  PubFun::setBackView(view);
  ASSERT_FALSE(view->subviews().empty());
  EXPECT_EQ(view->subviews().back()->frame(), pf::Rect(0, 0, 200, 300));
  EXPECT_EQ(view->backgroundColor(), pf::Color::black());
  shot = window->snapshot();
  // Starts one tile inside the view, at window point (56, 76), and compares across 5 tiles.
  TileCheck back = checkTiles(*shot, {40 + 16, 60 + 16}, 16, 5);
  EXPECT_GE(back.colours, 2u);
  EXPECT_EQ(back.mismatches, 0);
}

TEST(HeadViewTest, BadgePrecedence) {
  kltest::TempHome home;
  // The five badges differ, so the picture shown tells which rule chose it.
  const char* badges[] = {"zqiconbigstar", "zqiconbig3", "zqiconbig2", "zqiconbig1", "zq_icon_star_V"};
  for (const char* a : badges) {
    ASSERT_TRUE(AppImages::named(a)) << a;
    for (const char* b : badges) {
      // Comparing pointers is enough, since both loop variables point into the same array.
      if (a == b) continue;
      EXPECT_FALSE(apptest::samePicture(AppImages::named(a), AppImages::named(b))) << a << " " << b;
    }
  }
  // Per the rows, roles 2, 3 and 5 give the star whatever the title; otherwise titles 1 to 3 give
  // their own badge; otherwise a real name gives the last badge; otherwise there is none.
  struct Row {
    int role, title;
    bool realName;
    const char* badge;  // nullptr: the badge is empty
  } rows[] = {{3, 2, true, "zqiconbigstar"}, {2, 0, false, "zqiconbigstar"}, {5, 3, false, "zqiconbigstar"},
              {1, 3, true, "zqiconbig3"},    {0, 2, true, "zqiconbig2"},    {6, 1, true, "zqiconbig1"},
              {0, 0, true, "zq_icon_star_V"}, {1, 4, false, nullptr},       {6, 0, false, nullptr}};
  for (const auto& r : rows) {
    auto head = HeadView::initWithFrame({0, 0, 50, 50});
    head->refreshImageWithRole_title_isRealName(r.role, r.title, r.realName);
    ASSERT_TRUE(head->ivTitle());
    // The badge view is the topmost subview at (38, 38), 18 points square, reaching past the
    // 50-point head's edge.
    EXPECT_EQ(head->subviews().back(), head->ivTitle());
    EXPECT_EQ(head->ivTitle()->frame(), pf::Rect(38, 38, 18, 18));
    EXPECT_TRUE(apptest::samePicture(head->ivTitle()->image(), r.badge ? AppImages::named(r.badge) : nullptr))
        << "role " << r.role << ", title " << r.title << ", real name " << r.realName << ": wants "
        << (r.badge ? r.badge : "none");
  }
  // A badge changes with the user shown in a reused head.
  auto reused = HeadView::initWithFrameNoShadow({0, 0, 50, 50});
  reused->refreshImageWithRole_title_isRealName(0, 1, false);
  // The second call, with role 4, must replace the badge chosen by the first.
  reused->refreshImageWithRole_title_isRealName(4, 0, false);
  EXPECT_TRUE(apptest::samePicture(reused->ivTitle()->image(), AppImages::named("zqiconbigstar")));
  EXPECT_EQ(reused->subviews().back(), reused->ivTitle());
  // The no-shadow constructor creates no shadow view.
  EXPECT_FALSE(reused->ivShardow());
}

// The avatar is the head's picture and the count buttons' pictures are theirs: both are drawn.
TEST(HeadViewTest, ButtonPicturesAreDrawn) {
  kltest::TempHome home;
  auto window = pf::Window::create();
  auto head = HeadView::initWithFrameNoShadow({0, 0, 40, 40});
  // Solid colours make the drawn pixels easy to read back.
  head->setImage(pf::Image::create(40, 40, 1, pf::Color::green()), pf::ControlState::Normal);
  window->addSubview(head);
  auto counter = PromptButton::initWithFrame({100, 0, 32, 40});
  counter->setImage(pf::Image::create(32, 40, 1, pf::Color::blue()), pf::ControlState::Normal);
  counter->setImage(pf::Image::create(32, 40, 1, pf::Color::red()), pf::ControlState::Selected);
  window->addSubview(counter);
  EXPECT_EQ(window->snapshot()->pixel(20, 20), pf::Color::green());
  // (105, 30) lies inside the counter, 5 points from its left edge.
  EXPECT_EQ(window->snapshot()->pixel(105, 30), pf::Color::blue());
  // Per the check below, setting a count shows the selected-state image.
  counter->setPromptNum(3);
  EXPECT_EQ(window->snapshot()->pixel(105, 30), pf::Color::red()) << "a count marks the button";
}

TEST(HeadViewTest, EntitiesChooseTheirBadgeAndOtherObjectsLeaveIt) {
  kltest::TempHome home;
  auto head = HeadView::initWithFrame({0, 0, 50, 50});
  auto comment = CommentEntity::create();
  comment->role = "2";
  head->refreshImageWithEntity(comment);
  auto shown = head->ivTitle()->image();
  ASSERT_TRUE(shown);
  // An object that is not one of the entities leaves the shown badge as it was.
  head->refreshImageWithEntity(std::make_shared<pf::Object>());
  EXPECT_EQ(head->ivTitle()->image(), shown);
  auto conversation = PrivateMsgListEntity::create();
  // A conversation takes its role from its user entity; role 0 here gives no badge.
  conversation->userEntity->role = "0";
  head->refreshImageWithEntity(conversation);
  EXPECT_FALSE(head->ivTitle()->image());
}

TEST(KLLoadingMoreViewTest, TipsSpinnerAndCollapsing) {
  auto footer = KLLoadingMoreView::initWithFrame({0, 0, 320, 44});
  EXPECT_EQ(footer->lTips()->text(), "更多");
  footer->setShowActivityIndicator(true);
  ASSERT_TRUE(footer->activityView());
  // With the default tips the spinner sits at x 100; without them it sits at the centre, 160 of
  // 320.
  EXPECT_EQ(footer->activityView()->center(), (pf::Point{100, 22}));
  EXPECT_EQ(footer->lTips()->text(), "加载中...");
  footer->setShowActivityIndicator(false);
  // Turning the spinner off removes it entirely.
  EXPECT_FALSE(footer->activityView());
  EXPECT_EQ(footer->lTips()->text(), "更多");

  auto bare = KLLoadingMoreView::initWithFrame_showDefaultTips({0, 0, 320, 44}, false);
  EXPECT_EQ(bare->lTips()->text(), "");
  bare->setShowActivityIndicator(true);
  EXPECT_EQ(bare->activityView()->center(), (pf::Point{160, 22}));

  // Disabling hides the footer and zeroes its frame; a frame set while it is disabled is restored
  // when it is enabled again.
  footer->setEnabled(false);
  EXPECT_TRUE(footer->isHidden());
  EXPECT_EQ(footer->frame(), pf::Rect(0, 0, 0, 0));
  footer->setFrame({0, 500, 320, 50});  // applied at once, still hidden
  EXPECT_TRUE(footer->isHidden());
  footer->setEnabled(true);
  EXPECT_EQ(footer->frame(), pf::Rect(0, 500, 320, 50));
  EXPECT_FALSE(footer->isHidden());
}

// A route may read the fixture's members, so the base's TearDown stops the server before they go:
// afterwards nothing answers on its port.
class FixtureTearDownTest : public apptest::AppTest {};

TEST_F(FixtureTearDownTest, TheServerStopsBeforeTheFixtureGoes) {
  // The port is captured by value, so the check still works after TearDown.
  auto answers = [port = server.port()] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A loopback connect succeeds only while something is listening on the port.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return connected;
  };
  ASSERT_TRUE(answers());
  // Runs the fixture's TearDown early; gtest still calls it again once the test body ends.
  TearDown();
  EXPECT_FALSE(answers());
}

}  // namespace
