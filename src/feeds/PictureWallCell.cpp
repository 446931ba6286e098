/*
 * Builds and refreshes one picture row: a head card plus up to three comment-line views and a
 * show-all line, which are created only when the bound picture's replies need them and then
 * placed, filled or hidden for each picture. The factory binds the picture and the delegate before
 * any subview is made, because addCommentViewWithData reads the picture.
 * refreshSubViews_withIndexPath rebinds the row each time it shows a picture, adds lines a reused
 * row lacks, and lays out every line from that picture alone. The button actions pass the cell
 * itself to the weakly held delegate and do nothing once the delegate is gone.
 */
#include "feeds/PictureWallCell.h"

#include <algorithm>

#include "common/Hex.h"
#include "common/KLCommon.h"
#include "feeds/CommentView.h"
#include "feeds/HeadForCell.h"
#include "feeds/PictureWallEntity.h"
#include "model/EntityText.h"
#include "platform/gfx/image.h"

std::shared_ptr<PictureWallCell> PictureWallCell::initWithStyle_identifier_data_delegate(
    pf::TableViewCellStyle style, const std::string& identifier, const std::shared_ptr<PictureWallEntity>& entity,
    std::weak_ptr<PictureWallCellDelegate> delegate) {
  // The cell is owned by a shared_ptr before any subview is made, since makeLine and the head card
  // are given the cell itself as their delegate.
  auto cell = std::shared_ptr<PictureWallCell>(new PictureWallCell(style, identifier));
  cell->setUp();
  // entity_ is weak, so the cell never keeps a picture alive. It must be set before
  // addCommentViewWithData, which returns at once when the picture is gone.
  cell->entity_ = entity;
  cell->delegate_ = std::move(delegate);
  cell->setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  cell->addCommentViewWithData();
  cell->headView_ = HeadForCell::initWithFrame_withDelegate({}, cell);
  cell->contentView()->addSubview(cell->headView_);
  return cell;
}

// The tag is the line's 1-based position. The controller finds lines again with viewWithTag(i +
// 1), so tags 1 to 3 must stay unique inside the content view.
std::shared_ptr<CommentView> PictureWallCell::makeLine(int tag) {
  auto line = CommentView::create();
  line->setTag(tag);
  line->setContentMode(pf::ViewContentMode::AspectFit);
  line->imageView()->setContentMode(pf::ViewContentMode::AspectFit);
  line->setRootView_withDelegate(false, selfCell());
  contentView()->addSubview(line);
  return line;
}

void PictureWallCell::addCommentViewWithData() {
  auto entity = entity_.lock();
  if (!entity) return;
  // n counts all stored replies, uncapped. Only the first three get lines: with 5 replies, three
  // lines are made.
  std::size_t n = entity->replyArray ? entity->replyArray->size() : 0;
  // Each line is made only when missing, so calling this again on a reused row adds only the
  // lacking lines and never doubles one.
  if (n >= 1 && !commentFirst_) commentFirst_ = makeLine(1);
  if (n >= 2 && !commentSecond_) commentSecond_ = makeLine(2);
  if (n >= 3 && !commentThird_) commentThird_ = makeLine(3);
  // The show-all line follows the replyCount text, not the stored array: 3 stored replies with
  // replyCount "12" give three lines plus this line.
  if (EntityText::intValue(entity->replyCount) > 3 && !commentMore_) {
    commentMore_ = CommentView::create();
    commentMore_->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Left);
    commentMore_->setRootView_withDelegate(true, selfCell());
    commentMore_->setFont(pf::Font::system(10));
    commentMore_->setTitleColor(Hex::colorWithHex(0xFF999999), pf::ControlState::Normal);
    contentView()->addSubview(commentMore_);
  }
}

void PictureWallCell::refreshSubViews_withIndexPath(const std::shared_ptr<PictureWallEntity>& entity,
                                                    pf::IndexPath indexPath) {
  entity_ = entity;
  currentIndex_ = indexPath;
  headView_->refreshRootView(entity);
  // The head card is refreshed even for a null picture, but then the lines keep whatever the
  // previous picture left.
  if (!entity) return;
  // A row reused for a picture whose replies outnumber its lines gets the missing ones.
  addCommentViewWithData();

  // Everything below comes from this picture alone: a reused row still carries the lines, images
  // and frames of the picture it showed before.
  const std::size_t n =
      std::min(entity->replyArray ? entity->replyArray->size() : std::size_t{0}, PictureWallEntity::kMaxComments);
  const std::shared_ptr<CommentView> lines[] = {commentFirst_, commentSecond_, commentThird_};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!lines[i]) continue;
    if (i < n) {
      const auto& comment = (*entity->replyArray)[i];
      lines[i]->setFrame(comment->currentRect);
      lines[i]->setImage(comment->linePicture(), pf::ControlState::Normal);
      lines[i]->setHidden(false);
    } else {
      // A hidden line loses its image too, so the previous picture's reply cannot reappear when
      // the line is shown again.
      lines[i]->setImage(nullptr, pf::ControlState::Normal);
      lines[i]->setHidden(true);
    }
  }
  if (commentMore_) {
    // The test >= 4 matches the > 3 used when the line is created, so a created show-all line is
    // shown for exactly those pictures.
    if (EntityText::intValue(entity->replyCount) >= 4) {
      // Under this picture's last line: the row is as tall as the lines it shows.
      const double bottom = entity->hightForImage + 50 + static_cast<double>(n) * CommonEntity::kLineHeight;
      commentMore_->setFrame({8, bottom, 305, PictureWallEntity::kShowAllHeight});
      // The count is put into the title as the server's text, with no number formatting.
      commentMore_->setTitle("  查看全部" + entity->replyCount + "条评论...", pf::ControlState::Normal);
      commentMore_->setHidden(false);
    } else {
      commentMore_->setHidden(true);
    }
  }
}

// The delegate is told first. The press animation runs even when no delegate is left.
void PictureWallCell::kissAction(const std::shared_ptr<pf::Button>& button) {
  if (auto d = delegate_.lock()) d->kissAction(*this);
  KLCommon::pressAnimationWithButtonView(button);
}

void PictureWallCell::pushProfile() {
  if (auto d = delegate_.lock()) d->pushProfile(*this);
}

void PictureWallCell::pushInfo() {
  if (auto d = delegate_.lock()) d->pushInfo(*this);
}

void PictureWallCell::commentAction() {
  if (auto d = delegate_.lock()) d->doComment(*this);
}

void PictureWallCell::clickShow() {
  if (auto d = delegate_.lock()) d->showAction(*this);
}
