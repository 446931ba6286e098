/*
 * Keeps one map per attribute (title, title colour, shadow colour, picture, background picture),
 * keyed by ControlState bitmask. lookup() resolves the current state against a map with fallbacks.
 * Every setter and every state change calls refreshContent(), which pushes the resolved values
 * into the title label and image view and requests layout. layoutSubviews() places the picture and
 * then the title side by side inside the content insets, shrinking the picture to fit. draw()
 * paints either the background picture or the rounded-rect look.
 */
#include "platform/ui/button.h"

#include <algorithm>

#include "platform/gfx/canvas.h"

namespace pf {

// Calling both accessors makes the label and the image view exist from creation, so
// refreshContent() always has them to update.
std::shared_ptr<Button> Button::create(ButtonType type, Rect frame) {
  auto b = std::shared_ptr<Button>(new Button(type, frame));
  b->titleLabel();
  b->imageView();
  return b;
}

Button::Button(ButtonType type, const Rect& frame) : Control(frame), type_(type) {
  // A RoundedRect button gets fixed normal and highlighted title colours; every other type starts
  // with a white normal title.
  if (type == ButtonType::RoundedRect) {
    titleColors_[ControlState::Normal] = Color(0xFF324F85u);
    titleColors_[ControlState::Highlighted] = Color::white();
  } else {
    titleColors_[ControlState::Normal] = Color::white();
  }
}

template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
  // Traced: for state Highlighted|Selected with entries only for Normal and Selected, there is no
  // exact match, the Selected bit is set, so Selected's value is used. For Highlighted|Disabled
  // with only a Normal entry, Normal's value is used.
  auto it = m.find(state);
  if (it != m.end()) return it->second;
  // Selected and highlighted at once falls back to selected, then to normal.
  if ((state & ControlState::Selected) && (it = m.find(ControlState::Selected)) != m.end()) return it->second;
  if ((it = m.find(ControlState::Normal)) != m.end()) return it->second;
  return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
  setNeedsDisplay();
  // A nullopt title removes the entry for that state, so the state falls back again.
  if (title) titles_[state] = std::move(*title);
  else titles_.erase(state);
  refreshContent();
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
  setNeedsDisplay();
  if (color) titleColors_[state] = *color;
  else titleColors_.erase(state);
  refreshContent();
}

void Button::setTitleShadowColor(std::optional<Color> color, unsigned state) {
  setNeedsDisplay();
  if (color) shadowColors_[state] = *color;
  else shadowColors_.erase(state);
  refreshContent();
}

void Button::setImage(std::shared_ptr<const Image> image, unsigned state) {
  setNeedsDisplay();
  if (image) images_[state] = std::move(image);
  else images_.erase(state);
  refreshContent();
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, unsigned state) {
  setNeedsDisplay();
  if (image) backgrounds_[state] = std::move(image);
  else backgrounds_.erase(state);
  refreshContent();
}

std::optional<std::string> Button::titleForState(unsigned state) const { return lookup(titles_, state); }
// If no colour is found, not even for Normal, white is returned; the picture lookups return null
// in that case.
Color Button::titleColorForState(unsigned state) const { return lookup(titleColors_, state).value_or(Color::white()); }
std::shared_ptr<const Image> Button::imageForState(unsigned state) const { return lookup(images_, state).value_or(nullptr); }
std::shared_ptr<const Image> Button::backgroundImageForState(unsigned state) const {
  return lookup(backgrounds_, state).value_or(nullptr);
}
std::string Button::currentTitle() const { return titleForState(state()).value_or(""); }

std::shared_ptr<Label> Button::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = Label::create();
    titleLabel_->setFont(Font::boldSystem(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setBackgroundColor(Color::clear());
    addSubview(titleLabel_);
    refreshContent();
  }
  return titleLabel_;
}

std::shared_ptr<ImageView> Button::imageView() {
  if (!imageView_) {
    imageView_ = ImageView::create();
    // Inserted at index 0, ahead of the title label already added, so the picture sits behind the
    // title.
    insertSubview(imageView_, 0);
    refreshContent();
  }
  return imageView_;
}

void Button::stateDidChange() { refreshContent(); }

