/*
 * Runs the contest screen. Loading requests the banner first, preceded by the remaining-vote count
 * when signed in, and every banner answer, success or failure, then requests the entry list.
 * Replies come back to requestSucces or requestWrong, told apart by the code each request carries.
 * Banner pages feed the header, and the last page serves as the contest state for joining,
 * quitting and stranger checks. Entries fill listData_, are shown two per row, and are handed to
 * an image browser that can ask for more. Joining presents the camera, whose post returns through
 * the kVotingUpload notification and is uploaded with the current contest id.
 */
#include "feeds/VotingController.h"

#include <cstdio>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "camera/CameraViewController.h"
#include "camera/KLPlayButton.h"
#include "camera/PhotoUploadInfo.h"
#include "camera/VoicePlayer.h"
#include "common/Hex.h"
#include "common/WebCache.h"
#include "feeds/FeedSupport.h"
#include "feeds/VotingBanner.h"
#include "feeds/VotingRankController.h"
#include "model/EntityText.h"
#include "model/ImageDetailEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/navigation_controller.h"

// Created only through a shared_ptr, which self() and every weak capture below rely on.
std::shared_ptr<VotingController> VotingController::init() {
  auto screen = std::shared_ptr<VotingController>(new VotingController());
  screen->setTitle("投票");
  return screen;
}

// Stops both timers and detaches the table's data source and delegate, so neither a tick nor the
// table calls back into a screen being destroyed.
VotingController::~VotingController() {
  if (countDown_) countDown_->invalidate();
  if (topBanner_) topBanner_->stopTimer();
  if (listView_) {
    listView_->setDataSource({});
    listView_->setDelegate({});
  }
}

std::shared_ptr<VotingController> VotingController::self() {
  return std::static_pointer_cast<VotingController>(shared_from_this());
}

// Null until a banner reply with at least one element has arrived. Join, quit and the stranger
// checks read their contest state from this page.
std::shared_ptr<VotingBanner> VotingController::lastPage() const {
  return topData_.empty() ? nullptr : topData_.back();
}

// Sizes become integer text by truncation, so a 320.5 by 100 entry gives "320" and "100". The
// picture id also fills the portrait id.
std::shared_ptr<ImageDetailEntity> VotingController::imageDetailEntityWithVotingList(const VotingList& e) {
  auto d = ImageDetailEntity::create();
  d->mid = e.mid;
  d->uid = e.uid;
  char text[32];
  std::snprintf(text, sizeof text, "%i", static_cast<int>(e.imageWidth));
  d->width = text;
  std::snprintf(text, sizeof text, "%i", static_cast<int>(e.imageHeight));
  d->height = text;
  d->pictureId = e.imageID;
  d->nickname = e.nick;
  d->createTime = e.createTime;
  d->portraitId = e.imageID;
  return d;
}

// ---- Lifecycle

void VotingController::viewDidLoad() {
  QRVViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  auto v = view();
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  // Both lists start empty each time the view loads. The first banner request follows once the
  // table is in place.
  topData_.clear();
  listData_.clear();
  const pf::Rect b = v->bounds();
  // The table leaves 49 points free at the bottom of the view.
  listView_ = pf::TableView::create({0, 0, b.width(), b.height() - 49}, pf::TableViewStyle::Plain);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setShowsVerticalScrollIndicator(false);
  listView_->setRowHeight(kRowHeight);
  auto me = self();
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(me));
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(std::static_pointer_cast<QRVViewController>(me)));
  v->addSubview(listView_);
  loadRefreshTableHeaderView(listView_);
  isRequestBanner();

  std::weak_ptr<VotingController> weak = me;
  auto& center = pf::NotificationCenter::shared();
  // A finished sign-in may reload everything (refreshRootView decides), and the camera's finished
  // post arrives as kVotingUpload. Both observers hold the screen weakly.
  center.addObserver("SUCCESFORLOGIN", weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->refreshRootView(n);
  });
  center.addObserver("kVotingUpload", weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->uploadImage(n);
  });
}

