// KLGiftReceivedOthersViewController: another user's received-gifts page. Only what its openers
// use exists so far: made with init(), given the diamond flag, the list type, the user and the
// user's profile, pushed; empty under its title until the gifts subsystem fills it in.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view_controller.h"

class PersonInfoEntity;

class KLGiftReceivedOthersViewController : public pf::ViewController {
 public:
  static std::shared_ptr<KLGiftReceivedOthersViewController> init();
  bool diamondEnable() const { return diamondEnable_; }
  void setDiamondEnable(bool on) { diamondEnable_ = on; }
  // GiftListType: 5 another user's received gifts.
  int type() const { return type_; }
  void setType(int type) { type_ = type; }
  const std::string& uid() const { return uid_; }
  void setUid(std::string uid) { uid_ = std::move(uid); }
  const std::shared_ptr<PersonInfoEntity>& personInfoEntity() const { return personInfoEntity_; }
  void setPersonInfoEntity(std::shared_ptr<PersonInfoEntity> e) { personInfoEntity_ = std::move(e); }

  void viewDidLoad() override;

 protected:
  KLGiftReceivedOthersViewController() = default;

 private:
  bool diamondEnable_ = false;
  int type_ = 5;
  std::string uid_;
  std::shared_ptr<PersonInfoEntity> personInfoEntity_;
};