void Button::refreshContent() {
  if (titleLabel_) {
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(currentTitleColor());
    auto shadow = lookup(shadowColors_, state());
    // The shadow may be nullopt; it is passed through so the label also loses a shadow that the
    // state no longer has.
    titleLabel_->setShadowColor(shadow);
  }
  if (imageView_) imageView_->setImage(currentImage());
  setNeedsLayout();
}

Size Button::titleSize() const {
  std::string t = currentTitle();
  if (t.empty() || !titleLabel_) return {};
  // Measured on a single clipped line with no size limit, so this is the title's natural width.
  return measureText(t, titleLabel_->font(), {0, 0}, LineBreakMode::Clip, 1);
}

Size Button::sizeThatFits(Size) const {
  auto img = currentImage();
  Size is = img ? img->size() : Size{};
  Size ts = titleSize();
  // Widths add and heights take the larger, then a background picture can enlarge the result and
  // the content insets add to it. For example, a 20x10 picture and a 30x18 title with no insets
  // give 50x18.
  Size s{is.width + ts.width, std::max(is.height, ts.height)};
  if (auto bg = currentBackgroundImage()) {
    s.width = std::max(s.width, bg->size().width);
    s.height = std::max(s.height, bg->size().height);
  }
  s.width += contentInsets_.left + contentInsets_.right;
  s.height += contentInsets_.top + contentInsets_.bottom;
  return s;
}

void Button::layoutSubviews() {
  Rect content = bounds().inset(contentInsets_);
  auto img = currentImage();
  Size is = img ? img->size() : Size{};
  // A picture larger than the room its insets leave is shrunk to fit, keeping its proportions,
  // as the phone's buttons do; it never spills over the button.
  const Rect room = content.inset(imageInsets_);
  if (is.width > 0 && is.height > 0 && (is.width > room.width() || is.height > room.height())) {
    // k is the largest scale that fits both sides; the max with 0 keeps a negative room from
    // flipping the picture. A 50x50 picture in a 100x40 room gives k = min(2, 0.8) = 0.8, so
    // 40x40.
    const double k = std::max(0.0, std::min(room.width() / is.width, room.height() / is.height));
    is = {is.width * k, is.height * k};
  }
  Size ts = titleSize();
  // The title is cut to the width the picture leaves, and never below zero.
  ts.width = std::min(ts.width, std::max(0.0, content.width() - is.width));
  double total = is.width + ts.width;
  double x0;
  switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left: x0 = content.x(); break;
    case ContentHorizontalAlignment::Right: x0 = content.maxX() - total; break;
    // Center and Fill both centre the picture and title as a group.
    default: x0 = content.x() + (content.width() - total) / 2; break;
  }
  auto yFor = [&](double h) {
    switch (contentVerticalAlignment()) {
      case ContentVerticalAlignment::Top: return content.y();
      case ContentVerticalAlignment::Bottom: return content.maxY() - h;
      default: return content.y() + (content.height() - h) / 2;
    }
  };
  // Shifts by half the difference of opposite insets. With image insets top 2, left 35, bottom 0,
  // right 10, the frame moves 12.5 right and 1 down.
  auto shift = [](Rect r, const EdgeInsets& e) { return r.offsetBy((e.left - e.right) / 2, (e.top - e.bottom) / 2); };
  if (imageView_) imageView_->setFrame(shift(Rect{x0, yFor(is.height), is.width, is.height}, imageInsets_));
  if (titleLabel_) {
    titleLabel_->setFrame(shift(Rect{x0 + is.width, yFor(ts.height), ts.width, ts.height}, titleInsets_));
    // Hidden when the picture has taken all the width.
    titleLabel_->setHidden(ts.width <= 0);
  }
}

void Button::draw(Canvas& canvas) {
  if (auto bg = currentBackgroundImage()) {
    // A background picture stretches to the bounds and takes precedence over the RoundedRect
    // drawing.
    canvas.drawImage(*bg, bounds());
  } else if (type_ == ButtonType::RoundedRect) {
    canvas.setFillColor(isHighlighted() ? Color(0xFF2E6BDCu) : Color::white());
    canvas.fillRoundedRect(bounds(), 8);
    canvas.setStrokeColor(Color(0xFFAAAAAAu));
    canvas.setLineWidth(1);
    // The stroke is inset by half a point so that the one-point line lies inside the bounds.
    canvas.strokeRoundedRect(bounds().insetBy(0.5, 0.5), 8);
  }
}

}  // namespace pf