void VotingController::viewWillAppear(bool animated) {
  QRVViewController::viewWillAppear(animated);
  auto nav = navigationController();
  if (!nav) return;
  nav->setNavigationBarHidden(false, false);
  // Any button from an earlier appearance is taken off the bar first, so repeated appearances do
  // not stack buttons.
  if (btnRight_) btnRight_->removeFromSuperview();
  btnRight_ = pf::Button::create(pf::ButtonType::Custom, {243, 7, 70, 30});
  btnRight_->setBackgroundImage(AppImages::named("zq_huodong_button_suggest_normal@2x.png"), pf::ControlState::Normal);
  btnRight_->setBackgroundImage(AppImages::named("zq_huodong_button_suggest_click@2x.png"),
                                pf::ControlState::Highlighted);
  btnRight_->setTitle("活动介绍", pf::ControlState::Normal);
  btnRight_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnRight_->setFont(pf::Font::boldSystem(14));
  std::weak_ptr<VotingController> weak = self();
  btnRight_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->votingInfo(); }, pf::ControlEvent::TouchUpInside);
  // The button sits on the shared navigation bar, not in this view, so viewWillDisappear has to
  // remove it.
  nav->navigationBar()->addSubview(btnRight_);
}

void VotingController::viewDidAppear(bool animated) {
  QRVViewController::viewDidAppear(animated);
  // Clears the voting flag that doJoin set before presenting the camera.
  if (auto app = KalimoraAppDelegate::appDelegate())
    if (auto main = app->mainController()) main->setIsVoting(false);
  auto nav = navigationController();
  if (auto back = ownBackButton(); back && nav) {
    std::weak_ptr<VotingController> weak = self();
    // While the screen is visible, its back button goes to backAction instead of the navigation
    // controller, so the timer and any voice stop before the pop. viewWillDisappear restores the
    // controller's backPush.
    back->removeTargets(std::weak_ptr<void>(nav));
    back->addTarget(weak, [weak] { if (auto s = weak.lock()) s->backAction(); }, pf::ControlEvent::TouchUpInside);
  }
  // The countdown was stopped when the screen went away (see viewWillDisappear).
  if (lbTime_ || lbCount_) beginTimer();
}

void VotingController::viewWillDisappear(bool animated) {
  QRVViewController::viewWillDisappear(animated);
  // A screen out of sight has no label to update, and a running timer would only keep ticking.
  stopTimer();
  // Only a KLNavigationController has backPush. With any other controller the button's targets are
  // left as they are.
  auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController());
  if (auto back = ownBackButton(); back && nav) {
    back->removeTargets(std::weak_ptr<void>(self()));
    back->removeTargets(std::weak_ptr<void>(nav));
    std::weak_ptr<KLNavigationController> weakNav = nav;
    back->addTarget(weakNav, [weakNav] { if (auto n = weakNav.lock()) n->backPush(); },
                    pf::ControlEvent::TouchUpInside);
  }
  if (btnRight_) btnRight_->removeFromSuperview();
  btnRight_.reset();
}

std::shared_ptr<pf::Button> VotingController::ownBackButton() {
  // The navigation controller's back button of this screen (its own, not the last one made).
  const auto& item = navigationItem().leftBarButtonItem();
  // Null when the item has no custom view or its custom view is not a button.
  return item ? std::dynamic_pointer_cast<pf::Button>(item->customView()) : nullptr;
}

void VotingController::backAction() {
  stopTimer();
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  auto nav = navigationController();
  if (!nav) return;
  nav->navigationBar()->setUserInteractionEnabled(true);
  nav->popViewControllerAnimated(true);
}

void VotingController::votingInfo() {
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  FeedSupport::pushOnRoot(HelpController::init());
}

// ---- Requests

void VotingController::send(const std::string& code, const std::string& url) {
  // Each request carries its code and URL. The reply hands this info back, and the code picks the
  // branch in requestSucces or requestWrong.
  httpConnection()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(self()),
                                         pf::Value::dict({{kRequestInfoCode, code}, {kRequestInfoUrl, url}}));
}

void VotingController::isRequestCount() { send(kCountCode, Command::countTou(FeedSupport::uidText())); }

