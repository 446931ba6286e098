/*
 * Tests NavigationController and view-controller presentation by recording each appearance
 * callback of `Screen_` controllers, as "name.event", into one log the fixture owns. Every test
 * starts with root "A" inside `nav`, which is already the window's root, so A has loaded and
 * appeared before the test body runs. Animated steps only finish when `run(seconds)` moves the
 * fixture's clock on, so tests can check the log before, during and after a transition. `Shows`
 * adds the delegate's willShow/didShow calls to the same log, so the order of delegate and
 * appearance calls can be compared in one list.
 */
#include "platform/ui/navigation_controller.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/ui_test_fixture.h"

namespace pf {
namespace {

using Log = std::vector<std::string>;

// Each callback appends to a log it does not own; the log must outlive the screen, as the
// fixture's log does.
class Screen_ : public ViewController {
 public:
  // The title is set to the name so the bar's title, the back button text and the `Shows` log all
  // read the screen's name.
  static std::shared_ptr<Screen_> create(std::string name, Log* log) {
    auto s = std::shared_ptr<Screen_>(new Screen_());
    s->name_ = std::move(name);
    s->log_ = log;
    // Later tests expect bar text "B" with back title "A", both coming from this title.
    s->setTitle(s->name_);
    return s;
  }
  void viewDidLoad() override { log_->push_back(name_ + ".load"); }
  void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
  void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
  void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }

 private:
  std::string name_;
  Log* log_ = nullptr;
};

class NavigationTest : public testing::UiTest {
 protected:
  void SetUp() override {
    // Making `nav` the window's root is what loads and shows A, giving the three entries the first
    // test checks.
    root = Screen_::create("A", &log);
    nav = NavigationController::create(root);
    makeWindow()->setRootViewController(nav);
  }
  // Declared before `root` and `nav`, so it is destroyed after the screens that write into it.
  Log log;
  std::shared_ptr<Screen_> root;
  std::shared_ptr<NavigationController> nav;
};

TEST_F(NavigationTest, AppearanceCallsFollowThePhonesOrder) {
  EXPECT_EQ(log, (Log{"A.load", "A.willAppear", "A.didAppear"}));
  log.clear();

  auto b = Screen_::create("B", &log);
  ASSERT_TRUE(nav->pushViewController(b, true));
  EXPECT_EQ(log, (Log{"B.load", "A.willDisappear", "B.willAppear"}));
  EXPECT_EQ(nav->topViewController(), b);
  // This stops 0.01 short of the transition's end, so only the three will-calls and load have
  // arrived; `run(0.02)` then crosses the end.
  run(NavigationController::kTransitionDuration - 0.01);
  EXPECT_EQ(log.size(), 3u) << "did-calls wait for the transition";
  run(0.02);
  EXPECT_EQ(log, (Log{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
  EXPECT_EQ(root->view()->superview(), nullptr) << "the covered screen leaves";

  log.clear();
  // Without animation all four calls arrive at once, both will-calls before both did-calls.
  EXPECT_EQ(nav->popViewControllerAnimated(false), b);
  EXPECT_EQ(log, (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
  EXPECT_EQ(b->parentViewController(), nullptr);
  // With only the root left there is nothing to pop.
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "the root stays";
}

TEST_F(NavigationTest, PopToAControllerTellsOnlyTheVisibleOnes) {
  auto b = Screen_::create("B", &log), c = Screen_::create("C", &log);
  nav->pushViewController(b, false);
  nav->pushViewController(c, false);
  log.clear();
  // B sits between C and A and is never on screen, so it gets no callbacks; the result lists
  // popped controllers from bottom up.
  auto popped = nav->popToViewController(root, true);
  ASSERT_EQ(popped.size(), 2u);
  EXPECT_EQ(popped[0], b);
  run(1);
  EXPECT_EQ(log, (Log{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
  // A controller that is not in the stack pops nothing.
  EXPECT_TRUE(nav->popToViewController(Screen_::create("X", &log), true).empty());
}

TEST_F(NavigationTest, PushDuringATransitionFinishesTheRunningOneFirst) {
  auto b = Screen_::create("B", &log), c = Screen_::create("C", &log);
  nav->pushViewController(b, true);
  log.clear();
  // The push first finishes B's running transition (A.didDisappear, B.didAppear), then starts C's.
  nav->pushViewController(c, true);
  EXPECT_EQ(log, (Log{"A.didDisappear", "B.didAppear", "C.load", "B.willDisappear", "C.willAppear"}));
  // Pushing a controller already in the stack, or null, is refused and adds nothing; the stack
  // stays A, B, C.
  EXPECT_FALSE(nav->pushViewController(c, false)) << "a controller already in the stack";
  EXPECT_FALSE(nav->pushViewController(nullptr, false));
  run(1);
  EXPECT_EQ(nav->viewControllers().size(), 3u);
}

TEST_F(NavigationTest, BarShowsBackButtonThatPops) {
  auto b = Screen_::create("B", &log);
  nav->pushViewController(b, false);
  auto bar = nav->navigationBar();
  ASSERT_NE(bar->backButton(), nullptr);
  EXPECT_EQ(bar->titleLabel()->text(), "B");
  EXPECT_EQ(bar->backButton()->currentTitle(), "A");
  // The back button pops the top screen like `popViewControllerAnimated`.
  EXPECT_TRUE(window->tapView(bar->backButton()));
  run(1);
  EXPECT_EQ(nav->topViewController(), root);

  // With the back button hidden, the bar's left slot stays empty after B is pushed again.
  b->navigationItem().setHidesBackButton(true);
  nav->pushViewController(b, false);
  EXPECT_EQ(bar->leftView(), nullptr);
  nav->setNavigationBarHidden(true, false);
  // Once the bar is hidden, the top screen's view starts at the top edge.
  EXPECT_EQ(b->view()->frame().y(), 0);
}

TEST_F(NavigationTest, ModalPresentAndDismissInOrder) {
  auto m = Screen_::create("M", &log);
  log.clear();
  bool presented = false, dismissed = false;
  // The completion runs only after `kModalDuration` has passed.
  ASSERT_TRUE(root->presentViewController(m, true, [&] { presented = true; }));
  EXPECT_EQ(log, (Log{"M.load", "A.willDisappear", "M.willAppear"}));
  // Presenting a second controller while one is being presented is refused.
  EXPECT_FALSE(root->presentViewController(Screen_::create("N", &log), false)) << "one at a time";
  run(ViewController::kModalDuration);
  EXPECT_TRUE(presented);
  EXPECT_EQ(nav->presentedViewController(), m);
  EXPECT_EQ(window->visibleViewController(), m);
  log.clear();
  m->dismissViewControllerAnimated(true, [&] { dismissed = true; });
  run(ViewController::kModalDuration);
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(log, (Log{"M.willDisappear", "A.willAppear", "M.didDisappear", "A.didAppear"}));
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  EXPECT_EQ(m->view()->superview(), nullptr);
}


// Delegate that logs the shown controller's title for both willShow and didShow.
class Shows : public NavigationControllerDelegate {
 public:
  explicit Shows(Log* log) : log_(log) {}
  void navigationController_willShowViewController_animated(NavigationController&, ViewController& vc, bool) override {
    log_->push_back("willShow " + vc.title());
  }
  void navigationController_didShowViewController_animated(NavigationController&, ViewController& vc, bool) override {
    log_->push_back("didShow " + vc.title());
  }
  Log* log_;
};

TEST_F(NavigationTest, SettingTheStackTellsTheDelegateAndOnlyTheScreensThatChange) {
  auto shows = std::make_shared<Shows>(&log);
  nav->setDelegate(shows);
  auto b = Screen_::create("B", &log);
  auto c = Screen_::create("C", &log);
  log.clear();
  // Only the old top (A) and the new top (C) get callbacks; B is placed in the stack without
  // loading or appearing.
  nav->setViewControllers({root, b, c}, true);
  EXPECT_EQ(log, (Log{"C.load", "willShow C", "A.willDisappear", "C.willAppear"}));
  // The delegate's didShow comes after C's didAppear, and its willShow comes before A's
  // willDisappear.
  run(NavigationController::kTransitionDuration);
  EXPECT_EQ(log, (Log{"C.load", "willShow C", "A.willDisappear", "C.willAppear", "A.didDisappear", "C.didAppear",
                      "didShow C"}));
  EXPECT_FALSE(b->isViewLoaded()) << "a screen under the top is not loaded until shown";
  // The bar's back item belongs to B, the screen under the new top.
  EXPECT_EQ(nav->navigationBar()->backItem()->title(), "B");

  log.clear();
  // Popping to root returns B then C; the delegate calls wrap the appearance calls on each side.
  auto popped = nav->popToRootViewControllerAnimated(false);
  ASSERT_EQ(popped.size(), 2u);
  EXPECT_EQ(popped[0], b);
  EXPECT_EQ(log, (Log{"willShow A", "C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear", "didShow A"}));
  EXPECT_EQ(b->navigationController(), nullptr);
  EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);

  nav->setNavigationBarHidden(true, false);
  EXPECT_TRUE(nav->navigationBar()->isHidden());
  // With the bar hidden, the content area covers the whole view.
  EXPECT_EQ(nav->contentFrame(), nav->view()->bounds());
}


// A child controller whose view is inside its parent's view gets each appearance call right after
// its parent.
TEST_F(NavigationTest, ChildControllersAppearWithTheirParent) {
  auto b = Screen_::create("B", &log);
  auto child = Screen_::create("child", &log);
  b->addChildViewController(child);
  b->view()->addSubview(child->view());
  log.clear();
  nav->pushViewController(b, false);
  // Without animation, A's and B's will-calls (and child's) all come before any did-call.
  EXPECT_EQ(log, (Log{"A.willDisappear", "B.willAppear", "child.willAppear", "A.didDisappear", "B.didAppear",
                      "child.didAppear"}));
  EXPECT_EQ(child->parentViewController(), b);
  // The child reports the navigation controller of its parent.
  EXPECT_EQ(child->navigationController(), nav);

  log.clear();
  nav->popViewControllerAnimated(false);
  EXPECT_EQ(log, (Log{"B.willDisappear", "child.willDisappear", "A.willAppear", "B.didDisappear",
                      "child.didDisappear", "A.didAppear"}));
  // Removing the child from its parent clears its parent link.
  child->removeFromParentViewController();
  EXPECT_EQ(child->parentViewController(), nullptr);
}

}  // namespace
}  // namespace pf
