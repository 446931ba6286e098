#include "messages/KLForbidViewController.h"

#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"

std::shared_ptr<KLForbidViewController> KLForbidViewController::init() {
  auto c = std::shared_ptr<KLForbidViewController>(new KLForbidViewController());
  c->setTitle("黑名单");
  return c;
}

void KLForbidViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  view()->setBackgroundColor(pf::Color(0xFFFAF9F7u));
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}