void VotingController::isRequestBanner() {
  // Only a signed-in viewer has a remaining-vote count to fetch, and it is sent ahead of the
  // banner.
  if (FeedSupport::signedIn()) isRequestCount();
  send(kBannerCode, Command::urlVotingBannerUid(FeedSupport::uidText()));
}

void VotingController::isRequestList() {
  send(kListCode, Command::urlVotingListUid_count(FeedSupport::uidText(), kListCount));
}

void VotingController::refreshData() {
  QRVViewController::refreshData();
  // This screen's outstanding requests are cancelled first, so an answer from the previous round
  // cannot land after the new round starts.
  httpConnection()->cancleDataRequest(std::static_pointer_cast<RequestCallback>(self()));
  isRequestBanner();
}

void VotingController::setTakesTouches(bool on) {
  if (isViewLoaded()) view()->setUserInteractionEnabled(on);
}

void VotingController::requestSucces(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code == kBannerCode) {
    // The list is requested at once, so it follows the banner whatever the banner reply holds.
    isRequestList();
    // The countdown stops before the header is rebuilt from the new pages.
    stopTimer();
    // Whatever the HTTP answer and status, the banner is what the reply carries.
    const auto reply = ResponseEnvelope::of(info);
    std::vector<std::shared_ptr<VotingBanner>> pages;
    // Each element of banner.data becomes one page, filled with the whole reply as its top, so all
    // pages share the same contest and viewer fields. A reply with no elements leaves the header
    // as it was.
    const pf::Value data = EntityText::dictAt(reply.object(), "banner").get("data");
    if (data.isArray())
      for (const auto& element : data.items()) {
        auto page = VotingBanner::init();
        page->materializationTop_banner(reply.object(), element);
        pages.push_back(std::move(page));
      }
    if (!pages.empty()) buildHeader(std::move(pages));
  } else if (code == kListCode) {
    // Touches that refreshRootView turned off come back on with the list answer.
    setTakesTouches(true);
    const auto reply = ResponseEnvelope::of(info);
    // A reply that is no list at all, or -5, says so; the list shown stays, whatever entries a
    // -5 carries.
    const bool noPage = FeedSupport::isNoPage(reply);
    std::vector<std::shared_ptr<VotingList>> entries;
    if (!noPage && reply.object().get("data").isArray())
      for (const auto& element : reply.object().get("data").items()) {
        auto entry = VotingList::init();
        entry->materializationList_height(element, kThumbSide);
        entries.push_back(std::move(entry));
      }
    // An answer with no entries leaves the previous list on screen rather than clearing it.
    if (!entries.empty()) {
      listData_ = std::move(entries);
      if (listView_) listView_->reloadData();
    }
    doneLoadingTableViewHeaderData();
    displayEmptyData();
    if (noPage) reply.showFailure();
    // A browser opened from this list is given the whole list, not just the new page, or is told
    // that the page failed.
    if (auto pager = cycleDelgate_.lock()) {
      if (!noPage) pager->requestSuccesVoteCycleData_withData(*this, listData_);
      else pager->requestWrongVoteCycleData(*this);
    }
  } else if (code == kUploadCode) {
    answerUpload(info);
  } else if (code == kVoteCode) {
    answerVote(info);
  } else if (code == kQuitCode) {
    // After quitting, the banner is reloaded so the viewer's join state is current.
    if (ResponseEnvelope::of(info).succeeded()) isRequestBanner();
  } else if (code == kCountCode) {
    const auto reply = ResponseEnvelope::of(info);
    // This is the app-wide count of votes left, which answerVote decrements after each accepted
    // vote.
    if (reply.succeeded())
      if (auto app = KalimoraAppDelegate::appDelegate())
        app->intCount = EntityText::intValue(reply.object().get("remain").asText());
  }
}

