#include "gifts/KLGiftReceivedOthersViewController.h"

#include "model/PersonInfoEntity.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"

std::shared_ptr<KLGiftReceivedOthersViewController> KLGiftReceivedOthersViewController::init() {
  auto c = std::shared_ptr<KLGiftReceivedOthersViewController>(new KLGiftReceivedOthersViewController());
  c->setTitle("TA的礼物");
  return c;
}

void KLGiftReceivedOthersViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  view()->setBackgroundColor(pf::Color(0xFFFAF9F7u));
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}
