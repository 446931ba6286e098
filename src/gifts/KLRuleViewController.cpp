#include "gifts/KLRuleViewController.h"

#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"

std::shared_ptr<KLRuleViewController> KLRuleViewController::init() {
  auto c = std::shared_ptr<KLRuleViewController>(new KLRuleViewController());
  c->setTitle("等级规则");
  return c;
}

void KLRuleViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  view()->setBackgroundColor(pf::Color(0xFFFAF9F7u));
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}