void VotingController::answerUpload(const RequestInfo& info) {
  // An upload needs a status that is a number: a reply without one was not accepted.
  const auto reply = ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::Strict);
  // On any refusal, the join and change buttons disabled when the upload started are enabled
  // again.
  if (!reply.succeeded()) {
    // Refused: the entry can be sent again.
    if (btnJoin_) btnJoin_->setEnabled(true);
    if (btnChange_) btnChange_->setEnabled(true);
    // Signed in elsewhere prompts a new sign-in. An unreadable reply shows the generic failure,
    // and any other status shows the server's description.
    if (reply.readable() && reply.status() == ResponseEnvelope::kSignedInElsewhere) return accountIsOccupied();
    if (!reply.readable()) return (void)reply.showFailure();
    HTTPConnection::networkDescription_errorCode(reply.desc(), reply.status());
    return;
  }
  // A new entry changes the viewer's join state, so the banner is reloaded.
  isRequestBanner();
  FeedSupport::showHud(kUploadedMessage, true);
}

void VotingController::answerVote(const RequestInfo& info) {
  const auto reply = ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::Strict);
  if (!reply.readable()) return (void)reply.showFailure();
  if (reply.status() == ResponseEnvelope::kSignedInElsewhere) return accountIsOccupied();
  if (reply.status() != 0) return HTTPConnection::networkDescription_errorCode(reply.desc(), reply.status());
  int left = 0;
  if (auto app = KalimoraAppDelegate::appDelegate()) {
    // The count is decremented only from 1 or more, so a vote never takes it below zero, and a
    // count that is already negative still reads as 0 left. Example: 3 before the vote shows 2
    // left.
    if (app->intCount >= 1) --app->intCount;
    left = app->intCount;
  }
  if (left < 0) FeedSupport::showHud("投票成功，今天剩余0票", true);
  else FeedSupport::showHud("投票成功，今天剩余" + std::to_string(left) + "票", true);
}

void VotingController::requestWrong(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  // Transport failures carry no reply body, so only the error code is described.
  const auto transport = [&] { HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info)); };
  if (code == kBannerCode) {
    // A failed banner still leads to the list request, and the screen takes touches again.
    isRequestList();
    setTakesTouches(true);
  } else if (code == kListCode) {
    setTakesTouches(true);
    doneLoadingTableViewHeaderData();
    displayEmptyData();
    transport();
    if (auto pager = cycleDelgate_.lock()) pager->requestWrongVoteCycleData(*this);
  } else if (code == kUploadCode) {
    // A failed upload re-enables the join and change buttons, the same as a refused one.
    if (btnJoin_) btnJoin_->setEnabled(true);
    if (btnChange_) btnChange_->setEnabled(true);
    transport();
  } else if (code == kVoteCode || code == kQuitCode) {
    transport();
  }
}

// ---- Joining, quitting, signing in

void VotingController::signedOutTap() {
  auto b = lastPage();
  // A stranger on the last page marks the screen for reload, which refreshRootView carries out
  // after sign-in completes.
  if (b && b->stranger == "1") refresh_ = true;  // reload once the sign-in has finished
  FeedSupport::startLogin();
}

void VotingController::doJoin() {
  if (!FeedSupport::signedIn()) return signedOutTap();
  auto app = KalimoraAppDelegate::appDelegate();
  auto main = app ? app->mainController() : nullptr;
  // The flag and the presented navigation controller are registered with the main controller.
  // viewDidAppear clears the flag when the screen is shown again.
  if (main) main->setIsVoting(true);
  auto camera = CameraViewController::initWithNibName_bundle_CameraType("CameraViewController", "", CameraTypePost);
  auto nav = pf::NavigationController::create(camera);
  if (main) main->setVotingController(nav);
  presentViewController(nav, true);
}

void VotingController::uploadImage(const pf::Notification& note) {
  // Runs on kVotingUpload, with the post dictionary as the notification's object.
  auto b = lastPage();
  // Without a banner page there is no contest to enter: a stray hand-over is dropped.
  if (!b) return;
  PhotoUploadInfo post = note.userInfo.get("object");
  if (!post.isDict()) return;
  post = post.copy();
  // The post is tagged with the last banner page's tsid, which is "-1" if that page carried no
  // running contest.
  post.set(PhotoUploadKeys::kTsID, b->currentVotingID);
  RequestInfo info = pf::Value::dict({{kRequestInfoCode, kUploadCode},
                                      {kRequestInfoUrl, Command::uploadItem(FeedSupport::uidText())},
                                      {"uploadInfo", post}});
  HTTPConnection::sharedInstance()->uploadItem_withInfo(std::static_pointer_cast<RequestCallback>(self()), info);
  // Both buttons stay disabled until the upload's answer or failure arrives.
  if (btnJoin_) btnJoin_->setEnabled(false);
  if (btnChange_) btnChange_->setEnabled(false);
}

