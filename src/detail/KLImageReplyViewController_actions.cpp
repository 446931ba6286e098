// The picture detail page's user actions: commenting and answering, deleting and reporting a
// comment, the more sheet (delete, save or report the picture), kissing, voting, the gift button,
// profiles and visitors, and sharing through the share board.
#include <algorithm>

#include "ShareKit/ShareKits.h"
#include "ShareKit/ShareManager.h"
#include "ShareKit/ShareViewController.h"
#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/KalimoraAppDelegate.h"
#include "common/BlankText.h"
#include "common/FileOperation.h"
#include "common/KLCommon.h"
#include "common/KLConstants.h"
#include "detail/KLImageReplyViewController.h"
#include "detail/KLVisitorViewController.h"
#include "feeds/FeedSupport.h"
#include "feeds/VotingBanner.h"
#include "messages/KLMessageData.h"
#include "model/EntityText.h"
#include "model/ImageDetailEntity.h"
#include "model/KLImageReplyEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "platform/core/files.h"
#include "platform/core/notification_center.h"
#include "platform/core/utf16.h"
#include "platform/core/value.h"
#include "platform/device/reachability.h"
#include "platform/gfx/image.h"
#include "platform/media/photo_album.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

namespace {

// Counted in UTF-16 units, as submitClick measures with utf16Length: 140 Chinese characters pass
// and 141 are refused. An emoji outside the basic plane takes two units, so 70 such emoji already
// reach the limit.
constexpr int kMaxCommentLength = 140;
constexpr char kTooLong[] = "评论内容不能超过140个";
constexpr char kEmpty[] = "评论内容不能为空";
constexpr char kPictureLoading[] = "图片加载中，请稍后";

// The signed-in user's uid as text. Comparing it with the picture's uid picks the own-picture
// sheet, refuses a kiss on one's own picture, and chooses the own or other profile type.
std::string ownUid() { return FeedSupport::uidText(); }
// errorToast and messageToast differ only in the flag they pass to showHud.
void errorToast(const std::string& text) { FeedSupport::showHud(text, true); }
void messageToast(const std::string& text) { FeedSupport::showHud(text, false); }
void logEvent(const std::string& event, const std::string& label) {
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label(event, label);
}

std::shared_ptr<pf::Window> keyWindow() { return pf::Application::shared().keyWindow(); }

}  // namespace

// ---- Hooks

void KLImageReplyViewController::wireActions() {
  // The page is captured weakly, so its buttons never keep it alive. `on` wraps a member function
  // into a closure that does nothing once the page is gone. The kiss and gift buttons and oldView_
  // must already exist, and imageHeightDisplay_ must be set, before this runs.
  std::weak_ptr<KLImageReplyViewController> weak = selfPage();
  auto on = [weak](void (KLImageReplyViewController::*action)()) {
    return [weak, action] {
      if (auto page = weak.lock()) ((*page).*action)();
    };
  };
  btnKiss_->addTarget(weak, on(&KLImageReplyViewController::doKiss), pf::ControlEvent::TouchUpInside);
  btnAddGift_->addTarget(weak, on(&KLImageReplyViewController::addGift), pf::ControlEvent::TouchUpInside);
  const double D = imageHeightDisplay_;
  // The share button sits 45 points above the bottom of the displayed picture. For example, with D
  // = 400 it is a 40×40 button at x 260, y 355.
  shareBtn_ = pf::Button::create(pf::ButtonType::Custom, {260, D - 45, 40, 40});
  shareBtn_->setImage(AppImages::named("zq_coment_button_share"), pf::ControlState::Normal);
  shareBtn_->setBackgroundColor(pf::Color::clear());
  shareBtn_->addTarget(weak, on(&KLImageReplyViewController::shareBtnClicked), pf::ControlEvent::TouchUpInside);
  oldView_->addSubview(shareBtn_);
  shareBoardView_ = ShareBoardView::init();
  // The page itself answers the share board; its choice arrives in shareKitSelected.
  shareBoardView_->setDelegate(std::static_pointer_cast<ShareBoardViewDelegate>(selfPage()));
}

