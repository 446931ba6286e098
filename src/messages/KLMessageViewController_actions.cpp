// The message centre's row actions: the reply sheets, answering through the comment bar,
// deleting a reply, blacklisting its author, opening and deleting conversations, and the
// conversation screen's reports.
#include <algorithm>

#include "account/LoginManage.h"
#include "common/BlankText.h"
#include "common/KLConstants.h"
#include "detail/KLImageReplyViewController.h"
#include "feeds/FeedSupport.h"
#include "messages/KLAttrLabelRef.h"
#include "messages/KLMessageData.h"
#include "messages/KLMessageListCell.h"
#include "messages/KLMessageViewController.h"
#include "model/CommentEntity.h"
#include "model/EntityText.h"
#include "model/ImageDetailEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "net/KLAPI.h"
#include "platform/core/utf16.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tap_gesture.h"
#include "platform/ui/text_view.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

namespace {

// Keys of the info dictionaries sent along with requests; actionAnswered reads the reply's rid and
// the swiped record back from the answer's info under the same keys.
constexpr char kRidKey[] = "rid";
constexpr char kEntityKey[] = "entity";
constexpr char kIndexPathKey[] = "indexPath";
// Seconds taken by the cell reframing animations run when a conversation row starts or finishes a
// swipe delete.
constexpr double kEditDuration = 0.3;

}  // namespace

// ---- Selection and sheets

void KLMessageViewController::tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  tv.deselectRowAtIndexPath(ip, false);
  if (tv.tag() == kTabReplies) {
    // Stored before the bounds check, so the sheet's buttons and submitClick act on this row. An
    // out-of-range row still overwrites it, and those methods then do nothing.
    indexPath_ = ip;
    if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= arrayComment_.size()) return;
    // Role 1 rows get the delete-only sheet. Every other role value gets the sheet with delete,
    // reply and blacklist.
    if (EntityText::intValue(arrayComment_[static_cast<std::size_t>(ip.row)]->role) == 1) showDeleteActionSheet();
    else showDeleteAndReplyActionSheet();
  } else if (tv.tag() == kTabPrivate) {
    if (!arrayPrivateMsg_ || ip.row < 0 || static_cast<std::size_t>(ip.row) >= arrayPrivateMsg_->size()) return;
    auto detail = KLPrivateMsgDetailViewController::init();
    const auto& conversation = (*arrayPrivateMsg_)[static_cast<std::size_t>(ip.row)];
    // The peer's uid is kept so that replaceEntityAtIndexPath_entity_isTop finds this
    // conversation's row by peer rather than by index. A null record or user leaves it empty, and
    // reports are then ignored.
    openedPeer_ = conversation && conversation->userEntity ? conversation->userEntity->uid : "";
    detail->setPrivateMsgListEntity(conversation);
    detail->setIndexPathParent(ip);
    // This screen becomes the conversation screen's delegate, which is how the delegate methods
    // further down receive its reports.
    detail->setDelegate(std::static_pointer_cast<KLPrivateMsgDetailViewControllerDelegate>(selfScreen()));
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
  }
}

void KLMessageViewController::showDeleteAndReplyActionSheet() {
  // Button order sets the indices: the destructive 删除 is 0, then 回复 is 1 and 加入黑名单 is 2.
  // actionSheet_clickedButtonAtIndex relies on this mapping.
  auto sheet = pf::ActionSheet::create("", std::static_pointer_cast<pf::ActionSheetDelegate>(selfScreen()), "取消",
                                       "删除", {"回复", "加入黑名单"});
  // Both sheets share this screen as delegate, so the tag is what tells them apart when a button
  // is clicked.
  sheet->setTag(kSheetDeleteAndReply);
  sheet->showInView(view());
}

void KLMessageViewController::showDeleteActionSheet() {
  auto sheet =
      pf::ActionSheet::create("", std::static_pointer_cast<pf::ActionSheetDelegate>(selfScreen()), "取消", "删除");
  sheet->setTag(kSheetDelete);
  sheet->showInView(view());
}

