/*
 * Keeps a stack of child controllers under a lazily made navigation bar. Each push, pop or set
 * changes stack_ at once, then calls change, which records a Transition, sends the will-show and
 * begin-appearance calls, inserts the new view under the bar and updates the bar. finishTransition
 * runs right away or when the animation ends: it removes the old view, releases popped controllers
 * and sends the end-appearance and did-show calls. Every mutation first finishes any pending
 * transition, so at most one is open at a time.
 */
#include "platform/ui/navigation_controller.h"

#include <algorithm>

#include "platform/ui/animation.h"
#include "platform/ui/screen.h"

namespace pf {

// A null root leaves the stack empty. Otherwise the root becomes a child and the bottom entry.
std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
  auto nav = std::shared_ptr<NavigationController>(new NavigationController());
  if (root) {
    nav->adopt(root);
    nav->stack_.push_back(root);
  }
  return nav;
}

void NavigationController::loadView() {
  auto v = View::create(Screen::bounds());
  v->setBackgroundColor(Color::white());
  v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  v->setClipsToBounds(true);
  setView(v);
  navigationBar();
  v->addSubview(bar_);
  if (auto top = topViewController()) {
    auto tv = top->view();
    tv->setFrame(contentFrame());
    // Inserted below the bar, so the bar stays on top.
    v->insertSubviewBelow(tv, bar_);
  }
  syncBar();
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  if (!bar_) {
    bar_ = NavigationBar::create({0, 0, Screen::bounds().width(), NavigationBar::kHeight});
    bar_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    std::weak_ptr<Responder> weak = weak_from_this();
    // Held weakly, because this controller owns the bar and the bar keeps the action.
    bar_->setBackAction([weak] {
      if (auto nav = std::static_pointer_cast<NavigationController>(weak.lock())) nav->popViewControllerAnimated(true);
    });
  }
  return bar_;
}

// Asking for view() loads it. For example, bounds of 320x480 with a prompt bar give {0, 74, 320,
// 406}, and a hidden bar gives the full bounds.
Rect NavigationController::contentFrame() {
  Rect b = view()->bounds();
  double top = barHidden_ ? 0 : navigationBar()->preferredHeight();
  return {0, top, b.width(), b.height() - top};
}

void NavigationController::viewDidLayoutSubviews() {
  if (!bar_) return;
  Rect b = view()->bounds();
  // The bar's height follows preferredHeight, so a prompt added or removed takes effect here. Only
  // stack views attached to this view are resized, which during a transition means both the old
  // one and the new one.
  bar_->setFrame({0, 0, b.width(), bar_->preferredHeight()});
  bar_->setHidden(barHidden_);
  Rect content = contentFrame();
  for (auto& vc : stack_)
    if (vc->isViewLoaded() && vc->view()->superview() == view()) vc->view()->setFrame(content);
}

void NavigationController::syncBar() {
  if (!bar_) return;
  auto top = topViewController();
  std::shared_ptr<NavigationItem> back;
  // The back button names the entry just under the top.
  if (stack_.size() > 1) back = stack_[stack_.size() - 2]->navigationItemPtr();
  bar_->setItems(top ? top->navigationItemPtr() : nullptr, back);
  if (isViewLoaded()) view()->setNeedsLayout();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  auto top = topViewController();
  if (presentedViewController()) return presentedViewController();
  if (top && top->presentedViewController()) return top->presentedViewController();
  return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
  // Empty while a transition runs, because change sends the children's appearance calls itself.
  if (transition_ || stack_.empty()) return {};
  return {stack_.back()};
}

void NavigationController::adopt(const std::shared_ptr<ViewController>& vc) {
  addChildViewController(vc);
}

void NavigationController::release(const std::shared_ptr<ViewController>& vc) {
  if (vc->isViewLoaded() && vc->view()->superview() == view()) vc->view()->removeFromSuperview();
  vc->removeFromParentViewController();
}

