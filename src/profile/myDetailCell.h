// myDetailCell: a row of the personal-detail page. Its kind comes from the reuse identifier it
// is made with: an avatar row or a labelled text row, with or without the edit mark. Main thread
// only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"

enum DetailCellType : int {
  DetailCellAvatar = 1,       // avatar, edit mark
  DetailCellCategory = 2,     // label, edit mark
  DetailCellSubCategory = 3,  // label, edit mark
  DetailCellNoExpand = 4,     // label, no mark
  DetailCellExpand = 5,       // label, edit mark
  DetailCellForbin = 6,       // avatar, no mark
};

class myDetailCell : public pf::TableViewCell {
 public:
  static std::shared_ptr<myDetailCell> initWithReuseIdentifier(const std::string& identifier);
  // The identifier of a kind; nothing for an unknown number.
  static std::optional<std::string> cellIdentifierForType(int type);

  void setName(std::string text);
  void setContentName(std::string text);
  // nil shows "bg_no head_70px.png".
  void setAvatarName(std::shared_ptr<const pf::Image> picture);

  const std::shared_ptr<pf::ImageView>& Avatar() const { return avatar_; }
  const std::shared_ptr<pf::Label>& title() const { return title_; }
  const std::shared_ptr<pf::Label>& Content() const { return content_; }
  const std::shared_ptr<pf::ImageView>& indicator() const { return indicator_; }
  int kind() const { return kind_; }

  void draw(pf::Canvas& canvas) override;

 protected:
  myDetailCell(int kind, const std::string& identifier);

 private:
  void build();
  int kind_;
  std::shared_ptr<pf::ImageView> avatar_, frame_, indicator_;
  std::shared_ptr<pf::Label> title_, content_;
};
