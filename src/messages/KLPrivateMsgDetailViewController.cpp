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
  if (frame_.width() != 0) view()->setFrame(frame_);
  view()->setBackgroundColor(pf::Color(0xFFFAF9F7u));
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void KLPrivateMsgDetailViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  // No messages are loaded yet: the conversation's newest message is unknown.
  if (auto d = delegate()) d->replaceEntityAtIndexPath_entity_isTop(indexPathParent_, nullptr, false);
}

void KLPrivateMsgDetailViewController::backPush() {
  if (auto d = delegate()) d->refreshTable();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
