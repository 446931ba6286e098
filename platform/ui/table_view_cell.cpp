/*
 * Builds a table row view: create() makes the cell, then setUp() adds a content view that
 * stretches with the cell, and the text label, detail label and image view are added to it the
 * first time each accessor is called. Selection and highlight share one look, worked out in
 * setSelected() from either flag, which inserts or removes the selected background view and
 * highlights the text label. draw() fills the bounds with the selection colour only when no
 * selected background view is set. layoutSubviews() places the background views, the accessory,
 * the content view (inset while editing) and the labels by cell style. The delete confirmation
 * button is built anew on each show and dropped on hide, on reuse and on leaving editing.
 */
#include "platform/ui/table_view_cell.h"

#include "platform/gfx/canvas.h"

namespace pf {

std::shared_ptr<TableViewCell> TableViewCell::create(TableViewCellStyle style, std::string reuseIdentifier) {
  auto c = std::shared_ptr<TableViewCell>(new TableViewCell(style, std::move(reuseIdentifier)));
  // setUp() runs after construction, not in the constructor; it returns early once the content
  // view exists, so a second call adds nothing.
  c->setUp();
  return c;
}

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  // The content view built in setUp() takes these 320 by 44 bounds, and its flexible autoresizing
  // keeps it sized when the table later sets the row frame.
  setBackgroundColor(Color::white());
}

void TableViewCell::setUp() {
  if (content_) return;
  content_ = View::create(bounds());
  content_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  addSubview(content_);
}

std::shared_ptr<Label> TableViewCell::textLabel() {
  if (!text_) {
    text_ = Label::create();
    // Subtitle style uses an 18-point bold title; every other style uses 20.
    text_->setFont(Font::boldSystem(style_ == TableViewCellStyle::Subtitle ? 18 : 20));
    text_->setHighlightedTextColor(Color::white());
    content_->addSubview(text_);
    setNeedsLayout();
  }
  return text_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
  // Default style never has a detail label: this returns null on every call, so callers must check
  // before use.
  if (style_ == TableViewCellStyle::Default) return nullptr;
  if (!detail_) {
    detail_ = Label::create();
    detail_->setFont(Font::system(14));
    detail_->setTextColor(Color(0xFF808080u));
    content_->addSubview(detail_);
    setNeedsLayout();
  }
  return detail_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
  if (!image_) {
    image_ = ImageView::create();
    // Index 0 of the content view puts the image beneath any labels already added.
    content_->insertSubview(image_, 0);
    setNeedsLayout();
  }
  return image_;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
  if (background_) background_->removeFromSuperview();
  background_ = std::move(v);
  // Index 0 puts the background under every other subview, including the content view.
  if (background_) insertSubview(background_, 0);
  setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
  if (selectedBackground_) selectedBackground_->removeFromSuperview();
  selectedBackground_ = std::move(v);
  // Reapplying the current state puts the new selected background into the tree only if the cell
  // looks selected or highlighted right now.
  setSelected(selected_);
  setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
  // One accessory may move between cells as rows are reused: only take it out of this cell.
  if (accessoryView_ && accessoryView_->superview().get() == this) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(v);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
  setNeedsDisplay();
  selected_ = selected;
  // The animated flag is ignored. A highlighted but unselected cell gets the same look, and with
  // selection style None the selected background is removed and the label is not highlighted.
  bool look = selected_ || highlighted_;
  if (selectedBackground_) {
    if (look && selectionStyle_ != TableViewCellSelectionStyle::None) {
      // Inserted at 1 when a background view exists so it sits just above it, otherwise at the
      // bottom; the superview check keeps repeated calls from inserting it again.
      if (selectedBackground_->superview().get() != this)
        insertSubview(selectedBackground_, background_ ? 1 : 0);
    } else {
      selectedBackground_->removeFromSuperview();
    }
  }
  if (text_) text_->setHighlighted(look && selectionStyle_ != TableViewCellSelectionStyle::None);
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
  setNeedsDisplay();
  highlighted_ = highlighted;
  // Highlight changes go through setSelected() so the look is recomputed from both flags.
  setSelected(selected_, animated);
}

void TableViewCell::setEditing(bool editing, bool) {
  editing_ = editing;
  // Leaving editing also puts away any delete confirmation.
  if (!editing) hideDeleteConfirmation();
  setNeedsLayout();
}

