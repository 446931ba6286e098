// ProfileViewController: a user's profile page. Only what its openers set exists so far (the
// user shown, own or other profile, the refresh-on-show flag); the profile subsystem fills in
// the page. Main thread only: made with init(), configured, then pushed by the opener.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view_controller.h"

enum ProfileType : int {
  ProfileTypeOwn = 0,    // the signed-in user's own profile
  ProfileTypeOther = 1,  // another user's
};

class ProfileViewController : public pf::ViewController {
 public:
  static std::shared_ptr<ProfileViewController> init();

  const std::string& uid() const { return uid_; }
  void setUid(std::string uid) { uid_ = std::move(uid); }
  int profileType() const { return profileType_; }
  void setProfileType(int type) { profileType_ = type; }
  bool isNeedRefreshData() const { return needRefresh_; }
  void setIsNeedRefreshData(bool on) { needRefresh_ = on; }

  // The follow notice posted after a follow or unfollow, and its user-info keys.
  static constexpr char kNotificationFollow[] = "NotificationFollow";
  static constexpr char kIsFollowed[] = "IsFollowed";
  static constexpr char kFollowedUid[] = "FollowedUid";

 protected:
  ProfileViewController() = default;

 private:
  std::string uid_;
  int profileType_ = ProfileTypeOther;
  bool needRefresh_ = false;
};
