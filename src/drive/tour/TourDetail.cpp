// The tour of a picture's pages: the pager's actions, a wall picture's detail, a share.
#include "ShareKit/ShareViewController.h"
#include "app/GBCardStackController.h"
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "app/UIPlaceHolderTextView.h"
#include "detail/ImagesBrowser.h"
#include "detail/KLEmojiView.h"
#include "detail/KLImageReplyViewController.h"
#include "detail/KLVisitorViewController.h"
#include "drive/Drive.h"
#include "drive/tour/Tour.h"
#include "messages/KLCommentBarView.h"
#include "model/CommentEntity.h"
#include "platform/display/display.h"
#include "platform/media/photo_album.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/mail_composer.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"

namespace tour {

// The rank tab: a person strip's ranking and back, a picture strip's hot grid, one of its
// pictures in the pager, back twice.
// On the pager's page: a kiss, a comment with an emoji (it comes first), a swipe to the next
// picture, the share board, a mail sent, a save to the album.
void pictureActionsTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto nav = app->navigationController();
  auto pager = nav ? std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController()) : nullptr;
  if (!pager || tour.stopped()) return;
  auto page = pager->pageAt(pager->currentPageIndex());
  if (!page) return;
  // Controls are sent their actions: a heads-up message may be over them.
  const std::string kisses = page->btnKiss()->currentTitle();
  page->btnKiss()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  tour.settle();
  tour.step("page-kiss", "on the pager's page: a kiss, the count from " + kisses + " to " + page->btnKiss()->currentTitle());
  if (auto bar = page->commentBarView()) {
    bar->tvComment()->setText("好漂亮[微笑]");
    page->submitClick(nullptr);
    tour.settle();
    tour.step("page-comment", "a comment with an emoji sent: it comes first");
  }
  if (tour.stopped()) return;
  pager->showPage(pager->currentPageIndex() + 1);
  tour.settle();
  tour.step("page-swipe", "a swipe to the next picture");
  page = pager->pageAt(pager->currentPageIndex());
  if (!page || tour.stopped()) return;
  page->shareBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  tour.settle();
  tour.step("share-board", "the share board over the page");
  page->shareBoardView()->mailBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  tour.settle();
  if (auto composer = pf::MailComposer::current()) {
    tour.step("share-mail", "the mail composer with the picture");
    composer->finish(pf::MailComposeResult::Sent);
    tour.settle();
    tour.step("share-mail-sent", "mail sent: the share credit asked for");
  }
  page->savePicture();
  const std::string said = tour.settleOnHeadsUp();
  tour.step("page-save", (pf::PhotoAlbum::shared().savedFiles().empty() ? "save: the picture is still loading"
                                                                        : "saved to the album") +
                             std::string(said.empty() ? "" : ": \"" + said + "\""));
  tour.settle();
}

// A wall picture: its detail page loads; the comments scrolled to their next page; the text field
// and the emoji key, an emoji picked into the bar; the visitors grid; back twice.
void detailTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  if (!nav || tour.stopped()) return;
  if (app->rootController()->currentCardId() == CardIdLeft || main->currentController() != main->controllers()[MainTabHome])
    drive::chooseMenuItem(tour.driver(), MainTabHome);
  auto page = main->homePage();
  drive::openHomeTab(tour.driver(), drive::HomeTab::Hall);
  if (!page->pictureWall() || tour.stopped()) return;
  auto pager = drive::openWallPicture(tour.driver()).get();
  auto detail = pager ? pager->currentPage() : nullptr;
  if (!detail || tour.stopped()) return;
  tour.step("detail", "tapped a wall picture: its page with the poster, voice, visitors and comments");
  auto table = detail->tableView();
  const std::size_t before = detail->arrayReply().size();
  for (int i = 0; i < 6 && detail->arrayReply().size() == before && !tour.stopped(); ++i) {
    app->window()->pan(table, {160, 400}, {160, 60});
    tour.settle();
  }
  tour.step("comments-more", "scrolled the comments: " + std::to_string(detail->arrayReply().size()) + " listed");
  auto bar = detail->commentBarView();
  if (!bar || tour.stopped()) return;
  app->window()->tapView(bar->tvComment());
  tour.settle();
  app->window()->tapView(bar->btnEmoji());
  tour.settle();
  if (auto emoji = bar->emojiView())
    app->window()->tap(emoji->convertPointTo({KLEmojiView::kKeyWidth / 2 + 4, KLEmojiView::kKeyHeight / 2 + 4}, nullptr));
  tour.settle();
  tour.step("emoji", "tapped the text field and the emoji key, then an emoji: \"" + bar->tvComment()->text() + "\"");
  detail->resetCommentBarView();
  tour.settle();
  table->setContentOffset({0, 0});
  tour.settle();
  if (auto more = detail->btnVisitorMore()) app->window()->tapView(more);
  tour.settle();
  if (std::dynamic_pointer_cast<KLVisitorViewController>(nav->topViewController()))
    tour.step("visitors", "tapped the visitors' more button: the grid of those who looked");
  for (int i = 0; i < 2 && nav->viewControllers().size() > 1 && !tour.stopped(); ++i) drive::back(tour.driver());
  tour.step("detail-back", "back twice, on the wall");
}

// The first wall picture's page again: the share board, Sina Weibo (a share-only sign-in the
// first time), a line typed on the share screen and sent; then back twice, on the wall.
void shareTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto nav = app->navigationController();
  auto wall = app->mainController()->homePage()->pictureWall();
  if (!nav || !wall || tour.stopped()) return;
  auto pager = drive::openWallPicture(tour.driver()).get();
  auto detail = pager ? pager->currentPage() : nullptr;
  if (!detail || tour.stopped()) return;
  detail->shareBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  tour.settle();
  detail->shareBoardView()->sinaBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  tour.settle();
  if (auto screen = std::dynamic_pointer_cast<ShareViewController>(nav->topViewController())) {
    app->window()->tapView(screen->textView());
    screen->clearText();
    screen->textView()->insertText("周末的阳光真好");
    tour.settle();
    tour.step("share", "on the picture's page: the share board, Sina Weibo, a line typed; then sent");
    if (auto item = screen->navigationItem().rightBarButtonItem(); item && item->customView())
      app->window()->tapView(item->customView());
    tour.settle();
    std::printf("   sent: %s\n", nav->topViewController() == screen ? "still on the share screen"
                                                                    : "shared, the share credit reported");
    std::fflush(stdout);
  }
  for (int i = 0; i < 3 && nav->viewControllers().size() > 1 && !tour.stopped(); ++i) drive::back(tour.driver());
}

}  // namespace tour