bool NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
  // An existing parent covers controllers already in this stack, since adopt sets the parent.
  if (!controller || controller->parentViewController() || controller.get() == this) return false;
  if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return false;
  finishTransition();
  auto from = topViewController();
  adopt(controller);
  stack_.push_back(controller);
  change(from, controller, {}, animated);
  return true;
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  finishTransition();
  // With only the root left, nothing changes. The popped controller is released when the
  // transition finishes.
  if (stack_.size() <= 1) return nullptr;
  auto from = stack_.back();
  stack_.pop_back();
  change(from, topViewController(), {from}, animated);
  return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
  finishTransition();
  auto it = std::find(stack_.begin(), stack_.end(), controller);
  // Empty when the controller is missing or is already the top.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  auto from = stack_.back();
  stack_.erase(it + 1, stack_.end());
  change(from, controller, popped, animated);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
  if (stack_.empty()) return {};
  return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
  finishTransition();
  std::vector<std::shared_ptr<ViewController>> clean;
  for (auto& c : controllers) {
    // Skips null, this controller, repeats after the first one and controllers owned by another
    // parent. For example, stack [A,B] set to [B,null,B,C] gives [B,C] and removes A.
    if (!c || c.get() == this || std::find(clean.begin(), clean.end(), c) != clean.end()) continue;
    auto p = c->parentViewController();
    if (p && p.get() != this) continue;
    clean.push_back(c);
  }
  auto from = topViewController();
  std::vector<std::shared_ptr<ViewController>> removed;
  for (auto& c : stack_)
    if (std::find(clean.begin(), clean.end(), c) == clean.end()) removed.push_back(c);
  for (auto& c : clean)
    if (!c->parentViewController()) adopt(c);
  stack_ = clean;
  auto to = topViewController();
  // When the top is unchanged, dropped controllers are released at once and no appearance calls
  // are sent.
  if (from == to) {
    for (auto& c : removed) release(c);
    syncBar();
    return;
  }
  change(from, to, removed, animated);
}

void NavigationController::change(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                  std::vector<std::shared_ptr<ViewController>> removed, bool animated) {
  // A strong reference keeps this controller alive through delegate callbacks and releases.
  auto keep = selfController();
  if (isViewLoaded() && to) to->view();  // loads before anyone hears of the change
  // Appearance calls and animation happen only while this view is appearing or has appeared.
  bool appearance = isViewLoaded() && (appearanceState() == AppearanceState::Appeared ||
                                       appearanceState() == AppearanceState::Appearing);
  transition_ = std::make_unique<Transition>();
  transition_->from = from;
  transition_->to = to;
  transition_->removed = std::move(removed);
  transition_->animated = animated && appearance;
  transition_->appearance = appearance;
  // The id lets an animation completion tell whether its own transition is still the one that is
  // open.
  transition_->id = ++transitionIds_;
  if (appearance && to) {
    if (auto d = delegate()) d->navigationController_willShowViewController_animated(*this, *to, animated);
  }
  if (appearance && from) from->beginAppearanceTransition(false, animated);
  if (appearance && to) to->beginAppearanceTransition(true, animated);
  if (isViewLoaded() && to) {
    auto tv = to->view();
    tv->setFrame(contentFrame());
    if (tv->superview() != view()) view()->insertSubviewBelow(tv, navigationBar());
  }
  syncBar();
  if (transition_->animated) {
    unsigned id = transition_->id;
    std::weak_ptr<Responder> weak = weak_from_this();
    Animation::platform("push", kTransitionDuration, [weak, id](bool) {
      auto nav = std::static_pointer_cast<NavigationController>(weak.lock());
      // If a newer change has already finished this transition, the ids differ and the old
      // completion does nothing.
      if (nav && nav->transition_ && nav->transition_->id == id) nav->finishTransition();
    });
  } else {
    finishTransition();
  }
}

void NavigationController::finishTransition() {
  if (!transition_) return;
  // Moved out first, so a change started from a callback below sees no open transition.
  auto t = std::move(transition_);
  auto keep = selfController();
  if (t->from && t->from != t->to && t->from->isViewLoaded() && t->from->view()->superview() == view())
    t->from->view()->removeFromSuperview();
  for (auto& c : t->removed) release(c);
  // The old controller ends before the new one, and the delegate's did-show comes last.
  if (t->appearance && t->from) t->from->endAppearanceTransition();
  if (t->appearance && t->to) t->to->endAppearanceTransition();
  if (t->appearance && t->to) {
    if (auto d = delegate()) d->navigationController_didShowViewController_animated(*this, *t->to, t->animated);
  }
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  if (barHidden_ == hidden) return;
  // Setting the flag and laying out at once lets viewDidLayoutSubviews resize the bar and the
  // content inside the animation block.
  auto apply = [this, hidden] {
    barHidden_ = hidden;
    if (isViewLoaded()) {
      view()->setNeedsLayout();
      view()->layoutIfNeeded();
    }
  };
  if (animated) Animation::animate(kBarDuration, 0, 0, apply, nullptr);
  else apply();
}

}  // namespace pf