void KLImageReplyViewController::wireVoteButton(const std::shared_ptr<pf::Button>& button) {
  // Kept so the vote button can be reached later; the closure below holds the page weakly, as the
  // other buttons do.
  btnTou_ = button;
  std::weak_ptr<KLImageReplyViewController> weak = selfPage();
  button->addTarget(weak, [weak] {
    if (auto page = weak.lock()) page->touPiao();
  }, pf::ControlEvent::TouchUpInside);
}

// Returns true when signed out, after starting sign-in for this page, and every caller then stops.
// When signed in it returns false and does nothing else.
bool KLImageReplyViewController::needsLogin() {
  if (LoginManage::instance()->isLogin()) return false;
  LoginManage::instance()->loginAction(selfPage());
  return true;
}

void KLImageReplyViewController::sendAction(const std::string& code, const std::string& url) {
  sendAction(code, url, pf::Value());
}

void KLImageReplyViewController::sendAction(const std::string& code, const std::string& url, const pf::Value& extra) {
  // Code and url go first, and then each key of a dictionary `extra` is copied in, so an extra key
  // of the same name replaces them. A non-dictionary `extra`, such as the empty pf::Value from the
  // two-argument form, adds nothing.
  auto info = pf::Value::dict({{kRequestInfoCode, code}, {kRequestInfoUrl, url}});
  if (extra.isDict())
    for (const auto& key : extra.keys()) info.set(key, extra.get(key));
  HTTPConnection::sharedInstance()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfPage()), info);
}

void KLImageReplyViewController::showSheet(const std::shared_ptr<pf::ActionSheet>& sheet) {
  // A pager page is no screen of its own: its sheets cover the window.
  if (isHorizonScroll_) {
    // Without a key window the sheet is not shown and the tap has no effect.
    if (auto window = keyWindow()) sheet->showInView(window);
  } else {
    sheet->showInView(view());
  }
}

void KLImageReplyViewController::pushFromPage(std::shared_ptr<pf::ViewController> controller) {
  // A pager page puts its comment bar back before pushing onto the root. A standalone page without
  // a navigation controller pushes nothing.
  if (isHorizonScroll_) {
    resetCommentBarView();
    FeedSupport::pushOnRoot(std::move(controller));
  } else if (auto nav = navigationController()) {
    nav->pushViewController(std::move(controller), true);
  }
}

// Handles the answers of the requests this file sends, matched by their code. True tells the
// caller the answer is used up.
bool KLImageReplyViewController::actionReplied(const RequestInfo& info, const pf::Value& reply) {
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code == kSubmitImageReplyNotification) {
    logEvent("Action_AddReply", "From_ImageReply");
    refreshImageReplyViewAfterSubmitSuccess(reply);
  } else if (code == kDeleteCommentNotification) {
    // The rid comes back from the info the delete request was sent with (see the extra dictionary
    // in the delete-comment case below).
    refreshImageReplyViewAfterDeleteCommentSuccess(info.get("rid").asText());
  } else if (code == kReoportCommentNotification || code == kReportImageNotification) {
    errorToast(kReportedMessage);
  } else if (code == kDeleteImageNotification) {
    goBackAfterDeleteImageSuccess();
  } else if (code == kKissImageNotification) {
    auto& e = *imageDetailEntity_;
    // The kiss count is text and is raised only once the server answers. For example, "9999"
    // becomes "10000", which kissTitle then shows in its "%dw" form. The opener is told of exactly
    // one kiss.
    e.kissCount = EntityText::countPlus(e.kissCount, 1);
    btnKiss_->setTitle(kissTitle(e.kissCount), pf::ControlState::Normal);
    if (auto d = delegate_.lock()) d->countKissEntity_num(callBackEntity_, 1);
  } else if (code == kVoteCode) {
    int left = 0;
    if (auto app = KalimoraAppDelegate::appDelegate()) {
      // The shared remaining-vote count is lowered only from 1 or more, and the toast never shows
      // a negative number. For example, 3 becomes 2 and shows 2, and 0 stays 0. Without an app
      // delegate the toast says 0.
      if (app->intCount >= 1) --app->intCount;
      left = std::max(0, app->intCount);
    }
    errorToast("投票成功，今天剩余" + std::to_string(left) + "票");
  } else {
    return false;
  }
  return true;
}

// ---- Comments