void TableViewCell::prepareForReuse() {
  // Clears confirmation, highlight and selection so a dequeued cell shows none of its previous
  // row's state.
  hideDeleteConfirmation();
  setHighlighted(false);
  setSelected(false);
}

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onTap) {
  // A fresh button each time, so an action for a row that has moved never lingers.
  hideDeleteConfirmation();
  {
    deleteButton_ = Button::create(ButtonType::Custom);
    deleteButton_->setBackgroundColor(Color(0xFFE0302Eu));
    deleteButton_->setFont(Font::boldSystem(15));
    deleteButton_->layer().cornerRadius = 4;
  }
  deleteButton_->setTitle(title, ControlState::Normal);
  Size s = deleteButton_->sizeThatFits({200, 30});
  // Width is the fitted title plus 20 points, at least 64; e.g. a 50-point title gives 70. The
  // 30-point button sits 8 points from the right edge, centred vertically.
  double w = std::max(64.0, s.width + 20);
  deleteButton_->setFrame({bounds().width() - w - 8, (bounds().height() - 30) / 2, w, 30});
  deleteButton_->setHidden(false);
  addSubview(deleteButton_);
  deleteButton_->addTarget(std::move(onTap), ControlEvent::TouchUpInside);
}

void TableViewCell::hideDeleteConfirmation() {
  // Afterwards deleteButton_ is null, so showingDeleteConfirmation() reports false and the old tap
  // action is gone with the button.
  if (!deleteButton_) return;
  deleteButton_->setHidden(true);
  deleteButton_->removeFromSuperview();
  deleteButton_.reset();
}

void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  if (background_) background_->setFrame(b);
  if (selectedBackground_) selectedBackground_->setFrame(b);
  double right = b.width();
  // Once another cell has adopted the shared accessory, this cell drops its reference so it no
  // longer lays out, returns or removes that view.
  if (accessoryView_ && accessoryView_->superview().get() != this) accessoryView_.reset();  // taken by another cell
  // Content ends at the accessory's left edge; with only an accessory type and no view, 30 points
  // are kept free at the right for the drawn indicator.
  if (accessoryView_) {
    Rect f = accessoryView_->frame();
    accessoryView_->setFrame({b.width() - f.width() - 10, (b.height() - f.height()) / 2, f.width(), f.height()});
    right = accessoryView_->frame().minX();
  } else if (accessory_ != TableViewCellAccessoryType::None) {
    right = b.width() - 30;
  }
  // Editing shifts content 32 points right; e.g. a 320-wide cell with no accessory gives content
  // {32, 0, 288, height}.
  double left = editing_ ? 32 : 0;
  content_->setFrame({left, 0, right - left, b.height()});
  Rect c = content_->bounds();
  double x = 10;
  // The image is placed at its natural size only when it has an image; labels then start 10 points
  // past it.
  if (image_ && image_->image()) {
    Size s = image_->image()->size();
    image_->setFrame({x, (c.height() - s.height) / 2, s.width, s.height});
    x += s.width + 10;
  }
  // Clamped at zero so a very narrow content view never gives the labels a negative width.
  double w = std::max(0.0, c.width() - x - 10);
  switch (style_) {
    case TableViewCellStyle::Subtitle:
      // Title fills the top 55% (from y 2), detail the next 40%; for a 44-point cell that is 24.2
      // and 17.6 points.
      if (text_) text_->setFrame({x, 2, w, c.height() * 0.55});
      if (detail_) detail_->setFrame({x, c.height() * 0.55, w, c.height() * 0.4});
      break;
    case TableViewCellStyle::Value1:
    case TableViewCellStyle::Value2:
      // Value1 and Value2 split the width in half, with the detail right-aligned in the right
      // half.
      if (text_) text_->setFrame({x, 0, w / 2, c.height()});
      if (detail_) {
        detail_->setFrame({x + w / 2, 0, w / 2, c.height()});
        detail_->setTextAlignment(TextAlignment::Right);
      }
      break;
    default:
      if (text_) text_->setFrame({x, 0, w, c.height()});
  }
}

void TableViewCell::draw(Canvas& canvas) {
  // Fills only when no selected background view exists, because that view already gives the
  // selected look.
  bool look = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None && !selectedBackground_;
  if (look) {
    canvas.setFillColor(selectionStyle_ == TableViewCellSelectionStyle::Gray ? Color(0xFFD9D9D9u) : Color(0xFF058CF5u));
    canvas.fillRect(bounds());
  }
  if (accessory_ == TableViewCellAccessoryType::DisclosureIndicator) {
    Rect b = bounds();
    canvas.setStrokeColor(Color(0xFF808080u));
    canvas.setLineWidth(2);
    // Two 2-point strokes meeting 13 points from the right edge at mid-height draw the disclosure
    // chevron, 10 points tall.
    canvas.strokeLine({b.width() - 18, b.height() / 2 - 5}, {b.width() - 13, b.height() / 2});
    canvas.strokeLine({b.width() - 13, b.height() / 2}, {b.width() - 18, b.height() / 2 + 5});
  }
}

}  // namespace pf
