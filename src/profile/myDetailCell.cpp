/*
 * Builds a detail-page row whose layout is chosen once, from the reuse identifier it is made with.
 * The identifier's place in the table gives the kind number, which decides between an avatar
 * picture with a stretched frame over it and a grey title label, and whether the edit mark is
 * placed; every kind gets the multi-line content label. The setters touch only the views their
 * kind built, and draw adds a thin separator at the bottom.
 */
#include "profile/myDetailCell.h"

#include "app/AppImages.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"

namespace {

// Position i holds the identifier of kind i + 1, in DetailCellType order; kindOf and
// cellIdentifierForType both rely on it.
constexpr const char* kIdentifiers[] = {"MenuCell_Type_Avatar",   "MenuCell_Type_Category", "MenuCell_Type_SubCategory",
                                        "MenuCell_Type_NoExpand", "MenuCell_Type_Expand",   "MenuCell_Type_Forbin"};

// Cap insets of half the size each way leave only the centre to stretch, so the corners keep their
// shape at any frame size; a missing picture gives null.
std::shared_ptr<const pf::Image> centreStretched(const char* name) {
  auto image = AppImages::named(name);
  if (!image) return nullptr;
  const pf::Size s = image->size();
  return image->withCapInsets({s.height / 2, s.width / 2, s.height / 2, s.width / 2});
}

// An identifier not in the table gives kind 0, which builds a title row without the edit mark.
int kindOf(const std::string& identifier) {
  for (int i = 0; i < 6; ++i)
    if (identifier == kIdentifiers[i]) return i + 1;
  return 0;
}

}  // namespace

std::optional<std::string> myDetailCell::cellIdentifierForType(int type) {
  // Only 1 to 6 map into the six-entry table.
  if (type < 1 || type > 6) return std::nullopt;
  return std::string(kIdentifiers[type - 1]);
}

std::shared_ptr<myDetailCell> myDetailCell::initWithReuseIdentifier(const std::string& identifier) {
  auto cell = std::shared_ptr<myDetailCell>(new myDetailCell(kindOf(identifier), identifier));
  cell->setUp();
  cell->build();
  return cell;
}

myDetailCell::myDetailCell(int kind, const std::string& identifier)
    : pf::TableViewCell(pf::TableViewCellStyle::Default, identifier), kind_(kind) {}

void myDetailCell::build() {
  setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  setBackgroundColor(pf::Color::clear());
  auto content = contentView();
  // Avatar and forbin rows get the picture; avatar, category, subcategory and expand rows get the
  // edit mark.
  const bool avatarKind = kind_ == DetailCellAvatar || kind_ == DetailCellForbin;
  const bool marked = kind_ == DetailCellAvatar || kind_ == DetailCellCategory || kind_ == DetailCellSubCategory ||
                      kind_ == DetailCellExpand;
  const double h = 44;  // the height a cell is made with; the mark keeps its place from it
  if (avatarKind) {
    avatar_ = pf::ImageView::create(pf::Rect{41, 32, 50, 50});
    avatar_->layer().cornerRadius = 5;
    avatar_->setClipsToBounds(true);
    content->addSubview(avatar_);
    // The frame picture lies over the avatar at the same rect, so it is added after it.
    frame_ = pf::ImageView::create(pf::Rect{41, 32, 50, 50});
    frame_->setImage(centreStretched("bg_head_70px.png"));
    content->addSubview(frame_);
    setAvatarName(nullptr);
  } else {
    title_ = pf::Label::create(pf::Rect{41, 0, 100, h});
    title_->setTextAlignment(pf::TextAlignment::Left);
    title_->setTextColor(pf::Color::fromRGBA(99 / 255.0, 99 / 255.0, 99 / 255.0));
    title_->setFont(pf::Font::system(14));
    title_->setBackgroundColor(pf::Color::clear());
    title_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight);
    content->addSubview(title_);
  }
  content_ = pf::Label::create(pf::Rect{80, 0, 180, h});
  content_->setTextColor(pf::Color::black());
  content_->setFont(pf::Font::system(14));
  content_->setNumberOfLines(0);
  content_->setLineBreakMode(pf::LineBreakMode::TruncateTail);
  content_->setBackgroundColor(pf::Color::clear());
  content_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight);
  content->addSubview(content_);
  if (marked) {
    auto mark = AppImages::named("zq_icon_edit.png");
    const pf::Size s = mark ? mark->size() : pf::Size{10, 14};
    // The mark is centred on y 59 for avatar rows and 27 for others, right edge at x 285. Example:
    // the 10 by 14 fallback gives top 52 or 20.
    const double top = (avatarKind ? 59 : 27) - s.height / 2;
    indicator_ = pf::ImageView::create(pf::Rect{285 - s.width, top, s.width, s.height});
    indicator_->setImage(mark);
    content->addSubview(indicator_);
  }
}

void myDetailCell::setName(std::string text) {
  if (title_) title_->setText(std::move(text));
}

void myDetailCell::setContentName(std::string text) { content_->setText(std::move(text)); }

void myDetailCell::setAvatarName(std::shared_ptr<const pf::Image> picture) {
  // Label rows have no avatar view, so this does nothing for them.
  if (!avatar_) return;
  avatar_->setImage(picture ? std::move(picture) : centreStretched("bg_no head_70px.png"));
}

void myDetailCell::draw(pf::Canvas& canvas) {
  pf::TableViewCell::draw(canvas);
  const pf::Rect b = bounds();
  canvas.setFillColor(pf::Color::fromRGBA(223 / 255.0, 229 / 255.0, 234 / 255.0));
  // A 1-high line along the cell's bottom, inset 10 on each side.
  canvas.fillRect({10, b.height() - 1, b.width() - 20, 1});
}
