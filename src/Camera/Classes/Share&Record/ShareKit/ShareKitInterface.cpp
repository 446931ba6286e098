#include "ShareKit/ShareKitInterface.h"

void ShareKitInterface::logout() {
  authorised_ = false;
  shareEnable_ = false;
  synchronizing_ = false;
}
