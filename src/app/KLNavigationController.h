// KLNavigationController: the window's root controller. The card stack is its root screen and
// every other screen is pushed on it. It gives each pushed screen the red bar's white title and
// the app's back button, lets the top screen own a right button of a few fixed kinds, cancels a
// popped screen's pending common requests and stops a popped live room's sound or video, and
// while a live room lies below the visible screen shows a bar that returns to it.
//
// Main thread only. Pops are always animated (whatever the argument): the popped screen's
// clean-up runs at once, right after the platform's pop has taken it off the stack.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

class KLLiveRoomViewController;

// Receives taps on the right button made by setRightBarButtonItemWithType (its tag is the kind).
class KLNavigationControllerDelegate {
 public:
  virtual ~KLNavigationControllerDelegate() = default;
  virtual void rightButtonItemClick(const std::shared_ptr<pf::Button>& button) { (void)button; }
};

enum RightButtonType : int {
  RightButtonTypeMore = 0,  // "zq_icon_more"
  RightButtonTypeOk = 1,    // "zq_icon_ok_white"
  RightButtonTypeSend = 2,  // "zq_icon_ok_white"
  RightButtonTypeNone = 3,  // the right item is emptied
};

class KLNavigationController : public pf::NavigationController {
 public:
  static std::shared_ptr<KLNavigationController> initWithRootViewController(std::shared_ptr<pf::ViewController> root);

  // The warm near-white of the controller's and the root screen's views.
  static constexpr std::uint32_t kBackgroundHex = 0xFFFAF9F7;
  static constexpr char kBarImage[] = "bg_top bar_red";
  static constexpr char kPromptBarImage[] = "zq_bar_148h";

  bool pushViewController(std::shared_ptr<pf::ViewController> controller, bool animated) override;
  std::shared_ptr<pf::ViewController> popViewControllerAnimated(bool animated) override;
  std::vector<std::shared_ptr<pf::ViewController>> popToViewController(
      const std::shared_ptr<pf::ViewController>& controller, bool animated) override;
  // The platform's modal presentation, with a back button (backPresented) on the presented screen.
  bool presentViewController(std::shared_ptr<pf::ViewController> controller, bool animated,
                             std::function<void()> completion = nullptr);

  void backPush();
  void backPresented();

  void initTitleViewWithString(const std::string& text);
  // The text of the last title label made.
  void setTitle(std::string text) override;

  void setRightBarButtonItemWithType(int type);
  void rightButtonClick(const std::shared_ptr<pf::Button>& button);

  bool canBack2LiveRoom(const std::shared_ptr<pf::ViewController>& screen);
  void showBack2LiveRoomBtn(const std::shared_ptr<pf::ViewController>& screen);
  void hideBack2LiveRoomBtn(const std::shared_ptr<pf::ViewController>& screen);
  void back2LiveRoom(const std::shared_ptr<pf::Button>& button);

  void setTitle_viewController(const std::string& text, const std::shared_ptr<pf::ViewController>& screen);
  void setTitleView_viewController(std::shared_ptr<pf::View> view, const std::shared_ptr<pf::ViewController>& screen);
  void setLeftButton_viewController(std::shared_ptr<pf::View> view, const std::shared_ptr<pf::ViewController>& screen);
  void setRightButton_viewController(std::shared_ptr<pf::View> view, const std::shared_ptr<pf::ViewController>& screen);
  void setBackgroundColor_viewController(pf::Color color, const std::shared_ptr<pf::ViewController>& screen);
  void hideBackButton_viewController(bool hide, const std::shared_ptr<pf::ViewController>& screen);
  void hideBackButton(bool hide);

  std::shared_ptr<KLNavigationControllerDelegate> rightButtinDelegate() const { return rightButtinDelegate_.lock(); }
  void setRightButtinDelegate(std::weak_ptr<KLNavigationControllerDelegate> d) { rightButtinDelegate_ = std::move(d); }
  const std::shared_ptr<pf::Label>& lTitle() const { return lTitle_; }
  const std::shared_ptr<pf::Button>& back2LiveRoomBtn() const { return back2LiveRoomBtn_; }
  const std::shared_ptr<KLLiveRoomViewController>& curLiveRoomCtrl() const { return curLiveRoomCtrl_; }
  const std::shared_ptr<pf::ImageView>& animImgView() const { return animImgView_; }
  const std::shared_ptr<pf::Button>& buttonBack() const { return buttonBack_; }

 protected:
  KLNavigationController() = default;

 private:
  std::shared_ptr<KLNavigationController> selfNav();
  std::shared_ptr<pf::Label> makeTitleLabel(const std::string& text);
  std::shared_ptr<pf::Button> makeBackButton(void (KLNavigationController::*action)());
  // What every popped screen gets: its common requests cancelled, a live room's sound or video
  // stopped.
  void cleanUpPopped(const std::shared_ptr<pf::ViewController>& screen);
  void checkVisibleScreen();

  std::weak_ptr<KLNavigationControllerDelegate> rightButtinDelegate_;
  std::shared_ptr<pf::Label> lTitle_;
  std::shared_ptr<pf::Button> back2LiveRoomBtn_;
  std::shared_ptr<KLLiveRoomViewController> curLiveRoomCtrl_;
  std::shared_ptr<pf::ImageView> animImgView_;
  std::shared_ptr<pf::Button> buttonBack_;
};
