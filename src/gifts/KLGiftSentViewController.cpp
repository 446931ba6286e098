#include "gifts/KLGiftSentViewController.h"

#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"

std::shared_ptr<KLGiftSentViewController> KLGiftSentViewController::init() {
  auto c = std::shared_ptr<KLGiftSentViewController>(new KLGiftSentViewController());
  c->setTitle("送出的礼物");
  return c;
}

void KLGiftSentViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  view()->setBackgroundColor(pf::Color(0xFFFAF9F7u));
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}
