#include "liveroom/KLLiveRoomViewController.h"

#include "platform/ui/label.h"

std::shared_ptr<KLLiveRoomViewController> KLLiveRoomViewController::init() {
  return std::shared_ptr<KLLiveRoomViewController>(new KLLiveRoomViewController());
}

void KLLiveRoomViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(pf::Color(0xFF2B2B2Bu));
  const std::string name = anchorEntity_ ? anchorEntity_->nickname : std::string();
  setTitle(name);
  auto caption = pf::Label::create(pf::Rect(0, 200, v->bounds().width(), 60));
  caption->setNumberOfLines(2);
  caption->setText(name + "\n" + (anchorEntity_ && anchorEntity_->isVideoAnchor ? "视频直播间" : "聊天室"));
  caption->setTextAlignment(pf::TextAlignment::Center);
  caption->setTextColor(pf::Color::white());
  caption->setFont(pf::Font::boldSystem(18));
  caption->setAutoresizingMask(pf::Autoresizing::FlexibleWidth);
  v->addSubview(caption);
}