void KLImageReplyViewController::submitClick(pf::Responder*) {
  // Sign-in comes first. Without a comment bar there is no text to send, so nothing happens.
  if (needsLogin() || !commentBarView_) return;
  const std::string text(BlankText::trimmed(commentBarView_->tvComment()->text()));
  const std::size_t length = pf::utf16Length(text);
  // Length is checked before emptiness, on text already trimmed, so a message of blanks alone
  // counts as empty.
  if (length > kMaxCommentLength) {
    errorToast(kTooLong);
    return;
  }
  if (length == 0) {
    errorToast(kEmpty);
    return;
  }
  // The open row is closed before the reply target is looked up.
  reframeCell();
  // The answer goes to the comment the tips name, not to a row tapped since.
  std::string touid, torid;
  // A non-zero tips tag marks an answer. If the answered comment is no longer in the list, touid
  // and torid stay empty and the text goes out as a plain comment.
  if (commentBarView_->labelTips()->tag() != 0) {
    const int row = KLMessageData::rowAtImageReplyArray_rid(arrayReply_, replyRid_);
    if (row >= 0) {
      touid = arrayReply_[static_cast<std::size_t>(row)]->uid;
      torid = arrayReply_[static_cast<std::size_t>(row)]->rid;
    }
  }
  // A tap while a submission is out is dropped. The checks above still run, so a second tap can
  // still toast its errors.
  if (isSubmiting_) return;
  isSubmiting_ = true;
  // The builder escapes the text once; "encode" keeps the dispatcher from escaping it again.
  sendAction(kSubmitImageReplyNotification,
             KLAPI::create()->urlStringSubmitImageReplyWithMid_uid_reply_touid_torid(imageDetailEntity_->mid, ownUid(),
                                                                                    text, touid, torid),
             pf::Value::dict({{"encode", "1"}}));
}

void KLImageReplyViewController::refreshImageReplyViewAfterSubmitSuccess(const pf::Value& reply) {
  // After a successful submit, the bar is emptied and its tips closed, and replyRid_ is cleared so
  // the next submission is a plain comment again.
  if (lNoCommentTips_) lNoCommentTips_->removeFromSuperview();
  if (commentBarView_) {
    commentBarView_->setInputContent("");
    commentBarView_->closeTips();
    commentBarView_->setInputStatusNormal();
  }
  replyRid_.clear();
  auto comment = KLMessageData::shared()->imageReplyWithDictionary(reply.get("data"));
  // The new comment goes in at row 0, newest first. If the answer cannot be parsed, no row is
  // added, but the change count below still goes up by one.
  if (comment) {
    arrayReply_.insert(arrayReply_.begin(), comment);
    tableView_->beginUpdates();
    tableView_->insertRowsAtIndexPaths({{0, 0}}, pf::TableViewRowAnimation::Bottom);
    tableView_->endUpdates();
  }
  ++flagCoutChanges_;
  refreshReplyCount();
  tableView_->scrollRectToVisible({0, 320, 320, 320}, true);
}

void KLImageReplyViewController::reply(const std::string& rid) {
  if (needsLogin()) return;
  // An rid not in the list does nothing. Otherwise the bar names the commenter and the row scrolls
  // to the top, so the user sees what they answer.
  const int row = KLMessageData::rowAtImageReplyArray_rid(arrayReply_, rid);
  if (row < 0) return;
  replyRid_ = rid;
  indexPath_ = row;
  if (commentBarView_) commentBarView_->setReplyTipsWithNickName(arrayReply_[static_cast<std::size_t>(row)]->nickname);
  tableView_->scrollToRowAtIndexPath({0, row}, pf::TableViewScrollPosition::Top, true);
}

void KLImageReplyViewController::showDeleteActionSheet(const std::string& rid) {
  if (needsLogin()) return;
  // The sheet acts on the comment whose button opened it, whatever row is tapped meanwhile.
  sheetRid_ = rid;
  // The delete button is the sheet's destructive button, which the handler receives as index 0.
  auto sheet = pf::ActionSheet::create("", std::static_pointer_cast<pf::ActionSheetDelegate>(selfPage()), "取消", "删除");
  sheet->setTag(kSheetDeleteComment);
  showSheet(sheet);
}

void KLImageReplyViewController::showReportActionSheet(const std::string& rid) {
  if (needsLogin()) return;
  sheetRid_ = rid;
  auto sheet =
      pf::ActionSheet::create("", std::static_pointer_cast<pf::ActionSheetDelegate>(selfPage()), "取消", "举报不良评论");
  sheet->setTag(kSheetReportComment);
  showSheet(sheet);
}

