#include "common/KLConstants.h"

std::shared_ptr<KLConstants> KLConstants::shared() {
  // A function-local static is created once even when two threads ask first at the same time.
  static const std::shared_ptr<KLConstants> instance(new KLConstants());
  return instance;
}
