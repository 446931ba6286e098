/*
 * Manages one screen's controller. It loads the root view on demand and keeps a parent/child tree
 * with strong links to children and weak links to parents. It drives paired appearance transitions
 * down to the children whose views sit inside its view, and it runs modal presentation and
 * dismissal. Modal state lives on the outermost container: presented_ is strong, presenting_ is
 * weak, and transitioning_ blocks a second present or dismiss until the finish step runs. Present
 * and dismiss call the begin halves right away. finishPresent or finishDismiss then call the end
 * halves and the completion, either after the platform animation or at once when not animated.
 */
#include "platform/ui/view_controller.h"

#include <algorithm>

#include "platform/ui/animation.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace pf {

std::shared_ptr<ViewController> ViewController::create() {
  // The constructor is protected, so std::make_shared cannot reach it and plain new is used.
  return std::shared_ptr<ViewController>(new ViewController());
}

ViewController::~ViewController() = default;

// The view is built only while view_ is null. If an overridden loadView sets no view, a blank
// screen-sized one is used instead, and viewDidLoad runs once per load.
std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) setView(View::create(Screen::bounds()));
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  // The old view's back-link is cleared so it no longer answers for this controller.
  // selfController uses shared_from_this, so the controller must already be owned by a shared_ptr.
  if (view_) view_->controller_.reset();
  view_ = std::move(view);
  if (view_) view_->controller_ = selfController();
}

void ViewController::loadView() {
  auto v = View::create(Screen::bounds());
  v->setBackgroundColor(Color::white());
  v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  setView(v);
}

void ViewController::setTitle(std::string title) {
  title_ = std::move(title);
  // Creates the navigation item on first use, so the title reaches it even before anyone has asked
  // for it.
  navigationItemPtr()->setTitle(title_);
}

const std::shared_ptr<NavigationItem>& ViewController::navigationItemPtr() {
  if (!navigationItem_) navigationItem_ = NavigationItem::create(title_);
  return navigationItem_;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
  return nullptr;
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
  // Null, self and an existing child are ignored. Any other child is first detached from its old
  // parent, which tells it didMoveToParentViewController(nullptr), and only then hears
  // willMoveToParentViewController(this).
  if (!child || child.get() == this) return;
  if (child->parent_.lock().get() == this) return;
  child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  child->parent_ = selfController();
  children_.push_back(child);
}

void ViewController::removeFromParentViewController() {
  auto p = parent_.lock();
  if (!p) return;
  // Holds a strong reference, because erasing this controller from the parent's children_ may drop
  // its last owner partway through the method.
  auto keep = selfController();
  auto& c = p->children_;
  c.erase(std::remove(c.begin(), c.end(), keep), c.end());
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

std::vector<std::shared_ptr<ViewController>> ViewController::appearanceChildren() const {
  std::vector<std::shared_ptr<ViewController>> out;
  for (auto& c : children_)
    if (c->view_ && view_ && c->view_->isDescendantOf(view_.get())) out.push_back(c);
  return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  auto keep = selfController();
  if (appearing) {
    // A second begin in the same direction is ignored. Appearing also forces the view to load
    // before viewWillAppear. The animated flag is kept for the matching did-call.
    if (appearance_ == AppearanceState::Appeared || appearance_ == AppearanceState::Appearing) return;
    view();
    appearance_ = AppearanceState::Appearing;
    appearanceAnimated_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearance_ == AppearanceState::Disappeared || appearance_ == AppearanceState::Disappearing) return;
    appearance_ = AppearanceState::Disappearing;
    appearanceAnimated_ = animated;
    viewWillDisappear(animated);
  }
  // Children start after this controller's will-call, so a parent's viewWillAppear precedes its
  // children's.
  for (auto& c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  auto keep = selfController();
  if (appearance_ == AppearanceState::Appearing) {
    appearance_ = AppearanceState::Appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == AppearanceState::Disappearing) {
    appearance_ = AppearanceState::Disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    // With no transition under way, nothing is ended and the children are not visited.
    return;
  }
  for (auto& c : appearanceChildren()) c->endAppearanceTransition();
}

// The controller that stands for this one on screen: the outermost container.
static std::shared_ptr<ViewController> screenController(std::shared_ptr<ViewController> vc) {
  while (auto p = vc->parentViewController()) vc = p;
  return vc;
}

bool ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
  if (!controller) return false;
  auto presenter = screenController(selfController());
  // Refused when the outermost container already presents or is mid-transition, when the
  // controller is already presented by someone, or when it is the presenter itself.
  if (presenter->presented_ || presenter->transitioning_ || controller->presenting_.lock() ||
      controller.get() == presenter.get())
    return false;
  presenter->presented_ = controller;
  controller->presenting_ = presenter;
  presenter->transitioning_ = true;
  auto window = presenter->view_ ? presenter->view_->window() : nullptr;
  auto v = controller->view();
  // Appearance calls happen only when the presenter is in a window and not Disappeared. Otherwise
  // the finish step still runs, but its end calls find no transition and do nothing.
  bool visible = window && presenter->appearance_ != AppearanceState::Disappeared;
  if (window) {
    v->setFrame(window->bounds());
    window->insertSubviewAbove(v, presenter->view_);
  }
  if (visible) {
    presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
  }
  std::weak_ptr<ViewController> weak = presenter;
  // The presenter is captured weakly: if it is destroyed before the animation ends, finishPresent
  // and the completion never run.
  auto done = [weak, completion = std::move(completion)](bool) {
    if (auto p = weak.lock()) p->finishPresent(completion);
  };
  if (animated) Animation::platform("present", kModalDuration, done);
  else done(true);
  return true;
}