void KLImageReplyViewController::refreshImageReplyViewAfterDeleteCommentSuccess(const std::string& rid) {
  errorToast(kDeletedMessage);
  // The row is closed first, so no open-row index points past the list once it shrinks.
  reframeCell();
  const int row = KLMessageData::rowAtImageReplyArray_rid(arrayReply_, rid);
  // The count drops only when a row was actually removed, so an answer for a comment already gone
  // leaves flagCoutChanges_ unchanged.
  if (row >= 0) {
    arrayReply_.erase(arrayReply_.begin() + row);
    tableView_->beginUpdates();
    tableView_->deleteRowsAtIndexPaths({{0, row}}, pf::TableViewRowAnimation::Automatic);
    tableView_->endUpdates();
    --flagCoutChanges_;
  }
  refreshReplyCount();
  if (arrayReply_.empty()) setNoCommentTipsShown(true);
  // Clearing the target keeps the next submission from answering a deleted comment.
  if (replyRid_ == rid) replyRid_.clear();
}

// ---- The more sheet and the picture

void KLImageReplyViewController::rightButtonItemClick(const std::shared_ptr<pf::Button>&) {
  // Once deletePicture has run, the more button does nothing.
  if (!enableTopRightBtn_ || needsLogin()) return;
  auto delegate = std::static_pointer_cast<pf::ActionSheetDelegate>(selfPage());
  std::shared_ptr<pf::ActionSheet> sheet;
  if (imageDetailEntity_->uid == ownUid()) {
    // Own picture: delete is index 0 and save is index 1. Another user's picture has no
    // destructive button, so save is 0 and report is 1. The switch in
    // actionSheet_clickedButtonAtIndex relies on this order.
    sheet = pf::ActionSheet::create("", delegate, "取消", "删除", {"保存"});
    sheet->setTag(kSheetOwnPicture);
  } else {
    sheet = pf::ActionSheet::create("", delegate, "取消", "", {"保存", "举报该照片"});
    sheet->setTag(kSheetOtherPicture);
  }
  showSheet(sheet);
}

void KLImageReplyViewController::actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) {
  const std::string mid = imageDetailEntity_->mid;
  switch (sheet.tag()) {
    case kSheetDeleteComment:
      // Only the destructive button acts. The comment must still be listed, since the sheet may
      // have stayed open while the list changed.
      if (index != 0) return;
      if (KLMessageData::rowAtImageReplyArray_rid(arrayReply_, sheetRid_) < 0) return;
      sendAction(kDeleteCommentNotification,
                 KLAPI::create()->urlStringDeleteCommentWithUid_mid_rid(ownUid(), mid, sheetRid_),
                 pf::Value::dict({{"rid", sheetRid_}}));
      if (commentBarView_) commentBarView_->closeTips();
      break;
    case kSheetOwnPicture:
      if (index == 0) deletePicture();
      else if (index == 1) savePicture();
      break;
    case kSheetOtherPicture:
      if (index == 0) savePicture();
      else if (index == 1) showReportPicActionSheet();
      break;
    case kSheetReportComment:
      // An empty sheetRid_ means no comment was named, so nothing is reported.
      if (index != 0 || sheetRid_.empty()) return;
      sendAction(kReoportCommentNotification, KLAPI::create()->urlStringReportWithUid_tid_type(ownUid(), sheetRid_, "reply"));
      reframeCell();
      break;
    case kSheetWeChat:
      // The button index is passed on as the WeChat scene: 0 is the first button, 1 the second.
      if (index == 0 || index == 1) shareToWeixin(index);
      break;
    case kSheetReportPicture:
      // The report carries the picture's mid with type "msg", where a comment report carries the
      // rid with type "reply".
      if (index == 0) sendAction(kReportImageNotification, KLAPI::create()->urlStringReportWithUid_tid_type(ownUid(), mid, "msg"));
      break;
    default: break;
  }
}

void KLImageReplyViewController::showReportPicActionSheet() {
  if (needsLogin()) return;
  auto sheet = pf::ActionSheet::create("是否举报该照片", std::static_pointer_cast<pf::ActionSheetDelegate>(selfPage()),
                                       "取消", "确定");
  sheet->setTag(kSheetReportPicture);
  showSheet(sheet);
}

