// The conversation's editing side: the "more" sheet, choosing messages and deleting them, deleting
// the whole conversation, and adding the peer to (or, for the blacklist's screen, removing them
// from) the blacklist.
#include "messages/KLPrivateMsgDetailViewController.h"

#include <algorithm>
#include <set>

#include "app/AppImages.h"
#include "common/KLConstants.h"
#include "feeds/FeedSupport.h"
#include "messages/KLPrivateCell.h"
#include "model/CommentEntity.h"
#include "net/KLAPI.h"
#include "platform/gfx/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_bar.h"

namespace {

// Builds the conversation's edit mode and answers its action sheets. The nav bar's more item opens
// a sheet, and the sheet's tag routes each choice in actionSheet_clickedButtonAtIndex to editing,
// to the blacklist request or to a delete request. Entering edit mode swaps the nav buttons, puts
// the table in editing, slides the bottom edit bar up and re-lays the visible cells indented;
// resetUI and cancelAction undo this. Requests go out through send, and deleteSelectedRowsSuccess
// removes rows by rid once the server answers. Both slides use kEaseInOut, which also starts from
// any animation already in flight.
constexpr unsigned kEaseInOut = pf::AnimationOption::CurveEaseInOut | pf::AnimationOption::BeginFromCurrentState;
std::string ownUid() { return FeedSupport::uidText(); }

// Makes a custom-type button with a bold 15pt white title and separate normal and highlighted
// backgrounds; all three edit buttons in this file come from here.
std::shared_ptr<pf::Button> editButton(const pf::Rect& frame, const std::string& title,
                                       const std::shared_ptr<const pf::Image>& normal,
                                       const std::shared_ptr<const pf::Image>& highlighted) {
  auto b = pf::Button::create(pf::ButtonType::Custom, frame);
  b->setTitle(title, pf::ControlState::Normal);
  b->setFont(pf::Font::boldSystem(15));
  b->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  b->setBackgroundImage(normal, pf::ControlState::Normal);
  b->setBackgroundImage(highlighted, pf::ControlState::Highlighted);
  return b;
}

}  // namespace

// Creates the three edit controls once; editAction attaches two of them to the nav bar later. Each
// target captures a weak pointer, so a press after the screen is gone does nothing. The edit bar
// starts at y equal to the view height, just below the visible area, so showEditBar can slide it
// up by kBarHeight.
void KLPrivateMsgDetailViewController::initEditViews() {
  // Stretches with 10-point caps on every side so the corners keep their shape at any button
  // width; a missing image gives null instead of failing.
  auto stretch = [](const char* name) -> std::shared_ptr<const pf::Image> {
    auto image = AppImages::named(name);
    return image ? image->withCapInsets({10, 10, 10, 10}) : nullptr;
  };
  const auto normal = stretch("button_delete_all"), highlighted = stretch("button_delete_all_h");
  std::weak_ptr<KLPrivateMsgDetailViewController> weak = selfScreen();
  cancelButton_ = editButton({8, 8, 50, 30}, "取消", AppImages::named("button_cancel"), AppImages::named("button_cancel_h"));
  cancelButton_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->cancelAction();
  }, pf::ControlEvent::TouchUpInside);
  // The title is left empty here; editAction sets it each time edit mode starts.
  btnDeleteAll_ = editButton({0, 12, 80, 30}, "", normal, highlighted);
  btnDeleteAll_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->showDeleteAllPrivareActionSheet();
  }, pf::ControlEvent::TouchUpInside);
  auto v = view();
  viewEditBar_ = pf::View::create({0, v->bounds().height(), 320, kBarHeight});
  auto background = pf::ImageView::create(AppImages::named("bg_comment_bar"));
  background->setFrame({0, 0, 320, kBarHeight});
  viewEditBar_->addSubview(background);
  deleteButton_ = editButton({0, 0, 100, 30}, "删除", normal, highlighted);
  deleteButton_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->showDeletePrivareActionSheet();
  }, pf::ControlEvent::TouchUpInside);
  // Stays disabled until a row is selected; refreshDeleteButton and resetUI keep it in step with
  // the selection.
  deleteButton_->setEnabled(false);
  // Centred across the view at y 22 within the bar; on a 320-wide view the 100-wide button lands
  // at x 110.
  deleteButton_->setCenter({v->bounds().width() / 2, 22});
  viewEditBar_->addSubview(deleteButton_);
  v->addSubview(viewEditBar_);
}

// Resets the input toolbar to its normal status before the more sheet opens over it.
void KLPrivateMsgDetailViewController::rightButtonItemClick(const std::shared_ptr<pf::Button>&) {
  if (inputToolBar_) inputToolBar_->setInputStatusNormal();
  showSheet(kSheetMore);
}