void ViewController::finishPresent(std::function<void()> completion) {
  transitioning_ = false;
  auto presented = presented_;
  // The presented controller ends first, so it gets viewDidAppear before the presenter gets
  // viewDidDisappear.
  if (presented) presented->endAppearanceTransition();
  endAppearanceTransition();
  // The covered screen leaves the window, as on the phone.
  if (presented && view_ && view_->window() && presented->view_ && presented->view_->window())
    view_->removeFromSuperview();
  if (completion) completion();
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  auto self = screenController(selfController());
  // Dismissal works from either side. If the outermost container presents something it is the
  // presenter; otherwise the one presenting it is. With nothing to dismiss, or a transition
  // running, the completion runs at once.
  std::shared_ptr<ViewController> presenter = self->presented_ ? self : self->presenting_.lock();
  if (!presenter || !presenter->presented_ || presenter->transitioning_) {
    if (completion) completion();
    return;
  }
  auto presented = presenter->presented_;
  // Controllers presented above the one going away go without ceremony.
  if (presented->presented_) {
    std::vector<std::shared_ptr<ViewController>> chain;
    // Collected from the nearest to the topmost, then torn down from the top. Views are removed,
    // states are set to Disappeared without callbacks, and links are cleared.
    for (auto c = presented->presented_; c; c = c->presented_) chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      auto c = *it;
      if (c->view_) c->view_->removeFromSuperview();
      c->appearance_ = AppearanceState::Disappeared;
      if (auto p = c->presenting_.lock()) p->presented_.reset();
      c->presenting_.reset();
    }
    // The presented controller had been marked Disappeared when it was covered. Setting it to
    // Appeared lets the begin(false) below run viewWillDisappear instead of being ignored.
    presented->appearance_ = AppearanceState::Appeared;
    if (presented->view_ && !presented->view_->window() && presenter->view_) {
      // It was covered; it is what leaves now.
    }
  }
  presenter->transitioning_ = true;
  auto pv = presented->view_;
  auto window = pv ? pv->window() : nullptr;
  // finishPresent removed a covered presenter's view. It is put back under the presented view and
  // sized to the window.
  if (window && presenter->view_ && !presenter->view_->superview()) {
    presenter->view_->setFrame(window->bounds());
    window->insertSubviewBelow(presenter->view_, pv);
  }
  bool visible = window != nullptr;
  if (visible) {
    presented->beginAppearanceTransition(false, animated);
    presenter->beginAppearanceTransition(true, animated);
  }
  std::weak_ptr<ViewController> weak = presenter;
  // The presented controller is captured strongly, so finishDismiss still gets it after presented_
  // is cleared elsewhere.
  auto done = [weak, presented, completion = std::move(completion)](bool) {
    if (auto p = weak.lock()) p->finishDismiss(presented, completion);
  };
  if (animated) Animation::platform("dismiss", kModalDuration, done);
  else done(true);
}

void ViewController::finishDismiss(std::shared_ptr<ViewController> presented, std::function<void()> completion) {
  transitioning_ = false;
  if (presented->view_) presented->view_->removeFromSuperview();
  presented->endAppearanceTransition();
  endAppearanceTransition();
  presented->presenting_.reset();
  // presented_ is cleared only if it still names the same controller.
  if (presented_ == presented) presented_.reset();
  if (completion) completion();
}

// Order: the view's superview, then the parent controller, then the presenting controller.
std::shared_ptr<Responder> ViewController::nextResponder() const {
  if (view_) {
    if (auto s = view_->superview()) return s;
  }
  if (auto p = parent_.lock()) return p;
  return presenting_.lock();
}

std::shared_ptr<Window> ViewController::responderWindow() const { return view_ ? view_->window() : nullptr; }

}  // namespace pf