void KLImageReplyViewController::deletePicture() {
  // Disabling the more button first keeps a second delete from being sent while the first is out.
  // The mid travels in the extra dictionary with the request.
  enableTopRightBtn_ = false;
  sendAction(kDeleteImageNotification, Command::GetDelMessage_Uid(imageDetailEntity_->mid, ownUid()),
             pf::Value::dict({{"mid", imageDetailEntity_->mid}}));
}

void KLImageReplyViewController::goBackAfterDeleteImageSuccess() {
  errorToast("图片删除成功");
  auto info = pf::Value::dict({{"mid", imageDetailEntity_->mid}});
  // The opener's entity goes in the notification only when one was set, so observers can match the
  // deleted picture to their own record.
  if (callBackEntity_) info.set("callBackEntity", pf::Value(callBackEntity_));
  // `keep` holds the page through the post, and the comparison pops only if the page is still on
  // top after the observers have run. A pager page never pops itself.
  auto keep = selfPage();
  pf::NotificationCenter::shared().post(kDeleteImageSuccessNotification, nullptr, info);
  if (isHorizonScroll_) return;
  if (auto nav = navigationController(); nav && nav->topViewController() == keep) nav->popViewControllerAnimated(true);
}

void KLImageReplyViewController::savePicture() {
  // Only a picture already in the picture cache can be saved. Until then the user gets the loading
  // toast.
  auto picture = getDetailImage();
  if (!picture) {
    errorToast(kPictureLoading);
    return;
  }
  // Saved is said only once the album has taken the picture.
  pf::PhotoAlbum::shared().writeImage(picture, [](const std::string& error) {
    // Success is shown and logged only when the album reports no error.
    if (!error.empty()) {
      errorToast("保存失败");
      return;
    }
    errorToast("保存成功");
    logEvent("Action_SaveImage", "");
  });
}

// ---- Kiss, vote, gift, profiles

void KLImageReplyViewController::doKiss() {
  if (needsLogin()) return;
  // Kissing one's own picture is refused before any request is made. The press animation plays at
  // once, but the count changes only on the server's answer.
  if (imageDetailEntity_->uid == ownUid()) {
    errorToast("不要太自恋啦");
    return;
  }
  KLCommon::pressAnimationWithButtonView(btnKiss_);
  sendAction(kKissImageNotification,
             Command::kissFromUser_picture_userID(imageDetailEntity_->uid, imageDetailEntity_->mid, ownUid()));
}

void KLImageReplyViewController::touPiao() {
  if (needsLogin()) return;
  // The vote goes out with the padded form of the mid. Its answer is handled under kVoteCode.
  sendAction(kVoteCode, Command::tou_picture(ownUid(), VoteIdPadding::pad(imageDetailEntity_->mid)));
}

void KLImageReplyViewController::addGift() {
  if (needsLogin()) return;
  // The gift button opens the owner's profile through goPhotoMaster, which checks sign-in again,
  // and logs its own event.
  goPhotoMaster();
  logEvent("Action_ClickPush", "Label_AddGiftImageReply");
}

void KLImageReplyViewController::goPhotoMaster() {
  if (needsLogin()) return;
  goUserInfoWithUid(imageDetailEntity_->uid);
  logEvent("Enter_OtherProfile", "FromImageDetail");
}

void KLImageReplyViewController::goUserInfoWithUid(const std::string& uid) {
  auto profile = ProfileViewController::init();
  // Opening one's own uid gives the own-profile type; any other uid gives the other-profile type.
  profile->setProfileType(uid == ownUid() ? ProfileTypeOwn : ProfileTypeOther);
  profile->setUid(uid);
  pushFromPage(profile);
}

void KLImageReplyViewController::goVisitorViewController() {
  auto visitors = KLVisitorViewController::init();
  // The visitor page starts with the visitors already loaded here, together with the picture's
  // mid.
  visitors->setMid(imageDetailEntity_->mid);
  visitors->setArrayImageVisitor(arrayImageVisitor_);
  pushFromPage(visitors);
}

// ---- Sharing

void KLImageReplyViewController::shareBtnClicked() { presentShareBoard(); }

