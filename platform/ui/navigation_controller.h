// pf::NavigationController: a stack of controllers under a navigation bar.
//
// Main thread only. Push, pop, pop-to and set-stack change the stack at once; the views and the
// appearance calls follow the order described in view_controller.h. Animated changes finish
// after kTransitionDuration on the platform clock: the old view leaves and the did-calls and
// the delegate's did-show run then. A change started while another is still running first
// finishes the running one. Pushing a controller that is already in a stack (or null) does
// nothing and returns false.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/navigation_bar.h"
#include "platform/ui/view_controller.h"

namespace pf {

class NavigationController;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void navigationController_willShowViewController_animated(NavigationController& nav,
                                                                    ViewController& controller, bool animated) {
    (void)nav, (void)controller, (void)animated;
  }
  virtual void navigationController_didShowViewController_animated(NavigationController& nav,
                                                                   ViewController& controller, bool animated) {
    (void)nav, (void)controller, (void)animated;
  }
};

class NavigationController : public ViewController {
 public:
  static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root);
  static constexpr double kTransitionDuration = 0.35;
  static constexpr double kBarDuration = 0.2;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
  // The top controller, or what it presents.
  std::shared_ptr<ViewController> visibleViewController() const;

  virtual bool pushViewController(std::shared_ptr<ViewController> controller, bool animated);
  // Null when only the root is left.
  virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  // The popped controllers, bottom first; empty when the controller is not in the stack.
  virtual std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                           bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
  virtual void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  bool isTransitioning() const { return transition_ != nullptr; }

  std::shared_ptr<NavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated);

  std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

  // The area under the bar where the top controller's view goes.
  Rect contentFrame();

  void loadView() override;
  void viewDidLayoutSubviews() override;

 protected:
  NavigationController() = default;
  std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

 private:
  struct Transition {
    std::shared_ptr<ViewController> from, to;
    std::vector<std::shared_ptr<ViewController>> removed;
    bool animated = false;
    bool appearance = false;
    unsigned id = 0;
  };
  void change(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
              std::vector<std::shared_ptr<ViewController>> removed, bool animated);
  void finishTransition();
  void syncBar();
  void adopt(const std::shared_ptr<ViewController>& vc);
  void release(const std::shared_ptr<ViewController>& vc);

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  bool barHidden_ = false;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
  std::unique_ptr<Transition> transition_;
  unsigned transitionIds_ = 0;
};

}  // namespace pf
