// KLPrivateMsgDetailViewController: the one-to-one conversation with another user. Only what its
// openers use exists so far: made with init(), given the partner, pushed; the screen is empty
// under the partner's nickname until the messages subsystem fills it in. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"

class PrivateMsgListEntity;

class KLPrivateMsgDetailViewController : public pf::ViewController {
 public:
  static std::shared_ptr<KLPrivateMsgDetailViewController> init();

  // The partner: `userEntity` carries uid and nickname, `toUid` the partner's uid. The title
  // becomes the nickname.
  void setPrivateMsgListEntity(std::shared_ptr<PrivateMsgListEntity> entity);
  const std::shared_ptr<PrivateMsgListEntity>& privateMsgListEntity() const { return entity_; }

  void viewDidLoad() override;

 protected:
  KLPrivateMsgDetailViewController() = default;

 private:
  std::shared_ptr<PrivateMsgListEntity> entity_;
};
