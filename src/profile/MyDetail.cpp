#include "profile/MyDetail.h"

#include "model/PersonInfoEntity.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"

std::shared_ptr<MyDetail> MyDetail::init() {
  auto c = std::shared_ptr<MyDetail>(new MyDetail());
  c->setTitle("个人详情");
  return c;
}

void MyDetail::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  view()->setBackgroundColor(pf::Color(0xFFFAF9F7u));
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}