// Index 0 deletes on either sheet. On the three-action sheet, 1 answers and 2 blacklists. Any
// other index, such as the cancel button, does nothing.
void KLMessageViewController::actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) {
  if (sheet.tag() == kSheetDeleteAndReply) {
    if (index == 0) {
      deleteReply();
    } else if (index == 1) {
      if (commentBarView_) commentBarView_->setHidden(false);
      // An unset row is passed as -1, which replyWithIndexPathRow rejects after its login check.
      replyWithIndexPathRow(indexPath_ ? indexPath_->row : -1);
    } else if (index == 2) {
      addAuthorToBlacklist();
    }
  } else if (sheet.tag() == kSheetDelete && index == 0) {
    deleteReply();
  }
}

void KLMessageViewController::deleteReply() {
  // The bounds check covers an index left stale by the list changing since the touch, for example
  // fewer rows after a refresh.
  if (!indexPath_ || indexPath_->row < 0 || static_cast<std::size_t>(indexPath_->row) >= arrayComment_.size()) return;
  const auto& reply = *arrayComment_[static_cast<std::size_t>(indexPath_->row)];
  // The answer removes the reply named here, whatever row is touched or refreshed meanwhile.
  send(kDeleteCommentNotification, api_->urlStringDeleteCommentWithUid_mid_rid(ownUid(), reply.mid, reply.rid),
       pf::Value::dict({{kRidKey, reply.rid}}));
}

void KLMessageViewController::addAuthorToBlacklist() {
  if (!indexPath_ || indexPath_->row < 0 || static_cast<std::size_t>(indexPath_->row) >= arrayComment_.size()) return;
  const auto& reply = *arrayComment_[static_cast<std::size_t>(indexPath_->row)];
  // Only the author's uid is sent. When the answer arrives it is logged and a hud is shown, and
  // the reply list is left as it is.
  send(kForbidAddNotification, KLAPI::urlStringForbidAddWithUid_toUid(ownUid(), reply.uid), pf::Value::dict());
}

// ---- Answering a reply

void KLMessageViewController::replyWithIndexPathRow(int row) {
  auto login = LoginManage::instance();
  // Answering needs a session. Without one, the login flow starts and nothing else happens.
  if (!login->isLogin()) {
    login->loginAction(selfController());
    return;
  }
  // A bad row or a missing bar is ignored. Otherwise only the bar's tip names the author; the text
  // is sent later by submitClick to the row still held in indexPath_.
  if (row < 0 || static_cast<std::size_t>(row) >= arrayComment_.size() || !commentBarView_) return;
  commentBarView_->setReplyTipsWithNickName(arrayComment_[static_cast<std::size_t>(row)]->nickname);
}

void KLMessageViewController::submitClick(pf::Responder*) {
  auto login = LoginManage::instance();
  if (!login->isLogin()) {
    login->loginAction(selfController());
    return;
  }
  if (!commentBarView_) return;
  // Trimmed before both checks, so text made only of blanks, line breaks or ideographic spaces
  // counts as empty.
  const std::string text(BlankText::trimmed(commentBarView_->tvComment()->text()));
  // Counted in UTF-16 units, so a character outside the basic plane counts as two toward the
  // limit.
  const std::size_t length = pf::utf16Length(text);
  // The too-long check runs before the empty check. Each shows its own hud and sends nothing.
  if (length > kMaxReplyLength) {
    FeedSupport::showHud("评论内容不能超过140个", true);
    return;
  }
  if (length == 0) {
    FeedSupport::showHud("评论内容不能为空", true);
    return;
  }
  // Checked only after the text checks, so an unset row sends nothing and shows no hud.
  if (!indexPath_ || indexPath_->row < 0 || static_cast<std::size_t>(indexPath_->row) >= arrayComment_.size()) return;
  const auto& reply = *arrayComment_[static_cast<std::size_t>(indexPath_->row)];
  // The builder escapes the text once; "encode" keeps the dispatcher from escaping it again.
  send(kSubmitMessageReplyNotification,
       api_->urlStringSubmitImageReplyWithMid_uid_reply_touid_torid(reply.mid, ownUid(), text, reply.uid, reply.rid),
       pf::Value::dict({{"encode", "1"}}));
  commentBarView_->setEnabled(false);
}

