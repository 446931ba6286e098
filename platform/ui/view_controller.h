// pf::ViewController: owns a screen's root view (loaded on first access through loadView() and
// viewDidLoad()), its navigation item, its child controllers and modal presentations.
//
// Main thread only. Appearance calls come in the phone's order and in pairs: viewWillAppear,
// viewDidAppear, viewWillDisappear, viewDidDisappear; a controller gets them only while it is
// (becoming) part of a visible window. Push: old willDisappear, new willAppear, old
// didDisappear, new didAppear. Present: presenter willDisappear, presented willAppear,
// presented didAppear, presenter didDisappear; dismissal the mirror image. Animated changes
// finish on the platform clock (pf::after), the did-calls and completions then.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/navigation_item.h"
#include "platform/ui/responder.h"
#include "platform/ui/view.h"

namespace pf {

class NavigationController;

enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

class ViewController : public Responder {
 public:
  static std::shared_ptr<ViewController> create();
  ~ViewController() override;
  std::shared_ptr<ViewController> selfController() {
    return std::static_pointer_cast<ViewController>(shared_from_this());
  }

  // The root view, loaded on first access.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}

  const std::string& title() const { return title_; }
  virtual void setTitle(std::string title);
  NavigationItem& navigationItem() { return *navigationItemPtr(); }
  const std::shared_ptr<NavigationItem>& navigationItemPtr();

  // The nearest navigation controller among the ancestors.
  std::shared_ptr<NavigationController> navigationController() const;
  std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(std::shared_ptr<ViewController> child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
  virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }

  // Modal screens. Presenting while this controller already presents one does nothing and
  // returns false. Dismissing works from the presenter or the presented controller and takes
  // down any controllers the presented one presents in turn.
  bool presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                             std::function<void()> completion = nullptr);
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
  static constexpr double kModalDuration = 0.3;

  AppearanceState appearanceState() const { return appearance_; }
  bool isVisible() const { return appearance_ == AppearanceState::Appeared; }
  // Starts or finishes an appearance change (paired; repeated calls are ignored). Containers
  // call these on their children; the base forwards to children whose views are in its view.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();

  bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
  void setHidesBottomBarWhenPushed(bool on) { hidesBottomBar_ = on; }
  virtual bool shouldAutorotate() const { return false; }

  std::shared_ptr<Responder> nextResponder() const override;
  std::shared_ptr<Window> responderWindow() const override;

 protected:
  ViewController() = default;
  // The children that follow this controller's appearance.
  virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const;

 private:
  friend class NavigationController;
  void finishPresent(std::function<void()> completion);
  void finishDismiss(std::shared_ptr<ViewController> presented, std::function<void()> completion);

  std::shared_ptr<View> view_;
  std::string title_;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::weak_ptr<ViewController> parent_;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  AppearanceState appearance_ = AppearanceState::Disappeared;
  bool appearanceAnimated_ = false;
  bool hidesBottomBar_ = false;
  bool transitioning_ = false;
};

}  // namespace pf