void VotingController::quitVoting() {
  auto alert = pf::AlertView::create("确定退出活动吗？", "", std::static_pointer_cast<pf::AlertViewDelegate>(self()),
                                     "取消", {"确定"});
  alert->setTag(kQuitAlertTag);
  alert->show();
}

void VotingController::accountIsOccupied() {
  auto alert = pf::AlertView::create("", kAccountMessage, std::static_pointer_cast<pf::AlertViewDelegate>(self()),
                                     "取消", {"确定"});
  alert->setTag(kAccountAlertTag);
  alert->show();
}

// Only button index 1 acts, and the tag tells the quit confirmation apart from the
// signed-in-elsewhere prompt. Quitting needs the last page for the viewer's mid and the contest
// id.
void VotingController::alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) {
  if (index != 1) return;
  if (alert.tag() == kQuitAlertTag) {
    auto b = lastPage();
    if (!b) return;
    send(kQuitCode, Command::quitVoting_mid_votingID(FeedSupport::uidText(), b->mid, b->currentVotingID));
  } else if (alert.tag() == kAccountAlertTag) {
    FeedSupport::startLogin();
  }
}

void VotingController::displayEmptyData() {
  if (listData_.empty()) FeedSupport::showHud(kEmptyMessage, true);
}

void VotingController::refreshRootView(const pf::Notification&) {
  // Reloads only if signedOutTap marked the screen or the base class asks for a refresh; otherwise
  // a sign-in leaves the screen alone.
  if (!refresh_ && !refresh()) return;
  refresh_ = false;
  // Touches stay off until the banner failure or the list answer turns them back on.
  setTakesTouches(false);
  HTTPConnection::sharedInstance()->cancleDataRequest(std::static_pointer_cast<RequestCallback>(self()));
  isRequestBanner();
}

// ---- Rows

int VotingController::getNumberOfRow() const { return (static_cast<int>(listData_.size()) + 1) / 2; }

std::shared_ptr<pf::TableViewCell> VotingController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                    pf::IndexPath ip) {
  // Only a newly made cell is given the delegate; a reused one already has it.
  auto cell = std::dynamic_pointer_cast<VotingCell>(tv.dequeueReusableCellWithIdentifier(VotingCell::kIdentifier));
  if (!cell) {
    cell = VotingCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, VotingCell::kIdentifier);
    cell->setDelegate(std::static_pointer_cast<VotingCellDelegate>(self()));
  }
  refreshCellData(*cell, ip);
  return cell;
}