bool KLMessageViewController::gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer&, const pf::Touch& touch) {
  if (!commentBarView_) return false;
  // Walks from the touched view up through its superviews. A touch anywhere inside the comment bar
  // is never taken by this gesture, so the bar's own controls keep their touches.
  for (auto v = touch.view.lock(); v; v = v->superview())
    if (v == commentBarView_) return false;
  // Outside the bar, the gesture takes touches only while the reply bar is raised.
  return commentBarView_->isRaisedReplyBar();
}

// ---- Conversations

bool KLMessageViewController::tableView_canEditRowAtIndexPath(pf::TableView& tv, pf::IndexPath) {
  // Only conversation rows can be swiped to delete. Replies are deleted through the action sheet
  // instead.
  return tv.tag() == kTabPrivate;
}

pf::TableViewCellEditingStyle KLMessageViewController::tableView_editingStyleForRowAtIndexPath(pf::TableView& tv,
                                                                                               pf::IndexPath) {
  return tv.tag() == kTabPrivate ? pf::TableViewCellEditingStyle::Delete : pf::TableViewCellEditingStyle::None;
}

void KLMessageViewController::tableView_willBeginEditingRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  // Only KLPrivateListCell rows are reframed. A row that is off screen yields no cell and is
  // skipped.
  auto cell = std::dynamic_pointer_cast<KLPrivateListCell>(tv.cellForRowAtIndexPath(ip));
  if (!cell || !arrayPrivateMsg_) return;
  // The list and uid are copied into the animation block, so the cell is laid out from the list as
  // it stands now.
  const Conversations rows = *arrayPrivateMsg_;
  const std::string uid = ownUid();
  pf::View::animate(kEditDuration, [cell, rows, ip, uid] {
    cell->reframeCellIndentWithArrayEntity_indexPath_myUid(rows, ip, uid);
  });
}

void KLMessageViewController::tableView_didEndEditingRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KLPrivateListCell>(tv.cellForRowAtIndexPath(ip));
  // Ending the swipe without deleting restores the normal layout, and does so without animation.
  if (cell && arrayPrivateMsg_) cell->reframeCellNormalWithArrayEntity_indexPath_myUid(*arrayPrivateMsg_, ip, ownUid());
}

void KLMessageViewController::tableView_commitEditingStyle_forRowAtIndexPath(pf::TableView& tv,
                                                                             pf::TableViewCellEditingStyle,
                                                                             pf::IndexPath ip) {
  // The cell returns to its normal layout first. deletePrivateActionWithIndex only sends the
  // request; the row leaves the list when actionAnswered gets the answer.
  auto cell = std::dynamic_pointer_cast<KLPrivateListCell>(tv.cellForRowAtIndexPath(ip));
  if (cell && arrayPrivateMsg_) {
    const Conversations rows = *arrayPrivateMsg_;
    const std::string uid = ownUid();
    pf::View::animate(kEditDuration, [cell, rows, ip, uid] {
      cell->reframeCellNormalWithArrayEntity_indexPath_myUid(rows, ip, uid);
    });
  }
  deletePrivateActionWithIndex(ip);
}

void KLMessageViewController::deletePrivateActionWithIndex(pf::IndexPath ip) {
  if (!arrayPrivateMsg_ || ip.row < 0 || static_cast<std::size_t>(ip.row) >= arrayPrivateMsg_->size()) return;
  const auto& entity = (*arrayPrivateMsg_)[static_cast<std::size_t>(ip.row)];
  // The record itself travels in the info, so the answer removes that record wherever it then
  // stands.
  send(kDeletePrivateMsgNotification, KLAPI::urlStringPrivateDeleteAllWithUid_toUid(ownUid(), entity->userEntity->uid),
       pf::Value::dict({{kEntityKey, pf::Value(entity)}, {kIndexPathKey, ip.row}}));
}