// The tag set on the sheet is what actionSheet_clickedButtonAtIndex switches on, so every sheet
// goes through here. Any tag other than more or forbid gets the plain delete sheet, which is why
// the delete-selected and delete-all choices share one layout.
void KLPrivateMsgDetailViewController::showSheet(int tag) {
  std::shared_ptr<pf::ActionSheet> sheet;
  auto self = std::static_pointer_cast<pf::ActionSheetDelegate>(selfScreen());
  switch (tag) {
    case kSheetMore: sheet = pf::ActionSheet::create("", self, "取消", "", {"编辑", "加入黑名单"}); break;
    case kSheetForbid:
      sheet = pf::ActionSheet::create("他将不能给你发私信、不能关注你、不能评论你的图片", self, "取消", "加入黑名单");
      break;
    default: sheet = pf::ActionSheet::create("", self, "取消", "删除"); break;
  }
  sheet->setTag(tag);
  sheet->showInView(view());
}

void KLPrivateMsgDetailViewController::showForbidActionSheet() { showSheet(kSheetForbid); }
void KLPrivateMsgDetailViewController::showDeletePrivareActionSheet() { showSheet(kSheetDeleteSelected); }
void KLPrivateMsgDetailViewController::showDeleteAllPrivareActionSheet() { showSheet(kSheetDeleteAll); }

// Reads index 0 as the first non-cancel button of each sheet built by showSheet. On the more
// sheet, 0 is edit and 1 is the blacklist entry; on the other sheets, 0 is the single destructive
// button. Any other index, and any unknown tag, does nothing.
void KLPrivateMsgDetailViewController::actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) {
  switch (sheet.tag()) {
    case kSheetMore:
      if (index == 0) editAction();
      else if (index == 1) showForbidActionSheet();
      break;
    case kSheetForbid:
      // Asks the server to blacklist the peer for the signed-in user; the request is tagged
      // kForbidAddNotification.
      if (index == 0) send(kForbidAddNotification, KLAPI::urlStringForbidAddWithUid_toUid(ownUid(), peerUid()));
      break;
    case kSheetDeleteSelected:
      if (index == 0) deleteSelectedRowsAction();
      break;
    case kSheetDeleteAll:
      if (index == 0) deleteAllPrivateAction();
      break;
    default: break;
  }
}

// Swaps the buttons only when the navigation controller is a KLNavigationController; table
// editing, the edit bar and the cell layout change either way.
void KLPrivateMsgDetailViewController::editAction() {
  auto self = selfScreen();
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) {
    nav->setRightButton_viewController(cancelButton_, self);
    btnDeleteAll_->setTitle("删除全部", pf::ControlState::Normal);
    nav->setLeftButton_viewController(btnDeleteAll_, self);
  }
  tableView_->setEditing(true, true);
  showEditBar();
  layoutVisibleCells(true);
}

// Animates each visible KLPrivateCell to its indented (edit) or normal layout. It passes the
// current arrayData_ and the own uid so the cell can lay itself out. Off-screen cells are left
// alone, and the weak capture lets the screen go away before the block runs.
void KLPrivateMsgDetailViewController::layoutVisibleCells(bool indent) {
  std::weak_ptr<KLPrivateMsgDetailViewController> weak = selfScreen();
  pf::View::animate(kCellsDuration, [weak, indent] {
    auto s = weak.lock();
    if (!s) return;
    for (const auto& ip : s->tableView_->indexPathsForVisibleRows()) {
      auto cell = std::dynamic_pointer_cast<KLPrivateCell>(s->tableView_->cellForRowAtIndexPath(ip));
      if (!cell) continue;
      if (indent) cell->reframeCellIndentWithArrayEntity_indexPath_myUid(s->arrayData_, ip, ownUid());
      else cell->reframeCellNormalWithArrayEntity_indexPath_myUid(s->arrayData_, ip, ownUid());
    }
  });
}

// Brought to front so views added later do not cover it. The target y is the view height minus
// kBarHeight, so the bar's top edge lands exactly one bar height above the bottom.
void KLPrivateMsgDetailViewController::showEditBar() {
  if (inputToolBar_) inputToolBar_->setInputStatusNormal();
  auto v = view();
  v->bringSubviewToFront(viewEditBar_);
  std::weak_ptr<pf::View> bar = viewEditBar_;
  const double y = v->bounds().height() - kBarHeight;
  pf::View::animate(kMoveDuration, 0, kEaseInOut, [bar, y] {
    if (auto b = bar.lock()) b->setFrame({0, y, b->frame().width(), b->frame().height()});
  });
}

// Slides the bar back to y equal to the view height, fully below the visible area, where
// initEditViews created it.
void KLPrivateMsgDetailViewController::hideEditBar() {
  auto v = view();
  v->bringSubviewToFront(viewEditBar_);
  std::weak_ptr<pf::View> bar = viewEditBar_;
  const double y = v->bounds().height();
  pf::View::animate(kMoveDuration, 0, kEaseInOut, [bar, y] {
    if (auto b = bar.lock()) b->setFrame({0, y, b->frame().width(), b->frame().height()});
  });
}

