// KLEntity: an empty record with one shared instance. Any thread.
#pragma once

#include <memory>

#include "platform/core/value_fwd.h"

class KLEntity : public pf::Object {
 public:
  // Made on the first call; thread-safe.
  static std::shared_ptr<KLEntity> shared();

 protected:
  KLEntity() = default;
};