void KLMessageViewController::deletePrivateSuccessWithIndex(const std::shared_ptr<PrivateMsgListEntity>& conversation) {
  if (!conversation || !conversation->userEntity || !arrayPrivateMsg_) return;
  // The conversation screen emptied or blocked its peer: by the peer, since a refresh while it was
  // open holds the same conversation in a record of its own.
  const std::string& peer = conversation->userEntity->uid;
  // Matches the very record first, or otherwise any row with the same peer uid. Only the first
  // match is removed.
  auto it = std::find_if(arrayPrivateMsg_->begin(), arrayPrivateMsg_->end(), [&](const auto& row) {
    return row == conversation || (row && row->userEntity && row->userEntity->uid == peer);
  });
  if (it != arrayPrivateMsg_->end()) removeConversationAt(pf::IndexPath{0, static_cast<int>(it - arrayPrivateMsg_->begin())});
}

void KLMessageViewController::removeConversationAt(const std::optional<pf::IndexPath>& ip) {
  // Rejects an unset or out-of-range row, so a stale index removes nothing.
  if (!ip || !arrayPrivateMsg_ || ip->row < 0 || static_cast<std::size_t>(ip->row) >= arrayPrivateMsg_->size()) return;
  auto table = tabOf(kTabPrivate).table;
  // The erase sits inside the table's update block, so the row count the table reads afterwards
  // already reflects the one row it deletes.
  table->beginUpdates();
  arrayPrivateMsg_->erase(arrayPrivateMsg_->begin() + ip->row);
  table->deleteRowsAtIndexPaths({{0, ip->row}}, pf::TableViewRowAnimation::Automatic);
  table->endUpdates();
}

void KLMessageViewController::replaceEntityAtIndexPath_entity_isTop(const std::optional<pf::IndexPath>&,
                                                                    const std::shared_ptr<CommentEntity>& newest, bool isTop) {
  // The row is found by the peer: a refresh while the conversation was open may have put another
  // peer where this one stood at opening.
  if (!arrayPrivateMsg_ || !newest || openedPeer_.empty()) return;
  auto& rows = *arrayPrivateMsg_;
  auto found = std::find_if(rows.begin(), rows.end(), [this](const std::shared_ptr<PrivateMsgListEntity>& r) {
    return r && r->userEntity && r->userEntity->uid == openedPeer_;
  });
  if (found == rows.end()) return;
  const pf::IndexPath at{0, static_cast<int>(found - rows.begin())};
  auto r = *found;
  const auto& last = r->msgEntity;
  // The row lays out its own copy: the conversation, maybe only covered, still draws this message
  // at its own size.
  auto m = std::shared_ptr<CommentEntity>(new CommentEntity(*newest));
  auto layOut = [&m] {
    // Laid out with a 14-point system font within a width of 180.
    m->attLabelSize = KLAttrLabelRef::sizeDictionaryWithString_font_widthLimit(m->content, pf::Font::system(14), 180);
  };
  // A text message counts as new when its content or its sender differs from the row's last
  // message. For example, the same "在吗" from another uid is still taken.
  if (!m->content.empty() && (!last || m->content != last->content || m->uid != last->uid)) {
    layOut();
  } else if (!m->classType.empty() && EntityText::intValue(m->classType) != 0 && (!last || m->pid != last->pid)) {
    m->content = "[图片]";
    layOut();
  } else {
    // Anything else, such as the same message reported again, leaves the row and its position
    // untouched.
    return;
  }
  r->msgEntity = m;
  auto table = tabOf(kTabPrivate).table;
  // With isTop, the record moves to row 0 in both the list and the table before reloadData redraws
  // every row. Without it, the row keeps its place.
  if (isTop) {
    rows.erase(rows.begin() + at.row);
    rows.insert(rows.begin(), r);
    table->moveRowAtIndexPath(at, {0, 0});
  }
  table->reloadData();
}