void KLImageReplyViewController::presentShareBoard() {
  // The board opens from the share button's frame inside the big picture and is laid over the
  // page's view.
  shareBoardView_->showFromRect_inView_superView_animated(shareBtn_->frame(), bigPicture_, view(), true);
}

void KLImageReplyViewController::shareKitSelected(int target) {
  // Without a network, no share target is tried.
  if (!pf::device::Reachability::shared().isReachable()) {
    errorToast("当前网络不可用");
    return;
  }
  auto registry = ShareManager::sharedShareManager();
  switch (target) {
    case ShareKitTypeSinaWeibo: {
      auto kit = registry->getShareKitByType(ShareKitTypeSinaWeibo);
      // An authorization value of 1 goes straight to the share page. Otherwise a sign-in observer
      // is added once (a zero id means there is none yet), and sign-in starts.
      if (kit->isAuthValid() == 1) {
        goShareViewController(ShareKitTypeSinaWeibo);
        return;
      }
      if (!shareLoginObserver_) {
        std::weak_ptr<KLImageReplyViewController> weak = selfPage();
        shareLoginObserver_ = pf::NotificationCenter::shared().addObserver(
            kShareLoginSucces, weak, [weak](const pf::Notification& n) {
              if (auto page = weak.lock()) page->shareKitLoginSuccess(n);
            });
      }
      kit->loginAction(selfPage());
      return;
    }
    case ShareKitTypeWeChat: {
      // Any authorization value other than 1 is treated as WeChat not being installed, and no
      // sheet is shown.
      if (registry->getShareKitByType(ShareKitTypeWeChat)->isAuthValid() != 1) {
        messageToast("您还没有安装微信");
        return;
      }
      auto sheet = pf::ActionSheet::create("", std::static_pointer_cast<pf::ActionSheetDelegate>(selfPage()), "取消", "",
                                           {"分享给其他人", "分享到朋友圈"});
      sheet->setTag(kSheetWeChat);
      showSheet(sheet);
      return;
    }
    case ShareKitTypeTencentWeibo: {
      auto kit = registry->getShareKitByType(ShareKitTypeTencentWeibo);
      // The page becomes the Tencent kit's delegate, so its sign-in result arrives in loginSuccess
      // or loginFailure.
      kit->setDelegate(std::static_pointer_cast<ShareKitDelegate>(selfPage()));
      if (kit->isAuthValid() == 1) goShareViewController(ShareKitTypeTencentWeibo);
      else kit->loginAction(selfPage());
      return;
    }
    case ShareBoardView::kTargetMail: sendEMail(); return;
    default: return;
  }
}

void KLImageReplyViewController::shareKitLoginSuccess(const pf::Notification& n) {
  // Sign-ins of other kits are ignored, and the observer stays in place for Sina.
  if (n.userInfo.get("type").asText() != "sina") return;
  pf::NotificationCenter::shared().removeObserver(shareLoginObserver_);
  // The id is reset to zero so a later unauthorized tap adds a new observer.
  shareLoginObserver_ = 0;
  auto kit = std::dynamic_pointer_cast<SinaShareKit>(
      ShareManager::sharedShareManager()->getShareKitByType(ShareKitTypeSinaWeibo));
  if (kit) {
    kit->getStoreData();
    kit->setSynchronizingEnble(true);
  }
  goShareViewController(ShareKitTypeSinaWeibo);
}

void KLImageReplyViewController::loginSuccess(int type) {
  // Both the success and failure handlers give up the page as the kit's delegate. Success also
  // turns sharing and syncing on, and failure turns them off.
  if (type != ShareKitTypeTencentWeibo) return;
  auto kit = ShareManager::sharedShareManager()->getShareKitByType(ShareKitTypeTencentWeibo);
  kit->setShareEnable(true);
  kit->setSynchronizingEnble(true);
  kit->setDelegate({});
  goShareViewController(ShareKitTypeTencentWeibo);
}

void KLImageReplyViewController::loginFailure(int type) {
  if (type != ShareKitTypeTencentWeibo) return;
  auto kit = ShareManager::sharedShareManager()->getShareKitByType(ShareKitTypeTencentWeibo);
  kit->setShareEnable(false);
  kit->setSynchronizingEnble(false);
  kit->setDelegate({});
}

