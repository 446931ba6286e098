#include "messages/KLPrivateMsgDetailViewController.h"

#include "model/PrivateMsgListEntity.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<KLPrivateMsgDetailViewController> KLPrivateMsgDetailViewController::init() {
  return std::shared_ptr<KLPrivateMsgDetailViewController>(new KLPrivateMsgDetailViewController());
}

void KLPrivateMsgDetailViewController::setPrivateMsgListEntity(std::shared_ptr<PrivateMsgListEntity> entity) {
  entity_ = std::move(entity);
  if (entity_ && entity_->userEntity) setTitle(entity_->userEntity->nickname);
}

void KLPrivateMsgDetailViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  view()->setBackgroundColor(pf::Color(0xFFFAF9F7u));
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}
