// MyDetail: the "个人详情" page of one user's details. Only what the profile page sets exists so
// far (the profile, editing or read-only, the page to tell after an edit): an empty page under
// its title until the detail editing fills it in. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"

class PersonInfoEntity;

// The profile page, asked to redraw its header after an edit.
class ProfileViewControllerDelegate {
 public:
  virtual ~ProfileViewControllerDelegate() = default;
  virtual void refreshProfileView() = 0;
};

class MyDetail : public pf::ViewController {
 public:
  static std::shared_ptr<MyDetail> init();

  const std::shared_ptr<PersonInfoEntity>& personInfoEntity() const { return personInfoEntity_; }
  void setPersonInfoEntity(std::shared_ptr<PersonInfoEntity> e) { personInfoEntity_ = std::move(e); }
  bool isModify() const { return isModify_; }
  void setIsModify(bool on) { isModify_ = on; }
  std::shared_ptr<ProfileViewControllerDelegate> profileDelegate() const { return profileDelegate_.lock(); }
  void setProfileDelegate(std::weak_ptr<ProfileViewControllerDelegate> d) { profileDelegate_ = std::move(d); }

  void viewDidLoad() override;

 protected:
  MyDetail() = default;

 private:
  std::shared_ptr<PersonInfoEntity> personInfoEntity_;
  bool isModify_ = true;
  std::weak_ptr<ProfileViewControllerDelegate> profileDelegate_;
};