void KLImageReplyViewController::goShareViewController(int kitType) {
  // Every share path needs the cached big picture. Without it only the loading toast shows.
  auto picture = getDetailImage();
  if (!picture) {
    errorToast(kPictureLoading);
    return;
  }
  // A missing kit is skipped, and the share page is still pushed.
  if (auto kit = ShareManager::sharedShareManager()->getShareKitByType(kitType)) kit->setShareEnable(true);
  auto share = ShareViewController::init();
  share->setShareImage(picture);
  share->setShareType(kitType);
  pushFromPage(share);
}

void KLImageReplyViewController::shareToWeixin(int scene) {
  // Only a picture that has loaded is shared; WeChat would get an empty message otherwise.
  auto picture = getDetailImage();
  if (!picture) {
    errorToast(kPictureLoading);
    return;
  }
  // The text is the intro, then the invite, a space and the link.
  const std::string text = std::string(kShareIntro) + kShareInvite + " " + kShareLink;
  auto kit = std::dynamic_pointer_cast<WeChatShareKit>(
      ShareManager::sharedShareManager()->getShareKitByType(ShareKitTypeWeChat));
  if (kit) kit->shareWithText_AndPicture_toScene(text, picture, scene);
  logEvent("Action_Share", "WeChat");
}

void KLImageReplyViewController::sendEMail() {
  // When mail cannot be sent, only an alert asking to set up an account appears.
  if (pf::MailComposer::canSendMail()) displayComposerSheet();
  else launchMailAppOnDevice();
}

void KLImageReplyViewController::launchMailAppOnDevice() {
  pf::AlertView::create("", "请先设置邮件账户", {}, "OK")->show();
}

void KLImageReplyViewController::displayComposerSheet() {
  // The mail carries the loaded picture or nothing is composed: an empty attachment is no share.
  auto picture = getDetailImage();
  if (!picture) {
    errorToast(kPictureLoading);
    return;
  }
  auto composer = pf::MailComposer::create();
  composer->setMailComposeDelegate(std::static_pointer_cast<pf::MailComposerDelegate>(selfPage()));
  composer->setSubject(kShareInvite);
  const std::string anchor = std::string("<a href=\"") + kShareLink + "\">" + kShareLink + "</a>";
  const std::string line = std::string(kShareInvite) + " " + anchor;
  // The HTML body is the intro, a line break, the invite with the link as an anchor, and another
  // line break.
  const std::string text = std::string(kShareIntro) + "<br>" + line + "<br>";
  composer->setMessageBody_isHTML("<html><body><p>" + text + "</p></body></html>", true);
  // The picture is attached as JPEG at quality 1.0.
  composer->addAttachmentData_mimeType_fileName(picture->encodeJPEG(1.0), "image/jpeg", "image.jpg");
  std::shared_ptr<pf::ViewController> presenter = selfPage();
  // A pager page presents from the window's root controller, or from itself when there is no key
  // window.
  if (isHorizonScroll_)
    if (auto window = keyWindow()) presenter = window->rootViewController();
  if (presenter) presenter->presentViewController(composer, true);
}

void KLImageReplyViewController::mailComposeController_didFinishWithResult_error(pf::MailComposer& composer,
                                                                                 pf::MailComposeResult result,
                                                                                 int errorCode) {
  switch (result) {
    case pf::MailComposeResult::Cancelled: break;
    case pf::MailComposeResult::Saved: messageToast("草稿保存成功"); break;
    case pf::MailComposeResult::Sent:
      messageToast("邮件分享成功");
      logEvent("Action_Share", "Email");
      // A sent mail also logs the share with the server. This request carries only a url and no
      // code.
      HTTPConnection::sharedInstance()->requestData_withInfo(
          std::static_pointer_cast<RequestCallback>(selfPage()),
          pf::Value::dict({{kRequestInfoUrl, Command::shareLogWithUid_channel(ownUid(), "Email")}}));
      break;
    case pf::MailComposeResult::Failed:
      // A failure with error code 0 shows the draft-failed toast; any other code shows the
      // send-failed alert.
      if (errorCode == 0) messageToast("草稿保存失败");
      else pf::AlertView::create("", "", {}, "邮件发送失败")->show();
      break;
  }
  // The composer is dismissed whatever the result.
  composer.dismissViewControllerAnimated(true);
}
