/*
 * Shows a sheet of buttons along the bottom of a window. Titles are kept in titles_, and the
 * Button views in buttons_ are rebuilt from them on every change, so index i in both names the
 * same choice. showInView adds the sheet as a window overlay and keeps a strong reference in a
 * file-wide list until its dismissal finishes. A tap goes through tapButtonAtIndex to the delegate
 * and then to dismissWithClickedButtonIndex, whose finish step removes the sheet and reports
 * didDismiss. layoutSubviews stacks the title and buttons in a panel pinned to the bottom, and
 * draw fills only that panel.
 */
#include "platform/ui/action_sheet.h"

#include <algorithm>

#include "platform/core/run_loop.h"
#include "platform/gfx/canvas.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace pf {
namespace {
// Strong references to sheets that are shown or still finishing their dismissal; this is what
// keeps a sheet alive after its creator drops its pointer. As a function-local static, it is built
// on first use.
std::vector<std::shared_ptr<ActionSheet>>& shown() {
  static std::vector<std::shared_ptr<ActionSheet>> list;
  return list;
}
}  // namespace

std::shared_ptr<ActionSheet> ActionSheet::create(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                                                 std::string cancelButtonTitle, std::string destructiveButtonTitle,
                                                 std::vector<std::string> otherButtonTitles) {
  // Uses a plain new because the constructor is protected and std::make_shared cannot reach it.
  auto s = std::shared_ptr<ActionSheet>(new ActionSheet());
  s->title_ = std::move(title);
  s->delegate_ = std::move(delegate);
  s->setBackgroundColor(Color(0x66000000u));
  s->titleLabel_ = Label::create();
  s->titleLabel_->setFont(Font::system(13));
  s->titleLabel_->setTextColor(Color::white());
  s->titleLabel_->setTextAlignment(TextAlignment::Center);
  s->titleLabel_->setNumberOfLines(0);
  s->addSubview(s->titleLabel_);
  // Sets the index order. Example: cancel "C", destructive "D" and others {"A", "B"} give titles
  // D, A, B, C, with destructiveIndex_ 0 and cancelIndex_ 3.
  if (!destructiveButtonTitle.empty()) {
    s->destructiveIndex_ = 0;
    s->titles_.push_back(std::move(destructiveButtonTitle));
  }
  for (auto& t : otherButtonTitles) s->titles_.push_back(t);
  if (!cancelButtonTitle.empty()) {
    s->cancelIndex_ = static_cast<int>(s->titles_.size());
    s->titles_.push_back(std::move(cancelButtonTitle));
  }
  // Buttons are built once, after all the titles and role indexes are set.
  s->rebuildButtons();
  return s;
}

// Returns the new button's index. With a cancel button, the title takes the cancel slot and cancel
// moves down one: D, A, B, C (cancel 3) becomes D, A, B, X, C, returning 3 and leaving cancel at
// 4. Without a cancel button the title is appended.
int ActionSheet::addButtonWithTitle(std::string title) {
  int index = static_cast<int>(titles_.size());
  if (cancelIndex_ >= 0) {
    index = cancelIndex_;
    titles_.insert(titles_.begin() + cancelIndex_, std::move(title));
    ++cancelIndex_;
  } else {
    titles_.push_back(std::move(title));
  }
  // Every button is recreated because indexes after the insert point have shifted, and each tap
  // closure holds a fixed index.
  rebuildButtons();
  return index;
}

void ActionSheet::rebuildButtons() {
  // Old buttons are detached before they are dropped, so none stays in the view tree.
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  // The closures are stored in buttons the sheet owns, so they hold the sheet weakly to avoid a
  // reference cycle.
  std::weak_ptr<View> weak = self();
  for (int i = 0; i < numberOfButtons(); ++i) {
    auto b = Button::create(ButtonType::Custom);
    b->setTitle(titles_[static_cast<std::size_t>(i)], ControlState::Normal);
    // Background colour is chosen by role: destructive first, then cancel, then every other
    // button.
    Color bg = i == destructiveIndex_ ? Color(0xFFD53A2Fu) : (i == cancelIndex_ ? Color(0xFF3C3C3Cu) : Color(0xFF6A7A94u));
    b->setBackgroundColor(bg);
    b->layer().cornerRadius = 6;
    b->addTarget(
        [weak, i] {
          if (auto v = weak.lock()) static_cast<ActionSheet*>(v.get())->tapButtonAtIndex(i);
        },
        ControlEvent::TouchUpInside);
    buttons_.push_back(b);
    addSubview(b);
  }
  // Frames are assigned in layoutSubviews; this only marks the layout stale.
  setNeedsLayout();
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
  // An index out of range gives an empty title.
  if (index < 0 || index >= numberOfButtons()) return "";
  return titles_[static_cast<std::size_t>(index)];
}

// Returns -1 when there are no buttons or every button is the cancel or destructive one.
int ActionSheet::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i)
    if (i != cancelIndex_ && i != destructiveIndex_) return i;
  return -1;
}

std::shared_ptr<Button> ActionSheet::buttonAtIndex(int index) const {
  if (index < 0 || index >= numberOfButtons()) return nullptr;
  return buttons_[static_cast<std::size_t>(index)];
}