void VotingController::refreshCellData(VotingCell& cell, pf::IndexPath ip) {
  // k counts the content view's subviews. For a row holding just the two tiles k is 2, so row 3
  // slot 1 shows entry 7, the same index the tap handlers compute as 2 * row + index.
  const int k = static_cast<int>(cell.contentView()->subviews().size());
  const auto b = lastPage();
  for (int s = 0; s < k; ++s) {
    auto tile = std::dynamic_pointer_cast<VotingButton>(cell.contentView()->viewWithTag(s + 1));
    if (!tile) continue;
    const std::size_t i = static_cast<std::size_t>(k * ip.row + s);
    // A slot past the end of the list is hidden and takes no taps. Example: 5 entries give 3 rows,
    // and row 2 slot 1 would be entry 5, so it is hidden.
    if (i >= listData_.size()) {
      tile->setHidden(true);
      tile->setEnabled(false);
      continue;
    }
    tile->setHidden(false);
    tile->setEnabled(true);
    const VotingList& e = *listData_[i];
    tile->lbName->setText(e.nick);

    // Durations under 1 second, including the "0" default, hide the play button and block its
    // touches.
    const bool voice = EntityText::intValue(e.voiceDur) >= 1;
    tile->btnPlay->setHidden(!voice);
    tile->btnPlay->setUserInteractionEnabled(voice);
    if (voice) {
      tile->btnPlay->setAudioID(e.voiceSign);
      tile->btnPlay->setMid(e.mid);
      tile->btnPlay->setTitle_forState(e.voiceDur, pf::ControlState::Normal);
    }

    // A stranger sees the vote button only during voting. Other viewers see the button during
    // voting and the posting time in every other phase.
    const bool voting = b && b->votingStatus == kContestStepVoting;
    if (b && b->stranger == "1") {
      // A stranger sees no time: a row reused from another phase must not keep one under the button.
      tile->lbTime->setHidden(true);
      tile->lbTime->setText("");
      tile->btnTou->setHidden(!voting);
      tile->btnTou->setEnabled(voting);
    } else if (voting) {
      tile->lbTime->setHidden(true);
      tile->btnTou->setHidden(false);
      tile->btnTou->setEnabled(true);
    } else {
      tile->lbTime->setText(e.createTime);
      tile->lbTime->setHidden(false);
      tile->btnTou->setHidden(true);
      tile->btnTou->setEnabled(false);
    }

    // The thumbnail loads with a placeholder image and the entry's cached file path.
    WebCache::setBackgroundImage_acesce_filePath_thread(
        tile->thumbail, Command::getImageUrlWithID_imageSize_isEdit_isHead(e.imageID, e.imageSize, true, true),
        AppImages::named("zq_huodong_bg_show_no@2x.png"), e.imagePath, false);
  }
}

void VotingController::votingCellTou_didSelectAtIndex(VotingCell& cell, int index) {
  if (!FeedSupport::signedIn()) return signedOutTap();
  // The entry is found from the cell's current index path, so a reused row votes for what it now
  // shows. A cell no longer in the table, or an index past the list, does nothing.
  auto ip = listView_ ? listView_->indexPathForCell(&cell) : std::nullopt;
  if (!ip || index < 0 || index > 1) return;
  const std::size_t i = static_cast<std::size_t>(2 * ip->row + index);
  if (i >= listData_.size()) return;
  // The vote sends the entry's mid wrapped in one random digit on each side.
  send(kVoteCode, Command::tou_picture(FeedSupport::uidText(), VoteIdPadding::pad(listData_[i]->mid)));
}

void VotingController::votingCell_didSelectAtIndex(VotingCell& cell, int index) {
  // When signed out, a tile tap only starts sign-in, without the reload mark that signedOutTap can
  // set.
  if (!FeedSupport::signedIn()) return FeedSupport::startLogin();
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  auto ip = listView_ ? listView_->indexPathForCell(&cell) : std::nullopt;
  if (!ip || index < 0 || index > 1) return;
  const std::size_t i = static_cast<std::size_t>(2 * ip->row + index);
  if (i >= listData_.size()) return;
  std::vector<std::shared_ptr<ImageDetailEntity>> pages;
  std::vector<std::shared_ptr<pf::Object>> items;
  for (const auto& e : listData_) {
    pages.push_back(imageDetailEntityWithVotingList(*e));
    items.push_back(e);
  }
  // The browser gets every entry and opens at the tapped one. It is kept weakly in cycleDelgate_
  // so later list answers reach it.
  auto pager = ImagesBrowser::init();
  auto me = self();
  cycleDelgate_ = pager;
  pager->setDelegate(std::static_pointer_cast<ImagesBrowserDelegate>(me));
  pager->setPreController(std::static_pointer_cast<pf::ViewController>(std::static_pointer_cast<QRVViewController>(me)));
  pager->setCurrentPageIndex(static_cast<int>(i));
  pager->setDatasource(std::move(pages));
  pager->setInitialDatasource(std::move(items));
  pager->setImageDetailEntity(imageDetailEntityWithVotingList(*listData_[i]));
  pager->setFlagFrom(2);
  FeedSupport::pushOnRoot(pager);
}

// The browser's request for more images reloads the list with the same count.
void VotingController::requestMoreImages() { isRequestList(); }

// Drops the browser link, so later list answers no longer go to it.
void VotingController::refreshTableCellIndex(int) { cycleDelgate_.reset(); }
