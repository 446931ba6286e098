#include "liveroom/KLLiveRoomViewController.h"

std::shared_ptr<KLLiveRoomViewController> KLLiveRoomViewController::init() {
  return std::shared_ptr<KLLiveRoomViewController>(new KLLiveRoomViewController());
}
