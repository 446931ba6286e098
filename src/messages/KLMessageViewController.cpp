#include "messages/KLMessageViewController.h"

#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"

std::shared_ptr<KLMessageViewController> KLMessageViewController::init() {
  auto c = std::shared_ptr<KLMessageViewController>(new KLMessageViewController());
  c->setTitle("消息");
  return c;
}

void KLMessageViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  view()->setBackgroundColor(pf::Color(0xFFFAF9F7u));
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}
