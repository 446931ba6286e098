/*
 * Draws a navigation bar from two navigation items: the top one supplies the title, side views and
 * prompt, and the one below names the back button. setItems stores them and listens for changes to
 * the top item; each change runs rebuild, which swaps the subviews and asks for layout.
 * layoutSubviews places a 44-point row under an optional prompt strip, and draw paints a
 * background image or the tint.
 */
#include "platform/ui/navigation_bar.h"

#include <algorithm>

#include "platform/gfx/canvas.h"

namespace pf {

std::shared_ptr<NavigationBar> NavigationBar::create(Rect frame) {
  return std::shared_ptr<NavigationBar>(new NavigationBar(frame));
}

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {}

// A null image removes the entry for that metric. draw paints only the Default entry, but any
// stored entry at all stops the tint fill.
void NavigationBar::setBackgroundImage(std::shared_ptr<const Image> image, BarMetrics metrics) {
  setNeedsDisplay();
  if (image) backgrounds_[metrics] = std::move(image);
  else backgrounds_.erase(metrics);
}

std::shared_ptr<const Image> NavigationBar::backgroundImage(BarMetrics metrics) const {
  auto it = backgrounds_.find(metrics);
  return it == backgrounds_.end() ? nullptr : it->second;
}

void NavigationBar::setItems(std::shared_ptr<NavigationItem> top, std::shared_ptr<NavigationItem> back) {
  // Unhooks the old item so its edits no longer rebuild this bar. The same item is simply hooked
  // again below.
  if (top_ && top_ != top) top_->setOnChange(nullptr);
  top_ = std::move(top);
  back_ = std::move(back);
  if (top_) {
    // Captured weakly, because the item keeps the callback and the bar keeps the item.
    std::weak_ptr<View> weak = self();
    top_->setOnChange([weak] {
      if (auto v = weak.lock()) {
        static_cast<NavigationBar*>(v.get())->rebuild();
      }
    });
  }
  rebuild();
}

// For example, an item with a prompt gives 44 + 30 = 74.
double NavigationBar::preferredHeight() const {
  return kHeight + (top_ && top_->prompt() ? kPromptHeight : 0);
}

// Clears every slot before filling them again. The back button and the two labels are kept and
// reused across rebuilds, so their fonts and the back target are set up only once.
void NavigationBar::rebuild() {
  for (auto* v : {&leftView_, &rightView_, &titleView_}) {
    if (*v) (*v)->removeFromSuperview();
    v->reset();
  }
  if (backButton_) backButton_->removeFromSuperview();
  if (titleLabel_) titleLabel_->removeFromSuperview();
  if (promptLabel_) promptLabel_->removeFromSuperview();
  if (!top_) return;
  // An explicit left item wins over the back button. The back button needs an item below and must
  // not be hidden by the top item.
  if (top_->leftBarButtonItem()) {
    leftView_ = top_->leftBarButtonItem()->displayView();
  } else if (back_ && !top_->hidesBackButton()) {
    if (!backButton_) {
      backButton_ = Button::create(ButtonType::Custom);
      backButton_->setFont(Font::boldSystem(12));
      std::weak_ptr<View> weak = self();
      backButton_->addTarget(
          [weak] {
            auto v = weak.lock();
            if (!v) return;
            auto bar = static_cast<NavigationBar*>(v.get());
            if (bar->backAction_) bar->backAction_();
          },
          ControlEvent::TouchUpInside);
    }
    // The lower item's own back item names the button; failing that, its title does, and an empty
    // result falls back to "Back".
    std::string title = back_->backBarButtonItem() ? back_->backBarButtonItem()->title() : back_->title();
    if (title.empty()) title = "Back";
    backButton_->setTitle(title, ControlState::Normal);
    Size s = backButton_->sizeThatFits({160, kHeight});
    // Fitted width plus 16, but at least 50: text 40 wide gives 56, text 30 wide gives 50.
    backButton_->setFrame({0, 0, std::max(50.0, s.width + 16), 30});
    leftView_ = backButton_;
  }
  if (top_->rightBarButtonItem()) rightView_ = top_->rightBarButtonItem()->displayView();
  if (top_->titleView()) {
    titleView_ = top_->titleView();
  } else {
    if (!titleLabel_) {
      titleLabel_ = Label::create();
      titleLabel_->setFont(Font::boldSystem(20));
      titleLabel_->setTextColor(titleColor_);
      titleLabel_->setTextAlignment(TextAlignment::Center);
    }
    titleLabel_->setText(top_->title());
    titleView_ = titleLabel_;
  }
  if (top_->prompt()) {
    if (!promptLabel_) {
      promptLabel_ = Label::create();
      promptLabel_->setFont(Font::system(13));
      promptLabel_->setTextColor(Color::white());
      promptLabel_->setTextAlignment(TextAlignment::Center);
    }
    promptLabel_->setText(*top_->prompt());
    addSubview(promptLabel_);
  }
  // The title is added last, so it lies above the side views.
  for (auto& v : {leftView_, rightView_, titleView_})
    if (v) addSubview(v);
  setNeedsLayout();
}

void NavigationBar::setTitleTextColor(Color color) {
  titleColor_ = color;
  // Recolours the label already made. A label made later takes titleColor_ when it is created.
  if (titleLabel_) titleLabel_->setTextColor(color);
}

void NavigationBar::layoutSubviews() {
  double top = top_ && top_->prompt() ? kPromptHeight : 0;
  double w = bounds().width();
  // The prompt label is framed only while it is still attached; rebuild detaches it when the item
  // has no prompt.
  if (promptLabel_ && promptLabel_->superview().get() == this) promptLabel_->setFrame({0, 0, w, kPromptHeight});
  auto place = [&](const std::shared_ptr<View>& v, double x) {
    Rect f = v->frame();
    v->setFrame({x, top + (kHeight - f.height()) / 2, f.width(), f.height()});
  };
  double leftEdge = 5, rightEdge = w - 5;
  if (leftView_) {
    place(leftView_, 5);
    leftEdge = leftView_->frame().maxX() + 5;
  }
  if (rightView_) {
    place(rightView_, w - 5 - rightView_->frame().width());
    rightEdge = rightView_->frame().minX() - 5;
  }
  if (titleView_) {
    if (titleView_ == titleLabel_) {
      // The half-width is the smaller gap from the centre, which keeps the title centred. With
      // w=320 and a 56-wide left view at x=5, leftEdge is 66, half is min(94, 155) = 94, and the
      // label spans x 66 to 254.
      double half = std::max(0.0, std::min(w / 2 - leftEdge, rightEdge - w / 2));
      titleLabel_->setFrame({w / 2 - half, top, 2 * half, kHeight});
    } else {
      Rect f = titleView_->frame();
      // A custom title view keeps its size and is centred on the whole bar, whatever the side
      // views are.
      titleView_->setFrame({(w - f.width()) / 2, top + (kHeight - f.height()) / 2, f.width(), f.height()});
    }
  }
}

void NavigationBar::draw(Canvas& canvas) {
  if (auto bg = backgroundImage(BarMetrics::Default)) {
    canvas.drawImage(*bg, bounds());
  } else if (backgroundColor().alpha8() == 0 && backgrounds_.empty()) {
    canvas.setFillColor(tint_);
    canvas.fillRect(bounds());
  }
}

}  // namespace pf