// A second call while shown does nothing. Without a view, or when the view is not in a window, the
// key window is used. With no window at all, the sheet is still marked visible and listed but is
// not attached.
void ActionSheet::showInView(const std::shared_ptr<View>& view) {
  if (visible_) return;
  auto w = view ? view->window() : nullptr;
  if (!w) w = Application::shared().keyWindow();
  // This strong pointer goes into shown(), so the sheet outlives the caller's pointer.
  auto keep = std::static_pointer_cast<ActionSheet>(self());
  if (auto d = delegate()) d->willPresentActionSheet(*this);
  visible_ = true;
  shown().push_back(keep);
  if (w) {
    setFrame(w->bounds());
    w->addOverlay(keep);
    // Lays out now so panel_ and the button frames are correct before the first draw.
    layoutIfNeeded();
  }
  std::weak_ptr<View> weak = keep;
  // didPresent waits for a kDuration animation with no changes. It is skipped if the sheet was
  // freed or dismissed in the meantime.
  Animation::animate(kDuration, 0, 0, nullptr, [weak](bool) {
    auto v = weak.lock();
    if (!v) return;
    auto s = static_cast<ActionSheet*>(v.get());
    if (s->visible_)
      if (auto d = s->delegate()) d->didPresentActionSheet(*s);
  });
}

bool ActionSheet::tapButtonAtIndex(int index) {
  // Returns false while hidden or for an index out of range.
  if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
  // Holds the sheet alive through the delegate call, which may drop the last outside reference.
  auto keep = self();
  if (auto d = delegate()) d->actionSheet_clickedButtonAtIndex(*this, index);
  dismissWithClickedButtonIndex(index, true);
  return true;
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
  // visible_ is cleared immediately, so a second call or a tap during the animation returns early.
  // Interaction stays off until the finish step restores it.
  if (!visible_) return;
  auto keep = std::static_pointer_cast<ActionSheet>(self());
  if (auto d = delegate()) d->actionSheet_willDismissWithButtonIndex(*this, index);
  visible_ = false;
  setUserInteractionEnabled(false);
  // finish owns keep, so the sheet survives until it runs. Only finish removes the sheet from
  // shown(), and didDismiss comes after the sheet has left its superview.
  auto finish = [keep, index](bool) {
    keep->removeFromSuperview();
    keep->setUserInteractionEnabled(true);
    auto& list = shown();
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    if (auto d = keep->delegate()) d->actionSheet_didDismissWithButtonIndex(*keep, index);
  };
  // When animated, waits kDuration through an empty Animation::animate; otherwise finishes at
  // once.
  if (animated) Animation::animate(kDuration, 0, 0, nullptr, finish);
  else finish(true);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() {
  std::vector<std::shared_ptr<ActionSheet>> out;
  // Filters on visible_, so sheets still in their dismiss animation are left out even though
  // shown() still holds them.
  for (auto& s : shown())
    if (s->visible_) out.push_back(s);
  return out;
}

void ActionSheet::dismissAll() {
  // Moving the list out and clearing it removes every sheet without delegate calls. A dismiss
  // already in flight keeps its own reference and still runs its finish step later.
  auto list = std::move(shown());
  shown().clear();
  for (auto& s : list) {
    s->visible_ = false;
    s->removeFromSuperview();
  }
}

void ActionSheet::layoutSubviews() {
  Rect b = bounds();
  double inner = b.width() - 40;
  titleLabel_->setText(title_);
  // An empty title is measured as zero, so its row and its 10-point gap disappear.
  Size ts = title_.empty() ? Size{} : titleLabel_->sizeThatFits({inner, 0});
  // Panel height is 12 on top, plus title height plus 10 when there is a title, 52 per button, and
  // 6 for the gap before cancel. Example: no title, four buttons with cancel at 3 gives 226, with
  // buttons at offsets 12, 64, 116 and 174.
  double h = 12 + (ts.height > 0 ? ts.height + 10 : 0) + buttons_.size() * 52.0 + 6;
  panel_ = {0, b.height() - h, b.width(), h};
  double y = panel_.y() + 12;
  titleLabel_->setFrame({20, y, inner, ts.height});
  if (ts.height > 0) y += ts.height + 10;
  for (int i = 0; i < numberOfButtons(); ++i) {
    // Adds 6 points above the cancel button, unless cancel is the only or first button.
    if (i == cancelIndex_ && i > 0) y += 6;
    buttons_[static_cast<std::size_t>(i)]->setFrame({20, y, inner, 44});
    y += 52;
  }
}

void ActionSheet::draw(Canvas& canvas) {
  // Fills only panel_; the dim backdrop over the rest comes from the background colour set in
  // create.
  canvas.setFillColor(style_ == ActionSheetStyle::BlackOpaque        ? Color(0xFF000000u)
                      : style_ == ActionSheetStyle::BlackTranslucent ? Color(0xCC000000u)
                                                                     : Color(0xEE1E2530u));
  canvas.fillRect(panel_);
}

}  // namespace pf
