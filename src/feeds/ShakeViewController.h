// ShakeViewController ("摇一摇"): shake the phone (or touch its picture) to be matched with one
// user nearby. Each shake vibrates, plays a 1.1 s animation in which the phone splits to show a
// heart, and asks the server for one user with the screen's own location fix; the answer shows
// as a card (avatar, nickname, signature, distance) that opens the user's profile.
//
// Main thread only. The main card presents it as the root of a navigation controller of its own
// (isPresentController YES: the back button dismisses); it may also be pushed (NO). Shakes reach
// it while it is first responder, from viewDidAppear to viewWillDisappear. Shakes are numbered:
// the animation stages and the reply of an earlier shake are ignored once a new one started, so
// whichever of the current shake's reply and animation ends last shows the result.
#pragma once

#include <memory>
#include <string>

#include "net/ReplyGuard.h"
#include "net/RequestCallback.h"
#include "platform/device/location.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

class PersonInfoEntity;

class ShakeViewController : public pf::ViewController,
                            public RequestCallback,
                            public pf::device::LocationManagerDelegate {
 public:
  static std::shared_ptr<ShakeViewController> init();
  ~ShakeViewController() override;

  static constexpr char kCode[] = "ShakeRequest";
  static constexpr char kPath[] = "photos/LOGIC/misc/rollitbaby.php?";
  static constexpr double kAnimationSeconds = 1.1;
  static constexpr char kIdleText[] = "摇晃手机寻找心仪的TA";
  static constexpr char kSearchingText[] = "正在众里寻TA...";
  static constexpr char kNoResultText[] = "木有摇到TA，再摇一摇试试吧";

  // The shake request's URL.
  static std::string shakeURL(const std::string& uid, double latitude, double longitude);
  // The distance tag's text for metres as the server sends them ("999米", "2.5千米", "12千米").
  static std::string distanceText(const std::string& distance);

  void setIsPresentController(bool on) { isPresentController_ = on; }
  bool isPresentController() const { return isPresentController_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool canBecomeFirstResponder() const override { return true; }
  void motionBegan(pf::MotionSubtype motion) override;
  void motionEnded(pf::MotionSubtype) override {}
  void motionCancelled(pf::MotionSubtype) override {}

  void initBackImageView();
  void shakeAction();
  void findProfile();
  void profileButtonAction();
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  void locationManager_didUpdateToLocation_fromLocation(pf::device::LocationManager& manager,
                                                        const pf::device::Location& now,
                                                        const std::optional<pf::device::Location>& from) override;
  void locationManager_didFailWithError(pf::device::LocationManager& manager, const pf::Error& error) override;

  const std::shared_ptr<PersonInfoEntity>& personInfo() const { return personInfo_; }
  bool isRequestFinish() const { return isRequestFinish_; }
  bool isAnimateFinish() const { return isAnimateFinish_; }
  double latitude() const { return latitude_; }
  double longitude() const { return longitude_; }

  std::shared_ptr<pf::ImageView> backImageView, noneResultImageView, heartBackImageView, heartImageView,
      topImageView, bottomImageView, profileImageView, positionImageView;
  std::shared_ptr<pf::Button> shakeButton, profileButton;
  std::shared_ptr<pf::Label> backLabel, noneResultLabel, nameLabel, signatureLabel, positionLabel, reShakeLabel;
  std::shared_ptr<pf::ActivityIndicator> activityIndicator;

 protected:
  ShakeViewController() = default;

 private:
  std::shared_ptr<ShakeViewController> selfShake();
  void animationEnded(unsigned shake);
  void shakeFailed();
  void showNoResult();
  void stopLocating();
  double topY() const;

  std::shared_ptr<pf::device::LocationManager> locationManager_;
  std::shared_ptr<PersonInfoEntity> personInfo_;
  bool isPresentController_ = true;
  double latitude_ = 0;
  double longitude_ = 0;
  bool isRequestFinish_ = false;
  bool isAnimateFinish_ = false;
  unsigned shakeNumber_ = 0;  // counts shakes; an animation stage of an earlier one does nothing
  pf::Rect topHome_, bottomHome_;
  ReplyGuard shakes_{kCode};
};