// Leaves edit mode. The back button and nav items are restored only when the table was editing,
// and the more item only while this screen is still on top, so a screen being popped leaves its
// successor's bar alone. Editing is read before setEditing(false), so cells are re-laid normal
// only when edit mode actually ends.
void KLPrivateMsgDetailViewController::resetUI() {
  auto self = selfScreen();
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) {
    if (tableView_ && tableView_->isEditing()) {
      nav->hideBackButton_viewController(false, self);
      if (nav->topViewController() == self) nav->setRightBarButtonItemWithType(RightButtonTypeMore);
    }
  }
  if (!tableView_) return;
  const bool wasEditing = tableView_->isEditing();
  tableView_->setEditing(false, true);
  deleteButton_->setTitle("删除", pf::ControlState::Normal);
  deleteButton_->setEnabled(false);
  if (wasEditing) layoutVisibleCells(false);
}

// wasEditing must be read before resetUI clears editing; read afterwards, it would always be false
// and the bar would never slide away.
void KLPrivateMsgDetailViewController::cancelAction() {
  if (!tableView_) return;
  const bool wasEditing = tableView_->isEditing();
  resetUI();
  if (wasEditing) hideEditBar();
}

// Shows the selection count in the title, e.g. three selected rows give the delete title followed
// by (3); with none selected, the title goes back and the button is disabled.
void KLPrivateMsgDetailViewController::refreshDeleteButton() {
  const auto selected = tableView_->indexPathsForSelectedRows().size();
  if (selected > 0) {
    deleteButton_->setTitle("删除(" + std::to_string(selected) + ")", pf::ControlState::Normal);
    deleteButton_->setEnabled(true);
  } else {
    deleteButton_->setTitle("删除", pf::ControlState::Normal);
    deleteButton_->setEnabled(false);
  }
}

// Collects the rid of each selected row twice: as a comma-joined string wrapped in brackets for
// the URL, and as a value array carried with the request.
void KLPrivateMsgDetailViewController::deleteSelectedRowsAction() {
  const auto selected = tableView_->indexPathsForSelectedRows();
  if (selected.empty()) return;
  // Every row shown is the whole conversation only once no older page is left on the server.
  if (selected.size() == arrayData_.size() && replyCount_ == 0) {
    deleteAllPrivateAction();
    return;
  }
  std::string joined;
  pf::Value rids = pf::Value::array();
  for (const auto& ip : selected) {
    // Skips an index path beyond the current array, so a row removed in the meantime cannot index
    // out of range.
    if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= arrayData_.size()) continue;
    const std::string& rid = arrayData_[static_cast<std::size_t>(ip.row)]->rid;
    if (!joined.empty()) joined += ",";
    joined += rid;
    rids.push(rid);
  }
  // Every selected path was out of range, so there is nothing to send.
  if (rids.size() == 0) return;
  // The rids go with the request: the answer removes those messages, wherever they stand then.
  send(kDeleteSeletedPrivateMsgNotification,
       KLAPI::urlStringPrivateDeleteSeletedWithUid_toUid_rid(ownUid(), peerUid(), "[" + joined + "]"),
       pf::Value::dict({{"rids", rids}}));
}

// Removes rows by rid rather than by the paths that were selected, since rows may have shifted
// while the request was out; rids not shown are ignored and duplicate rids collapse in the set.
// Row indexes are taken against the old array, in ascending order and all in section 0, then
// applied in one batch after arrayData_ is replaced, so the table's row count matches the data.
void KLPrivateMsgDetailViewController::deleteSelectedRowsSuccess(const std::vector<std::string>& rids) {
  const std::set<std::string> gone(rids.begin(), rids.end());
  std::vector<pf::IndexPath> rows;
  Messages kept;
  for (std::size_t i = 0; i < arrayData_.size(); ++i) {
    if (gone.count(arrayData_[i]->rid)) rows.push_back({0, static_cast<int>(i)});
    else kept.push_back(arrayData_[i]);
  }
  arrayData_ = std::move(kept);
  // An empty batch skips the table update, but the edit state is still reset.
  if (!rows.empty()) {
    tableView_->beginUpdates();
    tableView_->deleteRowsAtIndexPaths(rows, pf::TableViewRowAnimation::Automatic);
    tableView_->endUpdates();
  }
  resetUI();
  hideEditBar();
}

void KLPrivateMsgDetailViewController::deleteAllPrivateAction() {
  send(kDeletePrivateAllMsgNotification, KLAPI::urlStringPrivateDeleteAllWithUid_toUid(ownUid(), peerUid()));
}

// Asks the server to take the peer off the blacklist, tagged kForbidDeleteNotification.
void KLPrivateMsgDetailViewController::forbidDeleteAction() {
  send(kForbidDeleteNotification, KLAPI::urlStringForbidDeleteWithUid_toUid(ownUid(), peerUid()));
}

// Pops the screen with backPush, then passes entity_ to the delegate, if there is one.
void KLPrivateMsgDetailViewController::leaveAfterChange() {
  // Held across the pop: the opener is told after the screen has gone.
  auto self = selfScreen();
  backPush();
  if (auto d = delegate()) d->deletePrivateSuccessWithIndex(entity_);
}
