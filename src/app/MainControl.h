// MainControl: the main card of the card stack. It shows one of seven main screens at a time
// (MainTabIndex) above a bottom toolbar whose buttons open the side menu, the camera, the
// sign-in and the shake screen; the toolbar has a signed-in and a signed-out variant and follows
// "SUCCESFORLOGIN" / "SUCCESFORLOGOUT". A right swipe on the current screen (where attached)
// opens the side menu.
//
// Main thread only. The seven screens are made once, when the view loads, and live as long as
// the card; they may be screens of any view-controller class. Screens whose own subsystem has not
// landed yet are empty screens of their base class.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/GBCardViewController.h"
#include "app/MenuBar.h"
#include "camera/PhotoUploadInfo.h"
#include "platform/core/value_fwd.h"
#include "platform/ui/swipe_gesture.h"

class HomePageController;
class LoginManage;
class NotificationEntity;

enum MainTabIndex : int {
  MainTabHome = 0,
  MainTabAttention = 1,
  MainTabStar = 2,
  MainTabProfile = 3,
  MainTabFollow = 4,
  MainTabInvite = 5,
  MainTabSettings = 6,
};

// Tags of the toolbar buttons (the shake button's really is 100013).
enum MenuBarTag : int {
  MenuBarTagSideMenu = 10000,
  MenuBarTagCamera = 10001,
  MenuBarTagSignIn = 10002,
  MenuBarTagShake = 100013,
};

class MainControl : public GBCardViewController {
 public:
  static std::shared_ptr<MainControl> init();
  ~MainControl() override;

  void viewDidLoad() override;

  void selectTagIndex(int index);
  void beginUpload(const PhotoUploadInfo& post);
  void refreshNotification(const std::shared_ptr<NotificationEntity>& counters);
  void showPromptIcon(bool show);
  void refreshSwipeGesture(bool attach);
  void setToolBarForLogin();
  void setToolBarForLoginout();

  void backToLeftItem();
  void backToLeftItemFromButton();
  void takePhotos();
  void slideRightBtnAction();
  void loginButtonAction();
  void loginAction();
  void loginoutAction();

  const std::shared_ptr<MenuBar>& toolBar() const { return toolBar_; }
  const std::array<std::shared_ptr<pf::ViewController>, 7>& controllers() const { return controllers_; }
  std::shared_ptr<HomePageController> homePage() const;
  std::shared_ptr<pf::ViewController> currentController() const { return currentController_.lock(); }
  const std::shared_ptr<pf::SwipeGesture>& swipeGes() const { return swipeGes_; }
  // Whether the swipe is attached to the current screen's view.
  bool swipeAttached() const;
  bool isVoting() const { return isVoting_; }
  void setIsVoting(bool on) { isVoting_ = on; }
  void setVotingController(std::weak_ptr<pf::ViewController> c) { votingController_ = std::move(c); }
  std::shared_ptr<pf::Button> toolBarButton(int tag) const;
  // The label of the last "Action_Capture" event ("" when the last capture counted none).
  const std::string& lastCaptureLabel() const { return lastCaptureLabel_; }

  // The captions of the seven main screens (also the empty screens' titles).
  static const char* screenName(int index);

 protected:
  MainControl() = default;

 private:
  std::shared_ptr<pf::Button> ensureButton(int tag);
  void attachSwipe(const std::shared_ptr<pf::ViewController>& screen);
  void detachSwipe();

  std::shared_ptr<MenuBar> toolBar_;
  std::array<std::shared_ptr<pf::ViewController>, 7> controllers_;
  std::shared_ptr<pf::SwipeGesture> swipeGes_;
  std::weak_ptr<LoginManage> loginManage_;
  std::weak_ptr<pf::ViewController> currentController_;
  std::weak_ptr<pf::View> swipeHost_;
  bool isVoting_ = false;
  std::weak_ptr<pf::ViewController> votingController_;
  std::string lastCaptureLabel_;
};
