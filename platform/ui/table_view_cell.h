// pf::TableViewCell: a row of a table view: a content view with a text label, a detail label and
// an image view made on first use, background views for the normal and selected looks, an
// accessory, and the editing states (editing, showing the delete confirmation button).
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace pf {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None, Blue, Gray };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
 public:
  static std::shared_ptr<TableViewCell> create(TableViewCellStyle style, std::string reuseIdentifier);

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  TableViewCellStyle style() const { return style_; }
  std::shared_ptr<View> contentView() const { return content_; }
  std::shared_ptr<Label> textLabel();
  std::shared_ptr<Label> detailTextLabel();
  std::shared_ptr<ImageView> imageView();

  std::shared_ptr<View> backgroundView() const { return background_; }
  void setBackgroundView(std::shared_ptr<View> v);
  std::shared_ptr<View> selectedBackgroundView() const { return selectedBackground_; }
  void setSelectedBackgroundView(std::shared_ptr<View> v);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; setNeedsDisplay(); }
  TableViewCellAccessoryType accessoryType() const { return accessory_; }
  void setAccessoryType(TableViewCellAccessoryType a) { accessory_ = a; setNeedsLayout(); }
  std::shared_ptr<View> accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> v);

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated = false);
  bool showingDeleteConfirmation() const { return deleteButton_ && !deleteButton_->isHidden(); }
  // The red button that commits a delete; present while the confirmation shows.
  std::shared_ptr<Button> deleteConfirmationButton() const { return showingDeleteConfirmation() ? deleteButton_ : nullptr; }

  // Called before the table hands the cell out again.
  virtual void prepareForReuse();
  void layoutSubviews() override;
  void draw(Canvas& canvas) override;

  // Internal: the table shows and hides the confirmation.
  void showDeleteConfirmation(const std::string& title, std::function<void()> onTap);
  void hideDeleteConfirmation();

 protected:
  TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
  void setUp();

 private:
  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> content_;
  std::shared_ptr<Label> text_, detail_;
  std::shared_ptr<ImageView> image_;
  std::shared_ptr<View> background_, selectedBackground_, accessoryView_;
  std::shared_ptr<Button> deleteButton_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
  TableViewCellAccessoryType accessory_ = TableViewCellAccessoryType::None;
  bool selected_ = false, highlighted_ = false, editing_ = false;
};

}  // namespace pf