// ---- Profiles and pictures

void KLMessageViewController::goUserInfo(const std::string& uid) {
  auto login = LoginManage::instance();
  if (!login->isLogin()) {
    login->loginAction(selfController());
    return;
  }
  auto profile = ProfileViewController::init();
  // The user's own uid opens profile type 0 with no log entry. Any other uid opens type 1 and logs
  // the tab it came from; a tab outside the three logs nothing.
  if (uid == ownUid()) {
    profile->setProfileType(0);
  } else {
    profile->setProfileType(1);
    const int tab = flagTabSelected_;
    const char* label = tab == kTabReplies ? "FromComment" : tab == kTabPrivate ? "FromMessage"
                                                         : tab == kTabLikes     ? "FromLike"
                                                                                : nullptr;
    if (label) LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Enter_OtherProfile", label);
  }
  profile->setUid(uid);
  FeedSupport::pushOnRoot(profile);
}

void KLMessageViewController::goPictureDetail(const std::shared_ptr<CommentEntity>& entry) {
  if (!entry) return;
  auto picture = ImageDetailEntity::create();
  // The picture screen is built only from the reply row's mid, target size and target id.
  picture->mid = entry->mid;
  picture->width = entry->targetWidth;
  picture->height = entry->targetHeight;
  picture->pictureId = entry->targetId;
  auto page = KLImageReplyViewController::init();
  page->setImageDetailEntity(picture);
  page->setFlagFrom(1);
  if (auto nav = navigationController()) nav->pushViewController(page, true);
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Enter_ImageDetail", "FromMessage");
}

// ---- Action answers

void KLMessageViewController::actionAnswered(const std::string& code, const RequestInfo& info) {
  if (code == kSubmitMessageReplyNotification) {
    LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_AddReply", "From_Message");
    FeedSupport::showHud("回复成功", false);
    loadData(kTabReplies);
  } else if (code == kDeleteCommentNotification) {
    // The row is found by the rid carried in the request's info, not by indexPath_, so touching
    // another row meanwhile does not change which reply goes. A rid no longer listed gives a value
    // below 0, and then not even the hud shows.
    const int row = KLMessageData::rowAtCommentArray_rid(arrayComment_, info.get(kRidKey).asText());
    if (row < 0) return;
    FeedSupport::showHud("删除成功", false);
    // The shared store drops the same entity before the list erases it, so the two stay equal.
    KLMessageData::shared()->removeCommentWithCommentEntity(arrayComment_[static_cast<std::size_t>(row)]);
    auto table = tabOf(kTabReplies).table;
    table->beginUpdates();
    arrayComment_.erase(arrayComment_.begin() + row);
    table->deleteRowsAtIndexPaths({{0, row}}, pf::TableViewRowAnimation::Automatic);
    table->endUpdates();
    // Cleared because the rows after the deleted one have shifted up.
    indexPath_.reset();
  } else if (code == kForbidAddNotification) {
    LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_AddToForbid", "");
    FeedSupport::showHud("已将TA加入黑名单", false);
  } else if (code == kDeletePrivateMsgNotification) {
    // The swiped record itself: a refresh answered first leaves the list as it refreshed it.
    const auto swiped = info.get(kEntityKey).objectAs<PrivateMsgListEntity>();
    if (!arrayPrivateMsg_ || !swiped) return;
    // Compared by pointer, so only the very record counts. If a refresh rebuilt the list, nothing
    // matches and nothing is removed.
    auto it = std::find(arrayPrivateMsg_->begin(), arrayPrivateMsg_->end(), swiped);
    if (it != arrayPrivateMsg_->end()) removeConversationAt(pf::IndexPath{0, static_cast<int>(it - arrayPrivateMsg_->begin())});
  }
}
