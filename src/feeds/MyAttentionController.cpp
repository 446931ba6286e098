/*
 * Shows the signed-in user's followed feed as a picture wall under a title bar that slides away on
 * scrolling. setRootView shortens the view by the bar height and starts watching deletions.
 * addListView places the list below the bar, requests data and only then adds the bar, so the bar
 * lies above the list. wallURL builds each page from the start cursor, the page size and the
 * user's uid.
 */
#include "feeds/MyAttentionController.h"

#include "common/Hex.h"
#include "feeds/FeedSupport.h"
#include "net/Command.h"
#include "platform/ui/animation.h"

std::shared_ptr<MyAttentionController> MyAttentionController::init() {
  return std::shared_ptr<MyAttentionController>(new MyAttentionController());
}

MyAttentionController::MyAttentionController() {
  // The home page's top bar is not this screen's to move.
  setSlideTopItem(false);
  setTitle("动态");
}

void MyAttentionController::setRootView() {
  auto v = view();
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  const pf::Rect b = v->bounds();
  v->setFrame({0, 0, b.width(), b.height() - kBarHeight});
  observeDeletions();
}

void MyAttentionController::addListView() {
  const pf::Rect b = view()->bounds();
  makeListView({0, kBarHeight, b.width(), b.height() - kBarHeight});
  isRequestData();
  initSubTabView();
}

void MyAttentionController::initSubTabView() {
  subTabView_ = FeedSupport::titleBar(view()->bounds().width(), kBarHeight, "动态");
  view()->addSubview(subTabView_);
}

std::string MyAttentionController::wallURL(const std::string& start, const std::string&) {
  return Command::getAttentionUrl_count_withUser(start, countOfPage(), FeedSupport::uidText());
}

void MyAttentionController::scrollViewWillBeginDragging(pf::ScrollView& sv) {
  PictureWallController::scrollViewWillBeginDragging(sv);
  scrollOffsetY_ = sv.contentOffset().y;
}

// d is how far the content moved during the drag. Moving down by kBarThreshold or more slides the
// bar to -kBarHeight and gives the table the full bounds, and moving up by as much brings the bar
// back. The tag, 0 when hidden, keeps repeated drags in the same direction from animating again.
void MyAttentionController::scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool decelerate) {
  const double d = sv.contentOffset().y - scrollOffsetY_;
  auto bar = subTabView_;
  auto table = listView();
  const pf::Rect b = view()->bounds();
  const auto options = pf::AnimationOption::CurveEaseInOut | pf::AnimationOption::BeginFromCurrentState;
  if (bar && table) {
    if (d >= kBarThreshold && bar->tag() != 0) {
      bar->setTag(0);
      pf::View::animate(kHideDuration, 0, options,
                        [bar, b] { bar->setFrame({0, -kBarHeight, b.width(), kBarHeight}); }, nullptr);
      table->setFrame(b);
    } else if (d <= -kBarThreshold && bar->tag() == 0) {
      bar->setTag(1);
      pf::View::animate(kShowDuration, 0, options, [bar, b] { bar->setFrame({0, 0, b.width(), kBarHeight}); },
                        nullptr);
      table->setFrame({0, kBarHeight, b.width(), b.height() - kBarHeight});
    }
  }
  PictureWallController::scrollViewDidEndDragging_willDecelerate(sv, decelerate);
}
