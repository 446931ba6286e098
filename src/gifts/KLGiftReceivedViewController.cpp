#include "gifts/KLGiftReceivedViewController.h"

#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"

std::shared_ptr<KLGiftReceivedViewController> KLGiftReceivedViewController::init() {
  auto c = std::shared_ptr<KLGiftReceivedViewController>(new KLGiftReceivedViewController());
  c->setTitle("收到的礼物");
  return c;
}

void KLGiftReceivedViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  view()->setBackgroundColor(pf::Color(0xFFFAF9F7u));
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}
