/*
 * Hands out one KLEntity for the program's life; the function-local static is built on the first
 * call.
 */
#include "model/KLEntity.h"

std::shared_ptr<KLEntity> KLEntity::shared() {
  static const std::shared_ptr<KLEntity> instance(new KLEntity());
  return instance;
}
